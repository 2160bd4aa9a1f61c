// libFuzzer target: arbitrary text as a Visual Basic source file (form,
// class or module) through its tokenizer and parser; the tree is walked
// with every node's text read, as a viewer expanding everything would, and
// written as Java and as C++, as "View Formatted" writes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TokenRoundTrip.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ObjectFileC.h"
#include "io/MemoryFile.h"
#include "langs/vb/ParserVB.h"
#include "langs/vb/TokenizerVB.h"

namespace {

// The fuzzer calls the entry point many times in one process, so the flag limits registration to
// the first call.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerTokenizerVBClasses();
    registerParserVBClasses();
    registerFormaterCppClasses();
    registerFormaterJavaClasses();
}

// Makes the formatter by its class name and writes into a memory stream whose content is dropped;
// only the formatting run itself matters. If no object is made, nothing is formatted.
void format(Object* root, const char* formaterClass) {
    SmartObject<Object> made = globalRuntime()->createObject(String(formaterClass));
    auto* formater = static_cast<FormaterCode*>(made.get());
    if (!formater) return;
    OutputStreamPtr out = newByteArrayStream();
    formater->format(root, out.get());
    // Locals are destroyed in reverse order, so out goes before the formatter held by made.
    // Detaching the writer first keeps it from still pointing at the stream then.
    formater->getWriter().setOutput(nullptr);
}

void walk(Object* node, int depth) {
    node->toString();
    // The walk does not descend into m_type, so the type's text is read here.
    if (auto* field = dynamic_cast<ClassFieldInfo*>(node); field && field->m_type) field->m_type->toString();
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    // The depth limit bounds the recursion: a node at depth 2001 still has its text read, but its
    // children are not visited.
    if (!collection || depth > 2000 || !collection->hasChildren()) return;
    // Holding the vector here keeps it alive while the recursion runs over its elements.
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); i++) walk(static_cast<Object*>(children->get(i)), depth + 1);
    if (auto* cls = dynamic_cast<ClassC*>(node); cls && cls->m_fields)
        for (int i = 0; i < cls->m_fields->getFieldCount(); i++) walk(cls->m_fields->getField(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    registerOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    // One character replaces one, so the text keeps its length and the rest of the input still
    // reaches the tokenizer.
    for (char& c : text)
        if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerVB"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return 0;
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserVB"));
    // The parser takes its input from this member, so it must be set before parse is called.
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("fuzz.frm");
    SmartObject<Object> root = parser->parse();
    if (!root) return 0;
    walk(root, 0);
    // Both formatters run on the same tree, so the first must leave it fit for the second.
    format(root, "FormaterJava");
    format(root, "FormaterCpp");
    return 0;
}
