/*
 * Checks the objects that stand for one decoded instruction. Instruction::create picks a class
 * from the bytes, and the tests compare that class, its base classes, the printed text and the
 * runtime registration. The fixture registers the classes before each test and keeps the bytes in
 * a member, because create is given a pointer into them. Lookup by name and creation through
 * globalRuntime depend on that registration having run first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reflect/ObjectFields.h"
#include "x86/decoder/Instruction.h"

namespace InstructionTestLocal {

namespace {

using namespace x86;

class InstructionObjects : public ::testing::Test {
protected:
    // Runs once per test, so registration is repeated within one process and has to tolerate that.
    void SetUp() override { registerX86InstructionClasses(); }

    // Copies the bytes into the fixture before decoding from the given offset. The next call
    // replaces them and may move the storage, so pointers from m_bytes.data() should not be kept
    // across calls.
    SmartObject<Instruction> make(const std::vector<uint8_t>& bytes, uint32_t offset = 0) {
        m_bytes = bytes;
        return Instruction::create(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), offset);
    }

    std::vector<uint8_t> m_bytes;
};

TEST_F(InstructionObjects, CategoryOfEachRow) {
    struct Case {
        std::vector<uint8_t> bytes;
        // The exact class expected, not just a base of it. Unknown 0F 0B and the cut-off E8 00 00
        // fall back to Instruction, and so does the LOOP instruction E2.
        ClassHelper* cls;
    } cases[] = {
        {{0x0F, 0x0B}, &Instruction::s_class},    {{0x74, 0x05}, &If::s_class},
        {{0xE3, 0x10}, &If::s_class},             {{0xE2, 0xFE}, &Instruction::s_class},
        {{0x0F, 0x94, 0xC0}, &FlagsToAL::s_class}, {{0xD9, 0xFA}, &FPFunction::s_class},
        {{0x55}, &Push::s_class},                 {{0x5D}, &Pop::s_class},
        {{0x01, 0xC0}, &Arithmetic::s_class},     {{0xF7, 0xE1}, &MulDiv::s_class},
        {{0x31, 0xC0}, &Logical::s_class},        {{0xD1, 0xE0}, &Shift::s_class},
        {{0x85, 0xC0}, &Compare::s_class},        {{0x40}, &UnaryOp::s_class},
        {{0x99}, &Convert::s_class},              {{0xE8, 0, 0, 0, 0}, &Call::s_class},
        {{0xC3}, &Return::s_class},               {{0xEB, 0}, &Jump::s_class},
        {{0x87, 0xC1}, &DataTransfer::s_class},   {{0x89, 0xC1}, &Move::s_class},
        {{0x8D, 0x00}, &GetAddress::s_class},     {{0xFC}, &Flags::s_class},
        {{0x0F, 0xBC, 0xC1}, &Bit::s_class},      {{0xE4, 0x60}, &IO::s_class},
        {{0xCD, 0x21}, &Interrupt::s_class},      {{0xF4}, &Special::s_class},
        {{0xAE}, &StringInst::s_class},           {{0xAB}, &StringStore::s_class},
        {{0xA5}, &StringMove::s_class},           {{0xA6}, &StringCompare::s_class},
        {{0xF3}, &StringRepeat::s_class},         {{0xDD, 0xD8}, &FPLoadStore::s_class},
        {{0xD9, 0xEE}, &FPLoadConstant::s_class}, {{0xDE, 0xC1}, &FPArithmetic::s_class},
        {{0xD9, 0xE0}, &FPUnaryOp::s_class},      {{0xD8, 0x10}, &FPCompare::s_class},
        {{0xDB, 0xE3}, &FP::s_class},             {{0xE8, 0, 0}, &Instruction::s_class},
    };
    for (const Case& c : cases) {
        SmartObject<Instruction> instruction = make(c.bytes);
        EXPECT_EQ(instruction->getClass(), c.cls) << instruction->toString().c_str();
    }
}

TEST_F(InstructionObjects, DerivationAndConditions) {
    SmartObject<Instruction> set = make({0x0F, 0x94, 0xC0});
    // isKindOf takes an object and also accepts base classes, while isDerivedFrom below compares
    // two classes and needs no object.
    EXPECT_TRUE(Flags::s_class.isKindOf(set.get()));
    EXPECT_TRUE(Instruction::s_class.isKindOf(set.get()));
    EXPECT_FALSE(Jump::s_class.isKindOf(set.get()));
    EXPECT_TRUE(MulDiv::s_class.isDerivedFrom(&BinaryOp::s_class));
    EXPECT_TRUE(Loop::s_class.isDerivedFrom(&Jump::s_class));
    EXPECT_TRUE(FPCompare::s_class.isDerivedFrom(&Instruction::s_class));
    EXPECT_TRUE(Instruction::s_class.isDerivedFrom(&DataObject::s_class));

    SmartObject<Instruction> jz = make({0x74, 0x05});
    // The fatal check guards the static_cast below, which is valid only if the object really is an
    // If.
    ASSERT_TRUE(If::s_class.isKindOf(jz.get()));
    EXPECT_EQ(static_cast<If*>(jz.get())->m_condition, 4);
    EXPECT_TRUE(Jump::s_class.isKindOf(jz.get()));
    SmartObject<Instruction> jecxz = make({0xE3, 0x10});
    EXPECT_EQ(static_cast<If*>(jecxz.get())->m_condition, 16);
    EXPECT_FALSE(If::s_class.isKindOf(make({0xE2, 0xFE}).get()));
    EXPECT_EQ(make({0xE8, 0, 0, 0, 0})->getLength(), 5);
    // Cut off after two target bytes, the call is unknown and has length 1 instead of 5.
    EXPECT_EQ(make({0xE8, 0, 0})->getLength(), 1);
}

TEST_F(InstructionObjects, Texts) {
    EXPECT_EQ(std::string(make({0x0F, 0x0B})->toString().c_str()), "0x0000    Unknown 0xb");
    // Offset and mnemonic take 10 columns each and the operands are padded to 12, which makes 32
    // in total.
    EXPECT_EQ(std::string(make({0x55})->toString().c_str()), "0x0000    PUSH      EBP         ");
    // Large enough for an offset with five hex digits, and filled with NOP so that 0x1234A decodes
    // to one.
    std::vector<uint8_t> code(0x12350, 0x90);
    code[0x10] = 0x8B;
    code[0x11] = 0x45;
    code[0x12] = 0x08;
    m_bytes = code;
    SmartObject<Instruction> mov = Instruction::create(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), 0x10);
    // The operand text has 14 characters, more than its 12 columns, so no blanks follow.
    EXPECT_EQ(std::string(mov->toString().c_str()), "0x0010    MOV       EAX,SS:[EBP+8]");
    SmartObject<Instruction> far = Instruction::create(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), 0x1234A);
    // Five digits move the mnemonic; the blanks still end at column 32.
    std::string nop = "0x1234a    NOP";
    nop.resize(32, ' ');
    EXPECT_EQ(std::string(far->toString().c_str()), nop);
    // An offset at or past the end decodes nothing.
    SmartObject<Instruction> past = Instruction::create(m_bytes.data(), 4, 8);
    // The size argument of 4 sets the end, although the buffer behind it is far longer.
    EXPECT_EQ(past->getClass(), &Instruction::s_class);
    EXPECT_EQ(past->getLength(), 1);
}

TEST_F(InstructionObjects, RegistrationAndFields) {
    const char* names[] = {"Instruction", "Push", "Pop", "BinaryOp", "Arithmetic", "MulDiv", "Logical", "Shift",
                           "Compare", "UnaryOp", "Convert", "Call", "Return", "Jump", "If", "Loop", "DataTransfer",
                           "Move", "GetAddress", "MoveSystem", "Flags", "FlagsToAL", "Bit", "IO", "Interrupt",
                           "Special", "StringInst", "StringStore", "StringMove", "StringCompare", "StringRepeat",
                           "FP", "FPLoadStore", "FPLoadConstant", "FPArithmetic", "FPUnaryOp", "FPFunction",
                           "FPCompare"};
    // Catches a name dropped from the list, which the loop alone would not notice.
    EXPECT_EQ(std::size(names), 38u);
    for (const char* name : names) {
        IClass* cls = globalRuntime()->findClass(String((std::string("x86::") + name).c_str()));
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->getSchema(), 0u) << name;
        EXPECT_EQ(static_cast<ClassHelper*>(cls)->getElementsPerBlock(), 32) << name;
        // Only If and Loop are larger than Instruction, and both are expected to have the size of
        // If.
        EXPECT_EQ(cls->getObjectSize(),
                  std::string(name) == "If" || std::string(name) == "Loop" ? sizeof(If) : sizeof(Instruction));
        // Every class can be created by name alone, without any bytes to decode.
        SmartObject<Object> object = globalRuntime()->createObject(cls->getClassName());
        EXPECT_TRUE(object) << name;
    }
    registerX86InstructionClasses();  // a second call changes nothing
    ASSERT_TRUE(Instruction::s_fields);
    EXPECT_NE(Instruction::s_fields->getField(String("m_base")), nullptr);
    EXPECT_NE(Instruction::s_fields->getField(String("m_offset")), nullptr);
    ASSERT_TRUE(Jump::s_fields);
    // Two objects of the same instruction compare equal through the fields.
    SmartObject<Instruction> a = make({0x55});
    // Calls create directly on the buffer a was made from. A second make would refill m_bytes
    // first.
    SmartObject<Instruction> b = Instruction::create(m_bytes.data(), 1, 0);
    EXPECT_TRUE(a->equals(b.get()));
}

}  // namespace

}  // namespace InstructionTestLocal
