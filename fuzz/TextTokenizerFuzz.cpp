// libFuzzer target: cuts arbitrary text with one of the text tokenizers,
// chosen by the first byte, and checks that the tokens give the text back
// exactly. The tokens then go through the token readers and a small block
// parser (braces nest, so deep nesting is tried too), and the token
// statistics tree is expanded and every label read. With bit 7 of the first
// byte clear, control characters the line reader refuses are turned into
// '?' so that most inputs reach the tokenizer. A crash, a sanitizer report,
// a hang or a text that does not come back is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "TokenRoundTrip.h"
#include "text/TextParser.h"
#include "text/TokenStatistics.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerTavrel.h"
#include "text/TokenizerText.h"
#include "text/TokenizerVbp.h"

namespace {

const char* const kTokenizers[] = {
    "LineTokenizerC",    "LineTokenizerCpp", "LineTokenizerJava", "LineTokenizerCSharp", "LineTokenizerTavrel",
    "TokenizerCpp",      "TokenizerText",    "TokenizerSQL",      "TokenizerVbp",
};
constexpr size_t kTokenizerCount = sizeof(kTokenizers) / sizeof(kTokenizers[0]);

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenizerTextClasses();
    registerTokenizerSQLClasses();
    registerTokenizerVbpClasses();
}

void fail(const char* tokenizer, const std::string& expected, const std::string& actual) {
    std::fprintf(stderr, "%s does not give the text back\nexpected: [%s]\nactual:   [%s]\n", tokenizer,
                 expected.c_str(), actual.c_str());
    std::abort();
}

// Every label and child of the tree, as a viewer expanding all of it.
void walk(ObjectCollection* node, int depth) {
    node->toString();
    if (depth > 3 || !node->hasChildren()) return;
    SmartObject<VectorObject> children = node->getChildren();
    for (int i = 0; children && i < children->size(); i++) {
        auto* child = static_cast<Object*>(children->get(i));
        if (auto* collection = dynamic_cast<ObjectCollection*>(child)) walk(collection, depth + 1);
        else child->toString();
    }
    node->toString();
}

void readTokens(TokenizeObject* tokenized) {
    SmartObject<TokenParser> raw = makeObject<TokenParser>(tokenized->getTokenArray());
    SmartObject<SkipWhiteSpaceTokenParser> skip = makeObject<SkipWhiteSpaceTokenParser>(raw.get());
    while (skip->hasMoreTokens()) {
        skip->isAtLineEnd();
        skip->nextToken();
    }
    roundtrip::BraceParser parser;
    parser.m_tokenizeObject = tokenized;
    parser.m_name = String::borrowConstant("fuzz");
    SmartObject<Object> root = parser.parse();
    if (auto* block = dynamic_cast<ObjectCollection*>(root.get())) walk(block, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    registerOnce();
    const char* name = kTokenizers[(data[0] & 0x7F) % kTokenizerCount];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!(data[0] & 0x80)) {
        for (char& c : text)
            if (roundtrip::isRefused(static_cast<unsigned char>(c))) c = '?';
    }
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String(name));
    if (!tokenizer) std::abort();
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    if (!tokenized) return 0;
    std::string expected = roundtrip::linesText(roundtrip::readerLines(text));
    std::string actual = roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray());
    if (expected != actual) fail(name, expected, actual);

    readTokens(tokenized);
    SmartObject<TokenDictionaryNode> statistics = makeObject<TokenDictionaryNode>(tokenized.get());
    walk(statistics, 0);
    return 0;
}
