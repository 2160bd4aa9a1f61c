/*
 * Turns the header section of a mail message into a flat document of name and value properties.
 * parse prepares the document and source, and parseObject then yields one field per call until
 * something other than a known header name with a colon ends the section. A field goes through its
 * handler first and becomes a plain property if the handler makes nothing. readHeaderValue and
 * translateToken both read m_skipParser directly, so a token either of them reads too far must be
 * given back.
 */
#include "text/ParserEmail.h"

LARK_IMPLEMENT_CLASS(ParserEmail, BufferedTextParser)

ParserEmail::ParserEmail() {
    m_handlers.m_owner = this;
    initHandlers();
}

ParserEmail::~ParserEmail() { m_document = nullptr; }

void ParserEmail::initHandlers() {
    // Every header starts with the handler that makes nothing, which sends it to the plain
    // property in parseHeader.
    for (uint32_t id = 1; id <= EmailTokenDictionary::kLastHeaderId; id++) m_handlers.put(id, &ParserEmail::parseAnyHeader);
}

SmartObject<Object> ParserEmail::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    m_document = makeObject<ObjectFileBlock>();
    m_root = m_document;
    m_document->setDictionary(m_dictionary);
    m_document->setName(m_name);
    parseDocument(m_document);
    m_document->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(m_document.get());
}

SmartObject<Object> ParserEmail::parseObject() {
    commitTokens();
    if (!hasMoreTokens()) return SmartObject<Object>();
    Token name = nextToken();
    if (!name.isKeyword()) return SmartObject<Object>();
    if (!hasMoreTokens()) return SmartObject<Object>();
    // The table's spelling, not the message's.
    Token keyword(name.id() & Token::kKeywordIdMask, tokenKeyword);
    return parseHeader(keyword, m_handlers.getHandler(keyword.id()));
}

SmartObject<Object> ParserEmail::parseHeader(const Token& name, TokenHandler handler) {
    if (!nextToken().isOperator(kColon)) {
        // Without a colon the word is no header; the token after it is given back and the empty
        // result ends the fields.
        backUp(1);
        return SmartObject<Object>();
    }
    if (handler) {
        if (SmartObject<Object> made = (this->*handler)()) return made;
    }
    SmartObject<ObjectTokenProp> field = makeObject<ObjectTokenProp>();
    field->setToken(m_dictionary, name);
    field->m_value = readHeaderValue();
    return SmartObject<Object>(field.get());
}

// The value as written ("alice@example.org"); a folded value is unfolded.
Token ParserEmail::readHeaderValue() {
    using Skip = SkipWhiteSpaceTokenParser;
    // Token indexes, with end exclusive: a value of tokens 10 to 13 gives first 10 and end 14. A
    // first of -1 means an empty value.
    int32_t first = -1;
    int32_t end = -1;
    while (m_skipParser->hasMoreTokens()) {
        Token token = m_skipParser->nextToken();
        uint8_t skipped = m_skipParser->m_skipped;
        if ((skipped & Skip::kSkippedNewLine) && !(skipped & Skip::kSkippedContinuation)) {
            bool blankLine = skipped & Skip::kSkippedBlankLine;
            // An indented line, or one starting with an unknown name, stays part of the value.
            bool headerInFirstColumn = !(skipped & Skip::kSkippedWhiteSpace) && token.isKeyword();
            if (blankLine || headerInFirstColumn) {
                // Given back so that parseObject finds the next header's name.
                m_skipParser->unreadToken();
                break;
            }
        }
        if (first < 0) first = m_skipParser->getLastIndex();
        end = m_skipParser->getLastIndex() + 1;
    }
    return first < 0 ? Token() : sourceText(first, end);
}

Token ParserEmail::translateToken(const Token& token) {
    if (m_skipParser->isAtLineEnd() || !token.isNumber()) return token;
    Token next = m_skipParser->nextToken();
    if (!next.isOperator(kPoint)) {
        if (next.isValid()) m_skipParser->unreadToken();
        return token;
    }
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    group->add(token);
    group->add(next);
    // In "1.0" this is the 0. At the end of the text the group keeps just the number and the
    // point.
    Token after = m_skipParser->nextToken();
    if (after.isValid()) group->add(after);
    return m_dictionary->addTokenGroup(group, tokenGroupNumber);
}

bool ParserEmail::addObject(Object* object) {
    if (m_block) m_block->add(object);
    return false;
}

void registerParserEmailClass() {
    ParserEmail::s_class.setElementsPerBlock(0);
    ParserEmail::registerClass();
}
