// Writes a tree of the source code model, or a data object's field table,
// as Java source that javac takes: constants and final parameters carry
// "final", declared exceptions a "throws" clause, constructors no return
// type, fields their initialisers, static fields their bare names, and
// methods their static, final and synchronized modifiers.
#pragma once

#include <map>
#include <vector>

#include "codemodel/Formatter.h"

class BlockC;
class CallExpressionC;
class ClassC;
class DataTypeC;
class InterfaceC;
class LambdaC;
class VariableConstructorC;

class FormaterJava : public FormaterCode {
    LARK_DECLARE_CLASS(FormaterJava)
public:
    FormaterJava() {}

    void formatObject(Object* object) override;

    // "RectangleOb" is Rectangle and "jlong" long; other names map to
    // themselves.
    static String mapTypeName(const String& name);
    // The access keyword of a scope: none for the package's own access.
    static String accessKeyword(int scope);

protected:
    const FormatOptions& options() const override { return m_options; }
    void writeType(TypeBase* type) override;
    void writeVariable(VariableC* variable) override;
    void writeCaughtVariable(VariableC* variable) override;
    bool writeOwnExpression(ExpressionC* expression) override;
    bool leadingOperand(ExpressionC* expression, ExpressionC*& operand, bool& parenthesize) override;
    void writeAfterLeadingOperand(ExpressionC* expression) override;
    // javac joins the adjacent string literals of a chain of '+' that
    // stands without parentheses, not of one in parentheses: a chain is
    // written as its source has it.
    bool writesChainsBare() const override { return true; }
    bool bracesLoneStatement(Object* statement) const override;
    void formatStatement(StatementC* statement) override;
    void writeConstructedVariable(VariableConstructorC* constructed);
    int constantKeyword() const override;

    void writeImport(StatementC* import) override;
    void writeMethodDeclaration(MethodC* method) override;
    void writeMethod(MethodC* method) override;
    void writeInterface(InterfaceC* interface) override;
    void writeClass(ClassC* cls) override;
    void writeClassOpening(ClassC* cls);
    void writeClassBody(ClassC* cls);
    int writeEnumConstants(ClassC* cls);
    static CallExpressionC* enumConstantCall(Object* child);
    void writeAnonymousBody(BlockC* body);
    int firstWrittenParameter(const MethodC* method) const override;

    void writeDataType(DataTypeC* type);
    void writeMethodSignature(MethodC* method);
    void writeThrowsClause(MethodC* method);
    void writeTypeParameters(MethodC* method);
    // A constructor is named as its class and has no return type.
    bool isConstructor(const MethodC* method) const;
    // Access keyword and "static" of a class, as Java spells them.
    void writeClassModifiers(ClassC* cls);
    static bool isAnnotationType(ClassC* cls);
    bool writeCreation(ExpressionC* expression);
    int writeElementBase(TypeBase* element);
    void writeConstructorTypeArguments(CallExpressionC* constructor);
    void writeIndex(Object* index);
    // A lambda or method reference in its form, cast to its interface;
    // false for one written as its call site's call.
    bool writeLambda(LambdaC* lambda);
    void writeLambdaParameters(LambdaC* lambda, const std::vector<String>& names);
    void writeLambdaBody(LambdaC* lambda, const std::vector<String>& names);
    void writeAdaptedCall(LambdaC* lambda, const std::vector<String>& names);
    // The name a local or parameter is written by: within a lambda's
    // statements, its method's parameters that took captured values are
    // the locals captured, and its other names take the lambda's number,
    // so that none hides a local of the method around it.
    String localName(VariableC* variable) const;

    FormatOptions m_options;
    // Inside a method body variables are locals: they have no access
    // keyword.
    int m_methodDepth = 0;
    // The method depth of the members of the record being written, which
    // the reader holds as a method whose body is the record's: a field
    // there may be static.
    int m_recordMemberDepth = -1;
    // The class whose members are being written, for its constructors.
    String m_className;
    // The lambdas whose statements are being written, innermost last.
    struct LambdaScope {
        const MethodC* target;
        std::map<const VariableC*, String> names;
        String suffix;
    };
    std::vector<LambdaScope> m_lambdas;
    int m_lambdaCount = 0;
    // Lambdas nested deeper are written as their calls.
    static constexpr size_t kMaxLambdaDepth = 64;
};

// Registers the Java formatter's class.
void registerFormaterJavaClasses();
