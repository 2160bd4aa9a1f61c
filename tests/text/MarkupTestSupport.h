// Markup parsed the way the parse action does it, and a tree described
// one node a line: the node's class, its text and its properties.
#pragma once

#include "CountingDouble.h"
#include "TextTestSupport.h"

namespace markuptest {

inline SmartObject<TokenizeObject> tokenizeMarkup(const std::string& text) {
    SmartObject<Tokenizer> tokenizer = texttest::makeTokenizer("TokenizeHTML");
    return roundtrip::tokenize(tokenizer, text);
}

// The tokens are held in a local until parse() returns, and the root is taken into the returned
// pointer before parser and tokens are released. The cast to HtmlDocument is unchecked, so it
// relies on ParserXml giving a root of that class. A caller that feeds arbitrary bytes must test
// the result for null.
inline SmartObject<HtmlDocument> parseMarkup(const std::string& text, const char* name = "doc") {
    SmartObject<TokenizeObject> tokenized = tokenizeMarkup(text);
    SmartObject<ParserXml> parser = createObjectAs<ParserXml>(String("ParserXml"));
    parser->m_tokenizeObject = tokenized.get();
    parser->m_name = String(name);
    SmartObject<Object> root = parser->parse();
    return SmartObject<HtmlDocument>(static_cast<HtmlDocument*>(root.get()));
}

// Walks in preorder: a node's line is pushed before those of its children, so the order of lines
// together with the indent gives the nesting. A node at depth 2 starts with four blanks.
inline void describeNode(Object* node, int depth, std::vector<std::string>& out) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += node->getClass()->getClassName().c_str();
    line += " ";
    line += node->toString().c_str();
    // Only an XmlElement gets the number, so a changed m_type shows up even where class and text
    // stay the same.
    if (auto* element = dynamic_cast<XmlElement*>(node)) line += " #" + std::to_string(element->m_type);
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (collection && collection->hasProperties()) {
        SmartObject<VectorObject> props = collection->getProperties();
        line += " {";
        for (int i = 0; i < props->size(); i++) {
            if (i) line += ", ";
            line += static_cast<Object*>(props->get(i))->toString().c_str();
        }
        line += "}";
    }
    out.push_back(line);
    if (collection && collection->hasChildren()) {
        SmartObject<VectorObject> children = collection->getChildren();
        for (int i = 0; i < children->size(); i++)
            describeNode(static_cast<Object*>(children->get(i)), depth + 1, out);
    }
}

// The children of the root, described.
inline std::vector<std::string> describeTree(HtmlDocument* root) {
    std::vector<std::string> out;
    // The root itself gets no line, which is why its children start at depth 0.
    for (int i = 0; i < root->getChildCount(); i++) describeNode(root->getChild(i), 0, out);
    return out;
}

inline std::vector<std::string> describeMarkup(const std::string& text) {
    // The temporary document lives until the full expression ends, so the raw pointer stays valid
    // while the tree is described. The root is used without a null test, so the text must be one
    // that parses.
    return describeTree(parseMarkup(text).get());
}

}  // namespace markuptest

namespace markuptest {

// Keeps every byte written.
class StringStream : public CountingDouble<OutputStream> {
public:
    void close() override {}
    void flush() override {}
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { m_bytes.push_back(static_cast<char>(b)); }
    void write(const unsigned char* b, int off, int len) override {
        m_bytes.append(reinterpret_cast<const char*>(b) + off, len);
    }
    std::string m_bytes;
};

inline std::string formatTree(Object* root) {
    StringStream out;
    {
        // The inner block releases the formatter while the stream it was given still exists, and
        // before the collected bytes are read.
        SmartObject<FormaterXml> formatter = createObjectAs<FormaterXml>(String("FormaterXml"));
        formatter->format(root, &out);
    }
    return out.m_bytes;
}

}  // namespace markuptest
