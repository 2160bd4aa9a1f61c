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

// The name is the text between the brackets as written ("[core.editor]").
SmartObject<Object> ParserIni::parseSection() {
    int start = m_buffer->m_position;
    int last = start;
    nextToken();
    while (!isNextTokenFirstOnLine()) {
        if (nextToken().isOperator(kCloseBracket)) break;
        last = m_buffer->m_position - 1;
    }
    SmartObject<ObjectNamedBlock> section = makeObject<ObjectNamedBlock>();
    section->setDictionary(m_dictionary);
    section->m_name = bufferedSourceText(start, last);
    section->m_lineFirst = m_tokenParser ? m_tokenParser->m_line : -1;
    return SmartObject<Object>(section.get());
}

// The token after the first is taken even from the next line: a lone word
// on a line joins the line that follows it. Values and other lines keep
// their text as written ("1.2", "/usr/include").
SmartObject<Object> ParserIni::parseLine(const Token& first) {
    int start = m_buffer->m_position - 1;
    Token next = nextToken();
    if (next.isOperator(kEquals)) {
        SmartObject<ObjectTokenProp> entry = makeObject<ObjectTokenProp>();
        entry->setToken(m_dictionary, first);
        entry->m_value = readRestOfLine(m_buffer->m_position);
        return SmartObject<Object>(entry.get());
    }
    if (!next.isValid()) return makeLine(first);
    return makeLine(readRestOfLine(start));
}

SmartObject<Object> ParserIni::makeLine(const Token& text) {
    SmartObject<ObjectTokenArray> line = makeObject<ObjectTokenArray>();
    line->setToken(m_dictionary, text);
    return SmartObject<Object>(line.get());
}

Token ParserIni::readRestOfLine(int start) {
    while (!isNextTokenFirstOnLine()) nextToken();
    return bufferedSourceText(start, m_buffer->m_position - 1);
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
