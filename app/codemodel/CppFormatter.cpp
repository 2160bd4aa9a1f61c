#include "codemodel/CppFormatter.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "util/HashTable.h"

using codemodel::asKind;

LARK_IMPLEMENT_CLASS(FormaterCpp, FormaterCode)

static const bool s_formaterCppPoolSize = (FormaterCpp::s_class.setElementsPerBlock(0), true);

void registerFormaterCppClasses() {
    Formater::registerClass();
    FormaterCpp::registerClass();
}

namespace {

constexpr int kNoSection = -1;

}  // namespace

FormaterCpp::~FormaterCpp() {
    if (m_writtenBlocks) m_writtenBlocks->Release();
}

// The tables are built on first use and kept for the life of the program.
String FormaterCpp::mapTypeName(const String& name) {
    static HashTableStringString* s_names = [] {
        HashTableStringString* names = new HashTableStringString();
        names->put(String("Rectangle"), String("RectangleOb"));
        names->put(TypeLong::s_name, String("jlong"));
        return names;
    }();
    String mapped = s_names->get(name);
    return mapped.isEmpty() ? name : mapped;
}

bool FormaterCpp::isPointerType(const String& name) {
    static HashTableString* s_values = [] {
        HashTableString* values = new HashTableString();
        values->put(String("Color"), values);
        values->put(String("SystemColor"), values);
        values->put(TypeVoid::s_name, values);
        return values;
    }();
    return !s_values->containsKey(name);
}

bool FormaterCpp::isJavaDictionary(TokenDictionary* dictionary) {
    return dictionary && dictionary->getToken(String::borrowConstant("super")).isKeyword();
}

// ---------------------------------------------------------------------------
// Dispatch

void FormaterCpp::formatObject(Object* object) { dispatchObject(object); }

// A directive that governs a block (other than a macro), and typedefs, are
// written here; every other statement as both formatters write it.
void FormaterCpp::formatStatement(StatementC* statement) {
    BlockPre* directive = asKind<BlockPre>(statement);
    if (directive && !asKind<DefinePre>(statement))
        writePreprocessorBlock(directive);
    else if (asKind<TypedefStatementC>(statement))
        writeTypedef(statement);
    else
        FormaterCode::formatStatement(statement);
}

// A directive with its block (a conditional region) at the left margin; a
// directive whose block is absent writes its line alone.
void FormaterCpp::writePreprocessorBlock(BlockPre* directive) {
    int saved = m_writer.setIndent(0);
    m_writer.writeLine(directive->toString());
    if (directive->m_defBlock) formatObject(directive->m_defBlock);
    m_writer.setIndent(saved);
}

ObjectBlock* FormaterCpp::conditionalBody(ConditionalC* conditional) {
    ObjectBlock* code = conditional->m_code;
    if (!code) return conditional;
    if (!m_writtenBlocks) m_writtenBlocks = new HashTable();
    if (m_writtenBlocks->containsKey(code)) return conditional;
    m_writtenBlocks->put(code, code);
    return code;
}

// An anonymous class in an expression is written as the class.
bool FormaterCpp::writeOwnExpression(ExpressionC* expression) {
    ClassExpressionC* classExpression = asKind<ClassExpressionC>(expression);
    if (!classExpression || !classExpression->m_class) return false;
    writeClass(classExpression->m_class);
    return true;
}

// ---------------------------------------------------------------------------
// Statements, variables and types

void FormaterCpp::writeImport(StatementC* import) {
    m_writer.write("#include \"");
    m_writer.write(import->getName());
    m_writer.write("\"");
    m_writer.newLine();
}

void FormaterCpp::writeTypedef(StatementC* statement) {
    TypedefStatementC* definition = static_cast<TypedefStatementC*>(statement);
    writeKeyword(KeywordId::kTypedef);
    m_writer.write(" ");
    if (definition->m_dataType) m_writer.writeSpaced(definition->m_dataType->toString());
    if (definition->m_params.getCount() > 0) m_writer.write(definition->tokenToString(definition->m_params));
    if (definition->m_name.getCount() > 0) m_writer.writeSpaced(definition->tokenToString(definition->m_name));
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// No access keyword here: classes write access sections.
void FormaterCpp::writeVariable(VariableC* variable) {
    if (variable->m_static) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (variable->m_volatile) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVolatile));
    writeType(variable->m_type);
    m_writer.writeSpaced(variable->m_name);
}

void FormaterCpp::writeType(TypeBase* type) {
    if (!type) return;
    m_writer.ensureSpace();
    if (DataTypeC* dataType = asKind<DataTypeC>(type)) {
        writeDataType(dataType);
    } else if (asKind<TypeReference>(type)) {
        String name = mapTypeName(type->toString());
        m_writer.writeSpaced(name);
        if (isPointerType(name)) m_writer.write("*");
    } else if (TypePointer* pointer = asKind<TypePointer>(type)) {
        m_writer.writeSpaced(pointer->m_baseType ? mapTypeName(pointer->m_baseType->toString()) : String());
        m_writer.write("*");
    } else if (asKind<TypeBinary>(type)) {
        m_writer.write(type->m_name);
    } else {
        m_writer.write(mapTypeName(type->m_name));
    }
}

void FormaterCpp::writeDataType(DataTypeC* type) {
    TokenDictionary* dictionary = type->getDictionary();
    String name = type->m_type.isValid() && dictionary ? dictionary->toString(type->m_type) : String();
    if (isJavaDictionary(dictionary)) {
        if (type->m_type.isValid()) {
            name = mapTypeName(name);
            m_writer.writeSpaced(name);
            if (isPointerType(name)) m_writer.write("*");
        }
    } else {
        if (type->m_type.isValid()) m_writer.writeSpaced(name);
        if (type->m_pointer > 0) m_writer.writeSpaced(String('*', type->m_pointer));
        if (type->m_reference) m_writer.writeSpaced("&");
    }
    writeArrayDimensions(type);
}

// ---------------------------------------------------------------------------
// Methods

void FormaterCpp::writeMethodSignature(MethodC* method) {
    m_writer.ensureSpace();
    if (method->m_returnType)
        writeType(method->m_returnType);
    else if (writesVoid(method))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    m_writer.writeSpaced(method->getName());
    writeParameters(method);
    if (method->m_const) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
}

void FormaterCpp::writeMethodDeclaration(MethodC* method) {
    if (method->m_static) m_writer.write(CodeKeyword::getName(KeywordId::kStatic));
    if (method->m_virtual || method->m_abstract) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVirtual));
    if (method->m_inline) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kInline));
    writeMethodSignature(method);
    if (method->m_exceptions.getCount() > 0) {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kThrow));
        m_writer.write("(");
        m_writer.writeSpaced(method->tokenToString(method->m_exceptions));
        m_writer.write(")");
    }
    if (method->m_abstract) m_writer.writeRaw("=0");
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// No modifier and no "const" in a definition.
void FormaterCpp::writeMethodDefinition(MethodC* method) {
    const FormatOptions& o = m_options;
    if (o.m_newLineBeforeMethod) m_writer.newLine();
    if (method->m_returnType)
        writeType(method->m_returnType);
    else if (writesVoid(method))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    String name = method->getName();
    if (method->m_namespace) name = method->m_namespace->getName() + CodeOperator::getName(OperatorId::kScope) + name;
    m_writer.writeSpaced(name);
    writeParameters(method);
    writeInitializers(method);
    writeMethodBody(method);
}

// A static member without a type has no type text: its definition then
// names the member alone.
void FormaterCpp::writeStaticDefinition(VariableC* variable) {
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (variable->m_type) m_writer.writeSpaced(variable->m_type->toString());
    m_writer.ensureSpace();
    if (variable->m_namespace) {
        m_writer.write(variable->m_namespace->getName());
        m_writer.write(CodeOperator::getName(OperatorId::kScope));
    }
    m_writer.write(variable->m_name);
    if (DataTypeC* type = asKind<DataTypeC>(variable->m_type)) {
        for (int i = 0; i < type->getArrayCount(); ++i) m_writer.write("[]");
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// ---------------------------------------------------------------------------
// Classes and interfaces

void FormaterCpp::writeAccessSection(int scope, int& current) {
    if (scope == current) return;
    m_writer.unindent();
    m_writer.writeSpaced(scopeKeyword(scope));
    m_writer.writeLine(":");
    m_writer.indent();
    current = scope;
}

// Methods are declared in their access sections, everything else is
// written as it is.
void FormaterCpp::writeMembers(ClassC* cls) {
    int section = kNoSection;
    for (int i = 0; i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        if (MethodC* method = asKind<MethodC>(child)) {
            writeAccessSection(method->m_scope, section);
            writeMethodDeclaration(method);
        } else if (child) {
            formatObject(child);
        }
    }
}

void FormaterCpp::writeClass(ClassC* cls) {
    if (cls->m_declarationOnly) {
        writeClassForward(cls);
        return;
    }
    bool javaModel = isJavaDictionary(cls->m_d);
    writeClassOpening(cls);
    if (cls->m_interfaces.size() > 0) writeInterfaceParts(cls, javaModel);
    writeFriends(cls);
    writeClassFields(cls);
    writeMembers(cls);
    m_writer.unindent();
    m_writer.writeLine("};");
    m_writer.newLine();
    writeClassDefinitions(cls);
    m_writer.newLine();
    if (javaModel && cls->m_interfaces.size() > 0) writeInterfaceMap(cls);
}

void FormaterCpp::writeClassForward(ClassC* cls) {
    m_writer.writeSpaced(CodeKeyword::getName(cls->getKindKeyword()));
    m_writer.writeSpaced(cls->getName());
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// Template prefix, head, public base and the opening brace; the body is
// indented from here.
void FormaterCpp::writeClassOpening(ClassC* cls) {
    const FormatOptions& o = m_options;
    m_writer.newLine();
    if (TemplateClassC* templateClass = asKind<TemplateClassC>(cls)) writeTemplatePrefix(templateClass);
    writeClassHead(cls, CodeKeyword::getName(cls->getKindKeyword()));
    String base = cls->getBaseClassName();
    if (!base.isEmpty()) {
        m_writer.writeSpaced(": public");
        m_writer.writeSpaced(base);
    }
    if (o.m_classBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    m_writer.indent();
}

// The interface declarations at the top of the body; the Java model's
// classes first declare themselves interface objects.
void FormaterCpp::writeInterfaceParts(ClassC* cls, bool javaModel) {
    String name = cls->getName();
    if (javaModel) {
        m_writer.write("Declare_Interface_Object(");
        m_writer.writeSpaced(name);
        m_writer.write(");");
        m_writer.newLine();
    }
    for (int i = 0; i < cls->m_interfaces.size(); ++i) {
        ClassInterfaceC* entry = asKind<ClassInterfaceC>(cls->m_interfaces.get(i));
        if (!entry) continue;
        m_writer.write(entry->getScope() == scopePublic ? "Public_Interface(" : "Private_Interface(");
        m_writer.write(name);
        m_writer.write(",");
        m_writer.writeSpaced(entry->getName(cls->m_d));
        m_writer.write(");");
        m_writer.newLine();
    }
}

// Friends come first: the word "friend" ahead of the befriended class,
// function or name, none of them in an access section.
void FormaterCpp::writeFriends(ClassC* cls) {
    for (int i = 0; i < cls->m_friends.size(); ++i) {
        Object* befriended = cls->m_friends.get(i);
        MethodC* method = asKind<MethodC>(befriended);
        ClassC* other = asKind<ClassC>(befriended);
        ExpressionC* name = asKind<ExpressionC>(befriended);
        if (!method && !other && !name) continue;
        writeKeyword(KeywordId::kFriend);
        if (method && !method->m_declarationOnly) {
            // A friend defined in the class has no other place for its body.
            writeMethodSignature(method);
            writeMethodBody(method);
        } else if (method) {
            writeMethodDeclaration(method);
        } else if (other) {
            writeClassForward(other);
        } else {
            m_writer.ensureSpace();
            writeExpression(name, false);
            writeOperator(OperatorId::kSemicolon);
            m_writer.newLine();
        }
    }
}

void FormaterCpp::writeClassFields(ClassC* cls) {
    if (!cls->m_fields) return;
    int section = kNoSection;
    for (int i = 0; i < cls->m_fields->getFieldCount(); ++i) {
        VariableC* field = asKind<VariableC>(cls->m_fields->getField(i));
        if (!field) continue;
        writeAccessSection(field->m_scope, section);
        writeVariableStatement(field);
    }
}

// After the class: the bodies of its methods and its static members.
void FormaterCpp::writeClassDefinitions(ClassC* cls) {
    for (int i = 0; i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        MethodC* method = asKind<MethodC>(child);
        VariableC* variable = asKind<VariableC>(child);
        if (method && !method->m_declarationOnly)
            writeMethodDefinition(method);
        else if (variable && variable->m_static)
            writeStaticDefinition(variable);
    }
}

void FormaterCpp::writeInterfaceMap(ClassC* cls) {
    String name = cls->getName();
    m_writer.write("Begin_Interface_Map(");
    m_writer.writeSpaced(name);
    m_writer.writeSpaced(")");
    m_writer.newLine();
    m_writer.indent();
    for (int i = 0; i < cls->m_interfaces.size(); ++i) {
        ClassInterfaceC* entry = asKind<ClassInterfaceC>(cls->m_interfaces.get(i));
        if (!entry || entry->getScope() != scopePublic) continue;
        m_writer.write("Interface(");
        m_writer.write(name);
        m_writer.write(",");
        m_writer.writeSpaced(entry->getName(cls->m_d));
        m_writer.write(")");
        m_writer.newLine();
    }
    m_writer.unindent();
    m_writer.writeLine("End_Interface_Map();");
}

void FormaterCpp::writeInterface(InterfaceC* interface) {
    const FormatOptions& o = m_options;
    if (interface->m_declarationOnly) {
        writeKeyword(KeywordId::kClass);
        m_writer.writeSpaced(interface->getName());
        writeOperator(OperatorId::kSemicolon);
        m_writer.newLine();
        return;
    }
    m_writer.newLine();
    writeClassHead(interface, CodeKeyword::getName(KeywordId::kClass));
    String base = interface->getBaseClassName();
    if (!base.isEmpty()) {
        m_writer.writeSpaced(": public ");
        m_writer.write(base);
    }
    if (o.m_classBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    m_writer.indent();
    writeMembers(interface);
    m_writer.unindent();
    m_writer.writeLine("};");
    m_writer.newLine();
    if (m_interfaceMacros) writeInterfaceMacro(interface);
}

// A macro that forwards every method of the interface to theObject.
void FormaterCpp::writeInterfaceMacro(InterfaceC* interface) {
    String name = interface->getName();
    String base = interface->getBaseClassName();
    m_writer.write("Declare_Interface_Ref(");
    m_writer.write(name);
    m_writer.write(");");
    m_writer.newLine();
    m_writer.newLine();
    m_writer.write("#define Interface_");
    m_writer.write(name);
    m_writer.write("(theObject) \\");
    m_writer.newLine();
    if (!base.isEmpty() && !base.equals(String::borrowConstant("IUnknown"))) {
        m_writer.write("Interface_");
        m_writer.write(base);
        m_writer.write("(##theObject) \\");
        m_writer.newLine();
    }
    m_writer.writeLine("public: \\");
    for (int i = 0; i < interface->getChildCount(); ++i) {
        MethodC* method = asKind<MethodC>(interface->getChild(i));
        if (!method) continue;
        writeMethodSignature(method);
        m_writer.writeLineSpaced("\\");
        m_writer.indent();
        m_writer.writeRaw("{");
        DataTypeC* dataType = asKind<DataTypeC>(method->m_returnType);
        if (method->m_returnType && (!dataType || !dataType->isVoid())) {
            writeKeyword(KeywordId::kReturn);
            m_writer.ensureSpace();
        }
        m_writer.write("theObject->");
        writeInterfaceCall(method);
        m_writer.write(";} \\");
        m_writer.newLine();
        m_writer.unindent();
    }
    m_writer.newLine();
}

// The call that forwards a method: its parameter names as the arguments.
void FormaterCpp::writeInterfaceCall(MethodC* method) {
    if (method->m_static && method->m_namespace) {
        m_writer.write(method->m_namespace->getName());
        m_writer.write(CodeOperator::getName(OperatorId::kScope));
    }
    m_writer.write(method->getName());
    writeParameterList(method, true);
}
