#include "langs/c/ParserExpressionC.h"

#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserMainC.h"


LARK_IMPLEMENT_CLASS(ParserExpressionC, ParserHelperC)

namespace {

// Holds the operand with a reference of its own and no parent link: the
// pooled names and constants are shared by many holders.
template <class T>
void holdOperand(T*& slot, ExpressionC* operand) {
    T* old = slot;
    slot = static_cast<T*>(operand);
    if (operand) operand->AddRef();
    if (old) old->Release();
}

int precedenceOf(const Token& op) {
    if (!op.isOperator()) return -1;
    CodeOperator* entry = CodeOperator::get(static_cast<int>(op.id()));
    return entry ? entry->m_precedence : -1;
}

bool isUnaryOnly(const Token& t) {
    return t.isOperator(OperatorId::kIncrement) || t.isOperator(OperatorId::kDecrement) ||
           t.isOperator(OperatorId::kNot) || t.isOperator(OperatorId::kTilde);
}

}  // namespace

ParserExpressionC::~ParserExpressionC() { m_terminator = Token(); }

SmartObject<Object> ParserExpressionC::parseObject() { return SmartObject<Object>(parseExpression().get()); }

// Only "operator" and "template" are joined, and only for C and C++: names
// and parentheses are assembled by the expression grammar itself.
Token ParserExpressionC::translateToken(const Token& t) {
    if (isCppDialect()) {
        if (t.isKeyword(KeywordId::kOperator)) return readOperatorName(t);
        if (t.isKeyword(KeywordId::kTemplate)) return readTemplate(t);
        return t;
    }
    // A Java or C# generic type: "new ArrayList<String>()".
    if (t.isIdentifier()) {
        Token next = rawNext();
        if (next.isOperator(OperatorId::kLess) && genericLookAhead()) {
            rawUnread();
            return readGeneric(t);
        }
        if (next.isValid()) rawUnread();
    }
    return t;
}

bool ParserExpressionC::isStop(const Token& t) const {
    if (!t.isValid()) return true;
    if (m_terminator.isValid() && t.equals(m_terminator)) return true;
    return t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kComma) ||
           t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kCloseBrace);
}

void ParserExpressionC::endAtStop(const Token& t) {
    if (t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kCloseBrace)) backUp(1);
}

void ParserExpressionC::holdLastUnresolved(Object* holder) {
    if (m_lastUnresolved) setRecordHolder(m_lastUnresolved, holder);
    m_lastUnresolved = nullptr;
}

SmartObject<ExpressionC> ParserExpressionC::parseExpression(const Token& terminator) {
    Token saved = m_terminator;
    m_terminator = terminator;
    SmartObject<ExpressionC> result = parseBinary(nullptr);
    m_terminator = saved;
    return result;
}

// "i++, j--": the expressions up to one no comma follows, read in a loop
// (a list is as long as its source), then linked from the last one back.
SmartObject<ExpressionC> ParserExpressionC::parseExpressionList() {
    std::vector<SmartObject<ExpressionC>> items;
    for (;;) {
        SmartObject<ExpressionC> item = parseExpression();
        if (!item) break;
        items.push_back(item);
        if (!m_buffer || !m_buffer->previousToken().isOperator(OperatorId::kComma)) break;
    }
    if (items.empty()) return SmartObject<ExpressionC>();
    SmartObject<ExpressionC> rest = items.back();
    for (size_t i = items.size() - 1; i-- > 0;) {
        SmartObject<BinaryExpressionC> list = node<BinaryExpressionC>();
        holdOperand(list->m_left, items[i]);
        list->m_operator = Token(OperatorId::kComma, tokenOperator);
        holdOperand(list->m_right, rest);
        rest = list.get();
    }
    return rest;
}

// One token, a group with its brackets, written as it stands.
SmartObject<ExpressionC> ParserExpressionC::keptAsTokens(const Token& t) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(t);
    SmartObject<UnknownExpressionC> kept = node<UnknownExpressionC>();
    kept->setTokens(m_dictionary, tokens.get());
    return SmartObject<ExpressionC>(kept.get());
}

// Past the depth limit: everything up to the next stop token outside
// parentheses, as tokens.
SmartObject<ExpressionC> ParserExpressionC::keepRestAsTokens() {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    int open = 0;
    for (Token t = nextToken();; t = nextToken()) {
        if (!t.isValid()) break;
        if (open == 0 && (isStop(t) || t.isOperator(OperatorId::kCloseParen))) {
            backUp(1);
            break;
        }
        if (t.isOperator(OperatorId::kOpenParen)) ++open;
        if (t.isOperator(OperatorId::kCloseParen)) --open;
        tokens->add(t);
    }
    if (tokens->size() == 0) return SmartObject<ExpressionC>();
    SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
    unknown->setTokens(m_dictionary, tokens.get());
    return SmartObject<ExpressionC>(unknown.get());
}

bool ParserExpressionC::canStartOperand(const Token& t) const {
    return !t.isOperator() || isUnaryOperator(t) || t.isOperator(OperatorId::kOpenParen);
}

SmartObject<ExpressionC> ParserExpressionC::negatedConstant(const Token& op, ExpressionC* operand) {
    if (op.isOperator(OperatorId::kMinus)) {
        if (auto* integer = asKind<ConstantIntegerC>(operand)) {
            if (integer->m_value != INT32_MIN) return SmartObject<ExpressionC>(getPool()->getConstantInteger(-integer->m_value).get());
        }
        // "-0.0" stays a negation: the negative zero's text would lose its sign.
        if (auto* real = asKind<ConstantDoubleC>(operand); real && real->m_value != 0.0) {
            SmartObject<ConstantDoubleC> negated = makeObject<ConstantDoubleC>(-real->m_value);
            SmartObject<Object> unique = negated->getUnique();
            return SmartObject<ExpressionC>(static_cast<ExpressionC*>(unique.get()));
        }
    }
    SmartObject<PreUnaryExpressionC> unary = node<PreUnaryExpressionC>();
    unary->m_operator = op;
    holdOperand(unary->m_expression, operand);
    return SmartObject<ExpressionC>(unary.get());
}

SmartObject<ExpressionC> ParserExpressionC::instanceofNode(ExpressionC* operand) {
    SmartObject<InstanceofC> test = node<InstanceofC>();
    holdOperand(test->m_expression, operand);
    holdLastUnresolved(test);
    // "ob instanceof @SuppressWarnings("unchecked") ProviderImpl<?> that":
    // annotations of the pattern stand before its type.
    SmartObject<TokenArray> annotations = makeObject<TokenArray>();
    while (!isCppDialect() && m_dictionary->toString(peekToken()).equals(String::borrowConstant("@"))) {
        annotations->add(nextToken());
        Token name = nextToken();
        if (!name.isValid()) break;
        annotations->add(name);
        if (peekToken().isParenthesis() || peekToken().isOperator(OperatorId::kParens)) annotations->add(nextToken());
        else if (peekToken().isOperator(OperatorId::kOpenParen)) readBalanced(nextToken(), annotations);
    }
    ParserDataTypeC types(*this);
    types.parseDataType(true);
    // "o instanceof Map.Entry<?,?> e": the pattern's variable is written
    // with its type.
    Token variable = !isCppDialect() && peekToken().isIdentifier() ? nextToken() : Token();
    SmartObject<TypeBase> type;
    if (variable.isValid() || annotations->size() > 0) {
        if (SmartObject<DataTypeC> pattern = types.createDataType()) {
            SmartObject<TokenArray> words = makeObject<TokenArray>();
            words->addAll(annotations);
            words->add(pattern->m_type);
            // "o instanceof byte[] bytes": the brackets stay with the type.
            if (variable.isValid() && pattern->m_arrays.isValid()) {
                words->add(pattern->m_arrays);
                pattern->m_arrays = Token();
            }
            if (variable.isValid()) words->add(variable);
            pattern->m_type = m_dictionary->addTokenGroup(words, 0);
            type = pattern.get();
        }
    } else {
        type = types.getDataType();
    }
    if (type) holdReference(test->m_dataType, type.get());
    return SmartObject<ExpressionC>(test.get());
}

// The tokens of a bracketed run from its opening token on: "(...)",
// "[...]" or "{...}" read as single tokens, or a group token.
void ParserExpressionC::readBalanced(const Token& open, TokenArray* tokens) {
    tokens->add(open);
    int depth = 0;
    auto opens = [](const Token& t) {
        return t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket) ||
               t.isOperator(OperatorId::kOpenBrace);
    };
    auto closes = [](const Token& t) {
        return t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket) ||
               t.isOperator(OperatorId::kCloseBrace);
    };
    if (!opens(open)) return;
    depth = 1;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        tokens->add(t);
        if (opens(t)) ++depth;
        else if (closes(t) && --depth == 0) return;
    }
}

// "Collections.<K>emptySet()": the type arguments of a generic method go
// with its name, which is given back as one name.
Token ParserExpressionC::readTypeArgumentsOfCall() {
    if (isCppDialect()) return Token();
    int start = m_buffer ? m_buffer->m_position : 0;
    SmartObject<TokenArray> name = makeObject<TokenArray>();
    Token next = nextToken();
    TokenArray* joined = next.isGroupType(tokenTemplate) ? next.getTokenGroup() : nullptr;
    int depth = 0;
    if (joined && joined->size() > 0 && joined->at(0).isOperator(OperatorId::kLess)) {
        name->add(next);
    } else if (next.isOperator(OperatorId::kLess)) {
        for (Token t = next; t.isValid(); t = nextToken()) {
            name->add(t);
            if (t.isOperator(OperatorId::kLess)) ++depth;
            else if (t.isOperator(OperatorId::kGreater)) --depth;
            else if (t.isOperator(OperatorId::kShiftRight)) depth -= 2;
            else if (t.isOperator(OperatorId::kUnsignedShiftRight)) depth -= 3;
            if (depth <= 0) break;
        }
    } else {
        depth = -1;
    }
    Token method = depth == 0 ? nextToken() : Token();
    Token arguments = method.isIdentifier() ? peekToken() : Token();
    if (!arguments.isOperator(OperatorId::kOpenParen) && !arguments.isParenthesis() &&
        !arguments.isOperator(OperatorId::kParens)) {
        if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
        return Token();
    }
    // The arguments as one group and the name after them: two parts, which
    // the call reader takes as one name ("<K>" "emptySet").
    SmartObject<TokenArray> parts = makeObject<TokenArray>();
    parts->add(name->size() == 1 ? name->get(0) : m_dictionary->addTokenGroup(name, tokenTemplate));
    parts->add(method);
    return m_dictionary->addTokenGroup(parts, tokenGroupName);
}

// The call a generic method's name starts: its arguments follow.
SmartObject<ExpressionC> ParserExpressionC::parseGenericCall(const Token& name, ExpressionC* parentReference) {
    return parseCall(name, nextToken(), parentReference);
}

// "x -> x + 1", "(a, b) -> { ... }", "() -> run()": the parameters, the
// arrow and the body, as tokens. Null, with nothing read, for any other
// start.
SmartObject<ExpressionC> ParserExpressionC::readLambda(const Token& first) {
    int start = m_buffer ? m_buffer->m_position : 0;
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isOperator(OperatorId::kOpenParen)) readBalanced(first, tokens);
    else if (first.isIdentifier() || first.isOperator(OperatorId::kParens) || first.isParenthesis()) tokens->add(first);
    Token arrow = tokens->size() > 0 ? nextToken() : Token();
    if (!arrow.isOperator(OperatorId::kArrow)) {
        if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
        return SmartObject<ExpressionC>();
    }
    tokens->add(arrow);
    Token body = nextToken();
    if (body.isOperator(OperatorId::kOpenBrace)) {
        readBalanced(body, tokens);
    } else if (body.isValid()) {
        backUp(1);
        readOperand(tokens);
    }
    SmartObject<UnknownExpressionC> lambda = node<UnknownExpressionC>();
    lambda->setTokens(m_dictionary, tokens.get());
    return SmartObject<ExpressionC>(lambda.get());
}

// The last token of "new Task()" or "new int[]" before its braces.
static bool endsCreationHead(const Token& t) {
    return t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket) ||
           t.isOperator(OperatorId::kParens) || t.isOperator(OperatorId::kBrackets) || t.isParenthesis();
}

// The tokens up to the end of the expression they stand in: a stop, or a
// closing bracket, outside brackets.
void ParserExpressionC::readOperand(TokenArray* tokens) {
    bool created = false, switched = false;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        created = created || t.isKeyword(KeywordId::kNew);
        switched = switched || t.isKeyword(KeywordId::kSwitch);
        // "new Task() { ... }", "new int[] {1, 2}", "switch (k) { case 1
        // -> 2; default -> 3; }": a creation's body or values and a switch
        // expression's cases belong to the operand.
        if ((created || switched) && t.isOperator(OperatorId::kOpenBrace) && tokens->size() > 0 &&
            endsCreationHead(tokens->at(tokens->size() - 1))) {
            readBalanced(t, tokens);
            continue;
        }
        if (isStop(t) || t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket)) {
            backUp(1);
            return;
        }
        if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket)) readBalanced(t, tokens);
        else tokens->add(t);
    }
}

// "(Comparator<T> & Serializable) (c1, c2) -> ...": a cast of a lambda,
// kept with it as tokens. Null, with nothing read, for any other start.
SmartObject<ExpressionC> ParserExpressionC::readCastLambda(const Token& first) {
    if (!first.isOperator(OperatorId::kOpenParen) && !first.isGroupType(tokenParenthesis)) return SmartObject<ExpressionC>();
    int start = m_buffer ? m_buffer->m_position : 0;
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isOperator(OperatorId::kOpenParen)) readBalanced(first, tokens);
    else tokens->add(first);
    Token next = nextToken();
    SmartObject<ExpressionC> lambda = next.isValid() ? readLambda(next) : SmartObject<ExpressionC>();
    auto* kept = asKind<UnknownExpressionC>(lambda.get());
    TokenArray* body = kept ? kept->m_tokens.getTokenGroup() : nullptr;
    if (!body) {
        if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
        return SmartObject<ExpressionC>();
    }
    tokens->addAll(body);
    SmartObject<UnknownExpressionC> cast = node<UnknownExpressionC>();
    cast->setTokens(m_dictionary, tokens.get());
    return SmartObject<ExpressionC>(cast.get());
}

// A switch expression kept as its tokens.
static bool isSwitchExpression(ExpressionC* expression) {
    auto* kept = asKind<UnknownExpressionC>(expression);
    TokenArray* tokens = kept ? kept->m_tokens.getTokenGroup() : nullptr;
    return tokens && tokens->size() > 0 && tokens->at(0).isKeyword(KeywordId::kSwitch);
}

// "switch (k) { case 1 -> 2; default -> { yield 3; } }", as tokens.
SmartObject<ExpressionC> ParserExpressionC::readSwitchExpression(const Token& keyword) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(keyword);
    Token head = nextToken();
    if (head.isOperator(OperatorId::kOpenParen)) readBalanced(head, tokens);
    else if (head.isValid()) tokens->add(head);
    Token body = nextToken();
    if (body.isOperator(OperatorId::kOpenBrace)) readBalanced(body, tokens);
    else if (body.isValid()) backUp(1);
    SmartObject<UnknownExpressionC> expression = node<UnknownExpressionC>();
    expression->setTokens(m_dictionary, tokens.get());
    return SmartObject<ExpressionC>(expression.get());
}

SmartObject<ExpressionC> ParserExpressionC::anonymousClassExpression(const Token& keyword) {
    ParserMainC main(*this);
    Token templ;
    SmartObject<ClassC> cls = main.parseClass(templ, Token(), keyword);
    if (!cls) return SmartObject<ExpressionC>();
    SmartObject<ClassExpressionC> expression = node<ClassExpressionC>();
    holdReference(expression->m_class, cls.get());
    return SmartObject<ExpressionC>(expression.get());
}

SmartObject<ExpressionC> ParserExpressionC::parsePrimary(ExpressionC* parentReference) {
    ParseDepthGuard guard;
    if (guard.tooDeep()) return keepRestAsTokens();
    m_bParenthesized = false;
    Token pending;
    SmartObject<ExpressionC> built;
    bool parenthesized = false;
    for (;;) {
        Token t = nextToken();
        if (isStop(t) || t.isPreKeyword() || t.isPreString()) {
            // The operator reader decides what a stop token does.
            if (t.isValid()) backUp(1);
            break;
        }
        // "Collections.<K>emptySet()", "outer.new Inner()": a name read
        // up to a "." that no name follows; the "." is read on its own.
        if (TokenArray* name = t.getTokenGroup(); !isCppDialect() && name && name->size() > 1 &&
                                                  (t.isGroupType(tokenGroupName) || t.isGroupType(tokenGroupReference) ||
                                                   t.isGroupType(tokenGroupIdentifier)) &&
                                                  name->getLast().isOperator(OperatorId::kDot)) {
            SmartObject<TokenArray> rest = makeObject<TokenArray>();
            for (int i = 0; i + 1 < name->size(); i++) rest->add(name->get(i));
            pushBackToken(Token(OperatorId::kDot, tokenOperator));
            t = rest->size() == 1 ? rest->get(0) : m_dictionary->addTokenGroup(rest, name->getType());
        }
        if (!pending.isValid() && !built) {
            // Lambdas and switch expressions are kept as their tokens.
            if (!isCppDialect()) {
                if (SmartObject<ExpressionC> lambda = readLambda(t)) return lambda;
                if (SmartObject<ExpressionC> cast = readCastLambda(t)) return cast;
                if (t.isKeyword(KeywordId::kSwitch)) return readSwitchExpression(t);
            }
            if (t.isOperator(OperatorId::kOpenParen)) {
                if (SmartObject<ExpressionC> cast = parseCast(t)) return cast;
                pending = t;
                int start = m_buffer ? m_buffer->m_position : 0;
                built = parseExpression(Token(OperatorId::kCloseParen, tokenOperator));
                parenthesized = true;
                // "(a++, b)": the comma operator, kept as its tokens; so is
                // "(switch (k) { ... })", whose parentheses let a member
                // follow it.
                if (m_buffer && (m_buffer->previousToken().isOperator(OperatorId::kComma) || isSwitchExpression(built.get()))) {
                    backUp(m_buffer->m_position - start);
                    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
                    readBalanced(t, tokens);
                    SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
                    unknown->setTokens(m_dictionary, tokens.get());
                    built = unknown.get();
                    parenthesized = false;
                }
                if (!built) return built;
                continue;
            }
            if (t.isOperator(OperatorId::kDot)) {
                pending = parseNumber(t);
                continue;
            }
            if (t.isOperator()) {
                SmartObject<ExpressionC> operand = parsePrimary(nullptr);
                if (!operand) return SmartObject<ExpressionC>(getPool()->getConstant(t).get());
                SmartObject<ExpressionC> result = negatedConstant(t, operand);
                holdLastUnresolved(result);
                return result;
            }
            if (t.isGroupType(tokenParenthesis)) {
                Token next = peekToken();
                if (isStop(next)) {
                    pending = t;
                    break;
                }
                if (next.isOperator() && !canStartOperand(next)) {
                    pending = t;
                    continue;
                }
                if (SmartObject<ExpressionC> cast = parseCast(t)) return cast;
                pending = t;
                continue;
            }
            // "ArrayList::new" names a constructor: nothing is made here.
            if (t.isKeyword(KeywordId::kNew) && isMethodReference(parentReference))
                return SmartObject<ExpressionC>(getPool()->getConstant(t).get());
            if (t.isKeyword(KeywordId::kNew)) return parseNew(parentReference);
            if (t.isKeyword(KeywordId::kSizeof)) {
                Token next = peekToken();
                // "sizeof *p": the operand is an expression without
                // parentheses, which the writer gives it.
                if (isCppDialect() && next.isValid() && !isParenthesesToken(next) && !next.isOperator(OperatorId::kOpenParen)) {
                    SmartObject<SizeofExpressionC> size = node<SizeofExpressionC>();
                    SmartObject<ExpressionC> operand = parsePrimary(nullptr);
                    holdOperand(size->m_expression, operand);
                    holdLastUnresolved(size);
                    return SmartObject<ExpressionC>(size.get());
                }
                return parseCall(t, nextToken(), parentReference);
            }
            pending = isNumberToken(t) ? parseNumber(t) : t;
            continue;
        }
        if (!built) {
            if (t.isOperator(OperatorId::kOpenParen) || t.isParenthesis()) return parseCall(pending, t, parentReference);
            built = expressionFromToken(pending, parentReference);
            parenthesized = pending.isGroupType(tokenParenthesis);
            // "(switch (k) { ... }).name()": the switch keeps its
            // parentheses, which let a member follow it.
            if (parenthesized && isSwitchExpression(built.get())) built = keptAsTokens(pending);
            if (!built) {
                backUp(1);
                break;
            }
        }
        if (t.isOperator() && !isMemberOperator(t) && !t.isOperator(OperatorId::kOpenBracket) &&
            !t.isOperator(OperatorId::kBrackets)) {
            backUp(1);
            break;
        }
        if (isMemberOperator(t)) {
            SmartObject<ReferenceExpressionC> reference = node<ReferenceExpressionC>();
            holdOperand(reference->m_left, built);
            reference->m_operator = t;
            holdLastUnresolved(reference);
            Token generic = readTypeArgumentsOfCall();
            SmartObject<ExpressionC> right =
                generic.isValid() ? parseGenericCall(generic, reference) : parsePrimary(reference);
            holdOperand(reference->m_right, right);
            m_lastUnresolved = nullptr;
            m_bParenthesized = false;
            return SmartObject<ExpressionC>(reference.get());
        }
        if (t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t)) return parseArrayElement(built, t);
        // "this.cause instanceof X" tests the whole reference: the operator
        // reader takes it, at the precedence of a comparison.
        if (t.isKeyword(KeywordId::kInstanceof)) {
            backUp(1);
            break;
        }
        if (pending.isIdentifier() && !t.isOperator() && !parenthesized) {
            backUp(1);
            SmartObject<UnknownKeywordExpressionC> keyword = node<UnknownKeywordExpressionC>();
            keyword->m_keyword = pending;
            SmartObject<ExpressionC> value = parsePrimary(keyword);
            holdOperand(keyword->m_expression, value);
            return SmartObject<ExpressionC>(keyword.get());
        }
        backUp(1);
        break;
    }
    if (built) {
        m_bParenthesized = parenthesized;
        return parenthesized ? keptParentheses(built) : built;
    }
    if (isClassKeyword(pending) && !pending.isKeyword(KeywordId::kEnum) &&
        peekToken().isOperator(OperatorId::kOpenBrace)) {
        if (SmartObject<ExpressionC> anonymous = anonymousClassExpression(pending)) return anonymous;
    }
    SmartObject<ExpressionC> result = expressionFromToken(pending, parentReference);
    m_bParenthesized = pending.isGroupType(tokenParenthesis);
    return m_bParenthesized ? keptParentheses(result) : result;
}

// A Java conditional keeps the parentheses it was read in: they decide
// where javac converts its value.
SmartObject<ExpressionC> ParserExpressionC::keptParentheses(const SmartObject<ExpressionC>& expression) {
    if (isCppDialect() || !asKind<QuestionExpressionC>(expression.get())) return expression;
    SmartObject<ParenthesesExpressionC> group = node<ParenthesesExpressionC>();
    group->setExpression(expression.get());
    return SmartObject<ExpressionC>(group.get());
}

SmartObject<ExpressionC> ParserExpressionC::binaryNode(ExpressionC* left, const Token& op) {
    SmartObject<BinaryExpressionC> result;
    if (isArithmeticOperator(op)) result = node<ArithmeticExpressionC>().get();
    else if (isComparisonOperator(op)) result = node<LogicalExpressionC>().get();
    else if (isAssignmentOperator(op)) result = node<AssignmentExpressionC>().get();
    else if (isMemberOperator(op)) result = node<ReferenceExpressionC>().get();
    else result = node<BinaryExpressionC>().get();
    holdOperand(result->m_left, left);
    result->m_operator = op;
    return SmartObject<ExpressionC>(result.get());
}

// The expression and the stop that ends it (taken, braces excepted).
SmartObject<ExpressionC> ParserExpressionC::parseBinary(ExpressionC* parentReference) {
    SmartObject<ExpressionC> result = parseOperators(parentReference, kLoosestPrecedence);
    Token t = nextToken();
    if (isStop(t)) endAtStop(t);
    else if (t.isValid()) backUp(1);
    return result;
}

namespace {

// The operand a postfix operator applies to: a prefix operator or a cast
// read without parentheses binds looser ("-f(x).y" is "-(f(x).y)").
UnaryExpressionC* postfixOwner(ExpressionC* left, bool parenthesized) {
    if (parenthesized) return nullptr;
    UnaryExpressionC* owner = nullptr;
    for (ExpressionC* at = left;;) {
        auto* unary = asKind<PreUnaryExpressionC>(at) ? static_cast<UnaryExpressionC*>(at)
                                                      : static_cast<UnaryExpressionC*>(asKind<CastExpressionC>(at));
        if (!unary || !unary->m_expression) return owner;
        owner = unary;
        at = unary->m_expression;
    }
}

}  // namespace

// Operators that bind at least as tightly as maxPrecedence, by precedence
// climbing: each operator takes as its right operand what binds more
// tightly than itself (assignment and "?:" group to the right). Postfix
// operators, member references and elements bind tightest. The stop
// token is left in the stream.
SmartObject<ExpressionC> ParserExpressionC::parseOperators(ExpressionC* parentReference, int maxPrecedence) {
    ParseDepthGuard guard;
    SmartObject<ExpressionC> left = guard.tooDeep() ? keepRestAsTokens() : parsePrimary(parentReference);
    if (!left) return left;
    bool leftParenthesized = m_bParenthesized;
    for (;;) {
        Token t = nextToken();
        if (!t.isValid()) break;
        if (isStop(t) || t.isPreKeyword() || t.isPreString()) {
            backUp(1);
            break;
        }
        // A switch or a lambda that ends with its block ends a statement:
        // a word after it starts the next one.
        if (!t.isOperator() && endsWithBlock(left)) {
            backUp(1);
            break;
        }
        bool postfix = isCallArguments(t) || t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t) || isMemberOperator(t) ||
                       (isUnaryOnly(t) && !isArithmeticOperator(t) && !isComparisonOperator(t)) || !t.isOperator();
        if (t.isKeyword(KeywordId::kInstanceof)) postfix = false;
        if (!postfix && t.isOperator() && !isArithmeticOperator(t) && !isComparisonOperator(t) &&
            !isAssignmentOperator(t) && !t.isOperator(OperatorId::kQuestion))
            continue;  // an operator without a rule is skipped
        UnresolvedObjectC* before = m_lastUnresolved;
        m_lastUnresolved = nullptr;
        if (postfix) {
            UnaryExpressionC* owner = postfixOwner(left, leftParenthesized);
            ExpressionC* operand = owner ? owner->m_expression : left.get();
            SmartObject<ExpressionC> made = applyPostfix(operand, t);
            if (before) setRecordHolder(before, made);
            holdLastUnresolved(made);
            if (owner) holdOperand(owner->m_expression, made);
            else left = made;
            leftParenthesized = false;
            continue;
        }
        int precedence = t.isKeyword(KeywordId::kInstanceof) ? kRelationalPrecedence : precedenceOf(t);
        if (precedence > maxPrecedence) {
            backUp(1);
            m_lastUnresolved = before;
            break;
        }
        SmartObject<ExpressionC> made;
        if (t.isKeyword(KeywordId::kInstanceof)) {
            made = instanceofNode(left);
        } else if (t.isOperator(OperatorId::kQuestion)) {
            SmartObject<QuestionExpressionC> question = node<QuestionExpressionC>();
            holdOperand(question->m_condition, left);
            if (before) setRecordHolder(before, question);
            before = nullptr;
            SmartObject<ExpressionC> whenTrue = parseExpression(Token(OperatorId::kColon, tokenOperator));
            holdOperand(question->m_valueTrue, whenTrue);
            holdLastUnresolved(question);
            SmartObject<ExpressionC> whenFalse = parseOperators(nullptr, precedence);
            holdOperand(question->m_valueFalse, whenFalse);
            made = question.get();
        } else {
            made = binaryNode(left, t);
            // Assignments group to the right, every other operator to the
            // left: its right operand binds more tightly than itself.
            int rightMost = isAssignmentOperator(t) ? precedence : precedence - 1;
            SmartObject<ExpressionC> right = parseOperators(nullptr, rightMost);
            holdOperand(static_cast<BinaryExpressionC*>(made.get())->m_right, right);
        }
        if (before) setRecordHolder(before, made);
        holdLastUnresolved(made);
        left = made;
        leftParenthesized = false;
    }
    return left;
}

bool ParserExpressionC::isCallArguments(const Token& t) const {
    return isCppDialect() && (t.isGroupType(tokenParenthesis) || t.isOperator(OperatorId::kParens) ||
                              t.isOperator(OperatorId::kOpenParen));
}

bool ParserExpressionC::endsWithBlock(ExpressionC* expression) {
    auto* tokens = asKind<UnknownExpressionC>(expression);
    TokenArray* group = tokens ? tokens->m_tokens.getTokenGroup() : nullptr;
    return group && group->getType() == 0 && group->size() > 0 && group->getLast().isOperator(OperatorId::kCloseBrace);
}

// An element, a member reference, "++" or "--" after the operand, or a
// word that follows it without an operator.
SmartObject<ExpressionC> ParserExpressionC::applyPostfix(ExpressionC* operand, const Token& t) {
    // "p->fn(a, b)", "W(g) (a, b)", "(*f)(x)": a call of what the operand
    // gives, the operand followed by its arguments as their tokens.
    if (isCallArguments(t)) {
        SmartObject<UnknownExpressionC> arguments = node<UnknownExpressionC>();
        if (t.isOperator(OperatorId::kOpenParen)) {
            SmartObject<TokenArray> tokens = makeObject<TokenArray>();
            readBalanced(t, tokens);
            arguments->setTokens(m_dictionary, tokens.get());
        } else {
            arguments->setTokens(m_dictionary, t);
        }
        SmartObject<ExpressionC> made = binaryNode(operand, Token());
        holdOperand(static_cast<BinaryExpressionC*>(made.get())->m_right, arguments);
        return made;
    }
    if (t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t)) {
        SmartObject<ExpressionC> element = parseArrayElement(operand, t);
        m_lastUnresolved = nullptr;
        return element;
    }
    if (isMemberOperator(t)) {
        SmartObject<ExpressionC> made = binaryNode(operand, t);
        Token generic = readTypeArgumentsOfCall();
        SmartObject<ExpressionC> right = generic.isValid() ? parseGenericCall(generic, made.get())
                                                           : parsePrimary(static_cast<ExpressionC*>(made.get()));
        m_lastUnresolved = nullptr;
        holdOperand(static_cast<BinaryExpressionC*>(made.get())->m_right, right);
        return made;
    }
    if (t.isOperator()) {
        SmartObject<PostUnaryExpressionC> post = node<PostUnaryExpressionC>();
        post->m_operator = t;
        holdOperand(post->m_expression, operand);
        return SmartObject<ExpressionC>(post.get());
    }
    backUp(1);
    SmartObject<ExpressionC> made = binaryNode(operand, Token());
    int start = m_buffer->m_position;
    SmartObject<ExpressionC> right = parsePrimary(nullptr);
    // An operand that took nothing: its token is kept as it is.
    if (!right && m_buffer->m_position <= start) right = expressionFromSingleToken(nextToken(), nullptr);
    holdOperand(static_cast<BinaryExpressionC*>(made.get())->m_right, right);
    return made;
}

bool ParserExpressionC::isMethodReference(ExpressionC* parentReference) const {
    auto* reference = asKind<ReferenceExpressionC>(parentReference);
    return !isCppDialect() && reference && reference->m_operator.isOperator(OperatorId::kScope);
}

// Java reads "(a) + b" and "(a) - b" as sums: only a primitive type's
// cast may stand before a sign ("(int) -x"). Java has no unary "&" or "*",
// so "(a[i]) & 0x0f" is an operation too: after a cast's parenthesis an
// operator can only be "!", "~" or an opening one.
bool ParserExpressionC::isJavaSumNotCast(const Token& typeFirst, const Token& after) const {
    if (isCppDialect() || !after.isOperator()) return false;
    if (after.isOperator(OperatorId::kNot) || after.isOperator(OperatorId::kTilde) ||
        after.isOperator(OperatorId::kOpenParen) || isParenthesesToken(after))
        return false;
    bool sign = after.isOperator(OperatorId::kPlus) || after.isOperator(OperatorId::kMinus) ||
                after.isOperator(OperatorId::kIncrement) || after.isOperator(OperatorId::kDecrement);
    return !sign || !isBasicTypeKeyword(typeFirst);
}

// "(k00_20)*A[0]": a variable in scope in parentheses is no type.
bool ParserExpressionC::namesVariable(const Token& t) {
    return isCppDialect() && t.isIdentifier() && m_block && findVariableInScope(t, getExpressionScope(nullptr, m_block));
}

SmartObject<ExpressionC> ParserExpressionC::parseCast(const Token& open) {
    SmartObject<TypeBase> type;
    if (open.isOperator(OperatorId::kOpenParen)) {
        int start = m_buffer ? m_buffer->m_position : 0;
        Token typeFirst = peekToken();
        if (namesVariable(typeFirst)) {
            nextToken();
            bool alone = peekToken().isOperator(OperatorId::kCloseParen);
            backUp(1);
            if (alone) return SmartObject<ExpressionC>();
        }
        {
            ParserDataTypeC types(*this);
            types.parseDataType(true);
            Token close = nextToken();
            // "(flag) ? a : b": what follows a cast is an operand.
            Token after = peekToken();
            bool operand = after.isValid() && !isStop(after) && (!after.isOperator() || canStartOperand(after));
            if (close.isOperator(OperatorId::kCloseParen) && operand && !isJavaSumNotCast(typeFirst, after))
                type = types.getDataType();
        }
        if (!type) {
            if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
            return SmartObject<ExpressionC>();
        }
    } else if (TokenArray* tokens = open.getTokenGroup()) {
        if (tokens->size() > 0 && isJavaSumNotCast(tokens->at(0), peekToken())) return SmartObject<ExpressionC>();
        if (tokens->size() == 1 && namesVariable(tokens->at(0))) return SmartObject<ExpressionC>();
        if (tokens->size() == 1) {
            ParserDataTypeC types(*this);
            types.setType(tokens->get(0));
            type = types.getDataType();
        } else {
            ParserDataTypeC types(*this, tokens);
            types.parseDataType(true);
            if (types.hasMoreTokens()) return SmartObject<ExpressionC>();
            type = types.getDataType();
        }
    }
    if (!type) return SmartObject<ExpressionC>();
    SmartObject<CastExpressionC> cast = node<CastExpressionC>();
    holdReference(cast->m_dataType, type.get());
    SmartObject<ExpressionC> operand = parsePrimary(nullptr);
    holdOperand(cast->m_expression, operand);
    holdLastUnresolved(cast);
    m_bParenthesized = false;
    return SmartObject<ExpressionC>(cast.get());
}

static bool textIs(TokenDictionary* d, const Token& t, const char* a) {
    return t.isIdentifier() && d && d->toString(t).equalsIgnoreCase(String(a));
}

// A number part that ends in an exponent mark ("0p", "1e", "0x1P").
bool ParserExpressionC::endsWithExponent(const Token& t) const {
    if (!(t.isNumber() || t.isIdentifier()) || !m_dictionary) return false;
    String text = m_dictionary->toString(t);
    if (text.length() < 2 && !t.isIdentifier()) return false;
    char last = text.charAt(text.length() - 1);
    bool hex = t.isIdentifier() || (text.length() > 1 && (text.charAt(1) == 'x' || text.charAt(1) == 'X'));
    return last == 'p' || last == 'P' || (!hex && (last == 'e' || last == 'E'));
}

namespace {

bool isHexPrefixed(TokenDictionary* d, const Token& t) {
    if (!t.isNumber() || !d) return false;
    String text = d->toString(t);
    return text.length() > 1 && text.charAt(0) == '0' && (text.charAt(1) == 'x' || text.charAt(1) == 'X');
}

// The fraction of a hexadecimal floating literal read as a word
// ("fffffffffffffP" of "0x1.fffffffffffffP+1023"): hex digits and
// underscores, ending in the exponent mark.
bool isHexFraction(TokenDictionary* d, const Token& t) {
    if (!t.isIdentifier() || !d) return false;
    String text = d->toString(t);
    int length = text.length();
    if (length < 1 || (text.charAt(length - 1) != 'p' && text.charAt(length - 1) != 'P')) return false;
    for (int i = 0; i + 1 < length; ++i) {
        char c = text.charAt(i);
        bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
        if (!digit) return false;
    }
    return true;
}

}  // namespace

// A word that may follow a number's point: a suffix ("f", "L") or an
// exponent ("e3", "E5f", "e" before its sign).
bool ParserExpressionC::isFractionSuffix(const Token& t) const {
    if (!isCppDialect() || !t.isIdentifier() || !m_dictionary) return false;
    String text = m_dictionary->toString(t);
    int length = text.length();
    if (length == 0) return false;
    auto isSuffix = [](char c) { return c == 'f' || c == 'F' || c == 'l' || c == 'L'; };
    char first = static_cast<char>(text.charAt(0));
    if (length == 1 && isSuffix(first)) return true;
    if (first != 'e' && first != 'E') return false;
    int i = 1;
    while (i < length && text.charAt(i) >= '0' && text.charAt(i) <= '9') ++i;
    if (i < length && isSuffix(static_cast<char>(text.charAt(i)))) ++i;
    return i == length;
}

Token ParserExpressionC::parseNumber(const Token& first) {
    TokenGroup number;
    number.add(first);
    bool expectNumber = first.isOperator(OperatorId::kDot);
    bool hex = isHexPrefixed(m_dictionary, first);
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (expectNumber && (t.isNumber() || (hex && isHexFraction(m_dictionary, t) &&
                                              number.getLast().isOperator(OperatorId::kDot)))) {
            number.add(t);
            expectNumber = false;
        } else if (expectNumber && !hex && number.getLast().isOperator(OperatorId::kDot) && isFractionSuffix(t)) {
            // "0.f", "1.e3f", "1.e-3": no digits after the point, then a
            // suffix or an exponent.
            number.add(t);
            expectNumber = false;
        } else if (!expectNumber && t.isOperator(OperatorId::kDot)) {
            number.add(t);
            expectNumber = true;
        } else if (!expectNumber &&
                   (textIs(m_dictionary, t, "L") || textIs(m_dictionary, t, "F") || textIs(m_dictionary, t, "D"))) {
            number.add(t);
        } else if (!expectNumber && textIs(m_dictionary, t, "E")) {
            number.add(t);
            expectNumber = true;
        } else if (!expectNumber && (t.isOperator(OperatorId::kMinus) || t.isOperator(OperatorId::kPlus)) &&
                   (endsWithExponent(number.getLast()) || textIs(m_dictionary, number.getLast(), "E"))) {
            // "0x1.0p-53", "1e-5": the exponent's sign.
            number.add(t);
            expectNumber = true;
        } else {
            backUp(1);
            break;
        }
    }
    number.compact();
    if (number.getCount() > 1) number.setGroupType(tokenGroupNumber);
    return number;
}

SmartObject<ExpressionC> ParserExpressionC::expressionFromToken(const Token& token, ExpressionC* parentReference) {
    if (!token.isValid()) return SmartObject<ExpressionC>();
    if (token.isOperator(OperatorId::kOpenParen)) return parseExpression(Token(OperatorId::kCloseParen, tokenOperator));
    if (token.isImmediate() || token.isGroupType(tokenPreConcatinate) || token.isGroupType(tokenGroupNumber) ||
        token.isGroupType(tokenTemplate))
        return expressionFromSingleToken(token, parentReference);
    if (token.isGroupType(0)) {
        SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
        unknown->setTokens(m_dictionary, token);
        return SmartObject<ExpressionC>(unknown.get());
    }
    ParseDepthGuard guard;
    if (guard.tooDeep()) {
        SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
        unknown->setTokens(m_dictionary, token);
        return SmartObject<ExpressionC>(unknown.get());
    }
    ParserExpressionC inner(*this, token.getTokenGroup());
    SmartObject<ExpressionC> result = inner.parseBinary(parentReference);
    // "(a++, b)": the comma operator in parentheses, which no operator
    // node holds, is kept as its tokens.
    if (token.isGroupType(tokenParenthesis) && inner.m_buffer && inner.m_buffer->previousToken().isOperator(OperatorId::kComma)) {
        SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
        unknown->setTokens(m_dictionary, token);
        return SmartObject<ExpressionC>(unknown.get());
    }
    m_lastUnresolved = inner.m_lastUnresolved;
    return result;
}

SmartObject<ExpressionC> ParserExpressionC::expressionFromSingleToken(const Token& token, ExpressionC* parentReference) {
    if (token.isIdentifier() || token.isGroupType(tokenPreConcatinate) || token.isGroupType(tokenTemplate) ||
        token.isGroupType(tokenGroupName) || token.isGroupType(tokenGroupReference) ||
        token.isGroupType(tokenGroupIdentifier))
        return resolveIdentifier(token, parentReference);
    return SmartObject<ExpressionC>(getPool()->getConstant(token).get());
}

SmartObject<ExpressionC> ParserExpressionC::resolveIdentifier(const Token& name, ExpressionC* parentReference) {
    ObjectPoolC* pool = getPool();
    Object* scope = getExpressionScope(parentReference, m_block);
    if (name.isIdentifier() && scope) {
        if (VariableC* field = resolveField(name, scope)) {
            m_lastUnresolved = nullptr;
            return SmartObject<ExpressionC>(pool->getFieldIdentifier(field).get());
        }
        if (NamespaceC* ns = pool->findNamespace(name)) {
            ClassC* cls = getEnclosingClass(m_block);
            if (cls && cls->m_name.equals(name)) ns = cls;
            m_lastUnresolved = nullptr;
            return SmartObject<ExpressionC>(pool->getNamespaceIdentifier(ns).get());
        }
    }
    SmartObject<IdentifierExpressionC> identifier = pool->getIdentifier(name);
    m_lastUnresolved = addUnresolved(identifier, m_block);
    setRecordParent(m_lastUnresolved, parentReference);
    return SmartObject<ExpressionC>(identifier.get());
}
