#include "codemodel/Formatter.h"

#include <algorithm>
#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeText.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "props/ObjectCollection.h"
#include "reflect/ObjectFields.h"

using codemodel::asKind;

LARK_IMPLEMENT_CLASS(Formater, CodeObject)
LARK_IMPLEMENT_ABSTRACT_CLASS(FormaterCode, Formater)

// Formatters are few and long-lived: no pool blocks of their own.
static const bool s_formaterPoolSizes =
    (Formater::s_class.setElementsPerBlock(0), FormaterCode::s_class.setElementsPerBlock(0), true);

bool isKindOfClassNamed(Object* object, const char* className) {
    if (!object) return false;
    String name = String::borrowConstant(className);
    for (IClass* cls = object->getClass(); cls; cls = cls->getBaseClass()) {
        if (cls->getClassName().equals(name)) return true;
    }
    return false;
}

bool Formater::format(Object* object, OutputStream* output) { return false; }

// ---------------------------------------------------------------------------
// FormaterCode: binding and dispatch helpers

bool FormaterCode::format(Object* object, OutputStream* output) {
    CodeKeyword::initTables();
    m_writer.setOutput(output);
    m_writer.setIndent(0);
    m_sourceFile = nullptr;
    for (Object* at = object; at && !m_sourceFile;
         at = asKind<ObjectTokenized>(at) ? static_cast<ObjectTokenized*>(at)->getParent() : nullptr) {
        auto* file = asKind<ObjectFileC>(at);
        if (file && file->getSourceTokens()) m_sourceFile = file;
    }
    if (object) formatObject(object);
    m_sourceFile = nullptr;
    return true;
}

void FormaterCode::formatObject(Object* object) {}

const FormatOptions& FormaterCode::options() const {
    static const FormatOptions defaults;
    return defaults;
}

int FormaterCode::constantKeyword() const { return KeywordId::kConst; }

ObjectBlock* FormaterCode::conditionalBody(ConditionalC* conditional) {
    return conditional->m_code ? conditional->m_code : conditional;
}

String FormaterCode::scopeKeyword(int scope) {
    switch (scope) {
    case scopeNone:
    case scopePublic:
        return CodeKeyword::getName(KeywordId::kPublic);
    case scopeProtected:
        return CodeKeyword::getName(KeywordId::kProtected);
    case scopePrivate:
        return CodeKeyword::getName(KeywordId::kPrivate);
    default:
        return String();
    }
}

void FormaterCode::writeKeyword(int id) { m_writer.write(CodeKeyword::getName(id)); }

void FormaterCode::writeOperator(int id) { m_writer.writeRaw(CodeOperator::getName(id)); }

void FormaterCode::writeToken(TokenDictionary* dictionary, const Token& token) {
    if (dictionary) m_writer.write(dictionary->toString(token));
}

void FormaterCode::writeObjectLine(Object* object) { m_writer.writeLineSpaced(object->toString()); }

// A label takes no semicolon; a goto, which is a kind of label statement,
// does, or the generated source would not compile.
void FormaterCode::writeStatementLine(StatementC* statement) {
    m_writer.write(statement->toString());
    if (!asKind<LabelStatementC>(statement) || asKind<GotoStatementC>(statement))
        writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

void FormaterCode::formatFields(ObjectFields* fields) {
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        if (Object* field = fields->getField(i)) formatObject(field);
    }
}

// Null children are skipped: the dispatch needs a real object.
void FormaterCode::formatGroup(const ObjectGroup& group) {
    for (int i = 0; i < group.size(); ++i) {
        if (Object* child = group.get(i)) formatObject(child);
    }
}

void FormaterCode::formatChildren(VectorObject* children) {
    if (!children) return;
    for (int i = 0; i < children->size(); ++i) {
        if (Object* child = static_cast<Object*>(children->get(i))) formatObject(child);
    }
}

void FormaterCode::formatChildrenOf(Object* block) {
    if (ObjectBlock* node = asKind<ObjectBlock>(block)) formatGroup(node->m_objects);
}

// ---------------------------------------------------------------------------
// Comments

// Each token of a comment is one line. A comment that continues a block
// comment begun elsewhere starts at the left margin.
void FormaterCode::writeComment(ObjectComment* comment) {
    Token first = comment->getToken(0);
    bool continuation = first.isType(tokenCommentMiddle) || first.isType(tokenCommentEnd);
    int saved = continuation ? m_writer.setIndent(0) : 0;
    TokenDictionary* dictionary = comment->m_d;
    int count = comment->m_comments.getCount();
    for (int i = 0; i < count; ++i) {
        Token token = comment->m_comments.get(i);
        if (token.isGroupType(tokenGroupLineComment) || !token.isCommentType()) m_writer.writeRaw("//");
        if (dictionary) m_writer.writeRaw(dictionary->toString(token));
        m_writer.newLine();
    }
    if (continuation) m_writer.setIndent(saved);
    m_afterComment = true;
}

// ---------------------------------------------------------------------------
// Expressions

// An expression is written from a list of steps kept on the heap, not by a
// call per operand: a chain read in a loop ("1 + 1 + ... + 1", "a.b.c",
// "x[i][j]") is as long as its source, and a frame per link would
// overflow the stack. Each step is an operand to start, or the part of an
// expression that follows the operand written before it.
struct FormaterCode::ExpressionStep {
    enum Stage { kStart, kClose, kMember, kOperator, kQuestionTrue, kQuestionFalse, kInstanceofType, kValue, kOwnTail };
    ExpressionC* expression;
    bool parenthesize;
    Stage stage;
    int index;
};

void FormaterCode::writeExpression(ExpressionC* expression, bool parenthesize) {
    if (!expression) return;
    std::vector<ExpressionStep> steps{{expression, parenthesize, ExpressionStep::kStart, 0}};
    while (!steps.empty()) {
        ExpressionStep step = steps.back();
        steps.pop_back();
        if (step.stage == ExpressionStep::kStart)
            startExpression(step.expression, step.parenthesize, steps);
        else
            continueExpression(step, steps);
    }
}

// "a + b" as the left operand of "+ c": the operators bind to the left,
// so the chain means the same without parentheses.
static bool isSameChain(BinaryExpressionC* binary, ExpressionC* left) {
    auto* inner = asKind<BinaryExpressionC>(left);
    return inner && !asKind<ReferenceExpressionC>(inner) && !asKind<AssignmentExpressionC>(inner) &&
           !asKind<AssignmentExpressionC>(binary) && binary->m_operator.isOperator() &&
           inner->m_operator.isOperator(binary->m_operator.id());
}

// Writes what comes before the expression's first operand and pushes the
// steps of the rest, last first. Member references have no blanks and keep
// their operands' parentheses; other operators are spaced, and only
// assignments leave their operands bare.
void FormaterCode::startExpression(ExpressionC* expression, bool parenthesize, std::vector<ExpressionStep>& steps) {
    if (!expression) return;
    auto push = [&steps](ExpressionC* at, bool enclose, ExpressionStep::Stage stage, int index = 0) {
        steps.push_back({at, enclose, stage, index});
    };
    if (parenthesize && ExpressionC::needsParentheses(expression)) {
        writeOperator(OperatorId::kOpenParen);
        push(expression, false, ExpressionStep::kClose);
    }
    ExpressionC* leading = nullptr;
    bool leadingParenthesized = false;
    if (auto* binary = asKind<BinaryExpressionC>(expression)) {
        bool member = asKind<ReferenceExpressionC>(binary);
        bool enclose = member || !asKind<AssignmentExpressionC>(binary);
        push(binary, enclose, member ? ExpressionStep::kMember : ExpressionStep::kOperator);
        push(binary->m_left, enclose && !(writesChainsBare() && isSameChain(binary, binary->m_left)), ExpressionStep::kStart);
    } else if (QuestionExpressionC* question = asKind<QuestionExpressionC>(expression)) {
        push(question, true, ExpressionStep::kQuestionTrue);
        push(question->m_condition, true, ExpressionStep::kStart);
    } else if (InstanceofC* test = asKind<InstanceofC>(expression)) {
        // The type as the language's type writer spells it ("char[]").
        push(test, true, ExpressionStep::kInstanceofType);
        push(test->m_expression, true, ExpressionStep::kStart);
    } else if (CastExpressionC* cast = asKind<CastExpressionC>(expression)) {
        writeOperator(OperatorId::kOpenParen);
        writeType(cast->m_dataType);
        writeOperator(OperatorId::kCloseParen);
        push(cast->m_expression, true, ExpressionStep::kStart);
    } else if (PreUnaryExpressionC* unary = asKind<PreUnaryExpressionC>(expression)) {
        writeToken(unary->m_d, unary->m_operator);
        push(unary->m_expression, true, ExpressionStep::kStart);
    } else if (ParenthesesExpressionC* group = asKind<ParenthesesExpressionC>(expression)) {
        writeOperator(OperatorId::kOpenParen);
        push(group, false, ExpressionStep::kClose);
        push(group->m_expression, false, ExpressionStep::kStart);
    } else if (leadingOperand(expression, leading, leadingParenthesized)) {
        push(expression, false, ExpressionStep::kOwnTail);
        push(leading, leadingParenthesized, ExpressionStep::kStart);
    } else if (writeOwnExpression(expression)) {
    } else if (asKind<InitStructC>(expression)) {
        // "{}", "{1, 2}": the values on the line, which wraps as a long
        // one does, and what follows the list stays after it.
        m_writer.write("{");
        push(expression, false, ExpressionStep::kValue, 0);
    } else if (auto* tokens = asKind<UnknownExpressionC>(expression)) {
        m_writer.write(codemodel::codeText(tokens->m_d, tokens->m_tokens));
    } else {
        m_writer.write(expression->toString());
    }
}

// Writes the part of an expression that follows an operand written
// before, and pushes the steps of the operands after it.
void FormaterCode::continueExpression(const ExpressionStep& step, std::vector<ExpressionStep>& steps) {
    auto push = [&steps](ExpressionC* at, bool enclose, ExpressionStep::Stage stage, int index = 0) {
        steps.push_back({at, enclose, stage, index});
    };
    ExpressionC* expression = step.expression;
    switch (step.stage) {
    case ExpressionStep::kClose:
        writeOperator(OperatorId::kCloseParen);
        break;
    case ExpressionStep::kMember:
    case ExpressionStep::kOperator: {
        auto* binary = static_cast<BinaryExpressionC*>(expression);
        String op = binary->m_operator.isValid() ? CodeOperator::getName(binary->m_operator.id()) : String();
        if (step.stage == ExpressionStep::kOperator) m_writer.ensureSpace();
        m_writer.write(op);
        if (step.stage == ExpressionStep::kOperator) m_writer.ensureSpace();
        push(binary->m_right, step.parenthesize, ExpressionStep::kStart);
        break;
    }
    case ExpressionStep::kQuestionTrue:
        m_writer.write(" ? ");
        push(expression, true, ExpressionStep::kQuestionFalse);
        push(static_cast<QuestionExpressionC*>(expression)->m_valueTrue, true, ExpressionStep::kStart);
        break;
    case ExpressionStep::kQuestionFalse:
        m_writer.write(" : ");
        push(static_cast<QuestionExpressionC*>(expression)->m_valueFalse, true, ExpressionStep::kStart);
        break;
    case ExpressionStep::kInstanceofType:
        m_writer.ensureSpace();
        writeKeyword(KeywordId::kInstanceof);
        m_writer.ensureSpace();
        writeType(static_cast<InstanceofC*>(expression)->m_dataType);
        break;
    case ExpressionStep::kValue: {
        auto* init = static_cast<InitStructC*>(expression);
        if (step.index >= init->m_values.size()) {
            m_writer.writeRaw("}");
            break;
        }
        if (step.index > 0) m_writer.writeRaw(", ");
        push(init, false, ExpressionStep::kValue, step.index + 1);
        push(asKind<ExpressionC>(init->m_values.get(step.index)), false, ExpressionStep::kStart);
        break;
    }
    case ExpressionStep::kOwnTail:
        writeAfterLeadingOperand(expression);
        break;
    case ExpressionStep::kStart:
        break;
    }
}

// ---------------------------------------------------------------------------
// Statements

void FormaterCode::dispatchObject(Object* object) {
    if (ObjectComment* comment = asKind<ObjectComment>(object)) {
        writeComment(comment);
        return;
    }
    // Only a method or class right after the comment stays with it.
    if (!asKind<MethodC>(object) && !asKind<ClassC>(object)) m_afterComment = false;
    if (false) {
    } else if (StatementC* statement = asKind<StatementC>(object)) {
        formatStatement(statement);
    } else if (VariableC* variable = asKind<VariableC>(object)) {
        writeVariableStatement(variable);
    } else if (ObjectBlock* block = asKind<ObjectBlock>(object)) {
        formatBlock(block);
    } else if (!asKind<ObjectPoolC>(object)) {
        writeValue(object);
    }
}

void FormaterCode::formatStatement(StatementC* statement) {
    if (asKind<BlockEndC>(statement)) {
        // The brace that closes a block opened before its region.
        m_writer.writeLine("}");
    } else if (ExpressionC* expression = asKind<ExpressionC>(statement)) {
        writeExpressionStatement(expression);
    } else if (DefinePre* define = asKind<DefinePre>(statement)) {
        writeMacro(define);
    } else if (PreprocessorC* directive = asKind<PreprocessorC>(statement)) {
        writeDirectiveLine(directive);
    } else if (ImportStatementC* import = asKind<ImportStatementC>(statement)) {
        writeImport(import);
    } else if (KeywordExpressionStatementC* keyword = asKind<KeywordExpressionStatementC>(statement)) {
        writeKeywordExpressionStatement(keyword);
    } else if (EnumC* enumeration = asKind<EnumC>(statement)) {
        writeEnum(enumeration);
    } else {
        writeStatementLine(statement);
    }
}

void FormaterCode::formatBlock(ObjectBlock* block) {
    if (ConditionalC* conditional = asKind<ConditionalC>(block)) {
        writeConditional(conditional);
    } else if (MethodC* method = asKind<MethodC>(block)) {
        if (method->m_declarationOnly)
            writeMethodDeclaration(method);
        else
            writeMethod(method);
    } else if (InterfaceC* interface = asKind<InterfaceC>(block)) {
        writeInterface(interface);
    } else if (ClassC* cls = asKind<ClassC>(block)) {
        writeClass(cls);
    } else if (asKind<BlockC>(block) || asKind<AsmBlockC>(block)) {
        writeNamedBlock(block);
    } else if (asKind<ExternCBlockC>(block)) {
        writeExternBlock(block);
    } else if (asKind<BlockIfPre>(block)) {
        writeConditionalRegion(block);
    } else {
        writeOtherBlock(block);
    }
}

namespace {

bool holdsBlockEnd(ObjectBlock* block);

// A namespace or 'extern "C"' block closed by a brace inside a region of
// its own ("#if ... } // namespace ... namespace std { ... #endif"): that
// brace was written with the region.
bool closedInItsRegion(ObjectBlock* block) {
    if (!asKind<NamespaceC>(block) && !asKind<ExternCBlockC>(block)) return false;
    if (asKind<ClassC>(block)) return false;
    for (int i = 0; i < block->getChildCount(); ++i)
        if (auto* region = asKind<BlockIfPre>(block->getChild(i)); region && holdsBlockEnd(region)) return true;
    return false;
}

}  // namespace

void FormaterCode::writeBlockEnd(ObjectBlock* block, const char* text) {
    if (m_openBlocks.erase(block) == 0 && !closedInItsRegion(block)) m_writer.writeLine(text);
}

// 'extern "C" { ... }'; its declarations keep the level of the file.
void FormaterCode::writeExternBlock(ObjectBlock* block) {
    m_writer.write(block->toString());
    m_writer.writeUnwrapped("{", true);
    m_writer.newLine();
    formatGroup(block->m_objects);
    writeBlockEnd(block, "}");
}

namespace {

bool holdsBlockEnd(ObjectBlock* block) {
    for (int i = 0; i < block->getChildCount(); ++i) {
        Object* child = block->getChild(i);
        if (asKind<BlockEndC>(child)) return true;
        if (auto* directive = asKind<BlockPre>(child); directive && directive->m_defBlock && !asKind<DefinePre>(child))
            if (holdsBlockEnd(directive->m_defBlock)) return true;
        if (auto* nested = asKind<BlockIfPre>(child); nested && holdsBlockEnd(nested)) return true;
    }
    return false;
}

}  // namespace

void FormaterCode::writeConditionalRegion(ObjectBlock* region) {
    int endif = -1;
    for (int i = 0; i < region->getChildCount() && endif < 0; ++i)
        if (asKind<EndifPre>(region->getChild(i))) endif = i;
    bool continues = endif >= 0 && endif + 1 < region->getChildCount();
    // The parser goes on past "#endif" for the branches whose block ended
    // open. A model read back from an archive keeps no ends: its first
    // branch's block is taken as the open one.
    std::vector<ObjectBlock*> opened;
    ObjectBlock* firstBlock = nullptr;
    bool firstBranch = true;
    for (int i = 0; continues && i < endif; ++i) {
        auto* branch = asKind<ConditionalPre>(region->getChild(i));
        ObjectBlockPre* code = branch ? branch->m_defBlock : nullptr;
        int count = code ? code->getChildCount() : 0;
        auto* last = count > 0 ? asKind<ObjectBlock>(code->getChild(count - 1)) : nullptr;
        // A region of its own is no block that code goes on to fill.
        if (asKind<ObjectBlockPre>(last)) last = nullptr;
        if (last && firstBranch) firstBlock = last;
        // Blocks opened inside it and left open with it ("namespace n {
        // extern "C" {") are closed where it is.
        if (last && last->m_endState == ObjectBlock::kEndedOpen) {
            opened.push_back(last);
            for (ObjectBlock* inner : blocksOpenWithin(last)) opened.push_back(inner);
        }
        if (branch) firstBranch = false;
    }
    if (opened.empty() && firstBlock) opened.push_back(firstBlock);
    for (ObjectBlock* block : opened) m_openBlocks.insert(block);
    formatGroup(region->m_objects);
    for (ObjectBlock* block : opened) m_openBlocks.erase(block);
    bool closedInside = false;
    for (int i = endif + 1; continues && i < region->getChildCount() && !closedInside; ++i) {
        Object* child = region->getChild(i);
        closedInside = asKind<BlockEndC>(child) || (asKind<BlockIfPre>(child) && holdsBlockEnd(static_cast<ObjectBlock*>(child)));
    }
    if (!opened.empty() && !closedInside) m_writer.writeLine("}");
}

// A statement kept as its tokens that ends with its block ("switch (k)
// { ... }") takes no ";".
void FormaterCode::writeExpressionStatement(ExpressionC* expression) {
    writeExpression(expression, false);
    auto* tokens = asKind<UnknownExpressionC>(expression);
    TokenArray* group = tokens ? tokens->m_tokens.getTokenGroup() : nullptr;
    bool block = group && group->size() > 1 && group->getType() == 0 && group->getLast().isOperator(OperatorId::kCloseBrace);
    if (!block) writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

void FormaterCode::writeKeywordExpressionStatement(KeywordExpressionStatementC* statement) {
    m_writer.write(statement->getName());
    if (statement->m_expression) {
        m_writer.ensureSpace();
        writeExpression(statement->m_expression, false);
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

void FormaterCode::writeVariableStatement(VariableC* variable) {
    writeVariable(variable);
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// A directive stands on a line of its own, as the source has it when the
// line was read, else as its text form.
void FormaterCode::writeDirectiveLine(PreprocessorC* directive) {
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    String source = directive->getSourceText();
    m_writer.writeLine(source.isEmpty() ? directive->toString() : source);
}

// A definition read from source is written as its line, then the comments
// that stood on it.
bool FormaterCode::writeMacroAsRead(DefinePre* define) {
    String source = define->getSourceText();
    if (source.isEmpty()) return false;
    int saved = m_writer.setIndent(0);
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    m_writer.writeLine(source);
    SmartObject<VectorObject> children = define->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        if (auto* comment = asKind<ObjectComment>(static_cast<Object*>(children->get(i)))) writeComment(comment);
    m_writer.setIndent(saved);
    return true;
}

// A macro is written at the left margin. A body of several statements
// continues the "#define" line with a blank and a backslash on every line
// and ends with an empty line; a single statement follows on the same line,
// and a line that wraps continues with a backslash too.
void FormaterCode::writeMacro(DefinePre* define) {
    if (writeMacroAsRead(define)) return;
    int saved = m_writer.setIndent(0);
    m_writer.setLineSuffix(String());
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    m_writer.setLineSuffix(String::borrowConstant(" \\"));
    m_writer.write(define->toString());
    SmartObject<VectorObject> children = define->getChildren();
    int count = children ? children->size() : 0;
    if (count > 1) {
        m_writer.setLineSuffix(String::borrowConstant(" \\"));
        m_writer.newLine();
        if (options().m_indentMacroBody) m_writer.indent();
        formatChildren(children);
        if (options().m_indentMacroBody) m_writer.unindent();
        m_writer.setLineSuffix(String());
        m_writer.newLine();
    } else if (count == 1) {
        Object* child = static_cast<Object*>(children->get(0));
        if (child) m_writer.writeSeparated(child->toString(), ' ');
        m_writer.setLineSuffix(String());
        m_writer.newLine();
    } else {
        m_writer.setLineSuffix(String());
        m_writer.newLine();
    }
    m_writer.setIndent(saved);
}

// "enum Name { ... };"; with a tag, the typedef form "typedef enum tag
// { ... } Name;" it was read from, so that uses of either name still
// compile.
void FormaterCode::writeEnum(EnumC* enumeration) {
    bool typedefForm = enumeration->m_tag.isValid() || (enumeration->m_typedefForm && enumeration->m_name.isValid());
    if (typedefForm) m_writer.write("typedef ");
    m_writer.write("enum");
    Token head = typedefForm ? enumeration->m_tag : enumeration->m_name;
    if (head.isValid()) {
        m_writer.write(" ");
        writeToken(enumeration->m_d, head);
    }
    m_writer.newLine();
    m_writer.writeLine("{");
    m_writer.indent();
    int count = enumeration->getValueCount();
    for (int i = 0; i < count; ++i) {
        writeEnumDirectives(enumeration, 2 * i, 2 * i);
        writeToken(enumeration->m_d, enumeration->getValueName(i));
        if (ExpressionC* value = enumeration->getValue(i)) {
            m_writer.ensureSpace();
            m_writer.writeRaw("=");
            writeEnumDirectives(enumeration, 2 * i + 1, 2 * i + 1);
            m_writer.ensureSpace();
            writeExpression(value, false);
        }
        m_writer.writeLine(",");
    }
    writeEnumDirectives(enumeration, 2 * count, INT32_MAX);
    m_writer.unindent();
    m_writer.write("}");
    if (typedefForm && enumeration->m_name.isValid()) {
        m_writer.write(" ");
        writeToken(enumeration->m_d, enumeration->m_name);
    }
    m_writer.writeLine(";");
}

// The directives that stood at the places from first to last, each on a
// line of its own; true when one was written.
bool FormaterCode::writeEnumDirectives(EnumC* enumeration, int first, int last) {
    bool written = false;
    for (int i = 0; i < enumeration->getDirectiveCount(); ++i) {
        int place = enumeration->getDirectivePlace(i);
        if (place < first || place > last) continue;
        auto* directive = asKind<PreprocessorC>(enumeration->getDirective(i));
        if (!directive) continue;
        if (m_writer.getLineLength() > 0) m_writer.newLine();
        int saved = m_writer.setIndent(0);
        writeDirectiveLine(directive);
        m_writer.setIndent(saved);
        written = true;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Blocks

void FormaterCode::writeNamedBlock(ObjectBlock* block) { writeBracedBlock(block->toString(), block); }

void FormaterCode::writeBracedBlock(const String& heading, ObjectBlock* block) {
    const FormatOptions& o = options();
    m_writer.write(heading);
    if (o.m_blockBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeBlockBrace);
    m_writer.newLine();
    m_writer.indent();
    formatGroup(block->m_objects);
    m_writer.unindent();
    writeBlockEnd(block, "}");
}

void FormaterCode::writeOtherBlock(ObjectBlock* block) {
    if (block->hasChildren())
        formatGroup(block->m_objects);
    else
        writeObjectLine(block);
}

// A statement that declares a name in the enclosing block.
static bool isDeclaration(Object* statement) {
    return asKind<VariableStatementC>(statement) || asKind<VariableC>(statement) || asKind<TypedefStatementC>(statement) ||
           asKind<EnumC>(statement) || asKind<BlockC>(statement);
}

void FormaterCode::writeConditional(ConditionalC* conditional) {
    const FormatOptions& o = options();
    writeConditionalHead(conditional);
    ObjectBlock* body = conditionalBody(conditional);
    int count = body->getChildCount();
    if (count == 0) {
        m_writer.writeLine("{}");
    } else {
        // try, catch and finally take a block whatever its size. So does a
        // body that is itself a control statement: without braces an else
        // after it would belong to an if inside it.
        // A body of comments alone is no statement: it keeps its braces too.
        // So does a lone declaration, which Java and C take only in a block;
        // not a case's, whose scope runs on to the next cases.
        Object* only = body->getChild(0);
        bool braces = o.m_bracesForSingleStatement || count > 1 || asKind<TryC>(conditional) ||
                      asKind<CatchC>(conditional) || asKind<FinallyC>(conditional) || asKind<ConditionalC>(only) ||
                      asKind<ObjectComment>(only) || (isDeclaration(only) && !asKind<SwitchCaseC>(conditional)) ||
                      (bracesLoneStatement(only) && !asKind<SwitchCaseC>(conditional));
        if (braces) {
            if (o.m_conditionBraceOnNewLine) m_writer.newLine();
            m_writer.writeUnwrapped("{", o.m_spaceBeforeConditionBrace);
        }
        m_writer.newLine();
        m_writer.indent();
        formatGroup(body->m_objects);
        m_writer.unindent();
        if (braces) m_writer.writeLine("}");
    }
    if (asKind<DoLoopC>(conditional)) writeDoLoopTail(conditional);
}

void FormaterCode::writeConditionalHead(ConditionalC* conditional) {
    m_writer.write(conditional->getKeyword());
    if (options().m_spaceAfterConditionKeyword) m_writer.write(" ");
    m_writer.alignContinuation();
    if (asKind<DefaultCaseC>(conditional)) {
        m_writer.writeRaw(":");
    } else if (SwitchCaseC* switchCase = asKind<SwitchCaseC>(conditional)) {
        // The value as the language's expression writer writes it.
        m_writer.ensureSpace();
        writeExpression(switchCase->m_condition, false);
        m_writer.writeRaw(":");
    } else if (ForLoopC* loop = asKind<ForLoopC>(conditional)) {
        writeOperator(OperatorId::kOpenParen);
        if (isRangeHead(loop)) {
            writeExpression(static_cast<ExpressionC*>(loop->m_initStatement), false);
        } else {
            // The parts as the language's writers write them: a declared
            // variable with its type as the language spells it.
            writeLoopStart(loop->m_initStatement);
            writeOperator(OperatorId::kSemicolon);
            writeExpression(loop->m_condition, false);
            writeOperator(OperatorId::kSemicolon);
            writeStepList(loop->m_endExpression);
        }
        writeOperator(OperatorId::kCloseParen);
    } else if (asKind<TryC>(conditional) && conditional->m_condition) {
        // "try (resources)".
        writeOperator(OperatorId::kOpenParen);
        writeExpression(conditional->m_condition, false);
        writeOperator(OperatorId::kCloseParen);
    } else if (asKind<DoLoopC>(conditional) || asKind<ElseConditionalC>(conditional) || asKind<TryC>(conditional) ||
               asKind<FinallyC>(conditional)) {
        // The keyword alone.
    } else if (CatchC* handler = asKind<CatchC>(conditional)) {
        writeOperator(OperatorId::kOpenParen);
        if (handler->m_var) writeCaughtVariable(handler->m_var);
        writeOperator(OperatorId::kCloseParen);
    } else {
        writeOperator(OperatorId::kOpenParen);
        writeExpression(conditional->m_condition, false);
        writeOperator(OperatorId::kCloseParen);
    }
}

void FormaterCode::writeCaughtVariable(VariableC* variable) { m_writer.writeRaw(variable->toString()); }

// A loop over a range keeps its head as the tokens it was read from.
bool FormaterCode::isRangeHead(ForLoopC* loop) {
    auto* head = asKind<UnknownExpressionC>(loop->m_initStatement);
    TokenArray* tokens = head ? head->m_tokens.getTokenGroup() : nullptr;
    if (!tokens || loop->m_condition || loop->m_endExpression) return false;
    for (int i = 0; i < tokens->size(); ++i)
        if (tokens->at(i).isOperator(OperatorId::kColon)) return true;
    return false;
}

// "i++, j--": the steps of a loop, each as a statement of its own would
// read (an expression in parentheses is none in Java).
void FormaterCode::writeStepList(ExpressionC* steps) {
    // A list is as long as its source: its links are walked with a list
    // of what is left to write, not a call per step.
    struct Pending {
        ExpressionC* expression;
        bool separator;
    };
    std::vector<Pending> pending{{steps, false}};
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        if (next.separator) {
            m_writer.writeRaw(", ");
            continue;
        }
        auto* list = asKind<BinaryExpressionC>(next.expression);
        if (list && list->m_operator.isOperator(OperatorId::kComma)) {
            pending.push_back({list->m_right, false});
            pending.push_back({nullptr, true});
            pending.push_back({list->m_left, false});
        } else if (next.expression) {
            writeExpression(next.expression, false);
        }
    }
}

// A declaration, a variable, an expression or the tokens the reader kept.
void FormaterCode::writeLoopStart(Object* start) {
    if (!start) return;
    auto* declaration = asKind<VariableStatementC>(start);
    VariableC* variable = declaration ? declaration->m_var : asKind<VariableC>(start);
    auto* initialised = asKind<VariableInitializerC>(start);
    if (variable && (!declaration || initialised || declaration->getClass() == &VariableStatementC::s_class)) {
        writeVariable(variable);
        if (initialised && initialised->m_exp) {
            m_writer.writeRaw(" = ");
            writeExpression(initialised->m_exp, false);
        }
    } else if (auto* expression = asKind<ExpressionC>(start)) {
        writeExpression(expression, false);
    } else {
        m_writer.write(start->toString());
    }
}

void FormaterCode::writeDoLoopTail(ConditionalC* conditional) {
    m_writer.write(CodeKeyword::getName(KeywordId::kWhile));
    if (options().m_spaceAfterConditionKeyword) m_writer.write(" ");
    writeOperator(OperatorId::kOpenParen);
    writeExpression(conditional->m_condition, false);
    writeOperator(OperatorId::kCloseParen);
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// ---------------------------------------------------------------------------
// Parameter lists and template prefixes

// Destructors have no return type either: "void ~Foo()" would not compile.
bool FormaterCode::writesVoid(const MethodC* method) {
    return !method->m_returnType && !method->m_constructor && !method->m_destructor;
}

void FormaterCode::writeParameters(MethodC* method) {
    m_writer.alignContinuation();
    writeParameterList(method, false);
}

void FormaterCode::writeParameterList(MethodC* method, bool namesOnly) {
    const FormatOptions& o = options();
    int count = method->getParameterCount();
    const int first = std::min(firstWrittenParameter(method), count);
    if (count == first) {
        m_writer.writeUnwrapped("()", o.m_spaceBeforeParams);
        return;
    }
    m_writer.writeUnwrapped(o.m_spaceInsideParams ? "( " : "(", o.m_spaceBeforeParams);
    for (int i = first; i < count; ++i) {
        VariableC* parameter = method->m_params->getParameter(i);
        if (parameter && namesOnly) {
            m_writer.write(parameter->m_name);
        } else if (parameter) {
            if (parameter->m_const || parameter->m_final) {
                m_writer.writeSpaced(CodeKeyword::getName(constantKeyword()));
                m_writer.ensureSpace();
            }
            writeDeclarator(parameter->m_type, parameter->m_name, true);
        }
        if (i + 1 < count)
            m_writer.writeRaw(o.m_spaceAfterParamComma ? ", " : ",");
        else
            writeOperator(OperatorId::kCloseParen);
    }
}

void FormaterCode::writeDeclarator(TypeBase* type, const String& name, bool parameter) {
    writeType(type);
    if (parameter)
        m_writer.writeUnwrapped(name, true);
    else
        m_writer.writeSpaced(name);
}

// The line is indented when it is finished, so the initializers stand at
// the method's level unless they wrap.
void FormaterCode::writeInitializers(MethodC* method) {
    if (method->m_initializers.getCount() == 0) return;
    const FormatOptions& o = options();
    if (o.m_initializersOnNewLine) m_writer.newLine();
    if (o.m_indentInitializers) {
        m_writer.indent();
        m_writer.write(":");
    } else {
        m_writer.writeWrapped(":", o.m_spaceAroundInitializerColon);
    }
    if (method->m_d) m_writer.writeWrapped(method->m_d->toString(method->m_initializers), o.m_spaceAroundInitializerColon);
    if (o.m_indentInitializers) m_writer.unindent();
}

void FormaterCode::writeMethodBody(MethodC* method) {
    const FormatOptions& o = options();
    if (o.m_methodBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeMethodBrace);
    m_writer.newLine();
    if (method->hasChildren()) {
        m_writer.indent();
        formatGroup(method->m_objects);
        m_writer.unindent();
    }
    writeBlockEnd(method, "}");
}

void FormaterCode::writeClassHead(ClassC* cls, const String& keyword) {
    m_writer.writeSpaced(cls->getQualifiersString());
    m_writer.writeSpaced(keyword);
    m_writer.writeSpaced(cls->getOtherString());
    m_writer.writeSpaced(cls->getName());
}

void FormaterCode::writeArrayDimensions(DataTypeC* type) {
    TokenDictionary* dictionary = type->getDictionary();
    for (int i = 0; i < type->m_arrays.getCount(); ++i) {
        Token bound = type->m_arrays.get(i);
        if (bound.isOperator(OperatorId::kBrackets)) {
            m_writer.writeRaw("[]");
        } else {
            m_writer.writeRaw("[");
            if (dictionary) m_writer.writeRaw(dictionary->toString(bound));
            m_writer.writeRaw("]");
        }
    }
}

String FormaterCode::templateArgumentText(TemplateClassC* templateClass, TemplateArgumentC* argument) {
    return argument->toString(templateClass->m_d);
}

void FormaterCode::writeTemplatePrefix(TemplateClassC* templateClass) {
    const FormatOptions& o = options();
    m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kTemplate));
    m_writer.writeRaw("<");
    const ObjectGroup& arguments = templateClass->m_templateArguments->m_arguments;
    for (int i = 0; i < arguments.size(); ++i) {
        TemplateArgumentC* argument = asKind<TemplateArgumentC>(arguments.get(i));
        String text = argument ? templateArgumentText(templateClass, argument) : String();
        if (i == 0) {
            m_writer.writeWrapped(text, o.m_spaceAfterTemplateOpen);
        } else {
            m_writer.writeUnwrapped(",", o.m_spaceBeforeTemplateComma);
            m_writer.writeWrapped(text, o.m_spaceAfterTemplateComma);
        }
    }
    m_writer.writeUnwrapped(">", o.m_spaceBeforeTemplateClose);
    if (o.m_templateOnOwnLine) m_writer.newLine();
}

// ---------------------------------------------------------------------------
// Values

bool FormaterCode::isDataValue(Object* object) {
    static const char* const kValueClasses[] = {
        "ObjectString", "ObjectProp", "ObjectBinary", "ObjectReference", "Number",
        "Boolean",      "Character",  "ObjectVector", "VectorObject",
    };
    for (const char* name : kValueClasses) {
        if (isKindOfClassNamed(object, name)) return true;
    }
    return false;
}

void FormaterCode::writeValue(Object* object) {
    if (isDataValue(object)) return;
    if (ObjectFields* fields = asKind<ObjectFields>(object)) {
        formatFields(fields);
    } else if (ObjectAggregate* aggregate = asKind<ObjectAggregate>(object)) {
        // An aggregate is written as the object it stands for.
        if (Object* target = aggregate->getAggregate()) writeObjectLine(target);
    } else {
        writeForeignObject(object);
    }
}
