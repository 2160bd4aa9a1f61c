/*
 * Turns one preprocessor line into a directive object, and the body of an inline assembler block
 * into a list of statements. Constructing a ParserPre already consumes the line: it takes back
 * what the parent read ahead, collects raw tokens up to the line's end and makes that array its
 * own input, so parseDirective and its helpers work on this line alone. parseDirective picks a
 * helper by keyword, then stamps the keyword and source tokens on the result. ParserAsmC instead
 * reads from the running stream, where line ends separate the statements and "}" closes the block.
 */
#include "langs/c/ParserPre.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "langs/c/ParserMainC.h"

LARK_IMPLEMENT_CLASS(ParserPre, ParserC)
LARK_IMPLEMENT_CLASS(ParserAsmC, ParserC)

// ---------------------------------------------------------------------------
// Directives

ParserPre::ParserPre(const ParserC& parent) : ParserC(parent) {
    TokenParser* raw = m_tokenParser;
    // Tokens the parent read ahead of the directive's keyword are put back
    // into the raw stream, so that the line is read whole from there.
    if (m_buffer && m_buffer->m_position < m_buffer->size()) {
        BufferedTokenParser::Source next = m_buffer->getSource(m_buffer->m_position);
        // The source's first number is a position in the raw stream. With the raw stream at 12 and
        // the next unread buffered token from 9, the stream backs up 3, and the unread tokens
        // leave the buffer so that they don't come out a second time.
        if (raw && next.first >= 0 && next.first <= raw->m_position) {
            raw->backUp(raw->m_position - next.first);
            m_buffer->removeTokens(m_buffer->size() - m_buffer->m_position);
        }
    }
    if (m_skipParser && m_skipParser->m_current.isValid() && raw && m_skipParser->m_currentIndex >= 0 &&
        m_skipParser->m_currentIndex <= raw->m_position) {
        raw->backUp(raw->m_position - m_skipParser->m_currentIndex);
        // The token looked ahead at will now be read again from the raw stream, so it must not
        // stay here as well.
        m_skipParser->m_current = Token();
        m_skipParser->m_currentIndex = -1;
    }
    m_line = makeObject<TokenArray>();
    readDirectiveLine(raw);
    // Root and block are held over the switch to the line's tokens and put back after it, so the
    // directive keeps the parent's context whatever setTokenArray does to them.
    SmartObject<ObjectFileBlock> root = m_root;
    SmartObject<ObjectBlock> block = m_block;
    setTokenArray(m_line);
    m_root = root;
    m_block = block;
}

// Fills m_line up to the newline, which is consumed but not stored. Continued lines are joined,
// and operands of "##" are folded into groups here, before any directive is parsed.
void ParserPre::readDirectiveLine(TokenParser* raw) {
    while (raw && raw->hasMoreTokens()) {
        Token t = raw->nextToken();
        if (t.isNewLine()) break;
        // A block comment that runs over lines is a blank of the directive,
        // which goes on after it to the end of the line where it ends.
        if (t.isType(tokenCommentStart)) {
            skipCommentLines(raw);
            m_commentOverLines = true;
            continue;
        }
        if (t.isLineContinuation()) {
            // Taking the newline along with the continuation mark keeps the loop from ending, so
            // the next physical line joins this one.
            if (raw->hasMoreTokens() && raw->peekToken().isNewLine()) raw->nextToken();
            continue;
        }
        if (t.isOperator(OperatorId::kHashHash)) {
            Token next;
            while (raw->hasMoreTokens()) {
                next = raw->nextToken();
                if (!next.isWhiteSpace()) break;
            }
            if (next.isNewLine()) {
                // A "##" with nothing after it on the line is dropped. The newline goes back so
                // that the outer loop sees it and stops there.
                raw->unreadToken();
                continue;
            }
            if (!next.isValid() || next.isWhiteSpace()) continue;
            while (m_line->size() > 0 && m_line->getLast().isWhiteSpace()) m_line->removeLast();
            Token last = m_line->size() > 0 ? m_line->getLast() : Token();
            // A chain grows one group: "a##b##c" first makes [a ## b], then "##" and "c" are added
            // to that same group rather than nesting it in a new one.
            if (last.isGroupType(tokenPreConcatinate)) {
                last.getTokenGroup()->add(t);
                last.getTokenGroup()->add(next);
                continue;
            }
            SmartObject<TokenArray> joined = makeObject<TokenArray>();
            // An operator is no left operand and stays in the line: "(##x" gives "(" followed by
            // the group [## x].
            if (last.isValid() && !last.isOperator()) {
                joined->add(last);
                m_line->removeLast();
            }
            joined->add(t);
            joined->add(next);
            m_line->add(m_dictionary->addTokenGroup(joined, tokenPreConcatinate));
            continue;
        }
        m_line->add(t);
    }
}

// Past the lines of a block comment whose start was just read.
void ParserPre::skipCommentLines(TokenParser* raw) {
    while (raw->hasMoreTokens())
        if (raw->nextToken().isType(tokenCommentEnd)) return;
}

// "# define": a lone "#" and the word after it. "#warning" is one token
// already, its message no part of the keyword.
static bool isLoneHash(TokenDictionary* dictionary, const Token& keyword) {
    return keyword.isPreString() && dictionary && dictionary->toString(keyword).trim().equals(String::borrowConstant("#"));
}

// Gives the keyword in its joined form, so "#" and "define" become the token for "#define". This
// takes the word off the line, so it must run before a helper reads the operands. A "#" with no
// word after it is returned unchanged and ends up in parseUnknown.
Token ParserPre::getPreKeyword(const Token& keyword) {
    if (!isLoneHash(m_dictionary, keyword)) return keyword;
    // The word alone: "# include <x>" is no template "include<x>".
    Token word = rawNext();
    if (!word.isValid()) return keyword;
    return m_dictionary->getPreToken(String("#") + m_dictionary->toString(word));
}

SmartObject<TokenArray> ParserPre::readRemainingTokens() {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    for (Token t = nextToken(); t.isValid(); t = nextToken()) tokens->add(t);
    return tokens;
}

SmartObject<PreprocessorC> ParserPre::parseDirective(const Token& given) {
    Token keyword = getPreKeyword(given);
    SmartObject<PreprocessorC> result;
    if (keyword.isPreKeyword(KeywordId::kPreDefine)) {
        result = parseDefine().get();
    } else if (keyword.isPreKeyword(KeywordId::kPreInclude)) {
        result = parseInclude().get();
    } else if (keyword.isPreKeyword(KeywordId::kPreIf) || keyword.isPreKeyword(KeywordId::kPreIfdef) ||
               keyword.isPreKeyword(KeywordId::kPreIfndef) || keyword.isPreKeyword(KeywordId::kPreElif) ||
               keyword.isPreKeyword(KeywordId::kPreElse)) {
        result = parseConditionalDirective(keyword).get();
    } else if (keyword.isPreKeyword(KeywordId::kPreEndif)) {
        result = makeObject<EndifPre>().get();
        result->setDictionary(m_dictionary);
    } else {
        result = parseUnknown().get();
    }
    result->m_preKeyword = keyword;
    // Needs the token as given, not the joined keyword, because only the former tells whether the
    // word is still among the line's tokens.
    Token source = sourceAfterKeyword(given);
    result->m_source = source;
    // The condition inside a conditional is a directive object of its own and gets the same source
    // tokens.
    if (auto* conditional = asKind<ConditionalPre>(result.get()); conditional && conditional->m_pre)
        conditional->m_pre->m_source = source;
    return result;
}

// The line's tokens after the keyword; a keyword written "# define" has
// its word among them, which is left out.
Token ParserPre::sourceAfterKeyword(const Token& given) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    int i = 0;
    if (isLoneHash(m_dictionary, given)) {
        while (i < m_line->size() && m_line->at(i).isWhiteSpace()) ++i;
        // Steps over the word itself: for " define X" the index goes from the blank to "define"
        // and then past it, leaving " X". On a line of blanks it ends beyond the size and the
        // group stays empty.
        ++i;
    }
    for (; i < m_line->size(); ++i) tokens->add(m_line->at(i));
    return m_dictionary->addTokenGroup(tokens, 0);
}

// Raw tokens of the line from the read position, white space included.
static Token nextRawOnLine(TokenParser* raw) {
    return raw && raw->hasMoreTokens() ? raw->nextToken() : Token();
}

SmartObject<DefinePre> ParserPre::parseDefine() {
    SmartObject<DefinePre> define = makeObject<DefinePre>();
    define->setDictionary(m_dictionary);
    Token name = rawNext();
    if (!name.isValid()) return define;
    define->setName(name);
    TokenParser* raw = m_tokenParser;
    // White space counts here: in "F(x)" the parenthesis touches the name and opens parameters,
    // while in "F (x)" the blank comes first, is put back, and "(x)" belongs to the body.
    Token after = nextRawOnLine(raw);
    if (after.isOperator(OperatorId::kOpenParen)) {
        SmartObject<TokenArray> params = makeObject<TokenArray>();
        if (readBalanced(OperatorId::kOpenParen, OperatorId::kCloseParen, params) && params->size() > 0)
            params->removeLast();
        // One token is passed as it is, while a longer list such as "a, b" goes in as a single
        // group, commas included. Empty parentheses add no parameter.
        if (params->size() == 1) define->addParam(params->get(0));
        else if (params->size() > 1) define->addParam(m_dictionary->addTokenGroup(params, 0));
    } else if (after.isValid() && raw) {
        raw->unreadToken();
    }
    SmartObject<DefineBlockPre> body = makeObject<DefineBlockPre>();
    body->setDictionary(m_dictionary);
    // The body is linked to its define both ways before it is parsed, and the main parser, built
    // from this one, then fills it from the rest of the line.
    body->m_parent = define.get();
    holdReference(define->m_defBlock, static_cast<ObjectBlockPre*>(body.get()));
    ParserMainC main(*this);
    main.parseBlock(body);
    body->compact();
    return define;
}

SmartObject<IncludePre> ParserPre::parseInclude() {
    SmartObject<IncludePre> include = makeObject<IncludePre>();
    include->setDictionary(m_dictionary);
    Token t = rawNext();
    if (t.isOperator(OperatorId::kLess)) {
        String text;
        // The name comes as several tokens and is glued back together, so "sys", "/", "types", "."
        // and "h" give "sys/types.h". The end of the line also stops the loop if ">" never comes.
        for (Token part = rawNext(); part.isValid() && !part.isOperator(OperatorId::kGreater); part = rawNext())
            text = text + m_dictionary->toString(part);
        include->setFileName(m_dictionary->getToken(text), true);
    } else if (t.isString()) {
        String text = m_dictionary->toString(t);
        // Drops the quotes at both ends. A text shorter than two characters can't hold both and is
        // kept whole.
        if (text.length() >= 2) text = text.substring(1, text.length() - 2);
        include->setFileName(m_dictionary->getToken(text), false);
    } else if (t.isValid()) {
        // A name given without quotes or angle brackets, such as a macro, is stored as its single
        // token, unexpanded.
        include->setFileName(t, false);
    }
    return include;
}

// Keeps the condition as plain tokens without evaluating it. "#elif" and "#else" both become an
// ElsePre, and the keyword stored on the condition tells them apart; for "#else" the token list is
// normally empty.
SmartObject<ConditionalPre> ParserPre::parseConditionalDirective(const Token& keyword) {
    SmartObject<UnknownPre> condition = makeObject<UnknownPre>();
    SmartObject<TokenArray> rest = makeObject<TokenArray>();
    for (Token t = rawNext(); t.isValid(); t = rawNext()) rest->add(t);
    condition->setTokens(m_dictionary, rest);
    condition->m_preKeyword = keyword;
    SmartObject<ConditionalPre> result;
    if (keyword.isPreKeyword(KeywordId::kPreElif) || keyword.isPreKeyword(KeywordId::kPreElse))
        result = makeObject<ElsePre>().get();
    else
        result = makeObject<IfPre>().get();
    result->setDictionary(m_dictionary);
    result->setPre(condition);
    return result;
}

SmartObject<UnknownPre> ParserPre::parseUnknown() {
    SmartObject<UnknownPre> unknown = makeObject<UnknownPre>();
    SmartObject<TokenArray> rest = makeObject<TokenArray>();
    for (Token t = rawNext(); t.isValid(); t = rawNext()) rest->add(t);
    unknown->setTokens(m_dictionary, rest);
    return unknown;
}

// ---------------------------------------------------------------------------
// Inline assembler

void ParserAsmC::readAsmComment(UnknownAsm* statement, const Token& first) {
    SmartObject<TokenArray> comment = makeObject<TokenArray>();
    if (first.isValid() && !first.isOperator(OperatorId::kSemicolon)) comment->add(first);
    // Reads from the source beneath the skipping parser, so that blanks within the comment text
    // are kept.
    TokenParser* raw = m_skipParser ? m_skipParser->getSource() : nullptr;
    while (raw && raw->hasMoreTokens()) {
        Token t = raw->nextToken();
        if (t.isNewLine()) {
            // The newline stays in the stream, as it belongs to the line structure and not to the
            // comment.
            raw->unreadToken();
            break;
        }
        comment->add(t);
    }
    statement->setComment(comment);
}

SmartObject<UnknownAsm> ParserAsmC::parseAsmStatement(const Token& first) {
    SmartObject<UnknownAsm> statement = makeObject<UnknownAsm>();
    statement->setDictionary(m_dictionary);
    // Keywords are let through because some instructions are spelled like one, as in "int 3".
    // Whatever else starts a line, a ";" for instance, makes the whole line a comment.
    if (!first.isIdentifier() && !first.isKeyword()) {
        readAsmComment(statement, first);
        return statement;
    }
    statement->m_name = first;
    // An instruction without operands, such as "ret", must stop here, or the next line's
    // instruction would be read as its operand.
    if (m_skipParser->isAtLineEnd()) return statement;
    SmartObject<TokenArray> operands = makeObject<TokenArray>();
    for (Token t = m_skipParser->nextToken(); t.isValid(); t = m_skipParser->nextToken()) {
        if (t.isOperator(OperatorId::kSemicolon)) {
            readAsmComment(statement, Token());
            break;
        }
        if (t.isOperator(OperatorId::kCloseBrace)) {
            // Left for readAsmBlock, whose loop ends on this brace; without it "nop }" would run
            // on into the code after the block.
            m_skipParser->unreadToken();
            break;
        }
        operands->add(t);
        if (m_skipParser->isAtLineEnd()) break;
    }
    // Reached from every way out of the loop, so "mov eax, 1 ; set" keeps both its operands and
    // its comment.
    if (operands->size() > 0) statement->setOperands(operands);
    return statement;
}

SmartObject<AsmBlockC> ParserAsmC::readAsmBlock(Token& open) {
    SmartObject<AsmBlockC> block = makeObject<AsmBlockC>();
    block->setDictionary(m_dictionary);
    // A caller that hasn't read the opening token passes an invalid one and gets it back through
    // the reference.
    if (!open.isValid()) open = m_skipParser ? m_skipParser->nextToken() : Token();
    if (!m_skipParser) return block;
    for (Token t = m_skipParser->nextToken(); t.isValid(); t = m_skipParser->nextToken()) {
        if (t.isOperator(OperatorId::kCloseBrace)) break;
        if (t.isCommentType()) continue;
        block->add(parseAsmStatement(t));
    }
    return block;
}
