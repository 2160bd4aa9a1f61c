// What the Visual Basic tests share: the classes registered once, the
// tokenizers by name, and texts written with the CR LF line ends that real
// Visual Basic files have.
#pragma once

#include <string>

#include "TextTestSupport.h"
#include "codemodel/ObjectFileC.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/ParserVbp.h"
#include "langs/vb/TokenizerVB.h"

namespace vbtest {

inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    texttest::registerTextClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerTokenizerVBClasses();
    registerParserVbpClass();
    registerParserVBClasses();
}

// The lines joined with CR LF, as the files are written.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline SmartObject<TokenizeObject> tokenize(const char* tokenizerClass, const std::string& text) {
    registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(tokenizerClass));
    EXPECT_TRUE(tokenizer);
    return roundtrip::tokenize(tokenizer, text);
}

inline std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// The tree of a text parsed by the parser of that class name.
inline SmartObject<Object> parse(const char* tokenizerClass, const char* parserClass, const std::string& text,
                                 SmartObject<TokenizeObject>* keep = nullptr) {
    SmartObject<TokenizeObject> tokenized = tokenize(tokenizerClass, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(parserClass));
    EXPECT_TRUE(tokenized);
    EXPECT_TRUE(parser);
    if (!tokenized || !parser) return SmartObject<Object>();
    if (keep) *keep = tokenized;
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("file");
    return parser->parse();
}

}  // namespace vbtest
