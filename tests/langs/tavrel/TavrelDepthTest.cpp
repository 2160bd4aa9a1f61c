// A million nested declarations and expressions of the object-definition
// language, read, labelled as a tree view shows every node, and let go,
// each on a thread with the stack the program's own threads have: every
// file ends with a model no deeper than the cap.
#include <gtest/gtest.h>

#include <string>

#include "BlockDepth.h"
#include "ModelLabels.h"
#include "ParamName.h"
#include "StackThread.h"
#include "TavrelTestSupport.h"
#include "lang/Thread.h"

namespace {

const stacktest::NestedForm s_forms[] = {
    {"Namespaces", "", "namespace n { ", "int x;", " }", "\n"},
    {"Structs", "", "struct S { ", "int x;", " }", "\n"},
    {"Classes", "", "class A { ", "int x;", " }", "\n"},
    {"Unions", "", "union U { ", "int x;", " }", "\n"},
    {"Sums", "enum E { x = ", "1 + (", "1", ")", "; }\n"},
    {"Negations", "enum E { x = ", "-", "1", "", "; }\n"},
    {"Members", "int a", ".b", "", "", ";\n"},
    {"Long sums", "enum E { x = ", "1 + ", "1", "", "; }\n"},
};

class TavrelDepth : public testing::TestWithParam<stacktest::NestedForm> {};

TEST_P(TavrelDepth, AMillionLevelsEndWithAModelOnTheProgramsStack) {
    std::string text = stacktest::nestedText(GetParam());
    SmartObject<ObjectFileC> root;
    stacktest::runOnStack(Thread::kStackBytes, [&] { root = tavreltest::parse(text).root; });
    ObjectBlock* file = root.get();
    ASSERT_TRUE(file);
    EXPECT_GT(file->getChildCount(), 0);
    EXPECT_LE(stacktest::deepestBlock(file), TextParser::kMaxNesting + 4);
    size_t labels = 0;
    stacktest::runOnStack(Thread::kStackBytes, [&] { labels = stacktest::labelEveryNode(file); });
    EXPECT_GT(labels, 1u);
    stacktest::runOnStack(Thread::kStackBytes, [&] { root = nullptr; });
}

INSTANTIATE_TEST_SUITE_P(Forms, TavrelDepth, testing::ValuesIn(s_forms),
                         [](const auto& info) { return paramName(info.param.name); });

}  // namespace
