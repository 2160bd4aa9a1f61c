// Classes are found by their registered names (archives, bases, creation by
// name), so two classes of the program under one name would leave one of
// them unfound. The bytecode model and the revision tree both have a C++
// class named Branch.
#include <gtest/gtest.h>

#include "java/InstructionType.h"
#include "revisions/engine/RevisionTree.h"

namespace ClassNamesTestLocal {

TEST(ClassNamesTest, TheBytecodeBranchAndTheRevisionBranchAreRegisteredApart) {
    // The bytecode model first: which registers first must not matter.
    registerInstructionClasses();
    registerRevisionTreeClasses();
    IRuntime* runtime = globalRuntime();
    // The revision tree's name is the one its archives hold.
    EXPECT_EQ(runtime->findClass(String("Branch")), &rcs::Branch::s_class);
    IClass* bytecode = runtime->findClass(String("BranchInst"));
    ASSERT_NE(bytecode, nullptr);
    EXPECT_NE(bytecode, &rcs::Branch::s_class);
    EXPECT_EQ(bytecode->getBaseClass(), runtime->findClass(String("ShortInst")));

    // A trunk is a branch of its tree, found through its base's name.
    SmartObject<MainBranch> trunk = makeObject<MainBranch>();
    EXPECT_TRUE(rcs::Branch::s_class.isKindOf(trunk.get()));
    EXPECT_FALSE(bytecode->isKindOf(trunk.get()));
    SmartObject<Object> made = runtime->createObject(String("Branch"));
    EXPECT_TRUE(made && rcs::Branch::s_class.isKindOf(made.get()));
}

}  // namespace ClassNamesTestLocal
