// What the tree tests of the small text parsers share: a text tokenized and
// parsed by class names, and a tree written one node a line, indented by
// depth, each node as its kind and its text.
#pragma once

#include <string>

#include "TextTestSupport.h"
#include "codemodel/Expressions.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "text/ParserIni.h"
#include "text/ParserRC.h"
#include "text/ParserText.h"

namespace treetest {

// Turns a text into a tree and the tree into a string, so that a test can compare a parser's whole
// result with one expected literal. parse() registers the classes, tokenizes the text, gives the
// tokens to a parser made by class name and returns the tokenized text, the parser and the root
// together. dumpChildren() then sends the root's children through dump(), which writes a line per
// node from kindOf() and nodeText() and goes down into blocks.
inline void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    texttest::registerTextClasses();
    registerParserIniClass();
    registerParserTextClass();
    registerParserRCClasses();
}

struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<TextParser> parser;
    SmartObject<ObjectFileBlock> root;
};

inline Parsed parse(const char* tokenizerClass, const char* parserClass, const std::string& text,
                    const char* name = "file") {
    registerOnce();
    Parsed p;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(tokenizerClass));
    p.tokenized = roundtrip::tokenize(tokenizer, text);
    p.parser = createObjectAs<TextParser>(String(parserClass));
    // When either step gave nothing the root stays null, which dumpChildren() reports as "(no
    // tree)".
    if (!p.tokenized || !p.parser) return p;
    p.parser->m_tokenizeObject = p.tokenized;
    p.parser->m_name = String(name);
    SmartObject<Object> root = p.parser->parse();
    // A result that is not an ObjectFileBlock also ends as a null root.
    p.root = dynamic_cast<ObjectFileBlock*>(root.get());
    return p;
}

inline std::string kindOf(Object* node) {
    // The first cast that succeeds names the node, so a class must be asked before a class it
    // derives from.
    if (dynamic_cast<ObjectNamedBlock*>(node)) return "block";
    if (dynamic_cast<ObjectBlock*>(node)) return "unnamed";
    if (dynamic_cast<ObjectTokenProp*>(node)) return "entry";
    if (dynamic_cast<ObjectTokenArray*>(node)) return "line";
    if (dynamic_cast<ObjectComment*>(node)) return "comment";
    if (dynamic_cast<UnknownPre*>(node)) return "pre";
    if (dynamic_cast<UnknownExpressionC*>(node)) return "stmt";
    if (dynamic_cast<BlockStartC*>(node)) return "begin";
    if (dynamic_cast<BlockEndC*>(node)) return "end";
    // A node of no listed class still gets its line, with the text of its toString(), so it shows
    // up in the comparison.
    return "?";
}

inline std::string nodeText(Object* node) {
    if (auto* pre = dynamic_cast<UnknownPre*>(node)) {
        return std::string(pre->tokenToString(pre->m_preKeyword).c_str()) + " | " +
               pre->tokenToString(pre->m_tokens).c_str();
    }
    if (auto* comment = dynamic_cast<ObjectComment*>(node)) return comment->tokenToString(comment->getToken(0)).c_str();
    if (auto* block = dynamic_cast<ObjectNamedBlock*>(node)) return block->tokenGroupToString(block->m_name).c_str();
    if (auto* line = dynamic_cast<ObjectTokenArray*>(node)) return line->tokenGroupToString(line->m_tokens).c_str();
    // The kind says all; their text comes from tables not every test fills.
    if (dynamic_cast<BlockStartC*>(node) || dynamic_cast<BlockEndC*>(node)) return "";
    return node->toString().c_str();
}

inline void dump(Object* node, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + kindOf(node) + " " + nodeText(node) + "\n";
    // Only an ObjectBlock has children to go down to. Each level adds two blanks, so a node at
    // depth 2 begins after four.
    auto* block = dynamic_cast<ObjectBlock*>(node);
    if (!block) return;
    for (int i = 0; i < block->getChildCount(); i++) dump(block->getChild(i), depth + 1, out);
}

// The root's children, without the root line.
inline std::string dumpChildren(ObjectBlock* root) {
    std::string out;
    if (!root) return "(no tree)";
    for (int i = 0; i < root->getChildCount(); i++) dump(root->getChild(i), 0, out);
    return out;
}

}  // namespace treetest
