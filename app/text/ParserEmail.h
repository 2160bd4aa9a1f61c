// The header section of a mail message read into one name = value property
// per known header field, in the order of the message. Folded lines join
// their field; the body is not parsed.
#pragma once

#include "text/TextParser.h"
#include "text/TokenizerEmail.h"

class ParserEmail : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserEmail)
public:
    static constexpr uint32_t kColon = 32;
    static constexpr uint32_t kPoint = 25;

    ParserEmail();
    ~ParserEmail() override;

    SmartObject<Object> parse() override;
    // The next header field, or none where the headers end.
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;
    // A number, a point and the token after them become one number group.
    Token translateToken(const Token& token) override;

    void initHandlers();
    SmartObject<Object> parseHeader(const Token& name, TokenHandler handler);
    // The value's tokens up to a blank line or a line that begins, in its
    // first column, with a known header name.
    Token readHeaderValue();
    // The handler of every header field: it makes no object of its own.
    SmartObject<Object> parseAnyHeader() { return SmartObject<Object>(); }

    SmartObject<ObjectFileBlock> m_document;
    TokenHandlerMap m_handlers;
};

void registerParserEmailClass();
