// Helpers for checking tokenizers against the text they cut: the lines the
// line reader hands a tokenizer, the text a token array gives back, and a
// small parser that opens a block at "{" and closes it at "}".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "text/TextParser.h"
#include "token/Tokenizer.h"

namespace roundtrip {

// An input stream over the bytes of a string, which must outlive it.
inline SmartInterface<InputStream, &IID_InputStream> openInput(const std::string& bytes) {
    SmartObject<MemoryFile> file = makeObject<MemoryFile>();
    char address[24];
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes.data())));
    file->open(String(address), kOpenRead);
    file->setLength(static_cast<int>(bytes.size()));
    return SmartInterface<InputStream, &IID_InputStream>(static_cast<InputStream*>(file.get()));
}

// A control character the line reader refuses.
inline bool isRefused(unsigned char c) { return (c >= 1 && c <= 7) || (c >= 14 && c <= 31) || c == 127; }

// The lines the line reader makes of the bytes: CR, LF and CR LF end a
// line, a NUL or the end of the bytes ends the text, and the text always
// has at least one (possibly empty) last line.
inline std::vector<std::string> readerLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    for (;;) {
        if (i >= bytes.size() || bytes[i] == '\0') {
            lines.push_back(line);
            return lines;
        }
        char c = bytes[i++];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r') {
                if (i >= bytes.size() || bytes[i] == '\0') return lines;
                if (bytes[i] == '\n') ++i;
            }
            continue;
        }
        line += c;
    }
}

// The lines, each ended by CR LF: how a token array reads back with its
// new-line tokens written as CR LF.
inline std::string linesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Every token's text in order, new lines as CR LF.
inline std::string tokensText(TokenDictionary* dictionary, TokenArray* tokens) {
    std::string text;
    for (int i = 0; tokens && i < tokens->size(); i++) {
        const Token& token = tokens->at(i);
        if (token.isNewLine()) {
            text += "\r\n";
        } else {
            String piece = dictionary->toString(token);
            text.append(piece.c_str(), piece.length());
        }
    }
    return text;
}

// Tokenizes the bytes as the tokenize action does; null when the line
// reader or the tokenizer refuses them, with the refusal's message in
// refusal when one is given.
inline SmartObject<TokenizeObject> tokenize(Tokenizer* tokenizer, const std::string& bytes,
                                            std::string* refusal = nullptr) {
    SmartObject<TokenizeObject> tokenized = makeObject<TokenizeObject>();
    auto in = openInput(bytes);
    try {
        tokenized->tokenizeFile(in, tokenizer);
    } catch (Throwable* error) {
        if (refusal) *refusal = error->toString().c_str();
        error->Release();
        return SmartObject<TokenizeObject>();
    }
    return tokenized;
}

// Braces open and close blocks; every other token is a leaf.
class BraceParser : public BufferedTextParser {
public:
    static constexpr uint32_t kOpen = 54;
    static constexpr uint32_t kClose = 58;

    SmartObject<Object> parseObject() override {
        commitTokens();
        if (!hasMoreTokens()) return SmartObject<Object>();
        Token token = nextToken();
        if (token.isOperator(kOpen)) {
            SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
            block->m_lineFirst = m_statementLine;
            return SmartObject<Object>(block.get());
        }
        SmartObject<ObjectTokenArray> leaf = makeObject<ObjectTokenArray>();
        leaf->setToken(m_dictionary, token);
        return SmartObject<Object>(leaf.get());
    }

    bool addObject(Object* object) override {
        if (!m_block) return false;
        m_block->add(object);
        if (auto* block = dynamic_cast<ObjectBlock*>(object)) {
            parseBlock(block);
            return false;
        }
        auto* leaf = dynamic_cast<ObjectTokenArray*>(object);
        return leaf && leaf->getToken(0).isOperator(kClose);
    }
};

}  // namespace roundtrip
