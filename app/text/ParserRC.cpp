#include "text/ParserRC.h"

#include "codemodel/Expressions.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"

LARK_IMPLEMENT_CLASS(ParserRC, TextParser)

Token ParserRC::skipNewLines() {
    while (m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (!token.isNewLine()) return token;
    }
    return Token();
}

bool ParserRC::startsStatement(const Token& token, TokenArray* line) {
    if (line->size() == 0 || !token.isIdentifier()) return false;
    if (line->get(line->size() - 1).isOperator()) return false;
    return m_tokenParser->peekToken().isKeyword();
}

// Reads raw tokens into a line and decides, token by token, where the
// object ends; a token that starts the next object is stepped back over.
SmartObject<Object> ParserRC::parseObject() {
    if (!m_tokenParser) return SmartObject<Object>();
    SmartObject<TokenArray> line = makeObject<TokenArray>();
    while (m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) {
            token = skipNewLines();
            if (!token.isValid()) break;
        }
        bool hasTokens = line->size() > 0;
        if (token.isKeyword(RCKeywords::kBegin) || token.isKeyword(RCKeywords::kEnd)) {
            if (hasTokens) {
                m_tokenParser->unreadToken();
                return token.isKeyword(RCKeywords::kBegin) ? makeNamedBlock(line) : makeStatement(line);
            }
            line->add(token);
            return makeStatement(line);
        }
        if (token.isKeyword()) {
            if (hasTokens && !line->get(0).isIdentifier()) {
                m_tokenParser->unreadToken();
                return makeStatement(line);
            }
        } else if (token.isPreKeyword()) {
            if (!hasTokens) return makePreprocessorLine(token);
            m_tokenParser->unreadToken();
            return makeStatement(line);
        } else if (token.isCommentType()) {
            if (!hasTokens) return makeComment(token);
            continue;
        } else if (startsStatement(token, line)) {
            m_tokenParser->unreadToken();
            return makeStatement(line);
        }
        line->add(token);
    }
    if (line->size() > 0) return makeStatement(line);
    return SmartObject<Object>();
}

SmartObject<Object> ParserRC::makeStatement(TokenArray* line) {
    SmartObject<StatementC> statement;
    if (line->size() == 1 && line->get(0).isKeyword(RCKeywords::kBegin)) {
        statement = makeObject<BlockStartC>().get();
    } else if (line->size() == 1 && line->get(0).isKeyword(RCKeywords::kEnd)) {
        statement = makeObject<BlockEndC>().get();
    } else {
        SmartObject<UnknownExpressionC> expression = makeObject<UnknownExpressionC>();
        expression->setTokens(m_dictionary, line);
        return SmartObject<Object>(expression.get());
    }
    statement->setDictionary(m_dictionary);
    return SmartObject<Object>(statement.get());
}

SmartObject<Object> ParserRC::makeNamedBlock(TokenArray* line) {
    SmartObject<ObjectNamedBlock> block = makeObject<ObjectNamedBlock>();
    block->setDictionary(m_dictionary);
    block->m_name = m_dictionary->addTokenGroup(line, 0);
    block->m_lineFirst = m_tokenParser->m_line;
    return SmartObject<Object>(block.get());
}

SmartObject<Object> ParserRC::makePreprocessorLine(const Token& word) {
    SmartObject<UnknownPre> directive = makeObject<UnknownPre>();
    directive->m_preKeyword = word;
    SmartObject<TokenArray> rest = makeObject<TokenArray>();
    while (m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) break;
        rest->add(token);
    }
    directive->setTokens(m_dictionary, rest);
    return SmartObject<Object>(directive.get());
}

SmartObject<Object> ParserRC::makeComment(const Token& token) {
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(token);
    return SmartObject<Object>(comment.get());
}

void ParserRC::parseNamedBlock(ObjectNamedBlock* block) {
    SmartObject<Object> begin = parseObjectSkippingComments();
    if (begin) parseBlock(block);
}

bool ParserRC::addObject(Object* object) {
    if (!m_block) return false;
    if (BlockEndC::s_class.isKindOf(object)) return true;
    m_block->add(object);
    if (ObjectNamedBlock::s_class.isKindOf(object)) {
        parseNamedBlock(static_cast<ObjectNamedBlock*>(object));
    } else if (BlockStartC::s_class.isKindOf(object)) {
        // A BEGIN without a header: its content goes to the same block, a level deeper.
        parseBlock(m_block);
    }
    return false;
}

void registerParserRCClasses() {
    TokenizerRC::s_class.setElementsPerBlock(4);
    NestedTokenizerRC::s_class.setElementsPerBlock(4);
    RCKeywords::s_class.setElementsPerBlock(4);
    RCOperators::s_class.setElementsPerBlock(4);
    ParserRC::s_class.setElementsPerBlock(0);
    TokenizerRC::registerClass();
    NestedTokenizerRC::registerClass();
    ParserRC::registerClass();
}
