#include "langs/c/DirectiveRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "token/TokenDictionary.h"

namespace {

std::atomic<uint64_t> s_nScanned{0};

struct WordKind {
    const char* text;
    DirectiveWord kind;
};

constexpr WordKind s_words[] = {
    {"#if", DirectiveWord::kOpens},       {"#ifdef", DirectiveWord::kOpens}, {"#ifndef", DirectiveWord::kOpens},
    {"#else", DirectiveWord::kBranches}, {"#elif", DirectiveWord::kBranches}, {"#endif", DirectiveWord::kEnds},
};
constexpr int kLongestWord = 7;  // "#ifndef"

DirectiveWord kindOfText(const String& text) {
    for (const WordKind& word : s_words)
        if (text.equals(String::borrowConstant(word.text))) return word.kind;
    return DirectiveWord::kNone;
}

// "#" and the word as two tokens: the directive the dictionary knows as
// "#" joined to the word, if any. Nothing is added to the dictionary.
DirectiveWord kindOfJoined(TokenDictionary* dictionary, const Token& word) {
    KeywordDictionary* keywords = dictionary->getKeywords();
    if (!keywords) return DirectiveWord::kNone;
    String text = dictionary->toString(word);
    if (text.length() + 1 > kLongestWord) return DirectiveWord::kNone;
    char joined[kLongestWord + 1] = "#";
    std::memcpy(joined + 1, text.data(), static_cast<size_t>(text.length()));
    int32_t id = 0;
    uint8_t type = 0;
    if (!keywords->findWord(joined, text.length() + 1, &id, &type)) return DirectiveWord::kNone;
    return kindOfText(dictionary->toString(Token(static_cast<uint32_t>(id), tokenPreKeyword)));
}

}  // namespace

DirectiveWord directiveWordAt(TokenDictionary* dictionary, TokenArray* raw, int32_t i) {
    if (!dictionary || !raw || i < 0 || i >= raw->size()) return DirectiveWord::kNone;
    const Token& t = raw->at(i);
    if (t.isPreKeyword()) return kindOfText(dictionary->toString(t));
    if (t.isPreString() && i + 1 < raw->size()) return kindOfJoined(dictionary, raw->at(i + 1));
    return DirectiveWord::kNone;
}

uint64_t DirectiveRegions::scannedCount() { return s_nScanned.load(std::memory_order_relaxed); }

// Each "#endif" ends the innermost region still open; one with none open
// ends nothing, and the regions still open at the end never end.
void DirectiveRegions::index(TokenDictionary* dictionary, TokenArray* raw) {
    m_raw = raw;
    m_rawSize = raw->size();
    m_words.clear();
    std::vector<size_t> open;
    for (int32_t i = 0; i < m_rawSize; ++i) {
        const Token& t = raw->at(i);
        if (!t.isPreKeyword() && !t.isPreString()) continue;
        DirectiveWord kind = directiveWordAt(dictionary, raw, i);
        if (kind == DirectiveWord::kOpens) {
            open.push_back(m_words.size());
            m_words.push_back(Word{i, -1});
        } else if (kind == DirectiveWord::kEnds) {
            m_words.push_back(Word{i, i});
            if (open.empty()) continue;
            m_words[open.back()].end = i;
            open.pop_back();
        }
    }
    s_nScanned.fetch_add(static_cast<uint64_t>(m_rawSize), std::memory_order_relaxed);
}

int32_t DirectiveRegions::regionEnd(TokenDictionary* dictionary, TokenArray* raw, int32_t from) {
    if (!raw) return -1;
    if (raw != m_raw.get() || raw->size() != m_rawSize) index(dictionary, raw);
    auto first = std::lower_bound(m_words.begin(), m_words.end(), from,
                                  [](const Word& word, int32_t at) { return word.index < at; });
    return first == m_words.end() ? -1 : first->end;
}
