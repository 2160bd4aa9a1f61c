// What the text tests share: the tokenizers registered once, a tokenizer
// made by its class name, and a short description of each token (its kind,
// id and text) to compare token streams against.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TokenRoundTrip.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerTavrel.h"
#include "text/TokenizerText.h"
#include "text/TokenizerVbp.h"
#include "text/TokenizeHTML.h"
#include "text/ParserXml.h"
#include "text/FormaterXml.h"

namespace texttest {

inline void registerTextClasses() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenizerTextClasses();
    registerTokenizerSQLClasses();
    registerTokenizerVbpClasses();
    registerTokenizeHTMLClasses();
    registerParserXmlClasses();
    registerFormaterXmlClass();
}

inline SmartObject<Tokenizer> makeTokenizer(const char* className) {
    registerTextClasses();
    return createObjectAs<Tokenizer>(String(className));
}

// "kw12", "op39", "id66 Form1", "pre8", "prestr #x", "str \"a\"", "chr 'a'",
// "num 12", "ws", "nl", "cont", "c10 /* x */" ... (types 10 to 14).
inline std::string describe(TokenDictionary* d, const Token& t) {
    std::string text = d->toString(t).c_str();
    if (t.isKeyword()) return "kw" + std::to_string(t.id());
    if (t.isOperator()) return "op" + std::to_string(t.id());
    if (t.isPreKeyword()) return "pre" + std::to_string(t.id());
    if (t.isIdentifier()) return "id" + std::to_string(t.id()) + " " + text;
    if (t.isPreString()) return "prestr " + text;
    if (t.isString()) return "str " + text;
    if (t.isChar()) return "chr " + text;
    if (t.isNumber()) return "num " + text;
    if (t.isWhiteSpace()) return "ws";
    if (t.isNewLine()) return "nl";
    if (t.isLineContinuation()) return "cont";
    if (t.isImmediate() && t.immediateType() >= tokenComment && t.immediateType() <= tokenCommentEnd)
        return "c" + std::to_string(t.immediateType()) + " " + text;
    return "?" + text;
}

// The descriptions of the tokens of a text, white space left out when asked.
inline std::vector<std::string> describeAll(TokenizeObject* tokenized, bool withWhiteSpace = true) {
    std::vector<std::string> out;
    TokenArray* tokens = tokenized->getTokenArray();
    for (int i = 0; i < tokens->size(); i++) {
        const Token& t = tokens->at(i);
        if (!withWhiteSpace && t.isWhiteSpace()) continue;
        out.push_back(describe(tokenized->getDictionary(), t));
    }
    return out;
}

}  // namespace texttest
