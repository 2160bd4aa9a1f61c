#include "codemodel/JavaFormatter.h"

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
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

LARK_IMPLEMENT_CLASS(FormaterJava, FormaterCode)

static const bool s_formaterJavaPoolSize = (FormaterJava::s_class.setElementsPerBlock(0), true);

void registerFormaterJavaClasses() { FormaterJava::registerClass(); }

// Built on first use and kept for the life of the program.
String FormaterJava::mapTypeName(const String& name) {
    static HashTableStringString* s_names = [] {
        HashTableStringString* names = new HashTableStringString();
        names->put(String("RectangleOb"), String("Rectangle"));
        names->put(String("jlong"), TypeLong::s_name);
        return names;
    }();
    String mapped = s_names->get(name);
    return mapped.isEmpty() ? name : mapped;
}

void FormaterJava::formatObject(Object* object) { dispatchObject(object); }

void FormaterJava::writeImport(StatementC* import) {
    writeKeyword(KeywordId::kImport);
    m_writer.ensureSpace();
    m_writer.write(import->getName());
    m_writer.writeLine(";");
}

void FormaterJava::writeVariable(VariableC* variable) {
    m_writer.writeSpaced(scopeKeyword(variable->m_scope));
    if (variable->m_static) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (variable->m_volatile) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVolatile));
    if (variable->m_type) {
        m_writer.ensureSpace();
        writeType(variable->m_type);
    }
    m_writer.writeSpaced(variable->m_name);
}

// Pointers are not shown in Java; arrays of any type end in "[]".
void FormaterJava::writeType(TypeBase* type) {
    if (!type) return;
    if (DataTypeC* dataType = asKind<DataTypeC>(type)) {
        writeDataType(dataType);
    } else if (asKind<TypeReference>(type)) {
        m_writer.writeSpaced(mapTypeName(type->m_name));
    } else if (TypePointer* pointer = asKind<TypePointer>(type)) {
        writeType(pointer->m_baseType);
    } else if (asKind<TypeBinary>(type)) {
        m_writer.write(type->m_name);
    } else if (TypeArray* array = asKind<TypeArray>(type)) {
        writeType(array->m_baseType);
        m_writer.write("[]");
    } else {
        m_writer.write(mapTypeName(type->m_name));
    }
}

void FormaterJava::writeDataType(DataTypeC* type) {
    TokenDictionary* dictionary = type->getDictionary();
    if (type->m_type.isValid() && dictionary) m_writer.writeSpaced(mapTypeName(dictionary->toString(type->m_type)));
    writeArrayDimensions(type);
}

void FormaterJava::writeMethodDeclaration(MethodC* method) {
    bool interfaceMember = asKind<InterfaceC>(method->m_namespace) != nullptr;
    m_writer.write(scopeKeyword(method->m_scope));
    if (method->m_static) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (!interfaceMember && (method->m_virtual || method->m_abstract))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kAbstract));
    m_writer.ensureSpace();
    writeMethodSignature(method);
    if (method->m_exceptions.getCount() > 0) {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kThrow));
        m_writer.write("(");
        if (method->m_d) m_writer.writeSpaced(method->m_d->toString(method->m_exceptions));
        m_writer.write(")");
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

void FormaterJava::writeMethodSignature(MethodC* method) {
    if (method->m_returnType)
        writeType(method->m_returnType);
    else if (writesVoid(method))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    if (method->m_const) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kFinal));
    m_writer.writeSpaced(method->getName());
    writeParameters(method);
}

// A definition carries its access keyword only: no other modifier.
void FormaterJava::writeMethod(MethodC* method) {
    const FormatOptions& o = m_options;
    if (o.m_newLineBeforeMethod) m_writer.newLine();
    m_writer.write(scopeKeyword(method->m_scope));
    if (method->m_returnType) {
        m_writer.ensureSpace();
        writeType(method->m_returnType);
    } else if (writesVoid(method)) {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    }
    m_writer.writeSpaced(method->getName());
    writeParameters(method);
    writeInitializers(method);
    writeMethodBody(method);
}

void FormaterJava::writeInterface(InterfaceC* interface) {
    const FormatOptions& o = m_options;
    if (interface->m_declarationOnly) {
        writeKeyword(KeywordId::kInterface);
        m_writer.writeSpaced(interface->getName());
        m_writer.writeRaw(";");
        m_writer.newLine();
        return;
    }
    m_writer.newLine();
    writeClassHead(interface, CodeKeyword::getName(KeywordId::kInterface));
    String base = interface->getBaseClassName();
    if (!base.isEmpty()) {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kExtends));
        m_writer.writeSpaced(base);
    }
    if (o.m_classBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    m_writer.indent();
    for (int i = 0; i < interface->getChildCount(); ++i) {
        Object* child = interface->getChild(i);
        if (MethodC* method = asKind<MethodC>(child))
            writeMethodDeclaration(method);
        else if (child)
            formatObject(child);
    }
    m_writer.unindent();
    m_writer.writeLine("}");
    m_writer.newLine();
}

void FormaterJava::writeClass(ClassC* cls) {
    if (cls->m_declarationOnly) {
        m_writer.writeSpaced(CodeKeyword::getName(cls->getKindKeyword()));
        m_writer.writeSpaced(cls->getName());
        m_writer.writeRaw(";");
        m_writer.newLine();
        return;
    }
    writeClassOpening(cls);
    writeClassBody(cls);
    m_writer.unindent();
    m_writer.writeLine("}");
    m_writer.newLine();
}

// Template prefix, head, base, implemented interfaces and the opening brace;
// the body is indented from here.
void FormaterJava::writeClassOpening(ClassC* cls) {
    const FormatOptions& o = m_options;
    m_writer.newLine();
    if (TemplateClassC* templateClass = asKind<TemplateClassC>(cls)) writeTemplatePrefix(templateClass);
    writeClassHead(cls, CodeKeyword::getName(cls->getKindKeyword()));
    String base = cls->getBaseClassName();
    if (!base.isEmpty()) {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kExtends));
        m_writer.writeSpaced(base);
    }
    m_writer.newLine();
    m_writer.indent();
    if (cls->m_interfaces.size() > 0) {
        writeKeyword(KeywordId::kImplements);
        m_writer.write(" ");
        for (int i = 0; i < cls->m_interfaces.size(); ++i) {
            if (i > 0) m_writer.write(",");
            ClassInterfaceC* entry = asKind<ClassInterfaceC>(cls->m_interfaces.get(i));
            if (entry) m_writer.writeSpaced(entry->getName(cls->m_d));
        }
    }
    if (o.m_classBraceOnNewLine) {
        m_writer.newLine();
        m_writer.unindent();
    }
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    if (o.m_classBraceOnNewLine) m_writer.indent();
}

// Fields first, then methods and nested members in their order.
void FormaterJava::writeClassBody(ClassC* cls) {
    if (cls->m_fields) {
        for (int i = 0; i < cls->m_fields->getFieldCount(); ++i) {
            if (VariableC* field = asKind<VariableC>(cls->m_fields->getField(i))) writeVariableStatement(field);
        }
    }
    for (int i = 0; i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        MethodC* method = asKind<MethodC>(child);
        if (method && method->m_declarationOnly)
            writeMethodDeclaration(method);
        else if (method)
            writeMethod(method);
        else if (child)
            formatObject(child);
    }
}

// Object, namespace, this and super prefixes of the call kinds are not
// written.
bool FormaterJava::writeOwnExpression(ExpressionC* expression) {
    CallExpressionC* call = asKind<CallExpressionC>(expression);
    if (!call) return false;
    m_writer.write(call->m_method ? call->m_method->getName() : call->tokenToString(call->m_name));
    m_writer.write("(");
    for (int i = 0; i < call->m_params.size(); ++i) {
        if (i > 0) m_writer.write(", ");
        writeExpression(asKind<ExpressionC>(call->m_params.get(i)), false);
    }
    m_writer.writeRaw(")");
    return true;
}
