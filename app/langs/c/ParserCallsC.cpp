// The composite expressions of the expression parser: argument lists,
// calls, array elements, object creation, brace initializer lists and
// macro calls, with the class-system macros that name a class's
// interfaces.
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"

#include "codemodel/CodeText.h"
#include "langs/c/ParserMainC.h"

namespace {

// Makes an expression with no content, only the dictionary. It fills the place of an omitted
// argument, so that the arguments after it keep their positions: "f(a, )" yields two entries, not
// one.
SmartObject<ExpressionC> placeholder(TokenDictionary* dictionary) {
    SmartObject<ExpressionC> empty = makeObject<ExpressionC>();
    empty->setDictionary(dictionary);
    return empty;
}

}  // namespace

// An argument that starts with "{" is read as a brace list, so that every
// turn of the loop consumes at least one token.
void ParserExpressionC::parseArguments(const Token& args, ExpressionC* holder, ObjectGroup& arguments) {
    // A record left over from an earlier expression must not be tied to this holder. An invalid
    // token or a joined "()" then leaves the list empty.
    m_lastUnresolved = nullptr;
    if (!args.isValid() || args.isOperator(OperatorId::kParens)) return;
    // The arguments come in one of three forms: an open parenthesis whose contents are still in
    // the stream, a joined group that holds the tokens between the parentheses, or one other token
    // that is itself the only argument.
    if (args.isOperator(OperatorId::kOpenParen)) {
        // The terminator is a member that nested reads change too, so it is saved here and put
        // back after the loop. Each way out of the loop is a break, which leads to that restore; a
        // return inside the loop would leave ")" as the caller's terminator.
        Token saved = m_terminator;
        m_terminator = Token(OperatorId::kCloseParen, tokenOperator);
        while (hasMoreTokens()) {
            // parseBinary can return null and still have taken a separator. Comparing positions
            // tells that case from a token no expression can start with, which is still unread.
            int before = m_buffer ? m_buffer->m_position : 0;
            SmartObject<ExpressionC> argument = parseBinary(nullptr);
            bool consumed = !m_buffer || m_buffer->m_position > before;
            Token previous = m_buffer->previousToken();
            if (!argument) {
                Token next = peekToken();
                // parseInitList expects its "{" to be read already and stops after the matching
                // "}", so the separator behind it is read here. Another token found there is put
                // back, and since it is no comma, the argument is added and the list ends.
                if (next.isOperator(OperatorId::kOpenBrace)) {
                    nextToken();
                    argument = parseInitList();
                    Token after = nextToken();
                    if (!after.isOperator(OperatorId::kComma) && !after.isOperator(OperatorId::kCloseParen)) {
                        if (after.isValid()) backUp(1);
                    }
                    previous = after;
                } else if (next.isOperator(OperatorId::kCloseBrace)) {
                    // The brace is only peeked at, so it stays in the stream for whoever reads the
                    // enclosing block; the argument list ends unfinished.
                    break;
                } else if (arguments.size() == 0 && previous.isOperator(OperatorId::kCloseParen)) {
                    // A ")" before the first argument means an empty list such as "( )", which
                    // gets no placeholder. In "f(a, )" one argument is present already, so the
                    // same ")" falls through to a branch that adds one.
                    break;
                } else if (consumed) {
                    argument = placeholder(m_dictionary);
                } else {
                    // No expression starts at this token ("#name" of a macro
                    // body, a stray operator): it is stepped over, so that
                    // every turn of the loop makes progress.
                    Token stray = nextToken();
                    // A stray token adds no argument and the loop goes on behind it. A separator,
                    // by contrast, marks an empty place and is handed on as the previous token, so
                    // the tests below can end or continue the list.
                    if (!stray.isOperator(OperatorId::kComma) && !stray.isOperator(OperatorId::kCloseParen)) continue;
                    argument = placeholder(m_dictionary);
                    previous = stray;
                }
            }
            arguments.add(argument);
            holdLastUnresolved(holder);
            if (previous.isOperator(OperatorId::kCloseParen) || !previous.isValid()) break;
            if (!previous.isOperator(OperatorId::kComma)) break;
        }
        m_terminator = saved;
        return;
    }
    if (TokenArray* tokens = args.getTokenGroup(); tokens && args.isGroupType(tokenParenthesis)) {
        // The helper reads only the group's tokens. As the closing parenthesis is not among them,
        // the comma is the terminator and running out of tokens ends the list.
        ParserExpressionC inner(*this, tokens);
        inner.m_terminator = Token(OperatorId::kComma, tokenOperator);
        while (inner.hasMoreTokens()) {
            SmartObject<ExpressionC> argument = inner.parseBinary(nullptr);
            if (!argument) {
                Token next = inner.nextToken();
                if (next.isOperator(OperatorId::kOpenBrace)) {
                    argument = inner.parseInitList();
                    Token after = inner.nextToken();
                    if (after.isValid() && !after.isOperator(OperatorId::kComma)) inner.backUp(1);
                } else if (!next.isOperator(OperatorId::kComma) && next.isValid()) {
                    // A stray "}" or other stop: stepped over.
                    continue;
                } else {
                    argument = placeholder(m_dictionary);
                }
            }
            arguments.add(argument);
            // The record of an argument parsed here sits in the helper, not in this parser, so
            // holdLastUnresolved would miss it. It is cleared afterwards so that an argument
            // without a record does not pass on the previous one's.
            if (inner.m_lastUnresolved) setRecordHolder(inner.m_lastUnresolved, holder);
            inner.m_lastUnresolved = nullptr;
        }
        return;
    }
    SmartObject<ExpressionC> single = expressionFromToken(args);
    if (single) arguments.add(single);
    holdLastUnresolved(holder);
}

// Splits a qualified name at its last operator and recurses on the final part. For "a.b.c(x)" the
// group has five tokens: the first three become the left side, the fourth the operator, and "c" is
// parsed as the call with the reference as its parent.
SmartObject<ExpressionC> ParserExpressionC::parseCall(const Token& name, const Token& args, ExpressionC* parentReference) {
    if (name.isKeyword(KeywordId::kSizeof)) {
        SmartObject<SizeofExpressionC> size = node<SizeofExpressionC>();
        SmartObject<ExpressionC> operand;
        if (args.isGroupType(tokenParenthesis) && args.getTokenGroup()) {
            // "sizeof(int)" names a type; anything else is an expression.
            ParserDataTypeC types(*this, args.getTokenGroup());
            types.parseDataType(true);
            // The group counts as a type only if the type parser used up all of its tokens. A type
            // followed by anything else, as in "sizeof(int) + 1" wrapped in one group, is parsed
            // again as an expression below.
            if (types.hasType() && !types.hasMoreTokens()) {
                // The type's words: sizeof writes the parentheses.
                SmartObject<TokenArray> words = makeObject<TokenArray>();
                for (int i = 0; i < args.getTokenGroup()->size(); ++i) words->add(args.getTokenGroup()->get(i));
                SmartObject<UnknownExpressionC> type = node<UnknownExpressionC>();
                type->setTokens(m_dictionary, words.get());
                operand = type.get();
            }
        }
        if (!operand) operand = expressionFromToken(args);
        // The field is a plain pointer, so it needs a reference of its own: the smart pointer
        // gives up its reference when it goes out of scope. The other AddRef calls beside such
        // fields do the same.
        if (operand) operand->AddRef(), size->m_expression = operand.get();
        holdLastUnresolved(size);
        return SmartObject<ExpressionC>(size.get());
    }
    TokenArray* group = name.getTokenGroup();
    int count = group ? group->size() : 1;
    if (group && count == 1) return parseCall(group->get(0), args, parentReference);
    bool global = group && count == 2 && group->get(0).isOperator(OperatorId::kScope);
    if (group && count == 2 && group->get(0).isOperator(OperatorId::kTilde)) return expressionFromToken(name, parentReference);
    if (group && count > 2) {
        SmartObject<TokenArray> object = makeObject<TokenArray>();
        for (int i = 0; i < count - 2; i++) object->add(group->get(i));
        // A single token is used as it stands; only several are wrapped in a new reference group.
        Token objectToken = object->size() == 1 ? object->get(0) : m_dictionary->addTokenGroup(object, tokenGroupReference);
        SmartObject<ReferenceExpressionC> reference = node<ReferenceExpressionC>();
        SmartObject<ExpressionC> left = expressionFromToken(objectToken, parentReference);
        // The left side must be in place before the right side is parsed, because the call's
        // method is looked up in what the left side denotes.
        if (left) left->AddRef(), reference->m_left = left.get();
        holdLastUnresolved(reference);
        reference->m_operator = group->get(count - 2);
        SmartObject<ExpressionC> right = parseCall(group->get(count - 1), args, reference);
        if (right) right->AddRef(), reference->m_right = right.get();
        // The call's record has the reference as its parent by now. Clearing it here keeps the
        // caller from tying that record to its own node as well.
        m_lastUnresolved = nullptr;
        return SmartObject<ExpressionC>(reference.get());
    }
    SmartObject<CallExpressionC> call;
    if (global) {
        call = node<GlobalCallC>().get();
        call->m_name = group->get(1);
    } else {
        call = node<CallExpressionC>();
        call->m_name = name;
    }
    // The arguments are parsed before the method is looked up, since parsing them overwrites
    // m_lastUnresolved. On return that member has to speak for the call itself: null when the
    // method is bound, else the call's new record.
    parseArguments(args, call, call->m_params);
    // A "::name" call is not looked up here, as the search would start from the current block; it
    // is left to a record instead.
    if (!global) {
        if (Object* scope = getExpressionScope(parentReference, m_block))
            call->m_method = resolveMethod(call->m_name, Token(), scope);
    }
    call->compact();
    if (call->m_method) {
        m_lastUnresolved = nullptr;
    } else {
        m_lastUnresolved = addUnresolved(call, m_block);
        setRecordParent(m_lastUnresolved, parentReference);
    }
    return SmartObject<ExpressionC>(call.get());
}

// Collects successive index pairs into one element: "a[i][j]" becomes a single node with two
// entries in m_array, not two nested nodes. The first bracket token is already read and comes in
// as a parameter.
SmartObject<ExpressionC> ParserExpressionC::parseArrayElement(ExpressionC* object, const Token& first) {
    SmartObject<ArrayElementC> element = node<ArrayElementC>();
    if (object) object->AddRef(), element->m_object = object;
    // The object's record is tied to the element first, because parsing an index replaces
    // m_lastUnresolved.
    holdLastUnresolved(element);
    Token saved = m_terminator;
    m_terminator = Token(OperatorId::kCloseBracket, tokenOperator);
    for (Token t = first;;) {
        SmartObject<ExpressionC> index;
        if (t.isOperator(OperatorId::kOpenBracket)) index = parseBinary(nullptr);
        else index = expressionFromToken(t);
        if (index) element->m_array.add(index);
        holdLastUnresolved(element);
        t = nextToken();
        if (!(t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t))) {
            // The token after the last pair is not part of the element and goes back to the
            // stream.
            if (t.isValid()) backUp(1);
            break;
        }
    }
    m_terminator = saved;
    return SmartObject<ExpressionC>(element.get());
}

// Reads the body after "new T(...)", its "{" already taken. When the type is a TypeReference, the
// body becomes a class derived from it: for "Runnable", a class "Runnable_Impl" with base
// "Runnable". Otherwise it is a plain block. The main parser shares this parser's stream, so
// reading goes on behind the body.
void ParserExpressionC::readNewBody(NewClassExpressionC* creation, TypeBase* type) {
    String typeName = type ? type->toString() : String();
    SmartObject<BlockC> body;
    if (type && TypeReference::s_class.isKindOf(type)) {
        SmartObject<ClassC> cls = node<ClassC>();
        cls->setName(typeName + String("_Impl"));
        cls->m_baseClass = m_dictionary->getToken(typeName);
        cls->m_declarationOnly = 0;
        body = cls.get();
    } else {
        body = node<BlockC>();
    }
    body->m_parent = m_block.get();
    ParserMainC main(*this);
    main.parseBlock(body);
    creation->setBody(body);
}

// "[n]" after "[m]" and "[]": each size as an expression, an empty pair as
// its token.
void ParserExpressionC::readBracketDimensions(ObjectGroup& dimensions) {
    Token saved = m_terminator;
    m_terminator = Token(OperatorId::kCloseBracket, tokenOperator);
    // Peeking first leaves the token behind the last pair unread. "[3][]" gives two dimensions,
    // the expression 3 and the empty pair's token.
    for (Token t = peekToken(); t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t); t = peekToken()) {
        nextToken();
        SmartObject<ExpressionC> dimension =
            t.isOperator(OperatorId::kOpenBracket) ? parseBinary(nullptr) : expressionFromToken(t);
        if (!dimension) break;
        dimensions.add(dimension);
    }
    m_terminator = saved;
}

Token ParserExpressionC::readConstructorTypeArguments() {
    Token t = nextToken();
    // A template group may also be the class's own "Inner<U>".
    TokenArray* group = t.isGroupType(tokenTemplate) ? t.getTokenGroup() : nullptr;
    // Only a group that begins with "<" holds constructor type arguments. One that begins with a
    // name belongs to the type and is put back for the type parser.
    if (group && group->size() > 0 && group->at(0).isOperator(OperatorId::kLess)) return t;
    if (!t.isOperator(OperatorId::kLess)) {
        if (t.isValid()) backUp(1);
        return Token();
    }
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(t);
    // A run of closing angles may arrive as one shift token, which closes two or three levels at
    // once. In "<A<B<C>>>" the depth climbs to 3 and ">>>" brings it to 0. The test is for above
    // zero, so a token that closes too many levels also ends the loop, as does the end of input.
    for (int depth = 1; depth > 0;) {
        Token next = nextToken();
        if (!next.isValid()) break;
        tokens->add(next);
        if (next.isOperator(OperatorId::kLess)) ++depth;
        else if (next.isOperator(OperatorId::kGreater)) depth -= 1;
        else if (next.isOperator(OperatorId::kShiftRight)) depth -= 2;
        else if (next.isOperator(OperatorId::kUnsignedShiftRight)) depth -= 3;
    }
    return groupToken(tokens, tokenTemplate);
}

// Reads what follows "new" in a fixed order: constructor type arguments outside C++, a
// parenthesized placement list, the type, then dimensions or constructor arguments and a body.
// "new (buf) T(1)" puts buf into the creation's parameters and 1 into the constructor's.
SmartObject<ExpressionC> ParserExpressionC::parseNew(ExpressionC*) {
    ObjectGroup placement;
    Token typeArguments = isCppDialect() ? Token() : readConstructorTypeArguments();
    Token t = nextToken();
    if (t.isOperator(OperatorId::kOpenParen) || t.isGroupType(tokenParenthesis)) {
        parseArguments(t, nullptr, placement);
    } else if (t.isValid()) {
        backUp(1);
    }
    ParserDataTypeC types(*this);
    types.parseDataType(true);
    // "Object[0]" may come as one name: its bounds are dimensions too.
    types.separateArrays();
    // One dimension is kept as its own bracket token, several as a group of
    // them: the tokens inside a single "[n - 1]" are not dimensions.
    const Token& dimensions = types.m_type.m_arrays;
    SmartObject<TokenArray> arrays = tokensOf(dimensions);
    if (isBracketsToken(dimensions)) {
        arrays = makeObject<TokenArray>();
        arrays->add(dimensions);
    }
    // Inside parentheses, "(new int[1])", the dimensions follow the type
    // as brackets of their own.
    ObjectGroup bracketed;
    if (arrays->size() == 0 && !isCppDialect()) readBracketDimensions(bracketed);
    bool sized = false;
    for (int i = 0; i < arrays->size(); i++)
        if (!arrays->get(i).isOperator(OperatorId::kBrackets)) sized = true;
    // With a size present, the dimensions leave the type before it is built: "new int[5][]" gets
    // the type int and two dimensions. For "new int[]" nothing is sized and the brackets stay in
    // the type. The name "dimensions" refers to this same member, so it must not be read after
    // this line.
    if (sized) types.m_type.m_arrays = Token();
    SmartObject<TypeBase> type = types.getDataType();
    // Without a type there is nothing to construct by name; the placement list is all that is
    // kept.
    if (!type) {
        SmartObject<NewExpressionC> plain = node<NewExpressionC>();
        plain->m_params = placement;
        return SmartObject<ExpressionC>(plain.get());
    }
    if (arrays->size() > 0 || bracketed.size() > 0) {
        SmartObject<NewArrayExpressionC> creation = node<NewArrayExpressionC>();
        holdReference(creation->m_dataType, type.get());
        creation->m_params = placement;
        Token next = nextToken();
        if (next.isOperator(OperatorId::kOpenBrace)) {
            creation->setInitStruct(parseInitList());
        } else {
            if (next.isValid()) backUp(1);
            for (int i = 0; i < arrays->size(); i++) {
                SmartObject<ExpressionC> dimension = expressionFromToken(arrays->get(i));
                if (dimension) creation->m_arrays.add(dimension);
            }
            for (int i = 0; i < bracketed.size(); i++) creation->m_arrays.add(bracketed.get(i));
        }
        return SmartObject<ExpressionC>(creation.get());
    }
    SmartObject<NewClassExpressionC> creation = node<NewClassExpressionC>();
    holdReference(creation->m_dataType, type.get());
    creation->m_params = placement;
    SmartObject<CallExpressionC> constructor = node<CallExpressionC>();
    // "ArrayList<>" as code: the type's text form spaces its tokens.
    auto* source = asKind<DataTypeC>(type.get());
    // A generic constructor's type arguments are the call's: "<String>
    // Outer.Nested<Integer>".
    String name = source ? codemodel::codeText(m_dictionary, source->m_type) : type->toString();
    if (typeArguments.isValid()) name = codemodel::codeText(m_dictionary, typeArguments) + String(" ") + name;
    constructor->m_name = m_dictionary->getToken(name);
    creation->m_constructor = constructor.get();
    constructor->AddRef();
    // Arguments and body are both optional. After the arguments one more token is read to look for
    // "{", and a token that starts neither goes back to the stream.
    Token next = nextToken();
    if (next.isOperator(OperatorId::kOpenParen) || next.isParenthesis()) {
        parseArguments(next, constructor, constructor->m_params);
        next = nextToken();
    }
    if (next.isOperator(OperatorId::kOpenBrace)) {
        readNewBody(creation, type);
    } else if (next.isValid()) {
        backUp(1);
    }
    return SmartObject<ExpressionC>(creation.get());
}

// Reads the values of a brace list up to and including its "}"; the caller has already taken the
// "{". Commas only separate here, so "{1, 2,}" has two values, with no placeholder for the
// trailing comma.
SmartObject<ExpressionC> ParserExpressionC::parseInitList() {
    SmartObject<InitStructC> list = node<InitStructC>();
    ParseDepthGuard guard;
    Token saved = m_terminator;
    // The terminator of an enclosing argument list or index has no meaning between braces, so it
    // is cleared for the whole list and restored at the end.
    m_terminator = Token();
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isOperator(OperatorId::kCloseBrace)) break;
        if (t.isOperator(OperatorId::kComma)) continue;
        SmartObject<ExpressionC> value;
        if (t.isOperator(OperatorId::kOpenBrace)) {
            // Past the depth limit the "{" is stored as a constant instead of recursing. The
            // tokens behind it are then read as values of this list, and the next "}" met by this
            // loop ends it.
            value = guard.tooDeep() ? SmartObject<ExpressionC>(getPool()->getConstant(t).get()) : parseInitList();
        } else {
            backUp(1);
            value = parseBinary(nullptr);
            if (!value) {
                // "}" ends the list; any other stop is stepped over.
                Token stop = nextToken();
                if (!stop.isValid() || stop.isOperator(OperatorId::kCloseBrace)) break;
                continue;
            }
        }
        list->m_values.add(value);
        holdLastUnresolved(list);
    }
    m_terminator = saved;
    return SmartObject<ExpressionC>(list.get());
}

// Inside a class, four class-system macros are taken out of the statements: the first two, given
// the class's own name and one identifier, add an interface to the class, and the other two, given
// just the class's name, leave nothing. They return an empty statement. A call of another shape
// stays a macro node.
SmartObject<StatementC> ParserExpressionC::parseMacroCall(const Token& name, const Token& args) {
    auto* cls = asKind<ClassC>(m_block.get());
    if (cls) {
        SmartObject<TokenArray> macros = SmartObject<TokenArray>::adopt(getClassSystemMacroTokens(m_dictionary));
        TokenArray* argTokens = args.isGroupType(tokenParenthesis) ? args.getTokenGroup() : nullptr;
        bool publicInterface = name.equals(macros->get(0));
        bool privateInterface = name.equals(macros->get(1));
        bool ownName = argTokens && argTokens->size() >= 1 && argTokens->get(0).equals(cls->m_name);
        // The three tokens are the class's name, a comma and one identifier. A qualified interface
        // name has more tokens, so such a call is kept as an ordinary macro.
        if ((publicInterface || privateInterface) && ownName && argTokens->size() == 3 &&
            argTokens->get(1).isOperator(OperatorId::kComma) && argTokens->get(2).isIdentifier()) {
            SmartObject<ClassInterfaceC> entry = node<ClassInterfaceC>();
            entry->m_name = argTokens->get(2);
            if (privateInterface) entry->setScope(scopePrivate);
            else entry->m_flags = 0;
            cls->m_interfaces.add(entry);
            getPool()->getNamespace(argTokens->get(2));
            return SmartObject<StatementC>(node<EmptyStatementC>().get());
        }
        if ((name.equals(macros->get(2)) || name.equals(macros->get(3))) && ownName && argTokens->size() == 1)
            return SmartObject<StatementC>(node<EmptyStatementC>().get());
    }
    SmartObject<MacroC> macro = node<MacroC>();
    macro->m_name = name;
    // The arguments are kept twice: as the token they came in and, through parseArguments, as
    // expressions whose names can be bound.
    macro->m_arguments = args;
    parseArguments(args, macro, macro->m_params);
    macro->compact();
    return SmartObject<StatementC>(macro.get());
}
