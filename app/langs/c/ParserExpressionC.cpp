#include "langs/c/ParserExpressionC.h"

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

SmartObject<ExpressionC> ParserExpressionC::parseExpressionList() {
    SmartObject<ExpressionC> first = parseExpression();
    if (!first || !m_buffer || !m_buffer->previousToken().isOperator(OperatorId::kComma)) return first;
    SmartObject<ExpressionC> rest = parseExpressionList();
    if (!rest) return first;
    SmartObject<BinaryExpressionC> list = node<BinaryExpressionC>();
    holdOperand(list->m_left, first);
    list->m_operator = Token(OperatorId::kComma, tokenOperator);
    holdOperand(list->m_right, rest);
    return SmartObject<ExpressionC>(list.get());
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
        if (auto* real = asKind<ConstantDoubleC>(operand)) {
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
    ParserDataTypeC types(*this);
    types.parseDataType(true);
    SmartObject<TypeBase> type = types.getDataType();
    if (type) holdReference(test->m_dataType, type.get());
    return SmartObject<ExpressionC>(test.get());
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
        if (!pending.isValid() && !built) {
            if (t.isOperator(OperatorId::kOpenParen)) {
                if (SmartObject<ExpressionC> cast = parseCast(t)) return cast;
                pending = t;
                built = parseExpression(Token(OperatorId::kCloseParen, tokenOperator));
                parenthesized = true;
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
            if (t.isKeyword(KeywordId::kNew)) return parseNew(parentReference);
            if (t.isKeyword(KeywordId::kSizeof)) return parseCall(t, nextToken(), parentReference);
            pending = isNumberToken(t) ? parseNumber(t) : t;
            continue;
        }
        if (!built) {
            if (t.isOperator(OperatorId::kOpenParen) || t.isParenthesis()) return parseCall(pending, t, parentReference);
            built = expressionFromToken(pending, parentReference);
            parenthesized = pending.isGroupType(tokenParenthesis);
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
            SmartObject<ExpressionC> right = parsePrimary(reference);
            holdOperand(reference->m_right, right);
            m_lastUnresolved = nullptr;
            m_bParenthesized = false;
            return SmartObject<ExpressionC>(reference.get());
        }
        if (t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t)) return parseArrayElement(built, t);
        if (t.isKeyword(KeywordId::kInstanceof)) return instanceofNode(built);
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
        return built;
    }
    if (isClassKeyword(pending) && !pending.isKeyword(KeywordId::kEnum) &&
        peekToken().isOperator(OperatorId::kOpenBrace)) {
        if (SmartObject<ExpressionC> anonymous = anonymousClassExpression(pending)) return anonymous;
    }
    SmartObject<ExpressionC> result = expressionFromToken(pending, parentReference);
    m_bParenthesized = pending.isGroupType(tokenParenthesis);
    return result;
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

SmartObject<ExpressionC> ParserExpressionC::parseBinary(ExpressionC* parentReference) {
    ParseDepthGuard guard;
    SmartObject<ExpressionC> left = guard.tooDeep() ? keepRestAsTokens() : parsePrimary(parentReference);
    if (!left) {
        // No operand: the stop token is taken, braces excepted.
        Token t = nextToken();
        if (isStop(t)) endAtStop(t);
        else if (t.isValid()) backUp(1);
        return left;
    }
    bool leftParenthesized = m_bParenthesized;
    for (;;) {
        Token t = nextToken();
        if (isStop(t)) {
            endAtStop(t);
            break;
        }
        if (t.isPreKeyword() || t.isPreString()) {
            backUp(1);
            break;
        }
        if (t.isOperator() && !isArithmeticOperator(t) && !isComparisonOperator(t) && !isAssignmentOperator(t) &&
            !isUnaryOnly(t) && !t.isOperator(OperatorId::kQuestion) && !isMemberOperator(t) &&
            !t.isOperator(OperatorId::kOpenBracket) && !isBracketsToken(t))
            continue;  // an operator without a rule is skipped
        UnresolvedObjectC* before = m_lastUnresolved;
        m_lastUnresolved = nullptr;
        // Where the new node attaches: one level of precedence.
        ExpressionC* operand = left;
        BinaryExpressionC* into = nullptr;
        UnaryExpressionC* intoUnary = nullptr;
        auto* binary = asKind<BinaryExpressionC>(left.get());
        auto* unary = asKind<UnaryExpressionC>(left.get());
        if (!leftParenthesized && binary && binary->m_right &&
            (!t.isOperator() || (precedenceOf(binary->m_operator) >= 0 &&
                                 precedenceOf(t) < precedenceOf(binary->m_operator)))) {
            operand = binary->m_right;
            into = binary;
        } else if (!leftParenthesized && unary && unary->m_expression && t.isOperator(OperatorId::kDot)) {
            operand = unary->m_expression;
            intoUnary = unary;
        }
        SmartObject<ExpressionC> made;
        bool ends = false;
        if (t.isOperator(OperatorId::kOpenBracket) || isBracketsToken(t)) {
            made = parseArrayElement(operand, t);
            m_lastUnresolved = nullptr;
        } else if (t.isKeyword(KeywordId::kInstanceof)) {
            made = instanceofNode(operand);
        } else if (t.isOperator(OperatorId::kQuestion)) {
            SmartObject<QuestionExpressionC> question = node<QuestionExpressionC>();
            holdOperand(question->m_condition, operand);
            SmartObject<ExpressionC> whenTrue = parseExpression(Token(OperatorId::kColon, tokenOperator));
            holdOperand(question->m_valueTrue, whenTrue);
            // The false value takes every binary operator after it
            // ("c ? a : x == p" compares x); the stop it ends at is left
            // for this loop to end at.
            int start = m_buffer->m_position;
            SmartObject<ExpressionC> whenFalse = parseBinary(nullptr);
            if (m_buffer->m_position > start && isStop(m_buffer->previousToken())) backUp(1);
            holdOperand(question->m_valueFalse, whenFalse);
            made = question.get();
        } else if (isUnaryOnly(t) && !isArithmeticOperator(t) && !isComparisonOperator(t)) {
            SmartObject<PostUnaryExpressionC> post = node<PostUnaryExpressionC>();
            post->m_operator = t;
            holdOperand(post->m_expression, operand);
            made = post.get();
        } else if (!t.isOperator()) {
            backUp(1);
            made = binaryNode(operand, Token());
            int before = m_buffer->m_position;
            SmartObject<ExpressionC> right = parsePrimary(nullptr);
            // An operand that took nothing: its token is kept as it is.
            if (!right && m_buffer->m_position <= before) right = expressionFromSingleToken(nextToken(), nullptr);
            holdOperand(static_cast<BinaryExpressionC*>(made.get())->m_right, right);
        } else {
            made = binaryNode(operand, t);
            auto* node = static_cast<BinaryExpressionC*>(made.get());
            SmartObject<ExpressionC> right;
            if (isAssignmentOperator(t)) {
                right = parseBinary(nullptr);
                ends = true;
            } else if (isMemberOperator(t)) {
                right = parsePrimary(node);
                m_lastUnresolved = nullptr;
            } else {
                right = parsePrimary(nullptr);
            }
            holdOperand(node->m_right, right);
        }
        if (before) setRecordHolder(before, made);
        holdLastUnresolved(made);
        if (into) holdOperand(into->m_right, made);
        else if (intoUnary) holdOperand(intoUnary->m_expression, made);
        else left = made;
        leftParenthesized = false;
        if (ends) break;
    }
    return left;
}

SmartObject<ExpressionC> ParserExpressionC::parseCast(const Token& open) {
    SmartObject<TypeBase> type;
    if (open.isOperator(OperatorId::kOpenParen)) {
        int start = m_buffer ? m_buffer->m_position : 0;
        {
            ParserDataTypeC types(*this);
            types.parseDataType(true);
            Token close = nextToken();
            if (close.isOperator(OperatorId::kCloseParen)) type = types.getDataType();
        }
        if (!type) {
            if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
            return SmartObject<ExpressionC>();
        }
    } else if (TokenArray* tokens = open.getTokenGroup()) {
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

Token ParserExpressionC::parseNumber(const Token& first) {
    TokenGroup number;
    number.add(first);
    bool expectNumber = first.isOperator(OperatorId::kDot);
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (expectNumber && t.isNumber()) {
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
