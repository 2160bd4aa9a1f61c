/*
 * Turns the tokens of a C, C++ or Java declaration into model types and variable statements. The
 * type parser collects words, stars, references and dimensions in its own m_type, using a separate
 * grammar for each dialect, and then hands that out either as a copy that keeps the source tokens
 * or as an interned type registered in the pool. The variable parser splits a declaration's prefix
 * into modifiers and type words, runs the type parser on the latter, applies the name and resolves
 * the type, in that order, because brackets on the name still change the type. Whatever follows
 * the name decides which statement wraps the variable. Both work by reading a token too far and
 * giving it back, so backUp counts must match the tokens read.
 */
#include "langs/c/ParserDataTypeC.h"

#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeText.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ResolveWorklist.h"


LARK_IMPLEMENT_CLASS(ParserDataTypeC, ParserHelperC)
LARK_IMPLEMENT_CLASS(ParserVariableC, ParserHelperC)

SmartObject<TokenArray> tokensOf(const Token& token) {
    // The result is a new array, so callers such as setVariableType can insert and remove words
    // without altering the group they came from. Only one level is opened: groups inside the group
    // stay single tokens. An invalid token gives an empty array, never null.
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (TokenArray* group = token.getTokenGroup()) tokens->addAll(group);
    else if (token.isValid()) tokens->add(token);
    return tokens;
}

namespace {

bool isBracket(const Token& t) { return ParserC::isBracketsToken(t); }

// The element type's shared basic type, else a binary type of that name.
SmartObject<TypeBase> elementType(const String& text) {
    // The lookup can come back null for a name that is no basic type; the binary type built below
    // then carries the name, so an array's element is not left without a type.
    SmartObject<TypeBase> type = TypeBase::getBasicType(text, true);
    if (type) return type;
    SmartObject<TypeBinary> binary = makeObject<TypeBinary>();
    binary->setClass(text, 0);
    return SmartObject<TypeBase>(binary.get());
}

// Whether a group's text starts with "<", read from its first token
// inward: the whole text of a group after a type name can be the rest of a
// deeply nested expression, and making it at every level cost the square
// of its length. A parenthesis group's text starts with "(".
bool groupStartsWithLess(TokenDictionary* dictionary, const Token& group) {
    Token first = group;
    // Each round steps into the first token of the current group, so a group whose first token is
    // itself a group starting with "<" is answered in two steps, and only that one small token is
    // turned into text.
    while (TokenArray* inner = first.getTokenGroup()) {
        if (inner->getType() == tokenParenthesis || inner->size() == 0) return false;
        first = inner->at(0);
    }
    String text = dictionary->toString(first);
    // An empty first token leaves the answer to the text of the group.
    if (text.isEmpty()) return dictionary->toString(group).startsWith(String("<"));
    return text.startsWith(String("<"));
}

// Basic types other than binary ones are returned as they are; anything else goes through the
// worklist, which may answer with a different object than the one passed in. Callers must
// therefore go on with the result and not with their argument. Null stays null, which getDataType
// uses as its signal to fall back.
SmartObject<TypeBase> interned(TypeBase* type, ResolveWorklist* worklist) {
    if (!type) return SmartObject<TypeBase>();
    if (TypeBasic::s_class.isKindOf(type) && !TypeBinary::s_class.isKindOf(type)) return SmartObject<TypeBase>(type);
    return SmartObject<TypeBase>(worklist->internType(type));
}

}  // namespace

ParserDataTypeC::ParserDataTypeC() : m_bConstant(0) {}

ParserDataTypeC::ParserDataTypeC(const ParserC& parent) : ParserHelperC(parent), m_bConstant(0) {
    // m_type is a member and not an object made for the model, so it is tied to the dictionary
    // here and untied again in the destructor.
    m_type.setDictionary(m_dictionary);
}

ParserDataTypeC::ParserDataTypeC(const ParserHelperC& parent, TokenArray* tokens)
    : ParserHelperC(parent, tokens), m_bConstant(0) {
    m_type.setDictionary(m_dictionary);
}

ParserDataTypeC::~ParserDataTypeC() { m_type.setDictionary(nullptr); }

// As the family's joining, but a plain identifier stays itself: the type
// grammar assembles "." and "::" chains.
Token ParserDataTypeC::translateToken(const Token& t) {
    if (t.isIdentifier()) return t;
    return ParserC::translateToken(t);
}

// Acts as a filter: a token of any other kind, such as an operator, is ignored and m_type keeps
// what it held. If it held nothing, createDataType and getDataType then return null.
void ParserDataTypeC::setType(const Token& t) {
    if (t.isIdentifier() || isBasicTypeKeyword(t) || t.isGroupType(tokenGroupName) ||
        t.isGroupType(tokenGroupIdentifier) || t.isGroupType(tokenPreConcatinate) || t.isGroupType(tokenTemplate) ||
        t.isGroupType(0))
        m_type.m_type = t;
}

void ParserDataTypeC::setDataType(DataTypeC* type) {
    if (!type) return;
    // The word passes through the filter of setType, but flags and dimensions are taken over even
    // when the word is refused.
    setType(type->m_type);
    m_type.m_flags = type->m_flags;
    m_type.m_arrays = type->m_arrays;
}

void ParserDataTypeC::parseDataType(bool withArrays) {
    if (isCppDialect()) parseCType(withArrays);
    else parseJavaType(withArrays);
}

// Brackets after a type: with arrays they and the brackets right after
// them are dimensions; without, the first is given back.
void ParserDataTypeC::readArrays(const Token& first, bool withArrays) {
    // Giving the bracket back makes it the next token the caller of the type parser reads.
    if (!withArrays) {
        backUp(1);
        return;
    }
    // Starts from the dimensions already held, so new ones are appended: with "[4]" held and "[2]"
    // read, the result is "[4]" then "[2]".
    TokenGroup arrays(m_type.m_arrays);
    arrays.add(first);
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (!isBracket(t)) {
            backUp(1);
            break;
        }
        arrays.add(t);
    }
    m_type.m_arrays = arrays;
}

// The first token other than "final" is taken without a check; setType decides at the end whether
// it can be a type. After it only a ".name" step, type arguments or brackets can extend the type,
// and the first token that does none of these is given back.
void ParserDataTypeC::parseJavaType(bool withArrays) {
    TokenGroup group;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (group.getCount() == 0) {
            if (t.isKeyword(KeywordId::kFinal)) m_bConstant = 1;
            else group.add(t);
            continue;
        }
        if (t.isOperator(OperatorId::kDot)) {
            Token next = nextToken();
            // "TreeMap.KeySet<>": a member type may come with its arguments.
            TokenArray* generic = next.isGroupType(tokenTemplate) ? next.getTokenGroup() : nullptr;
            if (next.isIdentifier() || (generic && generic->size() > 0 && generic->at(0).isIdentifier())) {
                group.add(t);
                group.add(next);
                continue;
            }
            // The dot belongs to the type only together with a name after it, so both tokens go
            // back, or just the dot when the tokens ended there. In "java.util.*" the type read is
            // "java.util", and "." and "*" are left for the caller.
            backUp(next.isValid() ? 2 : 1);
            break;
        }
        if (isBracket(t)) {
            readArrays(t, withArrays);
            break;
        }
        // A failed attempt returns what it read after the "<" but not the "<" itself. Control then
        // falls through to the backUp(1) below, which returns that last token.
        if (t.isOperator(OperatorId::kLess) && readTypeArguments(group)) continue;
        // Type arguments the tokenizer grouped already ("<?>").
        if (t.getTokenGroup() && m_dictionary && groupStartsWithLess(m_dictionary, t)) {
            group.add(t);
            continue;
        }
        backUp(1);
        break;
    }
    group.compact();
    // The group type matters later: javaBasicType makes a class type of a name group such as
    // "java.util.List", but returns null for a plain list.
    if (group.getCount() > 1) group.setGroupType(tokenGroupName);
    setType(group);
}

// Type arguments the tokenizer left as single tokens ("List < ? > o" in an
// argument list): the "<" is read already. Only names, keywords, "?", ",",
// "." and brackets may stand inside; anything else gives every token back.
bool ParserDataTypeC::readTypeArguments(TokenGroup& group) {
    // The tokens are collected apart from the group and added only once the brackets balance, so a
    // failed attempt leaves the type's words unchanged.
    std::vector<Token> taken{Token(OperatorId::kLess, tokenOperator)};
    int depth = 1;
    for (Token t = nextToken(); t.isValid() && depth > 0; t = nextToken()) {
        taken.push_back(t);
        // Shift operators count as several closing brackets, because the tokenizer joins them. In
        // "Map<String, List<X>>" the depth is 1 at the start, 2 after the second "<", and the ">>"
        // takes it to 0, which completes the arguments.
        if (t.isOperator(OperatorId::kLess)) ++depth;
        else if (t.isOperator(OperatorId::kGreater)) --depth;
        else if (t.isOperator(OperatorId::kShiftRight)) depth -= 2;
        else if (t.isOperator(OperatorId::kUnsignedShiftRight)) depth -= 3;
        else if (!(t.isIdentifier() || t.isKeyword() || t.isOperator(OperatorId::kQuestion) ||
                   t.isOperator(OperatorId::kComma) || t.isOperator(OperatorId::kDot) || isBracket(t) ||
                   t.isGroupType(tokenTemplate) || t.isGroupType(tokenGroupName)))
            break;
        if (depth == 0) {
            for (const Token& part : taken) group.add(part);
            return true;
        }
    }
    // The first entry of taken was read by the caller, hence the minus one. For "a < b + c" taken
    // holds "<", "b" and "+" when the loop stops, so two tokens go back here.
    backUp(static_cast<int>(taken.size()) - 1);
    return false;
}

// Works in two phases. Until a name or basic type keyword is found, only class keywords and
// qualifiers may stand before it; after that, scopes, stars, one reference and further basic
// keywords extend the type. The first token that fits neither phase is given back.
void ParserDataTypeC::parseCType(bool withArrays) {
    TokenGroup group;
    // nameSeen and complete both stop a following identifier from being taken as part of the type,
    // since it is then the declared name. ranOut stays true when the loop ends for lack of tokens
    // and not at a foreign one.
    bool typeSeen = false, nameSeen = false, complete = false, ranOut = true;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (!typeSeen) {
            if (isNameToken(t) || t.isGroupType(tokenGroupIdentifier)) {
                group.add(t);
                typeSeen = nameSeen = true;
            } else if (isBasicTypeKeyword(t)) {
                group.add(t);
                typeSeen = true;
                // "signed" and "unsigned" can be followed by a name that still belongs to the
                // type; after any other basic keyword an identifier is something else.
                complete = !(t.isKeyword(KeywordId::kSigned) || t.isKeyword(KeywordId::kUnsigned));
            } else if (isClassKeyword(t)) {
                group.add(t);
            } else if (t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kVolatile)) {
                // Volatile is skipped and leaves no mark on the type; only const is remembered.
                if (t.isKeyword(KeywordId::kConst)) m_bConstant = 1;
            } else {
                backUp(1);
                // Returns before setType, so m_type keeps its earlier word, while a const already
                // read stays recorded.
                return;
            }
            continue;
        }
        if (t.isOperator(OperatorId::kScope)) {
            group.add(t);
            Token next = nextToken();
            if (next.isValid()) group.add(next);
            continue;
        }
        if (t.isKeyword(KeywordId::kConst)) {
            m_bConstant = 1;
            continue;
        }
        if (t.isOperator(OperatorId::kStar)) {
            // The mask keeps the number of stars within 0 to 63.
            m_type.m_pointer = static_cast<uint8_t>((m_type.m_pointer + 1) & 63);
            continue;
        }
        // A reference is accepted only directly on the type. In "T *&" the "&" fails this test and
        // ends the type, so it is left for the caller.
        if (t.isOperator(OperatorId::kAnd) && m_type.m_pointer == 0 && !m_type.m_reference) {
            m_type.m_reference = 1;
            continue;
        }
        if (isBasicTypeKeyword(t)) {
            group.add(t);
            complete = true;
            continue;
        }
        // The identifier joins the type only if something follows it that can be the declared
        // name. In "unsigned word x" the type is "unsigned word"; in "unsigned x" the x is the
        // last token and is given back.
        if (t.isIdentifier() && !nameSeen && !complete && hasMoreTokens()) {
            group.add(t);
            nameSeen = true;
            continue;
        }
        ranOut = false;
        if (isBracket(t)) readArrays(t, withArrays);
        else backUp(1);
        break;
    }
    // When the tokens ran out, the words stay a plain list even for "a::b". setType and
    // parsePrefixType accept that form as well as a name group.
    group.compact();
    // "struct point" stays two words; "a::b" is one name.
    if (group.getCount() > 1 && !ranOut && !isClassKeyword(group.get(0)) && !isBasicTypeKeyword(group.get(0)))
        group.setGroupType(tokenGroupName);
    // Without a type word, as after a lone class keyword, m_type is left as it was.
    if (typeSeen) setType(group);
}

// In C and C++ a declaration's prefix holds nothing but the type: words
// the type grammar leaves over (a macro such as FAR or z_const beside the
// type's name) stay with the type, and the stars after them still count.
void ParserDataTypeC::parsePrefixType() {
    // Must run before the normal grammar, because it judges the whole token array and works only
    // while nothing has been read.
    if (isCppDialect() && readQualifiedPointer()) return;
    parseDataType(true);
    if (!isCppDialect() || !hasType()) return;
    const Token& type = m_type.m_type;
    // Plain lists and name groups are opened so that further words join them at the same level;
    // any other type token, such as a template group, counts as one word.
    SmartObject<TokenArray> words =
        type.isGroupType(0) || type.isGroupType(tokenGroupName) ? tokensOf(type) : makeObject<TokenArray>();
    if (words->size() == 0) words->add(type);
    // Remembers how many words the type had, so the token is rebuilt only if some were added. For
    // "Foo FAR *" the grammar stops after "Foo", FAR makes it two words, and the star raises the
    // pointer count to 1.
    int before = words->size();
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        // "__extension__ struct tag": a word before the class keyword.
        if (isNameToken(t) || t.isGroupType(tokenGroupIdentifier) || isBasicTypeKeyword(t) || isClassKeyword(t) ||
            t.isKeyword(KeywordId::kEnum)) {
            words->add(t);
        } else if (t.isGroupType(tokenParenthesis) && m_type.m_pointer == 0 && words->size() > 0 &&
                   isNameToken(words->getLast())) {
            // "STACK_OF(X509) *": a macro that names a type keeps its arguments.
            words->add(t);
        } else if (t.isOperator(OperatorId::kStar)) {
            m_type.m_pointer = static_cast<uint8_t>((m_type.m_pointer + 1) & 63);
        } else if (t.isOperator(OperatorId::kAnd) && m_type.m_pointer == 0) {
            m_type.m_reference = 1;
        } else if (t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kVolatile)) {
            if (t.isKeyword(KeywordId::kConst)) m_bConstant = 1;
        } else {
            // Dimensions are always kept here, since the prefix has no later reader that would
            // take them.
            if (isBracket(t)) readArrays(t, true);
            else backUp(1);
            break;
        }
    }
    // With no word added the original token stays, and with it its group type, which a new plain
    // list would lose.
    if (words->size() > before) m_type.m_type = m_dictionary->addTokenGroup(words, 0);
}

// "void *__restrict p", "char *const *q": words after a "*" qualify that
// pointer, so the type keeps its words and stars in their order (a const
// before the first "*" is the type's own). The whole array is the type.
bool ParserDataTypeC::readQualifiedPointer() {
    TokenArray* all = m_tokenParser ? m_tokenParser->getTokens() : nullptr;
    // The scan below looks at the tokens from the start and the second loop consumes them all, so
    // this is valid only before the first read.
    if (!all || m_tokenParser->m_position != 0) return false;
    bool star = false, qualified = false;
    for (int i = 0; i < all->size() && !qualified; ++i) {
        const Token& t = all->at(i);
        if (t.isOperator(OperatorId::kStar)) star = true;
        else if (star && (isNameToken(t) || t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kVolatile)))
            qualified = true;
    }
    if (!qualified) return false;
    SmartObject<TokenArray> words = makeObject<TokenArray>();
    TokenGroup arrays(m_type.m_arrays);
    // The flag is reused for the second pass, where it separates a const of the type from one of a
    // pointer. "const char *const *" sets m_bConstant for the first const and keeps the words
    // "char", "*", "const", "*".
    star = false;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (isBracket(t)) {
            arrays.add(t);
            continue;
        }
        if (t.isOperator(OperatorId::kStar)) star = true;
        if (!star && t.isKeyword(KeywordId::kConst)) {
            m_bConstant = 1;
            continue;
        }
        words->add(t);
    }
    m_type.m_arrays = arrays;
    // The stars are already among the words, so a count here as well would give the type its
    // pointers twice.
    m_type.m_pointer = 0;
    m_type.m_type = words->size() == 1 ? words->get(0) : m_dictionary->addTokenGroup(words, 0);
    return true;
}

// Brackets that ended up inside the type's own group become dimensions: a group of "int", "[]",
// "[]" leaves the type "int" with two dimensions. The scan stops at index 1, so the first token
// always remains as the type. Both createDataType and getDataType call this before they use
// m_type.
void ParserDataTypeC::moveTrailingBrackets() {
    TokenArray* tokens = m_type.m_type.getTokenGroup();
    if (!tokens || tokens->size() < 2) return;
    int end = tokens->size();
    while (end > 1 && isBracket(tokens->get(end - 1))) --end;
    if (end == tokens->size()) return;
    SmartObject<TokenArray> rest = makeObject<TokenArray>();
    for (int i = 0; i < end; i++) rest->add(tokens->get(i));
    TokenGroup arrays(m_type.m_arrays);
    for (int i = end; i < tokens->size(); i++) arrays.add(tokens->get(i));
    m_type.m_arrays = arrays;
    m_type.m_type = rest->size() == 1 ? rest->get(0) : m_dictionary->addTokenGroup(rest, tokenGroupName);
}

SmartObject<DataTypeC> ParserDataTypeC::createDataType() {
    if (!m_type.m_type.isValid()) return SmartObject<DataTypeC>();
    moveTrailingBrackets();
    // Each call makes a new object, so the caller may change it, as setVariableType does with the
    // dimensions, without touching the parser's own m_type.
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    type->m_type = m_type.m_type;
    type->m_flags = m_type.m_flags;
    type->m_arrays = m_type.m_arrays;
    return type;
}

String ParserDataTypeC::typeText() const { return m_dictionary ? m_dictionary->toString(m_type.m_type) : String(); }

// Covers only the types that the model has a class for. Null is a normal answer and makes
// getDataType keep the type as its source tokens.
SmartObject<TypeBase> ParserDataTypeC::cCoreType() {
    int arrays = TokenGroup(m_type.m_arrays).getCount();
    const Token& type = m_type.m_type;
    if (arrays == 0) {
        if (m_type.m_pointer == 1) {
            SmartObject<TypePointer> pointer = makeObject<TypePointer>();
            pointer->setBaseType(TypeBase::getBasicType(typeText(), true));
            return SmartObject<TypeBase>(pointer.get());
        }
        // Two or more stars, a reference, or a type of several words such as "unsigned int" cannot
        // be expressed by a single basic or binary type.
        if (m_type.m_pointer != 0 || m_type.m_reference || type.isGroupType()) return SmartObject<TypeBase>();
        static const int kBasic[] = {KeywordId::kVoid, KeywordId::kInt, KeywordId::kShort, KeywordId::kChar,
                                     KeywordId::kLong, KeywordId::kFloat, KeywordId::kDouble};
        for (int id : kBasic)
            if (type.isKeyword(id)) return TypeBase::getBasicType(typeText());
        // Any other single word is kept by name as a binary type.
        SmartObject<TypeBinary> binary = makeObject<TypeBinary>();
        binary->setClass(typeText(), 0);
        return SmartObject<TypeBase>(binary.get());
    }
    return SmartObject<TypeBase>();
}

// The argument must be m_type.m_type: the kind is tested on the parameter, but the text comes from
// typeText, which reads the member.
SmartObject<TypeBase> ParserDataTypeC::javaBasicType(const Token& type) {
    static const int kBasic[] = {KeywordId::kVoid, KeywordId::kInt, KeywordId::kBoolean, KeywordId::kShort,
                                 KeywordId::kChar, KeywordId::kByte, KeywordId::kLong, KeywordId::kFloat,
                                 KeywordId::kDouble};
    for (int id : kBasic) {
        if (!type.isKeyword(id)) continue;
        // Java's char is a 16-bit unit, so it takes the type "jchar" and not the "char" that C
        // code uses.
        if (id == KeywordId::kChar) return TypeBase::getBasicType(String("jchar"), true);
        return TypeBase::getBasicType(CodeKeyword::getName(id), true);
    }
    if (type.isGroupType(tokenGroupName) || type.isGroupType(tokenGroupIdentifier) || type.isIdentifier()) {
        String text = typeText();
        // Only a single identifier is compared with the two built-in names; a qualified name goes
        // on to become a class type with its full text.
        if (type.isIdentifier() && (text.equals(TypeString::s_name) || text.equals(TypeDate::s_name)))
            return TypeBase::getBasicType(text, true);
        SmartObject<TypeObject> object = makeObject<TypeObject>();
        object->setClassName(text);
        return SmartObject<TypeBase>(object.get());
    }
    return SmartObject<TypeBase>();
}

// A single dimension that is "[]" or one number.
static bool simpleDimension(TokenDictionary* d, const Token& dimension, int32_t& count) {
    if (dimension.isOperator(OperatorId::kBrackets)) {
        // A count of 0 stands for a dimension without a size.
        count = 0;
        return true;
    }
    TokenArray* inside = dimension.isGroupType(tokenSquareBrackets) ? dimension.getTokenGroup() : nullptr;
    // Only a lone number is understood: "[16]" gives 16, while "[N]" or "[4 * 2]" returns false,
    // and coreType then leaves the whole type to its source tokens.
    if (!inside || inside->size() != 1 || !inside->get(0).isNumber()) return false;
    count = d->getIntValue(inside->get(0));
    return count >= 0;
}

SmartObject<TypeBase> ParserDataTypeC::coreType() {
    TokenGroup arrays(m_type.m_arrays);
    // One dimension is all the array type built here holds, and in C and C++ its element may not
    // be a pointer. "int[16]" becomes an array of int with size 16; "char *[4]" and "int[2][3]"
    // return null and are kept as tokens.
    if (arrays.getCount() == 1 && (isCppDialect() ? m_type.m_pointer == 0 : true)) {
        int32_t count = 0;
        if (!simpleDimension(m_dictionary, arrays.get(0), count)) return SmartObject<TypeBase>();
        SmartObject<TypeBase> element = isCppDialect() ? TypeBase::getBasicType(typeText(), true) : javaBasicType(m_type.m_type);
        if (!element) element = elementType(typeText());
        SmartObject<TypeArray> array = makeObject<TypeArray>();
        array->setBaseType(element);
        array->m_arraySize = count;
        return SmartObject<TypeBase>(array.get());
    }
    if (arrays.getCount() > 0) return SmartObject<TypeBase>();
    return isCppDialect() ? cCoreType() : javaBasicType(m_type.m_type);
}

// Tries the structured type first and falls back to the source form, so a type the model cannot
// express is still kept with its words, stars and dimensions. It returns null only if no type was
// read or interning gave nothing. The pool receives the interned object, the same one the caller
// gets.
SmartObject<TypeBase> ParserDataTypeC::getDataType() {
    if (!m_type.m_type.isValid()) return SmartObject<TypeBase>();
    moveTrailingBrackets();
    SmartObject<TypeBase> result = interned(coreType(), worklist());
    if (!result) {
        SmartObject<DataTypeC> source = createDataType();
        result = interned(source.get(), worklist());
    }
    if (result) getPool()->addDataType(result);
    return result;
}

// ---------------------------------------------------------------------------
// ParserVariableC

ParserVariableC::~ParserVariableC() {
    m_width = nullptr;
    m_initializer = nullptr;
    m_arguments.clear();
}

// The result tells the caller who owns the token: true means it was recorded on the variable and
// must not appear in the type, false means it is still a word of the type.
bool ParserVariableC::setModifier(VariableC* variable, const Token& t) {
    if (t.isKeyword(KeywordId::kStatic)) variable->m_static = 1;
    else if (t.isKeyword(KeywordId::kVolatile) || isWordOf(t, "volatile")) variable->m_volatile = 1;
    else if (t.isKeyword(KeywordId::kTransient)) variable->ClassFieldInfo::setFlag(ClassFieldInfo::kTransient, true);
    else if (t.isKeyword(KeywordId::kConst)) variable->m_const = 1;
    else if (t.isKeyword(KeywordId::kFinal)) variable->m_final = 1;
    else if (t.isKeyword(KeywordId::kExtern)) variable->m_extern = 1;
    else if (isAccessKeyword(t)) variable->setScope(t);
    else return false;
    return true;
}

// Java's dictionary has no keyword "volatile": the modifier comes as a
// word there.
bool ParserVariableC::isWordOf(const Token& t, const char* word) const {
    return !isCppDialect() && t.isIdentifier() && m_dictionary && m_dictionary->toString(t).equals(String::borrowConstant(word));
}

// The steps depend on their order: a parenthesised suffix is split off, nested lists are
// flattened, annotations are taken out, and only then are modifiers separated from type words.
// Flattening has to come first because setModifier looks at single tokens and would miss a
// "static" inside a nested list.
void ParserVariableC::setVariableType(VariableC* variable, const Token& prefix) {
    // A plain list keeps its tokens; a typed group is one token.
    auto listOf = [](const Token& t) {
        if (t.isGroupType(0)) return tokensOf(t);
        SmartObject<TokenArray> one = makeObject<TokenArray>();
        if (t.isValid()) one->add(t);
        return one;
    };
    SmartObject<TokenArray> tokens = listOf(prefix);
    Token suffix;
    // A prefix of exactly a type and a parenthesis group comes from a declarator such as "int
    // (*f)(void)"; the group is set aside and later stored in the type's dimensions slot.
    if (tokens->size() == 2 && isParenthesesToken(tokens->get(1))) {
        suffix = tokens->get(1);
        tokens = listOf(tokens->get(0));
    }
    // A plain list inside the list (a prefix given back after a ",") gives
    // its words too.
    for (int i = 0; i < tokens->size(); i++) {
        if (!tokens->at(i).isGroupType(0)) continue;
        SmartObject<TokenArray> inner = tokensOf(tokens->get(i));
        // The inner words take the list's place at the same index, which keeps their order.
        // Stepping i back makes the loop look at that index again, so lists nested more deeply are
        // opened too and an empty list simply disappears.
        tokens->remove(i, 1);
        for (int j = 0; j < inner->size(); j++) tokens->add(inner->get(j), i + j);
        --i;
    }
    SmartObject<TokenArray> annotations = takeTypeAnnotations(tokens);
    SmartObject<TokenArray> type = makeObject<TokenArray>();
    // A const after a "*" is the pointer's ("char *const p"), not the
    // variable's.
    bool pointer = false;
    for (int i = 0; i < tokens->size(); i++) {
        const Token& t = tokens->at(i);
        pointer = pointer || (isCppDialect() && t.isOperator(OperatorId::kStar));
        bool qualifier = t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kVolatile);
        // In "static char *const p" the static is recorded on the variable, while "char", "*" and
        // "const" go to the type. Other modifiers, such as static, are still recorded after a
        // star.
        if ((pointer && qualifier) || !setModifier(variable, t)) type->add(t);
    }
    SmartObject<DataTypeC> dataType;
    if (type->size() > 1) {
        ParserDataTypeC types(*this, type);
        types.parsePrefixType();
        dataType = types.createDataType();
        if (types.isConstant()) variable->m_const = 1;
    } else if (type->size() == 1) {
        // A single token needs no grammar, but still has to pass the filter of setType.
        ParserDataTypeC types(*this);
        types.setType(type->get(0));
        dataType = types.createDataType();
    }
    if (suffix.isValid()) {
        // A suffix without type words still gets a type object to carry it; its type token stays
        // invalid, which the annotation step below checks for.
        if (!dataType) {
            dataType = makeObject<DataTypeC>();
            dataType->setDictionary(m_dictionary);
        }
        dataType->m_arrays = suffix;
    }
    if (dataType && annotations->size() > 0 && dataType->m_type.isValid()) {
        // The type goes last, so the group reads as the annotations followed by the type.
        annotations->add(dataType->m_type);
        dataType->m_type = m_dictionary->addTokenGroup(annotations, 0);
    }
    if (dataType) holdReference(variable->m_type, static_cast<TypeBase*>(dataType.get()));
}

// Java's annotations among a field's modifiers ("private static @Stable
// int x;"), taken out of the words: they stay in front of the type.
SmartObject<TokenArray> ParserVariableC::takeTypeAnnotations(TokenArray* tokens) {
    SmartObject<TokenArray> annotations = makeObject<TokenArray>();
    if (isCppDialect() || !m_dictionary) return annotations;
    // The bound leaves room for the name that must follow an "@". The index moves on only past
    // tokens that are kept.
    for (int i = 0; i + 1 < tokens->size();) {
        if (!tokens->at(i).isIdentifier() || !m_dictionary->toString(tokens->at(i)).equals(String::borrowConstant("@")) ||
            !isNameToken(tokens->at(i + 1))) {
            ++i;
            continue;
        }
        // Covers the "@" and its name; the loop then adds two tokens for each ".name" step, and a
        // parenthesis group directly after that is taken as the arguments.
        int end = i + 2;
        while (end + 1 < tokens->size() && tokens->at(end).isOperator(OperatorId::kDot) && isNameToken(tokens->at(end + 1)))
            end += 2;
        if (end < tokens->size() && isParenthesesToken(tokens->at(end))) ++end;
        for (int j = i; j < end; ++j) annotations->add(tokens->get(j));
        // After the removal index i already holds the next token. In "private static @ Stable
        // int", i is 2 and end is 4, which leaves "private static int".
        tokens->remove(i, end - i);
    }
    return annotations;
}

static DataTypeC* sourceTypeOf(VariableC* variable, TokenDictionary* dictionary) {
    // A variable with no source type, or with a type of another kind, gets a new empty one. The
    // plain pointer returned stays valid because the variable holds the object.
    if (auto* type = asKind<DataTypeC>(variable->m_type)) return type;
    SmartObject<DataTypeC> made = makeObject<DataTypeC>();
    made->setDictionary(dictionary);
    holdReference(variable->m_type, static_cast<TypeBase*>(made.get()));
    return made;
}

// Runs after setVariableType, which sets the variable's type anew and would drop the dimensions
// added here from brackets behind the name.
void ParserVariableC::setVariableName(VariableC* variable, const Token& name) {
    // "(*handlers[4])": a declarator in parentheses keeps its brackets.
    if (name.isGroupType(tokenParenthesis)) {
        variable->m_name = codemodel::codeText(m_dictionary, name);
        return;
    }
    if (!name.isGroupType(tokenGroupName)) {
        variable->m_name = m_dictionary->toString(name);
        return;
    }
    SmartObject<TokenArray> tokens = tokensOf(name);
    // A name a macro gives: "__REPB_PREFIX(can_be_null)".
    if (tokens->size() == 2 && tokens->get(0).isIdentifier() && tokens->get(1).isGroupType(tokenParenthesis)) {
        variable->m_name = m_dictionary->toString(name);
        return;
    }
    int end = tokens->size();
    int firstBracket = end;
    while (firstBracket > 1 && isBracketsToken(tokens->get(firstBracket - 1))) --firstBracket;
    // For "buf[4][2]" end is 3 and firstBracket is 1: both brackets go to the type and "buf" is
    // left as the name. The scan never passes index 1, so a name token remains.
    if (firstBracket < end) {
        DataTypeC* type = sourceTypeOf(variable, m_dictionary);
        for (int i = firstBracket; i < end; i++) type->addArray(tokens->get(i));
        end = firstBracket;
    }
    if (end <= 0) return;
    variable->m_name = m_dictionary->toString(tokens->get(end - 1));
    // What stands before the name is its owner, without the "::" that joins them. For "A::B::x"
    // the five tokens give the name "x", ownerEnd falls from 4 to 3, and "A::B" becomes the
    // namespace. For "::x" it falls to 0 and no namespace is set.
    int ownerEnd = end - 1;
    if (ownerEnd > 0 && tokens->get(ownerEnd - 1).isOperator(OperatorId::kScope)) --ownerEnd;
    if (ownerEnd <= 0) return;
    Token owner;
    if (ownerEnd == 1) {
        owner = tokens->get(0);
    } else {
        SmartObject<TokenArray> ownerTokens = makeObject<TokenArray>();
        for (int i = 0; i < ownerEnd; i++) ownerTokens->add(tokens->get(i));
        owner = m_dictionary->addTokenGroup(ownerTokens, tokenGroupIdentifier);
    }
    SmartObject<NamespaceC> ns = getPool()->getNamespace(owner);
    variable->m_namespace = ns;
}

// Reads what the terminator introduces and leaves the result in m_arguments, m_initializer or
// m_width, from which parseVariable picks the statement. False means the terminator introduces
// nothing, and no token was read.
bool ParserVariableC::parseInitializer(VariableC*, const Token& terminator) {
    if (terminator.isOperator(OperatorId::kParens)) return true;
    if (terminator.isGroupType(tokenParenthesis)) {
        ParserExpressionC expressions(*this);
        expressions.parseArguments(terminator, nullptr, m_arguments);
        return true;
    }
    if (isAssignmentOperator(terminator)) {
        ParserExpressionC expressions(*this);
        Token next = nextToken();
        if (next.isOperator(OperatorId::kOpenBrace)) {
            m_initializer = expressions.parseInitList();
            // A ";" or "," after the list is consumed, so that parseVariable finds the comma as
            // the previous token and knows another declarator follows. Any other token is given
            // back.
            Token after = nextToken();
            if (after.isValid() && !after.isOperator(OperatorId::kSemicolon) && !after.isOperator(OperatorId::kComma))
                backUp(1);
        } else {
            if (next.isValid()) backUp(1);
            m_initializer = expressions.parseExpression();
            // Kept so that parseVariable can attach the unresolved record to the finished
            // statement, which does not exist yet at this point.
            m_lastUnresolved = expressions.m_lastUnresolved;
        }
        return true;
    }
    if (terminator.isOperator(OperatorId::kColon)) {
        ParserExpressionC expressions(*this);
        m_width = expressions.parseExpression();
        return true;
    }
    return false;
}

// "char *p, q[10];": the next declarator takes the words before the
// first "*" or "&", which belong to the declarator they stand in.
Token ParserVariableC::declarationSpecifiers(const Token& prefix) {
    if (!prefix.isGroupType(0) || !isCppDialect()) return prefix;
    TokenArray* words = prefix.getTokenGroup();
    // "int (*f)(void), g;": the parameters after a declarator in
    // parentheses are that declarator's.
    if (words->size() == 2 && (isParenthesesToken(words->at(1)) || isBracketsToken(words->at(1))))
        return declarationSpecifiers(words->get(0));
    int end = 0;
    while (end < words->size() && !words->at(end).isOperator(OperatorId::kStar) &&
           !words->at(end).isOperator(OperatorId::kAnd))
        ++end;
    // With no star or reference the whole prefix applies to the next declarator as well. "char *"
    // gives back only "char", and a prefix that starts with a star gives an invalid token, which
    // callers do not push back.
    if (end == words->size()) return prefix;
    if (end == 0) return Token();
    if (end == 1) return words->get(0);
    SmartObject<TokenArray> kept = makeObject<TokenArray>();
    for (int i = 0; i < end; ++i) kept->add(words->get(i));
    return m_dictionary->addTokenGroup(kept, 0);
}

SmartObject<Object> ParserVariableC::parseVariable(const Token& prefix, const Token& name, const Token& terminator) {
    SmartObject<VariableC> variable = makeObject<VariableC>();
    m_variable = variable;
    setVariableType(variable, prefix);
    setVariableName(variable, name);
    // Resolving waits until the name is set, because the name can add dimensions: for "int a[4]"
    // the type is first "int", then gains "[4]", and only now becomes an array of size 4.
    if (auto* source = asKind<DataTypeC>(variable->m_type)) {
        ParserDataTypeC types(*this);
        types.setDataType(source);
        SmartObject<TypeBase> resolved = types.getDataType();
        holdReference(variable->m_type, resolved.get());
    }
    // The name is declared before the initializer is parsed, as C requires: in "T *p =
    // malloc(sizeof *p)" the second p already means the new variable.
    if (!variable->m_name.isEmpty()) worklist()->declared(variable->m_name, m_block.get());
    if (!terminator.isOperator(OperatorId::kSemicolon)) {
        Token specifiers = declarationSpecifiers(prefix);
        if (terminator.isOperator(OperatorId::kComma)) {
            // For "int a, b" this puts "int" back in front of "b", so the next read sees a
            // complete declaration.
            if (specifiers.isValid()) pushBackToken(specifiers);
        } else if (parseInitializer(variable, terminator)) {
            // An initializer consumes its own end, so the previous token is what shows whether a
            // comma, and with it another declarator, comes next.
            if (m_buffer && m_buffer->previousToken().isOperator(OperatorId::kComma) && specifiers.isValid())
                pushBackToken(specifiers);
        }
    }
    // The members tested below are not reset by this method, so another declaration needs its own
    // parser object. Arguments are tested first, then the initializer, then the width; an empty
    // "()" fills none of them and gives the plain variable.
    SmartObject<StatementC> result;
    if (m_arguments.size() > 0 || terminator.isGroupType(tokenParenthesis)) {
        SmartObject<VariableConstructorC> statement = makeObject<VariableConstructorC>();
        statement->setVariable(variable);
        statement->m_params = m_arguments;
        result = statement.get();
    } else if (m_initializer) {
        SmartObject<VariableInitializerC> statement = makeObject<VariableInitializerC>();
        statement->setVariable(variable);
        holdReference(statement->m_exp, m_initializer.get());
        // The unresolved part of the initializer was recorded before this statement existed, so
        // its holder is set now.
        if (m_lastUnresolved) setRecordHolder(m_lastUnresolved, statement);
        result = statement.get();
    } else if (m_width) {
        SmartObject<VariableBitfieldC> statement = makeObject<VariableBitfieldC>();
        statement->setVariable(variable);
        holdReference(statement->m_width, m_width.get());
        result = statement.get();
    } else {
        // A plain declaration is the variable itself.
        return SmartObject<Object>(variable.get());
    }
    result->setDictionary(m_dictionary);
    return SmartObject<Object>(result.get());
}
