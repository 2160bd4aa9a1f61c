// The object-definition language ("tav" files): namespaces, classes,
// structures, unions and enumerations whose fields carry storage types,
// padding, bit-field words and key, index and constraint attributes, read
// into the source code model. ParserCode is the small base of keyword
// dispatch and token tests; ParserTavrel reads the language.
#pragma once

#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"
#include "text/TextParser.h"

class ObjectComment;

class ParserCode : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserCode)
public:
    ParserCode();
    ~ParserCode() override;

    // An identifier or a qualified-name group.
    static bool isIdentifierToken(const Token& token);
    // A number, number group, string, or a keyword that names a constant.
    static bool isConstantToken(const Token& token);

    void pushStopToken(const Token& token);
    void addStopToken(const Token& token);
    void popStopToken();
    // The token closes a reader that is still open (a ")" or "}").
    bool isStopToken(const Token& token) const;

    SmartObject<ObjectFileC> m_file;
    SmartObject<ObjectComment> m_comment;  // the open comment run
    int32_t m_commentLine;
    TokenGroup m_stopToken;
    SmartObject<TokenArray> m_stopTokens;  // the enclosing stop tokens
    TokenHandlerMap m_handlers;
};

class ParserTavrel : public ParserCode {
    LARK_DECLARE_CLASS(ParserTavrel)
public:
    // Value expressions nest at most this deep; deeper text becomes an
    // unknown statement, so no input can exhaust the stack.
    static constexpr int kMaxExpressionDepth = 256;

    ParserTavrel();
    ~ParserTavrel() override;

    SmartObject<Object> parse() override;
    void createComment(const Token& token) override;
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;
    Token translateToken(const Token& token) override;

    // Handlers, called after their keyword.
    SmartObject<Object> parseClass();
    SmartObject<Object> parseStruct();
    SmartObject<Object> parseUnion();
    SmartObject<Object> parseNamespace();
    SmartObject<Object> parseEnum();
    SmartObject<Object> parsePadding();
    SmartObject<Object> parseBitfield();

    // A field declaration from the current position (its type first).
    SmartObject<VariableC> parseField();
    // The field's type for the type token; the position is left at the name.
    SmartObject<TypeBase> parseFieldType(const Token& typeToken);
    // A new descriptor for one type word; never null.
    SmartObject<TypeBase> getBasicFieldType(const Token& word);
    // A value expression from first (or the next token when first is empty).
    SmartObject<ExpressionC> parseExpression(const Token& first = Token());

private:
    SmartObject<Object> parseKeywordStatement(const Token& keyword);
    SmartObject<Object> parseClassHeader(NamespaceC* node, bool anyName);
    SmartObject<Object> parseComment(const Token& start);
    SmartObject<Object> unknownStatement(const Token& first);
    SmartObject<ExpressionC> parsePrimary(const Token& token);
    SmartObject<ExpressionC> identifierExpression(const Token& name);
    // The tokens up to the "]", which is consumed: one alone, several as a
    // name group, none as the empty token.
    Token readBracketTokens();
    void skipPastCloseBracket();
    // A written type of one open dimension: "byte[]".
    SmartObject<TypeBase> openArrayType(const Token& typeToken);
    // The enclosing class's field table, or null.
    ObjectFields* currentFields() const;
    SmartObject<ExpressionC> unknownExpression(const Token& tokens);

    int m_expressionDepth = 0;
};

// Enters ParserCode and ParserTavrel.
void registerParserTavrelClasses();
