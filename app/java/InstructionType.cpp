/*
 * Builds and serves the shared table that describes each JVM opcode: its mnemonic, operand size,
 * stack counts, value type and the data special to its family. The first call of get registers the
 * classes and runs initTable, which walks the opcode rows and makes one entry per row. An entry is
 * filled in layers: the constructors set what the family shares, set adds name, opcode and a value
 * type guessed from the mnemonic, then two passes add what depends on the opcode and correct the
 * exceptions. Entries are shared and reference counted; the table keeps one reference to each
 * until releaseTable runs at exit. The end of the code maps newarray's type codes to element types
 * and registers the entry and instruction classes.
 */
#include "java/InstructionType.h"

#include <cstdlib>

#include "codemodel/CodeTables.h"
#include "java/Instruction.h"
#include "lang/Number.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

// ---------------------------------------------------------------------------
// The entry classes

LARK_IMPLEMENT_DATA_OBJECT(InstructionType, DataObject)

InstructionType::InstructionType()
    : m_opcode(0), m_size(0), m_operandCount(0), m_resultCount(0), m_usesConstantPool(false), m_usesLocal(false),
      m_dataType(kNone) {}

// The getFields of PushConstType, PushLocalType and BranchType list just the field each adds and
// do not call this one. These four classes are the ones registered with registerDataObject below;
// a class that gains a field list has to change its implement macro and its registration together.
void InstructionType::getFields(ObjectFields* table) {
    FieldTable<InstructionType>(table)
        .addString("m_name", &InstructionType::m_name)
        .addByte("m_opcode", &InstructionType::m_opcode)
        .addByte("m_size", &InstructionType::m_size)
        .addByte("m_operandCount", &InstructionType::m_operandCount)
        .addByte("m_resultCount", &InstructionType::m_resultCount)
        .addString("m_comment", &InstructionType::m_comment)
        .addBoolean("m_usesConstantPool", &InstructionType::m_usesConstantPool)
        .addBoolean("m_usesLocal", &InstructionType::m_usesLocal)
        .addByte("m_dataType", &InstructionType::m_dataType);
}

namespace InstructionTypeLocal {
namespace {

// Takes the letter as the mnemonic's type prefix, so "iadd" gives kInt and "goto" gives kNone. It
// cannot tell a prefix from a plain word: "swap" comes out as kShort and "dup" as kDouble, which
// applyOwnValues corrects afterwards.
uint8_t dataTypeOfLetter(char letter) {
    switch (letter) {
    case 'a': return InstructionType::kReference;
    case 'b': return InstructionType::kByte;
    case 'c': return InstructionType::kChar;
    case 'd': return InstructionType::kDouble;
    case 'f': return InstructionType::kFloat;
    case 'i': return InstructionType::kInt;
    case 'l': return InstructionType::kLong;
    case 's': return InstructionType::kShort;
    default: return InstructionType::kNone;
    }
}

}  // namespace
}  // namespace InstructionTypeLocal

// Overwrites m_dataType from the first letter, so corrections to the type have to come after this
// call. The opcode is cut to its low 8 bits, and an empty name gives kNone instead of reading a
// character that is not there.
void InstructionType::set(const String& name, int opcode, const String& comment) {
    m_name = name;
    m_opcode = static_cast<uint8_t>(opcode & 0xFF);
    m_comment = comment;
    m_dataType = name.length() > 0 ? InstructionTypeLocal::dataTypeOfLetter(name.charAt(0)) : static_cast<uint8_t>(kNone);
}

// Sets the counts, size and flags of a family's constructor.
#define MIROVEX_FAMILY_VALUES(X, Base, Body) \
    LARK_IMPLEMENT_CLASS(X, Base)            \
    X::X() { Body; }

// Base constructors run before the body given here, so a family states only what differs from its
// base and the last assignment wins. PushWideConstantType, for instance, gets m_resultCount 1 from
// PushType, then m_size 1 from PushConstantType, and ends with m_size 2. Classes with a pointer or
// another member to initialise are written out by hand between the macro lines.
MIROVEX_FAMILY_VALUES(PushType, InstructionType, m_resultCount = 1)

LARK_IMPLEMENT_DATA_OBJECT(PushConstType, PushType)
PushConstType::PushConstType() : m_constant(nullptr) {}
// Gives back the boxed constant that makeConstant created. The pointer is null for aconst_null,
// hence the test.
PushConstType::~PushConstType() {
    if (m_constant) m_constant->Release();
}
// Lists the boxed constant as a plain Object, since its class differs by opcode: Integer, Long,
// Float or Double.
void PushConstType::getFields(ObjectFields* table) {
    FieldTable<PushConstType>(table).addObject("m_constant", "Object", &PushConstType::m_constant);
}

// m_size counts the operand bytes after the opcode byte, not the whole instruction: bipush has 1
// and takes 2 bytes of code, sipush has 2 and takes 3. For ldc the single byte is a pool index;
// ldc_w and ldc2_w have a two-byte index.
MIROVEX_FAMILY_VALUES(PushByteType, PushType, m_size = 1)
MIROVEX_FAMILY_VALUES(PushShortType, PushType, m_size = 2)
MIROVEX_FAMILY_VALUES(PushConstantType, PushType, m_size = 1; m_usesConstantPool = true)
MIROVEX_FAMILY_VALUES(PushWideConstantType, PushConstantType, m_size = 2)

LARK_IMPLEMENT_DATA_OBJECT(PushLocalType, PushType)
PushLocalType::PushLocalType() : m_localVar(-1) {}
// The field starts at -1, meaning that the opcode itself names no local. Only the forms with the
// number in their mnemonic, such as iload_2, get another value from applyFamilyValues.
void PushLocalType::getFields(ObjectFields* table) {
    FieldTable<PushLocalType>(table).addInteger("m_localVar", &PushLocalType::m_localVar);
}

// These forms carry the local's number in an operand byte, so m_localVar keeps its initial value,
// and m_usesLocal is what tells a reader to look at the operand. The size is that of the plain
// form; a wide prefix makes the index 16 bits.
MIROVEX_FAMILY_VALUES(PushLocalExType, PushLocalType, m_size = 1; m_usesLocal = true)
MIROVEX_FAMILY_VALUES(PushLocalArrayType, PushType, )
MIROVEX_FAMILY_VALUES(PopType, InstructionType, m_operandCount = 1)

LARK_IMPLEMENT_CLASS(PopLocalType, PopType)
PopLocalType::PopLocalType() : m_localVar(0) {}

// As with the loads, m_usesLocal marks the stores whose local is in the operand; their m_localVar
// stays at its initial 0 and does not mean local 0. The array stores on the next line replace the
// 1 inherited from PopType with 3: array, index and value.
MIROVEX_FAMILY_VALUES(PopLocalExType, PopLocalType, m_size = 1; m_usesLocal = true)
MIROVEX_FAMILY_VALUES(PopLocalArrayType, PopType, m_operandCount = 3)
MIROVEX_FAMILY_VALUES(DupType, InstructionType, m_operandCount = 1; m_resultCount = 2)
MIROVEX_FAMILY_VALUES(SwapType, InstructionType, m_operandCount = 2; m_resultCount = 2)
MIROVEX_FAMILY_VALUES(ReturnType, InstructionType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(ReturnVoidType, ReturnType, m_operandCount = 0)

LARK_IMPLEMENT_CLASS(BinaryOpType, InstructionType)
BinaryOpType::BinaryOpType() : m_operator(0), m_operandType(nullptr) {
    // Counts are in values, not in stack slots: ladd has 2 operands and 1 result just like iadd,
    // although the JVM gives a long two slots.
    m_operandCount = 2;
    m_resultCount = 1;
}
// Drops the reference that holdType took when the table was built; the pointer starts as null and
// may still be so.
BinaryOpType::~BinaryOpType() {
    if (m_operandType) m_operandType->Release();
}

// The bodies are empty because the counts come from BinaryOpType. The classes still have to be
// distinct, since applyFamilyValues picks the operator by asking which class an entry is of.
MIROVEX_FAMILY_VALUES(ArithmeticType, BinaryOpType, )
MIROVEX_FAMILY_VALUES(ShiftType, BinaryOpType, )
MIROVEX_FAMILY_VALUES(LogicalType, BinaryOpType, )
namespace jvm {
MIROVEX_FAMILY_VALUES(CompareType, BinaryOpType, )
}  // namespace jvm
MIROVEX_FAMILY_VALUES(UnaryOpType, InstructionType, m_operandCount = 1; m_resultCount = 1)

LARK_IMPLEMENT_CLASS(ConvertType, UnaryOpType)
ConvertType::ConvertType() : m_targetType(nullptr) {}
// Counterpart of the holdType call for conversions in applyFamilyValues.
ConvertType::~ConvertType() {
    if (m_targetType) m_targetType->Release();
}

// The two bytes of iinc are the local's number and the increment. After a wide prefix both double
// in width, which this size does not reflect.
MIROVEX_FAMILY_VALUES(IncType, InstructionType, m_size = 2; m_usesLocal = true)
MIROVEX_FAMILY_VALUES(NewPrimitiveArrayType, InstructionType, m_size = 1; m_operandCount = 1; m_resultCount = 1)
MIROVEX_FAMILY_VALUES(ClassType, InstructionType, m_size = 2; m_usesConstantPool = true)
MIROVEX_FAMILY_VALUES(NewType, ClassType, m_resultCount = 1)
MIROVEX_FAMILY_VALUES(NewArrayType, NewType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(CheckCastType, ClassType, m_operandCount = 1; m_resultCount = 1)
MIROVEX_FAMILY_VALUES(InstanceofType, ClassType, m_operandCount = 1; m_resultCount = 1)
MIROVEX_FAMILY_VALUES(NewObjectArrayType, InstructionType, m_size = 3)
MIROVEX_FAMILY_VALUES(MethodType, InstructionType, m_size = 2; m_usesConstantPool = true)
MIROVEX_FAMILY_VALUES(InvokeVirtualType, MethodType, )
MIROVEX_FAMILY_VALUES(InvokeSpecialType, MethodType, )
MIROVEX_FAMILY_VALUES(InvokeStaticType, MethodType, )
MIROVEX_FAMILY_VALUES(InvokeInterfaceType, MethodType, m_size = 4)
MIROVEX_FAMILY_VALUES(FieldType, InstructionType, m_size = 2; m_usesConstantPool = true)
MIROVEX_FAMILY_VALUES(GetFieldType, FieldType, m_operandCount = 1; m_resultCount = 1)
MIROVEX_FAMILY_VALUES(GetStaticFieldType, FieldType, m_resultCount = 1)
MIROVEX_FAMILY_VALUES(SetFieldType, FieldType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(SetStaticFieldType, FieldType, )

LARK_IMPLEMENT_DATA_OBJECT(BranchType, InstructionType)
BranchType::BranchType() : m_condition(kAlways) { m_size = 2; }
// Lists the condition that conditionOf works out from the opcode. The constructor's kAlways is
// only a starting value, replaced for every entry of this family while the table is built.
void BranchType::getFields(ObjectFields* table) {
    FieldTable<BranchType>(table).addByte("m_condition", &BranchType::m_condition);
}

// The offset's width comes from BranchType, 2 bytes, except for WideBranchType, which replaces it
// with 4 for the 32-bit offsets of goto_w and jsr_w. The two switch families leave m_size at 0:
// their length varies with padding and number of cases, so it cannot be read from the entry.
MIROVEX_FAMILY_VALUES(GotoType, BranchType, )
MIROVEX_FAMILY_VALUES(IfType, BranchType, )
MIROVEX_FAMILY_VALUES(IfZeroType, IfType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(IfIntType, IfType, m_operandCount = 2)
MIROVEX_FAMILY_VALUES(IfRefType, IfType, m_operandCount = 2)
MIROVEX_FAMILY_VALUES(IfNullType, IfType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(WideBranchType, BranchType, m_size = 4)
MIROVEX_FAMILY_VALUES(TableSwitchType, InstructionType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(LookupSwitchType, InstructionType, m_operandCount = 1)
MIROVEX_FAMILY_VALUES(ThrowType, InstructionType, m_operandCount = 1)

#undef MIROVEX_FAMILY_VALUES

// ---------------------------------------------------------------------------
// The table

namespace InstructionTypeLocal {
namespace {

// A plain function pointer lets each row name the class to create, so the rows can be constant
// data and no switch over opcodes is needed.
typedef InstructionType* (*MakeEntry)();

// One instance of this template per entry class. The return type converts to the base pointer,
// which gives all rows the same function type.
template <class T>
InstructionType* makeEntry() {
    // The object goes to the table without a further reference being added; the one Release in
    // releaseTable is its counterpart.
    return new T;
}

// Static data only: the String objects are made from these literals when initTable copies the row
// into its entry.
struct OpcodeRow {
    int opcode;
    const char* name;
    const char* comment;
    MakeEntry make;
};

// Takes the address of makeEntry for the class X; nothing is created until initTable calls it.
#define ROW(op, name, comment, X) {op, name, comment, &makeEntry<X>}

// The mnemonic is data as well as text. Its first letter gives the value type and the operand type
// of arithmetic and logical entries, its third letter a conversion's target, and its last
// character the local's number of forms like iload_3, so renaming a row changes the entry. Each
// opcode may appear only once, because a second row would overwrite the first one's slot without
// releasing it, and each must lie below kTableSize. Opcodes 203 to 253 have no row and their slots
// stay null.
const OpcodeRow kOpcodeRows[] = {
    ROW(0, "nop", "Do nothing", InstructionType),
    ROW(1, "aconst_null", "Push null", PushConstType),
    ROW(2, "iconst_m1", "Push int constant -1", PushConstType),
    ROW(3, "iconst_0", "Push int constant 0", PushConstType),
    ROW(4, "iconst_1", "Push int constant 1", PushConstType),
    ROW(5, "iconst_2", "Push int constant 2", PushConstType),
    ROW(6, "iconst_3", "Push int constant 3", PushConstType),
    ROW(7, "iconst_4", "Push int constant 4", PushConstType),
    ROW(8, "iconst_5", "Push int constant 5", PushConstType),
    ROW(9, "lconst_0", "Push long constant 0", PushConstType),
    ROW(10, "lconst_1", "Push long constant 1", PushConstType),
    ROW(11, "fconst_0", "Push float 0.0", PushConstType),
    ROW(12, "fconst_1", "Push float 1.0", PushConstType),
    ROW(13, "fconst_2", "Push float 2.0", PushConstType),
    ROW(14, "dconst_0", "Push double 0.0", PushConstType),
    ROW(15, "dconst_1", "Push double 1.0", PushConstType),
    ROW(16, "bipush", "Push byte as sign extended integer", PushByteType),
    ROW(17, "sipush", "Push short", PushShortType),
    ROW(18, "ldc", "Push item from runtime constant pool", PushConstantType),
    ROW(19, "ldc_w", "Push item from runtime constant pool (wide index)", PushWideConstantType),
    ROW(20, "ldc2_w", "Push long or double from runtime constant pool (wide index)", PushWideConstantType),
    ROW(21, "iload", "Load int from local variable", PushLocalExType),
    ROW(22, "lload", "Load long from local variable", PushLocalExType),
    ROW(23, "fload", "Load float from local variable", PushLocalExType),
    ROW(24, "dload", "Load double from local variable", PushLocalExType),
    ROW(25, "aload", "Load reference from local variable", PushLocalExType),
    ROW(26, "iload_0", "Load int from local variable", PushLocalType),
    ROW(27, "iload_1", "Load int from local variable", PushLocalType),
    ROW(28, "iload_2", "Load int from local variable", PushLocalType),
    ROW(29, "iload_3", "Load int from local variable", PushLocalType),
    ROW(30, "lload_0", "Load long from local variable", PushLocalType),
    ROW(31, "lload_1", "Load long from local variable", PushLocalType),
    ROW(32, "lload_2", "Load long from local variable", PushLocalType),
    ROW(33, "lload_3", "Load long from local variable", PushLocalType),
    ROW(34, "fload_0", "Load float from local variable", PushLocalType),
    ROW(35, "fload_1", "Load float from local variable", PushLocalType),
    ROW(36, "fload_2", "Load float from local variable", PushLocalType),
    ROW(37, "fload_3", "Load float from local variable", PushLocalType),
    ROW(38, "dload_0", "Load double from local variable", PushLocalType),
    ROW(39, "dload_1", "Load double from local variable", PushLocalType),
    ROW(40, "dload_2", "Load double from local variable", PushLocalType),
    ROW(41, "dload_3", "Load double from local variable", PushLocalType),
    ROW(42, "aload_0", "Load reference from local variable", PushLocalType),
    ROW(43, "aload_1", "Load reference from local variable", PushLocalType),
    ROW(44, "aload_2", "Load reference from local variable", PushLocalType),
    ROW(45, "aload_3", "Load reference from local variable", PushLocalType),
    ROW(46, "iaload", "Load int from array", PushLocalArrayType),
    ROW(47, "laload", "Load long from array", PushLocalArrayType),
    ROW(48, "faload", "Load float from array", PushLocalArrayType),
    ROW(49, "daload", "Load double from array", PushLocalArrayType),
    ROW(50, "aaload", "Load reference from array", PushLocalArrayType),
    ROW(51, "baload", "Load byte or boolean from array", PushLocalArrayType),
    ROW(52, "caload", "Load char from array", PushLocalArrayType),
    ROW(53, "saload", "Load short from array", PushLocalArrayType),
    ROW(54, "istore", "Store int into local variable", PopLocalExType),
    ROW(55, "lstore", "Store long into local variable", PopLocalExType),
    ROW(56, "fstore", "Store float into local variable", PopLocalExType),
    ROW(57, "dstore", "Store double into local variable", PopLocalExType),
    ROW(58, "astore", "Store reference into local variable", PopLocalExType),
    ROW(59, "istore_0", "Store int into local variable", PopLocalType),
    ROW(60, "istore_1", "Store int into local variable", PopLocalType),
    ROW(61, "istore_2", "Store int into local variable", PopLocalType),
    ROW(62, "istore_3", "Store int into local variable", PopLocalType),
    ROW(63, "lstore_0", "Store long into local variable", PopLocalType),
    ROW(64, "lstore_1", "Store long into local variable", PopLocalType),
    ROW(65, "lstore_2", "Store long into local variable", PopLocalType),
    ROW(66, "lstore_3", "Store long into local variable", PopLocalType),
    ROW(67, "fstore_0", "Store float into local variable", PopLocalType),
    ROW(68, "fstore_1", "Store float into local variable", PopLocalType),
    ROW(69, "fstore_2", "Store float into local variable", PopLocalType),
    ROW(70, "fstore_3", "Store float into local variable", PopLocalType),
    ROW(71, "dstore_0", "Store double into local variable", PopLocalType),
    ROW(72, "dstore_1", "Store double into local variable", PopLocalType),
    ROW(73, "dstore_2", "Store double into local variable", PopLocalType),
    ROW(74, "dstore_3", "Store double into local variable", PopLocalType),
    ROW(75, "astore_0", "Store reference into local variable", PopLocalType),
    ROW(76, "astore_1", "Store reference into local variable", PopLocalType),
    ROW(77, "astore_2", "Store reference into local variable", PopLocalType),
    ROW(78, "astore_3", "Store reference into local variable", PopLocalType),
    ROW(79, "iastore", "Store into int array", PopLocalArrayType),
    ROW(80, "lastore", "Store into long array", PopLocalArrayType),
    ROW(81, "fastore", "Store into float array", PopLocalArrayType),
    ROW(82, "dastore", "Store into double array", PopLocalArrayType),
    ROW(83, "aastore", "Store into reference array", PopLocalArrayType),
    ROW(84, "bastore", "Store into byte or boolean array", PopLocalArrayType),
    ROW(85, "castore", "Store into char array", PopLocalArrayType),
    ROW(86, "sastore", "Store into short array", PopLocalArrayType),
    ROW(87, "pop", "Pop the top operand stack value", PopType),
    ROW(88, "pop2", "Pop the top one or two operand stack values", PopType),
    ROW(89, "dup", "Duplicate the top operand stack value", DupType),
    ROW(90, "dup_x1", "Duplicate the top operand stack value and insert two values down", DupType),
    ROW(91, "dup_x2", "Duplicate the top operand stack value and insert two or three values down", DupType),
    ROW(92, "dup2", "Duplicate the top one or two operand stack values", DupType),
    ROW(93, "dup2_x1", "Duplicate the top one or two operand stack values and insert two or three values down",
        DupType),
    ROW(94, "dup2_x2",
        "Duplicate the top one or two operand stack values and insert two, three, or four values down", DupType),
    ROW(95, "swap", "Swap the top two operand stack values", SwapType),
    ROW(96, "iadd", "Add int", ArithmeticType),
    ROW(97, "ladd", "Add long", ArithmeticType),
    ROW(98, "fadd", "Add float", ArithmeticType),
    ROW(99, "dadd", "Add double", ArithmeticType),
    ROW(100, "isub", "Subtract int", ArithmeticType),
    ROW(101, "lsub", "Subtract long", ArithmeticType),
    ROW(102, "fsub", "Subtract float", ArithmeticType),
    ROW(103, "dsub", "Subtract double", ArithmeticType),
    ROW(104, "imul", "Multiply int", ArithmeticType),
    ROW(105, "lmul", "Multiply long", ArithmeticType),
    ROW(106, "fmul", "Multiply float", ArithmeticType),
    ROW(107, "dmul", "Multiply double", ArithmeticType),
    ROW(108, "idiv", "Divide int", ArithmeticType),
    ROW(109, "ldiv", "Divide long", ArithmeticType),
    ROW(110, "fdiv", "Divide float", ArithmeticType),
    ROW(111, "ddiv", "Divide double", ArithmeticType),
    ROW(112, "irem", "Remainder int", ArithmeticType),
    ROW(113, "lrem", "Remainder long", ArithmeticType),
    ROW(114, "frem", "Remainder float", ArithmeticType),
    ROW(115, "drem", "Remainder double", ArithmeticType),
    ROW(116, "ineg", "Negate int", UnaryOpType),
    ROW(117, "lneg", "Negate long", UnaryOpType),
    ROW(118, "fneg", "Negate float", UnaryOpType),
    ROW(119, "dneg", "Negate double", UnaryOpType),
    ROW(120, "ishl", "Shift left int", ShiftType),
    ROW(121, "lshl", "Shift left", ShiftType),
    ROW(122, "ishr", "Arithmetic shift right int", ShiftType),
    ROW(123, "lshr", "Arithmetic shift right long", ShiftType),
    ROW(124, "iushr", "Logical shift right int", ShiftType),
    ROW(125, "lushr", "Logical shift right long", ShiftType),
    ROW(126, "iand", "Boolean AND int", LogicalType),
    ROW(127, "land", "Boolean AND long", LogicalType),
    ROW(128, "ior", "Boolean OR int", LogicalType),
    ROW(129, "lor", "Boolean OR long", LogicalType),
    ROW(130, "ixor", "Boolean XOR int", LogicalType),
    ROW(131, "lxor", "Boolean XOR long", LogicalType),
    ROW(132, "iinc", "Increment local variable by constant", IncType),
    ROW(133, "i2l", "Convert int to long", ConvertType),
    ROW(134, "i2f", "Convert int to float", ConvertType),
    ROW(135, "i2d", "Convert int to double", ConvertType),
    ROW(136, "l2i", "Convert long to int", ConvertType),
    ROW(137, "l2f", "Convert long to float", ConvertType),
    ROW(138, "l2d", "Convert long to double", ConvertType),
    ROW(139, "f2i", "Convert float to int", ConvertType),
    ROW(140, "f2l", "Convert float to long", ConvertType),
    ROW(141, "f2d", "Convert float to double", ConvertType),
    ROW(142, "d2i", "Convert double to int", ConvertType),
    ROW(143, "d2l", "Convert double to long", ConvertType),
    ROW(144, "d2f", "Convert double to float", ConvertType),
    ROW(145, "i2b", "Convert int to byte", ConvertType),
    ROW(146, "i2c", "Convert int to char", ConvertType),
    ROW(147, "i2s", "Convert int to short", ConvertType),
    ROW(148, "lcmp", "Compare long", jvm::CompareType),
    ROW(149, "fcmpl", "Compare float", jvm::CompareType),
    ROW(150, "fcmpg", "Compare float", jvm::CompareType),
    ROW(151, "dcmpl", "Compare double", jvm::CompareType),
    ROW(152, "dcmpg", "Compare double", jvm::CompareType),
    ROW(153, "ifeq", "Branch if int == zero ", IfZeroType),
    ROW(154, "ifne", "Branch if int != zero", IfZeroType),
    ROW(155, "iflt", "Branch if int <  zero", IfZeroType),
    ROW(156, "ifge", "Branch if int >= zero", IfZeroType),
    ROW(157, "ifgt", "Branch if int >  zero", IfZeroType),
    ROW(158, "ifle", "Branch if int <= zero", IfZeroType),
    ROW(159, "if_icmpeq", "Branch if int ==", IfIntType),
    ROW(160, "if_icmpne", "Branch if int !=", IfIntType),
    ROW(161, "if_icmplt", "Branch if int <", IfIntType),
    ROW(162, "if_icmpge", "Branch if int >=", IfIntType),
    ROW(163, "if_icmpgt", "Branch if int >", IfIntType),
    ROW(164, "if_icmple", "Branch if int <=", IfIntType),
    ROW(165, "if_acmpeq", "Branch if reference ==", IfRefType),
    ROW(166, "if_acmpne", "Branch if reference !=", IfRefType),
    ROW(167, "goto", "Branch always", GotoType),
    ROW(168, "jsr", "Jump subroutine", BranchType),
    ROW(169, "ret", "Return from subroutine", ReturnVoidType),
    ROW(170, "tableswitch", "Access jump table by index and jump", TableSwitchType),
    ROW(171, "lookupswitch", "Access jump table by key match and jump", LookupSwitchType),
    ROW(172, "ireturn", "Return int from method", ReturnType),
    ROW(173, "lreturn", "Return long from method", ReturnType),
    ROW(174, "freturn", "Return float from method", ReturnType),
    ROW(175, "dreturn", "Return double from method", ReturnType),
    ROW(176, "areturn", "Return reference from method", ReturnType),
    ROW(177, "return", "Return void from method", ReturnVoidType),
    ROW(178, "getstatic", "Get static field from class", GetStaticFieldType),
    ROW(179, "putstatic", "Set static field in class", SetStaticFieldType),
    ROW(180, "getfield", "Fetch field from object", GetFieldType),
    ROW(181, "putfield", "Set field in object", SetFieldType),
    ROW(182, "invokevirtual", "Invoke instance method; dispatch based on class", InvokeVirtualType),
    ROW(183, "invokespecial",
        "Invoke instance method; special handling for superclass, private, and instance initialization method "
        "invocations",
        InvokeSpecialType),
    ROW(184, "invokestatic", "Invoke a class (static) method", InvokeStaticType),
    ROW(185, "invokeinterface", "Invoke interface method", InvokeInterfaceType),
    ROW(186, "invokedynamic", "Invoke a dynamically-computed call site", InstructionType),
    ROW(187, "new", "Create new object", NewType),
    ROW(188, "newarray", "Create new array", NewPrimitiveArrayType),
    ROW(189, "anewarray", "Create new array of reference", NewArrayType),
    ROW(190, "arraylength", "Get length of array", UnaryOpType),
    ROW(191, "athrow", "Throw exception or error", ThrowType),
    ROW(192, "checkcast", "Check whether object is of given type", CheckCastType),
    ROW(193, "instanceof", "Determine if object is of given type", InstanceofType),
    ROW(194, "monitorenter", "Enter monitor for object ", InstructionType),
    ROW(195, "monitorexit", "Exit monitor for object", InstructionType),
    ROW(196, "wide", "Extend local variable index by additional bytes", InstructionType),
    ROW(197, "multianewarray", "Create new multidimensional array", NewObjectArrayType),
    ROW(198, "ifnull", "Branch if reference is null", IfNullType),
    ROW(199, "ifnonnull", "Branch if reference not null", IfNullType),
    ROW(200, "goto_w", "Branch always (wide index)", WideBranchType),
    ROW(201, "jsr_w", "Jump subroutine (wide index)", WideBranchType),
    ROW(202, "breakpoint", "Debug Breakpoint", InstructionType),
    ROW(254, "impdep1", "Implementation trap 1", InstructionType),
    ROW(255, "impdep2", "Implementation trap 2", InstructionType),
};

#undef ROW

// Opcodes whose value type is not that of their first letter.
const int kUntypedOpcodes[] = {18, 19, 20, 89, 90, 91, 92, 93, 94, 95, 171, 190, 192, 193, 182, 183, 184, 185,
                               186, 198, 199, 202, 254, 255};
// if_acmpeq and if_acmpne begin with "i" and would otherwise count as int, though they compare two
// references.
const int kReferenceOpcodes[] = {165, 166};
constexpr int kOpcodeInvokeDynamic = 186;

// Indexed directly by opcode. Each filled slot owns one reference to its entry; a null slot means
// that no row describes the opcode.
InstructionType* s_table[InstructionType::kTableSize];
// Set once by get and not cleared by releaseTable, so the table is built at most once through get.
bool s_bTableBuilt = false;

// The basic types the entries refer to, held while the table is built.
struct BasicTypes {
    // The smart pointers keep the types alive only for the length of initTable. An entry that
    // needs a type afterwards takes a reference of its own through holdType.
    SmartObject<TypeBase> intType, floatType, doubleType, longType, byteType, charType, shortType;

    // Looks each type up once for the whole build instead of once per entry.
    BasicTypes()
        : intType(TypeBase::getBasicType(TypeInteger::s_name)), floatType(TypeBase::getBasicType(TypeFloat::s_name)),
          doubleType(TypeBase::getBasicType(TypeDouble::s_name)), longType(TypeBase::getBasicType(TypeLong::s_name)),
          byteType(TypeBase::getBasicType(TypeByte::s_name)), charType(TypeBase::getBasicType(TypeChar::s_name)),
          shortType(TypeBase::getBasicType(TypeShort::s_name)) {}

    // The type a mnemonic letter names: i, l, f, d, b, c or s.
    TypeBase* ofLetter(char letter) const {
        // The pointers returned are borrowed from this object. Letters of no numeric type, such as
        // "a", give null.
        switch (letter) {
        case 'i': return intType.get();
        case 'l': return longType.get();
        case 'f': return floatType.get();
        case 'd': return doubleType.get();
        case 'b': return byteType.get();
        case 'c': return charType.get();
        case 's': return shortType.get();
        default: return nullptr;
        }
    }
};

// Wraps holdReference so that an entry's pointer gets a counted reference and survives the end of
// BasicTypes; the destructors of BinaryOpType and ConvertType give it back.
void holdType(TypeBase*& slot, TypeBase* type) { holdReference(slot, type); }

// aconst_null pushes nothing; the numbers are boxed.
Object* makeConstant(int opcode) {
    // iconst_m1 is opcode 2 and iconst_0 is 3, so subtracting 3 gives the value: 2 yields -1 and 8
    // yields 5.
    if (opcode >= 2 && opcode <= 8) return new Integer(opcode - 3);
    // lconst_0 is 9 and lconst_1 is 10, giving 0 and 1, boxed as Long so that the constant's class
    // shows its type.
    if (opcode == 9 || opcode == 10) return new Long(opcode - 9);
    // fconst_0 to fconst_2 are 11 to 13, so 13 yields 2.0.
    if (opcode >= 11 && opcode <= 13) return new Float(static_cast<float>(opcode - 11));
    // dconst_0 and dconst_1 are 14 and 15, giving 0.0 and 1.0.
    if (opcode == 14 || opcode == 15) return new Double(static_cast<double>(opcode - 14));
    return nullptr;
}

// The JVM orders each group of conditional branches eq, ne, lt, ge, gt, le.
uint8_t conditionOf(int opcode) {
    // Yields 1 to 6 in the order eq, ne, lt, ge, gt, le: ifeq, 153, gives 1 and ifle, 158, gives
    // 6. BranchType's condition values must keep this numbering, because the result is stored
    // without a lookup.
    if (opcode >= 153 && opcode <= 158) return static_cast<uint8_t>(opcode - 152);
    // The int comparisons follow the same order six opcodes later, so if_icmplt, 161, gives 3 just
    // as iflt, 155, does.
    if (opcode >= 159 && opcode <= 164) return static_cast<uint8_t>(opcode - 158);
    // References have only the first two conditions: 165 gives 1 for equal and 166 gives 2 for not
    // equal.
    if (opcode == 165 || opcode == 166) return static_cast<uint8_t>(opcode - 164);
    return BranchType::kAlways;
}

// Valid for 96 to 115 only. The JVM lays these out in groups of four, int, long, float and double,
// with one group per operator: ldiv is 109, and (109 - 96) / 4 is 3, a slash. The remainder group,
// 112 to 115, gives 4 and takes the default.
int arithmeticOperator(int opcode) {
    switch ((opcode - 96) / 4) {
    case 0: return OperatorId::kPlus;
    case 1: return OperatorId::kMinus;
    case 2: return OperatorId::kStar;
    case 3: return OperatorId::kSlash;
    default: return OperatorId::kModulo;
    }
}

// and and or take the logical operators, as the decompiler writes them.
int logicalOperator(int opcode) {
    // Each operator has an int and a long opcode side by side: 126 and 127 are and, 128 and 129
    // are or, 130 and 131 are xor. The tests rely on being called for these six only.
    if (opcode <= 127) return OperatorId::kLogicalAnd;
    if (opcode <= 129) return OperatorId::kLogicalOr;
    return OperatorId::kXor;
}

// Fills in what differs between members of one family. It reads the opcode and the name, so set
// must have run, and its class tests need the classes registered. The tests form one chain, so an
// entry gets the values of the first match only.
void applyFamilyValues(InstructionType* entry, const BasicTypes& types) {
    const int opcode = entry->m_opcode;
    const String& name = entry->m_name;
    // Assigned without holdReference, since the constant is newly made and the entry takes it
    // over; running this twice on one entry would lose the first constant.
    if (PushConstType::s_class.isKindOf(entry)) {
        static_cast<PushConstType*>(entry)->m_constant = makeConstant(opcode);
    } else if (PushLocalType::s_class.isKindOf(entry) && !PushLocalExType::s_class.isKindOf(entry)) {
        // The last character is the local's number: for "iload_3", '3' - '0' is 3. The operand
        // forms derive from the same class and have to be kept out by the condition above, or
        // "iload" would yield 'd' - '0', which is 52.
        static_cast<PushLocalType*>(entry)->m_localVar = name.charAt(name.length() - 1) - '0';
    } else if (PopLocalType::s_class.isKindOf(entry) && !PopLocalExType::s_class.isKindOf(entry)) {
        // Same rule for the stores: "astore_1" gives 1, while "astore", left out by the condition,
        // would give 'e' - '0', or 53.
        static_cast<PopLocalType*>(entry)->m_localVar = name.charAt(name.length() - 1) - '0';
    } else if (BranchType::s_class.isKindOf(entry)) {
        // Reaches the goto and if families too, since they derive from BranchType.
        static_cast<BranchType*>(entry)->m_condition = conditionOf(opcode);
    } else if (ArithmeticType::s_class.isKindOf(entry)) {
        // The cast stops at BinaryOpType, the class that holds both fields set here.
        BinaryOpType* binary = static_cast<BinaryOpType*>(entry);
        binary->m_operator = arithmeticOperator(opcode);
        // The first letter is the operand type: "dmul" gives double. The mnemonics of this family
        // start with i, l, f or d, so the lookup does not come back null.
        holdType(binary->m_operandType, types.ofLetter(name.charAt(0)));
    } else if (LogicalType::s_class.isKindOf(entry)) {
        BinaryOpType* binary = static_cast<BinaryOpType*>(entry);
        binary->m_operator = logicalOperator(opcode);
        // Only int and long occur here, as in "iand" and "lxor".
        holdType(binary->m_operandType, types.ofLetter(name.charAt(0)));
    } else if (ConvertType::s_class.isKindOf(entry)) {
        // A conversion's name is source, "2", target, so index 2 is the target letter: "i2b" gives
        // byte. The source stays available as m_dataType, which set took from the first letter.
        holdType(static_cast<ConvertType*>(entry)->m_targetType, types.ofLetter(name.charAt(2)));
    }
}

// Corrects single opcodes whose family or first letter gives the wrong answer. It has to run after
// set, which would overwrite the data types assigned here.
void applyOwnValues(InstructionType* entry) {
    if (entry->m_opcode == 169) entry->m_size = 1;  // ret: its operand byte is a local number
    // invokedynamic: a u2 index of its call site's pool entry, then two
    // zero bytes. It stays outside the method families: what it takes and
    // leaves is the call site's, not a method reference's.
    if (entry->m_opcode == kOpcodeInvokeDynamic) {
        // Two index bytes and two zero bytes, the same length as invokeinterface. The entry is a
        // plain InstructionType, so no family constructor has set either value.
        entry->m_size = 4;
        entry->m_usesConstantPool = true;
    }
    // Undoes accidental matches of the first letter: "ldc" would count as long, "checkcast" as
    // char and "breakpoint" as byte.
    for (int opcode : kUntypedOpcodes)
        if (entry->m_opcode == opcode) entry->m_dataType = InstructionType::kNone;
    // Replaces the int type taken from the "i" of "if"; the two lists share no opcode, so the
    // order of the loops does not matter.
    for (int opcode : kReferenceOpcodes)
        if (entry->m_opcode == opcode) entry->m_dataType = InstructionType::kReference;
}

}  // namespace
}  // namespace InstructionTypeLocal

// Builds all entries afresh. Slots are cleared without a Release, so running this on a filled
// table would leak its entries; get guards against that with its flag.
void InstructionType::initTable() {
    for (InstructionType*& slot : InstructionTypeLocal::s_table) slot = nullptr;
    // The field list, and the class chain that the family tests below walk.
    registerInstructionClasses();
    // Has to outlive the loop, since applyFamilyValues borrows its pointers.
    InstructionTypeLocal::BasicTypes types;
    for (const InstructionTypeLocal::OpcodeRow& row : InstructionTypeLocal::kOpcodeRows) {
        // The constructors have now set the family's counts, size and flags; name and opcode are
        // still empty.
        InstructionType* entry = row.make();
        InstructionTypeLocal::s_table[row.opcode] = entry;
        // Comes before the two passes below because both read m_opcode and the first also reads
        // m_name.
        entry->set(String(row.name), row.opcode, String(row.comment));
        // Found without its namespace through the type of its second argument, BasicTypes.
        // applyOwnValues takes only a global type and has to be qualified.
        applyFamilyValues(entry, types);
        InstructionTypeLocal::applyOwnValues(entry);
    }
}

// Gives up the table's references. An entry that an Instruction still holds lives on until that
// reference goes as well.
void InstructionType::releaseTable() {
    for (InstructionType*& slot : InstructionTypeLocal::s_table) {
        // Unused opcodes leave null slots, so the test is needed. Clearing the slot afterwards
        // makes a second run harmless and lets a late get return null instead of a dangling
        // pointer.
        if (slot) slot->Release();
        slot = nullptr;
    }
}

// Returns the shared entry without adding a reference for the caller; whoever keeps it takes its
// own, as Instruction::setType does. The flag is a plain bool, so the first call must have
// finished before another thread calls.
InstructionType* InstructionType::get(int opcode) {
    if (!InstructionTypeLocal::s_bTableBuilt) {
        // Set before the build, so a call of get from within initTable would read the partly
        // filled table rather than start a second build.
        InstructionTypeLocal::s_bTableBuilt = true;
        initTable();
        // Registered after the build. Exit handlers and static destructors run in reverse order,
        // so static objects completed before this point, including during the build, still exist
        // when the entries are released.
        std::atexit(&InstructionType::releaseTable);
    }
    // Checked before indexing, so negative or too large values give null. Callers need to test the
    // result.
    if (opcode < 0 || opcode > kLastStandardOpcode) return nullptr;
    return InstructionTypeLocal::s_table[opcode];
}

// Maps the type code in newarray's operand byte to the element type. The JVM numbers these from 4,
// boolean, to 11, long, and the order of the names below has to follow that numbering.
SmartObject<TypeBase> getNewArrayElementType(int code) {
    // Holds addresses, so no strings are copied when the array is set up on each call.
    const String* names[] = {&TypeBoolean::s_name, &TypeChar::s_name,  &TypeFloat::s_name,
                             &TypeDouble::s_name,  &TypeByte::s_name,  &TypeShort::s_name,
                             &TypeInteger::s_name, &TypeLong::s_name};
    // Codes outside 4 to 11 give an empty pointer, and the index below stays within 0 to 7.
    if (code < 4 || code > 11) return SmartObject<TypeBase>();
    // Code 10 takes names[6], the int type; code 4 takes names[0], boolean.
    return TypeBase::getBasicType(*names[code - 4]);
}

// ---------------------------------------------------------------------------
// Registration

namespace InstructionTypeLocal {
namespace {

// Each class comes after its base, and a new class should keep to that order. A class missing here
// has not been registered when applyFamilyValues tests entries against the class chain.
void registerInstructionTypeClasses() {
    InstructionType::registerDataObject();
    PushType::registerClass();
    PushConstType::registerDataObject();
    PushByteType::registerClass();
    PushShortType::registerClass();
    // One of the classes with a field list of its own, hence registerDataObject; its subclass
    // PushLocalExType adds no listed field and uses registerClass.
    PushLocalType::registerDataObject();
    PushLocalExType::registerClass();
    PushLocalArrayType::registerClass();
    PushConstantType::registerClass();
    PushWideConstantType::registerClass();
    PopType::registerClass();
    PopLocalType::registerClass();
    PopLocalExType::registerClass();
    PopLocalArrayType::registerClass();
    DupType::registerClass();
    SwapType::registerClass();
    ReturnType::registerClass();
    ReturnVoidType::registerClass();
    BinaryOpType::registerClass();
    ArithmeticType::registerClass();
    LogicalType::registerClass();
    ShiftType::registerClass();
    jvm::CompareType::registerClass();
    UnaryOpType::registerClass();
    ConvertType::registerClass();
    NewPrimitiveArrayType::registerClass();
    IncType::registerClass();
    ClassType::registerClass();
    NewType::registerClass();
    NewArrayType::registerClass();
    CheckCastType::registerClass();
    InstanceofType::registerClass();
    MethodType::registerClass();
    InvokeSpecialType::registerClass();
    InvokeVirtualType::registerClass();
    InvokeStaticType::registerClass();
    InvokeInterfaceType::registerClass();
    FieldType::registerClass();
    GetFieldType::registerClass();
    GetStaticFieldType::registerClass();
    SetFieldType::registerClass();
    SetStaticFieldType::registerClass();
    // Must stay ahead of the goto, if and wide branch classes, which derive from it.
    BranchType::registerDataObject();
    GotoType::registerClass();
    IfType::registerClass();
    IfIntType::registerClass();
    IfZeroType::registerClass();
    IfRefType::registerClass();
    IfNullType::registerClass();
    WideBranchType::registerClass();
    NewObjectArrayType::registerClass();
    TableSwitchType::registerClass();
    LookupSwitchType::registerClass();
    ThrowType::registerClass();
}

// Registers the decoded instructions, again bases first: ByteInst before Local, Local before Inc,
// and ShortInst before ObjectInst and Branch.
void registerInstructionObjectClasses() {
    Instruction::registerDataObject();
    ByteInst::registerClass();
    Local::registerClass();
    Inc::registerClass();
    ShortInst::registerClass();
    ObjectInst::registerClass();
    Constant::registerClass();
    Branch::registerClass();
    LookupSwitch::registerClass();
    TableSwitch::registerClass();
    MultiArrayInst::registerClass();
}

}  // namespace
}  // namespace InstructionTypeLocal

// May be called any number of times; only the first call registers. Apart from initTable, code
// that needs the classes without the opcode table can call it directly.
void registerInstructionClasses() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    // Set before the work, so a nested call during registration returns at once.
    s_bRegistered = true;
    InstructionTypeLocal::registerInstructionTypeClasses();
    InstructionTypeLocal::registerInstructionObjectClasses();
}
