// libFuzzer target: arbitrary text as an object-definition (".tav") file
// through its line tokenizer and parser; the tree is walked with every
// node's text read, as a viewer expanding everything would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TokenRoundTrip.h"
#include "codemodel/ObjectFileC.h"
#include "langs/tavrel/ParserTavrel.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerTavrel.h"

namespace {

// The guard matters because libFuzzer calls the entry point again and again in one process; the
// registrations must come before the tokenizer and parser are created by class name.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerParserTavrelClasses();
}

// Recurses depth-first, reading a node's text before its depth is tested: a block at depth 2001
// still gives its text, but its children are not visited.
void walk(Object* node, int depth) {
    node->toString();
    if (auto* field = dynamic_cast<ClassFieldInfo*>(node); field && field->m_type) field->m_type->toString();
    auto* block = dynamic_cast<ObjectBlock*>(node);
    if (!block || depth > 2000) return;
    for (int i = 0; i < block->getChildCount(); i++) walk(block->getChild(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    // Built with an explicit length, since the input has no terminator and may hold zero bytes.
    std::string text(reinterpret_cast<const char*>(data), size);
    // One byte replaces one byte, so the text keeps its length.
    for (char& c : text)
        if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("LineTokenizerTavrel"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return 0;
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserTavrel"));
    // parse() takes no arguments, so the tokens and the name must be set first.
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("fuzz.tav");
    SmartObject<Object> root = parser->parse();
    if (root) walk(root, 0);
    return 0;
}
