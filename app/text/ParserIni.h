// Configuration files in the INI style, read from the plain-text
// tokenizer's tokens into sections, "name = value" entries and other lines.
#pragma once

#include "text/TextParser.h"

class ParserIni : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserIni)
public:
    // Operator ids of the plain-text dictionary.
    static constexpr uint32_t kOpenBracket = 48;
    static constexpr uint32_t kCloseBracket = 51;
    static constexpr uint32_t kEquals = 39;

    ParserIni() {}

    // A section, an entry, another line, or none at the end or at the "["
    // that ends the section being read.
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;

private:
    SmartObject<Object> parseSection();
    SmartObject<Object> parseLine(const Token& first);
    SmartObject<Object> makeLine(const Token& text);
    // Reads up to the end of the line; the text from the buffered token at
    // start on, as written (none when nothing is left on the line).
    Token readRestOfLine(int start);
};

void registerParserIniClass();
