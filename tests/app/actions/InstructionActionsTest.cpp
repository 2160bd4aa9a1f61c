// Decoded JVM instructions in a tree: every instruction class, found up its
// class chain, shows image 40 and is named by its listing line; other
// objects keep the dispatcher's default.
#include <gtest/gtest.h>

#include <set>

#include "actions/ObjectActions.h"
#include "java/BytecodeDecoder.h"
#include "java/actions/InstructionActions.h"
#include "util/Vector.h"

namespace InstructionActionsTestLocal {

namespace {

TEST(InstructionActions, EveryInstructionClassShowsImage40AndItsListingLine) {
    registerInstructionClasses();
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerInstructionActions(actions);
    registerInstructionActions(actions);  // a second call changes nothing
    // aload_0, bipush 100, iload 4, iinc 2 1, sipush 1000, ldc #1, goto -2,
    // tableswitch (padding to 4, default, low 0, high 0, one offset)
    const std::vector<uint8_t> code{0x2A, 0x10, 0x64, 0x15, 0x04, 0x84, 0x02, 0x01, 0x11, 0x03, 0xE8, 0x12, 0x01,
                                    0xA7, 0xFF, 0xFE, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
    BytecodeDecoder decoder;
    SmartObject<VectorObject> list = decoder.decodeAll(code.data(), static_cast<int32_t>(code.size()));
    ASSERT_EQ(list->size(), 8);
    std::set<std::string> classes;
    for (int i = 0; i < list->size(); ++i) {
        Object* instruction = static_cast<Object*>(list->get(i));
        classes.insert(instruction->getClass()->getClassName().c_str());
        ObjectActionContext ctx(instruction, actions.get());
        EXPECT_EQ(actions->getImageIndex(&ctx), 40) << instruction->toString().c_str();
        EXPECT_STREQ(actions->getDisplayName(&ctx).c_str(), instruction->toString().c_str());
        EXPECT_FALSE(actions->hasChildren(&ctx));
    }
    EXPECT_GE(classes.size(), 6u);  // the handler of Instruction serves its subclasses
    SmartObject<VectorObject> other = makeObject<VectorObject>();
    ObjectActionContext ctx(other.get(), actions.get());
    EXPECT_EQ(actions->getImageIndex(&ctx), 9);
}

}  // namespace

}  // namespace InstructionActionsTestLocal
