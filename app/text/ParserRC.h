// Resource scripts cut into statements, preprocessor lines, comments and
// named blocks (a resource header followed by BEGIN ... END), nested as the
// script nests them: one node per resource statement, its header lines
// (STYLE, CAPTION, FILEVERSION ...) included. Resources themselves are not
// modelled: each statement keeps its tokens, blanks included, and shows
// them as written.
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
    // STYLE, CAPTION, FILEVERSION and the other words that go on with a
    // resource's header on a line of their own.
    bool isHeaderOption(const Token& token) const;
    // Whether the first token of a line goes on with the statement so far.
    bool continuesStatement(const Token& token, TokenArray* line) const;
};

// Enters TokenizerRC, NestedTokenizerRC and ParserRC.
void registerParserRCClasses();
