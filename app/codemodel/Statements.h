// The simple statements of the source code model: the empty statement, the
// brace markers, break and continue with or without a label, labels and
// goto, and the keyword statements that carry one expression (return,
// throw, delete). Their text forms are the source text the formatters write.
#pragma once

#include "codemodel/StatementC.h"

class EmptyStatementC : public StatementC {
    LARK_DECLARE_CLASS(EmptyStatementC)
public:
    EmptyStatementC() {}
};

class BlockStartC : public StatementC {
    LARK_DECLARE_CLASS(BlockStartC)
public:
    BlockStartC() {}

    String toString() const override;
};

class BlockEndC : public StatementC {
    LARK_DECLARE_CLASS(BlockEndC)
public:
    BlockEndC() {}

    String toString() const override;
};

class BreakStatementC : public KeywordStatementC {
    LARK_DECLARE_CLASS(BreakStatementC)
public:
    BreakStatementC() {}

    String getName() const override;
};

class BreakLabelStatementC : public BreakStatementC {
    LARK_DECLARE_DATA_OBJECT(BreakLabelStatementC)
public:
    BreakLabelStatementC() {}

    String toString() const override;

    Token m_label;
};

class ContinueStatementC : public KeywordStatementC {
    LARK_DECLARE_CLASS(ContinueStatementC)
public:
    ContinueStatementC() {}

    String getName() const override;
};

class ContinueLabelStatementC : public ContinueStatementC {
    LARK_DECLARE_DATA_OBJECT(ContinueLabelStatementC)
public:
    ContinueLabelStatementC() {}

    String toString() const override;

    Token m_label;
};

// A jump target: the label followed by " :".
class LabelStatementC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(LabelStatementC)
public:
    LabelStatementC() {}

    String toString() const override;

    Token m_label;
};

// Its label is the jump's target.
class GotoStatementC : public LabelStatementC {
    LARK_DECLARE_CLASS(GotoStatementC)
public:
    GotoStatementC() {}

    String toString() const override;
};

class ReturnStatementC : public KeywordExpressionStatementC {
    LARK_DECLARE_CLASS(ReturnStatementC)
public:
    ReturnStatementC() {}

    String getName() const override;
};

class ThrowStatementC : public KeywordExpressionStatementC {
    LARK_DECLARE_CLASS(ThrowStatementC)
public:
    ThrowStatementC() {}

    String getName() const override;
};

class DeleteStatementC : public KeywordExpressionStatementC {
    LARK_DECLARE_CLASS(DeleteStatementC)
public:
    DeleteStatementC() {}

    String getName() const override;
};

class DeleteArrayStatementC : public DeleteStatementC {
    LARK_DECLARE_CLASS(DeleteArrayStatementC)
public:
    DeleteArrayStatementC() {}

    // "delete []"
    String getName() const override;
};
