#include "winbin/CppDemangler.h"

#include "codemodel/CodeTables.h"
#include "codemodel/MethodC.h"
#include "codemodel/VariableC.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"

namespace {

constexpr int kNone = -1;
constexpr size_t kMaxBackReferences = 10;
const char* const kImportPrefix = "__imp_";
const char* const kVftableName = "vftable";
const char* const kParameterPrefix = "param_";

// Operators after "??" and after "??_", by their code character.
struct OperatorCode {
    char code;
    int id;
};

constexpr OperatorCode kOperators[] = {
    {'4', OperatorId::kAssign},       {'5', OperatorId::kShiftRight},    {'6', OperatorId::kShiftLeft},
    {'7', OperatorId::kNot},          {'8', OperatorId::kEqual},         {'9', OperatorId::kNotEqual},
    {'A', OperatorId::kBrackets},     {'B', OperatorId::kParens},        {'C', OperatorId::kArrow},
    {'D', OperatorId::kStar},         {'E', OperatorId::kIncrement},     {'F', OperatorId::kDecrement},
    {'G', OperatorId::kMinus},        {'H', OperatorId::kPlus},          {'I', OperatorId::kAnd},
    {'J', OperatorId::kArrowStar},    {'K', OperatorId::kSlash},         {'L', OperatorId::kModulo},
    {'M', OperatorId::kLess},         {'N', OperatorId::kLessEqual},     {'O', OperatorId::kGreater},
    {'P', OperatorId::kGreaterEqual}, {'Q', OperatorId::kComma},         {'R', OperatorId::kParens},
    {'S', OperatorId::kTilde},        {'T', OperatorId::kXor},           {'U', OperatorId::kOr},
    {'V', OperatorId::kLogicalAnd},   {'W', OperatorId::kLogicalOr},     {'X', OperatorId::kMultiplyAssign},
    {'Y', OperatorId::kPlusAssign},   {'Z', OperatorId::kMinusAssign},
};

constexpr OperatorCode kUnderscoreOperators[] = {
    {'0', OperatorId::kDivideAssign},     {'1', OperatorId::kModuloAssign}, {'2', OperatorId::kShiftRightAssign},
    {'3', OperatorId::kShiftLeftAssign},  {'4', OperatorId::kAndAssign},    {'5', OperatorId::kOrAssign},
    {'6', OperatorId::kXorAssign},
};

template <size_t N>
int findOperator(const OperatorCode (&table)[N], int code) {
    for (const OperatorCode& entry : table)
        if (entry.code == code) return entry.id;
    return 0;
}

Token operatorToken(int id) { return Token(static_cast<uint32_t>(id), tokenOperator); }
Token keywordToken(int id) { return Token(static_cast<uint32_t>(id), tokenKeyword); }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// "_J" and "_K" (the 64-bit integers) stand for basic types too.
constexpr int kLetterLong = 0x100;
int extendedLetter(int letter) { return letter == 'J' || letter == 'K' ? kLetterLong : kNone; }

// The names of the basic types by their letters "D" to "N" and "X"; the
// same names the library's basic types carry.
String basicTypeName(int letter) {
    switch (letter) {
        case kLetterLong: return TypeLong::s_name;
        case 'D': return TypeAsciiChar::s_name;
        case 'E': return TypeByte::s_name;
        case 'F': return TypeShort::s_name;
        case 'G': return TypeWord::s_name;
        case 'H':
        case 'J': return TypeInteger::s_name;
        case 'I':
        case 'K': return TypeDword::s_name;
        case 'L': return String("unknown");
        case 'M': return TypeFloat::s_name;
        case 'N': return TypeDouble::s_name;
        case 'X': return TypeVoid::s_name;
        default: return String();
    }
}

const int kAccessKeywords[] = {KeywordId::kPrivate, KeywordId::kProtected, KeywordId::kPublic};

template <class T>
SmartObject<TypeBase> intern(T* type) {
    SmartObject<Object> shared = type->getUnique();
    return SmartObject<TypeBase>(static_cast<TypeBase*>(shared.get()));
}

// A source type compares without its array marks, so an equal one is
// taken only when its marks are the same.
SmartObject<TypeBase> intern(DataTypeC* type) {
    SmartObject<Object> shared = type->getUnique();
    DataTypeC* equal = static_cast<DataTypeC*>(shared.get());
    if (equal->getArrayCount() != type->getArrayCount()) return SmartObject<TypeBase>(type);
    return SmartObject<TypeBase>(equal);
}

}  // namespace

// Counts one level of nesting for as long as it lives.
class CppDemangler::Nesting {
public:
    explicit Nesting(CppDemangler& owner) : m_owner(owner) { ++m_owner.m_nDepth; }
    ~Nesting() { --m_owner.m_nDepth; }
    bool tooDeep() const { return m_owner.m_nDepth > kMaxNesting; }

private:
    CppDemangler& m_owner;
};

CppDemangler::CppDemangler() : m_text(16), m_bConst(false), m_nDepth(0) {}

CppDemangler::~CppDemangler() = default;

// ---------------------------------------------------------------------------
// Entry points

bool CppDemangler::demangleInto(MethodC* method, const String& decorated) {
    if (!method) return false;
    TokenDictionary* dictionary = method->getDictionary();
    if (!dictionary) {
        SmartObject<TokenDictionary> own = createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
        if (!own) return false;
        method->setDictionary(own);
        dictionary = own;
    }
    SmartObject<MethodC> parsed = parseMethod(decorated, dictionary);
    if (!parsed) {
        method->setNamespace(nullptr);
        method->m_name = dictionary->getIdentifierToken(decorated);
        return false;
    }
    takeDeclaration(method, parsed);
    return true;
}

// Only what the name says is taken; the method's other flags stay.
void CppDemangler::takeDeclaration(MethodC* method, const MethodC* parsed) {
    method->m_name = parsed->m_name;
    method->m_scope = parsed->m_scope;
    method->m_static = parsed->m_static;
    method->m_const = parsed->m_const;
    method->m_virtual = parsed->m_virtual;
    method->m_operator = parsed->m_operator;
    method->m_constructor = parsed->m_constructor;
    method->m_destructor = parsed->m_destructor;
    method->m_callType = parsed->m_callType;
    method->m_other = parsed->m_other;
    method->setReturnType(parsed->m_returnType);
    holdReference(method->m_params, parsed->m_params);
}

SmartObject<MethodC> CppDemangler::createMethod(const String& decorated, TokenDictionary* dictionary) {
    if (!dictionary) return SmartObject<MethodC>();
    return parseMethod(decorated, dictionary);
}

String CppDemangler::toString(const String& decorated, TokenDictionary* dictionary) {
    SmartObject<MethodC> method = createMethod(decorated, dictionary);
    if (!method) return decorated;
    // A data symbol is named, not called.
    String text = method->m_callType == callData ? method->tokenToString(method->m_name) : method->toString();
    if (m_scope.getCount() == 0) return text;
    return getScopeText() + "::" + text;
}

String CppDemangler::toString(const String& decorated) {
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"));
    if (!dictionary) return decorated;
    return toString(decorated, dictionary);
}

String CppDemangler::getScopeText() const {
    StringBuffer buffer(64);
    for (int i = m_scope.getCount() - 1; i >= 0; i--) {
        buffer.append(text(m_scope.get(i)));
        if (i > 0) buffer.append("::");
    }
    return buffer.toString();
}

SmartObject<MethodC> CppDemangler::parseMethod(const String& decorated, TokenDictionary* dictionary) {
    reset();
    m_dictionary = dictionary;
    String prefix(kImportPrefix);
    m_strName = decorated.startsWith(prefix) ? decorated.substring(prefix.length()) : decorated;
    m_reader = ByteReader(m_strName.data(), static_cast<size_t>(m_strName.length()));
    SmartObject<MethodC> method = newMethod();
    // The whole name must be one symbol, and the symbol must have a name.
    if (readSymbol(method) && m_reader.atEnd() && method->m_name.isValid()) return method;
    m_scope = TokenGroup();
    return SmartObject<MethodC>();
}

void CppDemangler::reset() {
    m_scope = TokenGroup();
    m_refs = BackReferences();
    m_bConst = false;
    m_nDepth = 0;
}

// ---------------------------------------------------------------------------
// Reading characters

int CppDemangler::next() {
    uint8_t c;
    return m_reader.readU8(&c) ? c : kNone;
}

int CppDemangler::peek() const {
    uint8_t c;
    return m_reader.peekU8(m_reader.offset(), &c) ? c : kNone;
}

bool CppDemangler::consume(char c) {
    if (peek() != static_cast<uint8_t>(c)) return false;
    m_reader.skip(1);
    return true;
}

void CppDemangler::skipOne() { m_reader.skip(1); }

bool CppDemangler::readFragment(String* fragment) {
    int start = static_cast<int>(m_reader.offset());
    int at = m_strName.indexOf('@', start);
    if (at < 0) {
        m_reader.seek(m_reader.length());
        *fragment = String();
        return false;
    }
    *fragment = String(m_strName.data() + start, at - start);
    m_reader.seek(static_cast<size_t>(at) + 1);
    return true;
}

// ---------------------------------------------------------------------------
// The symbol

bool CppDemangler::readSymbol(MethodC* method) {
    Nesting nesting(*this);
    if (nesting.tooDeep() || next() != '?') return false;
    if (consume('?') && !readSpecialName(method)) return false;
    if (!readSymbolName(method) || m_reader.atEnd()) return false;
    if (!readSignature(method)) return false;
    nameAfterClass(method);
    return true;
}

bool CppDemangler::readSpecialName(MethodC* method) {
    int code = next();
    switch (code) {
        case '_': return readUnderscoreName(method, next());
        case '0': method->m_constructor = 1; return true;
        case '1': method->m_destructor = 1; return true;
        case '2': method->m_name = keywordToken(KeywordId::kNew); break;
        case '3': method->m_name = keywordToken(KeywordId::kDelete); break;
        default: {
            int id = findOperator(kOperators, code);
            if (!id) return false;
            method->m_name = operatorToken(id);
        }
    }
    method->m_operator = 1;
    return true;
}

// "??_" names: more operators, the virtual table, the closures and the
// array forms of new and delete; other one-letter codes are kept as "_"
// and the letter. Codes that carry more than one letter (run-time type
// records, "??__" names) are outside what is read.
bool CppDemangler::readUnderscoreName(MethodC* method, int code) {
    if (code == kNone || code == 'R' || code == '_') return false;
    if (code == 'F') {
        method->m_constructor = 1;
        return true;
    }
    method->m_operator = 1;
    if (int id = findOperator(kUnderscoreOperators, code)) {
        method->m_name = operatorToken(id);
    } else if (code == '7') {
        method->m_name = m_dictionary->getToken(String(kVftableName));
    } else if (code == 'U' || code == 'V') {
        SmartObject<TokenArray> group = makeObject<TokenArray>();
        group->add(keywordToken(code == 'U' ? KeywordId::kNew : KeywordId::kDelete));
        group->add(operatorToken(OperatorId::kBrackets));
        method->m_name = m_dictionary->addTokenGroup(group, tokenGroupName);
    } else {
        char name[2] = {'_', static_cast<char>(code)};
        method->m_name = m_dictionary->getToken(String(name, 2));
    }
    return true;
}

// The symbol's own qualified name: its fragments innermost first; the
// first names the method unless a special name did, the others are the
// scope.
bool CppDemangler::readSymbolName(MethodC* method) {
    for (;;) {
        String fragment;
        readFragment(&fragment);
        if (fragment.isEmpty()) return true;
        if (consume('?')) return true;
        Token token = m_dictionary->getToken(fragment);
        memorizeName(token);
        bool named = method->m_name.isValid() || method->m_operator || method->m_constructor || method->m_destructor;
        if (named)
            m_scope.add(token);
        else
            method->m_name = token;
        if (consume('@')) return true;
    }
}

bool CppDemangler::readSignature(MethodC* method) {
    int code = next();
    if (isDigit(code)) return readData(method, code);
    int value = code - 'A';
    if (code == kNone || value < 0 || value > 31) return false;
    int group = value / 8;
    int kind = (value % 8) / 2;
    if (group == 3) return readFunction(method, functionGlobal);
    if (kind == 3) return false;  // thunks
    method->setScope(keywordToken(kAccessKeywords[group]));
    return readFunction(method, static_cast<FunctionKind>(kind));
}

// A constructor or destructor is named after its class.
void CppDemangler::nameAfterClass(MethodC* method) {
    if ((method->m_constructor || method->m_destructor) && m_scope.getCount() > 0) method->m_name = m_scope.get(0);
}

// ---------------------------------------------------------------------------
// Functions and data

bool CppDemangler::readFunction(MethodC* method, FunctionKind kind) {
    if (kind == functionStatic) {
        method->m_static = 1;
    } else if (kind != functionGlobal) {
        // The this-qualifier alone makes a member function const.
        int qualifier = next();
        if (qualifier == kNone) return false;
        method->m_const = qualifier == 'B' || qualifier == 'D';
        if (kind == functionVirtual) method->m_virtual = 1;
    }
    if (!readCallingConvention(method)) return false;
    if (!consume('@')) {
        ParameterType result;
        if (!readStoredType(&result)) return false;
        method->setReturnType(result.type);
    }
    return readParameters(method);
}

bool CppDemangler::readCallingConvention(MethodC* method) {
    int code = next();
    switch (code) {
        case kNone: return false;
        case 'G': method->m_callType = callStdcall; break;
        case 'A': method->m_callType = callCdecl; break;
        case 'I': method->m_callType = callFastcall; break;
        case 'E': method->m_callType = callThiscall; break;
        default: {
            char letter = static_cast<char>(code);
            method->m_callType = callOther;
            method->m_other = m_dictionary->getToken(String(&letter, 1));
        }
    }
    return true;
}

// Parameters up to the end of the list: "X" (no parameters) or "@", or
// "Z" after a variadic list; the exception specification follows.
bool CppDemangler::readParameters(MethodC* method) {
    for (int number = 1;; number++) {
        int code = peek();
        if (code == kNone) return true;
        if (code == 'Z') {
            skipOne();
            SmartObject<DataTypeC> variadic = newDataType();
            variadic->m_type = operatorToken(OperatorId::kEllipsis);
            addParameter(method, number, intern(variadic.get()), false);
            skipOne();
            return true;
        }
        if (code == 'X' || code == '@') {
            skipOne();
            skipOne();
            return true;
        }
        ParameterType parameter;
        if (!readParameterType(&parameter)) return false;
        addParameter(method, number, parameter.type, parameter.isConst);
    }
}

bool CppDemangler::readParameterType(ParameterType* parameter) {
    int code = peek();
    if (isDigit(code)) {
        skipOne();
        size_t index = static_cast<size_t>(code - '0');
        if (index >= m_refs.parameters.size()) return false;
        *parameter = m_refs.parameters[index];
        return true;
    }
    size_t start = m_reader.offset();
    if (!readStoredType(parameter)) return false;
    if (m_reader.offset() - start > 1 && m_refs.parameters.size() < kMaxBackReferences)
        m_refs.parameters.push_back(*parameter);
    return true;
}

void CppDemangler::addParameter(MethodC* method, int number, TypeBase* type, bool isConst) {
    SmartObject<VariableC> parameter = makeObject<VariableC>();
    m_text.setLength(0);
    m_text.append(kParameterPrefix);
    m_text.append(number);
    parameter->m_name = m_text.toString();
    parameter->setType(type);
    parameter->m_const = isConst;
    method->addParameter(parameter);
}

// Data: "0" to "5" with their type and storage class, "6" a virtual table.
bool CppDemangler::readData(MethodC* method, int kind) {
    if (kind != '6') {
        ParameterType data;
        if (!readStoredType(&data)) return false;
        method->setReturnType(data.type);
        method->m_const = data.isConst;
    }
    int storage = next();
    if (storage == 'B') {
        method->m_const = 1;
    } else if (storage != 'A' && storage != kNone) {
        char letter = static_cast<char>(storage);
        method->m_other = m_dictionary->getToken(String(&letter, 1));
    }
    if (kind == '6' && next() != '@') return false;
    method->m_callType = callData;
    return true;
}

// ---------------------------------------------------------------------------
// Types

bool CppDemangler::readStoredType(ParameterType* result) {
    SmartObject<DataTypeC> type = newDataType();
    m_bConst = false;
    if (!readType(type)) return false;
    result->isConst = m_bConst;
    result->type = storedType(type);
    return true;
}

bool CppDemangler::readType(DataTypeC* type) {
    Nesting nesting(*this);
    if (nesting.tooDeep()) return false;
    int code = next();
    switch (code) {
        case 'P':
        case 'Q':
        case 'A':
        case '?': return readIndirection(type, code);
        case 'V':
        case 'U': return readClassName(&type->m_type);
        case 'W': {
            Token name;
            if (next() != '4' || !readClassName(&name)) return false;
            SmartObject<TokenArray> group = makeObject<TokenArray>();
            group->add(keywordToken(KeywordId::kEnum));
            group->add(name);
            type->m_type = m_dictionary->addTokenGroup(group, 0);
            return true;
        }
        case '_': return readBasicType(type, extendedLetter(next()));
        default: return readBasicType(type, code);
    }
}

// A pointer ("P"), a const pointer read as an array ("Q"), a reference
// ("A") or a qualified value ("?"), each followed by its qualifier.
bool CppDemangler::readIndirection(DataTypeC* type, int kind) {
    int qualifier = next();
    if (qualifier == kNone) return false;
    if (qualifier == '6' || qualifier == '8') {
        if (!readFunctionType(qualifier)) return false;
    } else {
        m_bConst = qualifier == 'B';
        if (!readType(type)) return false;
    }
    if (kind == 'P')
        type->m_pointer = type->m_pointer + 1;
    else if (kind == 'A')
        type->m_reference = 1;
    else if (kind == 'Q')
        type->addArrayDimensions(1);
    return true;
}

// The signature a function pointer points at, read into a method of its
// own that is dropped: the pointer keeps no type token. Its parameters
// share the back-references of the name around it.
bool CppDemangler::readFunctionType(int kind) {
    bool wasConst = m_bConst;
    SmartObject<MethodC> function = newMethod();
    bool ok;
    if (kind == '8') {
        Token owner;
        function->setScope(keywordToken(KeywordId::kPublic));
        ok = readClassName(&owner) && readFunction(function, functionPlain);
    } else {
        ok = readFunction(function, functionGlobal);
    }
    m_bConst = wasConst;
    return ok;
}

bool CppDemangler::readBasicType(DataTypeC* type, int letter) {
    String name = basicTypeName(letter);
    if (name.isEmpty()) return false;
    type->m_type = m_dictionary->getToken(name);
    return true;
}

// A class, struct or enum name in a type: its parts innermost first up to
// the terminating "@". A part is a back-reference digit, a template, or a
// fragment ended by "@". Several parts make one group "Outer::Inner".
bool CppDemangler::readClassName(Token* name) {
    std::vector<Token> parts;
    while (!consume('@')) {
        int code = peek();
        if (code == kNone) return false;
        Token part;
        if (isDigit(code)) {
            skipOne();
            size_t index = static_cast<size_t>(code - '0');
            if (index >= m_refs.names.size()) return false;
            part = m_refs.names[index];
        } else if (consume('?')) {
            if (next() != '$' || !readTemplateName(&part)) return false;
        } else {
            String fragment;
            if (!readFragment(&fragment)) return false;
            part = m_dictionary->getToken(fragment);
            memorizeName(part);
        }
        parts.push_back(part);
    }
    if (parts.empty()) return false;
    *name = qualifiedName(parts);
    return true;
}

// One part is its own token. Plain names joined make one identifier
// "Outer::Inner", which stands for a class as a single name does; with a
// template among them the parts stay a group.
Token CppDemangler::qualifiedName(const std::vector<Token>& parts) const {
    if (parts.size() == 1) return parts[0];
    bool plain = true;
    for (const Token& part : parts) plain = plain && part.isImmediate();
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    for (size_t i = parts.size(); i-- > 0;) {
        group->add(parts[i]);
        if (i > 0) group->add(operatorToken(OperatorId::kScope));
    }
    Token joined = m_dictionary->addTokenGroup(group, tokenGroupName);
    return plain ? m_dictionary->getIdentifierToken(text(joined)) : joined;
}

// "?$" name "@" arguments "@": the group name "<" arguments ">". The
// arguments are read with back-reference lists of their own, which start
// with the template's name; the whole template is one name afterwards.
bool CppDemangler::readTemplateName(Token* name) {
    String fragment;
    if (!readFragment(&fragment) || fragment.isEmpty()) return false;
    Token templateName = m_dictionary->getToken(fragment);
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    group->add(templateName);
    group->add(operatorToken(OperatorId::kLess));
    BackReferences outer;
    std::swap(outer, m_refs);
    memorizeName(templateName);
    bool ok = readTemplateArguments(group);
    std::swap(outer, m_refs);
    if (!ok) return false;
    group->add(operatorToken(OperatorId::kGreater));
    *name = m_dictionary->addTokenGroup(group, tokenTemplate);
    memorizeName(*name);
    return true;
}

bool CppDemangler::readTemplateArguments(TokenArray* group) {
    for (bool first = true;; first = false) {
        int code = peek();
        if (code == kNone) return false;
        if (code == '@') {
            skipOne();
            return true;
        }
        if (!first) group->add(operatorToken(OperatorId::kComma));
        Token argument;
        if (!readTemplateArgument(&argument)) return false;
        group->add(argument);
    }
}

// A type, or "$1" and a whole decorated symbol whose address is the
// argument (its name stands for it).
bool CppDemangler::readTemplateArgument(Token* argument) {
    bool wasConst = m_bConst;
    bool ok;
    if (consume('$')) {
        SmartObject<MethodC> symbol = newMethod();
        TokenGroup scope = m_scope;
        m_scope = TokenGroup();
        ok = next() == '1' && readSymbol(symbol) && symbol->m_name.isValid();
        m_scope = scope;
        if (ok) *argument = symbol->m_name;
    } else {
        SmartObject<DataTypeC> type = newDataType();
        ok = readType(type);
        if (ok) *argument = argumentToken(type);
    }
    m_bConst = wasConst;
    return ok;
}

// An argument keeps its own pointer levels, reference and array marks: the
// type token alone, or a group of it and its marks.
Token CppDemangler::argumentToken(const DataTypeC* type) const {
    if (type->m_flags == 0 && type->getArrayCount() == 0) return type->m_type;
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    if (type->m_type.isValid()) group->add(type->m_type);
    for (int i = 0; i < type->m_pointer; i++) group->add(operatorToken(OperatorId::kStar));
    if (type->m_reference) group->add(operatorToken(OperatorId::kAnd));
    for (int i = 0; i < type->getArrayCount(); i++) group->add(operatorToken(OperatorId::kBrackets));
    return m_dictionary->addTokenGroup(group, 0);
}

// ---------------------------------------------------------------------------
// The stored type

// A single token becomes a shared basic type, a pointer to it or a
// reference to it; a template of at least one argument a TypeTemplate;
// everything else stays the type as read. Built types are shared.
SmartObject<TypeBase> CppDemangler::storedType(DataTypeC* type) {
    const Token& token = type->m_type;
    // A type without a token (a function pointer) is its own; with array
    // marks it stays a source type.
    if (!token.isValid()) return SmartObject<TypeBase>(type);
    if (type->getArrayCount() > 0) return intern(type);
    if (TokenArray* group = token.getTokenGroup()) {
        if (type->m_flags == 0 && group->getType() == tokenTemplate && group->size() > 3) return templateType(group);
        return intern(type);
    }
    if (type->m_pointer && type->m_reference) return intern(type);
    SmartObject<TypeBase> base = basicType(text(token));
    if (type->m_reference) {
        SmartObject<TypeCppReference> reference = makeObject<TypeCppReference>();
        reference->setBaseType(base);
        return intern(reference.get());
    }
    if (type->m_pointer) {
        SmartObject<TypePointer> pointer = makeObject<TypePointer>();
        pointer->setBaseType(base);
        pointer->m_pointerCount = type->m_pointer;
        return intern(pointer.get());
    }
    return base;
}

// Arguments sit at positions 2, 4, ... of "name < a , b >". They are made
// before the template itself: a template half built must never be there
// for sharing, or an argument equal to it so far would become its own
// argument.
SmartObject<TypeBase> CppDemangler::templateType(const TokenArray* group) {
    std::vector<SmartObject<TypeBase>> arguments;
    for (int i = 2; i < group->size() - 1; i += 2) arguments.push_back(argumentType(group->get(i)));
    SmartObject<TypeTemplate> result = makeObject<TypeTemplate>();
    result->m_name = text(group->get(0));
    for (const SmartObject<TypeBase>& argument : arguments) result->m_params.add(argument);
    return intern(result.get());
}

SmartObject<TypeBase> CppDemangler::argumentType(const Token& argument) {
    SmartObject<DataTypeC> type = newDataType();
    TokenArray* group = argument.getTokenGroup();
    if (!group || group->getType() != 0) {
        type->m_type = argument;
        return storedType(type);
    }
    // A group of a type token and its marks.
    for (int i = 0; i < group->size(); i++) {
        const Token& token = group->at(i);
        if (token.isOperator(OperatorId::kStar))
            type->m_pointer = type->m_pointer + 1;
        else if (token.isOperator(OperatorId::kAnd))
            type->m_reference = 1;
        else if (token.isOperator(OperatorId::kBrackets))
            type->addArrayDimensions(1);
        else
            type->m_type = token;
    }
    return storedType(type);
}

// The library's basic type of the name, or an opaque type of that class
// name. Opaque types are shared while they live but not entered in the
// library's table of basic types, so names from outside cannot grow it.
SmartObject<TypeBase> CppDemangler::basicType(const String& name) {
    SmartObject<TypeBase> type = TypeBase::getBasicType(name);
    if (type) return type;
    SmartObject<TypeBinary> opaque = makeObject<TypeBinary>();
    opaque->setClass(name, 0);
    return intern(opaque.get());
}

// ---------------------------------------------------------------------------
// Helpers

SmartObject<MethodC> CppDemangler::newMethod() const {
    SmartObject<MethodC> method = makeObject<MethodC>();
    method->setDictionary(m_dictionary);
    return method;
}

SmartObject<DataTypeC> CppDemangler::newDataType() const {
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    return type;
}

// The first ten different names are remembered for back-references.
void CppDemangler::memorizeName(const Token& name) {
    if (m_refs.names.size() >= kMaxBackReferences) return;
    for (const Token& known : m_refs.names)
        if (known.equals(name)) return;
    m_refs.names.push_back(name);
}

String CppDemangler::text(const Token& token) const { return m_dictionary ? m_dictionary->toString(token) : String(); }
