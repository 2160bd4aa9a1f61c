// What the fuzz targets of the small text parsers share: the bytes made
// readable for the line reader (refused control characters become '?'),
// tokenized and parsed by class names, and the tree walked with every
// label read, as a viewer expanding everything would.
#pragma once

#include <string>

#include "TokenRoundTrip.h"
#include "text/ParserIni.h"
#include "text/ParserCobol.h"
#include "text/ParserRC.h"
#include "text/ParserText.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerText.h"

namespace texttreefuzz {

inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTextClasses();
    registerParserIniClass();
    registerParserTextClass();
    registerParserRCClasses();
    registerTokenizerCobolClasses();
    registerParserCobolClass();
}

inline void walk(Object* node, int depth) {
    node->toString();
    auto* tokenized = dynamic_cast<ObjectTokenized*>(node);
    if (auto* named = dynamic_cast<ObjectNamedBlock*>(node)) tokenized->tokenGroupToString(named->m_name);
    if (auto* prop = dynamic_cast<ObjectTokenProp*>(node)) tokenized->tokenGroupToString(prop->m_value);
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || depth > 2000 || !collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); i++) walk(static_cast<Object*>(children->get(i)), depth + 1);
}

inline void parseAndWalk(const char* tokenizerClass, const char* parserClass, const uint8_t* data, size_t size) {
    registerOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(tokenizerClass));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return;
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(parserClass));
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("fuzz");
    SmartObject<Object> root = parser->parse();
    if (root) walk(root, 0);
}

}  // namespace texttreefuzz
