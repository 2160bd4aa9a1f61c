/*
 * Gives the x86 instruction objects their class descriptors and turns code bytes into them.
 * Creation decodes the bytes once to pick the category class from the opcode row, then keeps just
 * the base pointer, the offset and the readable size. Length and text come from decoding the same
 * bytes again, so the buffer must stay alive and unchanged for as long as the objects are used.
 * The class descriptors are set up during static initialisation, while entry into the class
 * registry is a separate step that runs on request.
 */
#include "x86/decoder/Instruction.h"

#include <initializer_list>

#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86Listing.h"

namespace x86 {

// The declaration pattern with the names these classes register under.
#define X86_IMPLEMENT_CLASS(X, BaseName)                                                \
    ClassHelper X::s_class;                                                             \
    String X::s_className("x86::" #X);                                                  \
    void X::constructor(void* storage) { new (storage) X(); }                           \
    void X::initClass() {                                                               \
        if (s_class.getObjectSize() == 0)                                               \
            s_class.init(s_className, String(BaseName), sizeof(X), &X::constructor);   \
    }                                                                                   \
    static const bool X##_s_initialised = (X::initClass(), true);

// In each expansion the descriptor and the name string are defined ahead of the flag whose
// initialiser calls initClass, because statics of one source file are constructed in order of
// definition. Bases are given by name, so the string must match the name the base registers under,
// "x86::" included.
X86_IMPLEMENT_CLASS(Instruction, "DataObject")
LARK_IMPLEMENT_FIELDS(Instruction)
X86_IMPLEMENT_CLASS(Push, "x86::Instruction")
X86_IMPLEMENT_CLASS(Pop, "x86::Instruction")
X86_IMPLEMENT_CLASS(BinaryOp, "x86::Instruction")
X86_IMPLEMENT_CLASS(Arithmetic, "x86::BinaryOp")
X86_IMPLEMENT_CLASS(MulDiv, "x86::Arithmetic")
X86_IMPLEMENT_CLASS(Logical, "x86::BinaryOp")
X86_IMPLEMENT_CLASS(Shift, "x86::BinaryOp")
X86_IMPLEMENT_CLASS(Compare, "x86::BinaryOp")
X86_IMPLEMENT_CLASS(UnaryOp, "x86::Instruction")
X86_IMPLEMENT_CLASS(Convert, "x86::UnaryOp")
X86_IMPLEMENT_CLASS(Call, "x86::Instruction")
X86_IMPLEMENT_CLASS(Return, "x86::Instruction")
X86_IMPLEMENT_CLASS(Jump, "x86::Instruction")
LARK_IMPLEMENT_FIELDS(Jump)
X86_IMPLEMENT_CLASS(If, "x86::Jump")
X86_IMPLEMENT_CLASS(Loop, "x86::If")
X86_IMPLEMENT_CLASS(DataTransfer, "x86::Instruction")
X86_IMPLEMENT_CLASS(Move, "x86::DataTransfer")
X86_IMPLEMENT_CLASS(GetAddress, "x86::DataTransfer")
X86_IMPLEMENT_CLASS(MoveSystem, "x86::DataTransfer")
X86_IMPLEMENT_CLASS(Flags, "x86::Instruction")
X86_IMPLEMENT_CLASS(FlagsToAL, "x86::Flags")
X86_IMPLEMENT_CLASS(Bit, "x86::Instruction")
X86_IMPLEMENT_CLASS(IO, "x86::Instruction")
X86_IMPLEMENT_CLASS(Interrupt, "x86::Instruction")
X86_IMPLEMENT_CLASS(Special, "x86::Instruction")
X86_IMPLEMENT_CLASS(StringInst, "x86::Instruction")
X86_IMPLEMENT_CLASS(StringStore, "x86::StringInst")
X86_IMPLEMENT_CLASS(StringMove, "x86::StringInst")
X86_IMPLEMENT_CLASS(StringCompare, "x86::StringInst")
X86_IMPLEMENT_CLASS(StringRepeat, "x86::StringInst")
X86_IMPLEMENT_CLASS(FP, "x86::Instruction")
X86_IMPLEMENT_CLASS(FPLoadStore, "x86::FP")
X86_IMPLEMENT_CLASS(FPLoadConstant, "x86::FP")
X86_IMPLEMENT_CLASS(FPArithmetic, "x86::FP")
X86_IMPLEMENT_CLASS(FPUnaryOp, "x86::FP")
X86_IMPLEMENT_CLASS(FPFunction, "x86::FP")
X86_IMPLEMENT_CLASS(FPCompare, "x86::FP")

#undef X86_IMPLEMENT_CLASS

void Instruction::getFields(ObjectFields* table) {
    FieldTable<Instruction>(table)
        .addPointer("m_base", "byte", 1, &Instruction::m_base)
        .addDword("m_offset", &Instruction::m_offset)
        .addDword("m_nSize", &Instruction::m_nSize)
        .setTransient();
}

// Jump is declared as a data object and so needs this function, but it has no fields of its own to
// add.
void Jump::getFields(ObjectFields*) {}

// The decoder's row selects the class. An instruction cut off by size leaves no row, just as an
// offset at or past size does, and both end as a plain Instruction.
SmartObject<Instruction> Instruction::create(const uint8_t* base, uint32_t size, uint32_t offset) {
    X86Decoder decoder;
    if (offset < size) decoder.decode(base + offset, size - offset);
    SmartObject<Instruction> instruction;
    const X86OpcodeEntry* row = decoder.getRow();
    // The cast is unchecked, so a class named in an opcode row has to derive from Instruction.
    if (row && row->m_pClass)
        instruction = SmartObject<Instruction>::adopt(static_cast<Instruction*>(row->m_pClass->createObject()));
    if (!instruction) instruction = makeObject<Instruction>();
    instruction->m_base = base;
    instruction->m_offset = offset;
    // This is the size of the whole buffer, not of the instruction; later decoding thus stops at
    // the same bound as the decoding above.
    instruction->m_nSize = size;
    // The kind test also accepts Loop, which derives from If. For both 74 and 0F 84 the last
    // opcode byte ends in 4, so the condition is 4.
    if (If::s_class.isKindOf(instruction.get()))
        static_cast<If*>(instruction.get())->m_condition = static_cast<uint8_t>(decoder.getCondition());
    return instruction;
}

int Instruction::getLength() const {
    X86Decoder decoder;
    int length = m_offset < m_nSize ? decoder.decode(m_base + m_offset, m_nSize - m_offset) : 0;
    // The minimum of 1 keeps a walk that adds lengths moving forward, even at the end of the
    // bytes.
    return length > 0 ? length : 1;
}

String Instruction::toString() const {
    StringBuffer text(48);
    text.append("0x");
    uint32_t offset = m_offset;
    char digits[8];
    int count = 0;
    // Digits come out lowest first; testing after the step gives offset 0 one digit, and 32 bits
    // never need more than the eight places.
    do {
        digits[count++] = "0123456789abcdef"[offset & 0xF];
        offset >>= 4;
    } while (offset);
    // Offset 0x1a3 has three digits, so one zero is added and the result is "0x01a3"; five or more
    // digits get no padding.
    for (int i = count; i < 4; ++i) text.append('0');
    while (count > 0) text.append(digits[--count]);
    text.append("    ");
    X86Decoder decoder;
    if (m_offset < m_nSize) decoder.decode(m_base + m_offset, m_nSize - m_offset);
    X86Listing(decoder, text).writeInstruction();
    return text.toString();
}

}  // namespace x86

void registerX86InstructionClasses() {
    using namespace x86;
    // The field table of Instruction doubles as the mark that registration has already run.
    if (Instruction::s_fields) return;
    Instruction::registerDataObject();
    for (bool (*reg)() : {&Push::registerClass, &Pop::registerClass, &BinaryOp::registerClass,
                          &Arithmetic::registerClass, &MulDiv::registerClass, &Logical::registerClass,
                          &Shift::registerClass, &Compare::registerClass, &DataTransfer::registerClass,
                          &Move::registerClass, &GetAddress::registerClass, &MoveSystem::registerClass,
                          &UnaryOp::registerClass, &Convert::registerClass, &Call::registerClass,
                          &Return::registerClass})
        reg();
    // Jump has a field table and takes the data object route, which splits the list in two. It
    // stays ahead of If and Loop, as every base here precedes its derived classes.
    Jump::registerDataObject();
    for (bool (*reg)() : {&If::registerClass, &Loop::registerClass, &IO::registerClass, &Interrupt::registerClass,
                          &Special::registerClass, &Flags::registerClass, &FlagsToAL::registerClass,
                          &Bit::registerClass, &StringInst::registerClass, &StringStore::registerClass,
                          &StringMove::registerClass, &StringRepeat::registerClass, &StringCompare::registerClass,
                          &FP::registerClass, &FPLoadStore::registerClass, &FPLoadConstant::registerClass,
                          &FPArithmetic::registerClass, &FPUnaryOp::registerClass, &FPFunction::registerClass,
                          &FPCompare::registerClass})
        reg();
}
