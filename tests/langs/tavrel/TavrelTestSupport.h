// The object-definition language's text read into the source model the
// way the parse action reads it, for the parser's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TextTestSupport.h"
#include "codemodel/BlockC.h"
#include "langs/tavrel/ParserTavrel.h"

namespace tavreltest {

// The tokenizers as the text tests register them, then the model and the parser.
inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    texttest::registerTextClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerParserTavrelClasses();
}

struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ObjectFileC> root;
    ObjectPoolC* pool() const { return root->getObjectPool(); }
};

inline Parsed parse(const std::string& text) {
    registerOnce();
    Parsed p;
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("LineTokenizerTavrel");
    p.tokenized = roundtrip::tokenize(tokenizer, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserTavrel"));
    EXPECT_TRUE(p.tokenized);
    EXPECT_TRUE(parser);
    if (!p.tokenized || !parser) return p;
    parser->m_tokenizeObject = p.tokenized;
    parser->m_name = String("file.tav");
    SmartObject<Object> root = parser->parse();
    p.root = dynamic_cast<ObjectFileC*>(root.get());
    EXPECT_TRUE(p.root);
    return p;
}

}  // namespace tavreltest
