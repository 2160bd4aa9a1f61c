#include "langs/c/DirectiveRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "codemodel/CodeTables.h"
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
    if (!t.isPreString()) return DirectiveWord::kNone;
    int32_t word = i + 1;
    while (word < raw->size() && (raw->at(word).isWhiteSpace() || raw->at(word).isCommentType())) ++word;
    if (word >= raw->size() || raw->at(word).isNewLine()) return DirectiveWord::kNone;
    return kindOfJoined(dictionary, raw->at(word));
}

namespace rawcode {

int32_t textEnd(TokenArray* raw, int32_t i) {
    if (i < 0 || i >= raw->size()) return i;
    const Token& t = raw->at(i);
    if (t.isOperator(OperatorId::kLineComment)) {
        int32_t end = i + 1;
        while (end < raw->size() && !raw->at(end).isNewLine()) ++end;
        return end;
    }
    if (!t.isOperator(OperatorId::kQuote)) return i;
    // A string's line ends only where a backslash continues it; one not
    // closed there ends with its line, as the compiler's error would.
    for (int32_t end = i + 1; end < raw->size(); ++end) {
        const Token& x = raw->at(end);
        if (x.isOperator(OperatorId::kQuote)) return end + 1;
        if (x.isNewLine() && !raw->at(end - 1).isLineContinuation()) return end;
    }
    return raw->size();
}

int32_t lineCommentHolding(TokenArray* raw, int32_t i) {
    // The look back is bounded: a line of a million tokens ("namespace n {"
    // over and over) is not walked again for each declaration on it. A
    // comment's "//" further back than that is not found, and its words
    // then read as code, as a comment that long is rare.
    constexpr int32_t kLongestLook = 512;
    int32_t holding = -1;
    int32_t last = std::min(i, raw->size() - 1);
    for (int32_t at = last; at >= 0 && last - at < kLongestLook && !raw->at(at).isNewLine(); --at)
        if (raw->at(at).isOperator(OperatorId::kLineComment)) holding = at;
    return holding;
}

bool firstOnLine(TokenArray* raw, int32_t i) {
    for (int32_t at = i - 1; at >= 0; --at) {
        const Token& t = raw->at(at);
        if (t.isNewLine()) return true;
        if (!t.isWhiteSpace() && !t.isCommentType()) return false;
    }
    return true;
}

}  // namespace rawcode

uint64_t DirectiveRegions::scannedCount() { return s_nScanned.load(std::memory_order_relaxed); }

// Each "#endif" ends the innermost region still open; one with none open
// ends nothing, and the regions still open at the end never end.
void DirectiveRegions::index(TokenDictionary* dictionary, TokenArray* raw) {
    m_raw = raw;
    m_rawSize = raw->size();
    m_words.clear();
    std::vector<size_t> open;
    bool lineStart = true;
    for (int32_t i = 0; i < m_rawSize; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            lineStart = false;
            continue;
        }
        const Token& t = raw->at(i);
        bool first = lineStart;
        if (t.isNewLine()) lineStart = true;
        else if (!t.isWhiteSpace() && !t.isCommentType()) lineStart = false;
        if (!first || (!t.isPreKeyword() && !t.isPreString())) continue;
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
