// Formatters write an object tree (the source code model, or a data
// object's field table) as source text through one CodeWriter. Formater is
// the base that other text generators share; FormaterCode holds the layout
// options' meaning and every writing rule the Java and C++ formatters have
// in common: blocks, control flow, parameter lists, template prefixes,
// enumerations, macros, comments and expressions.
#pragma once

#include <unordered_set>
#include <vector>

#include "codemodel/CodeWriter.h"
#include "core/Class.h"
#include "token/Token.h"

class ClassC;
class ConditionalC;
class DataTypeC;
class DefinePre;
class EnumC;
class ExpressionC;
class ForLoopC;
class InterfaceC;
class KeywordExpressionStatementC;
class MethodC;
class ObjectBlock;
class ObjectComment;
class ObjectFields;
class ObjectFileC;
class ObjectGroup;
class PreprocessorC;
class StatementC;
class TemplateArgumentC;
class TemplateClassC;
class TokenDictionary;
class TypeBase;
class VariableC;
class VectorObject;

// Layout flags, fixed at construction: the defaults are the layout the
// formatters produce.
struct FormatOptions {
    bool m_spaceInsideParams = false;
    bool m_spaceAfterParamComma = true;
    bool m_spaceBeforeParams = false;
    bool m_templateOnOwnLine = true;
    bool m_spaceBeforeTemplateComma = false;
    bool m_spaceAfterTemplateComma = true;
    bool m_spaceAfterTemplateOpen = false;
    bool m_spaceBeforeTemplateClose = false;
    bool m_classBraceOnNewLine = true;
    bool m_spaceBeforeClassBrace = true;
    bool m_blockBraceOnNewLine = true;
    bool m_spaceBeforeBlockBrace = true;
    bool m_conditionBraceOnNewLine = true;
    bool m_bracesForSingleStatement = false;
    bool m_spaceAfterConditionKeyword = true;
    bool m_spaceBeforeConditionBrace = true;
    bool m_methodBraceOnNewLine = true;
    bool m_newLineBeforeMethod = true;
    bool m_initializersOnNewLine = true;
    bool m_spaceAroundInitializerColon = true;
    bool m_indentInitializers = true;
    bool m_spaceBeforeMethodBrace = false;
    bool m_indentMacroBody = true;
};

class Formater : public CodeObject {
    LARK_DECLARE_CLASS(Formater)
public:
    Formater() {}

    // Writes the object to the stream; the bare base writes nothing.
    virtual bool format(Object* object, OutputStream* output);

    CodeWriter& getWriter() { return m_writer; }

protected:
    CodeWriter m_writer;
};

class FormaterCode : public Formater {
    LARK_DECLARE_CLASS(FormaterCode)
public:
    FormaterCode() {}

    // Binds the stream, starts at indentation 0 and writes the object. The
    // stream is neither flushed nor is an unfinished line ended.
    bool format(Object* object, OutputStream* output) override;
    // Writes one object and everything below it; never null.
    virtual void formatObject(Object* object);

    // The access keyword of a scope: 0 and 1 "public", 2 "protected",
    // 3 "private", empty otherwise.
    static String scopeKeyword(int scope);

protected:
    virtual const FormatOptions& options() const;
    // The language's writers that the shared rules call back.
    virtual void writeType(TypeBase* type) {}
    virtual void writeVariable(VariableC* variable) {}
    // The parameter of a catch: its text as the model holds it.
    virtual void writeCaughtVariable(VariableC* variable);
    // A declared name with its type; a parameter's name does not wrap.
    virtual void writeDeclarator(TypeBase* type, const String& name, bool parameter);
    // The keyword of a parameter that may not change: "const" in C++.
    virtual int constantKeyword() const;
    // The language's own expression kind; true when it wrote the expression.
    virtual bool writeOwnExpression(ExpressionC* expression) { return false; }
    // The block whose children a control-flow construct controls.
    virtual ObjectBlock* conditionalBody(ConditionalC* conditional);
    virtual void writeImport(StatementC* import) {}
    virtual void writeMethodDeclaration(MethodC* method) {}
    // A method with its body.
    virtual void writeMethod(MethodC* method) {}
    virtual void writeInterface(InterfaceC* interface) {}
    virtual void writeClass(ClassC* cls) {}

    // The dispatch both formatters share: comments, statements, variables,
    // blocks, then values. The file's object pool stands among a file's
    // children but is no source, so it writes nothing.
    void dispatchObject(Object* object);
    virtual void formatStatement(StatementC* statement);
    void formatBlock(ObjectBlock* block);

    void writeKeyword(int id);
    void writeOperator(int id);
    void writeToken(TokenDictionary* dictionary, const Token& token);
    void writeObjectLine(Object* object);
    // A line for an object the source model has no form for (a machine
    // instruction kept as it was): by default its text as it stands.
    virtual void writeForeignObject(Object* object) { writeObjectLine(object); }
    void writeStatementLine(StatementC* statement);
    void formatFields(ObjectFields* fields);
    void formatGroup(const ObjectGroup& group);
    void formatChildren(VectorObject* children);
    void formatChildrenOf(Object* block);
    void writeComment(ObjectComment* comment);
    void writeExpression(ExpressionC* expression, bool parenthesize);
    // A kind the language writes as an operand followed by more ("i ++",
    // "a[i]"): true, with the operand (null when it has none) and whether
    // it takes parentheses. Such chains are as long as their source, so
    // they are written by steps, not by a call per link.
    virtual bool leadingOperand(ExpressionC* expression, ExpressionC*& operand, bool& parenthesize) { return false; }
    // What such an expression writes after its leading operand.
    virtual void writeAfterLeadingOperand(ExpressionC* expression) {}
    // True when the left operand of a chain of one operator ("a + b + c")
    // is written without parentheses of its own.
    virtual bool writesChainsBare() const { return false; }
    // True when the lone statement of a conditional other than a case is
    // written in braces all the same (beside those every language braces).
    virtual bool bracesLoneStatement(Object* statement) const { return false; }

    void writeExpressionStatement(ExpressionC* expression);
    void writeKeywordExpressionStatement(KeywordExpressionStatementC* statement);
    void writeVariableStatement(VariableC* variable);
    void writeMacro(DefinePre* define);
    bool writeMacroAsRead(DefinePre* define);
    void writeDirectiveLine(PreprocessorC* directive);
    void writeEnum(EnumC* enumeration);
    bool writeEnumDirectives(EnumC* enumeration, int first, int last);
    void writeNamedBlock(ObjectBlock* block);
    // The block's objects in braces after a heading.
    void writeBracedBlock(const String& heading, ObjectBlock* block);
    void writeConditional(ConditionalC* conditional);
    void writeOtherBlock(ObjectBlock* block);
    // A conditional region whose branches open a block that the code after
    // its "#endif" goes on to fill: each branch writes the block's opening
    // only, and the block is closed where the source closes it.
    void writeConditionalRegion(ObjectBlock* region);
    void writeBlockEnd(ObjectBlock* block, const char* text);
    void writeExternBlock(ObjectBlock* block);
    // A method without a return type is void, except constructors and
    // destructors.
    static bool writesVoid(const MethodC* method);
    void writeParameters(MethodC* method);
    // "()" or the parameters in parentheses: declared (const, type and
    // name), or by name alone.
    void writeParameterList(MethodC* method, bool namesOnly);
    // The parameters before this one are the compiler's, not the source's.
    virtual int firstWrittenParameter(const MethodC* method) const { return 0; }
    // A constructor's initializer list, when it has one.
    void writeInitializers(MethodC* method);
    // The braces of a method definition with its statements between them.
    void writeMethodBody(MethodC* method);
    // Qualifiers, the kind keyword, further head tokens and the name.
    void writeClassHead(ClassC* cls, const String& keyword);
    // "[]" for a dimension without bound, else the bound in brackets.
    void writeArrayDimensions(DataTypeC* type);
    void writeTemplatePrefix(TemplateClassC* templateClass);
    // One argument of a template's prefix as written between its brackets.
    virtual String templateArgumentText(TemplateClassC* templateClass, TemplateArgumentC* argument);
    // Data values with no source form write nothing; a field table is
    // written field by field; anything else as its text line.
    void writeValue(Object* object);
    // Values that have no source form.
    static bool isDataValue(Object* object);

    // Blocks whose closing brace another place writes.
    std::unordered_set<const ObjectBlock*> m_openBlocks;
    // The source file the object being written was read from, which knows
    // where its members stood and keeps some declarations as their source;
    // null for a model that was not read from source (a compiled class, an
    // archive).
    ObjectFileC* m_sourceFile = nullptr;
    // The last object written was a comment: the method or class that
    // follows keeps it on the line before, without an empty line between.
    bool m_afterComment = false;
    bool takeAfterComment() {
        bool after = m_afterComment;
        m_afterComment = false;
        return after;
    }

private:
    static bool isRangeHead(ForLoopC* loop);
    void writeStepList(ExpressionC* steps);
    void writeLoopStart(Object* start);
    void writeConditionalHead(ConditionalC* conditional);
    void writeDoLoopTail(ConditionalC* conditional);
    struct ExpressionStep;
    void startExpression(ExpressionC* expression, bool parenthesize, std::vector<ExpressionStep>& steps);
    void continueExpression(const ExpressionStep& step, std::vector<ExpressionStep>& steps);
};

// True when the object's class, or a class it derives from, has the name:
// for kinds of other subsystems that this one only recognises.
bool isKindOfClassNamed(Object* object, const char* className);
