// The bases of every text parser. Parser is what the parse action creates
// by name and asks to parse; TextParser drives a recursive descent over the
// token readers, building a tree of blocks under a root named after the
// file; BufferedTextParser reads significant tokens through a buffer so a
// statement can be re-read from its mark. TokenHandlerMap dispatches a
// statement on its leading keyword.
#pragma once

#include <unordered_map>

#include "codemodel/ObjectTokenized.h"
#include "text/TokenParser.h"
#include "token/Tokenizer.h"

class DataFile;

class Parser : public CodeObject {
    LARK_DECLARE_CLASS(Parser)
public:
    Parser() : m_tokenizeObject(nullptr), m_dataFile(nullptr) {}

    // The tree of the text; none here.
    virtual SmartObject<Object> parse() { return SmartObject<Object>(); }

    TokenizeObject* m_tokenizeObject;  // not owned
    DataFile* m_dataFile;              // not owned
    String m_name;
};

class TextParser : public Parser {
    LARK_DECLARE_CLASS(TextParser)
public:
    // Blocks nest at most this deep; a deeper block is left empty and its
    // content goes to the enclosing block, so no input can exhaust the stack.
    static constexpr int kMaxNesting = 1024;
    // ObjectBlock::m_endState of a block that ended without its closing element.
    static constexpr int32_t kEndedOpen = 2;
    // The group type of a value's text as written: a string of its parts,
    // shown without blanks between them.
    static constexpr uint8_t kSourceTextGroup = tokenGroupString;

    TextParser();
    explicit TextParser(TokenDictionary* dictionary);
    TextParser(TokenDictionary* dictionary, TokenArray* tokens);
    // A sub-parser on the same stream, root and current block.
    TextParser(const TextParser& other);
    TextParser& operator=(const TextParser&) = delete;
    ~TextParser() override;

    // Parses m_tokenizeObject into a root block named m_name; none without
    // a tokenized text.
    SmartObject<Object> parse() override;
    virtual void createTokenParsers() {}
    virtual void setSource(TokenizeObject* source);
    virtual void createComment(const Token& token);
    // The next object of the text, or none at the end.
    virtual SmartObject<Object> parseObject() { return SmartObject<Object>(); }
    // Takes the object into the current block; true when it closes the block.
    virtual bool addObject(Object*) { return false; }

    SmartObject<Object> parseFileBlock(const String& name);
    void setTokenArray(TokenArray* tokens);
    void parseDocument(ObjectBlock* block);
    void parseBlock(ObjectBlock* block);
    void pushBlock(ObjectBlock* block);
    void popBlock();
    SmartObject<Object> parseObjectSkippingComments();
    void readLineComment(const Token& token);
    // The raw tokens from first up to (not including) end as the text
    // shows them: blanks as written, trimmed unless asked not to, line ends
    // left out unless kept.
    Token sourceText(int32_t first, int32_t end, bool keepLineEnds = false, bool trim = true) const;
    // The same text with its line ends, made without copying: a group that
    // shares the raw tokens (TokenArray::shareRange). For parsers that keep
    // the text of nearly every node, which would otherwise hold the file's
    // tokens twice.
    Token sharedSourceText(int32_t first, int32_t end, bool trim = true) const;
    // Blocks open around the current one, sub-parsers' parents included.
    int getNestingDepth() const { return m_nOuterDepth + m_blockStack.size(); }

    SmartObject<TokenDictionary> m_dictionary;
    SmartObject<TokenParser> m_tokenParser;
    int32_t m_statementLine;
    SmartObject<ObjectFileBlock> m_root;
    SmartObject<ObjectBlock> m_block;
    ObjectGroup m_blockStack;
    SmartObject<Object> m_pendingEnd;

private:
    // Narrows first..end to the raw tokens, less the blanks at its ends
    // when trimmed; the raw tokens, or null when nothing is left.
    TokenArray* sourceRun(int32_t& first, int32_t& end, bool trim) const;

    int32_t m_nOuterDepth;
};

class BufferedTextParser : public TextParser {
    LARK_DECLARE_CLASS(BufferedTextParser)
public:
    static constexpr int kKeepTokens = 100;

    BufferedTextParser() {}
    BufferedTextParser(TokenDictionary* dictionary, TokenArray* tokens);
    // A sub-parser that also shares the buffer and the skip parser.
    BufferedTextParser(const BufferedTextParser& other);
    BufferedTextParser& operator=(const BufferedTextParser&) = delete;
    ~BufferedTextParser() override;

    void createTokenParsers() override;
    // Applied once to each token entering the buffer.
    virtual Token translateToken(const Token& token) { return token; }

    Token nextToken() { return readToken(true); }
    Token readToken(bool handleComments);
    Token peekToken();
    bool hasMoreTokens();
    bool isNextTokenFirstOnLine();
    bool isFirstTokenOfStatement() const;
    void backUp(int n) { m_buffer->backUp(n); }
    void pushBackToken(const Token& token);
    void removeTokens(int n);
    void resetToMark() { m_buffer->resetToMark(); }
    void commitTokens();
    // Drops what the buffer holds and goes on reading at the raw token
    // rawEnd: the tokens up to it are read past unparsed.
    void skipRawTo(int32_t rawEnd);
    // The buffered tokens from..to (buffer indices) as written in the text.
    Token bufferedSourceText(int from, int to) const;
    // The token just read follows the one before it with nothing between.
    bool touchesPrevious() const;
    // The next token follows the one just read with nothing between.
    bool nextTouches();

    SmartObject<BufferedTokenParser> m_buffer;
    SmartObject<SkipWhiteSpaceTokenParser> m_skipParser;

private:
    Token handleComments(Token token);
};

// A parser's member function that parses one statement.
using TokenHandler = SmartObject<Object> (TextParser::*)();

struct TokenHandlerRequest {
    uint32_t m_id;
    SmartObject<Object> m_result;
};

class TokenHandlerMap {
public:
    TokenHandlerMap() : m_owner(nullptr), m_handlers(new std::unordered_map<uint32_t, TokenHandler>) {}
    ~TokenHandlerMap() { delete m_handlers; }
    TokenHandlerMap(const TokenHandlerMap&) = delete;
    TokenHandlerMap& operator=(const TokenHandlerMap&) = delete;

    void put(uint32_t id, TokenHandler handler) { (*m_handlers)[id] = handler; }
    // A handler of a parser class derived from TextParser.
    template <class P>
    void put(uint32_t id, SmartObject<Object> (P::*handler)()) {
        put(id, static_cast<TokenHandler>(handler));
    }
    TokenHandler getHandler(uint32_t id) const;
    // Calls the id's handler on the owner into the request's result.
    bool dispatch(TokenHandlerRequest& request) const;

    TextParser* m_owner;  // not owned

private:
    std::unordered_map<uint32_t, TokenHandler>* m_handlers;
};

// Enters the token readers, then Parser, TextParser and BufferedTextParser.
void registerParserFrameworkClasses();
