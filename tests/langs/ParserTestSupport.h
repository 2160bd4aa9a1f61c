// Parsing source text of the C family in tests: the file parser by class
// name over the language's line tokenizer, and the helper parsers over a
// fragment, with small readers of the model's texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TokenRoundTrip.h"
#include "codemodel/ObjectFileC.h"
#include "langs/c/ParserC.h"
#include "text/TokenizerCode.h"

namespace langtest {

inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerParserCClasses();
}

struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ObjectFileC> file;
};

// "LineTokenizerCpp", "LineTokenizerC", "LineTokenizerJava" ...
inline SmartObject<TokenizeObject> tokenize(const char* tokenizerClass, const std::string& text) {
    registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(tokenizerClass));
    return roundtrip::tokenize(tokenizer, text);
}

inline Parsed parseFile(const char* tokenizerClass, const std::string& text, const char* name = "test") {
    Parsed p;
    p.tokenized = tokenize(tokenizerClass, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserMainC"));
    if (!p.tokenized || !parser) return p;
    parser->m_tokenizeObject = p.tokenized;
    parser->m_name = String(name);
    SmartObject<Object> root = parser->parse();
    p.file = asKind<ObjectFileC>(root.get());
    return p;
}

inline std::string str(const String& s) { return s.c_str(); }

}  // namespace langtest
