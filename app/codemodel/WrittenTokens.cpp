/*
 * Cuts C or C++ text into one string per token and registers the class of the stream that collects
 * text. One index walks through the text: skipLayout moves it to the next token and counts the
 * line ends it crossed, tokenEnd finds where that token stops, and the piece between is copied.
 * The scanning helpers keep no state and return the index past what they read; whether a directive
 * is open is known only to the loop in writtenTokens. Trailing commas go in a second pass, since
 * dropping one depends on the tokens after it.
 */
#include "codemodel/WrittenTokens.h"

#include <algorithm>
#include <cstring>

LARK_IMPLEMENT_ABSTRACT_CLASS(TextOutput, CodeObject)
LARK_BEGIN_INTERFACE_MAP(TextOutput, CodeObject)
LARK_INTERFACE(TextOutput, OutputStream)
LARK_END_INTERFACE_MAP()

namespace codemodel {

namespace {

// The end of the directive line: a token of its own.
const char kDirectiveEnd[] = "\n";

bool isNameStart(char c) {
    // Bytes from 0x80 up count as letters, so a UTF-8 name stays one token; the cast is needed
    // where char is signed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool isLiteralPrefix(const std::string& word) {
    for (const char* prefix : {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"})
        if (word == prefix) return true;
    return false;
}

// Past a quoted literal whose quote is at at; an unclosed one ends with
// its line.
size_t quotedEnd(const std::string& text, size_t at) {
    char quote = text[at];
    size_t i = at + 1;
    while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    // An escape steps over two characters and can carry i past the end of the text, hence the
    // clamp.
    return std::min(i + 1, text.size());
}

// Past a raw string whose opening quote is at at.
size_t rawEnd(const std::string& text, size_t at) {
    size_t open = text.find('(', at);
    // A raw string's delimiter has at most 16 characters, so its "(" is at most 17 past the quote;
    // otherwise the literal is read as an ordinary one.
    if (open == std::string::npos || open - at > 17) return quotedEnd(text, at);
    // For R"x(a)x" the delimiter is x and the search is for )x" so that a quote or a bare ) inside
    // does not end the literal.
    std::string close = ")" + text.substr(at + 1, open - at - 1) + "\"";
    size_t end = text.find(close, open);
    return end == std::string::npos ? text.size() : end + close.size();
}

size_t numberEnd(const std::string& text, size_t i) {
    while (i < text.size()) {
        char c = text[i];
        // A sign belongs to the number only after an exponent letter: 1e+5 is one token, 1+5 is
        // three. The look back needs i to be at least 1, which tokenEnd ensures by passing i + 1.
        if ((c == '+' || c == '-') && std::strchr("eEpP", text[i - 1])) ++i;
        else if (isNamePart(c) || c == '.' || (c == '\'' && i + 1 < text.size() && isNamePart(text[i + 1]))) ++i;
        else break;
    }
    return i;
}

size_t punctuatorLength(const std::string& text, size_t i) {
    static const char* const s_long[] = {"%:%:", "...", "<<=", ">>=", "->*", "<=>", "::", "->", "++", "--", "<<",
                                         "<=",   ">=",  "==",  "!=",  "&&",  "||",  "*=", "/=", "%=", "+=", "-=",
                                         "&=",   "^=",  "|=",  "##",  ".*",  "<:",  ":>", "<%", "%>", "%:"};
    // ">>" is read as two ">", see the header.
    if (text.compare(i, 2, ">>") == 0 && text.compare(i, 3, ">>=") != 0) return 1;
    // The first match wins, so a longer operator must stand before its own prefix, as "<<=" does
    // before "<<" and "<=".
    for (const char* p : s_long)
        if (text.compare(i, std::strlen(p), p) == 0) return std::strlen(p);
    return 1;
}

// Past the token that starts at i (no blank, no comment).
size_t tokenEnd(const std::string& text, size_t i) {
    char c = text[i];
    if (isNameStart(c)) {
        size_t end = i + 1;
        while (end < text.size() && isNamePart(text[end])) ++end;
        // A prefix counts only when the quote touches it: L"a" is one token, L "a" is two.
        std::string word = text.substr(i, end - i);
        if (end < text.size() && (text[end] == '"' || text[end] == '\'') && isLiteralPrefix(word))
            return word.back() == 'R' && text[end] == '"' ? rawEnd(text, end) : quotedEnd(text, end);
        return end;
    }
    if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) return numberEnd(text, i + 1);
    if (c == '"' || c == '\'') return quotedEnd(text, i);
    return i + punctuatorLength(text, i);
}

// Past the blanks, comments and continued line ends from i; the line ends
// that neither excuses are counted in lineEnds.
size_t skipLayout(const std::string& text, size_t i, int& lineEnds) {
    while (i < text.size()) {
        char c = text[i];
        if (isBlank(c)) {
            ++i;
        } else if (c == '\n') {
            // Only line breaks met here are counted; those inside a block comment or after a
            // backslash are passed over, which keeps a directive open across them. A line comment
            // stops before its line break, so that one is counted on the next round.
            ++lineEnds;
            ++i;
        } else if (c == '\\' && (text.compare(i + 1, 1, "\n") == 0 || text.compare(i + 1, 2, "\r\n") == 0)) {
            i += text[i + 1] == '\n' ? 2 : 3;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
        } else {
            break;
        }
    }
    return i;
}

void dropTrailingCommas(std::vector<std::string>& tokens) {
    std::vector<std::string> kept;
    kept.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Directive ends between the comma and the brace are looked past.
        size_t next = i + 1;
        while (next < tokens.size() && tokens[next] == kDirectiveEnd) ++next;
        if (tokens[i] == "," && next < tokens.size() && tokens[next] == "}") continue;
        // Moving the string out is harmless because later rounds read only tokens further on.
        kept.push_back(std::move(tokens[i]));
    }
    tokens.swap(kept);
}

}  // namespace

std::vector<std::string> writtenTokens(const std::string& text) {
    std::vector<std::string> tokens;
    bool directive = false;
    bool lineStart = true;
    size_t i = 0;
    while (i < text.size()) {
        int lineEnds = 0;
        i = skipLayout(text, i, lineEnds);
        if (lineEnds > 0) {
            // Pushed before the end-of-text check below, so a directive whose line break ends the
            // text still gets its end.
            if (directive) tokens.push_back(kDirectiveEnd);
            directive = false;
            lineStart = true;
        }
        if (i >= text.size()) break;
        // A "#" opens a directive only as the first token of its line; elsewhere, as in a macro
        // body, it is a plain token.
        if (lineStart && text[i] == '#') directive = true;
        lineStart = false;
        size_t end = tokenEnd(text, i);
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    // Closes a directive on a last line that has no line break.
    if (directive) tokens.push_back(kDirectiveEnd);
    dropTrailingCommas(tokens);
    return tokens;
}

// Whole tokens are compared, so a parenthesis inside a string literal stays: "return (a);" becomes
// return, a. Commas, square brackets and directive ends are kept too.
std::vector<std::string> withoutGrouping(const std::vector<std::string>& tokens) {
    std::vector<std::string> kept;
    kept.reserve(tokens.size());
    for (const std::string& token : tokens)
        if (token != "(" && token != ")" && token != "{" && token != "}" && token != ";") kept.push_back(token);
    return kept;
}

}  // namespace codemodel
