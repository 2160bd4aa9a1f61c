// The JVM instruction set as data: one shared InstructionType per opcode,
// kept in a process-wide table of 256 slots built on the first lookup and
// released at the process's exit.
//
// The class of an entry names its family (push of a constant, load from a
// local, arithmetic, conditional branch, method call, switch ...); its fields
// say how many operand bytes follow the opcode byte, how many stack values
// it takes and leaves, whether the operand is a constant-pool or local
// index, and the value type it works on. The counts are the system's own:
// every dup form takes 1 and leaves 2, pop2 takes 1, array loads take 0,
// putfield 1, putstatic 0, and the invokes take and leave nothing.
//
// Slots 0-201 hold the standard opcodes, 202 breakpoint, 254 impdep1 and
// 255 impdep2; lookups answer only 0-201.
#pragma once

#include "reflect/DataObject.h"

class TypeBase;

class InstructionType : public DataObject {
    LARK_DECLARE_DATA_OBJECT(InstructionType)
public:
    // m_dataType values.
    enum DataType : uint8_t {
        kNone = 0, kReference, kByte, kChar, kDouble, kFloat, kInt, kLong, kShort
    };
    static constexpr int kTableSize = 256;
    // The highest opcode a lookup answers.
    static constexpr int kLastStandardOpcode = 201;

    InstructionType();

    // The shared entry of an opcode, or null; the caller borrows it.
    static InstructionType* get(int opcode);
    // Name, opcode (low 8 bits) and comment; the data type follows the
    // first letter of the name.
    void set(const String& name, int opcode, const String& comment);

    String m_name;
    uint8_t m_opcode;
    uint8_t m_size;  // operand bytes after the opcode byte; 0 for the switches
    uint8_t m_operandCount;
    uint8_t m_resultCount;
    String m_comment;
    bool m_usesConstantPool;
    bool m_usesLocal;
    uint8_t m_dataType;

private:
    static void initTable();
    static void releaseTable();
};

// Declares a family class that adds nothing but its constructor's values.
#define MIROVEX_INSTRUCTION_FAMILY(X, Base) \
    class X : public Base {                 \
        LARK_DECLARE_CLASS(X)               \
    public:                                 \
        X();                                \
    };

MIROVEX_INSTRUCTION_FAMILY(PushType, InstructionType)

class PushConstType : public PushType {
    LARK_DECLARE_DATA_OBJECT(PushConstType)
public:
    PushConstType();
    ~PushConstType() override;

    Object* m_constant;  // one reference: Integer, Long, Float or Double; null for aconst_null
};

MIROVEX_INSTRUCTION_FAMILY(PushByteType, PushType)
MIROVEX_INSTRUCTION_FAMILY(PushShortType, PushType)
MIROVEX_INSTRUCTION_FAMILY(PushConstantType, PushType)
MIROVEX_INSTRUCTION_FAMILY(PushWideConstantType, PushConstantType)

class PushLocalType : public PushType {
    LARK_DECLARE_DATA_OBJECT(PushLocalType)
public:
    PushLocalType();

    int32_t m_localVar;  // 0-3 for xload_n; -1 when the operand byte names it
};

MIROVEX_INSTRUCTION_FAMILY(PushLocalExType, PushLocalType)
MIROVEX_INSTRUCTION_FAMILY(PushLocalArrayType, PushType)
MIROVEX_INSTRUCTION_FAMILY(PopType, InstructionType)

class PopLocalType : public PopType {
    LARK_DECLARE_CLASS(PopLocalType)
public:
    PopLocalType();

    int32_t m_localVar;  // 0-3 for xstore_n; 0 for the forms with an operand byte
};

MIROVEX_INSTRUCTION_FAMILY(PopLocalExType, PopLocalType)
MIROVEX_INSTRUCTION_FAMILY(PopLocalArrayType, PopType)
MIROVEX_INSTRUCTION_FAMILY(DupType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(SwapType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(ReturnType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(ReturnVoidType, ReturnType)

class BinaryOpType : public InstructionType {
    LARK_DECLARE_CLASS(BinaryOpType)
public:
    BinaryOpType();
    ~BinaryOpType() override;

    int32_t m_operator;         // operator id of the shared table; 0 for none
    TypeBase* m_operandType;    // one reference; null for none
};

MIROVEX_INSTRUCTION_FAMILY(ArithmeticType, BinaryOpType)
MIROVEX_INSTRUCTION_FAMILY(ShiftType, BinaryOpType)
MIROVEX_INSTRUCTION_FAMILY(LogicalType, BinaryOpType)
// The object library has a class of this name (its default comparer); a
// namespace of its own keeps the two apart in one program.
namespace jvm {
MIROVEX_INSTRUCTION_FAMILY(CompareType, BinaryOpType)
}  // namespace jvm
MIROVEX_INSTRUCTION_FAMILY(UnaryOpType, InstructionType)

class ConvertType : public UnaryOpType {
    LARK_DECLARE_CLASS(ConvertType)
public:
    ConvertType();
    ~ConvertType() override;

    TypeBase* m_targetType;  // one reference
};

MIROVEX_INSTRUCTION_FAMILY(IncType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(NewPrimitiveArrayType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(ClassType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(NewType, ClassType)
MIROVEX_INSTRUCTION_FAMILY(NewArrayType, NewType)
MIROVEX_INSTRUCTION_FAMILY(CheckCastType, ClassType)
MIROVEX_INSTRUCTION_FAMILY(InstanceofType, ClassType)
MIROVEX_INSTRUCTION_FAMILY(NewObjectArrayType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(MethodType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(InvokeVirtualType, MethodType)
MIROVEX_INSTRUCTION_FAMILY(InvokeSpecialType, MethodType)
MIROVEX_INSTRUCTION_FAMILY(InvokeStaticType, MethodType)
MIROVEX_INSTRUCTION_FAMILY(InvokeInterfaceType, MethodType)
MIROVEX_INSTRUCTION_FAMILY(FieldType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(GetFieldType, FieldType)
MIROVEX_INSTRUCTION_FAMILY(GetStaticFieldType, FieldType)
MIROVEX_INSTRUCTION_FAMILY(SetFieldType, FieldType)
MIROVEX_INSTRUCTION_FAMILY(SetStaticFieldType, FieldType)

class BranchType : public InstructionType {
    LARK_DECLARE_DATA_OBJECT(BranchType)
public:
    // m_condition values, in the JVM's order eq, ne, lt, ge, gt, le.
    enum Condition : uint8_t {
        kAlways = 0, kEqual, kNotEqual, kLess, kGreaterEqual, kGreater, kLessEqual
    };

    BranchType();

    uint8_t m_condition;
};

MIROVEX_INSTRUCTION_FAMILY(GotoType, BranchType)
MIROVEX_INSTRUCTION_FAMILY(IfType, BranchType)
MIROVEX_INSTRUCTION_FAMILY(IfZeroType, IfType)
MIROVEX_INSTRUCTION_FAMILY(IfIntType, IfType)
MIROVEX_INSTRUCTION_FAMILY(IfRefType, IfType)
MIROVEX_INSTRUCTION_FAMILY(IfNullType, IfType)
MIROVEX_INSTRUCTION_FAMILY(WideBranchType, BranchType)
MIROVEX_INSTRUCTION_FAMILY(TableSwitchType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(LookupSwitchType, InstructionType)
MIROVEX_INSTRUCTION_FAMILY(ThrowType, InstructionType)

#undef MIROVEX_INSTRUCTION_FAMILY

// The basic type of a newarray element code (4 boolean ... 11 long), or null.
SmartObject<TypeBase> getNewArrayElementType(int code);

// Enters the instruction-type classes and the instruction classes into the
// class registry; a second call does nothing.
void registerInstructionClasses();
