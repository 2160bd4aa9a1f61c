#include "text/ParserText.h"

LARK_IMPLEMENT_CLASS(ParserText, TextParser)

// New lines are passed over without ending the run; the first other token
// ends it, and the call that meets it reads to the end of the input.
SmartObject<Object> ParserText::parseObject() {
    bool otherRead = false;
    while (m_tokenParser && m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) continue;
        if (token.isCommentType()) {
            if (!otherRead) return makeComment(token);
            continue;
        }
        otherRead = true;
    }
    return SmartObject<Object>();
}

bool ParserText::addObject(Object* object) {
    if (m_block) m_block->add(object);
    return false;
}

SmartObject<Object> ParserText::makeComment(const Token& token) {
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(token);
    return SmartObject<Object>(comment.get());
}

void registerParserTextClass() {
    ParserText::s_class.setElementsPerBlock(0);
    ParserText::registerClass();
}
