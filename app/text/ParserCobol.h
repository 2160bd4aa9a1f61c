// COBOL into the source code model: one ObjectFileC named after the file.
// Group items become classes holding their subordinate items, elementary
// items fields typed by their picture, paragraphs of the procedure
// division methods, and MOVE, ADD, SUBTRACT, MULTIPLY, IF/ELSE, PERFORM,
// CALL, DISPLAY, ACCEPT, GOBACK and EXEC ... END-EXEC the model's
// assignments, conditionals, loops and calls. Every other statement is
// kept whole as an unknown statement of its tokens. The parser never
// reports an error: what fits no rule is kept as tokens.
//
// Blocks end only when parseObject returns nothing: at END-IF, END-EXEC,
// the first reading of an ELSE, a paragraph label or PROCEDURE inside a
// block, a level number not deeper than the open group, or the end of the
// text. At the top level such a word is kept as an unknown statement, so
// it never ends the parse.
#pragma once

#include <unordered_map>
#include <vector>

#include "text/TextParser.h"
#include "text/TokenizerCobol.h"

class ObjectFileC;
class ObjectPoolC;
class ExpressionC;
class CallExpressionC;
class LogicalExpressionC;
class ConstantIdentifierC;

class ParserCobol : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserCobol)
public:
    ParserCobol();
    ~ParserCobol() override;

    SmartObject<Object> parse() override;
    void createComment(const Token& token) override;
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;
    // GO TO into one keyword, [IS] [NOT] EQUAL/GREATER/LESS [TO/THAN] into
    // a comparison operator, A OF B into the qualified name B.A.
    Token translateToken(const Token& token) override;

    std::vector<int32_t> m_levels;  // levels of the open group items, innermost last
    int32_t m_division;             // 0 none, 1 identification, 2 data, 3 procedure
    bool m_elseSeen;
    SmartObject<ObjectFileC> m_file;
    SmartObject<ObjectComment> m_comment;
    int32_t m_commentLine;

private:
    // Statement structure.
    bool isStatementEnd(const Token& token);
    bool isAtRoot() const;
    SmartObject<Object> unknownStatement(const Token& first);
    SmartObject<Object> unknownToPeriod();
    // Nothing, which ends the current block; at the top level the token's
    // statement is kept instead.
    SmartObject<Object> endBlock(const Token& token, bool rereadStatement);
    SmartObject<Object> parseKeywordStatement(const Token& token);
    SmartObject<Object> parseIdentifier(const Token& token);

    // Data division.
    SmartObject<Object> parseDataItem(const Token& level);
    SmartObject<Object> makeGroupItem(const Token& level, const Token& name, TokenArray* occurs);
    SmartObject<Object> parseElementaryItem(const Token& level, const Token& name);
    SmartObject<TypeBase> parsePicture(TokenArray* comment, Token* next);
    static SmartObject<TypeBase> pictureType(const String& mask, int16_t repeat, uint8_t binary, TypeBase* numeric);
    static bool joinsPictureComment(const Token& token);
    bool continuesPicture(const Token& token);
    bool previousTokenIs(int operatorId) const;
    void addItemComment(TokenArray* tokens);

    // Procedure division.
    SmartObject<Object> parseMove();
    SmartObject<Object> parseAddSubtract(bool add);
    SmartObject<Object> parseMultiply();
    SmartObject<Object> parseCall();
    SmartObject<Object> parseDisplay(const Token& verb);
    SmartObject<Object> parseAccept(const Token& verb);
    SmartObject<Object> parseExec();
    SmartObject<Object> parseIf();
    SmartObject<Object> parseElse(const Token& token);
    SmartObject<Object> parsePerform();
    struct PerformClauses {
        Token procedure;
        Token thru;
        Token endProcedure;
        bool varying = false;
        bool testAfter = false;
        bool until = false;
        SmartObject<ExpressionC> condition;
    };
    void readPerformClauses(PerformClauses& clauses);
    SmartObject<Object> makePerformLoop(PerformClauses& clauses);
    SmartObject<Object> makeReturn();

    // Expressions.
    SmartObject<ExpressionC> operand(const Token& token);
    // The next token as an operand; none (the token given back) when it
    // ends the statement.
    SmartObject<ExpressionC> nextOperand();
    SmartObject<ExpressionC> parseOperandList(int operatorId);
    SmartObject<ExpressionC> parseCondition();
    void readArguments(CallExpressionC* call);
    SmartObject<CallExpressionC> makeCall(const Token& name);
    template <class T>
    SmartObject<T> makeBinary(ExpressionC* left, int operatorId, ExpressionC* right);
    SmartObject<ExpressionC> figurativeConstant(const Token& keyword);
    ObjectPoolC* pool() const;

    // Token translation: significant tokens ahead of the buffer.
    Token lookAhead(int n) const;
    void skipAhead(int n);
    Token translateComparison(const Token& token);
    Token translateDecimal(const Token& token);
    Token translateQualified(const Token& token);

    std::unordered_map<uint32_t, SmartObject<ExpressionC>> m_figuratives;
    int32_t m_operandDepth;
};

void registerParserCobolClass();
