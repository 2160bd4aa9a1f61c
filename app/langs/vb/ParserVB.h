// The Visual Basic parser: forms, user controls, class modules and modules
// read into the source code model. Statements are read by a recursive
// descent on the buffered text parser; a handler per leading keyword reads
// a statement and answers its model object, or null to end the current
// block. Expressions are read right-recursively without precedence
// ("a * b + c" is a * (b + c)). Nothing is rejected: what no rule knows is
// kept as an unknown statement of its tokens, and a word that would close
// a block at file level is kept that way too, so the rest of the file is
// always read.
#pragma once

#include <vector>

#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "langs/vb/ModelVB.h"
#include "text/TextParser.h"

class ParserVB : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserVB)
public:
    // Expressions, calls and member chains nest at most this deep; deeper
    // text becomes an unknown statement, so no input can exhaust the stack.
    static constexpr int kMaxExpressionDepth = 200;
    // Member chains (a.b.c ...) are joined up to this many parts.
    static constexpr int kMaxMemberParts = 256;
    // Blocks nest at most this deep; a deeper block is left empty.
    static constexpr int kMaxBlockDepth = 256;

    ParserVB();
    ~ParserVB() override;

    SmartObject<Object> parse() override;
    void createComment(const Token& token) override;
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;
    Token translateToken(const Token& token) override;

    // --- Statements (the keyword has been read) ---------------------------
    SmartObject<Object> parseIf();
    SmartObject<Object> parseElse();
    SmartObject<Object> parseElseIf();
    SmartObject<Object> parseSelect();
    SmartObject<Object> parseCase();
    SmartObject<Object> parseEnd();
    SmartObject<Object> parseFor();
    SmartObject<Object> parseNext();
    SmartObject<Object> parseDo();
    SmartObject<Object> parseWhile();
    SmartObject<Object> parseLoop();
    SmartObject<Object> parseWend();
    SmartObject<Object> parseWith();
    SmartObject<Object> parseExit();
    SmartObject<Object> parseGoTo();
    SmartObject<Object> parseResume();
    SmartObject<Object> parseOn();
    SmartObject<Object> parseCall();
    SmartObject<Object> parseSet();
    SmartObject<Object> parseReDim();
    SmartObject<Object> parseOpen();
    SmartObject<Object> parseLine();
    SmartObject<Object> parsePrint();
    SmartObject<Object> parseClose();

    // --- Declarations and structure ---------------------------------------
    SmartObject<Object> parseDim();
    SmartObject<Object> parseConstStatement();
    SmartObject<Object> parseWithEventsStatement();
    SmartObject<Object> parseSub();
    SmartObject<Object> parseFunction();
    SmartObject<Object> parsePropertyStatement();
    SmartObject<Object> parseEventStatement();
    SmartObject<Object> parseDeclareStatement();
    SmartObject<Object> parseTypeStatement();
    SmartObject<Object> parseEnumStatement();
    SmartObject<Object> parseImplements();
    SmartObject<Object> parseOption();
    SmartObject<Object> parseAttribute();
    SmartObject<Object> parseBegin();
    void growControlArray(VariableC* field);
    SmartObject<Object> parseBeginProperty();
    SmartObject<Object> parseEndProperty();
    SmartObject<Object> parseClassHeader();
    SmartObject<Object> parseEndHeader();

    int scopeOf(const Token& modifier) const;
    SmartObject<Object> parseVariable(const Token& modifier);
    SmartObject<Object> parseConst(const Token& modifier);
    SmartObject<DataTypeC> parseDeclaredType(const Token& name);
    SmartObject<MethodC> parseProcedure(const Token& modifier, bool isFunction);
    void parseParameters(MethodC* method);
    SmartObject<Object> parseDeclare(const Token& modifier);
    SmartObject<Object> parseEvent(const Token& modifier);
    SmartObject<Object> parseProperty(const Token& modifier);
    SmartObject<Object> parseType(const Token& modifier);
    SmartObject<Object> parseEnum(const Token& modifier);
    SmartObject<ClassC> makeFormClass(const Token& type, const Token& name);
    // 1 form, 2 control, 3 user control.
    int classifyControlType(const Token& type) const;
    MethodC* getStaticInit();

    // --- Expressions --------------------------------------------------------
    SmartObject<ExpressionC> parseExpression(const Token& first);
    SmartObject<ExpressionC> parseOperand(const Token& token);
    SmartObject<ExpressionC> readOperand();
    SmartObject<ExpressionC> parseExpressionUntil(const Token& terminator);
    void parseArguments(ObjectGroup& arguments);
    SmartObject<ExpressionC> makeCall(const Token& name);
    SmartObject<ExpressionC> parseCallExpression(const Token& name);
    SmartObject<ExpressionC> makeIdentifier(const Token& token);
    SmartObject<ExpressionC> makeConstant(const Token& token);
    SmartObject<ExpressionC> makeAssignment(ExpressionC* left);
    SmartObject<ExpressionC> parseAssignment(const Token& target);
    SmartObject<ExpressionC> parseUnknownStatement(const Token& first);
    SmartObject<ExpressionC> makeUnknown(const Token& tokens);

    // --- Types --------------------------------------------------------------
    SmartObject<TypeBase> makeDataType(const Token& type, int dimensions);
    SmartObject<TypeBase> internType(DataTypeC* type);
    SmartObject<TypeBase> toCoreType(DataTypeC* type);

    SmartObject<ObjectFileVB> m_file;
    SmartObject<ClassC> m_mainClass;
    SmartObject<ObjectComment> m_pendingComment;
    int32_t m_pendingCommentLine;
    TokenGroup m_terminators;
    std::vector<Token> m_terminatorStack;
    bool m_elsePending;
    Token m_withTarget;
    TokenHandlerMap m_handlers;
    Token m_wordVB;
    Token m_wordForm;
    Token m_wordUserControl;
    Token m_wordInit;
    Token m_wordInitStatic;
    Token m_wordVBName;
    Token m_wordObject;
    SmartObject<EmptyStatementC> m_emptyStatement;

private:
    void initHandlers();
    void initWords();
    SmartObject<Object> parseKeywordStatement(const Token& keyword);
    SmartObject<Object> parseModifiedDeclaration(const Token& modifier);
    SmartObject<Object> parseNameStatement(const Token& name);
    SmartObject<Object> parseCallOrArrayStatement(const Token& name);
    // A word that would end the file's own block is kept as an unknown
    // statement of its line instead.
    SmartObject<Object> keepAtFileLevel(SmartObject<Object> result);

    // Tokens and lines.
    static bool isOp(const Token& token, int id) { return token.isOperator(static_cast<uint32_t>(id)); }
    static bool isKw(const Token& token, int id) { return token.isKeyword(static_cast<uint32_t>(id)); }
    bool isName(const Token& token) const;
    bool isConstantToken(const Token& token) const;
    bool startsLineAt(int bufferIndex) const;
    bool isNextStatementLine();
    // Gives the token back and answers true when it ends the statement or
    // the list being read.
    bool isStatementEnd(const Token& token);
    bool isTerminator(const Token& token) const;
    void pushTerminators(const Token& terminators);
    void popTerminators();
    Token readStatementTokens(const Token& first);
    Token readLineTokens();
    void resetToStatementStart();
    void giveBack(const Token& token);
    Token joinMember(const Token& left, const Token& op);
    Token readBracketedMember(const Token& open);
    Token keywordToken(int id) const;
    Token operatorToken(int id) const;
    Token numberToken(const char* text);

    // Comments met while a statement is read wait for it to be attached.
    void attachComment(const Token& comment);
    void flushDeferredComments();

    // Expressions.
    SmartObject<ExpressionC> makeSuffixCast(ExpressionC* expression, const Token& typeChar);
    SmartObject<ExpressionC> makeNot(ExpressionC* expression);
    SmartObject<ExpressionC> makeArrayIdentifier(CallExpressionC* call);
    SmartObject<ExpressionC> rebaseOnObject(ExpressionC* object, ExpressionC* expression);
    SmartObject<ExpressionC> parseBinaryRest(ExpressionC* operand, const Token& first, int mark);

    // Blocks.
    void parseIfBody(IfConditionalC* branch);
    void parseBodyOf(ObjectBlock* block);
    void readSingleStatementInto(ObjectBlock* block);
    // A new model node with the file's dictionary.
    template <class T>
    SmartObject<T> node() {
        SmartObject<T> made = makeObject<T>();
        made->setDictionary(m_dictionary);
        return made;
    }

    std::vector<Token> m_deferredComments;
    int m_statementStart;
    int m_depth;
};

void registerParserVBClasses();
