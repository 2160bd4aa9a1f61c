// Writes a tree of the source code model, or a data object's field table,
// as Java source. Constants carry the keyword "const" and declared
// exceptions a "throw" clause, as the model's readers expect to see them.
#pragma once

#include "codemodel/Formatter.h"

class ClassC;
class DataTypeC;
class InterfaceC;

class FormaterJava : public FormaterCode {
    LARK_DECLARE_CLASS(FormaterJava)
public:
    FormaterJava() {}

    void formatObject(Object* object) override;

    // "RectangleOb" is Rectangle and "jlong" long; other names map to
    // themselves.
    static String mapTypeName(const String& name);

protected:
    const FormatOptions& options() const override { return m_options; }
    void writeType(TypeBase* type) override;
    void writeVariable(VariableC* variable) override;
    bool writeOwnExpression(ExpressionC* expression) override;

    void writeImport(StatementC* import) override;
    void writeMethodDeclaration(MethodC* method) override;
    void writeMethod(MethodC* method) override;
    void writeInterface(InterfaceC* interface) override;
    void writeClass(ClassC* cls) override;
    void writeClassOpening(ClassC* cls);
    void writeClassBody(ClassC* cls);

    void writeDataType(DataTypeC* type);
    void writeMethodSignature(MethodC* method);

    FormatOptions m_options;
};

// Registers the Java formatter's class.
void registerFormaterJavaClasses();
