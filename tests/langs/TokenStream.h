// What a C or C++ text means to the compiler, layout aside: the tokens of
// its preprocessed form (`gcc -E -P`, `g++ -E -P`). Two texts whose
// sequences are equal compile to the same program whatever their blanks,
// line breaks and comments. The lexer knows the tokens of C17 and C++20
// only as far as telling them apart: names, numbers (pp-numbers), string
// and character literals with their prefixes (raw strings included) and
// punctuators by longest match. ">>" counts as two ">": both close
// template argument lists alike, and a file the compiler takes never has
// "> >" where a shift stands. A "," right before "}" is dropped: the last
// element of an initializer or an enumeration may have one or not.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "CompilerRun.h"

namespace tokenstream {

inline bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

inline bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isLiteralPrefix(const std::string& word) {
    for (const char* prefix : {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"})
        if (word == prefix) return true;
    return false;
}

// The end of a quoted literal starting at at (its quote), escapes skipped;
// the text's end when it is not closed.
inline size_t quotedEnd(const std::string& text, size_t at) {
    char quote = text[at];
    size_t i = at + 1;
    while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

// The end of a raw string whose opening quote is at at.
inline size_t rawEnd(const std::string& text, size_t at) {
    size_t open = text.find('(', at);
    if (open == std::string::npos) return text.size();
    std::string close = ")" + text.substr(at + 1, open - at - 1) + "\"";
    size_t end = text.find(close, open);
    return end == std::string::npos ? text.size() : end + close.size();
}

inline size_t numberEnd(const std::string& text, size_t i) {
    while (i < text.size()) {
        char c = text[i];
        if ((c == '+' || c == '-') && i > 0 && std::string("eEpP").find(text[i - 1]) != std::string::npos) ++i;
        else if (isNamePart(c) || c == '.' || (c == '\'' && i + 1 < text.size() && isNamePart(text[i + 1]))) ++i;
        else break;
    }
    return i;
}

inline size_t punctuatorLength(const std::string& text, size_t i) {
    static const char* const s_long[] = {"%:%:", "...", "<<=", ">>=", "->*", "<=>", "::", "->", "++", "--", "<<",
                                         "<=",   ">=",  "==",  "!=",  "&&",  "||",  "*=", "/=", "%=", "+=", "-=",
                                         "&=",   "^=",  "|=",  "##",  ".*",  "<:",  ":>", "<%", "%>", "%:"};
    for (const char* p : s_long)
        if (text.compare(i, std::char_traits<char>::length(p), p) == 0) return std::char_traits<char>::length(p);
    return 1;
}

inline std::vector<std::string> lex(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        size_t end = i + 1;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (isNameStart(c)) {
            while (end < text.size() && isNamePart(text[end])) ++end;
            std::string word = text.substr(i, end - i);
            if (end < text.size() && (text[end] == '"' || text[end] == '\'') && isLiteralPrefix(word))
                end = word.back() == 'R' && text[end] == '"' ? rawEnd(text, end) : quotedEnd(text, end);
        } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            end = numberEnd(text, i + 1);
        } else if (c == '"' || c == '\'') {
            end = quotedEnd(text, i);
        } else if (c == '>' && i + 1 < text.size() && text[i + 1] == '>' && text.compare(i, 3, ">>=") != 0) {
            end = i + 1;
        } else {
            end = i + punctuatorLength(text, i);
        }
        std::string token = text.substr(i, end - i);
        if (token == "}" && !tokens.empty() && tokens.back() == ",") tokens.pop_back();
        tokens.push_back(std::move(token));
        i = end;
    }
    return tokens;
}

struct Preprocessed {
    bool ok = false;
    std::string messages;
    std::vector<std::string> tokens;
};

// The tokens of a file as the compiler (gcc or g++, with the arguments
// before the file) preprocesses it.
inline Preprocessed preprocess(const std::string& compiler, const std::vector<std::string>& arguments,
                               const std::string& path) {
    std::vector<std::string> command{compiler, "-E", "-P"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(path);
    ProgramResult result = runProgram(command, ProgramErrors::discarded);
    Preprocessed out;
    out.ok = result.ok();
    out.tokens = lex(result.output);
    return out;
}

// Where two token sequences first part, with a few tokens of each around
// it; empty when they are equal.
inline std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return std::string();
    auto around = [at](const std::vector<std::string>& tokens) {
        std::string text;
        size_t from = at > 8 ? at - 8 : 0;
        for (size_t i = from; i < tokens.size() && i < at + 8; ++i) text += (i == at ? " >>>" : " ") + tokens[i];
        return text;
    };
    return "token " + std::to_string(at) + ":\n  source: " + around(a) + "\n  written:" + around(b) + "\n";
}

}  // namespace tokenstream
