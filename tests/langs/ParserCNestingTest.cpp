// Statements nested thousands deep without braces, each using a name the
// file never declares, and conditional regions nested as deep. Binding the
// names files each record once and links each block once per name, and a
// lookup passes over the blocks that declare nothing once per pass: the
// work grows with the depth, where filing every record under every block
// around it grew with its square (gigabytes at twenty thousand).
#include <new>
#include <string>

#include "ParserTestSupport.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Preprocessor.h"
#include "lang/Throwable.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ResolveWorklist.h"

namespace ParserCNestingTestLocal {

namespace {

constexpr int kDepth = 4000;

std::string repeated(const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct NestingCase {
    const char* name;
    const char* tokenizer;
    std::string text;
    ClassHelper* nested;  // the class of each level
};

std::vector<NestingCase> nestingCases() {
    return {
        {"C while", "LineTokenizerC", "void f(){ " + repeated("while(x) ", kDepth) + "x; }\n", &WhileLoopC::s_class},
        {"C if", "LineTokenizerC", "void f(){ " + repeated("if (x) ", kDepth) + "x; }\n", &IfConditionalC::s_class},
        {"C do", "LineTokenizerC", "void f(){ " + repeated("do ", kDepth) + "x; " + repeated("while(x); ", kDepth) + "}\n",
         &DoLoopC::s_class},
        {"Java if", "LineTokenizerJava", "class A { void f() { " + repeated("if (x) ", kDepth) + "x(); } }\n",
         &IfConditionalC::s_class},
        {"Java while", "LineTokenizerJava", "class A { void f() { " + repeated("while (x) ", kDepth) + "x(); } }\n",
         &WhileLoopC::s_class},
    };
}

TEST(ParserCNesting, UnbracedNestingBindsItsNamesInWorkThatGrowsWithTheDepth) {
    for (NestingCase& c : nestingCases()) {
        SCOPED_TRACE(c.name);
        int before = c.nested->getObjectCount();
        uint64_t filed = ResolveWorklist::filedCount();
        uint64_t walked = ResolveWorklist::walkedCount();
        langtest::Parsed parsed = langtest::parseFile(c.tokenizer, c.text);
        ASSERT_TRUE(parsed.file);
        EXPECT_EQ(c.nested->getObjectCount() - before, kDepth) << "every level is a block of the model";
        // A record per level and a few blocks around the function: filing
        // under every block around each would make depth * depth / 2.
        EXPECT_LE(ResolveWorklist::filedCount() - filed, uint64_t(4) * kDepth);
        EXPECT_LE(ResolveWorklist::walkedCount() - walked, uint64_t(32) * kDepth);
    }
}

// Each statement asks where its declarations go: the nearest block around
// the conditional regions it stands in, found once per region.
TEST(ParserCNesting, NestedConditionalRegionsAreWalkedOncePerRegion) {
    constexpr int kRegions = 20000;
    std::string text = repeated("#if 1\n", kRegions) + "int a;\nint b;\n" + repeated("#endif\n", kRegions) + "int c;\n";
    int before = BlockIfPre::s_class.getObjectCount();
    uint64_t walked = ParserMainC::regionsWalkedCount();
    langtest::Parsed parsed = langtest::parseFile("LineTokenizerC", text);
    ASSERT_TRUE(parsed.file);
    EXPECT_EQ(BlockIfPre::s_class.getObjectCount() - before, kRegions);
    EXPECT_LE(ParserMainC::regionsWalkedCount() - walked, uint64_t(2) * kRegions);
}

// A parse whose tables outside the library's heap cannot grow ends with the
// heap's OutOfMemoryError for its caller, not with std::bad_alloc ending
// the program.
TEST(ParserCNesting, RunningOutOfMemoryOutsideTheHeapEndsTheParseWithAnError) {
    bool caught = false;
    try {
        runWithParserStack([] { throw std::bad_alloc(); });
    } catch (OutOfMemoryError* e) {
        caught = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(caught);
}

}  // namespace

}  // namespace ParserCNestingTestLocal
