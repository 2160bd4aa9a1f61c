// The expressions and statements that translated x86 code needs beyond the
// ordinary classes of the code model: registers, memory reached through a
// register or an absolute address, locations of the thread information
// block, pushes and pops that stay assembly, calls through a register or a
// virtual-table slot, gotos into another function, conditional blocks that
// still know their jump, and named groups of statements.
#pragma once

#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "props/ObjectCollection.h"

class MethodC;
namespace x86 {
class Instruction;
}

// A register as an expression; its token is the register's name ("EAX").
// One object per register and file: rules compare them by identity.
class RegisterIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(RegisterIdentifierC)
public:
    RegisterIdentifierC() : m_regId(-1) {}

    void setRegister(int id, TokenDictionary* dictionary);

    int32_t m_regId;
};

// The memory word [register + displacement]: "EBX[8]", "ESI[-4]".
class IndirectIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(IndirectIdentifierC)
public:
    IndirectIdentifierC() : m_regId(-1), m_index(0) {}

    String toString() const override;

    int32_t m_regId;
    int32_t m_index;
};

// An ESP- or EBP-based word whose stack slot could not be named.
class StackIdentifierC : public IndirectIdentifierC {
    LARK_DECLARE_CLASS(StackIdentifierC)
public:
    StackIdentifierC() {}
};

// An absolute address used as a value: "0x10001000".
class AddressIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(AddressIdentifierC)
public:
    AddressIdentifierC() : m_address(0) {}

    String toString() const override;

    uint32_t m_address;
};

// The memory at an absolute address: "[0x10001000]".
class IndirectAddressIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(IndirectAddressIdentifierC)
public:
    IndirectAddressIdentifierC() : m_address(0) {}

    String toString() const override;

    uint32_t m_address;
};

// A word of the thread information block: "FS:[0x0]".
class TaskIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(TaskIdentifierC)
public:
    TaskIdentifierC() : m_offset(0) {}

    String toString() const override;

    uint32_t m_offset;
};

// A member call through a virtual-table slot.
class AddressCallC : public ObjectCallC {
    LARK_DECLARE_DATA_OBJECT(AddressCallC)
public:
    AddressCallC() : m_address(nullptr) {}
    ~AddressCallC() override;

    void setAddress(IndirectIdentifierC* address);

    IndirectIdentifierC* m_address;  // one reference
};

// A call through a register.
class RegisterCallC : public CallExpressionC {
    LARK_DECLARE_DATA_OBJECT(RegisterCallC)
public:
    RegisterCallC() : m_address(nullptr) {}
    ~RegisterCallC() override;

    void setAddress(RegisterIdentifierC* address);

    RegisterIdentifierC* m_address;  // one reference
};

// An assembly statement with one operand expression.
class UnaryOpAsm : public StatementAsm {
    LARK_DECLARE_DATA_OBJECT(UnaryOpAsm)
public:
    UnaryOpAsm() : m_object(nullptr) {}
    ~UnaryOpAsm() override;

    String toString() const override { return String(); }
    void setObject(ExpressionC* object);

    ExpressionC* m_object;  // one reference
};

class PushAsm : public UnaryOpAsm {
    LARK_DECLARE_CLASS(PushAsm)
public:
    PushAsm() {}

    String toString() const override;
};

class PopAsm : public UnaryOpAsm {
    LARK_DECLARE_CLASS(PopAsm)
public:
    PopAsm() {}

    String toString() const override;
};

// A goto into another function: "goto fn_12", or "goto fn_12:0x1a" for a
// target inside it.
class GotoMethodPE : public GotoStatementC {
    LARK_DECLARE_DATA_OBJECT(GotoMethodPE)
public:
    GotoMethodPE() : m_method(nullptr), m_address(0) {}

    String toString() const override;

    MethodC* m_method;  // not owned
    uint32_t m_address;
};

// A conditional block made from a conditional jump; without a condition it
// shows the jump instruction as its keyword.
class IntelIfConditionalC : public IfConditionalC {
    LARK_DECLARE_DATA_OBJECT(IntelIfConditionalC)
public:
    IntelIfConditionalC() : m_branch(nullptr) {}
    explicit IntelIfConditionalC(x86::Instruction* branch);
    ~IntelIfConditionalC() override;

    String getKeyword() const override;
    void negateCondition();

    x86::Instruction* m_branch;  // one reference
};

// A named group of statements: "Save ESP", "Restore ESP", "try",
// "StringStore", "StringMove".
class AsmCodeVector : public ObjectVector {
    LARK_DECLARE_CLASS(AsmCodeVector)
public:
    AsmCodeVector() {}
    explicit AsmCodeVector(const String& name) : ObjectVector(name) {}
};

// Enters the translator's classes into the class registry; a later call
// does nothing.
void registerTranslationClasses();
