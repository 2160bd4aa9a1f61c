/*
 * Turns Visual Basic tokens into the source code model: statements, member chains, calls,
 * expressions and types. Control enters at parse, which makes the file object and reads the
 * document; parseObject takes one statement, chooses a reader by its first token, and addObject
 * hangs the result on the open block and reads the body of a nested one. translateToken reshapes
 * tokens for the readers, so that word operators look like symbols and "a.b.c" is one nested
 * group. Line starts end statements, so the readers share the buffer position and the terminator
 * set, and must give back a token they read too far. Comments wait in a list while a statement is
 * read and are attached between statements.
 */
#include "langs/vb/ParserVB.h"

#include <typeinfo>

#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "langs/vb/TokenizerVB.h"
#include "reflect/Type.h"
#include "text/ParseCut.h"

LARK_IMPLEMENT_CLASS(ParserVB, BufferedTextParser)

namespace {

// Counts one level of nesting while it lives.
class DepthGuard {
public:
    // Keeps a reference, so the counter must outlive the guard. The count drops on whichever
    // return the reader takes, which keeps m_depth balanced across the many early returns of the
    // expression readers.
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

// The member chain's parts: left, operator, member.
bool isMemberChain(const Token& token) {
    // A chain that ends in an operator without a member has two parts and fails this test, so a
    // caller that passes it may take parts 0, 1 and 2 unchecked.
    return token.isGroupType(tokenGroupIdentifier) && token.getTokenGroup() && token.getTokenGroup()->size() == 3;
}

}  // namespace

ParserVB::ParserVB() : m_pendingCommentLine(-1), m_elsePending(false), m_statementStart(0), m_depth(0) {
    // The map holds pointers to member functions and needs the object to call them on.
    m_handlers.m_owner = this;
    initHandlers();
    CodeKeyword::initTables();
    VBKeyword::initTables();
}

ParserVB::~ParserVB() {
    m_emptyStatement = nullptr;
    m_pendingComment = nullptr;
    m_mainClass = nullptr;
    m_file = nullptr;
}

// Maps statement words to their readers. parseKeywordStatement asks this map before it looks at
// modifiers, so a word entered here is not read as a modifier any more. Several words can share a
// reader, as Set and Let do.
void ParserVB::initHandlers() {
    using namespace VBKeywordId;
    m_handlers.put(kIf, &ParserVB::parseIf);
    m_handlers.put(kElse, &ParserVB::parseElse);
    m_handlers.put(kElseIf, &ParserVB::parseElseIf);
    m_handlers.put(kSelect, &ParserVB::parseSelect);
    m_handlers.put(kCase, &ParserVB::parseCase);
    m_handlers.put(kEnd, &ParserVB::parseEnd);
    m_handlers.put(kFor, &ParserVB::parseFor);
    m_handlers.put(kNext, &ParserVB::parseNext);
    m_handlers.put(kDo, &ParserVB::parseDo);
    m_handlers.put(kWhile, &ParserVB::parseWhile);
    m_handlers.put(kLoop, &ParserVB::parseLoop);
    m_handlers.put(kWend, &ParserVB::parseWend);
    m_handlers.put(kWith, &ParserVB::parseWith);
    m_handlers.put(kExit, &ParserVB::parseExit);
    m_handlers.put(kGoTo, &ParserVB::parseGoTo);
    m_handlers.put(kResume, &ParserVB::parseResume);
    m_handlers.put(kOn, &ParserVB::parseOn);
    m_handlers.put(kCall, &ParserVB::parseCall);
    m_handlers.put(kSet, &ParserVB::parseSet);
    m_handlers.put(kLet, &ParserVB::parseSet);
    m_handlers.put(kReDim, &ParserVB::parseReDim);
    m_handlers.put(kOpen, &ParserVB::parseOpen);
    m_handlers.put(kLine, &ParserVB::parseLine);
    m_handlers.put(kPrint, &ParserVB::parsePrint);
    m_handlers.put(kClose, &ParserVB::parseClose);
    m_handlers.put(kDim, &ParserVB::parseDim);
    m_handlers.put(kConst, &ParserVB::parseConstStatement);
    m_handlers.put(kWithEvents, &ParserVB::parseWithEventsStatement);
    m_handlers.put(kSub, &ParserVB::parseSub);
    m_handlers.put(kFunction, &ParserVB::parseFunction);
    m_handlers.put(kProperty, &ParserVB::parsePropertyStatement);
    m_handlers.put(kEvent, &ParserVB::parseEventStatement);
    m_handlers.put(kDeclare, &ParserVB::parseDeclareStatement);
    m_handlers.put(kType, &ParserVB::parseTypeStatement);
    m_handlers.put(kEnum, &ParserVB::parseEnumStatement);
    m_handlers.put(kImplements, &ParserVB::parseImplements);
    m_handlers.put(kOption, &ParserVB::parseOption);
    m_handlers.put(kAttribute, &ParserVB::parseAttribute);
    m_handlers.put(kBegin, &ParserVB::parseBegin);
    m_handlers.put(kBeginProperty, &ParserVB::parseBeginProperty);
    m_handlers.put(kEndProperty, &ParserVB::parseEndProperty);
    m_handlers.put(kBeginHeader, &ParserVB::parseClassHeader);
    m_handlers.put(kEndHeader, &ParserVB::parseEndHeader);
}

// Looks up the words that names are compared with, so that later tests compare tokens and not
// text. m_wordVB doubles as the mark that this is done: a second call returns at once, while a
// call without a dictionary sets nothing and leaves the work to a later call.
void ParserVB::initWords() {
    if (m_wordVB.isValid() || !m_dictionary) return;
    m_wordVB = m_dictionary->getToken(String("VB"));
    m_wordForm = m_dictionary->getToken(String("Form"));
    m_wordUserControl = m_dictionary->getToken(String("UserControl"));
    m_wordInit = m_dictionary->getToken(String("init"));
    m_wordInitStatic = m_dictionary->getToken(String("init_static"));
    m_wordVBName = m_dictionary->getToken(String("VB_Name"));
    m_wordObject = m_dictionary->getToken(String("Object"));
    // One empty statement serves the whole parse. addObject leaves it out of the tree, so sharing
    // it does no harm.
    m_emptyStatement = makeObject<EmptyStatementC>();
}

// ---------------------------------------------------------------------------
// Entry

SmartObject<Object> ParserVB::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    m_file = makeObject<ObjectFileVB>();
    // The root is what keepAtFileLevel compares the open block with to know that no inner block is
    // open.
    m_root = m_file.get();
    m_file->setDictionary(m_dictionary);
    m_file->setName(m_name);
    // Has to come before the first statement is read: parseNameStatement compares names with
    // m_wordObject, and keepAtFileLevel may hand out m_emptyStatement.
    initWords();
    parseDocument(m_file);
    // A comment still waiting after the last statement is attached here, provided a block is open;
    // attachComment drops it otherwise.
    flushDeferredComments();
    m_file->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(m_file.get());
}

// ---------------------------------------------------------------------------
// Tokens and lines

bool ParserVB::isName(const Token& token) const {
    // Me counts as a name so that "Me.Caption" joins into a chain and can begin a statement like
    // other names.
    return token.isIdentifier() || token.isGroupType(tokenGroupIdentifier) || isKw(token, VBKeywordId::kMe);
}

bool ParserVB::isConstantToken(const Token& token) const {
    return token.isNumber() || token.isGroupType(tokenGroupNumber) || token.isString() ||
           VBKeyword::keywordHas(token, vbConstantValue);
}

Token ParserVB::keywordToken(int id) const { return Token(static_cast<uint32_t>(id), tokenKeyword); }
Token ParserVB::operatorToken(int id) const { return Token(static_cast<uint32_t>(id), tokenOperator); }
Token ParserVB::numberToken(const char* text) { return m_dictionary->getNumberToken(String(text)); }

// Whether the buffered token begins a line of its own: only blanks stand
// between it and a line end that no continuation excuses (or the file's
// start). A token the parser put in begins none.
bool ParserVB::startsLineAt(int bufferIndex) const {
    if (!m_buffer || bufferIndex < 0 || bufferIndex >= m_buffer->size()) return false;
    // The buffer holds translated tokens, where line ends no longer show, so the question is put
    // to the raw tokens in front of the place this token came from.
    int32_t first = m_buffer->getSource(bufferIndex).first;
    TokenArray* raw = m_tokenParser ? m_tokenParser->getTokens() : nullptr;
    if (first < 0 || !raw) return false;
    // Starts at the raw token just before this one. A place past the end is pulled back to the
    // size, so with 5 raw tokens and a place of 7 the walk begins at index 4.
    int32_t i = std::min(first, raw->size()) - 1;
    while (i >= 0) {
        const Token& token = raw->at(i);
        if (token.isWhiteSpace()) {
            --i;
            continue;
        }
        if (!token.isNewLine()) return false;
        // Blanks may stand between a continuation mark and its line end. Take "a = b _" with "+ c"
        // on the next line: from "+" the walk meets the line end, finds the mark before it, goes
        // on from there and reaches "b", so "+" begins no line.
        int32_t before = i - 1;
        while (before >= 0 && raw->at(before).isWhiteSpace()) --before;
        if (before < 0 || !raw->at(before).isLineContinuation()) return true;
        i = before - 1;
    }
    return true;
}

// Looks one token ahead and steps back, so the position does not change. The end of input counts
// as a new line, which lets loops that run up to the line end stop there; in that case there is
// nothing to step back over.
bool ParserVB::isNextStatementLine() {
    Token token = nextToken();
    if (!token.isValid()) return true;
    bool starts = startsLineAt(m_buffer->m_position - 1);
    backUp(1);
    return starts;
}

// An empty token means the end of input and took no place in the buffer. Stepping back for it
// would hand out the token before it a second time.
void ParserVB::giveBack(const Token& token) {
    if (token.isValid()) backUp(1);
}

// The set is either a single token, as parseExpressionUntil pushes it, or a group, such as the ")"
// and "," of parseArguments. With no set pushed nothing is a terminator.
bool ParserVB::isTerminator(const Token& token) const {
    if (!m_terminators.isValid()) return false;
    if (!m_terminators.isGroupType()) return token.equals(m_terminators);
    for (int i = 0; i < m_terminators.getCount(); i++)
        if (token.equals(m_terminators.get(i))) return true;
    return false;
}

// Call it only with the token just read, because it judges the buffer place right behind the
// position. When it answers true it has already given the token back, so the caller must not do so
// again; when false, the token is the caller's. In "(a + b)" the ")" ends the expression this way
// and stays there for parseExpressionUntil to take.
bool ParserVB::isStatementEnd(const Token& token) {
    if (!token.isValid()) return true;
    bool end = startsLineAt(m_buffer->m_position - 1) || isTerminator(token) ||
               VBKeyword::keywordHas(token, vbStatementStart) || isOp(token, OperatorId::kLineComment);
    if (end) backUp(1);
    return end;
}

// The new set replaces the outer one and does not add to it: within parentheses inside an argument
// list only ")" ends the expression, not the comma. Push valid sets only. An empty current set is
// not saved, and popTerminators makes up for that by answering an empty stack with the empty set,
// so pushing an empty set would upset the pairing.
void ParserVB::pushTerminators(const Token& terminators) {
    if (m_terminators.isValid()) m_terminatorStack.push_back(m_terminators);
    m_terminators = terminators;
}

void ParserVB::popTerminators() {
    if (m_terminatorStack.empty()) {
        m_terminators = TokenGroup();
        return;
    }
    m_terminators = m_terminatorStack.back();
    m_terminatorStack.pop_back();
}

// Gathers a statement without reading its structure; the token that ends it stays unread. The
// first token is taken without the end test, so that a reader which cannot place a token still
// moves past it and the parse does not stand still.
Token ParserVB::readStatementTokens(const Token& given) {
    Token first = given.isValid() ? given : nextToken();
    TokenGroup tokens;
    if (first.isValid()) tokens.add(first);
    while (true) {
        Token token = nextToken();
        if (isStatementEnd(token)) break;
        tokens.add(token);
    }
    return tokens;
}

// For readers that want to take the statement's first tokens themselves. The position only ever
// moves back here; a start that lies ahead of it is ignored.
void ParserVB::resetToStatementStart() {
    if (m_buffer && m_statementStart <= m_buffer->m_position) m_buffer->m_position = m_statementStart;
}

// ---------------------------------------------------------------------------
// Token translation

Token ParserVB::translateToken(const Token& token) {
    if (!m_skipParser) return token;
    Token next = m_skipParser->peekToken();
    // Chains and numbers join only within a line, so a "." that begins the next line stays apart
    // from the name above it.
    bool nextOnLine = next.isValid() && !m_skipParser->startsLine();
    if (isName(token)) {
        // The operator id kNot also stands for "!", which after a name is member access like the
        // dot.
        if (nextOnLine && (isOp(next, OperatorId::kDot) || isOp(next, OperatorId::kNot)))
            return joinMember(token, Token());
        return token;
    }
    if (token.isKeyword()) {
        // Word operators take the ids of the symbols, so the expression readers need no cases for
        // keywords. Is and Like both arrive as equality, and the tree no longer tells them from
        // "=".
        switch (static_cast<int>(token.id())) {
        case VBKeywordId::kAnd: return operatorToken(OperatorId::kLogicalAnd);
        case VBKeywordId::kOr: return operatorToken(OperatorId::kLogicalOr);
        case VBKeywordId::kXor: return operatorToken(OperatorId::kXor);
        case VBKeywordId::kMod: return operatorToken(OperatorId::kModulo);
        case VBKeywordId::kNot: return operatorToken(OperatorId::kNot);
        case VBKeywordId::kEqv:
        case VBKeywordId::kImp: return operatorToken(OperatorId::kEqual);
        case VBKeywordId::kIs:
        case VBKeywordId::kLike:
            // "x Is Not Nothing" is one comparison. The Not is taken here and the pair becomes
            // "not equal"; left in place, it would be read as a negation of the right operand.
            if (nextOnLine && isKw(next, VBKeywordId::kNot)) {
                m_skipParser->nextToken();
                return operatorToken(OperatorId::kNotEqual);
            }
            return operatorToken(OperatorId::kEqual);
        default: return token;
        }
    }
    // A number with a fraction arrives in pieces: "1", "." and "5" are joined into one number
    // group, which parseOperand then treats as a constant. When the dot is the last token on its
    // line, the group holds the first two pieces alone.
    if (token.isNumber()) {
        if (!nextOnLine || !isOp(next, OperatorId::kDot)) return token;
        Token dot = m_skipParser->nextToken();
        TokenGroup number;
        number.add(token);
        number.add(dot);
        Token after = m_skipParser->peekToken();
        if (after.isValid() && !m_skipParser->startsLine()) number.add(m_skipParser->nextToken());
        number.setGroupType(tokenGroupNumber);
        return number;
    }
    if (isOp(token, OperatorId::kOpenBrace)) {
        // A braced class identifier is one token; it ends with its line.
        TokenGroup braced;
        braced.add(token);
        while (m_skipParser->peekToken().isValid() && !m_skipParser->startsLine()) {
            Token inside = m_skipParser->nextToken();
            braced.add(inside);
            if (isOp(inside, OperatorId::kCloseBrace)) break;
        }
        return braced;
    }
    // Inside a With block a leading "." or "!" gets the block's target as its left part: with the
    // target frm, ".Caption" becomes the chain (frm . Caption).
    if ((isOp(token, OperatorId::kDot) || isOp(token, OperatorId::kNot)) && m_withTarget.isValid()) {
        bool first = m_skipParser->startsLine() || !m_buffer || m_buffer->m_position == 0;
        // After a ")" the operator is left alone, because in "a(1).Caption" it belongs to the
        // element before it; parseCallExpression picks it up. An empty buffer has no previous
        // token to ask, hence the test before.
        if (first || !isOp(m_buffer->previousToken(), OperatorId::kCloseParen)) return joinMember(m_withTarget, token);
    }
    return token;
}

// The chain grows while "." or "!" and a member follow on the line:
// "a.b.c" is ((a . b) . c). An operator given is the one just read after
// the left part; otherwise the next token is the operator.
Token ParserVB::joinMember(const Token& left, const Token& given) {
    Token chain = left;
    Token op = given;
    // The limit bounds how deeply the groups nest. Members beyond it stay unread and come out as
    // separate tokens.
    for (int parts = 0; parts < kMaxMemberParts; parts++) {
        if (!op.isValid()) {
            Token next = m_skipParser->peekToken();
            if (!next.isValid() || m_skipParser->startsLine()) break;
            if (!isOp(next, OperatorId::kDot) && !isOp(next, OperatorId::kNot)) break;
            op = m_skipParser->nextToken();
        }
        Token member = m_skipParser->peekToken();
        if (!member.isValid() || m_skipParser->startsLine()) {
            // An operator without a member ends the chain and stays in it.
            TokenGroup group;
            group.add(chain);
            group.add(op);
            group.setGroupType(tokenGroupIdentifier);
            // This group has two parts, so it still passes as a name but fails isMemberChain, and
            // makeIdentifier keeps it as an unknown expression.
            return group;
        }
        member = m_skipParser->nextToken();
        // The bracketed name is folded into one token so that it fills the single member place,
        // and the chain keeps its three parts.
        if (isOp(member, OperatorId::kOpenBracket)) member = readBracketedMember(member);
        TokenGroup group;
        group.add(chain);
        group.add(op);
        group.add(member);
        group.setGroupType(tokenGroupIdentifier);
        chain = group;
        // Cleared so that the next round looks for its own operator; only the first round can use
        // the one passed in.
        op = Token();
    }
    return chain;
}

Token ParserVB::readBracketedMember(const Token& open) {
    TokenGroup name;
    name.add(open);
    // Stops behind the "]" or at the end of the line, so an unclosed bracket cannot swallow the
    // statements that follow.
    while (m_skipParser->peekToken().isValid() && !m_skipParser->startsLine()) {
        Token inside = m_skipParser->nextToken();
        name.add(inside);
        if (isOp(inside, OperatorId::kCloseBracket)) break;
    }
    name.setGroupType(tokenSquareBrackets);
    return name;
}

// ---------------------------------------------------------------------------
// Reading statements

SmartObject<Object> ParserVB::parseObject() {
    // Comments are flushed twice: first those left from the statement before, then those that
    // looking ahead in hasMoreTokens has added. Both come before this statement's node is added,
    // which keeps comments and statements in source order.
    flushDeferredComments();
    commitTokens();
    // Noted after commitTokens, since resetToStatementStart writes this value straight back as the
    // buffer position.
    m_statementStart = m_buffer ? m_buffer->m_position : 0;
    bool more = hasMoreTokens();
    flushDeferredComments();
    if (!more) return SmartObject<Object>();
    Token first = nextToken();
    SmartObject<Object> result;
    if (first.isKeyword()) {
        result = parseKeywordStatement(first);
    } else if (isName(first)) {
        result = parseNameStatement(first);
    } else {
        result = SmartObject<Object>(parseUnknownStatement(first).get());
    }
    return keepAtFileLevel(result);
}

// At file level no block is open for a closing word to end: its line is
// kept as an unknown statement and reading goes on.
SmartObject<Object> ParserVB::keepAtFileLevel(SmartObject<Object> result) {
    // Within an inner block a null passes through, since it tells that a closing word was met. At
    // the root it has to be replaced, because parseObject also returns null at the end of input.
    if (result || m_block.get() != m_root.get()) return result;
    // The line is kept as plain tokens, so an Else mark it may have set must not carry over into a
    // later statement.
    m_elsePending = false;
    // The keyword's reader may have taken part of the line already; going back keeps the line
    // whole, its first word included.
    resetToStatementStart();
    SmartObject<ExpressionC> kept = makeUnknown(readLineTokens());
    if (kept) return SmartObject<Object>(kept.get());
    return SmartObject<Object>(m_emptyStatement.get());
}

// The tokens from the read position to the end of the line.
Token ParserVB::readLineTokens() {
    TokenGroup tokens;
    // Read without a test, because the first token begins the line itself and would end the loop
    // at once. Unlike readStatementTokens, this goes on past words that could start a statement
    // and stops at the line end alone.
    Token first = nextToken();
    if (first.isValid()) tokens.add(first);
    while (!isNextStatementLine()) tokens.add(nextToken());
    return tokens;
}

SmartObject<Object> ParserVB::parseKeywordStatement(const Token& keyword) {
    // A keyword with nothing after it in the file is kept by itself and not passed to a reader.
    if (!hasMoreTokens()) return SmartObject<Object>(makeUnknown(keyword).get());
    TokenHandlerRequest request{keyword.id(), SmartObject<Object>()};
    // The answer tells whether the word was handled, not whether an object came of it: a null
    // result is passed on as it is and may mean a closing word.
    if (m_handlers.dispatch(request)) return request.m_result;
    if (VBKeyword::keywordHas(keyword, vbModifier)) return parseModifiedDeclaration(keyword);
    return SmartObject<Object>(parseUnknownStatement(keyword).get());
}

// The word after the modifier decides what is declared. The declaration readers start behind their
// own word and receive the modifier, so they can record it.
SmartObject<Object> ParserVB::parseModifiedDeclaration(const Token& modifier) {
    using namespace VBKeywordId;
    Token word = nextToken();
    if (isKw(word, kSub)) return SmartObject<Object>(parseProcedure(modifier, false).get());
    if (isKw(word, kFunction)) return SmartObject<Object>(parseProcedure(modifier, true).get());
    if (isKw(word, kEvent)) return parseEvent(modifier);
    if (isKw(word, kType)) return parseType(modifier);
    if (isKw(word, kEnum)) return parseEnum(modifier);
    if (isKw(word, kDeclare)) return parseDeclare(modifier);
    if (isKw(word, kProperty)) return parseProperty(modifier);
    if (isKw(word, kConst)) return parseConst(modifier);
    // For "Private x As Long" the name is given back first, because parseVariable reads the name,
    // or WithEvents, itself.
    if (isName(word) || isKw(word, kWithEvents)) {
        giveBack(word);
        return parseVariable(modifier);
    }
    // Given back so that the unknown statement holds the modifier and this word together.
    giveBack(word);
    return SmartObject<Object>(parseUnknownStatement(modifier).get());
}

SmartObject<Object> ParserVB::parseNameStatement(const Token& name) {
    // Lines that begin with Object, such as those at the head of a form file, are kept as plain
    // tokens even where they look like assignments.
    if (name.equals(m_wordObject)) return SmartObject<Object>(parseUnknownStatement(name).get());
    // The second token tells the kind of statement: "=" an assignment, "(" a call or an array, ":"
    // a label, As a declaration; whatever else follows is taken as the arguments of a call.
    Token next = nextToken();
    if (isOp(next, OperatorId::kAssign)) return SmartObject<Object>(parseAssignment(name).get());
    if (isOp(next, OperatorId::kOpenParen)) {
        // Directly inside a class a name with parentheses declares an array field. parseVariable
        // wants the name itself, so the statement is read again from its start.
        if (ClassC::s_class.isKindOf(m_block.get())) {
            resetToStatementStart();
            return parseVariable(Token());
        }
        return parseCallOrArrayStatement(name);
    }
    if (isOp(next, OperatorId::kColon)) {
        SmartObject<LabelStatementC> label = node<LabelStatementC>();
        label->m_label = name;
        return SmartObject<Object>(label.get());
    }
    if (isKw(next, VBKeywordId::kAs)) {
        resetToStatementStart();
        return parseVariable(Token());
    }
    // A call without parentheses, as in "MsgBox text": the token just read is its first argument
    // and must be there for parseArguments.
    giveBack(next);
    return SmartObject<Object>(parseCallExpression(name).get());
}

// ---------------------------------------------------------------------------
// Attaching objects and comments

bool ParserVB::addObject(Object* object) {
    if (!m_block || !object) return false;
    if (auto* comment = dynamic_cast<ObjectComment*>(object)) {
        // The object is taken apart and its comments join the open run, so that no second comment
        // object appears next to the first.
        for (int i = 0; i < comment->m_comments.getCount(); i++) attachComment(comment->m_comments.get(i));
        return false;
    }
    // Whatever else is added ends the comment run, an empty statement included; the next comment
    // then starts an object of its own behind it.
    m_pendingComment = nullptr;
    // A block read whole gives back the spare room of its lists at once,
    // so a large file's tree holds no more than it keeps.
    if (auto* branch = dynamic_cast<IfConditionalC*>(object)) {
        m_block->add(branch);
        parseIfBody(branch);
        branch->compact();
    } else if (auto* method = dynamic_cast<MethodC*>(object)) {
        m_block->add(method);
        // A method is a block too, so it has to be caught before the general case below. A
        // declaration alone has no body; reading one would take the lines after it as its content.
        if (!method->m_declarationOnly) parseBodyOf(method);
        method->compact();
    } else if (auto* block = dynamic_cast<ObjectBlock*>(object)) {
        m_block->add(block);
        parseBodyOf(block);
        block->compact();
    } else if (!EmptyStatementC::s_class.isKindOf(object)) {
        m_block->add(object);
    }
    return false;
}

// Blocks nested deeper than the limit are left empty; what they would hold
// goes to the enclosing block.
void ParserVB::parseBodyOf(ObjectBlock* block) {
    if (getNestingDepth() >= kMaxBlockDepth) {
        // Records that the tree was cut and at which limit, so the empty body can be told from one
        // that was empty in the source.
        ParseCut::note(kMaxBlockDepth);
        block->m_endState = kEndedOpen;
        return;
    }
    parseBlock(block);
}

// A comment can turn up in the middle of a statement whose node is not in the tree yet, so it is
// only queued here and parseObject attaches it between statements.
void ParserVB::createComment(const Token& token) { m_deferredComments.push_back(token); }

void ParserVB::flushDeferredComments() {
    if (m_deferredComments.empty()) return;
    std::vector<Token> comments;
    // The list is emptied before the loop, so a comment queued meanwhile waits for the next flush
    // and cannot disturb the iteration.
    comments.swap(m_deferredComments);
    for (const Token& comment : comments) attachComment(comment);
}

// Comments that follow one another join the last comment object.
void ParserVB::attachComment(const Token& comment) {
    // With no block open there is no place for the comment, and it is dropped.
    if (!m_block) return;
    if (m_pendingComment) {
        m_pendingComment->m_comments.add(comment);
        return;
    }
    SmartObject<ObjectComment> made = node<ObjectComment>();
    made->m_comments.add(comment);
    m_block->add(made);
    m_pendingComment = made;
    m_pendingCommentLine = m_statementLine;
}

// ---------------------------------------------------------------------------
// Expressions

SmartObject<ExpressionC> ParserVB::parseExpression(const Token& given) {
    Token first = given.isValid() ? given : nextToken();
    if (!first.isValid()) return SmartObject<ExpressionC>();
    // The depth grows with operators as well as with parentheses, because the right side of an
    // operator is read by a nested call: "a + b + c" reaches depth 3. At the limit the rest of the
    // statement is kept as tokens, so long input cannot exhaust the stack.
    if (m_depth >= kMaxExpressionDepth) return parseUnknownStatement(first);
    DepthGuard guard(m_depth);
    bool negated = false;
    if (isOp(first, OperatorId::kNot)) {
        negated = true;
        first = nextToken();
        if (!first.isValid()) return makeUnknown(operatorToken(OperatorId::kNot));
    }
    // Taken just behind the first token, so that parseBinaryRest can return here and read the same
    // tokens again as an unknown statement.
    int mark = m_buffer->m_position;
    SmartObject<ExpressionC> operand =
        isOp(first, OperatorId::kOpenParen) ? parseExpressionUntil(operatorToken(OperatorId::kCloseParen)) : parseOperand(first);
    SmartObject<ExpressionC> result = parseBinaryRest(operand, first, mark);
    // An unknown result that is the operand itself can still be negated. One that differs from the
    // operand was made by parseBinaryRest from the whole remaining statement and is returned as it
    // is.
    if (!negated || (UnknownExpressionC::s_class.isKindOf(result.get()) && result.get() != operand.get())) return result;
    // Not covers the whole comparison after it, so "Not a = b" is turned into "a <> b" by changing
    // the operator in place. Zero means the operator has no opposite; the expression then gets a
    // negation node around it.
    if (auto* logical = dynamic_cast<LogicalExpressionC*>(result.get())) {
        int negatedId = CodeOperator::negateComparison(static_cast<int>(logical->m_operator.id()));
        if (negatedId) {
            logical->m_operator = operatorToken(negatedId);
            return result;
        }
    }
    return makeNot(result);
}

// What follows an operand: nothing, a type character, or an operator and
// the rest of the expression; anything else makes the whole statement
// from first on an unknown one.
SmartObject<ExpressionC> ParserVB::parseBinaryRest(ExpressionC* operand, const Token& first, int mark) {
    SmartObject<ExpressionC> held(operand);
    if (isNextStatementLine()) return held;
    Token op = nextToken();
    if (isStatementEnd(op)) return held;
    // Some characters are both an operator and a type character, and what follows decides. In "x &
    // y" the "&" has an operand after it and goes on to the binary case; in "x&" the statement
    // ends behind it and it gives the type of x.
    if (VBKeyword::operatorHas(op, operatorUnary)) {
        Token after = nextToken();
        if (isStatementEnd(after)) return makeSuffixCast(operand, op);
        giveBack(after);
    }
    SmartObject<BinaryExpressionC> binary;
    if (VBKeyword::operatorHas(op, operatorBinary)) {
        binary = node<ArithmeticExpressionC>().get();
    } else if (VBKeyword::operatorHas(op, operatorComparison)) {
        binary = node<LogicalExpressionC>().get();
        // Inside an expression "=" compares. The "=" of an assignment statement never gets here,
        // since parseNameStatement takes it first.
        if (isOp(op, OperatorId::kAssign)) op = operatorToken(OperatorId::kEqual);
    } else {
        // Goes back to just behind the first token: with the mark at 6 and the position at 9 it
        // steps back 3. The tokens read since then are thus part of the unknown statement.
        backUp(m_buffer->m_position - mark);
        return parseUnknownStatement(first);
    }
    binary->setLeft(operand);
    binary->m_operator = op;
    // The right side is the whole rest of the expression, so the tree follows reading order and
    // does not rank operators: "a + b + c" becomes a + (b + c).
    binary->setRight(parseExpression(Token()));
    return SmartObject<ExpressionC>(binary.get());
}

SmartObject<ExpressionC> ParserVB::parseOperand(const Token& token) {
    if (m_depth >= kMaxExpressionDepth) return makeUnknown(token);
    DepthGuard guard(m_depth);
    if (token.isOperator()) {
        if (isOp(token, OperatorId::kMinus)) {
            Token next = nextToken();
            // A sign before a number becomes part of the constant, so "-5" is one value, while
            // "-a" below needs a node of its own for the sign.
            if (next.isNumber() || next.isGroupType(tokenGroupNumber)) {
                TokenGroup literal;
                literal.add(token);
                literal.add(next);
                return makeConstant(literal);
            }
            if (isName(next)) {
                SmartObject<PreUnaryExpressionC> negative = node<PreUnaryExpressionC>();
                negative->m_operator = token;
                negative->setExpression(parseOperand(next));
                return SmartObject<ExpressionC>(negative.get());
            }
            return makeUnknown(token);
        }
        // A leading plus changes nothing and is not kept: "+5" gives the constant 5.
        if (isOp(token, OperatorId::kPlus)) {
            Token next = nextToken();
            return next.isValid() ? makeConstant(next) : makeUnknown(token);
        }
        return makeUnknown(token);
    }
    if (isConstantToken(token)) return makeConstant(token);
    if (isName(token)) {
        Token next = nextToken();
        // The parenthesis stays consumed on this path, because makeCall expects a given name to
        // have its "(" already read.
        if (isOp(next, OperatorId::kOpenParen)) return parseCallExpression(token);
        giveBack(next);
        return makeIdentifier(token);
    }
    // A built-in function is a call even without parentheses, and then has no arguments.
    if (VBKeyword::keywordHas(token, vbBuiltInFunction)) {
        Token next = nextToken();
        if (isOp(next, OperatorId::kOpenParen)) return parseCallExpression(token);
        giveBack(next);
        SmartObject<CallExpressionC> call = node<CallExpressionC>();
        call->m_name = token;
        return SmartObject<ExpressionC>(call.get());
    }
    if (VBKeyword::keywordHas(token, vbNameInExpression)) return makeIdentifier(token);
    return makeUnknown(token);
}

SmartObject<ExpressionC> ParserVB::readOperand() { return parseOperand(nextToken()); }

SmartObject<ExpressionC> ParserVB::parseExpressionUntil(const Token& terminator) {
    pushTerminators(terminator);
    SmartObject<ExpressionC> expression = parseExpression(Token());
    popTerminators();
    // The terminator ended the expression but was given back by isStatementEnd, so it is taken
    // here, once the outer set is in force again.
    nextToken();
    return expression;
}

// Starts behind the "(" if there is one. It serves calls without parentheses as well: there the
// list ends with the statement, and the token that ended it is given back for the next reader.
void ParserVB::parseArguments(ObjectGroup& arguments) {
    TokenGroup set;
    set.add(operatorToken(OperatorId::kCloseParen));
    set.add(operatorToken(OperatorId::kComma));
    pushTerminators(set);
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (isOp(token, OperatorId::kCloseParen)) break;
        // Commas only separate, so an omitted argument leaves no entry: "f(a, , c)" yields two
        // arguments, a and c.
        if (isOp(token, OperatorId::kComma)) continue;
        if (isStatementEnd(token)) break;
        if (isKw(token, VBKeywordId::kByVal) || isKw(token, VBKeywordId::kByRef)) continue;
        SmartObject<ExpressionC> argument = parseExpression(token);
        if (argument) arguments.add(argument.get());
    }
    popTerminators();
}

// A given name means that its "(", if any, has been read already. With an empty token the name is
// read here, and a "(" after it is skipped when present.
SmartObject<ExpressionC> ParserVB::makeCall(const Token& given) {
    Token name = given;
    if (!name.isValid()) {
        name = nextToken();
        Token next = nextToken();
        if (!isOp(next, OperatorId::kOpenParen)) giveBack(next);
    }
    if (m_depth >= kMaxExpressionDepth) return parseUnknownStatement(name);
    DepthGuard guard(m_depth);
    if (name.isIdentifier() || VBKeyword::keywordHas(name, vbBuiltInFunction | vbCallee)) {
        SmartObject<CallExpressionC> call = node<CallExpressionC>();
        call->m_name = name;
        parseArguments(call->m_params);
        call->compact();
        return SmartObject<ExpressionC>(call.get());
    }
    SmartObject<ObjectCallC> call = node<ObjectCallC>();
    // For "a.b.Show(x)" the name is ((a . b) . Show): part 2 is the method, part 1 the operator,
    // and part 0, itself a chain, becomes the object the method is called on.
    if (isMemberChain(name)) {
        TokenArray* parts = name.getTokenGroup();
        call->m_name = parts->get(2);
        call->m_operator = parts->get(1);
        SmartObject<ExpressionC> object = makeIdentifier(parts->get(0));
        holdReference(call->m_object, object.get());
        if (object) object->setParent(call, m_dictionary);
    } else {
        call->m_name = name;
    }
    parseArguments(call->m_params);
    call->compact();
    return SmartObject<ExpressionC>(call.get());
}

SmartObject<ExpressionC> ParserVB::parseCallExpression(const Token& name) {
    if (m_depth >= kMaxExpressionDepth) return parseUnknownStatement(name);
    DepthGuard guard(m_depth);
    SmartObject<ExpressionC> call = makeCall(name);
    if (isNextStatementLine()) return call;
    Token op = nextToken();
    auto* plain = dynamic_cast<CallExpressionC*>(call.get());
    // Visual Basic writes calls and array elements alike, so what follows decides. A dot, as in
    // "a(1).Caption", makes it an element, and the operand read after the dot is hung on it.
    if (isOp(op, OperatorId::kDot) && plain) return rebaseOnObject(makeArrayIdentifier(plain), readOperand());
    giveBack(op);
    // "a(1) = 5" has exactly one argument before "=", so it is read as an array element. Giving
    // the "=" back moved only the position; the copy in op can still be tested, and the caller
    // finds the "=" unread.
    if (isOp(op, OperatorId::kAssign) && plain && plain->m_params.size() == 1) return makeArrayIdentifier(plain);
    return call;
}

SmartObject<ExpressionC> ParserVB::makeArrayIdentifier(CallExpressionC* call) {
    SmartObject<ArrayIdentifierC> element = node<ArrayIdentifierC>();
    element->m_name = call->m_name;
    if (call->m_params.size() > 0)
        if (auto* index = dynamic_cast<ExpressionC*>(call->m_params.get(0))) element->addIndex(index);
    return SmartObject<ExpressionC>(element.get());
}

// Puts the object at the left end of the expression: "a(1).Caption" is the
// member Caption of the element a(1).
SmartObject<ExpressionC> ParserVB::rebaseOnObject(ExpressionC* object, ExpressionC* expression) {
    if (!expression) return SmartObject<ExpressionC>(object);
    // Works down to the left end of the chain. For "a(1).Font.Size" the part read after the dot is
    // Font.Size; the call on Font returns a(1).Font, which then takes the place of Font under
    // Size.
    if (auto* member = dynamic_cast<ObjectIdentifierC*>(expression)) {
        SmartObject<ExpressionC> inner = rebaseOnObject(object, member->m_namespace);
        holdReference(member->m_namespace, inner.get());
        if (inner) inner->setParent(member, m_dictionary);
        return SmartObject<ExpressionC>(expression);
    }
    // The exact class is asked for, since a derived node would pass a dynamic_cast and lose what
    // it adds. A new node is made because plain identifiers come from the file's pool and may be
    // in use elsewhere.
    if (typeid(*expression) == typeid(IdentifierExpressionC)) {
        SmartObject<ObjectIdentifierC> member = node<ObjectIdentifierC>();
        member->m_name = static_cast<IdentifierExpressionC*>(expression)->m_name;
        member->m_operator = operatorToken(OperatorId::kDot);
        holdReference(member->m_namespace, object);
        if (object) object->setParent(member, m_dictionary);
        return SmartObject<ExpressionC>(member.get());
    }
    if (typeid(*expression) == typeid(CallExpressionC)) {
        auto* call = static_cast<CallExpressionC*>(expression);
        SmartObject<ObjectCallC> onObject = node<ObjectCallC>();
        onObject->m_name = call->m_name;
        onObject->m_operator = operatorToken(OperatorId::kDot);
        // "a(1).Move(x)" was read as a plain call of Move; its arguments pass to a call on the
        // object.
        onObject->m_params.addAll(call->m_params);
        holdReference(onObject->m_object, object);
        if (object) object->setParent(onObject, m_dictionary);
        return SmartObject<ExpressionC>(onObject.get());
    }
    return SmartObject<ExpressionC>(expression);
}

SmartObject<ExpressionC> ParserVB::makeIdentifier(const Token& token) {
    ObjectPoolC* pool = m_file->getObjectPool();
    if (token.isIdentifier()) return SmartObject<ExpressionC>(pool->getIdentifier(token).get());
    if (isMemberChain(token)) {
        std::vector<Token> chain;
        Token inner = token;
        // Unwinds the nested groups in a loop, outermost first, so that a long chain costs no
        // stack.
        while (isMemberChain(inner) && static_cast<int>(chain.size()) < kMaxMemberParts) {
            chain.push_back(inner);
            inner = inner.getTokenGroup()->get(0);
        }
        SmartObject<ExpressionC> expression;
        // Read backwards, the list builds the expression from its left end: for "a.b.c" it starts
        // as a, becomes a.b and at last a.b.c.
        auto it = chain.rbegin();
        // "Me.x" is a node of its own that holds the member's name, so the innermost group is used
        // up here and the loop below starts at the next one.
        if (isKw(inner, VBKeywordId::kMe)) {
            SmartObject<ThisIdentifierC> self = node<ThisIdentifierC>();
            self->m_name = it->getTokenGroup()->get(2);
            expression = SmartObject<ExpressionC>(self.get());
            ++it;
        } else {
            // A chain that is still a group after the loop is not unwound any further but kept as
            // unknown, so this call goes down one level at most.
            if (!inner.isGroupType(tokenGroupIdentifier)) expression = makeIdentifier(inner);
            if (!expression) expression = makeUnknown(inner);
        }
        for (; it != chain.rend(); ++it) {
            TokenArray* parts = it->getTokenGroup();
            SmartObject<ObjectIdentifierC> member = node<ObjectIdentifierC>();
            member->m_name = parts->get(2);
            member->m_operator = parts->get(1);
            holdReference(member->m_namespace, expression.get());
            if (expression) expression->setParent(member, m_dictionary);
            expression = SmartObject<ExpressionC>(member.get());
        }
        return expression;
    }
    if (token.isKeyword()) return makeConstant(token);
    // An empty token gives null, which callers have to test before they set a parent.
    return token.isValid() ? makeUnknown(token) : SmartObject<ExpressionC>();
}

// Keywords keep their own spelling ("True", "Nothing"): the shared keyword
// constants would show them with another language's words of the same id.
SmartObject<ExpressionC> ParserVB::makeConstant(const Token& token) {
    ObjectPoolC* pool = m_file->getObjectPool();
    if (token.isKeyword()) {
        SmartObject<ConstantIdentifierC> constant = node<ConstantIdentifierC>();
        constant->m_name = token;
        // Interning can return a node that is already used for the same keyword, so the constant
        // is shared and must not be changed by the caller.
        return pool->internExpression(constant);
    }
    if (!token.isValid()) return makeUnknown(token);
    return SmartObject<ExpressionC>(pool->getConstant(token).get());
}

SmartObject<ExpressionC> ParserVB::makeNot(ExpressionC* expression) {
    SmartObject<PreUnaryExpressionC> negation = node<PreUnaryExpressionC>();
    negation->m_operator = operatorToken(OperatorId::kNot);
    negation->setExpression(expression);
    return SmartObject<ExpressionC>(negation.get());
}

// A type character after a name gives its type: "x%" becomes a cast of x to Integer, "x&" one to
// Long. Characters without a case here end up as Variant.
SmartObject<ExpressionC> ParserVB::makeSuffixCast(ExpressionC* expression, const Token& typeChar) {
    int keyword = VBKeywordId::kVariant;
    switch (static_cast<int>(typeChar.id())) {
    case OperatorId::kAnd: keyword = VBKeywordId::kLong; break;
    case 63: keyword = VBKeywordId::kString; break;
    case OperatorId::kModulo: keyword = VBKeywordId::kInteger; break;
    case OperatorId::kNot: keyword = VBKeywordId::kSingle; break;
    case OperatorId::kHash: keyword = VBKeywordId::kDouble; break;
    case 64: keyword = VBKeywordId::kCurrency; break;
    default: break;
    }
    SmartObject<CastExpressionC> cast = node<CastExpressionC>();
    cast->setExpression(expression);
    SmartObject<TypeBase> type = makeDataType(keywordToken(keyword), 0);
    holdReference(cast->m_dataType, type.get());
    return SmartObject<ExpressionC>(cast.get());
}

SmartObject<ExpressionC> ParserVB::makeAssignment(ExpressionC* left) {
    SmartObject<AssignmentExpressionC> assignment = node<AssignmentExpressionC>();
    assignment->setLeft(left);
    assignment->m_operator = operatorToken(OperatorId::kAssign);
    // The "=" has been read by the caller, so the right side starts at the next token. A second
    // "=" in it compares: "a = b = c" assigns the result of b = c.
    assignment->setRight(parseExpression(Token()));
    return SmartObject<ExpressionC>(assignment.get());
}

SmartObject<ExpressionC> ParserVB::parseAssignment(const Token& target) {
    SmartObject<ExpressionC> left = makeIdentifier(target);
    return makeAssignment(left);
}

SmartObject<ExpressionC> ParserVB::makeUnknown(const Token& tokens) {
    SmartObject<UnknownExpressionC> unknown = node<UnknownExpressionC>();
    // Tokens carry ids and not their text, so the node needs the dictionary to show them.
    unknown->setTokens(m_dictionary, tokens);
    return SmartObject<ExpressionC>(unknown.get());
}

SmartObject<ExpressionC> ParserVB::parseUnknownStatement(const Token& first) { return makeUnknown(readStatementTokens(first)); }

// ---------------------------------------------------------------------------
// Types

SmartObject<TypeBase> ParserVB::makeDataType(const Token& type, int dimensions) {
    SmartObject<DataTypeC> written = makeObject<DataTypeC>();
    written->setDictionary(m_dictionary);
    written->m_type = type;
    if (dimensions > 0) written->addArrayDimensions(dimensions);
    // The type is filled in completely before this step, because what comes back may be a shared
    // instance or another class than the one written here; callers should treat it as read-only.
    return internType(written);
}

SmartObject<TypeBase> ParserVB::internType(DataTypeC* type) {
    if (!type) return SmartObject<TypeBase>();
    SmartObject<TypeBase> core = toCoreType(type);
    // Prefers a core type to the written one, and a shared instance to a new one. If no shared
    // type comes back, the core type is used, and failing that the written type.
    SmartObject<Object> unique = core ? core->getUnique() : type->getUnique();
    if (auto* shared = dynamic_cast<TypeBase*>(unique.get())) return SmartObject<TypeBase>(shared);
    return core ? core : SmartObject<TypeBase>(type);
}

// Finds the core type for a written one. Null is no error: it means that there is no core form and
// internType keeps the type as written.
SmartObject<TypeBase> ParserVB::toCoreType(DataTypeC* type) {
    String text = m_dictionary->toString(type->m_type);
    if (type->getArrayCount() > 0) {
        // Only a single dimension without a pointer has a core form here.
        if (type->getArrayCount() != 1 || type->m_pointer != 0) return SmartObject<TypeBase>();
        Token bound = type->m_arrays.get(0);
        bool open = isOp(bound, OperatorId::kBrackets);
        // The bound has to be a plain number or the open "()" form; a bound written as a name or
        // an expression leaves the type as written.
        if (!bound.isNumber() && !open) return SmartObject<TypeBase>();
        SmartObject<TypeBase> element = TypeBase::getBasicType(text, true);
        SmartObject<TypeArray> array = makeObject<TypeArray>();
        array->setBaseType(element);
        if (!open) array->m_arraySize = m_dictionary->getIntValue(bound);
        return SmartObject<TypeBase>(array.get());
    }
    if (type->m_flags == 1) {
        SmartObject<TypePointer> pointer = makeObject<TypePointer>();
        pointer->setBaseType(TypeBase::getBasicType(text, true));
        return SmartObject<TypeBase>(pointer.get());
    }
    // Flag values other than 0 and 1 have no core form.
    if (type->m_flags != 0) return SmartObject<TypeBase>();
    const Token& word = type->m_type;
    if (word.isKeyword()) {
        switch (static_cast<int>(word.id())) {
        case VBKeywordId::kString: return makeObject<TypeString>();
        // Sizes count here, not names: Integer in Visual Basic has 16 bits and Long has 32, so
        // they map to the short and the integer type.
        case VBKeywordId::kInteger: return makeObject<TypeShort>();
        case VBKeywordId::kLong: return makeObject<TypeInteger>();
        case VBKeywordId::kBoolean: return makeObject<TypeBoolean>();
        case VBKeywordId::kByte: return makeObject<TypeByte>();
        case VBKeywordId::kSingle: return makeObject<TypeFloat>();
        case VBKeywordId::kDouble: return makeObject<TypeDouble>();
        case VBKeywordId::kDecimal:
        case VBKeywordId::kCurrency: return makeObject<TypeDecimal>();
        case VBKeywordId::kDate: return makeObject<TypeDate>();
        default: break;
        }
    }
    if (word.isIdentifier() || word.isKeyword()) {
        // Names and the keywords without a case above are looked up by their text; a word that is
        // not found is taken as the name of a class.
        SmartObject<TypeBase> named = TypeBase::create(text);
        if (named) return named;
        SmartObject<TypeObject> object = makeObject<TypeObject>();
        object->setClassName(text);
        return SmartObject<TypeBase>(object.get());
    }
    // A qualified name is a group, neither identifier nor keyword, so a type such as "lib.Thing"
    // stays as written.
    return SmartObject<TypeBase>();
}

void registerParserVBClasses() {
    // The sizes are set before the classes are registered below. The model classes share one
    // setting, while the parser class has its own.
    for (ClassHelper* cls : {&WithBlockVB::s_class, &ClassVB::s_class, &FormVB::s_class, &ControlVB::s_class,
                             &UserControlVB::s_class, &ObjectFileVB::s_class})
        cls->setElementsPerBlock(32);
    ParserVB::s_class.setElementsPerBlock(0);
    WithBlockVB::registerClass();
    ClassVB::registerClass();
    FormVB::registerClass();
    ControlVB::registerClass();
    UserControlVB::registerClass();
    ObjectFileVB::registerClass();
    ParserVB::registerClass();
}
