// The small nodes that complete the declaration side of the model: blocks
// without a name (statement lists, static initializers, extern "C" regions,
// inline assembler), the synchronized block, assembler statements, and the
// package and import statements.
#pragma once

#include "codemodel/BlockC.h"
#include "codemodel/StatementC.h"

class UnnamedBlockC : public ObjectBlock {
    LARK_DECLARE_CLASS(UnnamedBlockC)
public:
    UnnamedBlockC() : m_nParserState(-1) {}

    String toString() const override { return String(); }

    // Copied from the C-family parser's state for every block it makes;
    // nothing in the model reads it, and it is not archived.
    int32_t m_nParserState;
};

class StatementsBlockC : public UnnamedBlockC {
    LARK_DECLARE_CLASS(StatementsBlockC)
public:
    StatementsBlockC() {}
};

class StaticBlockC : public UnnamedBlockC {
    LARK_DECLARE_CLASS(StaticBlockC)
public:
    StaticBlockC() {}

    String toString() const override;
};

class ExternCBlockC : public UnnamedBlockC {
    LARK_DECLARE_CLASS(ExternCBlockC)
public:
    ExternCBlockC() {}

    // 'extern "C"', or the linkage the source gave ('extern "C++"').
    String toString() const override;

    // The linkage string as read; not archived, so a block read back from
    // an archive is C's.
    Token m_linkage;
};

class AsmBlockC : public UnnamedBlockC {
    LARK_DECLARE_CLASS(AsmBlockC)
public:
    AsmBlockC() {}

    String toString() const override;
};

class SynchronizedBlockC : public BlockC {
    LARK_DECLARE_DATA_OBJECT(SynchronizedBlockC)
public:
    SynchronizedBlockC() : m_exp(nullptr) {}
    ~SynchronizedBlockC() override;

    String toString() const override;
    // The locked expression gets the block's parent, not the block.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void setExpression(ExpressionC* expression);

    ExpressionC* m_exp;  // one reference

protected:
    bool keepLoadedKinds() override;
};

// The base of assembler statements.
class StatementAsm : public StatementC {
    LARK_DECLARE_CLASS(StatementAsm)
public:
    StatementAsm() {}
};

// One assembler instruction kept as tokens: "mov     eax, [ ebx ]".
class UnknownAsm : public StatementAsm {
    LARK_DECLARE_DATA_OBJECT(UnknownAsm)
public:
    static constexpr int kOperandColumn = 8;
    static constexpr int kCommentColumn = 32;

    UnknownAsm() : m_params(nullptr), m_comment(nullptr) {}
    ~UnknownAsm() override;

    String toString() const override;

    // Splits the tokens at commas: one operand per run, a run of several
    // tokens held as one group token.
    void setOperands(TokenArray* tokens);
    void addOperand(const Token& operand);
    // Takes a reference to the comment's tokens.
    void setComment(TokenArray* comment);

    Token m_name;            // the mnemonic
    TokenArray* m_params;    // one reference, made on the first operand
    TokenArray* m_comment;   // one reference, null without a comment

protected:
    bool keepLoadedKinds() override;
};

class PackageStatementC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(PackageStatementC)
public:
    PackageStatementC() {}

    String toString() const override;

    Token m_name;  // usually a group: the dotted name
};

class ImportStatementC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(ImportStatementC)
public:
    ImportStatementC() {}

    String toString() const override;
    String getName() const override { return tokenToString(m_name); }

    Token m_name;
};
