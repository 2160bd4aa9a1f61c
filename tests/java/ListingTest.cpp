// Listing lines byte for byte, and the nodes that carry instructions and
// pool entries into the trees.
#include <gtest/gtest.h>

#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "java/BytecodeDecoder.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace ListingTestLocal {

namespace {

// Builds nodes by hand and compares their printed text with exact strings, so a change of one
// space in a listing line fails a test. The instruction helper sets the opcode and pc, each test
// fills in the operands its class prints, and text turns the node into a std::string. The later
// tests put such nodes, or decoded bytes, into pool entries, expressions, conditionals and
// assembly blocks, and check what those holders show, return and release.
std::string text(const Object* object) { return object->toString().c_str(); }

// T picks the operand form and the opcode picks the mnemonic. Operands keep the values of a new
// node until the caller sets them.
template <class T>
SmartObject<T> instruction(int opcode, uint32_t pc) {
    SmartObject<T> made = makeObject<T>();
    made->setType(InstructionType::get(opcode));
    made->m_pc = pc;
    return made;
}

// The pc is filled with spaces up to five characters and never cut. 9999 leaves one space before
// the mnemonic, while 10000 leaves none and runs straight into it. 4294967295 is the largest
// uint32_t, so a signed print would show up here as -1.
TEST(Listing, PcIsPaddedToFiveCharacters) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0    nop"},        {9, "9    nop"},       {10, "10   nop"},      {99, "99   nop"},
        {1000, "1000 nop"},     {9999, "9999 nop"},    {10000, "10000nop"},    {12345, "12345nop"},
        {123456, "123456nop"}, {4294967295u, "4294967295nop"}};
    for (const auto& [pc, line] : cases) EXPECT_EQ(text(instruction<Instruction>(0, pc).get()), line);
}

TEST(Listing, OperandFormsOfEachClass) {
    SmartObject<ByteInst> bipush = instruction<ByteInst>(16, 3);
    bipush->m_byte = 100;
    SmartObject<Local> iload = instruction<Local>(21, 5);
    iload->setLocal(4);
    // The increment is printed before the local: local 2 raised by 1 gives "iinc 1 _2".
    SmartObject<Inc> iinc = instruction<Inc>(132, 7);
    iinc->setLocal(2);
    iinc->m_increment = 1;
    SmartObject<ShortInst> sipush = instruction<ShortInst>(17, 9);
    sipush->m_short = 1000;
    // A branch prints its signed offset, not the target: pc 10 with offset -2 shows -2, not 8.
    SmartObject<Branch> back = instruction<Branch>(167, 10);
    back->setOffset(-2);
    SmartObject<Branch> forward = instruction<Branch>(153, 12);
    forward->setOffset(300);
    SmartObject<LookupSwitch> lookup = instruction<LookupSwitch>(171, 20);
    lookup->m_default = 36;
    lookup->m_pairCount = 2;
    // The line shows the default, then the low and high bounds. The low bound isn't set here, so
    // the 0 in "44 0 3" is a new node's value.
    SmartObject<TableSwitch> table = instruction<TableSwitch>(170, 20);
    table->m_default = 44;
    table->m_high = 3;
    SmartObject<Constant> ldc = instruction<Constant>(18, 2);
    ldc->m_short = 7;
    SmartObject<ObjectString> entry = makeObject<ObjectString>(String("java/lang/Object.<init>()V"));
    SmartObject<ObjectInst> call = instruction<ObjectInst>(183, 1);
    call->m_short = 1;
    call->m_poolEntry = entry.get();
    // With no pool entry set, only the index follows the mnemonic. 65535 is the largest 16-bit
    // index and must not print as -1.
    SmartObject<ObjectInst> getstatic = instruction<ObjectInst>(178, 4);
    getstatic->m_short = 65535;
    // Opcodes 42 and 75 name their local in the mnemonic, so the plain Instruction class is
    // enough.
    SmartObject<Instruction> aload0 = instruction<Instruction>(42, 0);
    SmartObject<Instruction> astore0 = instruction<Instruction>(75, 8);

    const std::pair<Object*, const char*> cases[] = {
        {aload0.get(), "0    aload_0"},
        {bipush.get(), "3    bipush 100"},
        {iload.get(), "5    iload _4"},
        {iinc.get(), "7    iinc 1 _2"},
        {sipush.get(), "9    sipush 1000"},
        {back.get(), "10   goto -2"},
        {forward.get(), "12   ifeq 300"},
        {lookup.get(), "20   lookupswitch 36 2"},
        {table.get(), "20   tableswitch 44 0 3"},
        {ldc.get(), "2    ldc  Const#7"},
        {call.get(), "1    invokespecial java/lang/Object.<init>()V  #1"},
        {getstatic.get(), "4    getstatic  #65535"},
        {astore0.get(), "8    astore_0"},
    };
    for (const auto& [object, line] : cases) EXPECT_EQ(text(object), line);
}

// Without setType there is no mnemonic, yet the padding stays: "3" and four spaces.
TEST(Listing, InstructionWithoutAnEntryShowsItsPcOnly) {
    SmartObject<Instruction> bare = makeObject<Instruction>();
    bare->m_pc = 3;
    EXPECT_EQ(text(bare.get()), "3    ");
}

// The index uses the same five-character column as a pc, so 12345 touches the entry's text. An
// entry that was never set prints as nothing and comes back as a null aggregate.
TEST(JavaNodes, PoolIndexEntryPadsTheIndex) {
    SmartObject<ObjectPropIndex> entry = makeObject<ObjectPropIndex>();
    SmartObject<ObjectString> value = makeObject<ObjectString>(String("Utf8 Code"));
    entry->m_index = 7;
    entry->setEntry(value.get());
    EXPECT_EQ(text(entry.get()), "7    Utf8 Code");
    EXPECT_EQ(entry->getAggregate(), value.get());
    entry->m_index = 12345;
    EXPECT_EQ(text(entry.get()), "12345Utf8 Code");
    SmartObject<ObjectPropIndex> empty = makeObject<ObjectPropIndex>();
    empty->m_index = 3;
    EXPECT_EQ(text(empty.get()), "3    ");
    EXPECT_EQ(empty->getAggregate(), nullptr);
}

TEST(JavaNodes, ExpressionAndConditionalShowTheirObjectOrNull) {
    SmartObject<JavaExpressionC> expression = makeObject<JavaExpressionC>();
    EXPECT_EQ(text(expression.get()), "null");
    EXPECT_EQ(std::string(expression->getName().c_str()), "");
    SmartObject<Integer> value = makeObject<Integer>(42);
    expression->setObject(value.get());
    EXPECT_EQ(text(expression.get()), "42");

    SmartObject<JavaConditionalC> conditional = makeObject<JavaConditionalC>();
    EXPECT_EQ(std::string(conditional->getKeyword().c_str()), "null");
    SmartObject<Branch> branch = instruction<Branch>(154, 14);
    branch->setOffset(8);
    // The keyword is the branch's whole listing line, pc column included.
    conditional->setKeyword(branch.get());
    EXPECT_EQ(std::string(conditional->getKeyword().c_str()), "14   ifne 8");
    // Read while the conditional still holds the branch. Comparing with this count, not a fixed
    // number, shows that destroying the conditional gives back exactly one reference.
    const int32_t held = branch->getRefCount();
    conditional = nullptr;
    EXPECT_EQ(branch->getRefCount(), held - 1);
}

TEST(JavaNodes, AsmBlockHoldsTheInstructionsAndShowsJavaAsm) {
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
    SmartObject<JavaAsmBlockC> block = makeObject<JavaAsmBlockC>();
    EXPECT_EQ(text(block.get()), "Java asm");
    BytecodeDecoder decoder;
    // 0x2A is aload_0 and 0xB0 is areturn. Each takes one byte, so the second instruction sits at
    // pc 1.
    const uint8_t code[] = {0x2A, 0xB0};
    block->initObjects(decoder.decodeAll(code, 2).get());
    // Stops the test here on a wrong count, before child 1 is read.
    ASSERT_EQ(block->getChildCount(), 2);
    EXPECT_EQ(text(block->getChild(1)), "1    areturn");
    EXPECT_EQ(text(block.get()), "Java asm");
    // The class chain reaches the model's bases.
    EXPECT_NE(codemodel::asKind<AsmBlockC>(static_cast<Object*>(block.get())), nullptr);
    EXPECT_NE(codemodel::asKind<ObjectBlock>(static_cast<Object*>(block.get())), nullptr);
    EXPECT_TRUE(ConditionalC::s_class.isKindOf(makeObject<JavaConditionalC>().get()));
    EXPECT_TRUE(ExpressionC::s_class.isKindOf(makeObject<JavaExpressionC>().get()));
    EXPECT_TRUE(ObjectAggregate::s_class.isKindOf(makeObject<ObjectPropIndex>().get()));
}

}  // namespace

}  // namespace ListingTestLocal
