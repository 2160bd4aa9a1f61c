// A tokenized text read for its leading comments: the document is the run
// of comment tokens at the start of the text, one comment object each.
#pragma once

#include "text/TextParser.h"

class ParserText : public TextParser {
    LARK_DECLARE_CLASS(ParserText)
public:
    ParserText() {}

    // The next leading comment, or none once another token is met.
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;
    SmartObject<Object> makeComment(const Token& token);
};

void registerParserTextClass();
