/*
 * Supplies the wording of the simple statements, by two routes. Kinds that are a bare keyword, or
 * a keyword with an expression, override getName() and leave the line to the inherited toString().
 * Kinds with a label, and the brace markers, override toString() itself. Labels are tokens listed
 * as archive fields here, while the expression of return, throw and delete is held and listed by
 * their base.
 */
#include "codemodel/Statements.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/StatementHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(EmptyStatementC, StatementC)
LARK_IMPLEMENT_CLASS(BlockStartC, StatementC)
LARK_IMPLEMENT_CLASS(BlockEndC, StatementC)
LARK_IMPLEMENT_CLASS(BreakStatementC, KeywordStatementC)
LARK_IMPLEMENT_DATA_OBJECT(BreakLabelStatementC, BreakStatementC)
LARK_IMPLEMENT_CLASS(ContinueStatementC, KeywordStatementC)
LARK_IMPLEMENT_DATA_OBJECT(ContinueLabelStatementC, ContinueStatementC)
LARK_IMPLEMENT_DATA_OBJECT(LabelStatementC, StatementC)
LARK_IMPLEMENT_CLASS(GotoStatementC, LabelStatementC)
LARK_IMPLEMENT_CLASS(ReturnStatementC, KeywordExpressionStatementC)
LARK_IMPLEMENT_CLASS(ThrowStatementC, KeywordExpressionStatementC)
LARK_IMPLEMENT_CLASS(DeleteStatementC, KeywordExpressionStatementC)
LARK_IMPLEMENT_CLASS(DeleteArrayStatementC, DeleteStatementC)

using codemodel::joinWithBlank;
using codemodel::tokenFieldType;

void BreakLabelStatementC::getFields(ObjectFields* table) {
    FieldTable<BreakLabelStatementC>(table).addField("m_label", tokenFieldType(), &BreakLabelStatementC::m_label);
}

void ContinueLabelStatementC::getFields(ObjectFields* table) {
    FieldTable<ContinueLabelStatementC>(table).addField("m_label", tokenFieldType(), &ContinueLabelStatementC::m_label);
}

void LabelStatementC::getFields(ObjectFields* table) {
    FieldTable<LabelStatementC>(table).addField("m_label", tokenFieldType(), &LabelStatementC::m_label);
}

// The brace markers leave getName() alone, so it stays empty for them; their text comes from
// toString().
String BlockStartC::toString() const { return CodeOperator::getName(OperatorId::kOpenBrace); }

String BlockEndC::toString() const { return CodeOperator::getName(OperatorId::kCloseBrace); }

String BreakStatementC::getName() const { return CodeKeyword::getName(KeywordId::kBreak); }

// The keyword comes from the inherited getName(), so the label "outer" gives "break outer".
String BreakLabelStatementC::toString() const { return joinWithBlank(getName(), tokenToString(m_label)); }

String ContinueStatementC::getName() const { return CodeKeyword::getName(KeywordId::kContinue); }

String ContinueLabelStatementC::toString() const { return joinWithBlank(getName(), tokenToString(m_label)); }

// A blank stands before the colon: the label "done" gives "done :".
String LabelStatementC::toString() const {
    StringBuffer text(128);
    text.append(tokenToString(m_label));
    text.append(" :");
    return text.toString();
}

// Shares the label's storage and archive field with LabelStatementC but must replace its
// toString(), which would write the target as a label.
String GotoStatementC::toString() const {
    return joinWithBlank(CodeKeyword::getName(KeywordId::kGoto), tokenToString(m_label));
}

String ReturnStatementC::getName() const { return CodeKeyword::getName(KeywordId::kReturn); }

String ThrowStatementC::getName() const { return CodeKeyword::getName(KeywordId::kThrow); }

String DeleteStatementC::getName() const { return CodeKeyword::getName(KeywordId::kDelete); }

// The inherited toString() adds the operand after this name, so an operand "p" gives "delete []
// p".
String DeleteArrayStatementC::getName() const {
    return joinWithBlank(CodeKeyword::getName(KeywordId::kDelete), CodeOperator::getName(OperatorId::kBrackets));
}
