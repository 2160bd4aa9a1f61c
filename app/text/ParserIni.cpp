#include "text/ParserIni.h"

LARK_IMPLEMENT_CLASS(ParserIni, BufferedTextParser)

SmartObject<Object> ParserIni::parseObject() {
    if (!hasMoreTokens()) return SmartObject<Object>();
    Token token = nextToken();
    if (!token.isOperator(kOpenBracket)) return parseLine(token);
    if (m_block.get() != m_root.get()) {
        // A new section head ends the section; the root reads it again.
        backUp(1);
        return SmartObject<Object>();
    }
    return parseSection();
}

SmartObject<Object> ParserIni::parseSection() {
    TokenGroup name;
    name.add(nextToken());
    while (!isNextTokenFirstOnLine()) {
        Token token = nextToken();
        if (token.isOperator(kCloseBracket)) break;
        name.add(token);
    }
    name.compact();
    SmartObject<ObjectNamedBlock> section = makeObject<ObjectNamedBlock>();
    section->setDictionary(m_dictionary);
    section->m_name = name;
    section->m_lineFirst = m_tokenParser ? m_tokenParser->m_line : -1;
    return SmartObject<Object>(section.get());
}

// The token after the first is taken even from the next line: a lone word
// on a line joins the line that follows it.
SmartObject<Object> ParserIni::parseLine(const Token& first) {
    Token next = nextToken();
    if (next.isOperator(kEquals)) {
        SmartObject<ObjectTokenProp> entry = makeObject<ObjectTokenProp>();
        entry->setToken(m_dictionary, first);
        entry->m_value = readRestOfLine();
        return SmartObject<Object>(entry.get());
    }
    TokenGroup tokens;
    tokens.add(first);
    if (next.isValid()) tokens.add(next);
    TokenGroup rest = readRestOfLine();
    for (int i = 0; i < rest.getCount(); i++) tokens.add(rest.get(i));
    tokens.compact();
    SmartObject<ObjectTokenArray> line = makeObject<ObjectTokenArray>();
    line->setToken(m_dictionary, tokens);
    return SmartObject<Object>(line.get());
}

TokenGroup ParserIni::readRestOfLine() {
    TokenGroup tokens;
    while (!isNextTokenFirstOnLine()) tokens.add(nextToken());
    tokens.compact();
    return tokens;
}

bool ParserIni::addObject(Object* object) {
    if (!m_block) return false;
    m_block->add(object);
    if (ObjectBlock::s_class.isKindOf(object)) parseBlock(static_cast<ObjectBlock*>(object));
    return false;
}

void registerParserIniClass() {
    ParserIni::s_class.setElementsPerBlock(0);
    ParserIni::registerClass();
}
