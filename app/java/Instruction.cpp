/*
 * Writes bytecode instructions as lines of a listing and registers their classes by name. Each
 * toString begins with appendPrefix, which puts down the pc and the instruction's name, and then
 * adds the operands of its own kind; the kinds that refer to the pool share poolText.
 * FinallyShapes.cpp compares these lines with the pc cut off, so the pc has to stay in front and a
 * change of operands in the text changes which code counts as equal.
 */
#include "java/Instruction.h"

#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

namespace {

// Every line is built in a buffer of this capacity.
constexpr int kLineCapacity = 128;
// The pc and the blanks after it fill this many characters.
constexpr int kPcWidth = 5;
// Must be at least kPcWidth long, since appendPrefix cuts its padding from it.
const char kBlanks[] = "        ";

}  // namespace

LARK_IMPLEMENT_DATA_OBJECT(Instruction, DataObject)

Instruction::~Instruction() {
    // Gives back the reference held on the type; there is none when no type was set.
    if (m_type) m_type->Release();
}

void Instruction::getFields(ObjectFields* table) {
    FieldTable<Instruction>(table)
        .addObject("m_type", "InstructionType", &Instruction::m_type)
        .addDword("m_pc", &Instruction::m_pc);
}

void Instruction::appendPrefix(StringBuffer& text) const {
    String pc = Long::toString(static_cast<int64_t>(m_pc));
    text.append(pc);
    // Pc 12 is followed by three blanks. A pc of five digits or more gets none, and the name
    // follows it directly.
    if (pc.length() < kPcWidth) text.append(kBlanks, 0, kPcWidth - pc.length());
    if (m_type) text.append(m_type->m_name);
}

String Instruction::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    return text.toString();
}

LARK_IMPLEMENT_CLASS(ByteInst, Instruction)

String ByteInst::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    // The cast has the byte written as a number and not as a character.
    text.append(' ').append(static_cast<int>(m_byte));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(Local, ByteInst)

String Local::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    text.append(" _").append(static_cast<int>(m_local));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(Inc, Local)

String Inc::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    // The increment comes before the slot: adding 1 to slot 3 ends in " 1 _3".
    text.append(' ').append(static_cast<int>(m_increment)).append(" _").append(static_cast<int>(m_local));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(ShortInst, Instruction)

String ShortInst::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    text.append(' ').append(static_cast<int>(m_short));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(ObjectInst, ShortInst)

String ObjectInst::poolText(const char* marker) const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    // Without an entry the line still shows the index, which also tells apart two entries with the
    // same text.
    if (m_poolEntry) text.append(' ').append(m_poolEntry->toString());
    text.append(marker).append(static_cast<int>(m_short));
    return text.toString();
}

String ObjectInst::toString() const { return poolText("  #"); }

LARK_IMPLEMENT_CLASS(Constant, ObjectInst)

String Constant::toString() const { return poolText("  Const#"); }

// Classes are found by name, and "Branch" is the revision tree's class, the
// name its archives hold; a branch instruction is never archived, so it is
// registered as "BranchInst" beside ByteInst and ShortInst.
ClassHelper Branch::s_class;
String Branch::s_className("BranchInst");
void Branch::constructor(void* storage) { new (storage) Branch(); }
void Branch::initClass() {
    // A size of 0 means the class is not registered yet, so a second call does nothing.
    if (s_class.getObjectSize() == 0)
        s_class.init(s_className, String("ShortInst"), sizeof(Branch), &Branch::constructor);
}
// Runs when the program loads. It must stay below s_class and s_className, as statics of one
// source file are built in the order they are defined.
static const bool Branch_s_initialised = (Branch::initClass(), true);

String Branch::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    text.append(' ').append(static_cast<int>(m_offset));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(LookupSwitch, Instruction)

String LookupSwitch::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    // Shows how many pairs there are but not the pairs, so two different switches can give the
    // same text.
    text.append(' ').append(static_cast<int>(m_default)).append(' ').append(static_cast<int>(m_pairCount));
    return text.toString();
}

LARK_IMPLEMENT_CLASS(TableSwitch, Instruction)

LARK_IMPLEMENT_CLASS(MultiArrayInst, ObjectInst)

String TableSwitch::toString() const {
    StringBuffer text(kLineCapacity);
    appendPrefix(text);
    text.append(' ').append(static_cast<int>(m_default));
    text.append(' ').append(static_cast<int>(m_low));
    text.append(' ').append(static_cast<int>(m_high));
    return text.toString();
}
