#include "codemodel/CppFormatter.h"

#include <cstring>
#include <string>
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
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "codemodel/WrittenTokens.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "util/HashTable.h"

using codemodel::appendTokenCode;
using codemodel::asKind;
using codemodel::codeText;

LARK_IMPLEMENT_CLASS(FormaterCpp, FormaterCode)

static const bool s_formaterCppPoolSize = (FormaterCpp::s_class.setElementsPerBlock(0), true);

void registerFormaterCppClasses() {
    Formater::registerClass();
    FormaterCpp::registerClass();
}

namespace {

constexpr int kNoSection = -1;

// A struct or union is public until it says otherwise: a member with no
// access word is in the same section as a public one.
int sectionOf(int scope) { return scope == scopeNone ? scopePublic : scope; }

}  // namespace

FormaterCpp::~FormaterCpp() {
    if (m_writtenBlocks) m_writtenBlocks->Release();
}

// The tables are built on first use and kept for the life of the program.
// An x86 instruction kept as it was is no C: it stays in the text as a
// comment, so the rest still compiles ("/* 0x0020    CALL      rel
// 0x0000734b */"). Other objects keep their line.
void FormaterCpp::writeForeignObject(Object* object) {
    if (!isKindOfClassNamed(object, "x86::Instruction")) {
        FormaterCode::writeForeignObject(object);
        return;
    }
    std::string text(object->toString().c_str());
    for (size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) text.replace(at, 2, "* /");
    m_writer.writeLineSpaced(String(("/* " + text + " */").c_str()));
}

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

void FormaterCpp::formatObject(Object* object) {
    // A variable written with the structure it names.
    if (auto* variable = asKind<VariableC>(object); variable && m_writtenDeclarators.erase(variable)) return;
    if (writeKeptSource(object)) return;
    if (auto* ns = asKind<NamespaceC>(object); ns && writeKeptHead(ns)) return;
    if (object && object->getClass() == &BlockC::s_class)
        writeNamedCodeBlock(static_cast<ObjectBlock*>(object));
    // "{ int a; ... }" in a body: the braces bound what is declared inside.
    else if (auto* statements = asKind<StatementsBlockC>(object))
        writeStatementsBlock(statements);
    else
        dispatchObject(object);
}

// A directive that governs a block (other than a macro), and typedefs, are
// written here; every other statement as both formatters write it.
void FormaterCpp::formatStatement(StatementC* statement) {
    BlockPre* directive = asKind<BlockPre>(statement);
    if (directive && !asKind<DefinePre>(statement))
        writePreprocessorBlock(directive);
    else if (auto* define = asKind<DefinePre>(statement); define && writeOneLineMacro(define))
        return;
    else if (asKind<TypedefStatementC>(statement))
        writeTypedef(statement);
    else if (auto* declaration = asKind<VariableStatementC>(statement); declaration && m_cModel && declaration->m_var)
        writeDeclarationStatement(declaration);
    else if (LabelStatementC* label = asKind<LabelStatementC>(statement))
        writeLabelStatement(label);
    else
        FormaterCode::formatStatement(statement);
}

// A declaration with its initial value, bit-field width or constructor
// arguments, its modifiers kept.
void FormaterCpp::writeDeclarationStatement(VariableStatementC* declaration) {
    writeVariable(declaration->m_var);
    if (auto* initialised = asKind<VariableInitializerC>(declaration); initialised && initialised->m_exp) {
        m_writer.writeRaw(" = ");
        writeExpression(initialised->m_exp, false);
    } else if (auto* bitfield = asKind<VariableBitfieldC>(declaration); bitfield && bitfield->m_width) {
        m_writer.writeRaw(" : ");
        writeExpression(bitfield->m_width, false);
    } else if (auto* constructed = asKind<VariableConstructorC>(declaration)) {
        m_writer.writeRaw("(");
        for (int i = 0; i < constructed->m_params.size(); ++i) {
            if (i > 0) m_writer.writeRaw(", ");
            if (auto* argument = asKind<ExpressionC>(constructed->m_params.get(i)))
                writeExpression(argument, false);
            else if (Object* other = constructed->m_params.get(i))
                m_writer.write(other->toString());
        }
        m_writer.writeRaw(")");
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// Labels are identifiers in C: a label named by a number (a code offset)
// takes the prefix "label_", and any other character that no identifier
// holds becomes "_" ("fn_12:0x1a" is fn_12_0x1a). Label and goto are made
// alike, so each goto still names its label.
String FormaterCpp::labelIdentifier(const LabelStatementC* label, const String& text) {
    StringBuffer name(text.length() + 8);
    const char* chars = text.c_str();
    const bool number = label->m_label.isNumber() || (text.length() > 0 && chars[0] >= '0' && chars[0] <= '9');
    if (number) name.append("label_");
    for (int i = 0; i < text.length(); ++i) {
        const char c = chars[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name.append(word ? c : '_');
    }
    return name.toString();
}

void FormaterCpp::writeLabelStatement(LabelStatementC* label) {
    if (!asKind<GotoStatementC>(label)) {
        m_writer.write(labelIdentifier(label, label->tokenToString(label->m_label)));
        m_writer.writeRaw(" :");
        m_writer.newLine();
        return;
    }
    // The goto's own text after its keyword: a goto into another function
    // adds the offset there.
    String text = label->toString();
    const String keyword = CodeKeyword::getName(KeywordId::kGoto);
    if (text.startsWith(keyword.c_str())) text = text.substring(keyword.length()).trim();
    writeKeyword(KeywordId::kGoto);
    m_writer.ensureSpace();
    m_writer.write(labelIdentifier(label, text));
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// "#define Z_NULL 0  /* for zalloc */": a macro whose body is one piece
// and comments keeps that piece on its line; the comments follow it, so
// that no line of the macro gains a ";" or loses its text to a comment.
bool FormaterCpp::writeOneLineMacro(DefinePre* define) {
    if (writeMacroAsRead(define)) return true;
    SmartObject<VectorObject> children = define->getChildren();
    Object* body = nullptr;
    for (int i = 0; children && i < children->size(); ++i) {
        auto* child = static_cast<Object*>(children->get(i));
        if (!child || asKind<ObjectComment>(child)) continue;
        if (body) return false;
        body = child;
    }
    int saved = m_writer.setIndent(0);
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    // A body too long for the line goes on with a backslash.
    m_writer.setLineSuffix(String::borrowConstant(" \\"));
    m_writer.write(define->toString());
    if (body) m_writer.writeSeparated(asKind<UnknownExpressionC>(body) ? codeText(define->m_d, static_cast<UnknownExpressionC*>(body)->m_tokens) : body->toString(), ' ');
    m_writer.setLineSuffix(String());
    m_writer.newLine();
    for (int i = 0; children && i < children->size(); ++i)
        if (auto* comment = asKind<ObjectComment>(static_cast<Object*>(children->get(i)))) writeComment(comment);
    m_writer.setIndent(saved);
    return true;
}

// A directive with its block (a conditional region) at the left margin; a
// directive whose block is absent writes its line alone.
void FormaterCpp::writePreprocessorBlock(BlockPre* directive) {
    int saved = m_writer.setIndent(0);
    writeDirectiveLine(directive);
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
    if (auto* macro = asKind<MacroC>(expression); macro && m_cModel && macro->m_arguments.isValid()) {
        m_writer.write(codeText(macro->m_d, macro->m_name) + codeText(macro->m_d, macro->m_arguments));
        return true;
    }
    if (auto* tokens = asKind<UnknownExpressionC>(expression)) {
        m_writer.write(codeText(tokens->m_d, tokens->m_tokens));
        return true;
    }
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

// The typedef that names a structure written in its typedef form was
// written with it.
void FormaterCpp::writeTypedef(StatementC* statement) {
    TypedefStatementC* definition = static_cast<TypedefStatementC*>(statement);
    if (definition == m_pNamedByStruct) {
        m_pNamedByStruct = nullptr;
        return;
    }
    writeKeyword(KeywordId::kTypedef);
    m_writer.write(" ");
    if (m_cModel) {
        // "typedef char name_t[16];": the bounds follow the name.
        // "typedef enum nss_status nss_endaliasent (void);": the
        // parameters of a function type follow its name.
        m_writer.writeSpaced(cTypePrefix(definition->m_dataType));
        if (definition->m_name.getCount() > 0) m_writer.writeSpaced(codeText(definition->m_d, definition->m_name));
        if (definition->m_params.getCount() > 0) m_writer.write(codeText(definition->m_d, definition->m_params));
        m_writer.writeRaw(cTypeSuffix(definition->m_dataType));
    } else {
        writeType(definition->m_dataType);
        if (definition->m_params.getCount() > 0) m_writer.write(codeText(definition->m_d, definition->m_params));
        if (definition->m_name.getCount() > 0) m_writer.writeSpaced(codeText(definition->m_d, definition->m_name));
    }
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// No access keyword here: classes write access sections.
void FormaterCpp::writeVariable(VariableC* variable) {
    if (m_cModel && variable->m_extern) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kExtern));
    if (variable->m_static) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kStatic));
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (variable->m_volatile) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVolatile));
    if (m_cModel) {
        writeDeclarator(variable->m_type, variable->m_name, false);
        return;
    }
    writeType(variable->m_type);
    m_writer.writeSpaced(variable->m_name);
}

bool FormaterCpp::format(Object* object, OutputStream* output) {
    auto* tokenized = asKind<ObjectTokenized>(object);
    m_cModel = tokenized && tokenized->m_d && !isJavaDictionary(tokenized->m_d);
    return FormaterCode::format(object, output);
}

bool FormaterCpp::writesAsRead(ObjectFileC* file, Object* object, int32_t first, int32_t end) {
    return writeAsRead(file, std::vector<Object*>{object}, first, end);
}

bool FormaterCpp::writeAsRead(ObjectFileC* file, const std::vector<Object*>& objects, int32_t first, int32_t end) {
    if (!file || objects.empty() || !file->getSourceTokens() || !file->m_d) return true;
    for (Object* object : objects)
        if (!object) return true;
    SmartObject<FormaterCpp> formater = makeObject<FormaterCpp>();
    return formater->writtenAlike(file, objects, first, end);
}

bool FormaterCpp::writtenAlike(ObjectFileC* file, const std::vector<Object*>& objects, int32_t first, int32_t end) {
    CodeKeyword::initTables();
    m_sourceFile = file;
    m_cModel = !isJavaDictionary(file->m_d);
    SmartObject<TextOutput> model = makeObject<TextOutput>();
    SmartObject<TextOutput> source = makeObject<TextOutput>();
    m_writer.setOutput(model.get());
    for (Object* object : objects) {
        formatObject(object);
        if (m_writer.getLineLength() > 0) m_writer.newLine();
    }
    m_writer.setOutput(source.get());
    writeSourceTokens(first, end);
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    m_writer.setOutput(nullptr);
    m_sourceFile = nullptr;
    std::vector<std::string> written = codemodel::writtenTokens(model->text());
    std::vector<std::string> read = codemodel::writtenTokens(source->text());
    // A function's body counts too: parentheses or braces the writer
    // would add are tokens the source did not have.
    return written == read;
}

// A declaration the file keeps as source is written as its lines: each
// line of the source a line here, at the writer's indentation, blanks
// between tokens kept as one, comments as they stand, and a directive at
// the left margin. True when the object was so written.
bool FormaterCpp::writeKeptSource(Object* object) {
    const ObjectFileC::SourceRange* range = m_sourceFile && object ? m_sourceFile->keptSource(object) : nullptr;
    if (!range || range->headOnly || !m_cModel) return false;
    writeSourceTokens(range->first, range->end);
    return true;
}

void FormaterCpp::writeSourceTokens(int32_t first, int32_t end) {
    TokenArray* raw = m_sourceFile->getSourceTokens();
    TokenDictionary* dictionary = m_sourceFile->m_d;
    if (!raw || !dictionary) return;
    if (m_writer.getLineLength() > 0) m_writer.newLine();
    // The blanks since the last token, as the source has them: around a
    // line continuation they may stand inside a string or a name, so
    // there they are written as they stand, and the continued line starts
    // at the left margin.
    String blanks;
    bool lineComment = false;
    bool continued = false;
    int directiveIndent = -1;
    auto endLine = [&] {
        if (m_writer.getLineLength() > 0) m_writer.newLine();
        if (directiveIndent >= 0) m_writer.setIndent(directiveIndent);
        directiveIndent = -1;
        blanks = String();
        lineComment = false;
    };
    auto writeBlanks = [&](bool exact) {
        if (blanks.length() > 0 && (exact || m_writer.getLineLength() > 0)) m_writer.writeRaw(exact ? blanks : String(" "));
        blanks = String();
    };
    bool afterContinuation = false;
    // Inside a string continued over lines, which the tokenizer leaves as
    // a lone '"', its words and the closing '"', every blank is the
    // string's own.
    bool inString = false;
    for (int32_t i = first; i < end && i < raw->size(); ++i) {
        const Token& t = raw->at(i);
        if (t.isNewLine()) {
            // A continued line goes on in the next one.
            if (continued) {
                m_writer.newLine();
                if (directiveIndent < 0) directiveIndent = m_writer.setIndent(0);
                continued = false;
                afterContinuation = true;
                blanks = String();
                continue;
            }
            endLine();
            afterContinuation = false;
            inString = false;
            continue;
        }
        // A comment goes with the lines it stands in: the objects of a
        // declaration kept as source are not written.
        if (lineComment || t.isCommentType() || t.isOperator(OperatorId::kLineComment)) {
            if (t.isOperator(OperatorId::kLineComment)) lineComment = true;
            if (!lineComment || afterContinuation) writeBlanks(afterContinuation);
            else blanks = String();
            m_writer.writeRaw(dictionary->toString(t));
            afterContinuation = false;
            continue;
        }
        if (t.isWhiteSpace()) {
            blanks = blanks + dictionary->toString(t);
            continue;
        }
        if (t.isLineContinuation()) {
            writeBlanks(true);
            m_writer.writeRaw("\\");
            continued = true;
            continue;
        }
        if ((t.isPreKeyword() || t.isPreString()) && m_writer.getLineLength() == 0 && directiveIndent < 0)
            directiveIndent = m_writer.setIndent(0);
        writeBlanks(afterContinuation || inString);
        if (t.isOperator(OperatorId::kQuote)) inString = !inString;
        afterContinuation = false;
        m_writer.writeRaw(dictionary->toString(t));
    }
    endLine();
}

// A C or C++ type as its source declares it: no name is mapped and no
// class becomes a pointer. The words before the declared name.
String FormaterCpp::cTypePrefix(TypeBase* type) {
    if (!type) return String();
    if (auto* dataType = asKind<DataTypeC>(type)) {
        StringBuffer text(64);
        text.append(codeText(dataType->getDictionary(), dataType->m_type));
        if (dataType->m_pointer > 0) {
            if (text.length() > 0) text.append(' ');
            for (int i = 0; i < dataType->m_pointer; ++i) text.append('*');
        }
        if (dataType->m_reference) text.append(text.length() > 0 ? " &" : "&");
        return text.toString();
    }
    if (auto* pointer = asKind<TypePointer>(type)) return cTypePrefix(pointer->m_baseType) + "*";
    if (auto* array = asKind<TypeArray>(type)) return cTypePrefix(array->m_baseType);
    return type->m_name;
}

// The array bounds, which C writes after the declared name.
String FormaterCpp::cTypeSuffix(TypeBase* type) {
    if (auto* dataType = asKind<DataTypeC>(type)) {
        TokenDictionary* dictionary = dataType->getDictionary();
        StringBuffer text(16);
        for (int i = 0; i < dataType->m_arrays.getCount(); ++i) {
            Token bound = dataType->m_arrays.get(i);
            if (bound.isOperator(OperatorId::kBrackets)) {
                text.append("[]");
            } else if (bound.isGroupType(tokenSquareBrackets) || bound.isParenthesis() ||
                       bound.isOperator(OperatorId::kParens)) {
                // The parameters of a function pointer ("int (*fp)(int)")
                // stand where bounds do.
                appendTokenCode(text, dictionary, bound);
            } else {
                text.append('[');
                appendTokenCode(text, dictionary, bound);
                text.append(']');
            }
        }
        return text.toString();
    }
    if (auto* array = asKind<TypeArray>(type)) {
        String inner = cTypeSuffix(array->m_baseType);
        if (array->m_arraySize <= 0) return String("[]") + inner;
        return String("[") + String::valueOf(array->m_arraySize) + "]" + inner;
    }
    return String();
}

// The type, the name and the bounds; a parameter's name never wraps away
// from its type.
void FormaterCpp::writeDeclarator(TypeBase* type, const String& name, bool parameter) {
    if (!m_cModel) {
        FormaterCode::writeDeclarator(type, name, parameter);
        return;
    }
    m_writer.ensureSpace();
    m_writer.writeSpaced(cTypePrefix(type));
    if (parameter)
        m_writer.writeUnwrapped(name, true);
    else
        m_writer.writeSpaced(name);
    m_writer.writeRaw(cTypeSuffix(type));
}

void FormaterCpp::writeType(TypeBase* type) {
    if (!type) return;
    m_writer.ensureSpace();
    if (m_cModel) {
        m_writer.writeSpaced(cTypePrefix(type));
        m_writer.writeRaw(cTypeSuffix(type));
    } else if (DataTypeC* dataType = asKind<DataTypeC>(type)) {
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

void FormaterCpp::writeDataType(DataTypeC* type, const String& qualifier) {
    TokenDictionary* dictionary = type->getDictionary();
    String name = qualifier + codeText(dictionary, type->m_type);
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
    writeTrailingSpecifiers(method);
    if (method->m_abstract) m_writer.writeRaw("=0");
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

namespace {

// The class nested in owner that a type's text starts with ("Inner" of
// "Inner<E>"), if any.
bool namesMemberClass(NamespaceC* owner, const String& typeText) {
    std::string text = typeText.c_str();
    std::string first = text.substr(0, text.find_first_of("<:*& "));
    if (first.empty()) return false;
    for (int i = 0; i < owner->getChildCount(); ++i) {
        ClassC* nested = asKind<ClassC>(owner->getChild(i));
        if (nested && first == nested->getName().c_str()) return true;
    }
    return false;
}

}  // namespace

bool FormaterCpp::returnsMemberClass(MethodC* method) const {
    TypeBase* type = method->m_returnType;
    if (!method->m_namespace || !type) return false;
    if (auto* dataType = asKind<DataTypeC>(type)) {
        if (isJavaDictionary(dataType->getDictionary())) return false;
        return namesMemberClass(method->m_namespace, codeText(dataType->getDictionary(), dataType->m_type));
    }
    if (auto* pointer = asKind<TypePointer>(type))
        return pointer->m_baseType && namesMemberClass(method->m_namespace, pointer->m_baseType->toString());
    return asKind<TypeBinary>(type) && namesMemberClass(method->m_namespace, type->m_name);
}

void FormaterCpp::writeQualifiedType(TypeBase* type, const String& qualifier) {
    m_writer.ensureSpace();
    if (auto* dataType = asKind<DataTypeC>(type)) {
        writeDataType(dataType, qualifier);
    } else if (auto* pointer = asKind<TypePointer>(type)) {
        m_writer.write(qualifier + mapTypeName(pointer->m_baseType->toString()));
        m_writer.write("*");
    } else {
        m_writer.write(qualifier + type->m_name);
    }
}

// A function defined in the body of the namespace it belongs to (no
// class) is named there without the namespace: "void ns::f()" inside
// "namespace ns" declares nothing.
bool FormaterCpp::writtenInItsNamespace(MethodC* method) const {
    NamespaceC* ns = method->m_namespace;
    return ns && ns->getClass() == &NamespaceC::s_class && method->getParentOutsidePreprocessor() == ns;
}

// No modifier in a definition. A return type that is a class of the
// method's own class is named through it: outside the class body only the
// parameters see its members.
void FormaterCpp::writeMethodDefinition(MethodC* method) {
    const FormatOptions& o = m_options;
    if (o.m_newLineBeforeMethod && !takeAfterComment()) m_writer.newLine();
    writeDefinition(method, false);
}

// A member function defined in its class is written there: so it stays
// inline, and a header that holds it still goes into many files of one
// program.
void FormaterCpp::writeMemberDefinition(MethodC* method) {
    if (method->m_static) m_writer.write(CodeKeyword::getName(KeywordId::kStatic));
    if (method->m_virtual) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVirtual));
    if (method->m_inline) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kInline));
    writeDefinition(method, true);
}

void FormaterCpp::writeDefinition(MethodC* method, bool inClass) {
    if (method->m_returnType && returnsMemberClass(method))
        writeQualifiedType(method->m_returnType, method->m_namespace->getName() + CodeOperator::getName(OperatorId::kScope));
    else if (method->m_returnType)
        writeType(method->m_returnType);
    else if (writesVoid(method))
        m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kVoid));
    String name = method->getName();
    if (method->m_namespace && !inClass && !writtenInItsNamespace(method))
        name = method->m_namespace->getName() + CodeOperator::getName(OperatorId::kScope) + name;
    m_writer.writeSpaced(name);
    writeParameters(method);
    // A const member's definition is const like its declaration.
    if (method->m_const && method->m_namespace) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (!writeTrailingSpecifiers(method)) writeInitializers(method);
    writeMethodBody(method);
}

// A static member without a type has no type text: its definition then
// names the member alone.
void FormaterCpp::writeStaticDefinition(VariableC* variable) {
    if (variable->m_const || variable->m_final) m_writer.writeSpaced(CodeKeyword::getName(KeywordId::kConst));
    if (variable->m_type) writeType(variable->m_type);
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

// What a C or C++ source declares after a function's parameters besides
// const and throw ("__THROW __nonnull ((1))", "noexcept", "__asm__
// (\"name\")") is kept with it; only a constructor's tokens there are its
// initializer list. False when the method has none of them to write.
bool FormaterCpp::writeTrailingSpecifiers(MethodC* method) {
    if (!m_cModel || method->m_constructor) return false;
    bool written = false;
    if (method->m_initializers.getCount() > 0) {
        m_writer.writeSpaced(codeText(method->m_d, method->m_initializers));
        written = true;
    }
    if (method->m_other.isValid()) {
        m_writer.writeSpaced(codeText(method->m_d, method->m_other));
        written = true;
    }
    return written;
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
// written as it is. Fields stand where they were read among the other
// members, so comments stay beside them; a field whose initializer
// follows is written once, with it.
void FormaterCpp::writeMembers(ClassC* cls, bool withFields) {
    bool structure = asKind<StructC>(cls) != nullptr;
    // A C++ class of a source model starts private, and a member declared
    // there without a label stays so; a structure starts public, and so
    // do the class system's interfaces.
    bool privateStart = m_cModel && !structure && !asKind<InterfaceC>(cls);
    int section = structure ? scopePublic : privateStart ? scopePrivate : kNoSection;
    auto enter = [&](int scope) {
        if (privateStart && scope == scopeNone) scope = scopePrivate;
        writeAccessSection(structure ? sectionOf(scope) : scope, section);
    };
    int fieldCount = withFields && cls->m_fields ? cls->m_fields->getFieldCount() : 0;
    int nextField = 0;
    auto writeFieldsBefore = [&](int child) {
        for (; nextField < fieldCount; ++nextField) {
            VariableC* field = asKind<VariableC>(cls->m_fields->getField(nextField));
            if (!field) continue;
            if (field->m_nClassChildrenBefore > child) return;
            if (initializerOf(cls, field) || m_writtenDeclarators.erase(field)) continue;
            enter(field->m_scope);
            if (!writeKeptSource(field)) writeVariableStatement(field);
        }
    };
    for (int i = 0; i < cls->getChildCount(); ++i) {
        writeFieldsBefore(i);
        Object* child = cls->getChild(i);
        if (MethodC* method = asKind<MethodC>(child)) {
            // "inline O::O(int p) { }" after the class, where no declaration
            // took its body: written where it stands, not here as well.
            if (definedOutside(cls, method)) continue;
            enter(method->m_scope);
            if (writeKeptSource(method)) continue;
            if (m_cModel && !method->m_declarationOnly) writeMemberDefinition(method);
            else writeMethodDeclaration(method);
        } else if (auto* initializer = asKind<VariableInitializerC>(child); initializer && initializer->m_var) {
            enter(initializer->m_var->m_scope);
            if (writeKeptSource(initializer)) continue;
            writeVariable(initializer->m_var);
            m_writer.writeRaw(" = ");
            writeExpression(initializer->m_exp, false);
            writeOperator(OperatorId::kSemicolon);
            m_writer.newLine();
        } else if (auto* nested = asKind<ClassC>(child); nested && nested->m_scope != 0) {
            enter(nested->m_scope);
            formatObject(child);
        } else if (child) {
            if (int declared = cls->memberSection(child); declared >= 0) enter(declared);
            formatObject(child);
        }
    }
    writeFieldsBefore(INT32_MAX);
}

// A member defined in a block outside its class ("void A::f() { }"),
// which holds it as well.
bool FormaterCpp::definedOutside(ClassC* cls, MethodC* method) {
    return m_cModel && !method->m_declarationOnly && method->m_parent && method->m_parent != cls;
}

// The class's initializer statement of the field, if it has one.
// A field read with its place looks just behind that place; a field read
// back from an archive has none, and the whole class is searched.
VariableInitializerC* FormaterCpp::initializerOf(ClassC* cls, VariableC* field) {
    bool placed = field->m_nClassChildrenBefore >= 0;
    for (int i = placed ? field->m_nClassChildrenBefore : 0; i < cls->getChildCount(); ++i) {
        auto* initializer = asKind<VariableInitializerC>(cls->getChild(i));
        if (initializer && initializer->m_var == field) return initializer;
        if (placed && (initializer || asKind<MethodC>(cls->getChild(i)))) return nullptr;
    }
    return nullptr;
}

void FormaterCpp::writeClass(ClassC* cls) {
    if (cls->m_declarationOnly) {
        writeClassForward(cls);
        return;
    }
    bool javaModel = isJavaDictionary(cls->m_d);
    auto* tagged = asKind<StructC>(cls);
    TypedefStatementC* naming = tagged && tagged->m_name.isValid() ? typedefAfter(tagged) : nullptr;
    bool typedefForm = naming != nullptr;
    std::vector<VariableC*> declarators = m_cModel ? declaratorsOf(cls) : std::vector<VariableC*>();
    writeClassOpening(cls, typedefForm, !declarators.empty());
    if (cls->m_interfaces.size() > 0) writeInterfaceParts(cls, javaModel);
    writeFriends(cls);
    writeMembers(cls, true);
    m_writer.unindent();
    if (!declarators.empty()) {
        // "union { ... } d_un;": the structure stays without a name.
        m_writer.write("}");
        for (size_t i = 0; i < declarators.size(); ++i) {
            VariableC* variable = declarators[i];
            if (i > 0) m_writer.writeRaw(",");
            String prefix = cTypePrefix(variable->m_type);
            int stars = 0;
            while (stars < prefix.length() && prefix.charAt(prefix.length() - 1 - stars) == '*') ++stars;
            m_writer.writeSpaced(String('*', stars) + variable->m_name);
            m_writer.writeRaw(cTypeSuffix(variable->m_type));
            m_writtenDeclarators.insert(variable);
        }
        m_writer.writeLine(";");
    } else if (typedefForm) {
        // "typedef struct tag { ... } Name;", as it was read.
        m_writer.write("} ");
        m_writer.write(cls->getName());
        m_writer.writeLine(";");
        m_pNamedByStruct = naming;
    } else {
        m_writer.writeLine("};");
    }
    m_writer.newLine();
    writeClassDefinitions(cls);
    m_writer.newLine();
    if (javaModel && cls->m_interfaces.size() > 0) writeInterfaceMap(cls);
}

// "typedef struct tag { ... } Name;" was read as the structure and the
// typedef of its name that follows it in its block.
TypedefStatementC* FormaterCpp::typedefAfter(StructC* structure) {
    auto* block = asKind<ObjectBlock>(structure->m_parent);
    int index = block ? block->m_objects.indexOf(structure) : -1;
    if (index < 0 || index + 1 >= block->getChildCount()) return nullptr;
    auto* definition = asKind<TypedefStatementC>(block->getChild(index + 1));
    auto* type = definition ? asKind<DataTypeC>(definition->m_dataType) : nullptr;
    if (!type || type->m_pointer != 0 || type->m_arrays.getCount() > 0) return nullptr;
    // "struct tag" names the structure by its tag, a structure without a
    // tag is named by the typedef itself.
    TokenArray* words = type->m_type.getTokenGroup();
    Token named = words && words->size() > 0 && words->getType() == 0 ? words->getLast() : type->m_type;
    Token wanted = structure->m_tag.isValid() ? structure->m_tag : structure->m_name;
    if (!wanted.isValid() || !named.equals(wanted)) return nullptr;
    // "struct s { ... }; typedef struct s s;": a structure declared with its
    // tag and named by a typedef after it keeps its tag.
    if (!structure->m_tag.isValid() && words && words->size() > 1 && words->getType() == 0) return nullptr;
    if (!definition->tokenToString(definition->m_name).equals(structure->getName())) return nullptr;
    return definition;
}

void FormaterCpp::writeStatementsBlock(ObjectBlock* block) {
    m_writer.writeLine("{");
    m_writer.indent();
    formatGroup(block->m_objects);
    m_writer.unindent();
    writeBlockEnd(block, "}");
}

// Qualifiers ("template <typename T>" of a structure), the kind keyword,
// further head tokens and the name, each as code.
void FormaterCpp::writeCodeHead(ClassC* cls, const String& keyword) {
    m_writer.writeSpaced(codeText(cls->m_d, cls->m_qualifiers));
    m_writer.writeSpaced(keyword);
    m_writer.writeSpaced(codeText(cls->m_d, cls->m_other));
    m_writer.writeSpaced(cls->getName());
}

// A namespace whose head the file keeps as source: the head's words,
// then the body in braces.
bool FormaterCpp::writeKeptHead(ObjectBlock* block) {
    const ObjectFileC::SourceRange* range = m_sourceFile ? m_sourceFile->keptSource(block) : nullptr;
    if (!range || !range->headOnly || !m_cModel) return false;
    writeSourceTokens(range->first, range->end);
    m_writer.writeLine("{");
    m_writer.indent();
    formatGroup(block->m_objects);
    m_writer.unindent();
    writeBlockEnd(block, "}");
    return true;
}

// A block named by the tokens before its brace.
void FormaterCpp::writeNamedCodeBlock(ObjectBlock* block) {
    auto* named = asKind<ObjectNamedBlock>(block);
    writeBracedBlock(named ? codeText(named->m_d, named->m_name) : block->toString(), block);
}

// Each argument as code ("typename _Tp", never "typename_Tp").
String FormaterCpp::templateArgumentText(TemplateClassC* templateClass, TemplateArgumentC* argument) {
    return codeText(templateClass->m_d, argument->m_tokens);
}

void FormaterCpp::writeClassForward(ClassC* cls) {
    m_writer.writeSpaced(CodeKeyword::getName(cls->getKindKeyword()));
    m_writer.writeSpaced(cls->getName());
    writeOperator(OperatorId::kSemicolon);
    m_writer.newLine();
}

// The variables a structure without a name was read with ("struct { int
// x; } pt;" names it "pt_Struct" and declares "struct pt_Struct pt;"):
// they follow it and are of its type; none for any other class.
std::vector<VariableC*> FormaterCpp::declaratorsOf(ClassC* cls) {
    std::vector<VariableC*> found;
    auto* structure = asKind<StructC>(cls);
    String name = cls->getName();
    if (!structure || structure->m_tag.isValid() || !name.endsWith(String("_Struct"))) return found;
    // The type's words end in the name, pointers aside.
    auto namesClass = [&](VariableC* variable) {
        if (!variable || !variable->m_type) return false;
        String text = cTypePrefix(variable->m_type);
        int end = text.length();
        while (end > 0 && (text.charAt(end - 1) == '*' || text.charAt(end - 1) == ' ')) --end;
        int start = end;
        while (start > 0 && text.charAt(start - 1) != ' ') --start;
        return end > start && text.substring(start, end - 1).equals(name);
    };
    auto* owner = asKind<ObjectBlock>(cls->m_parent);
    int index = owner ? owner->m_objects.indexOf(cls) : -1;
    if (index < 0) return found;
    if (auto* outer = asKind<ClassC>(owner); outer && outer->m_fields) {
        for (int i = 0; i < outer->m_fields->getFieldCount(); ++i) {
            auto* field = asKind<VariableC>(outer->m_fields->getField(i));
            if (field && field->m_nClassChildrenBefore == index + 1 && namesClass(field)) found.push_back(field);
        }
        return found;
    }
    for (int i = index + 1; i < owner->getChildCount(); ++i) {
        auto* variable = asKind<VariableC>(owner->getChild(i));
        if (!namesClass(variable)) break;
        found.push_back(variable);
    }
    return found;
}

// Template prefix, head, public base and the opening brace; the body is
// indented from here.
void FormaterCpp::writeClassOpening(ClassC* cls, bool typedefForm, bool anonymous) {
    const FormatOptions& o = m_options;
    m_writer.newLine();
    if (TemplateClassC* templateClass = asKind<TemplateClassC>(cls)) writeTemplatePrefix(templateClass);
    if (typedefForm) {
        writeKeyword(KeywordId::kTypedef);
        m_writer.writeSpaced(CodeKeyword::getName(cls->getKindKeyword()));
        m_writer.writeSpaced(cls->tokenToString(static_cast<StructC*>(cls)->m_tag));
    } else if (anonymous) {
        m_writer.writeSpaced(CodeKeyword::getName(cls->getKindKeyword()));
    } else {
        writeCodeHead(cls, CodeKeyword::getName(cls->getKindKeyword()));
    }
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

// After the class: the bodies of its methods and its static members.
void FormaterCpp::writeClassDefinitions(ClassC* cls) {
    for (int i = 0; i < cls->getChildCount(); ++i) {
        Object* child = cls->getChild(i);
        MethodC* method = asKind<MethodC>(child);
        VariableC* variable = asKind<VariableC>(child);
        // A member written as its source was defined where it stands.
        if (m_sourceFile && m_sourceFile->keptSource(child)) continue;
        if (method && !method->m_declarationOnly && !m_cModel)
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
    writeCodeHead(interface, CodeKeyword::getName(KeywordId::kClass));
    String base = interface->getBaseClassName();
    if (!base.isEmpty()) {
        m_writer.writeSpaced(": public ");
        m_writer.write(base);
    }
    if (o.m_classBraceOnNewLine) m_writer.newLine();
    m_writer.writeUnwrapped("{", o.m_spaceBeforeClassBrace);
    m_writer.newLine();
    m_writer.indent();
    writeMembers(interface, false);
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
