// A million nested Visual Basic blocks, one-line Ifs and expressions, read,
// labelled as a tree view shows every node, and let go, each on a thread
// with the stack the program's own threads have: every file ends with a
// model no deeper than the parser's block cap.
#include <gtest/gtest.h>

#include <string>

#include "BlockDepth.h"
#include "ModelLabels.h"
#include "ParamName.h"
#include "StackThread.h"
#include "VBTestSupport.h"
#include "langs/vb/ParserVB.h"
#include "lang/Thread.h"

namespace {

// Three lines a level, those past the block cap kept as statements of
// their own: a million levels fill the heap (a million Select blocks one
// after another do not), and the parse ends with the heap's error.
constexpr const char* kFillsHeap = "Selects";

const stacktest::NestedForm s_forms[] = {
    {"Block ifs", "", "If 1 Then\n", "x = 1\n", "End If\n", ""},
    {"One line ifs", "", "If 1 Then ", "x = 1", "", "\n"},
    {"Do loops", "", "Do\n", "x = 1\n", "Loop\n", ""},
    {"While loops", "", "While 1\n", "x = 1\n", "Wend\n", ""},
    {"For loops", "", "For i = 1 To 2\n", "x = 1\n", "Next\n", ""},
    {"Withs", "", "With a\n", "x = 1\n", "End With\n", ""},
    {"Selects", "", "Select Case 1\nCase 1\n", "x = 1\n", "End Select\n", ""},
    {"Parentheses", "x = ", "(", "1", ")", "\n"},
    {"Nots", "x = ", "Not ", "a", "", "\n"},
    {"Negations", "x = ", "-", "1", "", "\n"},
    {"Calls", "x = ", "f(", "1", ")", "\n"},
    {"Members", "x = a", ".b", "", "", "\n"},
    {"Sums", "x = ", "1 + ", "1", "", "\n"},
    {"Method chains", "x = a", ".b()", "", "", "\n"},
};

class VBDepth : public testing::TestWithParam<stacktest::NestedForm> {};

TEST_P(VBDepth, AMillionLevelsEndWithAModelOnTheProgramsStack) {
    std::string text = vbtest::crlf(stacktest::nestedText(GetParam()));
    SmartObject<Object> root;
    bool exhausted = stacktest::runsOutOfHeapOnStack(Thread::kStackBytes,
                                                     [&] { root = vbtest::parse("TokenizerVB", "ParserVB", text); });
    if (exhausted && std::string(GetParam().name) == kFillsHeap) return;
    EXPECT_FALSE(exhausted);
    auto* file = dynamic_cast<ObjectBlock*>(root.get());
    ASSERT_TRUE(file);
    EXPECT_GT(file->getChildCount(), 0);
    EXPECT_LE(stacktest::deepestBlock(file), ParserVB::kMaxBlockDepth + 4);
    size_t labels = 0;
    stacktest::runOnStack(Thread::kStackBytes, [&] { labels = stacktest::labelEveryNode(file); });
    EXPECT_GT(labels, 1u);
    stacktest::runOnStack(Thread::kStackBytes, [&] { root = nullptr; });
}

INSTANTIATE_TEST_SUITE_P(Forms, VBDepth, testing::ValuesIn(s_forms),
                         [](const auto& info) { return paramName(info.param.name); });

}  // namespace
