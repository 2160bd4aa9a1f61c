// A million nested constructs of every form the C family's parsers
// recurse on, parsed from a thread with the stack the program's own threads
// have: each file ends with a model, never with the stack exhausted.
// Statements nest in the model at most TextParser::kMaxNesting deep; past
// that they follow one another in the nearest braces, every one still in
// the model. Expressions past the parser's depth are kept as tokens.
#include <string>

#include "BlockDepth.h"
#include "ParamName.h"
#include "ParserTestSupport.h"
#include "StackThread.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Preprocessor.h"
#include "lang/Thread.h"

namespace ParserCDepthTestLocal {

namespace {

using stacktest::kDeep;

struct DeepForm {
    stacktest::NestedForm form;
    const char* tokenizer;
    ClassHelper* level;  // the model's class of each level, or null for expressions
    // Two directives a level: a million of them fill the heap, nested or
    // one after another, and the parse ends with the heap's error.
    bool fillsHeap = false;
};

const DeepForm s_forms[] = {
    {{"C while", "void f(){ ", "while(1) ", "x;", "", " }\n"}, "LineTokenizerC", &WhileLoopC::s_class},
    {{"C if", "void f(){ ", "if (1) ", "x;", "", " }\n"}, "LineTokenizerC", &IfConditionalC::s_class},
    {{"C if else", "void f(){ ", "if (1) ", "x;", " else 1;", " }\n"}, "LineTokenizerC", &IfConditionalC::s_class},
    {{"C do", "void f(){ ", "do ", "x;", " while(1);", " }\n"}, "LineTokenizerC", &DoLoopC::s_class},
    {{"C for", "void f(){ ", "for(;;) ", "x;", "", " }\n"}, "LineTokenizerC", &ForLoopC::s_class},
    {{"C switch", "void f(){ ", "switch(1) ", "x;", "", " }\n"}, "LineTokenizerC", &SwitchC::s_class},
    {{"C regions", "", "#if 1\n", "int a;\n", "#endif\n", "int b;\n"}, "LineTokenizerC", &BlockIfPre::s_class, true},
    {{"Cpp braces", "void f(){ ", "{ ", "x;", " }", " }\n"}, "LineTokenizerCpp", nullptr},
    {{"Cpp namespaces", "", "namespace n { ", "int x;", " }", "\n"}, "LineTokenizerCpp", nullptr},
    {{"Cpp classes", "", "struct S { ", "int x;", " };", "\n"}, "LineTokenizerCpp", nullptr},
    {{"Cpp templates", "", "A<", "int", ">", " x;\n"}, "LineTokenizerCpp", nullptr},
    {{"Java if", "class A { void f() { ", "if (1) ", "x();", "", " } }\n"}, "LineTokenizerJava", &IfConditionalC::s_class},
    {{"Java while", "class A { void f() { ", "while (1) ", "x();", "", " } }\n"}, "LineTokenizerJava",
     &WhileLoopC::s_class},
    {{"Java try", "class A { void f() { ", "try { ", "x();", " } finally { }", " } }\n"}, "LineTokenizerJava", nullptr},
    {{"Java lambdas", "class A { void f() { g(", "x -> ", "x", "", "); } }\n"}, "LineTokenizerJava", nullptr},
    {{"Java classes", "", "class A { ", "int x;", " }", "\n"}, "LineTokenizerJava", nullptr},
    {{"Java news", "class A { Object o = ", "new A(", "", ")", "; }\n"}, "LineTokenizerJava", nullptr},
    {{"CSharp if", "class A { void F() { ", "if (1) ", "x();", "", " } }\n"}, "LineTokenizerCSharp",
     &IfConditionalC::s_class},
    {{"C parentheses", "int x = ", "(", "1", ")", ";\n"}, "LineTokenizerC", nullptr},
    {{"C negations", "int x = ", "-", "1", "", ";\n"}, "LineTokenizerC", nullptr},
    {{"C assignments", "void f(){ ", "a = ", "1", "", "; }\n"}, "LineTokenizerC", nullptr},
    {{"C conditionals", "int x = ", "a ? b : ", "1", "", ";\n"}, "LineTokenizerC", nullptr},
    {{"C casts", "int x = ", "(int)", "1", "", ";\n"}, "LineTokenizerC", nullptr},
    {{"C calls", "int x = ", "f(", "1", ")", ";\n"}, "LineTokenizerC", nullptr},
    {{"C initializers", "int x[] = ", "{", "1", "}", ";\n"}, "LineTokenizerC", nullptr},
};

class ParserCDepth : public testing::TestWithParam<DeepForm> {};

TEST_P(ParserCDepth, AMillionLevelsEndWithAModelOnTheProgramsStack) {
    const DeepForm& deep = GetParam();
    std::string text = stacktest::nestedText(deep.form);
    int before = deep.level ? deep.level->getObjectCount() : 0;
    langtest::Parsed parsed;
    bool exhausted = stacktest::runsOutOfHeapOnStack(Thread::kStackBytes,
                                                     [&] { parsed = langtest::parseFile(deep.tokenizer, text); });
    if (exhausted && deep.fillsHeap) return;
    EXPECT_FALSE(exhausted);
    ASSERT_TRUE(parsed.file);
    EXPECT_GT(parsed.file->getChildCount(), 0);
    EXPECT_LE(stacktest::deepestBlock(parsed.file.get()), TextParser::kMaxNesting + 4);
    // Every level is in the model, nested or following.
    if (deep.level) {
        EXPECT_EQ(deep.level->getObjectCount() - before, kDeep);
    }
    // The model is let go on such a stack too.
    stacktest::runOnStack(Thread::kStackBytes, [&] { parsed = langtest::Parsed(); });
}

INSTANTIATE_TEST_SUITE_P(Forms, ParserCDepth, testing::ValuesIn(s_forms),
                         [](const auto& info) { return paramName(info.param.form.name); });

}  // namespace

}  // namespace ParserCDepthTestLocal
