/*
 * Renders the unnamed blocks, the synchronized block, assembler instructions and the package and
 * import statements, and manages what they hold. An assembler instruction does the most work: its
 * tokens are split into operands when it is filled, and toString() lays name, operands and comment
 * out in fixed columns. Expressions and token arrays are held by reference, taken in setters and
 * released in destructors.
 */
#include "codemodel/UnnamedBlockC.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/ModelHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(UnnamedBlockC, ObjectBlock)
LARK_IMPLEMENT_CLASS(StatementsBlockC, UnnamedBlockC)
LARK_IMPLEMENT_CLASS(StaticBlockC, UnnamedBlockC)
LARK_IMPLEMENT_CLASS(ExternCBlockC, UnnamedBlockC)
LARK_IMPLEMENT_CLASS(AsmBlockC, UnnamedBlockC)
LARK_IMPLEMENT_DATA_OBJECT(SynchronizedBlockC, BlockC)
LARK_IMPLEMENT_CLASS(StatementAsm, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(UnknownAsm, StatementAsm)
LARK_IMPLEMENT_DATA_OBJECT(PackageStatementC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(ImportStatementC, StatementC)

String ExternCBlockC::toString() const {
    // A token that is not set and one whose text is empty both fall back to "C".
    String linkage = m_linkage.isValid() ? tokenToString(m_linkage) : String();
    return String("extern ") + (linkage.isEmpty() ? String("\"C\"") : linkage);
}

static String keywordThenName(int keyword, const String& name) {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(keyword));
    text.append(' ');
    text.append(name);
    return text.toString();
}

// Adds blanks up to the column and never cuts: text already that long is left as it is. "mov" gets
// five blanks to reach column 8.
static void padToColumn(StringBuffer& text, int column) {
    while (text.length() < column) text.append(' ');
}

String StaticBlockC::toString() const { return CodeKeyword::getName(KeywordId::kStatic); }

String AsmBlockC::toString() const { return CodeKeyword::getName(KeywordId::kAsm); }

using codemodel::tokenFieldType;

// SynchronizedBlockC

void SynchronizedBlockC::getFields(ObjectFields* table) {
    FieldTable<SynchronizedBlockC>(table).addObject("m_exp", "ExpressionC", &SynchronizedBlockC::m_exp);
}

// Each slot is checked whatever the result before it, since &= does not stop at the first false.
bool SynchronizedBlockC::keepLoadedKinds() {
    bool kept = BlockC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_exp);
    return kept;
}

SynchronizedBlockC::~SynchronizedBlockC() {
    if (m_exp) m_exp->Release();
}

// Sets no parent link; the expression gets its parent and dictionary when setParent() runs on the
// block.
void SynchronizedBlockC::setExpression(ExpressionC* expression) { holdReference(m_exp, expression); }

// A block whose expression is missing shows the keyword and "()".
String SynchronizedBlockC::toString() const {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kSynchronized));
    text.append('(');
    if (m_exp) text.append(m_exp->toString());
    text.append(')');
    return text.toString();
}

void SynchronizedBlockC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectBlock::setParent(parent, dictionary);
    if (m_exp) m_exp->setParent(parent, dictionary);
}

// UnknownAsm

void UnknownAsm::getFields(ObjectFields* table) {
    FieldTable<UnknownAsm>(table)
        .addField("m_name", tokenFieldType(), &UnknownAsm::m_name)
        .addObject("m_params", "TokenArray", &UnknownAsm::m_params)
        .addObject("m_comment", "TokenArray", &UnknownAsm::m_comment);
}

bool UnknownAsm::keepLoadedKinds() {
    bool kept = StatementAsm::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_params);
    kept &= codemodel::keepOwned(m_comment);
    return kept;
}

UnknownAsm::~UnknownAsm() {
    if (m_params) m_params->Release();
    if (m_comment) m_comment->Release();
}

// The array is made on demand, so m_params can be null and readers test for that.
void UnknownAsm::addOperand(const Token& operand) {
    if (!m_params) m_params = new TokenArray();
    m_params->add(operand);
}

void UnknownAsm::setComment(TokenArray* comment) { holdReference(m_comment, comment); }

// Appends to the operands already held. The array is made before the null test, so m_params is set
// after this call even when there are no tokens.
void UnknownAsm::setOperands(TokenArray* tokens) {
    if (!m_params) m_params = new TokenArray();
    if (!tokens) return;
    int count = tokens->size();
    int i = 0;
    // For the five tokens "eax , [ ebx ]" the first pass has i = 0 and end = 1 and keeps "eax" as
    // itself. The second has i = 2 and end = 5 and groups the three tokens of "[ ebx ]". Then i =
    // 6 ends the loop.
    while (i < count) {
        Token operand = tokens->get(i);
        int end = i + 1;
        while (end < count && !tokens->at(end).isOperator(OperatorId::kComma)) end++;
        if (end > i + 1) {
            SmartObject<TokenArray> run = makeObject<TokenArray>(end - i);
            for (int k = i; k < end; k++) run->add(tokens->at(k));
            // With a dictionary the group is made through it; otherwise the token is built
            // straight over the run, with the type set to 0 by hand.
            if (m_d) {
                operand = m_d->addTokenGroup(run, 0);
            } else {
                run->setType(0);
                operand = Token(run.get());
            }
        }
        addOperand(operand);
        i = end + 1;  // past the comma that ended the operand
    }
}

String UnknownAsm::toString() const {
    StringBuffer text(128);
    text.append(tokenToString(m_name));
    // Padding comes before the operand test, so an instruction without operands is also filled to
    // column 8.
    padToColumn(text, kOperandColumn);
    if (m_params) {
        for (int i = 0; i < m_params->size(); i++) {
            if (i > 0) text.append(", ");
            text.append(tokenToString(m_params->at(i)));
        }
    }
    if (m_comment) {
        // "mov     eax, [ ebx ]" is 20 characters long, so 12 blanks bring its comment to column
        // 32. A longer line gets its "; " directly after the operands.
        padToColumn(text, kCommentColumn);
        text.append("; ");
        text.append(tokensToString(m_comment));
    }
    return text.toString();
}

// Package and import

void PackageStatementC::getFields(ObjectFields* table) {
    FieldTable<PackageStatementC>(table).addField("m_name", tokenFieldType(), &PackageStatementC::m_name);
}

void ImportStatementC::getFields(ObjectFields* table) {
    FieldTable<ImportStatementC>(table).addField("m_name", tokenFieldType(), &ImportStatementC::m_name);
}

String PackageStatementC::toString() const { return keywordThenName(KeywordId::kPackage, tokenToString(m_name)); }

String ImportStatementC::toString() const { return keywordThenName(KeywordId::kImport, tokenToString(m_name)); }
