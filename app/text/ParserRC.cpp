#include "text/ParserRC.h"

#include "codemodel/Expressions.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"

LARK_IMPLEMENT_CLASS(ParserRC, TextParser)

namespace {

// The words that continue a resource's header on the lines after its name
// and type: "IDD_X DIALOG 0, 0, 10, 10" then "STYLE ...", "CAPTION ...";
// "1 VERSIONINFO" then "FILEVERSION ...". Those that are no keywords of the
// table are matched by their text.
// CAPTION, FONT, LANGUAGE, STYLE, MENU, FILEFLAGS, FILEFLAGSMASK, FILEOS,
// FILESUBTYPE, FILETYPE, FILEVERSION, PRODUCTVERSION (ids of RCKeywords).
const uint32_t s_optionKeywords[] = {15, 31, 32, 45, 35, 25, 26, 27, 28, 29, 30, 39};
const char* const s_optionWords[] = {"EXSTYLE", "CLASS", "CHARACTERISTICS", "VERSION"};

// Blanks at the end of a statement are layout, not part of it.
void trimBlanks(TokenArray* line) {
    while (line->size() > 0 && line->get(line->size() - 1).isWhiteSpace()) line->removeLast();
}

}  // namespace

bool ParserRC::isHeaderOption(const Token& token) const {
    if (token.isKeyword()) {
        for (uint32_t id : s_optionKeywords)
            if (token.isKeyword(id)) return true;
        return false;
    }
    if (!token.isIdentifier() || !m_dictionary) return false;
    String text = m_dictionary->toString(token);
    for (const char* word : s_optionWords)
        if (text.equals(String::borrowConstant(word))) return true;
    return false;
}

// A line that starts with an operator, or follows one, goes on with the
// statement ("BS_PUSHBUTTON |" then "WS_TABSTOP"); so does a header option
// after a header that is not an option itself.
bool ParserRC::continuesStatement(const Token& token, TokenArray* line) const {
    if (line->size() == 0) return true;
    if (token.isOperator() || line->get(line->size() - 1).isOperator()) return true;
    return isHeaderOption(token) && !isHeaderOption(line->get(0));
}

// Reads raw tokens into a statement: it runs to its line end, and on
// while the next line continues it; BEGIN and END stand alone. A token that
// starts the next object is stepped back over.
SmartObject<Object> ParserRC::parseObject() {
    if (!m_tokenParser) return SmartObject<Object>();
    SmartObject<TokenArray> line = makeObject<TokenArray>();
    bool lineStart = true;
    while (m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) {
            lineStart = true;
            continue;
        }
        if (token.isWhiteSpace()) {
            // The indent of a line is layout; blanks inside a line are kept.
            if (!lineStart && line->size() > 0) line->add(token);
            continue;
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
        if (token.isPreKeyword()) {
            if (!hasTokens) return makePreprocessorLine(token);
            m_tokenParser->unreadToken();
            return makeStatement(line);
        }
        if (token.isCommentType()) {
            if (!hasTokens) return makeComment(token);
            continue;
        }
        if (lineStart && hasTokens) {
            if (!continuesStatement(token, line)) {
                m_tokenParser->unreadToken();
                return makeStatement(line);
            }
            line->add(m_dictionary->getWhiteSpaceTokenOfChars(" ", 1));
        }
        lineStart = false;
        line->add(token);
    }
    if (line->size() > 0) return makeStatement(line);
    return SmartObject<Object>();
}

// The statement's tokens show as written.
SmartObject<Object> ParserRC::makeStatement(TokenArray* line) {
    SmartObject<StatementC> statement;
    trimBlanks(line);
    if (line->size() == 1 && line->get(0).isKeyword(RCKeywords::kBegin)) {
        statement = makeObject<BlockStartC>().get();
    } else if (line->size() == 1 && line->get(0).isKeyword(RCKeywords::kEnd)) {
        statement = makeObject<BlockEndC>().get();
    } else {
        SmartObject<UnknownExpressionC> expression = makeObject<UnknownExpressionC>();
        if (line->size() > 1) line->setType(kSourceTextGroup);
        expression->setTokens(m_dictionary, line);
        return SmartObject<Object>(expression.get());
    }
    statement->setDictionary(m_dictionary);
    return SmartObject<Object>(statement.get());
}

SmartObject<Object> ParserRC::makeNamedBlock(TokenArray* line) {
    SmartObject<ObjectNamedBlock> block = makeObject<ObjectNamedBlock>();
    block->setDictionary(m_dictionary);
    trimBlanks(line);
    block->m_name = line->size() == 1 ? line->get(0) : m_dictionary->addTokenGroup(line, kSourceTextGroup);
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
        if (rest->size() > 0 || !token.isWhiteSpace()) rest->add(token);
    }
    trimBlanks(rest);
    directive->setTokens(m_dictionary, rest);
    directive->m_tokens.setGroupType(kSourceTextGroup);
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
