/*
 * Models conditionals, loops, switch cases and exception blocks as ObjectBlocks that can hold a
 * condition and a code block. ConditionalC supplies the shared text, ownership and loading checks,
 * and most kinds add only their keyword, which toString puts in front of the condition. ForLoopC,
 * SwitchCaseC, DefaultCaseC and CatchC write their own text because their heads have another
 * shape. The nodes hold references to their parts and release them on destruction; setParent
 * passes the dictionary on to the parts that need it.
 */
#include "codemodel/ControlFlow.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(ConditionalC, ObjectBlock)
LARK_IMPLEMENT_CLASS(IfConditionalC, ConditionalC)
LARK_IMPLEMENT_CLASS(ElseConditionalC, ConditionalC)
LARK_IMPLEMENT_CLASS(ElseIfConditionalC, ConditionalC)
LARK_IMPLEMENT_DATA_OBJECT(ForLoopC, ConditionalC)
LARK_IMPLEMENT_CLASS(WhileLoopC, ConditionalC)
LARK_IMPLEMENT_CLASS(DoLoopC, ConditionalC)
LARK_IMPLEMENT_CLASS(SwitchC, ConditionalC)
LARK_IMPLEMENT_CLASS(SwitchCaseC, ConditionalC)
LARK_IMPLEMENT_CLASS(DefaultCaseC, SwitchCaseC)
LARK_IMPLEMENT_CLASS(TryC, ConditionalC)
LARK_IMPLEMENT_CLASS(FinallyC, ConditionalC)
LARK_IMPLEMENT_DATA_OBJECT(CatchC, ConditionalC)

using codemodel::asKind;
using codemodel::holdOperand;
using codemodel::passDictionary;

namespace {


}  // namespace

// Lists only the fields this class adds; ForLoopC and CatchC do the same for theirs. The names are
// given as strings, so renaming a member does not change them.
void ConditionalC::getFields(ObjectFields* table) {
    FieldTable<ConditionalC>(table)
        .addObject("m_condition", "ExpressionC", &ConditionalC::m_condition)
        .addObject("m_code", "ObjectBlock", &ConditionalC::m_code);
}

bool ConditionalC::keepLoadedKinds() {
    // Collected with &= rather than &&, so each field is still checked after an earlier one has
    // failed. The overrides call their base first and join its result in the same way.
    bool kept = ObjectBlock::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_condition);
    kept &= codemodel::keepOwned(m_code);
    return kept;
}

void ForLoopC::getFields(ObjectFields* table) {
    // The table names StatementC for the start, but keepLoadedKinds and setParent also accept a
    // VariableC there, so code that reads the field must expect both.
    FieldTable<ForLoopC>(table)
        .addObject("m_initStatement", "StatementC", &ForLoopC::m_initStatement)
        .addObject("m_endExpression", "ExpressionC", &ForLoopC::m_endExpression);
}

// The start is a statement or, as readers of declarations make it, a
// variable.
bool ForLoopC::keepLoadedKinds() {
    bool kept = ConditionalC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_initStatement, {&StatementC::s_class, &VariableC::s_class});
    kept &= codemodel::keepOwned(m_endExpression);
    return kept;
}

void CatchC::getFields(ObjectFields* table) {
    FieldTable<CatchC>(table).addObject("m_var", "VariableC", &CatchC::m_var);
}

bool CatchC::keepLoadedKinds() {
    bool kept = ConditionalC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_var);
    return kept;
}

// ConditionalC

ConditionalC::~ConditionalC() {
    if (m_code) m_code->Release();
    if (m_condition) m_condition->Release();
}

// No separator is added here because the condition text brings its own leading blank: "if" with
// condition a gives "if ( a )".
String ConditionalC::toString() const {
    StringBuffer text(128);
    text.append(getKeyword());
    text.append(getConditionText());
    return text.toString();
}

void ConditionalC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectBlock::setParent(parent, dictionary);
    passDictionary(m_condition, dictionary);
}

// Fallback for a kind without a keyword of its own; the classes derived in this hierarchy each
// give one.
String ConditionalC::getKeyword() const {
    static const String s_unknown("unknown conditional");
    return s_unknown;
}

void ConditionalC::setCondition(ExpressionC* condition) { holdOperand(m_condition, condition, this); }

String ConditionalC::getConditionText() const {
    // Without a condition the text is empty, brackets included, so an else or a try shows its
    // keyword alone.
    if (!m_condition) return String();
    StringBuffer text(128);
    text.append(" ( ");
    text.append(m_condition->toString());
    text.append(" )");
    return text.toString();
}

// The keywords

String IfConditionalC::getKeyword() const { return CodeKeyword::getName(KeywordId::kIf); }

String ElseConditionalC::getKeyword() const { return CodeKeyword::getName(KeywordId::kElse); }

// Two keywords make up this one, so they are joined with a blank between them.
String ElseIfConditionalC::getKeyword() const {
    return codemodel::joinWithBlank(CodeKeyword::getName(KeywordId::kElse), CodeKeyword::getName(KeywordId::kIf));
}

String WhileLoopC::getKeyword() const { return CodeKeyword::getName(KeywordId::kWhile); }

String DoLoopC::getKeyword() const { return CodeKeyword::getName(KeywordId::kDo); }

String SwitchC::getKeyword() const { return CodeKeyword::getName(KeywordId::kSwitch); }

String TryC::getKeyword() const { return CodeKeyword::getName(KeywordId::kTry); }

String FinallyC::getKeyword() const { return CodeKeyword::getName(KeywordId::kFinally); }

// ForLoopC

ForLoopC::~ForLoopC() {
    // Only the loop's own parts are released here; the ConditionalC destructor runs afterwards and
    // releases the condition and the code.
    if (m_endExpression) m_endExpression->Release();
    if (m_initStatement) m_initStatement->Release();
}

String ForLoopC::getKeyword() const { return CodeKeyword::getName(KeywordId::kFor); }

String ForLoopC::toString() const {
    StringBuffer text(128);
    text.append(getKeyword());
    text.append(' ');
    appendForParts(text);
    return text.toString();
}

// Both semicolons and the parentheses are written whichever parts are held, since the position
// between them tells start, condition and end apart. Parts a, b and c give "(a;b;c)", with no
// blanks added. The middle part is the inherited m_condition, taken without the brackets
// getConditionText would put around it.
void ForLoopC::appendForParts(StringBuffer& text) const {
    text.append('(');
    codemodel::appendTextOf(m_initStatement, text);
    text.append(';');
    codemodel::appendTextOf(m_condition, text);
    text.append(';');
    codemodel::appendTextOf(m_endExpression, text);
    text.append(')');
}

void ForLoopC::setParent(Object* parent, TokenDictionary* dictionary) {
    ConditionalC::setParent(parent, dictionary);
    // A variable takes the loop itself along with the dictionary, through setDictionary; a start
    // of another kind gets the dictionary by way of ObjectTokenized.
    if (VariableC* variable = asKind<VariableC>(m_initStatement))
        variable->setDictionary(this, dictionary);
    else
        passDictionary(asKind<ObjectTokenized>(m_initStatement), dictionary);
    passDictionary(m_endExpression, dictionary);
}

void ForLoopC::setInitStatement(Object* statement) {
    holdReference(m_initStatement, statement);
    // Only an ObjectTokenized has the parent link set here; a start of another kind is just held.
    if (ObjectTokenized* node = asKind<ObjectTokenized>(statement)) node->m_parent = this;
}

void ForLoopC::setEndExpression(ExpressionC* expression) { holdOperand(m_endExpression, expression, this); }

// SwitchCaseC and DefaultCaseC

String SwitchCaseC::getKeyword() const { return CodeKeyword::getName(KeywordId::kCase); }

// The case value is kept in the inherited m_condition, so setCondition sets it; without one the
// text is empty.
String SwitchCaseC::getCaseValueText() const { return m_condition ? m_condition->toString() : String(); }

// Avoids the inherited form, which would put the value in brackets: value 1 gives "case 1 :".
String SwitchCaseC::toString() const {
    StringBuffer text(128);
    text.append(getKeyword());
    text.append(' ');
    text.append(getCaseValueText());
    text.append(" :");
    return text.toString();
}

String DefaultCaseC::getKeyword() const { return CodeKeyword::getName(KeywordId::kDefault); }

// Leaves out any value, and the colon follows the keyword directly, unlike the " :" of a case.
String DefaultCaseC::toString() const {
    StringBuffer text(128);
    text.append(getKeyword());
    text.append(':');
    return text.toString();
}

// CatchC

CatchC::~CatchC() {
    if (m_var) m_var->Release();
}

String CatchC::getKeyword() const { return CodeKeyword::getName(KeywordId::kCatch); }

// The brackets hold the caught variable; the inherited condition takes no part in this text.
String CatchC::toString() const {
    StringBuffer text(128);
    text.append(getKeyword());
    text.append(" (");
    codemodel::appendTextOf(m_var, text);
    text.append(')');
    return text.toString();
}

void CatchC::setParent(Object* parent, TokenDictionary* dictionary) {
    ConditionalC::setParent(parent, dictionary);
    // The variable gets this catch together with the dictionary, after the base has set the
    // parent.
    if (m_var) m_var->setDictionary(this, dictionary);
}

// Only the reference is taken here. The variable learns of this catch and the dictionary in
// setParent, so a variable set later needs another setParent call to receive them.
void CatchC::setVariable(VariableC* variable) { holdReference(m_var, variable); }
