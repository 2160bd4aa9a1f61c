/*
 * Builds the method and class objects of the code model from the head of a declaration. A method's
 * prefix, name and parameter list arrive as tokens the caller has read, and become flags, return
 * type, owner and parameters before the rest of the head is read from the token stream. A class
 * arrives with its prefix and keyword, and its name, bases and other head words are read from the
 * stream. In both cases the "{" that opens a body is put back and m_declarationOnly is cleared, so
 * the caller still has the body to parse. Template headers are split off the prefix first, because
 * they decide which kind of object is made.
 */
#include "langs/c/ParserMethodC.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ResolveWorklist.h"

LARK_IMPLEMENT_CLASS(ParserMethodC, ParserHelperC)
LARK_IMPLEMENT_CLASS(ParserClassC, ParserHelperC)

// "template <...>" or a generic method's "<T>"; a type with arguments
// ("Inner<E> wrap()") is a group of the same kind that starts with its name.
static bool isTemplateHeader(const Token& t) {
    if (!t.isGroupType(tokenTemplate)) return false;
    // An empty group has no first token to test, so it counts as no header.
    TokenArray* tokens = t.getTokenGroup();
    if (!tokens || tokens->size() == 0) return false;
    const Token& first = tokens->get(0);
    return first.isKeyword(KeywordId::kTemplate) || first.isOperator(OperatorId::kLess);
}

// Separates a template header from the words after it, in three ways. A prefix that is itself a
// header goes to templ and leaves an empty token. A plain group that starts with a header gives it
// up and keeps the rest, so "template <class T> static int" leaves "static int". Otherwise the
// prefix comes back as it was and templ is not touched, so a header the caller had already put
// there survives.
Token splitTemplate(Token& templ, const Token& prefix, TokenDictionary* dictionary) {
    if (isTemplateHeader(prefix)) {
        templ = prefix;
        return Token();
    }
    if (!prefix.isGroupType(0)) return prefix;
    SmartObject<TokenArray> tokens = tokensOf(prefix);
    if (tokens->size() == 0 || !isTemplateHeader(tokens->get(0))) return prefix;
    templ = tokens->get(0);
    tokens->remove(0);
    if (tokens->size() == 0) return Token();
    // A single remaining word is handed back bare rather than as a group of one, because callers
    // test the prefix with isKeyword and isGroupType(0).
    if (tokens->size() == 1) return tokens->get(0);
    return dictionary->addTokenGroup(tokens, 0);
}

// ---------------------------------------------------------------------------
// Methods

bool ParserMethodC::setModifier(MethodC* method, const Token& t) {
    // Answers whether the word was a modifier, in which case setReturnType leaves it out of the
    // type. "extern" falls through to the final true without setting a flag: it is taken out of
    // the type but not recorded on the method. "const" is not handled here, since in a prefix it
    // belongs to the return type.
    if (t.isKeyword(KeywordId::kVirtual)) method->m_virtual = 1;
    else if (t.isKeyword(KeywordId::kStatic)) method->m_static = 1;
    else if (isAccessKeyword(t)) method->setScope(t);
    else if (t.isKeyword(KeywordId::kAbstract)) method->m_abstract = 1;
    else if (t.isKeyword(KeywordId::kFinal)) method->m_final = 1;
    else if (t.isKeyword(KeywordId::kNative)) method->m_native = 1;
    else if (t.isKeyword(KeywordId::kInline)) method->m_inline = 1;
    else if (t.isKeyword(KeywordId::kSynchronized)) method->m_synchronized = 1;
    else if (t.isKeyword(KeywordId::kStrictfp)) method->m_strict = 1;
    else if (!t.isKeyword(KeywordId::kExtern)) return false;
    return true;
}

// "ZEXTERN const char * ZEXPORT", "int WINAPI": words in capitals around
// a return type are linkage and calling-convention macros. When a word of
// another form or a type keyword remains, the capitals go, so that the
// type is what the function answers.
void ParserMethodC::dropDecorations(TokenArray* type) const {
    // One-letter names are not treated as macros, so a return type such as T is not dropped as a
    // decoration.
    auto isCapitals = [this](const Token& t) { return isMacroName(t) && m_dictionary->toString(t).length() > 1; };
    bool other = false;
    for (int i = 0; i < type->size() && !other; i++) {
        const Token& t = type->at(i);
        other = (isNameToken(t) && !isCapitals(t)) || isBasicTypeKeyword(t) || t.isGroupType(tokenGroupIdentifier);
    }
    // With nothing but capitals there is no telling the type from the macros, so "HANDLE WINAPI"
    // stays whole. In "ZEXTERN const char * ZEXPORT" the keyword char sets the flag, and the two
    // capital words go while "const char *" remains.
    if (!other) return;
    // Runs backwards so that a removal does not shift the words still to be looked at.
    for (int i = type->size() - 1; i >= 0; i--)
        if (isCapitals(type->at(i))) type->remove(i, 1);
}

// Puts the first "const" found in the words in front of the type's own tokens and stops there, so
// one const is added however many the words hold. A type that is already a plain group is spliced
// in flat, which avoids a group nested inside a group.
void ParserMethodC::keepConst(DataTypeC* type, TokenArray* words) const {
    for (int i = 0; i < words->size(); i++) {
        if (!words->at(i).isKeyword(KeywordId::kConst)) continue;
        SmartObject<TokenArray> group = makeObject<TokenArray>();
        group->add(words->at(i));
        if (type->m_type.isGroupType(0)) group->addAll(type->m_type.getTokenGroup());
        else group->add(type->m_type);
        type->m_type = m_dictionary->addTokenGroup(group, 0);
        return;
    }
}

// Sorts the prefix into modifiers, which become flags on the method, and type words, which become
// its return type. "public static int" sets the scope and the static flag and leaves "int". When
// no type word is left the return type stays unset, and buildMethod relies on that to recognise
// constructors.
void ParserMethodC::setReturnType(MethodC* method, const Token& prefix) {
    SmartObject<TokenArray> all = prefix.isGroupType(0) ? tokensOf(prefix) : makeObject<TokenArray>();
    if (!prefix.isGroupType(0) && prefix.isValid()) all->add(prefix);
    SmartObject<TokenArray> type = makeObject<TokenArray>();
    for (int i = 0; i < all->size(); i++)
        if (!setModifier(method, all->get(i))) type->add(all->get(i));
    // Has to come before the sizes are tested below: "int WINAPI" shrinks to one word here and
    // then takes the single-word path.
    if (isCppDialect()) dropDecorations(type);
    SmartObject<DataTypeC> returnType;
    // A Java generic method's type parameters go with its return type:
    // "<T> T first(List<T> xs)".
    if (type->size() > 1 && !isCppDialect() && type->get(0).isGroupType(tokenTemplate) &&
        type->get(0).getTokenGroup()->size() > 0 && type->get(0).getTokenGroup()->get(0).isOperator(OperatorId::kLess)) {
        // The words are joined into one token that serves as the whole type, so the blanks between
        // them have to be tokens too: "<T> T" becomes three tokens, the header, a space and the
        // name.
        SmartObject<TokenArray> spaced = makeObject<TokenArray>();
        for (int i = 0; i < type->size(); i++) {
            if (i > 0) spaced->add(m_dictionary->getWhiteSpaceToken(String(" ")));
            spaced->add(type->get(i));
        }
        ParserDataTypeC types(*this);
        types.setType(m_dictionary->addTokenGroup(spaced, 0));
        returnType = types.createDataType();
    } else if (type->size() > 1) {
        ParserDataTypeC types(*this, type);
        types.parsePrefixType();
        returnType = types.createDataType();
        // "const char *name()": the answer's const stays with its type (a
        // const method keeps its own flag).
        if (returnType && types.isConstant()) keepConst(returnType, type);
    } else if (type->size() == 1) {
        ParserDataTypeC types(*this);
        types.setType(type->get(0));
        returnType = types.createDataType();
    }
    if (returnType) method->setReturnType(returnType);
}

// Splits a possibly qualified name into the method's own name and its owner. A single word, a
// group of up to two tokens, and a group that starts with "operator" or "~" have no owner part and
// are taken whole. In longer groups the last token is the method's name and what stands before it
// names the owner.
void ParserMethodC::setMethodName(MethodC* method, const Token& name) {
    SmartObject<TokenArray> tokens = name.isGroupType(tokenGroupName) ? tokensOf(name) : SmartObject<TokenArray>();
    auto nameFrom = [&](const Token& part) {
        TokenArray* inner = part.isGroupType(tokenGroupName) ? part.getTokenGroup() : nullptr;
        if (inner && inner->size() > 0 && inner->get(0).isKeyword(KeywordId::kOperator)) {
            // The word "operator" is carried by the flag and not by the name: "operator +" is
            // stored as "+". A longer form has its remaining tokens joined into one identifier
            // group.
            method->m_operator = 1;
            if (inner->size() == 2) {
                method->m_name = inner->get(1);
            } else {
                SmartObject<TokenArray> rest = makeObject<TokenArray>();
                for (int i = 1; i < inner->size(); i++) rest->add(inner->get(i));
                method->m_name = m_dictionary->addTokenGroup(rest, tokenGroupIdentifier);
            }
        } else if (inner && inner->size() > 0 && inner->get(0).isOperator(OperatorId::kTilde)) {
            // The name is stored without its "~", so it equals the class's name. The constructor
            // test in buildMethod therefore has to check m_destructor as well.
            method->m_destructor = 1;
            method->m_name = inner->getLast();
        } else {
            method->m_name = part;
        }
    };
    if (!tokens || tokens->size() <= 2 || tokens->get(0).isKeyword(KeywordId::kOperator) ||
        tokens->get(0).isOperator(OperatorId::kTilde)) {
        nameFrom(name);
    } else {
        nameFrom(tokens->getLast());
        // Steps back over the "::" before the last part. For "A", "::", "f" the size is 3,
        // ownerEnd starts at 2 and drops to 1, so the owner is the lone token A. For "A::B::f" as
        // five tokens it goes from 4 to 3, and "A::B" is joined into one group.
        int ownerEnd = tokens->size() - 1;
        if (ownerEnd > 0 && tokens->get(ownerEnd - 1).isOperator(OperatorId::kScope)) --ownerEnd;
        Token owner;
        if (ownerEnd == 1) {
            owner = tokens->get(0);
        } else if (ownerEnd > 1) {
            SmartObject<TokenArray> ownerTokens = makeObject<TokenArray>();
            for (int i = 0; i < ownerEnd; i++) ownerTokens->add(tokens->get(i));
            owner = m_dictionary->addTokenGroup(ownerTokens, tokenGroupIdentifier);
        }
        if (owner.isValid()) {
            // A known class is preferred as the owner; failing that, the pool's namespace of that
            // name is used.
            if (ClassC* cls = findClass(owner)) method->setNamespace(cls);
            else method->setNamespace(getPool()->getNamespace(owner));
        }
    }
    // An unqualified method belongs to the block being parsed when that block is a namespace kind.
    // An owner found in the name itself is left alone.
    if (!method->m_namespace)
        if (auto* ns = asKind<NamespaceC>(m_block.get())) method->setNamespace(ns);
}

// Adds one parameter from the tokens between two commas. With withDefault set, its name and type
// were already read at the "=" and the tokens are the default value. Without it, the tokens are
// the declaration itself: the special forms are tried first and return early, then the tokens are
// split into type, name and array bounds.
void ParserMethodC::addParameter(MethodC* method, VariableC* withDefault, TokenArray* tokens) {
    if (withDefault) {
        if (tokens->size() > 1) {
            ParserExpressionC expressions(*this, tokens);
            SmartObject<ExpressionC> value = expressions.parseExpression();
            if (value) method->add(value);
        } else if (tokens->size() == 1) {
            ParserExpressionC expressions(*this);
            expressions.expressionFromToken(tokens->get(0));
        }
        method->addParameter(withDefault);
        return;
    }
    // parseParameters makes a last call after its loop even for an empty list, so nothing between
    // the parentheses must add no parameter.
    if (tokens->size() == 0) return;
    SmartObject<VariableC> parameter = makeObject<VariableC>();
    // "f(const char *format, ...)": the variable part is a parameter of
    // its own, named by its marker.
    if (tokens->size() == 1 && tokens->at(0).isOperator(OperatorId::kEllipsis)) {
        parameter->m_name = m_dictionary->toString(tokens->at(0));
        method->addParameter(parameter);
        return;
    }
    // "__REDIRECT (fwscanf, (FILE *__stream, ...), alias)": a list in
    // parentheses is a macro's argument, kept as it reads.
    if (tokens->size() == 1 && tokens->at(0).isGroupType(tokenParenthesis)) {
        parameter->m_name = m_dictionary->toString(tokens->at(0));
        method->addParameter(parameter);
        return;
    }
    // "void (*fct) (void *)": a pointer to a function, its name inside the
    // parentheses, is kept as it reads.
    if (isCppDialect() && tokens->size() > 2) {
        // Starts at 1 because a return type has to stand before the "(*name)" group, and stops one
        // short of the end because the argument list has to follow it. In "void (*fct) (void *)"
        // the match is at 1 with the arguments at 2. The whole text becomes the parameter's name
        // and no type is set.
        for (int i = 1; i + 1 < tokens->size(); ++i) {
            TokenArray* inside = tokens->at(i).isGroupType(tokenParenthesis) ? tokens->at(i).getTokenGroup() : nullptr;
            if (!inside || inside->size() < 2 || !inside->at(0).isOperator(OperatorId::kStar) ||
                !tokens->at(i + 1).isGroupType(tokenParenthesis))
                continue;
            parameter->m_name = m_dictionary->toString(m_dictionary->addTokenGroup(tokens, 0));
            method->addParameter(parameter);
            return;
        }
    }
    // "@SuppressWarnings("unchecked") Object acc": Java annotations of a
    // parameter stay before its type.
    SmartObject<TokenArray> annotations = makeObject<TokenArray>();
    while (!isCppDialect() && tokens->size() > 2 && m_dictionary->toString(tokens->at(0)).equals(String::borrowConstant("@"))) {
        // Counts the annotation's tokens: "@" and its name make 2, and an argument list directly
        // after makes 3. The loop that follows adds 2 for each dotted part, so "@a.b.C Type x"
        // goes from 2 to 4 to 6 and leaves "Type x" for the code below. The outer loop then looks
        // for a further annotation.
        int length = tokens->at(2).isParenthesis() || tokens->at(2).isOperator(OperatorId::kParens) ? 3 : 2;
        while (length + 1 < tokens->size() && tokens->at(length).isOperator(OperatorId::kDot)) length += 2;
        for (int i = 0; i < length; i++) annotations->add(tokens->get(i));
        tokens->remove(0, length);
    }
    // "tmpnam (char[L_tmpnam])": a bound without a name, which comes as
    // single tokens after a keyword; it is grouped as bounds are.
    if (isCppDialect() && tokens->size() > 2 && tokens->getLast().isOperator(OperatorId::kCloseBracket)) {
        // Searches back for the "[" that matches the closing one. For "char", "[", "L_tmpnam", "]"
        // it starts at 2 and stops at 1; the three tokens from there on are replaced by one
        // bracket group holding L_tmpnam. A "[" at position 0 has no type before it, and the
        // tokens stay as they are.
        int open = tokens->size() - 2;
        while (open > 0 && !tokens->at(open).isOperator(OperatorId::kOpenBracket)) --open;
        if (open > 0) {
            SmartObject<TokenArray> bound = makeObject<TokenArray>();
            for (int i = open + 1; i + 1 < tokens->size(); i++) bound->add(tokens->get(i));
            tokens->remove(open, tokens->size() - open);
            tokens->add(m_dictionary->addTokenGroup(bound, tokenSquareBrackets));
        }
    }
    // Peels array bounds off the end, down to a first token that is kept whatever it is. If some
    // were peeled, what is left is taken as type alone and the name stays empty: "char" with a
    // bound is the type char and one array. If none were, the last token is the name and those
    // before it are the type.
    SmartObject<TokenArray> trailing = makeObject<TokenArray>();
    int end = tokens->size();
    while (end > 1 && isBracketsToken(tokens->get(end - 1)) && isCppDialect()) --end;
    for (int i = end; i < tokens->size(); i++) trailing->add(tokens->get(i));
    Token name = end < tokens->size() ? Token() : tokens->getLast();
    SmartObject<TokenArray> type = makeObject<TokenArray>();
    for (int i = 0; i + 1 < end; i++) type->add(tokens->get(i));
    if (!name.isValid()) type->add(tokens->get(end - 1));
    // "f(struct aes128_ctx)": a tag without a parameter name.
    if (isCppDialect() && name.isValid() && type->size() == 1 && isClassKeyword(type->get(0))) {
        // "struct aes128_ctx" was split into the type "struct" and the name "aes128_ctx"; the tag
        // goes back to the type, and the parameter is left without a name.
        type->add(name);
        name = Token();
    }
    // "E... elements": a Java variable arity stays with the type.
    Token variable;
    if (!isCppDialect() && type->size() > 1 && type->getLast().isOperator(OperatorId::kEllipsis)) variable = type->removeLast();
    // A lone token is a type without a name: "f(int)".
    if (type->size() == 0 && !name.isIdentifier()) {
        // This applies to words that are not identifiers, such as the keyword int. A lone
        // identifier, as in "f(x)", stays the parameter's name.
        type->add(name);
        name = Token();
    }
    SmartObject<TokenArray> brackets = trailing;
    if (name.isGroupType(tokenGroupName)) {
        // Bounds may also sit inside the name's group: "a" with "[3]" gives the name "a" and one
        // more bound for the type. The bounds are added to those peeled off the parameter's end,
        // so both kinds reach the type together below.
        SmartObject<TokenArray> parts = tokensOf(name);
        int end = parts->size();
        while (end > 1 && isBracketsToken(parts->get(end - 1))) --end;
        for (int i = end; i < parts->size(); i++) brackets->add(parts->get(i));
        name = end == 1 ? parts->get(0) : name;
    }
    ParserDataTypeC types(*this, type);
    // Words beside the type ("void FAR *in_desc") stay with it, and the
    // stars after them still count.
    types.parsePrefixType();
    if (brackets->size() > 0) {
        // The bounds have to be added after parsePrefixType has read the type and before the data
        // type is made from it, otherwise the array part would be missing from the result.
        TokenGroup arrays(types.m_type.m_arrays);
        for (int i = 0; i < brackets->size(); i++) arrays.add(brackets->get(i));
        types.m_type.m_arrays = arrays;
    }
    SmartObject<TypeBase> resolved;
    if ((annotations->size() > 0 || variable.isValid()) && types.hasType()) {
        // The type's own token is wrapped between the annotations and the "...", so "@A E... xs"
        // gets a type made of "@", "A", "E" and "..." in source order.
        SmartObject<DataTypeC> annotated = types.createDataType();
        annotations->add(annotated->m_type);
        if (variable.isValid()) annotations->add(variable);
        annotated->m_type = m_dictionary->addTokenGroup(annotations, 0);
        resolved = annotated.get();
    } else {
        resolved = types.getDataType();
    }
    if (resolved) holdReference(parameter->m_type, resolved.get());
    parameter->m_const = types.isConstant() ? 1 : 0;
    if (name.isValid()) parameter->m_name = m_dictionary->toString(name);
    method->addParameter(parameter);
}

// Cuts the list at its commas and hands each piece to addParameter. Commas inside nested groups
// are not seen, because the loop walks the outer group's tokens alone. For "int a, int b = 3" the
// comma adds a; the "=" moves b and its type into withDefault and empties pending; the 3 collects
// as the value, and the call after the loop adds b.
void ParserMethodC::parseParameters(MethodC* method, const Token& params) {
    // An empty list can come as the single operator "()" instead of a group; the method then gets
    // no parameters.
    TokenArray* tokens = params.isGroupType(tokenParenthesis) ? params.getTokenGroup() : nullptr;
    if (!tokens) return;
    SmartObject<TokenArray> pending = makeObject<TokenArray>();
    SmartObject<VariableC> withDefault;
    for (int i = 0; i < tokens->size(); i++) {
        const Token& t = tokens->at(i);
        if (t.isOperator(OperatorId::kComma)) {
            addParameter(method, withDefault, pending);
            pending = makeObject<TokenArray>();
            withDefault = nullptr;
        } else if (t.isCommentType()) {
            continue;
        } else if (t.isOperator(OperatorId::kAssign) && !withDefault) {
            // Reached at the first "=" of a parameter. A later one fails the test on withDefault
            // and is collected as part of the value.
            withDefault = makeObject<VariableC>();
            if (pending->size() > 0) {
                withDefault->m_name = m_dictionary->toString(pending->getLast());
                // The name has to be taken off before the type is parsed, because the type parser
                // gets the remaining tokens as they are.
                pending->removeLast();
                ParserDataTypeC types(*this, pending);
                types.parseDataType(true);
                SmartObject<TypeBase> type = types.getDataType();
                if (type) holdReference(withDefault->m_type, type.get());
            }
            pending = makeObject<TokenArray>();
        } else {
            pending->add(t);
        }
    }
    addParameter(method, withDefault, pending);
}

void ParserMethodC::parseThrow(MethodC* method) {
    Token t = nextToken();
    if (t.isGroupType(tokenParenthesis)) {
        // The tokens are recorded as they stand, commas included, whereas parseThrows leaves the
        // commas out.
        SmartObject<TokenArray> tokens = tokensOf(t);
        for (int i = 0; i < tokens->size(); i++) method->m_exceptions.add(tokens->get(i));
    } else if (!t.isOperator(OperatorId::kParens)) {
        method->m_exceptions.add(Token(KeywordId::kThrow, tokenKeyword));
    }
}

// Reads Java's exception list after "throws". The ";" or "{" that ends it is put back, since
// parseMethodTail has to see it to tell a declaration from a definition.
void ParserMethodC::parseThrows(MethodC* method) {
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kOpenBrace)) {
            backUp(1);
            return;
        }
        if (!t.isOperator(OperatorId::kComma)) method->m_exceptions.add(t);
    }
}

// After a constructor's ":" (members: the words read from it on), a "{"
// right after a name ("y{a}", "Base<T>{x}") is the member's or base's
// braced initializer, not the body.
bool ParserMethodC::parseInitializers(MethodC* method, bool members) {
    // Collects words into m_initializers. True means the declaration is over, because its ";" was
    // consumed or the tokens ran out. False means that the token which stopped the reading was put
    // back and parseMethodTail has to deal with it.
    Token last;
    for (Token t = nextToken(); t.isValid(); last = t, t = nextToken()) {
        if (t.isOperator(OperatorId::kSemicolon)) return true;
        // Until the ":" has been seen, a "{" after a name opens the body, as in "auto f() -> T {".
        // After it, the same pattern is a member's braces.
        if (t.isOperator(OperatorId::kColon) && isCppDialect()) members = true;
        if (members && t.isOperator(OperatorId::kOpenBrace) && isNameToken(last)) {
            method->m_initializers.add(t);
            if (!readBracedInitializer(method)) return true;
            // Makes the closing brace the previous token for the next round. In "A() : x{1}, y{2}
            // {" the last "{" then follows a "}" and not a name, so it is put back as the start of
            // the body.
            t = Token(OperatorId::kCloseBrace, tokenOperator);
            continue;
        }
        if (t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kCloseBrace) || t.isPreKeyword() ||
            t.isPreString()) {
            backUp(1);
            return false;
        }
        method->m_initializers.add(t);
    }
    return true;
}

// A braced initializer's words up to its "}", nested braces included;
// false when the text ends first.
bool ParserMethodC::readBracedInitializer(MethodC* method) {
    // Starts at 1 because the caller has read and recorded the opening brace. "{{1}, 2}" takes the
    // depth from 1 to 2, back to 1 and then to 0, where the reading stops with the last "}"
    // recorded too.
    int depth = 1;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        method->m_initializers.add(t);
        if (t.isOperator(OperatorId::kOpenBrace)) ++depth;
        else if (t.isOperator(OperatorId::kCloseBrace) && --depth == 0) return true;
    }
    return false;
}

// "String[] names() default {};": an annotation type element's default
// value, whose braces hold an array's values, not a body. The "}" of the
// enclosing block, should the ";" be missing, ends it.
bool ParserMethodC::parseElementDefault(MethodC* method) {
    // Both the ";" and the enclosing "}" count only at depth 0, so the braces of "default {}" go
    // up to 1 and back to 0 and are kept as part of the value. The end of the tokens gives true as
    // well, and m_declarationOnly is not cleared on any path.
    int depth = 0;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (depth == 0 && t.isOperator(OperatorId::kSemicolon)) return true;
        if (t.isOperator(OperatorId::kOpenBrace)) {
            ++depth;
        } else if (t.isOperator(OperatorId::kCloseBrace)) {
            if (depth == 0) {
                backUp(1);
                return true;
            }
            --depth;
        }
        method->m_initializers.add(t);
    }
    return true;
}

// Reads what follows the parameter list up to the end of the declaration or the start of the body.
// The result is false in one case, a comma, which tells buildMethod that another declarator with
// the same prefix follows. The end of the tokens counts as a finished declaration.
bool ParserMethodC::parseMethodTail(MethodC* method) {
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isOperator(OperatorId::kSemicolon)) return true;
        if (t.isOperator(OperatorId::kOpenBrace)) {
            // The brace stays in the stream for the caller, and the cleared flag marks the method
            // as having a body.
            backUp(1);
            method->m_declarationOnly = 0;
            return true;
        }
        if (t.isKeyword(KeywordId::kConst)) {
            method->m_const = 1;
        } else if (t.isOperator(OperatorId::kAssign)) {
            Token value = nextToken();
            // "= 0" is how C++ marks a pure virtual method; it sets the same flag as Java's
            // "abstract".
            if (m_dictionary->toString(value).equals(String("0"))) method->m_abstract = 1;
        } else if (t.isOperator(OperatorId::kArrow) && isCppDialect()) {
            // "auto f() -> int", "pair(_T1, _T2) -> pair<_T1, _T2>;": the
            // trailing return type goes with the declaration's other words.
            method->m_initializers.add(t);
            // True ends the tail here as well. On false the loop goes on with the token that was
            // put back, often the "{" handled at its top.
            if (parseInitializers(method)) return true;
        } else if (t.isOperator(OperatorId::kColon)) {
            if (parseInitializers(method, isCppDialect())) return true;
        } else if (t.isKeyword(KeywordId::kDefault) && !isCppDialect()) {
            method->m_initializers.add(t);
            if (parseElementDefault(method)) return true;
        } else if (t.isKeyword(KeywordId::kThrows)) {
            parseThrows(method);
        } else if (t.isKeyword(KeywordId::kThrow)) {
            parseThrow(method);
        } else if (t.isOperator(OperatorId::kBrackets)) {
            // Brackets after the parameter list, as in Java's "int f()[]", add an array to the
            // return type. A method whose return type is missing or of another kind gets a new
            // data type to hold them.
            DataTypeC* type = asKind<DataTypeC>(method->m_returnType);
            if (!type) {
                SmartObject<DataTypeC> made = makeObject<DataTypeC>();
                made->setDictionary(m_dictionary);
                method->setReturnType(made);
                type = made;
            }
            type->addArray(t);
        } else if (t.isPreKeyword(KeywordId::kPreElif) || t.isPreKeyword(KeywordId::kPreElse) ||
                   t.isPreKeyword(KeywordId::kPreEndif)) {
            // These directives belong to a conditional region that was opened before the method,
            // so they are left for whoever reads that region.
            backUp(1);
            return true;
        } else if (t.isPreKeyword() || t.isPreString()) {
            ParserMainC main(*this);
            // The method is made the current block while the directive is parsed, and the
            // resulting object is then added to it. A directive that yields no object ends the
            // declaration.
            main.pushBlock(method);
            SmartObject<Object> directive = main.parsePreprocessor(t);
            if (!directive) return true;
            method->add(directive);
            if (auto* region = asKind<BlockIfPre>(directive.get()))
                if (region->firstBranchEndsWithoutBlockStart()) return true;
        } else if (t.isOperator(OperatorId::kCloseBrace)) {
            // The end of the enclosing block: the declaration ends here.
            backUp(1);
            return true;
        } else if (isNameToken(t)) {
            // One word directly before the ";" goes to m_other, as in "int f() WORD;". Any other
            // word starts a run that parseInitializers collects.
            Token next = nextToken();
            if (next.isOperator(OperatorId::kSemicolon)) {
                method->m_other = t;
                return true;
            }
            // Undoes the look ahead: both tokens are put back and the word is read again, which
            // leaves the stream just after it. At the end of the tokens there was no second token
            // to put back.
            backUp(next.isValid() ? 2 : 1);
            nextToken();
            method->m_initializers.add(t);
            // "int f(int) __THROW __wur;": the declaration ends at its ";",
            // and what follows is the next one.
            if (parseInitializers(method)) return true;
        } else if (t.isOperator(OperatorId::kComma)) {
            // The comma is consumed, and buildMethod then pushes the prefix back in its place.
            return false;
        } else {
            method->m_initializers.add(t);
            if (parseInitializers(method)) return true;
        }
    }
    return true;
}

// Builds a method in an order that matters. The template header decides the class of the object,
// the return type and name decide whether it is a constructor, and the tail may still change the
// return type, so that type is resolved last. On entry the stream has to stand just after the
// parameter list.
SmartObject<MethodC> ParserMethodC::buildMethod(Token& templ, const Token& prefix, const Token& name, const Token& params) {
    Token rest = splitTemplate(templ, prefix, m_dictionary);
    SmartObject<MethodC> method;
    if (templ.isValid()) {
        SmartObject<TemplateMethodC> generic = makeObject<TemplateMethodC>();
        // A templ that is valid but not a template group still makes a generic method, only
        // without arguments.
        if (templ.isGroupType(tokenTemplate)) readTemplateArguments(generic->m_templateArguments, templ);
        method = generic.get();
    } else {
        method = makeObject<MethodC>();
    }
    method->setDictionary(m_dictionary);
    setReturnType(method, rest);
    setMethodName(method, name);
    // Without a return type, a method named as its class constructs it;
    // the formatters write no return type for it then.
    if (!method->m_returnType && !method->m_destructor && method->m_namespace &&
        m_dictionary->toString(method->m_name).equals(method->m_namespace->getName(m_dictionary)))
        method->m_constructor = 1;
    else if (!method->m_returnType && isRecordConstructorName(name))
        method->m_constructor = 1;
    parseParameters(method, params);
    // A method of another class ("void A::f()") may be found wherever A
    // is: its declaration is seen everywhere.
    bool here = !method->m_namespace || method->m_namespace == m_block.get();
    // A name declared in the current block is reported with that block as its scope; one that
    // belongs to another owner is reported with none.
    worklist()->declared(m_dictionary->toString(method->m_name), here ? m_block.get() : nullptr);
    // "int f(), g();" stops at the comma with false. The prefix "int" is put in front of "g()", so
    // the next read sees "int g();" as a declaration of its own.
    if (!parseMethodTail(method) && prefix.isValid()) pushBackToken(prefix);
    // Waits until the tail has been read, because brackets after the parameters can extend the
    // return type or create it. Resolving earlier would leave them out.
    if (auto* type = asKind<DataTypeC>(method->m_returnType)) {
        ParserDataTypeC types(*this);
        types.setDataType(type);
        SmartObject<TypeBase> resolved = types.getDataType();
        method->setReturnType(resolved);
    } else if (method->m_returnType) {
        SmartObject<Object> unique = method->m_returnType->getUnique();
        method->setReturnType(static_cast<TypeBase*>(unique.get()));
    }
    return method;
}

// ---------------------------------------------------------------------------
// Classes

bool ParserClassC::setModifier(ClassC* cls, const Token& t) {
    // Answers whether the word has a field of its own on the class; setQualifiers keeps the words
    // that do not.
    if (t.isKeyword(KeywordId::kAbstract)) cls->m_abstract = 1;
    else if (t.isKeyword(KeywordId::kFinal)) cls->m_final = 1;
    else if (t.isKeyword(KeywordId::kPublic) || t.isKeyword(KeywordId::kProtected) || t.isKeyword(KeywordId::kPrivate))
        cls->setScope(t);
    else if (t.isKeyword(KeywordId::kStatic)) cls->m_static = 1;
    else if (t.isKeyword(KeywordId::kStrictfp)) cls->m_strict = 1;
    else return false;
    return true;
}

// Turns the prefix's modifiers into flags and stores the other words as qualifiers. When nothing
// is left over, as with "public abstract", it returns false and m_qualifiers keeps its earlier
// value.
bool ParserClassC::setQualifiers(ClassC* cls, const Token& prefix) {
    TokenGroup all(prefix);
    TokenGroup rest;
    for (int i = 0; i < all.getCount(); i++)
        if (!setModifier(cls, all.get(i))) rest.add(all.get(i));
    rest.compact();
    if (rest.getCount() == 0) return false;
    cls->m_qualifiers = rest;
    return true;
}

// Reads the bases after the first one, or the list after "implements". An access word and
// "virtual" apply to the next name and are cleared once it is added: in ", private C, D" the scope
// private goes to C and not to D. An opening brace is put back and marks the class as defined;
// another token that does not fit is put back without that mark.
void ParserClassC::parseInterfaceList(ClassC* cls) {
    Token scope;
    bool isVirtual = false;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isOperator(OperatorId::kComma) || t.isKeyword(KeywordId::kImplements)) continue;
        if (isPermitsWord(t)) {
            readPermits(cls, t);
            return;
        }
        if (isAccessKeyword(t)) {
            scope = t;
        } else if (t.isKeyword(KeywordId::kVirtual)) {
            isVirtual = true;
        } else if (isNameToken(t) || t.isGroupType(tokenGroupIdentifier)) {
            SmartObject<ClassInterfaceC> entry = makeObject<ClassInterfaceC>();
            entry->setDictionary(m_dictionary);
            entry->m_name = t;
            if (scope.isValid()) entry->setScope(scope, isVirtual);
            cls->m_interfaces.add(entry);
            scope = Token();
            isVirtual = false;
        } else if (t.isOperator(OperatorId::kOpenBrace)) {
            backUp(1);
            cls->m_declarationOnly = 0;
            return;
        } else {
            backUp(1);
            return;
        }
    }
}

// Java's "permits", a word only after a class's name, base or interfaces.
bool ParserClassC::isPermitsWord(const Token& t) const {
    return !isCppDialect() && t.isIdentifier() && m_dictionary && m_dictionary->toString(t).equals(String("permits"));
}

// "permits Circle, Square": the subclasses a sealed class allows, the
// class head's last words, kept as its other words; the "{" stays.
void ParserClassC::readPermits(ClassC* cls, const Token& permits) {
    TokenGroup words;
    words.add(permits);
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        // All three enders are put back, but the "{" alone shows that a body follows and clears
        // m_declarationOnly.
        if (t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kSemicolon) ||
            t.isOperator(OperatorId::kCloseBrace)) {
            backUp(1);
            if (t.isOperator(OperatorId::kOpenBrace)) cls->m_declarationOnly = 0;
            break;
        }
        words.add(t);
    }
    words.compact();
    cls->m_other = words;
}

// Reads from after the class keyword to the end of the head: decorations, name, base, interfaces
// and "permits". True means the head ended in a known form. False means that the tokens ran out or
// that a token not belonging to a head was met and put back.
bool ParserClassC::parseClassHeader(ClassC* cls) {
    Token t = nextToken();
    if (!isNameToken(t) && !t.isGroupType(tokenGroupIdentifier)) {
        if (t.isOperator(OperatorId::kOpenBrace)) {
            // A class without a name, as in "struct { int x; }": the name stays empty and the body
            // is still announced.
            backUp(1);
            cls->m_declarationOnly = 0;
            return true;
        }
        if (t.isOperator(OperatorId::kSemicolon)) return true;
        if (!t.isValid()) return false;
        if (t.isOperator(OperatorId::kCloseBrace) || t.isPreKeyword() || t.isPreString()) {
            backUp(1);
            return false;
        }
    }
    // The first word is a name only until a later one replaces it. In "class EXPORT X {" EXPORT is
    // the candidate, then X takes its place and EXPORT moves to the decorations, so m_other gets
    // EXPORT and m_name gets X.
    Token candidate = t;
    TokenGroup decoration;
    Token n;
    for (n = nextToken(); n.isValid() && !isPermitsWord(n); n = nextToken()) {
        if (n.isGroupType(tokenParenthesis)) {
            // Parentheses followed by a name were a macro's or attribute's arguments, so "WORD(a)
            // X" moves both tokens to the decorations and leaves X. Without a name after them they
            // are part of the name itself, and the token read ahead takes over as n for the tests
            // after the loop.
            Token m = nextToken();
            if (isNameToken(m)) {
                decoration.add(candidate);
                decoration.add(n);
                candidate = m;
                continue;
            }
            candidate = makeGroup(candidate, n, 0);
            n = m;
            break;
        }
        // "class EXPORT X final : public B {": the word ends the head, the
        // name stands before it.
        if (isFinalWord(n) && (peekToken().isOperator(OperatorId::kColon) || peekToken().isOperator(OperatorId::kOpenBrace))) {
            cls->m_final = 1;
            // Moves on to the ":" or "{" just peeked at, so that the tests after the loop see it.
            // A "final" followed by something else is not taken here and may still be read as a
            // name.
            n = nextToken();
            break;
        }
        if (isNameToken(n)) {
            decoration.add(candidate);
            candidate = n;
            continue;
        }
        break;
    }
    decoration.compact();
    if (decoration.getCount() > 0) cls->m_other = decoration;
    cls->m_name = candidate;
    if (m_dictionary) worklist()->declared(m_dictionary->toString(candidate));
    if (n.isKeyword(KeywordId::kExtends) || n.isOperator(OperatorId::kColon)) {
        // Skips access words and "virtual" to reach the first base, which becomes m_baseClass;
        // parseInterfaceList takes those after it. For "class A : public B, private C {" the base
        // is B and C becomes an interface entry with the scope private.
        for (Token base = nextToken(); base.isValid(); base = nextToken()) {
            if (isAccessKeyword(base) || base.isKeyword(KeywordId::kVirtual)) continue;
            if (base.isOperator(OperatorId::kOpenBrace) || base.isOperator(OperatorId::kSemicolon)) {
                // No base was found. The token is put back so that parseInterfaceList meets it
                // and, for a "{", marks the class as defined.
                backUp(1);
                break;
            }
            cls->m_baseClass = base;
            break;
        }
        parseInterfaceList(cls);
        return true;
    }
    if (n.isKeyword(KeywordId::kImplements)) {
        parseInterfaceList(cls);
        return true;
    }
    if (isPermitsWord(n)) {
        readPermits(cls, n);
        return true;
    }
    if (n.isOperator(OperatorId::kOpenBrace)) {
        backUp(1);
        cls->m_declarationOnly = 0;
        return true;
    }
    if (n.isOperator(OperatorId::kSemicolon)) return true;
    // Something else follows the name, such as the "*" in "struct S *p"; it goes back for the
    // caller to read.
    if (n.isValid()) backUp(1);
    return false;
}

// Makes the object that fits the keyword, applies the prefix to it and reads the head. The keyword
// has to be the token read last: for one that is not handled here, a single token is put back and
// the result is null.
SmartObject<ClassC> ParserClassC::buildClass(Token& templ, const Token& prefix, const Token& keyword) {
    SmartObject<ClassC> cls;
    Token rest = prefix;
    if (keyword.isKeyword(KeywordId::kClass)) {
        // The header is split off the prefix for "class" alone. The other kinds use the prefix as
        // it is, and for a struct a templ from the caller is stored further down.
        rest = splitTemplate(templ, prefix, m_dictionary);
        if (templ.isValid()) {
            SmartObject<TemplateClassC> generic = makeObject<TemplateClassC>();
            if (templ.isGroupType(tokenTemplate)) readTemplateArguments(generic->m_templateArguments, templ);
            cls = generic.get();
        } else {
            cls = makeObject<ClassC>();
        }
    } else if (keyword.isKeyword(KeywordId::kInterface)) {
        cls = makeObject<InterfaceC>().get();
    } else if (keyword.isKeyword(KeywordId::kStruct)) {
        cls = makeObject<StructC>().get();
    } else if (keyword.isKeyword(KeywordId::kUnion)) {
        cls = makeObject<UnionC>().get();
    } else {
        backUp(1);
        return cls;
    }
    cls->setDictionary(m_dictionary);
    bool typedefPrefix = prefix.isKeyword(KeywordId::kTypedef);
    if (keyword.isKeyword(KeywordId::kStruct)) {
        // A prefix that is just "typedef" is not stored for a struct, whose name is moved to the
        // tag below. For the other kinds it has no flag and so ends up among the qualifiers.
        if (!typedefPrefix && rest.isValid()) setQualifiers(cls, rest);
        // A struct has no template object here, so its header is kept as its qualifiers and takes
        // the place of those set just before.
        if (templ.isValid()) cls->m_qualifiers = templ;
    } else if (rest.isValid()) {
        setQualifiers(cls, rest);
    }
    // The result is not used: a head that ended early still gives a class with whatever was read
    // up to there.
    parseClassHeader(cls);
    if (typedefPrefix && keyword.isKeyword(KeywordId::kStruct)) {
        // In "typedef struct S { ... } T;" the word after "struct" is a tag, and the name T comes
        // after the body, which has not been read yet. S moves to m_tag and the name is left
        // empty. The cast holds because this keyword created a StructC above.
        static_cast<StructC*>(cls.get())->m_tag = cls->m_name;
        cls->m_name = Token();
    }
    return cls;
}
