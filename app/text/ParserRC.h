// Resource scripts cut into statements, preprocessor lines, comments and
// named blocks (a resource header followed by BEGIN ... END), nested as the
// script nests them. Resources themselves are not modelled: each statement
// keeps its tokens, white space included.
#pragma once

#include "text/TextParser.h"
#include "text/TokenizerRC.h"

class ParserRC : public TextParser {
    LARK_DECLARE_CLASS(ParserRC)
public:
    ParserRC() {}

    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;

    // A BEGIN or END marker for a line of that keyword alone, else a statement.
    SmartObject<Object> makeStatement(TokenArray* line);
    SmartObject<Object> makeNamedBlock(TokenArray* line);
    // The directive and the rest of its line; the new line is consumed.
    SmartObject<Object> makePreprocessorLine(const Token& word);
    SmartObject<Object> makeComment(const Token& token);
    // Drops the BEGIN marker after the header and reads the block's content.
    void parseNamedBlock(ObjectNamedBlock* block);

private:
    // The first token after a run of new lines; invalid when the input ends.
    Token skipNewLines();
    // True when the identifier starts a new statement: the next token is a
    // keyword and the line does not end in an operator.
    bool startsStatement(const Token& token, TokenArray* line);
};

// Enters TokenizerRC, NestedTokenizerRC and ParserRC.
void registerParserRCClasses();
