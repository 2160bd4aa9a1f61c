/*
 * Turns a COBOL token stream into code-model objects: data items, paragraphs, conditionals, loops,
 * calls and assignments. parse() creates the file object and starts the document loop;
 * parseObject() then builds one statement per call, and addObject() attaches it and descends into
 * it when it is a block. A null object ends the open block, and words given back with backUp() or
 * resetToMark() are read again one level out. The division, the stack of open level numbers and
 * the ELSE flag carry state between statements. Statements that fit no known shape are kept as
 * plain runs of tokens.
 */
#include "text/ParserCobol.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/TypeEx.h"
#include "text/ParseCut.h"

LARK_IMPLEMENT_CLASS(ParserCobol, BufferedTextParser)

namespace {

// Operator ids of the model's operator table.
constexpr int kOpenParen = OperatorId::kOpenParen;
constexpr int kCloseParen = OperatorId::kCloseParen;
constexpr int kComma = OperatorId::kComma;
// The sentence period and the dot inside a qualified name share this id, so a period test must be
// made on single tokens and not on the parts of a name group.
constexpr int kPeriod = OperatorId::kDot;
constexpr int kLogicalAnd = OperatorId::kLogicalAnd;
constexpr int kLogicalOr = OperatorId::kLogicalOr;
constexpr int kEqual = OperatorId::kEqual;
constexpr int kNotEqual = OperatorId::kNotEqual;
constexpr int kGreater = OperatorId::kGreater;
constexpr int kLessEqual = OperatorId::kLessEqual;
constexpr int kGreaterEqual = OperatorId::kGreaterEqual;
constexpr int kLess = OperatorId::kLess;

// parseDataItem turns this level into 1 before it compares levels.
constexpr int32_t kIndependentLevel = 77;

// Accepts a plain identifier and also the B.A group that translateQualified builds, so a qualified
// name works wherever a simple one does.
bool isName(const Token& token) { return token.isIdentifier() || token.isGroupType(tokenGroupIdentifier); }

bool isComparisonWord(const Token& token) {
    return token.isKeyword(CobolId::kEqual) || token.isKeyword(CobolId::kGreater) || token.isKeyword(CobolId::kLess);
}

// Expects a word that passed isComparisonWord: whatever is neither EQUAL nor GREATER is taken as
// LESS. A negated word gives the complement, so NOT GREATER becomes <= and NOT LESS becomes >=.
int comparisonOperator(const Token& word, bool negated) {
    if (word.isKeyword(CobolId::kEqual)) return negated ? kNotEqual : kEqual;
    if (word.isKeyword(CobolId::kGreater)) return negated ? kLessEqual : kGreater;
    return negated ? kGreaterEqual : kLess;
}

// The comparison an UNTIL loop runs while the condition does not hold.
int oppositeComparison(int id) {
    // Each pair maps both ways, so applying the function twice gives the first operator back. The
    // result 0 means there is no opposite, and makePerformLoop then leaves the condition as it is.
    switch (id) {
    case kEqual: return kNotEqual;
    case kNotEqual: return kEqual;
    case kGreater: return kLessEqual;
    case kLessEqual: return kGreater;
    case kGreaterEqual: return kLess;
    case kLess: return kGreaterEqual;
    default: return 0;
    }
}

bool isFigurative(const Token& token) {
    return token.isKeyword(CobolId::kSpaces) || token.isKeyword(CobolId::kZeros) || token.isKeyword(CobolId::kZero) ||
           token.isKeyword(CobolId::kLowValues) || token.isKeyword(CobolId::kHighValues);
}

// A picture of digits only (9, V and P, an S in front, counts in
// parentheses) is numeric: a whole number up to nine digits is an int,
// any other a decimal. Null for a picture of characters (X, A, edited).
SmartObject<TypeBase> numericTypeOf(const String& picture) {
    // A sign is skipped only in first place, where it adds no digit. An S further on reaches the
    // final else and makes the picture non-numeric.
    int i = picture.length() > 0 && (picture.charAt(0) == 'S' || picture.charAt(0) == 's') ? 1 : 0;
    int64_t digits = 0;
    bool fraction = false;
    char last = 0;
    for (; i < picture.length(); i++) {
        char c = static_cast<char>(asciiToUpper(picture.charAt(i)));
        if (c == '(') {
            int64_t count = 0;
            // Leaves i on the closing parenthesis, which the for loop then steps over. The cap of
            // 1000000 is applied after each digit, so a very long count cannot overflow.
            while (++i < picture.length() && picture.charAt(i) >= '0' && picture.charAt(i) <= '9')
                count = std::min<int64_t>(count * 10 + (picture.charAt(i) - '0'), 1000000);
            // Refuses a count that is not closed, is zero or empty, or has no character before it
            // to repeat.
            if (i >= picture.length() || picture.charAt(i) != ')' || count < 1 || last == 0) return nullptr;
            // The 9 before the parenthesis has already been counted once, so only the rest is
            // added. S9(7)V99 gives 1 + 6 + 2 = 9 digits, and its V sets fraction, so the type is
            // Decimal.
            if (last == '9') digits += count - 1;
            continue;
        }
        if (c == '9') digits++;
        else if (c == 'V' || c == 'P') fraction = true;
        else return nullptr;
        last = c;
    }
    // A picture that is empty or made of S, V and P alone has no digits and counts as non-numeric.
    if (digits == 0) return nullptr;
    // 9(9) still gives int, 9(10) gives Decimal, and a V or P gives Decimal however few digits
    // there are.
    const char* name = fraction || digits > 9 ? "Decimal" : "int";
    return TypeBase::getBasicType(String::borrowConstant(name));
}

template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

}  // namespace

// The division starts at 0, so a name followed by a period is not taken for a paragraph label
// until PROCEDURE has set it to 3.
ParserCobol::ParserCobol() : m_division(0), m_elseSeen(false), m_commentLine(0), m_operandDepth(0) {
    CodeKeyword::initTables();
}

ParserCobol::~ParserCobol() {
    m_figuratives.clear();
    m_comment = nullptr;
    m_file = nullptr;
}

SmartObject<Object> ParserCobol::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    m_file = makeObject<ObjectFileC>();
    // Must be set before parseDocument runs, because isAtRoot compares the open block with it to
    // decide whether there is a block left to end.
    m_root = m_file.get();
    m_file->setDictionary(m_dictionary);
    m_file->setName(m_name);
    parseDocument(m_file);
    m_file->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(m_file.get());
}

// Null until parse() has created the file; operand() checks for this and returns no expression.
ObjectPoolC* ParserCobol::pool() const { return m_file ? m_file->getObjectPool() : nullptr; }

// Having no open block also counts as the top level, so callers never try to close something that
// is not there.
bool ParserCobol::isAtRoot() const { return !m_block || m_block.get() == m_root.get(); }

// ---------------------------------------------------------------------------
// Comments

// A run of comment lines between two statements is one comment object.
void ParserCobol::createComment(const Token& token) {
    // A change of statement line since the last comment means a statement came between, so a new
    // object is started. Otherwise the token joins the object that is already in the block.
    if (!m_comment || m_statementLine != m_commentLine) {
        m_comment = makeNode<ObjectComment>(m_dictionary);
        m_commentLine = m_statementLine;
        if (m_block) m_block->add(m_comment);
    }
    m_comment->m_comments.add(token);
}

// ---------------------------------------------------------------------------
// Token translation

Token ParserCobol::lookAhead(int n) const {
    // n counts from 0 over the tokens that matter: white space, line ends and continuations are
    // passed over without being counted. Nothing is consumed.
    if (!m_tokenParser) return Token();
    for (int i = 0;; i++) {
        Token token = m_tokenParser->lookAhead(i);
        // The invalid token at the end of input is what stops this otherwise endless loop.
        if (!token.isValid()) return token;
        if (token.isWhiteSpace() || token.isNewLine() || token.isLineContinuation()) continue;
        if (n-- == 0) return token;
    }
}

// Consumes what lookAhead showed: after looking at lookAhead(0) to lookAhead(n - 1), pass n. This
// holds as long as the skip parser passes over the same blanks as lookAhead.
void ParserCobol::skipAhead(int n) {
    for (int i = 0; i < n; i++) m_skipParser->nextToken();
}

// Folds several source words into one token, so the statement methods see a single operator,
// number or name. When the words ahead do not complete a pattern, the token comes back unchanged
// and nothing further is consumed.
Token ParserCobol::translateToken(const Token& token) {
    if (token.isNumber()) return translateDecimal(token);
    if (token.isKeyword(CobolId::kGo)) {
        if (!lookAhead(0).isKeyword(CobolId::kTo)) return token;
        skipAhead(1);
        return Token(CobolId::kGoTo, tokenKeyword);
    }
    if (token.isKeyword(CobolId::kIs) || token.isKeyword(CobolId::kNot) || isComparisonWord(token))
        return translateComparison(token);
    if (isName(token)) return translateQualified(token);
    return token;
}

// Only looks ahead until the whole pattern is known, then skips it in one step. For IS NOT GREATER
// THAN, ahead goes to 1 for NOT, 2 for GREATER and 3 for THAN; three tokens are skipped and <= is
// returned.
Token ParserCobol::translateComparison(const Token& token) {
    int ahead = 0;
    Token current = token;
    if (current.isKeyword(CobolId::kIs)) current = lookAhead(ahead++);
    bool negated = current.isKeyword(CobolId::kNot);
    if (negated) current = lookAhead(ahead++);
    // An IS or NOT with no comparison word behind it is returned as it was, with ahead discarded.
    if (!isComparisonWord(current)) return token;
    Token after = lookAhead(ahead);
    if (after.isKeyword(CobolId::kTo) || after.isKeyword(CobolId::kThan)) ahead++;
    skipAhead(ahead);
    return Token(static_cast<uint32_t>(comparisonOperator(current, negated)), tokenOperator);
}

// 25.50 is one literal: a point between two numbers, touching both, is a
// decimal point, not the period that ends a sentence ("MOVE 25." ends one).
Token ParserCobol::translateDecimal(const Token& token) {
    // Works on the raw token array because lookAhead passes over white space, which would hide
    // whether the point really touches both numbers.
    TokenParser* raw = m_tokenParser.get();
    int32_t after = m_skipParser->getLastIndex() + 1;
    // Both the point and the number after it must exist in the array, so the last index allowed
    // for the point is size - 2.
    if (!raw || after <= 0 || after + 1 >= raw->getTokens()->size()) return token;
    const Token& point = raw->getTokens()->at(after);
    const Token& fraction = raw->getTokens()->at(after + 1);
    if (!point.isOperator(kPeriod) || !fraction.isNumber()) return token;
    // Consumes the point and the fraction, which are now part of the joined number.
    skipAhead(2);
    return m_dictionary->getNumberToken(m_dictionary->toString(token) + "." + m_dictionary->toString(fraction));
}

// A OF B reads as B.A; one OF is joined per token.
Token ParserCobol::translateQualified(const Token& token) {
    // Both words are checked before anything is skipped. In A OF B OF C the result is B.A, and the
    // second OF stays in the stream.
    if (!lookAhead(0).isKeyword(CobolId::kOf) || !lookAhead(1).isIdentifier()) return token;
    // Taken before skipAhead, since lookAhead counts from the current position.
    Token owner = lookAhead(1);
    skipAhead(2);
    SmartObject<TokenArray> parts = makeObject<TokenArray>();
    parts->add(owner);
    parts->add(Token(kPeriod, tokenOperator));
    parts->add(token);
    return m_dictionary->addTokenGroup(parts, tokenGroupIdentifier);
}

// ---------------------------------------------------------------------------
// Statements

// The period ends a statement and is consumed; a word that starts a
// statement, or a comment star, ends it and is given back.
bool ParserCobol::isStatementEnd(const Token& token) {
    // True does not tell the caller whether the token is still in the stream. Callers that need
    // the period left for later, such as nextOperand and parseCall, test for it and back up
    // themselves.
    if (token.isOperator(kPeriod)) return true;
    bool starts = false;
    if (token.isKeyword()) {
        CobolKeyword* row = CobolKeyword::getKeyword(static_cast<int>(token.id()));
        starts = row && row->isStatementStart();
    }
    if (starts || token.isOperator(CobolTokenDictionary::kLineComment)) {
        backUp(1);
        return true;
    }
    return false;
}

SmartObject<Object> ParserCobol::unknownStatement(const Token& first) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    // An invalid first token is allowed: parseElementaryItem passes one to collect just the words
    // after VALUE.
    if (first.isValid()) tokens->add(first);
    for (Token token = nextToken(); token.isValid(); token = nextToken()) {
        if (isStatementEnd(token)) break;
        tokens->add(token);
    }
    // Null can come back only when first was invalid and the statement ended at once. A valid
    // first word is always kept, so an unknown statement is not mistaken for the end of a block.
    if (tokens->size() == 0) return SmartObject<Object>();
    SmartObject<UnknownExpressionC> statement = makeObject<UnknownExpressionC>();
    statement->setTokens(m_dictionary, tokens);
    return SmartObject<Object>(statement.get());
}

// From the mark up to the next period, statement-start words included.
SmartObject<Object> ParserCobol::unknownToPeriod() {
    // Goes back to the start of the statement, so the verb and any clauses already read are in the
    // result as well.
    resetToMark();
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    for (Token token = nextToken(); token.isValid() && !token.isOperator(kPeriod); token = nextToken())
        tokens->add(token);
    SmartObject<UnknownExpressionC> statement = makeObject<UnknownExpressionC>();
    statement->setTokens(m_dictionary, tokens);
    return SmartObject<Object>(statement.get());
}

// With no block to close, the word is kept as an unknown statement. Otherwise null closes the
// block; with rereadStatement the word stays in the stream for the level outside, without it the
// word is used up, as for END-IF.
SmartObject<Object> ParserCobol::endBlock(const Token& token, bool rereadStatement) {
    if (isAtRoot()) return unknownStatement(token);
    if (rereadStatement) resetToMark();
    return SmartObject<Object>();
}

SmartObject<Object> ParserCobol::parseObject() {
    for (;;) {
        // Sets the mark that resetToMark returns to, so it has to come before the first token of
        // the statement is read.
        commitTokens();
        if (!hasMoreTokens()) return SmartObject<Object>();
        Token token = nextToken();
        // Several statement methods give their closing period back, and it is dropped here along
        // with empty sentences.
        if (token.isOperator(kPeriod)) continue;
        if (token.isKeyword()) return parseKeywordStatement(token);
        if (token.isNumber()) return parseDataItem(token);
        if (isName(token)) return parseIdentifier(token);
        return unknownStatement(token);
    }
}

// A name followed by a period in the procedure division is a paragraph
// label, read at the top level: any open block ends first.
SmartObject<Object> ParserCobol::parseIdentifier(const Token& token) {
    if (m_division != 3 || !peekToken().isOperator(kPeriod)) return unknownStatement(token);
    if (!isAtRoot()) {
        // Gives the name back, so it is read again at each outer level until the root is reached
        // and the paragraph is made there.
        resetToMark();
        return SmartObject<Object>();
    }
    nextToken();
    SmartObject<MethodC> method = makeNode<MethodC>(m_dictionary);
    method->m_name = token;
    method->m_declarationOnly = 0;
    return SmartObject<Object>(method.get());
}

SmartObject<Object> ParserCobol::parseKeywordStatement(const Token& token) {
    switch (static_cast<int>(token.id())) {
    case CobolId::kIf: return parseIf();
    case CobolId::kElse: return parseElse(token);
    case CobolId::kEndIf:
    case CobolId::kEndExec: return endBlock(token, false);
    case CobolId::kGoback: return makeReturn();
    case CobolId::kPerform: return parsePerform();
    case CobolId::kCall: return parseCall();
    case CobolId::kDisplay: return parseDisplay(token);
    case CobolId::kAccept: return parseAccept(token);
    case CobolId::kMove: return parseMove();
    case CobolId::kAdd: return parseAddSubtract(true);
    case CobolId::kSubtract: return parseAddSubtract(false);
    case CobolId::kMultiply: return parseMultiply();
    case CobolId::kExec: return parseExec();
    case CobolId::kData: m_division = 2; return unknownStatement(token);
    case CobolId::kIdentification: m_division = 1; return unknownStatement(token);
    case CobolId::kProcedure:
        // Each null closes one open data group and leaves PROCEDURE to be read again. The division
        // changes only at the top level, once all groups are closed.
        if (!isAtRoot()) return endBlock(token, true);
        m_division = 3;
        return unknownStatement(token);
    default: return unknownStatement(token);
    }
}

// Class records tell kinds only once registered; the parser also runs
// before that (tests, fuzzing), so kinds are told by the language.
bool ParserCobol::addObject(Object* object) {
    if (!m_block) return false;
    m_block->add(object);
    // The level that parseDataItem pushed for a group stays on the stack while parseBlock reads
    // its members, and is popped afterwards, so the stack matches the open groups. Loops must be
    // tested before the general block case, or parseBlock would draw the following statements into
    // them.
    if (ClassC* item = dynamic_cast<ClassC*>(object)) {
        parseBlock(item);
        if (!m_levels.empty()) m_levels.pop_back();
    } else if (dynamic_cast<WhileLoopC*>(object) || dynamic_cast<DoLoopC*>(object)) {
        // A loop holds its calls; the statements after it are its siblings.
    } else if (ObjectBlock* block = dynamic_cast<ObjectBlock*>(object)) {
        parseBlock(block);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Data items

SmartObject<Object> ParserCobol::parseDataItem(const Token& level) {
    if (!hasMoreTokens()) return unknownStatement(level);
    int32_t value = m_dictionary->getIntValue(level);
    // A 77 item stands alone like an 01 item; it never joins the group
    // before it.
    if (value == kIndependentLevel) value = 1;
    // An equal or lower level number ends the open group, and the number is given back for the
    // level outside. After 01 A and 05 B the stack is 1, 5; a new 05 closes B because 5 <= 5, then
    // joins A because 5 > 1. At the root there is nothing to close, so the item is read at once.
    if (!m_levels.empty() && value <= m_levels.back() && !isAtRoot()) {
        backUp(1);
        return SmartObject<Object>();
    }
    Token name = nextToken();
    if (!isName(name)) {
        backUp(1);
        return unknownStatement(level);
    }
    Token next = nextToken();
    SmartObject<TokenArray> occurs;
    // Takes the clause as three tokens, as in OCCURS 10 TIMES, so that the test for a period below
    // sees what follows the clause.
    if (next.isKeyword(CobolId::kOccurs)) {
        occurs = makeObject<TokenArray>();
        occurs->add(next);
        occurs->add(nextToken());
        occurs->add(nextToken());
        next = nextToken();
    }
    // A period straight after the name or its OCCURS clause means the item has no picture or value
    // of its own and is a group. Only groups go on the level stack, since only they can hold later
    // items.
    if (next.isOperator(kPeriod)) {
        m_levels.push_back(value);
        return makeGroupItem(level, name, occurs);
    }
    if (next.isValid()) backUp(1);
    return parseElementaryItem(level, name);
}

SmartObject<Object> ParserCobol::makeGroupItem(const Token& level, const Token& name, TokenArray* occurs) {
    SmartObject<ClassC> item = makeNode<ClassC>(m_dictionary);
    item->m_name = name;
    item->m_other.add(level);
    // occurs is null when there was no such clause, and it can hold invalid tokens when the input
    // ended inside it; those are left out.
    for (int i = 0; occurs && i < occurs->size(); i++)
        if (occurs->get(i).isValid()) item->m_other.add(occurs->get(i));
    static_cast<NamespaceC*>(item.get())->m_declarationOnly = 0;
    return SmartObject<Object>(item.get());
}

// The level, PIC and mask, a parenthesised count and the word after it,
// and the word after BINARY go into a comment placed before the item.
SmartObject<Object> ParserCobol::parseElementaryItem(const Token& level, const Token& name) {
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->m_name = m_dictionary->toString(name);
    SmartObject<TokenArray> comment = makeObject<TokenArray>();
    comment->add(level);
    Token next = nextToken();
    if (next.isKeyword(CobolId::kPic)) {
        comment->add(next);
        variable->setType(parsePicture(comment, &next));
    } else if (next.isKeyword(CobolId::kPointer)) {
        SmartObject<TypePointer> pointer = makeObject<TypePointer>();
        pointer->setBaseType(TypeBase::getBasicType(String::borrowConstant("void")).get());
        variable->setType(pointer);
        // Marks POINTER as used, so the code below neither tests it for VALUE nor gives it back.
        next = Token();
    }
    // Goes into the block now, while the item itself is added by addObject only after this method
    // returns; that is what puts the comment in front.
    addItemComment(comment);
    if (!next.isKeyword(CobolId::kValue)) {
        // A period is used up with the item. Other tokens are given back and start the next
        // statement.
        if (next.isValid() && !next.isOperator(kPeriod)) backUp(1);
        return SmartObject<Object>(variable.get());
    }
    // The words of the value are kept together as one unknown expression. If VALUE has nothing
    // behind it, the plain variable is returned without an initializer.
    SmartObject<Object> value = unknownStatement(Token());
    if (!value) return SmartObject<Object>(variable.get());
    SmartObject<VariableInitializerC> initializer = makeNode<VariableInitializerC>(m_dictionary);
    initializer->setVariable(variable);
    initializer->setExpression(static_cast<ExpressionC*>(value.get()));
    return SmartObject<Object>(initializer.get());
}

// A word the picture's comment may take: not the end of the item, nor the
// start of the next item or statement, which must be read again.
bool ParserCobol::joinsPictureComment(const Token& token) {
    // A number is refused because it may be the level number of the next item, as when a period is
    // missing.
    if (!token.isValid() || token.isOperator(kPeriod) || token.isNumber()) return false;
    if (!token.isKeyword()) return true;
    CobolKeyword* row = CobolKeyword::getKeyword(static_cast<int>(token.id()));
    return !row || !row->isStatementStart();
}

// The picture string runs to the next blank ("S9(7)V99", "X(30)",
// "ZZ9.99"); a period in it is one with more of the picture after it.
bool ParserCobol::continuesPicture(const Token& token) {
    // A blank before the token ends the picture. In "X(30)." the last period touches the
    // parenthesis but nothing touches it from behind, so it ends the item; in "ZZ9.99" the 99
    // follows directly and the period belongs to the picture.
    if (!token.isValid() || !touchesPrevious()) return false;
    if (!token.isOperator(kPeriod)) return true;
    return nextTouches();
}

// After PIC: the picture string, then the usage words (BINARY ...) up to
// VALUE, all into the comment. The mask is the picture's first word and
// the repeat its first count. *next is left on the token after them, which
// the caller tests for VALUE and gives back.
SmartObject<TypeBase> ParserCobol::parsePicture(TokenArray* comment, Token* next) {
    String mask;
    int16_t repeat = 1;
    uint8_t binary = 0;
    StringBuffer picture(32);
    Token token = nextToken();
    if (isName(token) || token.isNumber()) {
        mask = m_dictionary->toString(token);
        picture.append(mask);
        comment->add(token);
        bool counted = false;
        for (token = nextToken(); continuesPicture(token); token = nextToken()) {
            // Only the first count is taken: S9(7)V9(2) has repeat 7, and the later 2 goes into
            // the picture text and comment alone.
            if (!counted && token.isNumber() && previousTokenIs(kOpenParen)) {
                int32_t count = m_dictionary->getIntValue(token);
                // Kept within 1 and INT16_MAX before the cast, because repeat is a 16-bit value.
                repeat = static_cast<int16_t>(count < 1 ? 1 : count > INT16_MAX ? INT16_MAX : count);
                counted = true;
            }
            picture.append(m_dictionary->toString(token));
            comment->add(token);
        }
    }
    // Starts with the token that stopped the picture, which has not been stored yet. BINARY sets
    // the flag and also stays in the comment.
    for (; joinsPictureComment(token) && !token.isKeyword(CobolId::kValue); token = nextToken()) {
        if (token.isKeyword(CobolId::kBinary)) binary = 1;
        comment->add(token);
    }
    *next = token;
    // The type is judged from the whole picture text and not from the mask, which would miss a
    // later V or a second count.
    return pictureType(mask, repeat, binary, numericTypeOf(picture.toString()));
}

// Every picture keeps its mask and count; a numeric one holds its numbers
// as its element type. Pictures are shared only with one of the same
// element type, which the shared comparison does not look at.
SmartObject<TypeBase> ParserCobol::pictureType(const String& mask, int16_t repeat, uint8_t binary, TypeBase* numeric) {
    SmartObject<TypePIC> type = makeObject<TypePIC>();
    type->init(mask, repeat, binary);
    if (numeric) type->setBaseType(numeric);
    SmartObject<Object> unique = type->getUnique();
    auto* shared = static_cast<TypePIC*>(unique.get());
    // 9(5) and 9(5)V99 have the same mask and repeat, but one holds an int and the other a
    // Decimal. When the shared type has another element type, the new one is returned unshared.
    if (shared->m_baseType != type->m_baseType) return SmartObject<TypeBase>(type.get());
    return SmartObject<TypeBase>(shared);
}

bool ParserCobol::previousTokenIs(int operatorId) const {
    // m_position is already past the current token, which sits at position - 1, so the one before
    // it is at position - 2.
    return m_buffer && m_buffer->m_position >= 2 && m_buffer->m_tokens.get(m_buffer->m_position - 2).isOperator(operatorId);
}

void ParserCobol::addItemComment(TokenArray* tokens) {
    if (!m_block) return;
    SmartObject<ObjectComment> comment = makeNode<ObjectComment>(m_dictionary);
    // A single token is stored as it is; several are joined into one group token, so the comment
    // shows as one line.
    comment->m_comments.add(tokens->size() == 1 ? tokens->get(0) : m_dictionary->addTokenGroup(tokens, tokenGroupLineComment));
    m_block->add(comment);
}

// ---------------------------------------------------------------------------
// Expressions

// SPACES, ZEROS, LOW-VALUES and HIGH-VALUES, one constant per file, shown
// with their COBOL text.
SmartObject<ExpressionC> ParserCobol::figurativeConstant(const Token& keyword) {
    // Uses of the same word share one node, so a change made to it shows at every place that
    // refers to it.
    auto found = m_figuratives.find(keyword.id());
    if (found != m_figuratives.end()) return found->second;
    SmartObject<ConstantIdentifierC> constant = makeNode<ConstantIdentifierC>(m_dictionary);
    constant->m_name = keyword;
    SmartObject<ExpressionC> expression(constant.get());
    m_figuratives[keyword.id()] = expression;
    return expression;
}

// Numbers and literals are constants of the file's pool, other words its
// identifiers; a name followed by "(" is a call with the values inside.
SmartObject<ExpressionC> ParserCobol::operand(const Token& token) {
    if (!token.isValid() || !pool()) return SmartObject<ExpressionC>();
    // Tested before the general case, which would turn these keywords into identifiers of the
    // pool.
    if (isFigurative(token)) return figurativeConstant(token);
    if (token.isNumber() || token.isString() || token.isChar())
        return SmartObject<ExpressionC>(pool()->getConstant(token).get());
    if (peekToken().isOperator(kOpenParen)) {
        // Each nested parenthesis goes through readArguments and back into this method, so the
        // depth is capped to bound the recursion. At the cap the name becomes a plain identifier
        // and the parenthesis stays in the stream.
        if (m_operandDepth < kMaxNesting) {
            nextToken();
            SmartObject<CallExpressionC> call = makeCall(token);
            m_operandDepth++;
            readArguments(call);
            m_operandDepth--;
            return SmartObject<ExpressionC>(call.get());
        }
        ParseCut::note(kMaxNesting);
    }
    return SmartObject<ExpressionC>(pool()->getIdentifier(token).get());
}

SmartObject<ExpressionC> ParserCobol::nextOperand() {
    Token token = nextToken();
    if (!token.isValid()) return SmartObject<ExpressionC>();
    if (isStatementEnd(token)) {
        // The period is left in place so that the caller's next nextToken() finds it and not the
        // first word of the following statement.
        if (token.isOperator(kPeriod)) backUp(1);
        return SmartObject<ExpressionC>();
    }
    return operand(token);
}

template <class T>
SmartObject<T> ParserCobol::makeBinary(ExpressionC* left, int operatorId, ExpressionC* right) {
    // Either side may be null: a MOVE without TO has no left side, and parseCondition fills in the
    // right side later.
    SmartObject<T> node = makeNode<T>(m_dictionary);
    node->m_operator = Token(static_cast<uint32_t>(operatorId), tokenOperator);
    node->setLeft(left);
    node->setRight(right);
    return node;
}

SmartObject<CallExpressionC> ParserCobol::makeCall(const Token& name) {
    SmartObject<CallExpressionC> call = makeNode<CallExpressionC>(m_dictionary);
    call->m_name = name;
    return call;
}

// Up to a period or ")" (consumed) or a statement start (given back).
void ParserCobol::readArguments(CallExpressionC* call) {
    for (Token token = nextToken(); token.isValid(); token = nextToken()) {
        if (isStatementEnd(token) || token.isOperator(kCloseParen)) return;
        if (token.isOperator(kComma)) continue;
        // Words that do not start a statement all become parameters, keywords included, in source
        // order.
        SmartObject<ExpressionC> value = operand(token);
        if (value) call->m_params.add(value.get());
    }
}

// Operands joined left to right; a keyword other than OF, or a period,
// ends the list and is given back. The chain is as deep as the nesting cap.
SmartObject<ExpressionC> ParserCobol::parseOperandList(int operatorId) {
    SmartObject<ExpressionC> list;
    int count = 0;
    for (Token token = nextToken(); token.isValid(); token = nextToken()) {
        // Any keyword has to stop the list, not just a statement start, because TO, FROM, BY and
        // GIVING are tested by the caller. ADD A B C TO D gives (A + B) + C and leaves TO to be
        // read. An empty list gives null.
        if ((token.isKeyword() && !token.isKeyword(CobolId::kOf)) || token.isOperator(kPeriod) ||
            count >= kMaxNesting) {
            backUp(1);
            break;
        }
        if (token.isOperator(kComma)) continue;
        SmartObject<ExpressionC> value = operand(token);
        count++;
        if (!list) list = value;
        else list = makeBinary<ArithmeticExpressionC>(list, operatorId, value).get();
    }
    return list;
}

// Comparisons joined by AND and OR from left to right, without precedence.
SmartObject<ExpressionC> ParserCobol::parseCondition() {
    SmartObject<LogicalExpressionC> current = makeNode<LogicalExpressionC>(m_dictionary);
    SmartObject<LogicalExpressionC> result;
    int joins = 0;
    for (Token token = nextToken(); token.isValid(); token = nextToken()) {
        if (token.isKeyword(CobolId::kThen) || isStatementEnd(token)) break;
        if (token.isOperator(kComma)) continue;
        // Which slot of current is still empty decides the role of the next token: left side,
        // operator, then right side. AND or OR is looked for only once all three are filled.
        if (!current->m_left) {
            current->setLeft(operand(token));
        } else if (!current->m_operator.isValid()) {
            current->m_operator = token;
        } else if (!current->m_right) {
            current->setRight(operand(token));
        } else if (token.isKeyword(CobolId::kAnd) || token.isKeyword(CobolId::kOr)) {
            if (++joins > kMaxNesting) {
                backUp(1);
                break;
            }
            int op = token.isKeyword(CobolId::kAnd) ? kLogicalAnd : kLogicalOr;
            // The finished comparison closes the join before it, and the whole becomes the left
            // side of the new one. A = 1 AND B = 2 OR C = 3 therefore becomes (A = 1 AND B = 2) OR
            // C = 3.
            if (result) result->setRight(current);
            result = makeBinary<LogicalExpressionC>(result ? result.get() : current.get(), op, nullptr);
            current = makeNode<LogicalExpressionC>(m_dictionary);
        }
    }
    // A single comparison is returned without a join around it. The result is never null, even for
    // an empty condition, so readPerformClauses leaves a set condition whenever UNTIL or WHILE was
    // present.
    if (!result) return SmartObject<ExpressionC>(current.get());
    result->setRight(current);
    return SmartObject<ExpressionC>(result.get());
}

// ---------------------------------------------------------------------------
// Procedure statements

SmartObject<Object> ParserCobol::parseMove() {
    SmartObject<ExpressionC> source = nextOperand();
    SmartObject<ExpressionC> target;
    Token to = nextToken();
    if (to.isKeyword(CobolId::kTo)) target = nextOperand();
    else if (to.isValid() && !to.isOperator(kPeriod)) backUp(1);
    // The sides change places: MOVE A TO B becomes B = A.
    return SmartObject<Object>(makeBinary<AssignmentExpressionC>(target, OperatorId::kAssign, source).get());
}

SmartObject<Object> ParserCobol::parseAddSubtract(bool add) {
    SmartObject<ExpressionC> list = parseOperandList(OperatorId::kPlus);
    SmartObject<ExpressionC> target;
    Token token = nextToken();
    if (token.isKeyword(add ? CobolId::kTo : CobolId::kFrom)) {
        target = nextOperand();
        // Read on past the target, since GIVING may still follow and changes the shape of the
        // result.
        token = nextToken();
    }
    if (token.isKeyword(CobolId::kGiving)) {
        SmartObject<ExpressionC> result = nextOperand();
        SmartObject<ExpressionC> value = list;
        // With GIVING the target is only read: ADD A TO B GIVING C becomes C = A + B, and SUBTRACT
        // A FROM B GIVING C becomes C = B - A. In ADD A B GIVING C there is no target and the list
        // is the value.
        if (target && add) value = makeBinary<ArithmeticExpressionC>(list, OperatorId::kPlus, target).get();
        if (target && !add) value = makeBinary<ArithmeticExpressionC>(target, OperatorId::kMinus, list).get();
        return SmartObject<Object>(makeBinary<AssignmentExpressionC>(result, OperatorId::kAssign, value).get());
    }
    if (token.isValid() && !token.isOperator(kPeriod)) backUp(1);
    int op = add ? OperatorId::kPlusAssign : OperatorId::kMinusAssign;
    // Without GIVING the target is updated in place: ADD A B TO C becomes C += A + B.
    return SmartObject<Object>(makeBinary<AssignmentExpressionC>(target, op, list).get());
}

SmartObject<Object> ParserCobol::parseMultiply() {
    SmartObject<ExpressionC> list = parseOperandList(OperatorId::kStar);
    SmartObject<ExpressionC> target;
    Token token = nextToken();
    if (token.isKeyword(CobolId::kBy)) {
        target = nextOperand();
        token = nextToken();
    }
    if (token.isKeyword(CobolId::kGiving)) {
        SmartObject<ExpressionC> result = nextOperand();
        // MULTIPLY A BY B GIVING C becomes C = A * B; without GIVING it is B *= A.
        SmartObject<ExpressionC> product = makeBinary<ArithmeticExpressionC>(list, OperatorId::kStar, target).get();
        return SmartObject<Object>(makeBinary<AssignmentExpressionC>(result, OperatorId::kAssign, product).get());
    }
    if (token.isValid() && !token.isOperator(kPeriod)) backUp(1);
    return SmartObject<Object>(makeBinary<AssignmentExpressionC>(target, OperatorId::kMultiplyAssign, list).get());
}

// A single-quoted program name is called by its bare text.
SmartObject<Object> ParserCobol::parseCall() {
    Token name = nextToken();
    if (!name.isValid() || isStatementEnd(name)) {
        // Given back so that the read after makeCall finds the period, not the first word of the
        // next statement. The call is then made with an empty name.
        if (name.isOperator(kPeriod)) backUp(1);
        name = Token();
    } else if (name.isChar()) {
        // The text still has its quotes, so 'ABC' is five characters long and three remain. A text
        // too short to hold both quotes gives an empty name.
        String text = m_dictionary->toString(name);
        name = m_dictionary->getToken(text.length() >= 2 ? text.substring(1, text.length() - 2) : String());
    }
    SmartObject<CallExpressionC> call = makeCall(name);
    Token token = nextToken();
    if (token.isKeyword(CobolId::kUsing)) readArguments(call);
    else if (token.isValid()) backUp(1);
    return SmartObject<Object>(call.get());
}

SmartObject<Object> ParserCobol::parseDisplay(const Token& verb) {
    // DISPLAY has no node of its own: it is a call named by the verb, with the displayed values as
    // parameters.
    SmartObject<CallExpressionC> call = makeCall(verb);
    readArguments(call);
    return SmartObject<Object>(call.get());
}

// ACCEPT item [FROM source].
SmartObject<Object> ParserCobol::parseAccept(const Token& verb) {
    SmartObject<CallExpressionC> call = makeCall(verb);
    if (SmartObject<ExpressionC> item = nextOperand()) call->m_params.add(item.get());
    // The item and the source become the first and second parameter. A word other than FROM
    // belongs to the next statement and is given back.
    Token from = nextToken();
    if (from.isKeyword(CobolId::kFrom)) {
        if (SmartObject<ExpressionC> source = nextOperand()) call->m_params.add(source.get());
    } else if (from.isValid() && !from.isOperator(kPeriod)) {
        backUp(1);
    }
    return SmartObject<Object>(call.get());
}

SmartObject<Object> ParserCobol::parseExec() {
    SmartObject<ObjectNamedBlock> block = makeNode<ObjectNamedBlock>(m_dictionary);
    // The word after EXEC names the block, as in EXEC SQL. The body is not read here; END-EXEC
    // closes the block through endBlock.
    Token name = nextToken();
    if (name.isValid() && isStatementEnd(name)) {
        if (name.isOperator(kPeriod)) backUp(1);
        name = Token();
    }
    block->m_name = name;
    return SmartObject<Object>(block.get());
}

SmartObject<Object> ParserCobol::parseIf() {
    SmartObject<IfConditionalC> conditional = makeNode<IfConditionalC>(m_dictionary);
    // Reads up to and including THEN when there is one. The statements of the branch are read
    // afterwards, when addObject enters the block.
    conditional->setCondition(parseCondition());
    return SmartObject<Object>(conditional.get());
}

// The first reading ends the IF's block; the second, one level out, makes
// the ELSE beside the IF.
SmartObject<Object> ParserCobol::parseElse(const Token& token) {
    // Tested before the root check, because the second reading of an ELSE whose IF stands at the
    // top level happens at the root. There the flag is what tells it from an ELSE without an IF.
    if (m_elseSeen) {
        m_elseSeen = false;
        return SmartObject<Object>(makeNode<ElseConditionalC>(m_dictionary).get());
    }
    if (isAtRoot()) return unknownStatement(token);
    m_elseSeen = true;
    // Puts ELSE back in the stream; without this the level outside would not see it and the flag
    // would stay set for a later ELSE.
    resetToMark();
    return SmartObject<Object>();
}

SmartObject<Object> ParserCobol::makeReturn() {
    return SmartObject<Object>(makeNode<ReturnStatementC>(m_dictionary).get());
}

// PERFORM [procedure [THRU end]] [VARYING v ...] [WITH TEST BEFORE|AFTER]
// [UNTIL|WHILE condition] [TIMES]. VARYING, and THRU without a condition,
// are kept whole up to the period.
SmartObject<Object> ParserCobol::parsePerform() {
    PerformClauses clauses;
    readPerformClauses(clauses);
    // The clauses read so far are thrown away here, as unknownToPeriod starts again from the mark.
    if (clauses.varying || (clauses.thru.isValid() && !clauses.condition)) return unknownToPeriod();
    if (!clauses.condition) return SmartObject<Object>(makeCall(clauses.procedure).get());
    return makePerformLoop(clauses);
}

void ParserCobol::readPerformClauses(PerformClauses& clauses) {
    Token token = nextToken();
    if (isName(token)) {
        clauses.procedure = token;
        token = nextToken();
        if (token.isKeyword(CobolId::kThru)) {
            clauses.thru = token;
            clauses.endProcedure = nextToken();
            token = nextToken();
        }
    }
    for (; token.isValid(); token = nextToken()) {
        if (token.isKeyword(CobolId::kVarying)) {
            // Only the flag matters: the statement will be read again as a whole, so the loop
            // variable is skipped and the word after it ends the clause reading.
            clauses.varying = true;
            nextToken();
        } else if (token.isKeyword(CobolId::kWith)) {
            // Skips TEST, then the next word decides: AFTER gives a loop that tests at its end,
            // anything else one that tests first.
            nextToken();
            clauses.testAfter = nextToken().isKeyword(CobolId::kAfter);
        } else if (token.isKeyword(CobolId::kUntil) || token.isKeyword(CobolId::kWhile)) {
            clauses.until = token.isKeyword(CobolId::kUntil);
            // The condition runs to the end of the clause list, so no further clauses are looked
            // for.
            clauses.condition = parseCondition();
            return;
        } else if (token.isKeyword(CobolId::kTimes)) {
            nextToken();
        } else {
            if (!token.isOperator(kPeriod)) backUp(1);
            return;
        }
    }
}

// UNTIL loops while its condition does not hold: the top comparison is
// turned round (an AND or OR at the top is left as it is).
SmartObject<Object> ParserCobol::makePerformLoop(PerformClauses& clauses) {
    SmartObject<ConditionalC> loop;
    if (clauses.testAfter) loop = makeNode<DoLoopC>(m_dictionary).get();
    else loop = makeNode<WhileLoopC>(m_dictionary).get();
    if (clauses.until) {
        // PERFORM P UNTIL I GREATER 10 becomes a loop that calls P while I <= 10. The operator is
        // replaced inside the condition itself, before the loop takes it.
        auto* top = dynamic_cast<BinaryExpressionC*>(clauses.condition.get());
        int opposite = top && top->m_operator.isOperator() ? oppositeComparison(static_cast<int>(top->m_operator.id())) : 0;
        if (opposite) top->m_operator = Token(static_cast<uint32_t>(opposite), tokenOperator);
    }
    loop->setCondition(clauses.condition);
    if (clauses.procedure.isValid()) loop->add(makeCall(clauses.procedure));
    // For PERFORM A THRU B the loop holds the call to A, the word THRU as an identifier and the
    // call to B, in that order, so the range can still be seen in the result.
    if (clauses.thru.isValid() && pool()) {
        loop->add(pool()->getIdentifier(clauses.thru));
        loop->add(makeCall(clauses.endProcedure));
    }
    return SmartObject<Object>(loop.get());
}

void registerParserCobolClass() {
    ParserCobol::s_class.setElementsPerBlock(0);
    ParserCobol::registerClass();
}
