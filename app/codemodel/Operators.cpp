/*
 * Turns trees of unary, binary and conditional expressions into source text and hands the token
 * dictionary down through them. toString on these kinds calls operandText, which runs appendText:
 * a loop with its own stack that asks a node for its text pieces and operands in turn through
 * appendTextPiece and textOperand. Long chains therefore cost heap, not call stack. A node says
 * whether its operands may be enclosed, and needsParentheses then decides from the operand's
 * class. Nodes hold one reference to each operand and release it in their destructors.
 */
#include "codemodel/Operators.h"

#include <vector>

#include "codemodel/CodeKeyword.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

// The DATA_OBJECT form goes with the classes that define getFields below, the CLASS form with
// those that add no stored field. The second argument repeats the direct base from the header;
// class tests such as those in needsParentheses depend on that chain.
LARK_IMPLEMENT_DATA_OBJECT(UnaryExpressionC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(OperatorExpressionC, UnaryExpressionC)
LARK_IMPLEMENT_CLASS(PreUnaryExpressionC, OperatorExpressionC)
LARK_IMPLEMENT_CLASS(PostUnaryExpressionC, OperatorExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(DataTypeExpressionC, UnaryExpressionC)
LARK_IMPLEMENT_CLASS(InstanceofC, DataTypeExpressionC)
LARK_IMPLEMENT_CLASS(CastExpressionC, DataTypeExpressionC)
LARK_IMPLEMENT_CLASS(SizeofExpressionC, UnaryExpressionC)
LARK_IMPLEMENT_CLASS(ParenthesesExpressionC, UnaryExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(BinaryExpressionC, ExpressionC)
LARK_IMPLEMENT_CLASS(ReferenceExpressionC, BinaryExpressionC)
LARK_IMPLEMENT_CLASS(LogicalExpressionC, BinaryExpressionC)
LARK_IMPLEMENT_CLASS(ArithmeticExpressionC, BinaryExpressionC)
LARK_IMPLEMENT_CLASS(AssignmentExpressionC, BinaryExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(QuestionExpressionC, ExpressionC)

using codemodel::asKind;
using codemodel::holdOperand;
using codemodel::passDictionary;
using codemodel::tokenFieldType;

namespace {

// An operator token's text comes from the static table, so no dictionary
// is needed to print it.
String operatorText(const Token& op) { return op.isValid() ? CodeOperator::getName(static_cast<int>(op.id())) : String(); }

// Writes the operand through its own toString, so an operand that has operands itself starts a
// separate text walk. appendText does not come through here; it keeps operands on its stack. A
// null operand writes nothing, not even parentheses.
void appendOperand(const ExpressionC* operand, bool parenthesise, StringBuffer& text) {
    if (!operand) return;
    bool enclose = parenthesise && ExpressionC::needsParentheses(operand);
    if (enclose) text.append('(');
    text.append(operand->toString());
    if (enclose) text.append(')');
}


}  // namespace

// Answers for the operand alone; the node above must also have asked for parentheses. Binary kinds
// need them except member references, so "s.a" stays bare and "a + b" does not.
// ParenthesesExpressionC has to be tested before UnaryExpressionC, its base, or "(a + b) * c"
// would come out with doubled parentheses. Kinds outside these tests stay bare.
bool ExpressionC::needsParentheses(const ExpressionC* expression) {
    if (!expression) return false;
    if (BinaryExpressionC::s_class.isKindOf(expression)) return !ReferenceExpressionC::s_class.isKindOf(expression);
    if (ParenthesesExpressionC::s_class.isKindOf(expression)) return false;
    return UnaryExpressionC::s_class.isKindOf(expression) || QuestionExpressionC::s_class.isKindOf(expression);
}

// Walks the tree depth first without recursing into nodes that have operands. For "(a + b) * c"
// the product's piece 0 writes nothing, its piece 1 is pushed, "(" is written, a closing step is
// pushed and the sum goes on top. The sum writes "a + b", the closing step writes ")", then piece
// 1 writes " * " and c follows.
void ExpressionC::appendText(StringBuffer& text) const {
    // A step writes one piece of an expression and pushes its next operand;
    // a step without an expression closes the parentheses of one.
    struct Step {
        const ExpressionC* expression;
        // Runs from 0 to textOperandCount inclusive: piece i comes before operand i and the last
        // piece follows the last operand, so two operands give pieces 0, 1 and 2.
        int piece;
    };
    std::vector<Step> steps{{this, 0}};
    while (!steps.empty()) {
        Step step = steps.back();
        steps.pop_back();
        const ExpressionC* expression = step.expression;
        if (!expression) {
            text.append(')');
            continue;
        }
        int count = expression->textOperandCount();
        if (count == 0) {
            // A kind with no operands must build its text in toString without calling operandText,
            // which would lead straight back here and never end.
            text.append(expression->toString());
            continue;
        }
        expression->appendTextPiece(step.piece, text);
        if (step.piece == count) continue;
        // Pushed before the operand, so that it is popped only after the operand's whole text has
        // been written.
        steps.push_back({expression, step.piece + 1});
        bool parenthesise = false;
        const ExpressionC* operand = expression->textOperand(step.piece, parenthesise);
        // A missing operand is skipped, but the node's next piece is already on the stack and
        // still gets written.
        if (!operand) continue;
        if (parenthesise && needsParentheses(operand)) {
            text.append('(');
            // Lies under the operand and above the node's next piece, which puts the closing
            // parenthesis between the two.
            steps.push_back({nullptr, 0});
        }
        steps.push_back({operand, 0});
    }
}

String ExpressionC::operandText() const {
    StringBuffer text(128);
    appendText(text);
    return text.toString();
}

// As in the other getFields here, only the fields this class adds are listed, each under its
// member name.
void UnaryExpressionC::getFields(ObjectFields* table) {
    FieldTable<UnaryExpressionC>(table).addObject("m_expression", "ExpressionC", &UnaryExpressionC::m_expression);
}

// The base runs first, then the class's own references. &= evaluates its right side even when kept
// is already false, so one failure does not leave later fields unchecked; && would stop early.
bool UnaryExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_expression);
    return kept;
}

void OperatorExpressionC::getFields(ObjectFields* table) {
    FieldTable<OperatorExpressionC>(table).addField("m_operator", tokenFieldType(), &OperatorExpressionC::m_operator);
}

void DataTypeExpressionC::getFields(ObjectFields* table) {
    FieldTable<DataTypeExpressionC>(table).addObject("m_dataType", "TypeBase", &DataTypeExpressionC::m_dataType);
}

bool DataTypeExpressionC::keepLoadedKinds() {
    bool kept = UnaryExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_dataType);
    return kept;
}

void BinaryExpressionC::getFields(ObjectFields* table) {
    FieldTable<BinaryExpressionC>(table)
        .addObject("m_left", "ExpressionC", &BinaryExpressionC::m_left)
        .addField("m_operator", tokenFieldType(), &BinaryExpressionC::m_operator)
        .addObject("m_right", "ExpressionC", &BinaryExpressionC::m_right);
}

bool BinaryExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_left);
    kept &= codemodel::keepOwned(m_right);
    return kept;
}

void QuestionExpressionC::getFields(ObjectFields* table) {
    FieldTable<QuestionExpressionC>(table)
        .addObject("m_condition", "ExpressionC", &QuestionExpressionC::m_condition)
        .addObject("m_valueTrue", "ExpressionC", &QuestionExpressionC::m_valueTrue)
        .addObject("m_valueFalse", "ExpressionC", &QuestionExpressionC::m_valueFalse);
}

bool QuestionExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_condition);
    kept &= codemodel::keepOwned(m_valueTrue);
    kept &= codemodel::keepOwned(m_valueFalse);
    return kept;
}

// UnaryExpressionC

UnaryExpressionC::~UnaryExpressionC() {
    if (m_expression) m_expression->Release();
}

String UnaryExpressionC::toString() const { return operandText(); }

const ExpressionC* UnaryExpressionC::textOperand(int index, bool& parenthesise) const {
    parenthesise = false;
    return m_expression;
}

void UnaryExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    passDictionary(m_expression, dictionary);
}

void UnaryExpressionC::setExpression(ExpressionC* expression) { holdOperand(m_expression, expression, this); }

// The leading :: is needed: inside the class the plain name finds this one-argument member and
// hides the file's function.
void UnaryExpressionC::appendOperand(StringBuffer& text) const { ::appendOperand(m_expression, true, text); }

// OperatorExpressionC and its kinds

String OperatorExpressionC::operatorText() const { return ::operatorText(m_operator); }

String OperatorExpressionC::toString() const { return operandText(); }

// True only permits parentheses; appendText still asks needsParentheses. The operand of "!" is
// enclosed in "!(a && b)", while a member reference gives "!s.a".
const ExpressionC* OperatorExpressionC::textOperand(int index, bool& parenthesise) const {
    parenthesise = true;
    return m_expression;
}

void OperatorExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    if (index == 0) text.append(operatorText());
}

String ParenthesesExpressionC::toString() const { return operandText(); }

// With a single operand the index is 0 or 1, one for each side. The inherited textOperand asks for
// no further parentheses.
void ParenthesesExpressionC::appendTextPiece(int index, StringBuffer& text) const { text.append(index == 0 ? '(' : ')'); }

void PostUnaryExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    if (index == 0) return;
    text.append(' ');
    text.append(operatorText());
}

// DataTypeExpressionC and its kinds

DataTypeExpressionC::~DataTypeExpressionC() {
    if (m_dataType) m_dataType->Release();
}

void DataTypeExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    UnaryExpressionC::setParent(parent, dictionary);
    // m_dataType is declared as TypeBase, and only a DataTypeC among its kinds is given the
    // dictionary here.
    if (DataTypeC* type = asKind<DataTypeC>(m_dataType)) type->setDictionary(dictionary);
}

// A missing type renders as empty text.
String DataTypeExpressionC::typeText() const { return m_dataType ? m_dataType->toString() : String(); }

String InstanceofC::toString() const { return operandText(); }

const ExpressionC* InstanceofC::textOperand(int index, bool& parenthesise) const {
    parenthesise = true;
    return m_expression;
}

// Everything follows the operand, so piece 0 is empty. With no type set the text ends in the
// keyword and a blank.
void InstanceofC::appendTextPiece(int index, StringBuffer& text) const {
    if (index == 0) return;
    text.append(' ');
    text.append(CodeKeyword::getName(KeywordId::kInstanceof));
    text.append(' ');
    text.append(typeText());
}

String CastExpressionC::toString() const { return operandText(); }

const ExpressionC* CastExpressionC::textOperand(int index, bool& parenthesise) const {
    parenthesise = true;
    return m_expression;
}

// The blank after ")" belongs to the cast, so casting a sum to int gives "( int ) (a + b)", the
// inner pair coming from appendText.
void CastExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    if (index > 0) return;
    text.append("( ");
    text.append(typeText());
    text.append(" ) ");
}

String SizeofExpressionC::toString() const { return operandText(); }

void SizeofExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    if (index == 0) {
        text.append(CodeKeyword::getName(KeywordId::kSizeof));
        text.append('(');
    } else {
        text.append(')');
    }
}

// BinaryExpressionC

BinaryExpressionC::~BinaryExpressionC() {
    if (m_right) m_right->Release();
    if (m_left) m_left->Release();
}

// Assignments and links without an operator (a call's arguments, a word
// after a word) write their operands without parentheses.
static bool writesPlainOperands(const BinaryExpressionC* link) {
    return AssignmentExpressionC::s_class.isKindOf(link) || !link->m_operator.isValid();
}

// A chain that grows to the left ("a + b + c", "f(x)(y)", "s.a.b") is as
// long as its source, as the parser keeps it.
String BinaryExpressionC::toString() const { return operandText(); }

// Both operands get the same answer. A sum held as (a + b) + c is written "(a + b) + c", since
// grouping shows even where precedence would not need it, while "a = b + c" stays plain because
// the link is an assignment.
const ExpressionC* BinaryExpressionC::textOperand(int index, bool& parenthesise) const {
    parenthesise = !writesPlainOperands(this);
    return index == 0 ? m_left : m_right;
}

// The operator between the operands.
void BinaryExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    if (index != 1) return;
    bool hasOperator = m_operator.isValid();
    // Blanks go around the operator except in member references, and only on a side that has an
    // operand. Thus "a + b" gets " + ", "s.a" gets "." and a link without an operator gets one
    // blank.
    bool spaced = hasOperator && !ReferenceExpressionC::s_class.isKindOf(this);
    if (m_left && spaced) text.append(' ');
    if (hasOperator)
        text.append(operatorText(m_operator));
    else
        text.append(' ');
    if (m_right && spaced) text.append(' ');
}

// A chain of links ("a + b + c", "a = b = c") is as deep as its source is
// long, so the links it nests take the dictionary from a work list here
// rather than each from the one above it. Every link kind of this class
// keeps this setParent; other operands get their own.
void BinaryExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // For "a + b + c" the outer link is taken first: c gets the dictionary through passDictionary
    // and the inner "a + b" is queued, to serve a and b on the next round.
    std::vector<BinaryExpressionC*> pending{this};
    while (!pending.empty()) {
        BinaryExpressionC* link = pending.back();
        pending.pop_back();
        for (ExpressionC* operand : {link->m_left, link->m_right}) {
            BinaryExpressionC* inner = asKind<BinaryExpressionC>(operand);
            if (!inner) {
                passDictionary(operand, dictionary);
                continue;
            }
            // The qualified call sets this one node and bypasses the virtual setParent, which
            // would start another walk of the same subtree. Only the node setParent was called on
            // receives the caller's parent; nested links are passed null.
            inner->ObjectTokenized::setParent(nullptr, dictionary);
            pending.push_back(inner);
        }
    }
}

void BinaryExpressionC::setLeft(ExpressionC* left) { holdOperand(m_left, left, this); }

void BinaryExpressionC::setRight(ExpressionC* right) { holdOperand(m_right, right, this); }

// QuestionExpressionC

QuestionExpressionC::~QuestionExpressionC() {
    if (m_valueFalse) m_valueFalse->Release();
    if (m_valueTrue) m_valueTrue->Release();
    if (m_condition) m_condition->Release();
}

// Missing parts render as nothing between their parentheses.
String QuestionExpressionC::toString() const { return operandText(); }

// No parentheses are asked for, because the fixed pieces already enclose each of the three parts.
const ExpressionC* QuestionExpressionC::textOperand(int index, bool& parenthesise) const {
    parenthesise = false;
    return index == 0 ? m_condition : index == 1 ? m_valueTrue : m_valueFalse;
}

void QuestionExpressionC::appendTextPiece(int index, StringBuffer& text) const {
    // One entry for each index from 0 to 3, that is textOperandCount plus one; the two must change
    // together or the lookup runs past the table. Under another operator the whole is enclosed
    // again: "a + ( ( c ) ? ( 1 ) : ( 2 ) )".
    static const char* const kPieces[] = {" ( ", " ) ? ( ", " ) : ( ", " ) "};
    text.append(kPieces[index]);
}

void QuestionExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    passDictionary(m_condition, dictionary);
    passDictionary(m_valueTrue, dictionary);
    passDictionary(m_valueFalse, dictionary);
}

void QuestionExpressionC::setCondition(ExpressionC* condition) { holdOperand(m_condition, condition, this); }

void QuestionExpressionC::setValueTrue(ExpressionC* value) { holdOperand(m_valueTrue, value, this); }

void QuestionExpressionC::setValueFalse(ExpressionC* value) { holdOperand(m_valueFalse, value, this); }
