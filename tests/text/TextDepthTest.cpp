// A million nested constructs of every form the text readers recurse on
// (markup elements, declaration groups, resource blocks, COBOL's nested
// statements and parentheses), read, written out by the markup formatter
// and let go, each on a thread with the stack the program's own threads
// have: every file ends with a tree no deeper than the readers' cap.
#include <string>

#include "BlockDepth.h"
#include "MarkupTestSupport.h"
#include "ParamName.h"
#include "StackThread.h"
#include "TextTreeSupport.h"
#include "lang/Thread.h"
#include "text/ParserCobol.h"
#include "text/TokenizerCobol.h"

namespace TextDepthTestLocal {

namespace {

struct DeepText {
    stacktest::NestedForm form;
    const char* tokenizer;
    const char* parser;
    bool markup;  // written out again by the markup formatter
};

const DeepText s_texts[] = {
    {{"Html elements", "<html>", "<div>", "x", "", ""}, "TokenizeHTML", "ParserXml", true},
    {{"Xml elements closed", "<?xml version=\"1.0\"?>", "<a>", "x", "</a>", "\n"}, "TokenizeHTML", "ParserXml", true},
    {{"Dtd groups", "<!DOCTYPE d [<!ELEMENT e ", "(", "a", ")", ">]>"}, "TokenizeHTML", "ParserXml", true},
    {{"Attribute parentheses", "<a b=", "(", "", "", ">"}, "TokenizeHTML", "ParserXml", true},
    {{"Rc blocks", "", "P BEGIN\n", "MENUITEM \"a\"\n", "END\n", ""}, "NestedTokenizerRC", "ParserRC", false},
    {{"Rc braces", "", "P {\n", "MENUITEM \"a\"\n", "}\n", ""}, "NestedTokenizerRC", "ParserRC", false},
    {{"Cobol ifs", "", "IF A = 1\n", "MOVE A TO B\n", "END-IF\n", ".\n"}, "TokenizerCobol", "ParserCobol", false},
    {{"Cobol performs", "", "PERFORM UNTIL A = 1\n", "MOVE A TO B\n", "END-PERFORM\n", ".\n"}, "TokenizerCobol",
     "ParserCobol", false},
    {{"Cobol parentheses", "COMPUTE X = ", "(", "1", ")", ".\n"}, "TokenizerCobol", "ParserCobol", false},
};

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    treetest::registerOnce();
    registerTokenizerCobolClasses();
    registerParserCobolClass();
}

struct Read {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<Object> root;
};

Read readText(const DeepText& deep, const std::string& text) {
    registerOnce();
    Read read;
    read.tokenized = roundtrip::tokenize(createObjectAs<Tokenizer>(String(deep.tokenizer)), text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(deep.parser));
    if (!read.tokenized || !parser) return read;
    parser->m_tokenizeObject = read.tokenized;
    parser->m_name = String("deep");
    read.root = parser->parse();
    return read;
}

class TextDepth : public testing::TestWithParam<DeepText> {};

TEST_P(TextDepth, AMillionLevelsEndWithATreeOnTheProgramsStack) {
    const DeepText& deep = GetParam();
    std::string text = stacktest::nestedText(deep.form);
    Read read;
    std::string written;
    stacktest::runOnStack(Thread::kStackBytes, [&] {
        read = readText(deep, text);
        if (deep.markup && read.root) written = markuptest::formatTree(read.root.get());
    });
    auto* root = dynamic_cast<ObjectBlock*>(read.root.get());
    ASSERT_TRUE(root);
    EXPECT_GT(root->getChildCount(), 0);
    EXPECT_LE(stacktest::deepestBlock(root), TextParser::kMaxNesting + 4);
    if (deep.markup) {
        EXPECT_FALSE(written.empty());
    }
    stacktest::runOnStack(Thread::kStackBytes, [&] { read = Read(); });
}

INSTANTIATE_TEST_SUITE_P(Forms, TextDepth, testing::ValuesIn(s_texts),
                         [](const auto& info) { return paramName(info.param.form.name); });

}  // namespace

}  // namespace TextDepthTestLocal
