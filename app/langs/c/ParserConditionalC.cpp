#include "langs/c/ParserConditionalC.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMainC.h"

LARK_IMPLEMENT_CLASS(ParserConditionalC, ParserHelperC)

namespace ParserConditionalCLocal {
namespace {

template <class T>
SmartObject<ConditionalC> made(TokenDictionary* d) {
    SmartObject<T> object = makeObject<T>();
    object->setDictionary(d);
    return SmartObject<ConditionalC>(object.get());
}

}  // namespace
}  // namespace ParserConditionalCLocal

// Conditions are held, not adopted: pooled expressions are shared and keep
// the parent they were first given.

SmartObject<ConditionalC> ParserConditionalC::parseConditional() {
    Token keyword = nextToken();
    if (!keyword.isValid()) return SmartObject<ConditionalC>();
    SmartObject<ConditionalC> conditional;
    if (keyword.isKeyword(KeywordId::kIf)) {
        conditional = ParserConditionalCLocal::made<IfConditionalC>(m_dictionary);
        readCondition(conditional);
    } else if (keyword.isKeyword(KeywordId::kElse)) {
        if (peekToken().isKeyword(KeywordId::kIf)) {
            nextToken();
            conditional = ParserConditionalCLocal::made<ElseIfConditionalC>(m_dictionary);
            readCondition(conditional);
        } else {
            conditional = ParserConditionalCLocal::made<ElseConditionalC>(m_dictionary);
        }
    } else if (keyword.isKeyword(KeywordId::kWhile)) {
        conditional = ParserConditionalCLocal::made<WhileLoopC>(m_dictionary);
        readCondition(conditional);
    } else if (keyword.isKeyword(KeywordId::kFor)) {
        conditional = ParserConditionalCLocal::made<ForLoopC>(m_dictionary);
        readForHeader(static_cast<ForLoopC*>(conditional.get()));
    } else if (keyword.isKeyword(KeywordId::kDo)) {
        conditional = ParserConditionalCLocal::made<DoLoopC>(m_dictionary);
    } else if (keyword.isKeyword(KeywordId::kSwitch)) {
        // Java's "case 1 -> ..." cases do not fall through; the model's
        // cases do, so such a switch is kept as its tokens.
        if (hasArrowCases()) {
            backUp(1);
            return conditional;
        }
        conditional = ParserConditionalCLocal::made<SwitchC>(m_dictionary);
        readCondition(conditional);
    } else if (isCaseLabel(keyword)) {
        conditional = readCaseLabel(keyword);
    } else if (keyword.isKeyword(KeywordId::kTry)) {
        conditional = ParserConditionalCLocal::made<TryC>(m_dictionary);
        readResources(conditional);
    } else if (keyword.isKeyword(KeywordId::kCatch)) {
        conditional = ParserConditionalCLocal::made<CatchC>(m_dictionary);
        readCatchParameter(static_cast<CatchC*>(conditional.get()));
    } else if (keyword.isKeyword(KeywordId::kFinally)) {
        conditional = ParserConditionalCLocal::made<FinallyC>(m_dictionary);
    } else {
        backUp(1);
    }
    return conditional;
}

// Standing after "switch": whether a case of the body is followed by
// "->" before any ":". Reads nothing.
bool ParserConditionalC::hasArrowCases() {
    if (isCppDialect()) return false;
    int read = 0;
    auto next = [&] {
        Token t = nextToken();
        if (t.isValid()) ++read;
        return t;
    };
    Token head = next();
    if (head.isOperator(OperatorId::kOpenParen)) {
        for (int depth = 1; depth > 0;) {
            Token t = next();
            if (!t.isValid()) break;
            if (t.isOperator(OperatorId::kOpenParen)) ++depth;
            else if (t.isOperator(OperatorId::kCloseParen)) --depth;
        }
    }
    bool arrow = false;
    if (next().isOperator(OperatorId::kOpenBrace)) {
        bool inLabel = false;
        for (int depth = 1; depth > 0 && !arrow;) {
            Token t = next();
            if (!t.isValid()) break;
            if (t.isOperator(OperatorId::kOpenBrace)) ++depth;
            else if (t.isOperator(OperatorId::kCloseBrace)) --depth;
            else if (depth == 1 && isCaseLabel(t)) inLabel = true;
            else if (inLabel && t.isOperator(OperatorId::kColon)) inLabel = false;
            else if (inLabel && t.isOperator(OperatorId::kArrow)) arrow = true;
        }
    }
    backUp(read);
    return arrow;
}

// "try (InputStream in = open()) { ... }": the resources, as tokens, are
// the construct's condition.
void ParserConditionalC::readResources(ConditionalC* handler) {
    Token group = nextToken();
    if (!group.isGroupType(tokenParenthesis)) {
        if (group.isValid()) backUp(1);
        return;
    }
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->addAll(group.getTokenGroup());
    SmartObject<UnknownExpressionC> resources = makeObject<UnknownExpressionC>();
    resources->setDictionary(m_dictionary);
    resources->setTokens(m_dictionary, tokens);
    holdReference(handler->m_condition, static_cast<ExpressionC*>(resources.get()));
}

// "case value:" takes the expression up to the ":"; "default" its ":".
SmartObject<ConditionalC> ParserConditionalC::readCaseLabel(const Token& keyword) {
    if (keyword.isKeyword(KeywordId::kDefault)) {
        SmartObject<ConditionalC> label = ParserConditionalCLocal::made<DefaultCaseC>(m_dictionary);
        Token colon = nextToken();
        if (colon.isValid() && !colon.isOperator(OperatorId::kColon)) backUp(1);
        return label;
    }
    SmartObject<ConditionalC> label = ParserConditionalCLocal::made<SwitchCaseC>(m_dictionary);
    ParserExpressionC expressions(*this);
    SmartObject<ExpressionC> value = expressions.parseExpression(Token(OperatorId::kColon, tokenOperator));
    if (value) holdReference(label->m_condition, value.get());
    return label;
}

// The condition in parentheses; without them the construct keeps none.
void ParserConditionalC::readCondition(ConditionalC* conditional) {
    Token group = nextToken();
    if (!group.isParenthesis()) {
        if (group.isValid() && !group.isOperator(OperatorId::kParens)) backUp(1);
        return;
    }
    ParserExpressionC expressions(*this);
    SmartObject<ExpressionC> condition = expressions.expressionFromToken(group);
    if (condition) holdReference(conditional->m_condition, condition.get());
}

// "for (init; condition; step)": the init is read as a statement of the
// loop (a declaration or an expression), linked to the enclosing block so
// that its names resolve there.
void ParserConditionalC::readForHeader(ForLoopC* loop) {
    Token group = nextToken();
    TokenArray* tokens = group.isGroupType(tokenParenthesis) ? group.getTokenGroup() : nullptr;
    if (!tokens) {
        if (group.isValid() && !group.isOperator(OperatorId::kParens)) backUp(1);
        return;
    }
    loop->m_parent = m_block.get();
    // "for (String s : names)", "for (auto& x : v)": a loop over a range
    // has a head the model does not take apart; it is kept as its tokens.
    bool semicolon = false, colon = false;
    for (int i = 0; i < tokens->size(); i++) {
        semicolon = semicolon || tokens->at(i).isOperator(OperatorId::kSemicolon);
        colon = colon || tokens->at(i).isOperator(OperatorId::kColon);
    }
    if (colon && !semicolon) {
        SmartObject<TokenArray> head = makeObject<TokenArray>();
        head->addAll(tokens);
        SmartObject<UnknownExpressionC> range = makeObject<UnknownExpressionC>();
        range->setDictionary(m_dictionary);
        range->setTokens(m_dictionary, head);
        loop->setInitStatement(range);
        return;
    }
    SmartObject<TokenArray> parts[3] = {makeObject<TokenArray>(), makeObject<TokenArray>(), makeObject<TokenArray>()};
    int part = 0;
    for (int i = 0; i < tokens->size(); i++) {
        if (tokens->at(i).isOperator(OperatorId::kSemicolon) && part < 2) ++part;
        else parts[part]->add(tokens->at(i));
    }
    if (parts[0]->size() > 0) {
        ParserMainC init(*this, parts[0]);
        init.pushBlock(loop);
        SmartObject<Object> statement = init.parseObject();
        // "int i = 0, j = 1": a declaration of several names, or a list of
        // expressions, stays as its tokens, so that writing the loop back
        // keeps every part.
        if (statement && init.peekToken().isValid()) {
            SmartObject<UnknownExpressionC> all = makeObject<UnknownExpressionC>();
            all->setDictionary(m_dictionary);
            all->setTokens(m_dictionary, parts[0]);
            statement = all.get();
        }
        if (statement) loop->setInitStatement(statement);
    }
    if (parts[1]->size() > 0) {
        ParserExpressionC expressions(*this, parts[1]);
        SmartObject<ExpressionC> condition = expressions.parseExpression();
        if (condition) holdReference(loop->m_condition, condition.get());
    }
    if (parts[2]->size() > 0) {
        ParserExpressionC expressions(*this, parts[2]);
        SmartObject<ExpressionC> step = expressions.parseExpressionList();
        if (step) holdReference(loop->m_endExpression, step.get());
    }
}

// "catch (Type name)": the last token of the group is the variable's name,
// the tokens before it its type.
void ParserConditionalC::readCatchParameter(CatchC* handler) {
    Token group = nextToken();
    TokenArray* tokens = group.isGroupType(tokenParenthesis) ? group.getTokenGroup() : nullptr;
    if (!tokens) {
        if (group.isValid() && !group.isOperator(OperatorId::kParens)) backUp(1);
        return;
    }
    if (tokens->size() < 2) return;
    SmartObject<TokenArray> prefix = makeObject<TokenArray>();
    bool alternatives = false;
    for (int i = 0; i + 1 < tokens->size(); i++) {
        prefix->add(tokens->get(i));
        alternatives = alternatives || tokens->at(i).isOperator(OperatorId::kOr);
    }
    // "catch (IOException | RuntimeException e)": the alternatives are the
    // variable's type, kept as they read.
    if (alternatives) {
        SmartObject<VariableC> variable = makeObject<VariableC>();
        SmartObject<DataTypeC> type = makeObject<DataTypeC>();
        type->setDictionary(m_dictionary);
        type->m_type = m_dictionary->addTokenGroup(prefix, 0);
        holdReference(variable->m_type, static_cast<TypeBase*>(type.get()));
        variable->m_name = m_dictionary->toString(tokens->getLast());
        handler->setVariable(variable);
        return;
    }
    Token prefixToken = prefix->size() == 1 ? prefix->get(0) : m_dictionary->addTokenGroup(prefix, 0);
    ParserVariableC variables(*this);
    variables.parseVariable(prefixToken, tokens->getLast(), Token(OperatorId::kSemicolon, tokenOperator));
    if (variables.lastVariable()) handler->setVariable(variables.lastVariable());
}
