// Expressions of C, C++, Java and C#: operands, operators with one level of
// precedence, casts, numbers and names resolved against what the file has
// declared so far; then calls, array elements, object creation, brace
// initializer lists and macro calls. A name that cannot be bound yet is
// recorded in the object pool for the resolution pass.
//
// The reader stops at ";", ",", "{", "}", the end of its tokens and an
// optional terminator; braces are given back, the others consumed, so the
// caller can tell from the previous token which one ended the expression.
#pragma once

#include "langs/c/ParserC.h"

class ArrayElementC;
class InitStructC;
class StatementC;

class ParserExpressionC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserExpressionC)
public:
    ParserExpressionC() : m_lastUnresolved(nullptr), m_bParenthesized(false) {}
    explicit ParserExpressionC(const ParserC& parent)
        : ParserHelperC(parent), m_lastUnresolved(nullptr), m_bParenthesized(false) {}
    ParserExpressionC(const ParserHelperC& parent, TokenArray* tokens)
        : ParserHelperC(parent, tokens), m_lastUnresolved(nullptr), m_bParenthesized(false) {}
    ~ParserExpressionC() override;

    SmartObject<Object> parseObject() override;
    Token translateToken(const Token& token) override;

    SmartObject<ExpressionC> parseExpression() { return parseExpression(Token()); }
    SmartObject<ExpressionC> parseExpression(const Token& terminator);
    SmartObject<ExpressionC> parseExpressionList();
    SmartObject<ExpressionC> parseBinary(ExpressionC* parentReference);
    // Precedences of the operator table: the loosest binds every operator.
    static constexpr int kLoosestPrecedence = 39;
    static constexpr int kRelationalPrecedence = 18;
    SmartObject<ExpressionC> parseOperators(ExpressionC* parentReference, int maxPrecedence);
    SmartObject<ExpressionC> applyPostfix(ExpressionC* operand, const Token& t);
    SmartObject<ExpressionC> parsePrimary(ExpressionC* parentReference);
    bool isJavaSumNotCast(const Token& typeFirst, const Token& after) const;
    // The right side of "Type::name", a Java method reference.
    bool isMethodReference(ExpressionC* parentReference) const;
    SmartObject<ExpressionC> keptParentheses(const SmartObject<ExpressionC>& expression);
    SmartObject<ExpressionC> parseCast(const Token& open);
    Token parseNumber(const Token& first);
    SmartObject<ExpressionC> expressionFromToken(const Token& token, ExpressionC* parentReference = nullptr);
    SmartObject<ExpressionC> expressionFromSingleToken(const Token& token, ExpressionC* parentReference);
    SmartObject<ExpressionC> resolveIdentifier(const Token& name, ExpressionC* parentReference);

    // Calls, elements, creation, lists and macros.
    void parseArguments(const Token& args, ExpressionC* holder, ObjectGroup& arguments);
    SmartObject<ExpressionC> parseCall(const Token& name, const Token& args, ExpressionC* parentReference);
    SmartObject<ExpressionC> parseArrayElement(ExpressionC* object, const Token& first);
    SmartObject<ExpressionC> parseNew(ExpressionC* parentReference);
    // Java's type arguments of a generic constructor, "<String>" in "new
    // <String>Outer.Nested<Integer>(s)": a template group, or none. The
    // constructor call's name holds them before the class's.
    Token readConstructorTypeArguments();
    void readBracketDimensions(ObjectGroup& dimensions);
    SmartObject<ExpressionC> parseInitList();
    SmartObject<StatementC> parseMacroCall(const Token& name, const Token& args);

    // Nodes of the model with the parser's dictionary.
    template <class T>
    SmartObject<T> node() const {
        SmartObject<T> made = makeObject<T>();
        made->setDictionary(m_dictionary);
        return made;
    }

    UnresolvedObjectC* m_lastUnresolved;  // not owned
    Token m_terminator;

private:
    bool isStop(const Token& t) const;
    // Braces go back to the stream; the other stop tokens stay consumed.
    void endAtStop(const Token& t);
    void holdLastUnresolved(Object* holder);
    SmartObject<ExpressionC> keepRestAsTokens();
    SmartObject<ExpressionC> keptAsTokens(const Token& t);
    SmartObject<ExpressionC> negatedConstant(const Token& op, ExpressionC* operand);
    SmartObject<ExpressionC> binaryNode(ExpressionC* left, const Token& op);
    SmartObject<ExpressionC> instanceofNode(ExpressionC* operand);
    void readBalanced(const Token& open, TokenArray* tokens);
    void readOperand(TokenArray* tokens);
    SmartObject<ExpressionC> readLambda(const Token& first);
    SmartObject<ExpressionC> readSwitchExpression(const Token& keyword);
    SmartObject<ExpressionC> readCastLambda(const Token& first);
    // "<K>emptySet" before its arguments, as one name; invalid, with
    // nothing read, when no generic call follows.
    Token readTypeArgumentsOfCall();
    SmartObject<ExpressionC> parseGenericCall(const Token& name, ExpressionC* parentReference);
    bool endsWithExponent(const Token& t) const;
    bool namesVariable(const Token& t);
    bool isFractionSuffix(const Token& t) const;
    // Arguments after an operand: it is called.
    bool isCallArguments(const Token& t) const;
    static bool endsWithBlock(ExpressionC* expression);
    SmartObject<ExpressionC> anonymousClassExpression(const Token& keyword);
    void readNewBody(class NewClassExpressionC* creation, TypeBase* type);
    bool canStartOperand(const Token& t) const;

    bool m_bParenthesized;  // the last operand was read in parentheses
};
