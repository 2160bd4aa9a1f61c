#include "codemodel/JavaFormatter.h"

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeText.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "lang/StringBuffer.h"
#include "util/HashTable.h"

#include <set>
#include <vector>
#include <string>
#include <vector>

using codemodel::asKind;

LARK_IMPLEMENT_CLASS(FormaterJava, FormaterCode)

static const bool s_formaterJavaPoolSize = (FormaterJava::s_class.setElementsPerBlock(0), true);

void registerFormaterJavaClasses() { FormaterJava::registerClass(); }

// Built on first use and kept for the life of the program.
namespace {

// A wildcard read into one name ("?super E") gets its blank back.
String spacedWildcards(const String& name) {
    if (name.indexOf('?') < 0) return name;
    StringBuffer text(name.length() + 8);
    const char* chars = name.c_str();
    for (int i = 0; i < name.length(); ++i) {
        text.append(chars[i]);
        char next = chars[i + 1];
        if (chars[i] == '?' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) text.append(' ');
    }
    return text.toString();
}

}  // namespace

// A class file names classes by their internal names ("java/lang/String");
// Java source separates the packages by dots.
static String dottedName(const String& name) {
    if (name.indexOf('/') < 0) return name;
    StringBuffer text(name.length());
    const char* chars = name.c_str();
    for (int i = 0; i < name.length(); ++i) text.append(chars[i] == '/' ? '.' : chars[i]);
    return text.toString();
}

String FormaterJava::mapTypeName(const String& name) {
    static HashTableStringString* s_names = [] {
        HashTableStringString* names = new HashTableStringString();
        names->put(String("RectangleOb"), String("Rectangle"));
        names->put(String("jlong"), TypeLong::s_name);
        return names;
    }();
    String mapped = s_names->get(name);
    return mapped.isEmpty() ? spacedWildcards(dottedName(name)) : mapped;
}

// Java has a fourth access, the package's, which a member without an
// access keyword has: it is written without one, never as public.
String FormaterJava::accessKeyword(int scope) { return scope == scopeNone ? String() : scopeKeyword(scope); }

// A block of statements, and a static initialiser, keep their braces: a
// label before the block, or a local inside it, needs them.
void FormaterJava::formatObject(Object* object) {
    // "synchronized (lock)": the lock through the expression writer, so
    // that a static field keeps its bare name.
    if (SynchronizedBlockC* locked = asKind<SynchronizedBlockC>(object)) {
        m_writer.write(CodeKeyword::getName(KeywordId::kSynchronized));
        m_writer.write(" (");
        writeExpression(locked->m_exp, false);
        m_writer.writeRaw(")");
        writeBracedBlock(String(), locked);
        return;
    }
    ObjectBlock* block = asKind<ObjectBlock>(object);
    bool braced = block && (object->getClass() == &UnnamedBlockC::s_class || asKind<StatementsBlockC>(object) ||
                            asKind<StaticBlockC>(object));
    if (!braced) {
        dispatchObject(object);
        return;
    }
    if (asKind<StaticBlockC>(object)) m_writer.writeLine(CodeKeyword::getName(KeywordId::kStatic));
    m_writer.writeLine("{");
    m_writer.indent();
    int savedDepth = m_methodDepth;
    ++m_methodDepth;
    formatGroup(block->m_objects);
    m_methodDepth = savedDepth;
    m_writer.unindent();
    m_writer.writeLine("}");
}

void FormaterJava::writeImport(StatementC* import) {
    writeKeyword(KeywordId::kImport);
    m_writer.ensureSpace();
    m_writer.write(dottedName(import->getName()));
    m_writer.writeLine(";");
}

void FormaterJava::writeVariable(VariableC* variable) {
    const bool member = m_methodDepth == 0 || m_methodDepth == m_recordMemberDepth;
    if (member) m_writer.writeSpaced(accessKeyword(variable->m_scope));
    if (variable->m_static && member) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kFinal));
    if (variable->isTransient()) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kTransient));
    if (variable->m_volatile) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVolatile));
    if (variable->m_type) {
        m_writer.ensureSpace();
        writeType(variable->m_type);
    }
    m_writer.writeSpaced(member ? variable->m_name : localName(variable));
}

// A class caught is spelled as the writer spells a class, and the name
// as a lambda around it renames it.
void FormaterJava::writeCaughtVariable(VariableC* variable) {
    TypeBase* type = variable->m_type;
    if (!asKind<TypeObject>(type)) {
        FormaterCode::writeCaughtVariable(variable);
        return;
    }
    const String name = localName(variable);
    const String spelled = mapTypeName(type->m_name);
    m_writer.writeRaw(StringBuffer(spelled.length() + name.length() + 2).append(spelled).append(' ').append(name).toString());
}

// A declaration with its initial value is written whole, the value by the
// expression writer; one without is the variable alone.
void FormaterJava::formatStatement(StatementC* statement) {
    EnumC* enumeration = asKind<EnumC>(statement);
    if (enumeration && enumeration->m_modifiers.isValid() && enumeration->m_d) {
        m_writer.writeSpaced(codemodel::codeText(enumeration->m_d, enumeration->m_modifiers));
        m_writer.ensureSpace();
    }
    if (VariableConstructorC* constructed = asKind<VariableConstructorC>(statement)) {
        writeConstructedVariable(constructed);
        return;
    }
    VariableStatementC* declaration = asKind<VariableStatementC>(statement);
    if (!declaration || !declaration->m_var || asKind<VariableConstructorC>(statement)) {
        FormaterCode::formatStatement(statement);
        return;
    }
    writeVariable(declaration->m_var);
    if (VariableInitializerC* initialised = asKind<VariableInitializerC>(statement);
        initialised && initialised->m_exp) {
        m_writer.write(" = ");
        writeExpression(initialised->m_exp, false);
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// "Type name(arguments)", which is also how a call with explicit type
// arguments ("Task.<RuntimeException>rethrow(x)") is read: the head as read,
// the arguments through the expression writer.
void FormaterJava::writeConstructedVariable(VariableConstructorC* constructed) {
    StringBuffer arguments(128);
    arguments.append('(');
    for (int i = 0; i < constructed->m_params.size(); i++) {
        if (i > 0) arguments.append(", ");
        if (Object* argument = constructed->m_params.get(i)) arguments.append(argument->toString());
    }
    arguments.append(')');
    String whole = constructed->toString();
    String argumentText = arguments.toString();
    int headLength = whole.length() - argumentText.length();
    if (headLength <= 0 || !whole.endsWith(argumentText)) {
        writeStatementLine(constructed);
        return;
    }
    m_writer.write(whole.substring(0, headLength - 1));  // the end is inclusive
    m_writer.write("(");
    for (int i = 0; i < constructed->m_params.size(); i++) {
        if (i > 0) m_writer.write(", ");
        Object* argument = constructed->m_params.get(i);
        if (ExpressionC* expression = asKind<ExpressionC>(argument))
            writeExpression(expression, false);
        else if (argument)
            m_writer.write(argument->toString());
    }
    m_writer.writeRaw(")");
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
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
    } else if (asKind<TypeChar>(type)) {
        m_writer.write(CodeKeyword::getName(KeywordId::kChar));  // the model's two-byte "jchar" is Java's char
    } else {
        m_writer.write(mapTypeName(type->m_name));
    }
}

namespace {

void collectTypeParts(TokenDictionary* dictionary, const Token& token, std::vector<String>& parts) {
    TokenArray* group = token.getTokenGroup();
    if (!group || group->getType() == tokenGroupString) {
        parts.push_back(dictionary->toString(token));
        return;
    }
    for (int i = 0; i < group->size(); ++i) collectTypeParts(dictionary, group->at(i), parts);
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A type's token group renders its parts side by side ("?super E"): a
// blank goes between a word, or "?", and the word after it.
String joinParts(const std::vector<String>& parts);

String typeText(TokenDictionary* dictionary, const Token& token) {
    std::vector<String> parts;
    collectTypeParts(dictionary, token, parts);
    return joinParts(parts);
}

String joinParts(const std::vector<String>& parts) {
    StringBuffer text(64);
    char last = 0;
    for (const String& part : parts) {
        if (part.isEmpty()) continue;
        char first = part.c_str()[0];
        if ((isWordChar(last) || last == '?') && isWordChar(first)) text.append(' ');
        text.append(part);
        last = part.c_str()[part.length() - 1];
    }
    return text.toString();
}

}  // namespace

void FormaterJava::writeDataType(DataTypeC* type) {
    TokenDictionary* dictionary = type->getDictionary();
    String name = type->m_type.isValid() && dictionary ? codemodel::codeText(dictionary, type->m_type).trim() : String();
    // "byte[]... data": the reader keeps the ellipsis with the element
    // type's name, the dimensions apart; it goes after them.
    static const String s_ellipsis("...");
    const bool variadic = type->m_arrays.getCount() > 0 && name.endsWith(s_ellipsis);
    if (variadic) name = name.substring(0, name.length() - s_ellipsis.length() - 1).trim();  // end inclusive
    if (!name.isEmpty()) m_writer.writeSpaced(mapTypeName(name));
    writeArrayDimensions(type);
    if (variadic) m_writer.writeRaw(s_ellipsis);
}

namespace {

// "SubList<E>" is the class SubList.
String plainClassName(const String& name) {
    int generic = name.indexOf('<');
    return generic > 0 ? name.substring(0, generic - 1).trim() : name;
}

}  // namespace

// A method may bear its class's name ("void N();" in interface N): any
// return type, void too, makes it a method, so only a member without one
// is taken for a constructor by its name.
bool FormaterJava::isConstructor(const MethodC* method) const {
    if (method->m_constructor) return true;
    if (method->m_returnType) return false;
    String owner = m_className.isEmpty() && method->m_namespace ? method->m_namespace->getName() : m_className;
    return !owner.isEmpty() && plainClassName(owner).equals(method->getName());
}

// "<T> T first(List<T> xs)": a generic method's type parameters.
void FormaterJava::writeTypeParameters(MethodC* method) {
    auto* generic = asKind<TemplateMethodC>(method);
    if (!generic || !generic->m_templateArguments || generic->m_templateArguments->getCount() == 0) return;
    const ObjectGroup& arguments = generic->m_templateArguments->m_arguments;
    StringBuffer text(64);
    text.append('<');
    for (int i = 0; i < arguments.size(); ++i) {
        auto* argument = asKind<TemplateArgumentC>(arguments.get(i));
        if (i > 0) text.append(", ");
        if (argument) text.append(codemodel::codeText(method->m_d, argument->m_tokens));
    }
    text.append('>');
    m_writer.ensureSpace();
    m_writer.write(text.toString());
}

void FormaterJava::writeThrowsClause(MethodC* method) {
    if (method->m_exceptions.getCount() == 0 || !method->m_d) return;
    m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kThrows));
    // One token per exception class; the commas between them are not kept.
    for (int i = 0; i < method->m_exceptions.getCount(); ++i) {
        if (i > 0) m_writer.writeRaw(",");
        m_writer.writeSpaced(typeText(method->m_d, method->m_exceptions.get(i)));
    }
}

void FormaterJava::writeMethodDeclaration(MethodC* method) {
    bool interfaceMember = asKind<InterfaceC>(method->m_namespace) != nullptr;
    m_writer.write(accessKeyword(method->m_scope));
    if (method->m_static) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (!interfaceMember && (method->m_virtual || method->m_abstract))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kAbstract));
    // A native method's "final" (a C++ model's const method is no final
    // one where it has no body).
    if (method->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kFinal));
    if (method->m_synchronized) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kSynchronized));
    if (method->m_native) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kNative));
    if (method->m_strict) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStrictfp));
    writeTypeParameters(method);
    m_writer.ensureSpace();
    writeMethodSignature(method);
    writeThrowsClause(method);
    // An annotation type's element with its default value: "String
    // since() default "";".
    if (method->m_initializers.getCount() > 0 && method->m_initializers.get(0).isKeyword(KeywordId::kDefault) &&
        method->m_d) {
        m_writer.ensureSpace();
        m_writer.write(method->m_d->toString(method->m_initializers));
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

void FormaterJava::writeMethodSignature(MethodC* method) {
    if (isConstructor(method)) {
    } else if (method->m_returnType) {
        writeType(method->m_returnType);
    } else {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    }
    m_writer.writeSpaced(method->getName());
    writeParameters(method);
}

// A definition carries its access keyword and the modifiers that change
// what its body may do or how it is called. A class file's class
// initialiser "<clinit>" is the class's static block.
void FormaterJava::writeMethod(MethodC* method) {
    const FormatOptions& o = m_options;
    if (o.m_newLineBeforeMethod && !takeAfterComment()) m_writer.newLine();
    if (method->getName().equals(String("<clinit>"))) {
        m_writer.write(CodeKeyword::getName(KeywordId::kStatic));
        ++m_methodDepth;
        writeMethodBody(method);
        --m_methodDepth;
        return;
    }
    m_writer.write(accessKeyword(method->m_scope));
    // A method with a body in an interface is static, private or default.
    if (method->m_static)
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    else if (asKind<InterfaceC>(method->m_namespace) && method->m_scope != scopePrivate)
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kDefault));
    if (method->m_final || method->m_const) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kFinal));
    if (method->m_synchronized) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kSynchronized));
    if (method->m_strict) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStrictfp));
    writeTypeParameters(method);
    if (isConstructor(method)) {
    } else if (method->m_returnType) {
        m_writer.ensureSpace();
        writeType(method->m_returnType);
    } else {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    }
    m_writer.writeSpaced(method->getName());
    writeParameters(method);
    writeThrowsClause(method);
    // Java has no initializer list: the words after a record's components
    // ("implements Comparable<Point>") are its source's own.
    if (method->m_initializers.getCount() > 0 && method->m_d) {
        m_writer.ensureSpace();
        m_writer.write(method->m_d->toString(method->m_initializers));
    }
    ++m_methodDepth;
    const int savedRecordDepth = m_recordMemberDepth;
    if (method->isJavaRecord()) m_recordMemberDepth = m_methodDepth;
    writeMethodBody(method);
    m_recordMemberDepth = savedRecordDepth;
    --m_methodDepth;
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
    writeClassModifiers(interface);
    if (isAnnotationType(interface)) {
        m_writer.ensureSpace();
        m_writer.write("@");
        m_writer.writeRaw(CodeKeyword::getName(KeywordId::kInterface));
    } else {
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kInterface));
    }
    m_writer.writeSpaced(interface->getName());
    // "interface A extends B, C": a source gives the first as the base and
    // the others as the list, a class file the whole list (its base is
    // Object, which an interface cannot extend).
    String base = interface->getBaseClassName();
    std::vector<String> extended;
    if (!base.isEmpty() && !base.equals(String("Object")) && !base.equals(String("java.lang.Object")))
        extended.push_back(base);
    for (int i = 0; i < interface->m_interfaces.size(); ++i) {
        ClassInterfaceC* entry = asKind<ClassInterfaceC>(interface->m_interfaces.get(i));
        if (!entry) continue;
        String name = entry->getName(interface->m_d);
        bool listed = false;
        for (const String& other : extended) listed = listed || other.equals(name);
        if (!listed) extended.push_back(name);
    }
    for (size_t i = 0; i < extended.size(); ++i) {
        if (i == 0)
            m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kExtends));
        else
            m_writer.writeRaw(",");
        m_writer.writeSpaced(extended[i]);
    }
    m_writer.writeSpaced(interface->getOtherString());
    if (o.m_classBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    m_writer.indent();
    String savedClass = m_className;
    m_className = interface->getName();
    for (int i = 0; i < interface->getChildCount(); ++i) {
        Object* child = interface->getChild(i);
        MethodC* method = asKind<MethodC>(child);
        if (method && method->m_compilerMade) continue;
        // A method with a body is a default, static or private one; a class
        // file's abstract method has none.
        if (method && !method->m_declarationOnly && (m_sourceFile || method->hasChildren()))
            writeMethod(method);
        else if (method)
            writeMethodDeclaration(method);
        else if (child)
            formatObject(child);
    }
    m_className = savedClass;
    m_writer.unindent();
    m_writer.writeLine("}");
    m_writer.newLine();
}

// "public @interface Serial": the reader keeps the "@" with the
// modifiers it does not make flags of.
bool FormaterJava::isAnnotationType(ClassC* cls) {
    return asKind<InterfaceC>(cls) && cls->getQualifiersString().trim().endsWith(String("@"));
}

// The model keeps a member class's access and "static" as flags, which the
// qualifiers read from the source may lack.
void FormaterJava::writeClassModifiers(ClassC* cls) {
    String qualifiers = cls->getQualifiersString();
    // An annotation type's "@" stands before its keyword, not among its
    // modifiers.
    if (isAnnotationType(cls)) qualifiers = qualifiers.trim().substring(0, qualifiers.trim().length() - 2).trim();
    m_writer.writeSpaced(qualifiers);
    bool hasAccess = qualifiers.indexOf(String("public")) >= 0 || qualifiers.indexOf(String("private")) >= 0 ||
                     qualifiers.indexOf(String("protected")) >= 0;
    if (!hasAccess && cls->m_scope >= scopePublic && cls->m_scope <= scopePrivate)
        m_writer.writeSpaced(accessKeyword(cls->m_scope));
    if (cls->m_static && qualifiers.indexOf(String("static")) < 0)
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    // An enum is neither: Java refuses both words before it.
    const bool isEnum = asKind<EnumClassC>(cls) != nullptr;
    if (cls->m_abstract && qualifiers.indexOf(String("abstract")) < 0 && !asKind<InterfaceC>(cls) && !isEnum)
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kAbstract));
    if (cls->m_final && qualifiers.indexOf(String("final")) < 0 && !isEnum)
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kFinal));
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
    if (!takeAfterComment()) m_writer.newLine();
    if (TemplateClassC* templateClass = asKind<TemplateClassC>(cls)) writeTemplatePrefix(templateClass);
    writeClassModifiers(cls);
    m_writer.writeSpaced(CodeKeyword::getName(asKind<EnumClassC>(cls) ? int(KeywordId::kEnum) : cls->getKindKeyword()));
    m_writer.writeSpaced(cls->getName());
    // An enum's base, java.lang.Enum, is implied by the keyword.
    String base = asKind<EnumClassC>(cls) ? String() : cls->getBaseClassName();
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
    m_writer.writeSpaced(cls->getOtherString());
    if (o.m_classBraceOnNewLine) {
        m_writer.newLine();
        m_writer.unindent();
    }
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    if (o.m_classBraceOnNewLine) m_writer.indent();
}

// Fields first, then methods and nested members in their order. A field
// whose initialiser stands among the members is declared there, with it.
void FormaterJava::writeClassBody(ClassC* cls) {
    std::set<std::string> initialised;
    for (int i = 0; i < cls->getChildCount(); ++i) {
        VariableInitializerC* initialiser = asKind<VariableInitializerC>(cls->getChild(i));
        if (initialiser && initialiser->m_var) initialised.insert(initialiser->m_var->m_name.c_str());
    }
    int savedDepth = m_methodDepth;
    m_methodDepth = 0;
    String savedClass = m_className;
    m_className = cls->getName();
    // Fields of a source stand where they were read among the other
    // members, so that the comment before a field stays before it; the
    // fields of a compiled class, or of a model read back from an archive,
    // come first.
    const int firstMember = writeEnumConstants(cls);
    // An enum's constants are fields of the class, and javac keeps their
    // values in an array of its own.
    std::set<std::string> enumMade;
    for (int i = 0; i < firstMember; ++i) {
        CallExpressionC* constant = enumConstantCall(cls->getChild(i));
        enumMade.insert(constant->tokenToString(constant->m_name).c_str());
    }
    if (firstMember > 0 || asKind<EnumClassC>(cls)) enumMade.insert("$VALUES");
    int fieldCount = cls->m_fields ? cls->m_fields->getFieldCount() : 0;
    int nextField = 0;
    bool placed = m_sourceFile != nullptr;
    auto writeFieldsBefore = [&](int child) {
        for (; nextField < fieldCount; ++nextField) {
            VariableC* field = asKind<VariableC>(cls->m_fields->getField(nextField));
            if (!field) continue;
            if (placed && field->m_nClassChildrenBefore > child) return;
            if (!initialised.count(field->m_name.c_str()) && !enumMade.count(field->m_name.c_str()))
                writeVariableStatement(field);
        }
    };
    for (int i = firstMember; i < cls->getChildCount(); ++i) {
        writeFieldsBefore(i);
        Object* child = cls->getChild(i);
        MethodC* method = asKind<MethodC>(child);
        if (!method && !asKind<ObjectComment>(child) && !asKind<ClassC>(child)) m_afterComment = false;
        if (method && method->m_compilerMade)
            continue;
        if (method && method->m_declarationOnly)
            writeMethodDeclaration(method);
        else if (method)
            writeMethod(method);
        else if (child)
            formatObject(child);
    }
    writeFieldsBefore(INT32_MAX);
    m_methodDepth = savedDepth;
    m_className = savedClass;
}

// A constant of an enum: its call ("PLUS(1)"), or a creation holding that
// call and the members of the constant's body.
CallExpressionC* FormaterJava::enumConstantCall(Object* child) {
    if (CallExpressionC* call = asKind<CallExpressionC>(child)) return call;
    NewClassExpressionC* withBody = asKind<NewClassExpressionC>(child);
    return withBody && withBody->m_body ? withBody->m_constructor : nullptr;
}

// An enum's constants, its leading children, on one line ended by ";",
// which stands alone when there are none; a constant's body follows it.
// Answers the number written.
int FormaterJava::writeEnumConstants(ClassC* cls) {
    if (!asKind<EnumClassC>(cls)) return 0;
    int count = 0;
    for (; count < cls->getChildCount(); ++count) {
        CallExpressionC* constant = enumConstantCall(cls->getChild(count));
        if (!constant) break;
        if (count > 0) m_writer.write(", ");
        writeExpression(constant, false);
        if (NewClassExpressionC* withBody = asKind<NewClassExpressionC>(cls->getChild(count)))
            writeAnonymousBody(withBody->m_body);
    }
    m_writer.writeRaw(";");
    m_writer.newLine();
    return count;
}

// An enum's constructors take its constants' names and ordinals first;
// Java's source never declares them.
int FormaterJava::firstWrittenParameter(const MethodC* method) const {
    return method->m_constructor && asKind<EnumClassC>(method->m_namespace) ? 2 : 0;
}

// Object, this and super prefixes of the call kinds are not written.
int FormaterJava::constantKeyword() const { return KeywordId::kFinal; }

// Java has no goto and no numbered label, and a line of another kind (a
// decompiled method's listing line) is no statement: javac refuses them,
// and its recovery from one that stands alone after an if would leave the
// else that follows without its if. In braces, the else keeps its if. A
// named label is Java's own: it labels the statement written after it
// ("if (a) found: { ... }"), so braces would part the two.
bool FormaterJava::bracesLoneStatement(Object* statement) const {
    if (asKind<GotoStatementC>(statement)) return true;
    if (auto* label = asKind<LabelStatementC>(statement)) {
        const String text = label->toString();
        return text.length() > 0 && text.charAt(0) >= '0' && text.charAt(0) <= '9';
    }
    return !asKind<ObjectTokenized>(statement);
}

// An index or a dimension in brackets; the brackets alone for an empty one
// (an array type). Values other than expressions show their text.
void FormaterJava::writeIndex(Object* index) {
    String text = index ? index->toString() : String();
    if (text.isEmpty() || text.equals(String("[]"))) {
        m_writer.writeRaw("[]");
        return;
    }
    m_writer.writeRaw("[");
    if (ExpressionC* expression = asKind<ExpressionC>(index))
        writeExpression(expression, false);
    else
        m_writer.write(text);
    m_writer.writeRaw("]");
}

// The element type of an array made with its lengths, without the
// brackets of its own dimensions: Java writes those after the lengths
// ("new char[n][]" makes n arrays of char[]). Answers how many it left out.
int FormaterJava::writeElementBase(TypeBase* element) {
    int levels = 0;
    while (TypeArray* inner = asKind<TypeArray>(element)) {
        element = inner->m_baseType;
        ++levels;
    }
    if (!element || asKind<DataTypeC>(element) || !asKind<TypeReference>(element)) {
        writeType(element);
        return levels;
    }
    String name = element->m_name;
    while (name.endsWith("[]")) {
        name = name.substring(0, name.length() - 3);  // the end is inclusive
        ++levels;
    }
    m_writer.writeSpaced(mapTypeName(name));
    return levels;
}

// Array creation with its dimensions or initial values, and object creation
// with the body of an anonymous class.
bool FormaterJava::writeCreation(ExpressionC* expression) {
    if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        m_writer.write(CodeKeyword::getName(KeywordId::kNew));
        m_writer.ensureSpace();
        if (ExpressionC* values = asKind<ExpressionC>(static_cast<Object*>(array->m_initStruct))) {
            writeType(array->m_dataType);
            m_writer.write(" ");
            writeExpression(values, false);
            return true;
        }
        const int levels = writeElementBase(array->m_dataType);
        for (int i = 0; i < array->m_arrays.size(); ++i) writeIndex(array->m_arrays.get(i));
        for (int i = 0; i < levels; ++i) m_writer.writeRaw("[]");
        return true;
    }
    NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression);
    if (!creation || !creation->m_constructor) return false;
    if (!creation->m_body) {
        // The arguments go through the expression writer like any call's.
        m_writer.write(CodeKeyword::getName(KeywordId::kNew));
        m_writer.ensureSpace();
        writeConstructorTypeArguments(creation->m_constructor);
        writeType(creation->m_dataType);
        m_writer.write("(");
        for (int i = 0; i < creation->m_constructor->m_params.size(); ++i) {
            if (i > 0) m_writer.write(", ");
            writeExpression(asKind<ExpressionC>(creation->m_constructor->m_params.get(i)), false);
        }
        m_writer.writeRaw(")");
        return true;
    }
    m_writer.write(CodeKeyword::getName(KeywordId::kNew));
    m_writer.ensureSpace();
    // The arguments through the expression writer, so that an array made
    // among them keeps its values.
    writeExpression(creation->m_constructor, false);
    writeAnonymousBody(creation->m_body);
    return true;
}

// A generic constructor's type arguments, which its call's name holds
// before the class ("<String> Outer.Nested<Integer>"), up to the ">" that
// closes them.
void FormaterJava::writeConstructorTypeArguments(CallExpressionC* constructor) {
    String name = constructor->tokenToString(constructor->m_name);
    const char* chars = name.c_str();
    if (name.isEmpty() || chars[0] != '<') return;
    int depth = 0;
    for (int i = 0; i < name.length(); ++i) {
        if (chars[i] == '<') ++depth;
        else if (chars[i] == '>' && --depth == 0) {
            m_writer.write(name.substring(0, i));  // the end is inclusive
            m_writer.ensureSpace();
            return;
        }
    }
}

// The members of an anonymous class in braces, after its creation.
void FormaterJava::writeAnonymousBody(BlockC* body) {
    if (!body) return;
    m_writer.newLine();
    m_writer.writeLine("{");
    m_writer.indent();
    int savedDepth = m_methodDepth;
    if (ClassC* cls = asKind<ClassC>(body)) {
        String savedClass = m_className;
        writeClassBody(cls);
        m_className = savedClass;
    } else {
        m_methodDepth = 0;
        formatGroup(body->m_objects);
    }
    m_methodDepth = savedDepth;
    m_writer.unindent();
    m_writer.write("}");
}

// An element, or an array type of a class literal ("Object[].class"),
// whose empty index is the brackets themselves; and "count ++", spaced as
// the model's own text of the expression is. The operand goes through the
// expression writer.
bool FormaterJava::leadingOperand(ExpressionC* expression, ExpressionC*& operand, bool& parenthesize) {
    parenthesize = true;
    if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        operand = element->m_object;
        return true;
    }
    if (PostUnaryExpressionC* unary = asKind<PostUnaryExpressionC>(expression)) {
        operand = unary->m_expression;
        return true;
    }
    return false;
}

void FormaterJava::writeAfterLeadingOperand(ExpressionC* expression) {
    if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        for (int i = 0; i < element->m_array.size(); ++i) writeIndex(element->m_array.get(i));
    } else if (PostUnaryExpressionC* unary = asKind<PostUnaryExpressionC>(expression)) {
        m_writer.ensureSpace();
        writeToken(unary->m_d, unary->m_operator);
    }
}

bool FormaterJava::writeOwnExpression(ExpressionC* expression) {
    if (writeCreation(expression)) return true;
    // A field, static or not, is named by its bare name where it is used
    // (a final one may only be assigned so).
    if (FieldIdentifierC* field = asKind<FieldIdentifierC>(expression); field && field->m_var) {
        m_writer.write(localName(field->m_var));
        return true;
    }
    if (LambdaC* lambda = asKind<LambdaC>(expression); lambda && writeLambda(lambda)) return true;
    CallExpressionC* call = asKind<CallExpressionC>(expression);
    if (!call) return false;
    // A constructor called on this object is this(...) in its own class and
    // super(...) in its base, as a source names it by those words; a static
    // call into a class names the class.
    bool constructorCall = call->m_name.isKeyword(KeywordId::kThis) || call->m_name.isKeyword(KeywordId::kSuper);
    NamespaceCallC* qualified = asKind<NamespaceCallC>(call);
    if (call->m_method && call->m_method->m_constructor && asKind<ThisCallC>(call))
        m_writer.write(CodeKeyword::getName(KeywordId::kThis));
    else if (call->m_method && call->m_method->m_constructor && asKind<SuperCallC>(call))
        m_writer.write(CodeKeyword::getName(KeywordId::kSuper));
    else if (qualified && qualified->m_namespace.isValid()) {
        m_writer.write(dottedName(call->tokenToString(qualified->m_namespace)));
        m_writer.writeRaw(".");
        m_writer.writeRaw(call->m_method ? call->m_method->getName() : codemodel::codeText(call->m_d, call->m_name));
    } else
        m_writer.write(call->m_method && !constructorCall ? call->m_method->getName()
                                                         : codemodel::codeText(call->m_d, call->m_name));
    m_writer.write("(");
    for (int i = 0; i < call->m_params.size(); ++i) {
        if (i > 0) m_writer.write(", ");
        writeExpression(asKind<ExpressionC>(call->m_params.get(i)), false);
    }
    m_writer.writeRaw(")");
    return true;
}

String FormaterJava::localName(VariableC* variable) const {
    if (m_lambdas.empty() || (variable->m_scope != scopeLocal && variable->m_scope != scopeParameter))
        return variable->m_name;
    const LambdaScope& scope = m_lambdas.back();
    auto named = scope.names.find(variable);
    if (named != scope.names.end()) return named->second;
    return StringBuffer(variable->m_name.length() + 8).append(variable->m_name).append(scope.suffix).toString();
}

// In parentheses, so that it stands as one operand anywhere: the cast
// names the interface (and its markers), then the lambda or reference.
bool FormaterJava::writeLambda(LambdaC* lambda) {
    if (lambda->m_form == LambdaC::kCall || !lambda->m_target || !lambda->m_function || !lambda->m_method ||
        !lambda->m_method->m_returnType || m_lambdas.size() >= kMaxLambdaDepth)
        return false;
    for (const LambdaScope& scope : m_lambdas)
        if (scope.target == lambda->m_target) return false;
    m_writer.write("((");
    writeType(lambda->m_method->m_returnType);
    for (const String& marker : lambda->m_markers) {
        m_writer.write(" & ");
        m_writer.write(marker);
    }
    m_writer.write(") ");
    if (lambda->m_form == LambdaC::kReference) {
        if (lambda->m_qualifier.isEmpty() && lambda->m_params.size() == 1)
            writeExpression(asKind<ExpressionC>(lambda->m_params.get(0)), true);
        else
            m_writer.write(lambda->m_qualifier);
        m_writer.writeRaw("::");
        m_writer.writeRaw(lambda->m_creates ? CodeKeyword::getName(KeywordId::kNew) : lambda->m_target->getName());
        m_writer.writeRaw(")");
        return true;
    }
    // The parameters' names: the lambda's own, numbered apart from the
    // names of the methods around it.
    const String suffix = StringBuffer(8).append('$').append(++m_lambdaCount).toString();
    std::vector<String> names;
    const int count = lambda->m_function->getParameterCount();
    for (int j = 0; j < count; ++j)
        names.push_back(StringBuffer(16).append("arg_").append(j + 1).append(suffix).toString());
    if (lambda->m_form == LambdaC::kAdapted) {
        writeLambdaParameters(lambda, names);
        writeAdaptedCall(lambda, names);
    } else {
        LambdaScope scope{lambda->m_target, {}, suffix};
        // The captured values are named as the method around names them.
        const int receiver = lambda->m_params.size() - lambda->m_captured;
        for (int i = 0; i < lambda->m_captured; ++i) {
            FieldIdentifierC* captured = asKind<FieldIdentifierC>(lambda->m_params.get(receiver + i));
            VariableC* parameter = lambda->m_target->m_params ? lambda->m_target->m_params->getParameter(i) : nullptr;
            if (captured && captured->m_var && parameter) scope.names[parameter] = localName(captured->m_var);
        }
        m_lambdas.push_back(std::move(scope));
        for (int j = 0; j < count; ++j) {
            const bool narrowed = j < static_cast<int>(lambda->m_narrowed.size()) && lambda->m_narrowed[j];
            VariableC* parameter = lambda->m_target->m_params ? lambda->m_target->m_params->getParameter(lambda->m_captured + j) : nullptr;
            if (parameter && !narrowed) names[j] = localName(parameter);
        }
        writeLambdaParameters(lambda, names);
        writeLambdaBody(lambda, names);
        m_lambdas.pop_back();
    }
    m_writer.writeRaw(")");
    return true;
}

// "(Object arg_1$3, int arg_2$3) -> ", typed as the interface method's
// erased parameters.
void FormaterJava::writeLambdaParameters(LambdaC* lambda, const std::vector<String>& names) {
    m_writer.write("(");
    for (size_t j = 0; j < names.size(); ++j) {
        if (j > 0) m_writer.write(", ");
        VariableC* parameter = lambda->m_function->m_params ? lambda->m_function->m_params->getParameter(static_cast<int>(j)) : nullptr;
        if (parameter && parameter->m_type) writeType(parameter->m_type);
        m_writer.ensureSpace();
        m_writer.write(names[j]);
    }
    m_writer.write(")");
    m_writer.write(" -> ");
}

// The target's statements in braces, after a declaration of each of its
// parameters that the interface gives as another type, cast to its own.
void FormaterJava::writeLambdaBody(LambdaC* lambda, const std::vector<String>& names) {
    MethodC* target = lambda->m_target;
    m_writer.writeRaw("{");
    m_writer.newLine();
    m_writer.indent();
    for (size_t j = 0; j < names.size() && j < lambda->m_narrowed.size(); ++j) {
        VariableC* parameter = target->m_params ? target->m_params->getParameter(lambda->m_captured + static_cast<int>(j)) : nullptr;
        if (!lambda->m_narrowed[j] || !parameter) continue;
        writeType(parameter->m_type);
        m_writer.ensureSpace();
        m_writer.write(localName(parameter));
        m_writer.write(" = (");
        writeType(parameter->m_type);
        m_writer.write(") ");
        m_writer.write(names[j]);
        writeOperator(OperatorId::kSemicolon);
        m_writer.newLine();
    }
    const int savedDepth = m_methodDepth;
    ++m_methodDepth;
    formatGroup(target->m_objects);
    m_methodDepth = savedDepth;
    m_writer.unindent();
    m_writer.write("}");
}

// The target called with the lambda's parameters, each cast to the
// target's parameter where the interface gives another type: a static
// method through its class, a constructor with new, an unbound method on
// the first parameter and a bound one on its receiver.
void FormaterJava::writeAdaptedCall(LambdaC* lambda, const std::vector<String>& names) {
    MethodC* target = lambda->m_target;
    auto narrowed = [lambda](size_t j) { return j < lambda->m_narrowed.size() && lambda->m_narrowed[j]; };
    size_t first = 0;
    if (lambda->m_creates) {
        m_writer.write(CodeKeyword::getName(KeywordId::kNew));
        m_writer.ensureSpace();
        m_writer.write(lambda->m_qualifier);
    } else {
        if (lambda->m_unbound) {
            if (narrowed(0)) {
                m_writer.write("((");
                m_writer.write(lambda->m_qualifier);
                m_writer.write(") ");
                m_writer.write(names[0]);
                m_writer.writeRaw(")");
            } else {
                m_writer.write(names[0]);
            }
            first = 1;
        } else if (lambda->m_qualifier.isEmpty() && lambda->m_params.size() == 1) {
            writeExpression(asKind<ExpressionC>(lambda->m_params.get(0)), true);
        } else {
            m_writer.write(lambda->m_qualifier);
        }
        m_writer.writeRaw(".");
        m_writer.writeRaw(target->getName());
    }
    m_writer.write("(");
    for (size_t j = first; j < names.size(); ++j) {
        if (j > first) m_writer.write(", ");
        VariableC* parameter = target->m_params ? target->m_params->getParameter(static_cast<int>(j - first)) : nullptr;
        if (narrowed(j) && parameter && parameter->m_type) {
            m_writer.write("(");
            writeType(parameter->m_type);
            m_writer.write(") ");
        }
        m_writer.write(names[j]);
    }
    m_writer.writeRaw(")");
}
