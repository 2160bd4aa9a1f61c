// What the markup fuzz targets share: the classes registered once, the
// tree walked as a viewer expanding everything would, written back by the
// markup formatter and turned into class schemas.
#pragma once

#include <cstdlib>
#include <string>

#include "TokenRoundTrip.h"
#include "io/Stream.h"
#include "text/FormaterXml.h"
#include "text/ParserXml.h"
#include "text/TokenizeHTML.h"

namespace markupfuzz {

// Counts the bytes written and keeps none.
class CountingStream : public OutputStream {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    void close() override {}
    void flush() override {}
    void write(const unsigned char*, int len) override { m_count += len; }
    void write(int) override { ++m_count; }
    void write(const unsigned char*, int, int len) override { m_count += len; }

    long m_count = 0;
    int m_refs = 1;
};

inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizeHTMLClasses();
    registerParserXmlClasses();
    registerFormaterXmlClass();
}

// Every label, property and child, as far as the tree goes.
inline void walk(Object* node, int depth) {
    node->toString();
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || depth > 2000) return;
    if (collection->hasProperties()) {
        SmartObject<VectorObject> props = collection->getProperties();
        for (int i = 0; props && i < props->size(); i++) static_cast<Object*>(props->get(i))->toString();
    }
    if (!collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); i++) walk(static_cast<Object*>(children->get(i)), depth + 1);
}

inline void parseAndUse(const std::string& text) {
    registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizeHTML"));
    if (!tokenizer) std::abort();
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return;
    SmartObject<ParserXml> parser = createObjectAs<ParserXml>(String("ParserXml"));
    parser->m_tokenizeObject = tokenized.get();
    parser->m_name = String::borrowConstant("fuzz");
    SmartObject<Object> root = parser->parse();
    if (!root) std::abort();
    walk(root.get(), 0);
    CountingStream out;
    FormaterXml formatter;
    formatter.AddRef();
    formatter.format(root.get(), &out);
    SmartObject<ObjectBlock> schemas = dtdToClassSchemas(root.get());
    if (schemas) walk(schemas.get(), 0);
}

}  // namespace markupfuzz
