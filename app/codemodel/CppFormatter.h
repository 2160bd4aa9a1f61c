// Writes a tree of the source code model, or a data object's field table,
// as C++ for the program's class system: classes get access sections,
// out-of-class method definitions and, for classes of Java models, the
// interface-map macros; Java type names become their class-system
// counterparts and class types of Java models become pointers.
#pragma once

#include <vector>

#include "codemodel/Formatter.h"

class BlockPre;
class DefinePre;
class ClassC;
class DataTypeC;
class HashTable;
class InterfaceC;
class ObjectFileC;
class StructC;
class TypedefStatementC;
class LabelStatementC;
class VariableInitializerC;
class VariableStatementC;

class FormaterCpp : public FormaterCode {
    LARK_DECLARE_CLASS(FormaterCpp)
public:
    FormaterCpp() : m_interfaceMacros(false), m_writtenBlocks(nullptr), m_pNamedByStruct(nullptr) {}
    ~FormaterCpp() override;

    // Notes whether the object belongs to a C or C++ source model.
    bool format(Object* object, OutputStream* output) override;
    // Whether the object of the file's model, written alone, says what the
    // file's tokens from first to end say (WrittenTokens.h): a model that
    // lost a word or moved one would write another program, and a body
    // the writer would group otherwise keeps the source's parentheses.
    static bool writesAsRead(ObjectFileC* file, Object* object, int32_t first, int32_t end);
    // The same for the objects one declaration was read as ("typedef struct
    // { ... } A, *PA;": the structure and two typedefs), written in turn.
    static bool writeAsRead(ObjectFileC* file, const std::vector<Object*>& objects, int32_t first, int32_t end);
    void formatObject(Object* object) override;

    // "Rectangle" is RectangleOb and "long" jlong; other names map to
    // themselves.
    static String mapTypeName(const String& name);
    // Every class name but Color, SystemColor and void is used through a
    // pointer.
    static bool isPointerType(const String& name);
    // Java models are told by their dictionary: only the Java keyword set
    // has "super" (asking registers it as an identifier elsewhere).
    static bool isJavaDictionary(TokenDictionary* dictionary);

    // Interfaces are followed by their forwarding macro; never set by the
    // program itself.
    bool m_interfaceMacros;

protected:
    const FormatOptions& options() const override { return m_options; }
    void writeType(TypeBase* type) override;
    void writeForeignObject(Object* object) override;
    void writeVariable(VariableC* variable) override;
    void writeDeclarator(TypeBase* type, const String& name, bool parameter) override;
    static String cTypePrefix(TypeBase* type);
    static String cTypeSuffix(TypeBase* type);
    bool writeOwnExpression(ExpressionC* expression) override;
    // A code block that a control-flow head wrote before is not written
    // again: the conditional's own children are.
    ObjectBlock* conditionalBody(ConditionalC* conditional) override;

    void formatStatement(StatementC* statement) override;
    void writeLabelStatement(LabelStatementC* label);
    static String labelIdentifier(const LabelStatementC* label, const String& text);
    void writeImport(StatementC* import) override;
    void writeMethodDeclaration(MethodC* method) override;
    void writeMethod(MethodC* method) override { writeMethodDefinition(method); }
    void writeInterface(InterfaceC* interface) override;
    void writeClass(ClassC* cls) override;
    void writeClassForward(ClassC* cls);
    void writeClassOpening(ClassC* cls, bool typedefForm, bool anonymous);
    static std::vector<VariableC*> declaratorsOf(ClassC* cls);
    String templateArgumentText(TemplateClassC* templateClass, TemplateArgumentC* argument) override;
    void writeCodeHead(ClassC* cls, const String& keyword);
    void writeNamedCodeBlock(ObjectBlock* block);
    // A braced block of statements in a body.
    void writeStatementsBlock(ObjectBlock* block);
    void writeInterfaceParts(ClassC* cls, bool javaModel);
    void writeFriends(ClassC* cls);
    void writeClassDefinitions(ClassC* cls);

    void writePreprocessorBlock(BlockPre* directive);
    bool writeOneLineMacro(DefinePre* define);
    void writeTypedef(StatementC* statement);
    void writeDeclarationStatement(VariableStatementC* declaration);
    bool writeKeptSource(Object* object);
    bool writtenAlike(ObjectFileC* file, const std::vector<Object*>& objects, int32_t first, int32_t end);
    bool writeKeptHead(ObjectBlock* block);
    void writeSourceTokens(int32_t first, int32_t end);
    // qualifier: the class a member type is named through ("List::").
    void writeDataType(DataTypeC* type, const String& qualifier = String());
    // The answer is a class declared in the method's own class.
    bool returnsMemberClass(MethodC* method) const;
    void writeQualifiedType(TypeBase* type, const String& qualifier);
    void writeMethodSignature(MethodC* method);
    void writeMethodDefinition(MethodC* method);
    void writeMemberDefinition(MethodC* method);
    void writeDefinition(MethodC* method, bool inClass);
    bool writtenInItsNamespace(MethodC* method) const;
    bool writeTrailingSpecifiers(MethodC* method);
    void writeStaticDefinition(VariableC* variable);
    void writeInterfaceMacro(InterfaceC* interface);
    void writeInterfaceCall(MethodC* method);

    FormatOptions m_options;
    // The object being written belongs to a C or C++ source model: types
    // are written as C declares them (bounds after the name, no mapped
    // names, no pointer made of a class).
    bool m_cModel = false;
    HashTable* m_writtenBlocks;  // one reference, made on first use
    // Variables already written after the structure they name.
    std::unordered_set<const VariableC*> m_writtenDeclarators;
    // The typedef already written with its structure, skipped when met.
    TypedefStatementC* m_pNamedByStruct;

private:
    // Starts a new access section when the scope differs from the current.
    void writeAccessSection(int scope, int& current);
    void writeMembers(ClassC* cls, bool withFields);
    static VariableInitializerC* initializerOf(ClassC* cls, VariableC* field);
    bool definedOutside(ClassC* cls, MethodC* method);
    static TypedefStatementC* typedefAfter(StructC* structure);
    void writeInterfaceMap(ClassC* cls);
};

// Registers the classes Formater and FormaterCpp.
void registerFormaterCppClasses();
