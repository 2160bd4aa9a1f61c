/*
 * Reads a small declaration language of classes, structs, unions, namespaces, enumerations,
 * padding, bit-field words and typed fields into an ObjectFileC tree. parse() makes the file,
 * which must exist before anything else runs because the header and expression readers use its
 * object pool. parseObject() reads one statement, choosing the reader by its first token, and
 * addObject() puts the result into m_block and has a block's body read after its header. A
 * statement or expression that fits no known form is kept as raw tokens in an UnknownExpressionC.
 * Nested readers share the current stop token and the expression depth, and each must restore them
 * before it returns.
 */
#include "langs/tavrel/ParserTavrel.h"

#include <vector>

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_CLASS(ParserCode, BufferedTextParser)
LARK_IMPLEMENT_CLASS(ParserTavrel, ParserCode)

namespace {

// Names joined by dots stop growing here, so that no line can nest a name
// deeper than the walkers of the tree can follow.
constexpr int kMaxQualifiedParts = 256;

bool isOp(const Token& token, int id) { return token.isOperator(static_cast<uint32_t>(id)); }
bool isKw(const Token& token, int id) { return token.isKeyword(static_cast<uint32_t>(id)); }

}  // namespace

// ---------------------------------------------------------------------------
// ParserCode

ParserCode::ParserCode() : m_commentLine(-1) {
    // The keyword tables have to be filled before CodeKeyword::get() is asked for an entry, as
    // isConstantToken() and parseKeywordStatement() do.
    CodeKeyword::initTables();
    m_handlers.m_owner = this;
}

ParserCode::~ParserCode() {
    m_stopTokens = nullptr;
    m_comment = nullptr;
    m_file = nullptr;
}

// True for a plain identifier and for the group that translateToken() makes of a dotted name, so
// "a.b" can stand wherever a caller uses this test. Code that calls token.isIdentifier() directly
// accepts only the undotted kind.
bool ParserCode::isIdentifierToken(const Token& token) {
    return token.isIdentifier() || token.isGroupType(tokenGroupIdentifier);
}

// Numbers come either as one token or as a number group such as the joined "1.5". A keyword counts
// only when its table entry carries keywordConstant; an id without an entry is no constant.
bool ParserCode::isConstantToken(const Token& token) {
    if (token.isNumber() || token.isGroupType(tokenGroupNumber) || token.isString()) return true;
    if (!token.isKeyword()) return false;
    CodeKeyword* keyword = CodeKeyword::get(static_cast<int>(token.id()));
    return keyword && keyword->hasFlag(keywordConstant);
}

// Saves the enclosing reader's stop token and replaces it, so the outer one has no effect until
// the matching popStopToken(). Inside the parentheses of an enumeration value, for example, only
// ")" stops the expression, not the "}" of the enumeration.
void ParserCode::pushStopToken(const Token& token) {
    if (!m_stopTokens) m_stopTokens = makeObject<TokenArray>();
    m_stopTokens->add(m_stopToken);
    m_stopToken = token;
}

// Widens the current set instead of opening a new one, so it belongs after pushStopToken();
// without that push it would change the enclosing reader's set. In parseEnum() the push leaves the
// single token "}", and this call turns it into a group of "}" and ";".
void ParserCode::addStopToken(const Token& token) {
    if (!m_stopToken.isValid()) {
        m_stopToken = token;
        return;
    }
    if (!m_stopToken.isGroupType()) {
        Token first = m_stopToken;
        m_stopToken = TokenGroup();
        m_stopToken.add(first);
    }
    m_stopToken.add(token);
}

// An invalid token, as read past the end, matches nothing, and neither does anything match while
// no stop token is set.
bool ParserCode::isStopToken(const Token& token) const {
    if (!token.isValid() || !m_stopToken.isValid()) return false;
    if (!m_stopToken.isGroupType()) return token.equals(m_stopToken);
    for (int i = 0; i < m_stopToken.getCount(); i++)
        if (token.equals(m_stopToken.get(i))) return true;
    return false;
}

// With nothing saved, the set is emptied rather than left as it was, so an unmatched pop leaves no
// stop token in force.
void ParserCode::popStopToken() {
    if (!m_stopTokens || m_stopTokens->size() == 0) {
        m_stopToken = TokenGroup();
        return;
    }
    m_stopToken = m_stopTokens->removeLast();
}

// ---------------------------------------------------------------------------
// ParserTavrel: file, blocks, comments, enumerations, expressions

ParserTavrel::ParserTavrel() {
    // Keywords entered here go to their own reader. The others fall through dispatch() in
    // parseKeywordStatement() and become a field, if they name a basic type, or an unknown
    // statement.
    m_handlers.put(KeywordId::kClass, &ParserTavrel::parseClass);
    m_handlers.put(KeywordId::kStruct, &ParserTavrel::parseStruct);
    m_handlers.put(KeywordId::kUnion, &ParserTavrel::parseUnion);
    m_handlers.put(KeywordId::kEnum, &ParserTavrel::parseEnum);
    m_handlers.put(KeywordId::kNamespace, &ParserTavrel::parseNamespace);
    m_handlers.put(KeywordId::kPadding, &ParserTavrel::parsePadding);
    m_handlers.put(KeywordId::kBitfield, &ParserTavrel::parseBitfield);
}

ParserTavrel::~ParserTavrel() {}

SmartObject<Object> ParserTavrel::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    m_file = makeObject<ObjectFileC>();
    // parseObject() compares m_block with this root to tell a stray closing brace at the top from
    // one that ends a block.
    m_root = m_file.get();
    m_file->setDictionary(m_dictionary);
    m_file->setName(m_name);
    parseDocument(m_file);
    m_file->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(m_file.get());
}

// Reads one statement. An empty result means the block has no more: either the tokens ran out or
// its closing brace was just consumed. Every other path must return an object, even for a
// statement that leaves nothing in the tree.
SmartObject<Object> ParserTavrel::parseObject() {
    commitTokens();
    if (!hasMoreTokens()) return SmartObject<Object>();
    Token token = nextToken();
    if (token.isKeyword()) return parseKeywordStatement(token);
    if (isIdentifierToken(token)) {
        // The identifier is the field's type, which parseField() reads for itself.
        backUp(1);
        return parseField();
    }
    if (isOp(token, OperatorId::kLineComment)) return parseComment(token);
    if (isOp(token, OperatorId::kCloseBrace)) {
        // A brace that closes nothing at the top would end the file early:
        // it is kept as a statement of its own and reading goes on.
        if (m_block.get() == m_root.get()) return SmartObject<Object>(unknownExpression(token).get());
        return SmartObject<Object>();
    }
    // An empty result here would look the same as the closing brace above, so a lone ";" gets an
    // object, which addObject() then leaves out of the tree.
    if (isOp(token, OperatorId::kSemicolon)) return makeObject<EmptyStatementC>();
    return unknownStatement(token);
}

SmartObject<Object> ParserTavrel::parseKeywordStatement(const Token& keyword) {
    // The readers all go on to take further tokens, so a keyword that is the last token of the
    // file is kept as it stands.
    if (!hasMoreTokens()) return SmartObject<Object>(unknownExpression(keyword).get());
    TokenHandlerRequest request{keyword.id(), SmartObject<Object>()};
    if (m_handlers.dispatch(request)) {
        if (request.m_result) return request.m_result;
        // The keyword had a handler, so the statement has been read even if it gave no object; a
        // placeholder keeps the result from being taken for the end of the block.
        return makeObject<EmptyStatementC>();
    }
    CodeKeyword* entry = CodeKeyword::get(static_cast<int>(keyword.id()));
    if (entry && entry->hasFlag(keywordBasicType)) {
        backUp(1);
        return SmartObject<Object>(parseField().get());
    }
    return unknownStatement(keyword);
}

// Gathers the first token and all that follow up to the next ";", which is consumed but not
// stored, or to the end of the tokens. The caller must have read the first token already.
// parseExpression() casts the result to ExpressionC, so the node made here has to stay a kind of
// expression.
SmartObject<Object> ParserTavrel::unknownStatement(const Token& first) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(first);
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (isOp(token, OperatorId::kSemicolon)) break;
        tokens->add(token);
    }
    SmartObject<UnknownExpressionC> statement = makeObject<UnknownExpressionC>();
    statement->setTokens(m_dictionary, tokens);
    return SmartObject<Object>(statement.get());
}

SmartObject<ExpressionC> ParserTavrel::unknownExpression(const Token& tokens) {
    SmartObject<UnknownExpressionC> expression = makeObject<UnknownExpressionC>();
    expression->setTokens(m_dictionary, tokens);
    return SmartObject<ExpressionC>(expression.get());
}

SmartObject<Object> ParserTavrel::parseClass() { return parseClassHeader(makeObject<ClassC>(), false); }
SmartObject<Object> ParserTavrel::parseStruct() { return parseClassHeader(makeObject<StructC>(), false); }
SmartObject<Object> ParserTavrel::parseUnion() { return parseClassHeader(makeObject<UnionC>(), false); }
SmartObject<Object> ParserTavrel::parseNamespace() { return parseClassHeader(makeObject<NamespaceC>(), true); }

// Only a name, an optional bracketed attribute list (not interpreted) and
// the opening brace; the token after them is taken as the brace.
SmartObject<Object> ParserTavrel::parseClassHeader(NamespaceC* node, bool anyName) {
    // Reads the header alone; the members are read later, when addObject() has put the node into
    // its parent and calls parseBlock(). For "class A [x] {" the name is A, the list is skipped
    // through "]" and the last nextToken() takes the brace. For "struct {" the first token read is
    // already the brace, so no further token may be taken.
    SmartObject<NamespaceC> held(node);
    node->setDictionary(m_dictionary);
    node->m_declarationOnly = 0;
    Token token = nextToken();
    // A namespace takes whatever token comes first as its name, while the other kinds need an
    // identifier and otherwise stay unnamed. Only named nodes are entered in the pool's
    // namespaces.
    bool named = anyName || isIdentifierToken(token);
    if (named) {
        node->m_name = token;
        token = nextToken();
    }
    if (isOp(token, OperatorId::kOpenBracket)) {
        skipPastCloseBracket();
        nextToken();
    }
    if (named) m_file->getObjectPool()->addNamespace(node);
    return SmartObject<Object>(node);
}

// Places a statement in the current block; the result is false on every path. Comments in a row
// are gathered into one ObjectComment: the first is added and remembered in m_comment, and later
// ones only hand over their entries, so two line comments before a field become one node with two
// entries. Any other statement ends the run, an empty one included.
bool ParserTavrel::addObject(Object* object) {
    if (!m_block || !object) return false;
    if (auto* comment = dynamic_cast<ObjectComment*>(object)) {
        if (m_comment) {
            for (int i = 0; i < comment->m_comments.getCount(); i++) m_comment->m_comments.add(comment->m_comments.get(i));
        } else {
            m_block->add(comment);
            m_comment = comment;
            m_commentLine = m_statementLine;
        }
        return false;
    }
    if (auto* block = dynamic_cast<ObjectBlock*>(object)) {
        // The block joins its parent before its body is read, so its members are read with the way
        // out to the enclosing blocks already in place.
        m_block->add(block);
        parseBlock(block);
        // Read whole: its lists give back their spare room at once, so a
        // large file's tree holds no more than it keeps.
        block->compact();
    } else if (!EmptyStatementC::s_class.isKindOf(object)) {
        m_block->add(object);
    }
    m_comment = nullptr;
    return false;
}

// Joins a comment token to the remembered comment only when both belong to the same statement
// line; otherwise a new ObjectComment begins. This is narrower than addObject(), which merges
// consecutive comments whatever their lines.
void ParserTavrel::createComment(const Token& token) {
    if (m_comment && m_commentLine == m_statementLine) {
        m_comment->m_comments.add(token);
        return;
    }
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    if (m_block) m_block->add(comment);
    m_comment = comment;
    m_commentLine = m_statementLine;
    comment->m_comments.add(token);
}

// Takes tokens straight from m_tokenParser, because the newline token is what ends the comment.
// That newline is consumed but not stored, and at the end of the file the comment simply ends with
// the last token. The text becomes a single token group, so each line is one entry of m_comments.
SmartObject<Object> ParserTavrel::parseComment(const Token& start) {
    SmartObject<TokenArray> text = makeObject<TokenArray>();
    text->add(start);
    while (m_tokenParser && m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) break;
        text->add(token);
    }
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(m_dictionary->addTokenGroup(text, tokenGroupComment));
    return SmartObject<Object>(comment.get());
}

// Joins "a.b.c" into one left-nested qualified name and "1.5" into one
// number group, only while the parts stand on the same line.
Token ParserTavrel::translateToken(const Token& token) {
    bool name = isIdentifierToken(token);
    if ((!name && !token.isNumber()) || !m_skipParser) return token;
    Token joined = token;
    // Each round wraps what was joined so far as the first part of a new group. "a.b.c" goes from
    // a to {a . b} and then to {{a . b} . c}, the shape identifierExpression() takes apart again.
    // A token that is not a dot is unread, since it belongs to whoever reads next.
    for (int parts = 0; parts < kMaxQualifiedParts; parts++) {
        if (!m_skipParser->hasTokenOnLine()) break;
        Token dot = m_skipParser->nextToken();
        if (!isOp(dot, OperatorId::kDot)) {
            m_skipParser->unreadToken();
            break;
        }
        SmartObject<TokenArray> group = makeObject<TokenArray>();
        group->add(joined);
        group->add(dot);
        // With nothing after the dot on this line, or only a comment, the group keeps two parts.
        // identifierExpression() checks for three before it looks at the member name.
        if (m_skipParser->hasTokenOnLine()) {
            Token after = m_skipParser->nextToken();
            if (after.isCommentType()) {
                m_skipParser->unreadToken();
            } else if (name && isOp(after, OperatorId::kOpenBracket)) {
                SmartObject<TokenArray> brackets = makeObject<TokenArray>();
                brackets->add(after);
                while (m_skipParser->hasTokenOnLine()) {
                    Token inside = m_skipParser->nextToken();
                    brackets->add(inside);
                    if (isOp(inside, OperatorId::kCloseBracket)) break;
                }
                group->add(m_dictionary->addTokenGroup(brackets, tokenSquareBrackets));
            } else {
                group->add(after);
            }
        }
        joined = m_dictionary->addTokenGroup(group, name ? tokenGroupIdentifier : tokenGroupNumber);
        // A number has one fraction at most, so a second dot is left for the next reader.
        if (!name) break;
    }
    return joined;
}

SmartObject<Object> ParserTavrel::parseEnum() {
    SmartObject<EnumC> node = makeObject<EnumC>();
    node->setDictionary(m_dictionary);
    Token token = nextToken();
    if (isIdentifierToken(token)) {
        node->m_name = token;
        nextToken();
    }
    // Lets a value end at the "}" without consuming it: in "A = 1 }" parseExpression() puts the
    // brace back and the loop below reads it and finishes. In "A = 1;" the expression consumes the
    // ";" itself, and clearing pending after the value keeps A from being entered twice.
    pushStopToken(Token(OperatorId::kCloseBrace, tokenOperator));
    addStopToken(Token(OperatorId::kSemicolon, tokenOperator));
    // A name is entered once, by the ";" or the value that follows it.
    Token pending;
    while (hasMoreTokens()) {
        token = nextToken();
        if (token.isIdentifier()) {
            pending = token;
        } else if (isOp(token, OperatorId::kSemicolon)) {
            if (pending.isValid()) node->addValue(pending, nullptr);
            pending = Token();
        } else if (isOp(token, OperatorId::kCloseBrace)) {
            break;
        } else if (isOp(token, OperatorId::kAssign)) {
            SmartObject<ExpressionC> value = parseExpression();
            if (pending.isValid()) node->addValue(pending, value);
            pending = Token();
        } else {
            // Anything else ends the enumeration and is put back for the next statement.
            backUp(1);
            break;
        }
    }
    popStopToken();
    node->compact();
    return SmartObject<Object>(node.get());
}

// Right-associative, without precedence: "1 + 2 * 3" is 1 + (2 * 3).
SmartObject<ExpressionC> ParserTavrel::parseExpression(const Token& given) {
    Token first = given.isValid() ? given : nextToken();
    // The position just after the first token. If no known operator follows, the reader returns
    // here and takes the whole expression as raw tokens: for "a ? b;" it backs up over "?" and
    // unknownStatement(a) keeps a, "?" and b.
    int mark = m_buffer ? m_buffer->m_position : 0;
    // Parentheses and right operands both recurse, so a long chain of operators nests as deep as
    // its length. At the limit the rest up to ";" is kept as raw tokens instead of using more
    // stack.
    if (m_expressionDepth >= kMaxExpressionDepth) {
        SmartObject<Object> rest = unknownStatement(first);
        return SmartObject<ExpressionC>(static_cast<ExpressionC*>(rest.get()));
    }
    // Gives the level back on every return below; a missed decrement would lower the limit for all
    // later expressions.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_expressionDepth);

    SmartObject<ExpressionC> left;
    if (isOp(first, OperatorId::kOpenParen)) {
        // For "(a + b) * c" the inner call stops at ")" and puts it back, the outer set is
        // restored, and the nextToken() below consumes the ")" before "*" is read as the operator.
        pushStopToken(Token(OperatorId::kCloseParen, tokenOperator));
        left = parseExpression();
        popStopToken();
        nextToken();
    } else {
        left = parsePrimary(first);
    }
    // A line break ends a value too, so it needs no ";" when the next token starts a new line.
    if (isNextTokenFirstOnLine()) return left;
    Token op = nextToken();
    if (isOp(op, OperatorId::kSemicolon)) return left;
    // The closing token of an enclosing reader ends the value and stays
    // for that reader.
    if (isStopToken(op)) {
        backUp(1);
        return left;
    }
    CodeOperator* entry = op.isOperator() ? CodeOperator::get(static_cast<int>(op.id())) : nullptr;
    SmartObject<BinaryExpressionC> binary;
    if (entry && entry->hasFlag(operatorBinary)) binary = makeObject<ArithmeticExpressionC>().get();
    else if (entry && entry->hasFlag(operatorComparison)) binary = makeObject<LogicalExpressionC>().get();
    if (!binary) {
        int back = (m_buffer ? m_buffer->m_position : 0) - mark;
        if (back > 0) backUp(back);
        SmartObject<Object> rest = unknownStatement(first);
        return SmartObject<ExpressionC>(static_cast<ExpressionC*>(rest.get()));
    }
    binary->setDictionary(m_dictionary);
    binary->setLeft(left);
    binary->m_operator = op;
    SmartObject<ExpressionC> right = parseExpression();
    binary->setRight(right);
    return SmartObject<ExpressionC>(binary.get());
}

// Reads one operand whose first token is already taken. A minus before a number becomes part of
// the constant, so "-5" is one literal, while "-x" becomes a unary expression around the
// identifier. The sign in "+5" is dropped. These two signs must be tested before the general
// operator case, which would keep them as unknown.
SmartObject<ExpressionC> ParserTavrel::parsePrimary(const Token& token) {
    ObjectPoolC* pool = m_file->getObjectPool();
    if (isOp(token, OperatorId::kMinus)) {
        Token operand = nextToken();
        if (operand.isNumber() || operand.isGroupType(tokenGroupNumber)) {
            SmartObject<TokenArray> literal = makeObject<TokenArray>();
            literal->add(token);
            literal->add(operand);
            return SmartObject<ExpressionC>(pool->getConstant(m_dictionary->addTokenGroup(literal, tokenGroupNumber)).get());
        }
        if (isIdentifierToken(operand)) {
            SmartObject<PreUnaryExpressionC> negated = makeObject<PreUnaryExpressionC>();
            negated->setDictionary(m_dictionary);
            negated->m_operator = token;
            negated->setExpression(identifierExpression(operand));
            return SmartObject<ExpressionC>(negated.get());
        }
        return unknownExpression(token);
    }
    if (isOp(token, OperatorId::kPlus)) {
        Token operand = nextToken();
        if (!operand.isValid()) return unknownExpression(token);
        return SmartObject<ExpressionC>(pool->getConstant(operand).get());
    }
    if (token.isOperator()) return unknownExpression(token);
    if (isConstantToken(token)) return SmartObject<ExpressionC>(pool->getConstant(token).get());
    if (isIdentifierToken(token)) return identifierExpression(token);
    return unknownExpression(token);
}

// "a.b.c": the member c of the member b of a, built from the inside out.
SmartObject<ExpressionC> ParserTavrel::identifierExpression(const Token& name) {
    // Peels the nested groups from the outside: for "a.b.c" the chain holds {{a . b} . c} and {a .
    // b}, and inner ends as a. Walking the chain backwards then makes b with a on its left, and c
    // with that on its left. A loop does this without recursion. A group with fewer than three
    // parts has no member name and stays an unknown expression.
    std::vector<Token> chain;
    Token inner = name;
    while (inner.isGroupType(tokenGroupIdentifier)) {
        TokenArray* parts = inner.getTokenGroup();
        if (parts->size() < 3) break;
        chain.push_back(inner);
        inner = parts->get(0);
    }
    ObjectPoolC* pool = m_file->getObjectPool();
    SmartObject<ExpressionC> expression;
    if (inner.isIdentifier()) expression = SmartObject<ExpressionC>(pool->getIdentifier(inner).get());
    else expression = unknownExpression(inner);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TokenArray* parts = it->getTokenGroup();
        SmartObject<ObjectIdentifierC> member = makeObject<ObjectIdentifierC>();
        member->setDictionary(m_dictionary);
        member->m_name = parts->get(2);
        member->m_operator = parts->get(1);
        // The member must take hold of its left side before expression is reassigned below,
        // because that assignment drops this method's own reference.
        holdReference(member->m_namespace, expression.get());
        if (expression) expression->setParent(member, m_dictionary);
        expression = SmartObject<ExpressionC>(member.get());
    }
    return expression;
}

// ---------------------------------------------------------------------------
// ParserTavrel: fields, padding and bit-field words

ObjectFields* ParserTavrel::currentFields() const {
    // Null when the current block is not a ClassC, for instance at the top of the file, so callers
    // check before they look up or record a field.
    auto* owner = dynamic_cast<ClassC*>(m_block.get());
    return owner ? owner->m_fields : nullptr;
}

// Called with the opening bracket already read; consumes through the first "]". Empty brackets
// give an invalid token, one token comes back as it is, and several come back as a group. So the
// tests for a number or an identifier in parseFieldType() succeed on "[4]" or "[count]" but not on
// "[count + 1]".
Token ParserTavrel::readBracketTokens() {
    SmartObject<TokenArray> content = makeObject<TokenArray>();
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (isOp(token, OperatorId::kCloseBracket)) break;
        content->add(token);
    }
    if (content->size() == 0) return Token();
    if (content->size() == 1) return content->get(0);
    return m_dictionary->addTokenGroup(content, tokenGroupName);
}

void ParserTavrel::skipPastCloseBracket() {
    while (hasMoreTokens())
        if (isOp(nextToken(), OperatorId::kCloseBracket)) return;
}

// Reads type, name, an optional bracketed list and the ";". Words in the list that are not handled
// below are passed over.
SmartObject<VariableC> ParserTavrel::parseField() {
    Token typeToken = nextToken();
    SmartObject<TypeBase> type = parseFieldType(typeToken);
    // Source-written types compare without their bounds, so they stay apart.
    if (type && !dynamic_cast<DataTypeC*>(type.get())) {
        // An equal type already known takes the place of the new object, so fields of the same
        // type can share one. If the result is not a TypeBase, the type just read is kept.
        SmartObject<Object> shared = type->getUnique();
        if (auto* unique = dynamic_cast<TypeBase*>(shared.get())) type = unique;
    }
    Token name = nextToken();
    SmartObject<VariableC> field = makeObject<VariableC>();
    field->m_name = m_dictionary->toString(name);
    field->setType(type);
    Token token = nextToken();
    if (isOp(token, OperatorId::kOpenBracket)) {
        while (hasMoreTokens()) {
            Token word = nextToken();
            if (isOp(word, OperatorId::kCloseBracket)) break;
            if (isKw(word, KeywordId::kEnum)) {
                Token enumName = nextToken();
                if (ObjectFields* fields = currentFields()) fields->setEnum(field->m_name, m_dictionary->toString(enumName));
            } else if (isKw(word, KeywordId::kPrimary)) {
                field->setFlag(ClassFieldInfo::kPrimaryKey, true);
            } else if (isKw(word, KeywordId::kIndex)) {
                field->setFlag(ClassFieldInfo::kIndex, true);
            } else if (isKw(word, KeywordId::kNotNull)) {
                field->setFlag(ClassFieldInfo::kNotNull, true);
            } else if (isKw(word, KeywordId::kTransient)) {
                field->setFlag(ClassFieldInfo::kTransient, true);
            } else if (isKw(word, KeywordId::kParent)) {
                field->setFlag(ClassFieldInfo::kParent, true);
            } else if (isKw(word, KeywordId::kUnique)) {
                field->setFlag(ClassFieldInfo::kUnique, true);
            } else if (isKw(word, KeywordId::kAscending)) {
                field->setFlag(ClassFieldInfo::kAscending, true);
            }
        }
        token = nextToken();
    }
    // A token that is not the ";" belongs to the next statement and is put back. An invalid one
    // means the tokens ran out, so there is nothing to return.
    if (token.isValid() && !isOp(token, OperatorId::kSemicolon)) backUp(1);
    return field;
}

// Decides by what follows the type word. "int x" puts x back and gives the plain type; "int[4]"
// gives a TypeArray of size 4. In "int[count]", if count is the field at index 2 of the current
// class, the result is a TypeVarArray with m_sizeIndex 2. A bound that matches none of these is
// kept as written in a DataTypeC.
SmartObject<TypeBase> ParserTavrel::parseFieldType(const Token& typeToken) {
    Token next = nextToken();
    if (isOp(next, OperatorId::kColon)) {
        nextToken();
        return getBasicFieldType(typeToken);
    }
    if (isOp(next, OperatorId::kBrackets)) return openArrayType(typeToken);
    if (!isOp(next, OperatorId::kOpenBracket)) {
        if (next.isValid()) backUp(1);
        return getBasicFieldType(typeToken);
    }
    Token bound = readBracketTokens();
    // The zero bound makes a string type only for char and jchar; with any other type word it
    // falls through to the forms below.
    if (isKw(bound, KeywordId::kZero)) {
        if (isKw(typeToken, KeywordId::kChar)) return makeObject<TypeCString>();
        if (isKw(typeToken, KeywordId::kJchar)) return makeObject<TypeWString>();
    }
    if (bound.isNumber()) {
        SmartObject<TypeArray> array = makeObject<TypeArray>();
        array->m_arraySize = m_dictionary->getIntValue(bound);
        array->setBaseType(getBasicFieldType(typeToken));
        return SmartObject<TypeBase>(array.get());
    }
    ObjectFields* fields = currentFields();
    int index = bound.isIdentifier() && fields ? fields->findFieldIndex(m_dictionary->toString(bound)) : -1;
    if (index >= 0) {
        SmartObject<TypeVarArray> array = makeObject<TypeVarArray>();
        array->setBaseType(getBasicFieldType(typeToken));
        array->m_sizeIndex = static_cast<int16_t>(index);
        return SmartObject<TypeBase>(array.get());
    }
    SmartObject<DataTypeC> written = makeObject<DataTypeC>();
    written->setDictionary(m_dictionary);
    written->m_type = typeToken;
    if (!bound.isValid()) return openArrayType(typeToken);
    written->addArray(bound);
    return SmartObject<TypeBase>(written.get());
}

SmartObject<TypeBase> ParserTavrel::openArrayType(const Token& typeToken) {
    SmartObject<DataTypeC> written = makeObject<DataTypeC>();
    written->setDictionary(m_dictionary);
    written->m_type = typeToken;
    written->addArrayDimensions(1);
    return SmartObject<TypeBase>(written.get());
}

// Makes a new object at each call. A word that is neither a listed keyword nor a name
// TypeBase::create() knows is taken as a class name in a TypeObject, so there is always a type to
// return.
SmartObject<TypeBase> ParserTavrel::getBasicFieldType(const Token& word) {
    if (word.isKeyword()) {
        switch (static_cast<int>(word.id())) {
        case KeywordId::kString: return makeObject<TypeString>();
        case KeywordId::kInt: return makeObject<TypeInteger>();
        case KeywordId::kBoolean: return makeObject<TypeBoolean>();
        case KeywordId::kByte: return makeObject<TypeByte>();
        case KeywordId::kLong: return makeObject<TypeLong>();
        case KeywordId::kFloat: return makeObject<TypeFloat>();
        case KeywordId::kDouble: return makeObject<TypeDouble>();
        case KeywordId::kDecimal: return makeObject<TypeDecimal>();
        case KeywordId::kNumeric: return makeObject<TypeNumeric>();
        case KeywordId::kDate: return makeObject<TypeDate>();
        default: break;
        }
    }
    String text = m_dictionary->toString(word);
    SmartObject<TypeBase> named = TypeBase::create(text);
    if (named) return named;
    SmartObject<TypeObject> object = makeObject<TypeObject>();
    object->setClassName(text);
    return SmartObject<TypeBase>(object.get());
}

SmartObject<Object> ParserTavrel::parsePadding() {
    SmartObject<TypePadding> padding = makeObject<TypePadding>();
    Token token = nextToken();
    if (isOp(token, OperatorId::kOpenBracket)) {
        padding->m_padding = m_dictionary->getIntValue(readBracketTokens());
        token = nextToken();
    }
    SmartObject<VariableC> field = makeObject<VariableC>();
    field->setType(padding);
    // With a name, the token after it is still to be consumed. Without one, the token already read
    // was the closing one, and reading another would take the start of the next statement.
    if (token.isIdentifier()) {
        field->m_name = m_dictionary->toString(token);
        nextToken();
    }
    return SmartObject<Object>(field.get());
}

// Members are five tokens each: an opening token, the width, one more
// token, the name and a closing token (a bracketed list may stand before it).
SmartObject<Object> ParserTavrel::parseBitfield() {
    SmartObject<VariableC> field = makeObject<VariableC>();
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    field->setType(flags);
    // Read without a null check below, which relies on getBasicFieldType() falling back to a
    // TypeObject. The word's size is that of the storage type, whatever the widths of its members
    // add up to.
    SmartObject<TypeBase> storage = getBasicFieldType(nextToken());
    holdReference(flags->m_flagsType, storage.get());
    flags->m_size = storage->m_size;
    Token token = nextToken();
    if (isIdentifierToken(token)) {
        field->m_name = m_dictionary->toString(token);
        nextToken();
    }
    while (hasMoreTokens()) {
        // This one read serves two ends: a "}" finishes the list, and any other token is the
        // opening token of the next member.
        if (isOp(nextToken(), OperatorId::kCloseBrace)) break;
        Token width = nextToken();
        nextToken();
        Token name = nextToken();
        flags->addBitfield(m_dictionary->toString(name), m_dictionary->getIntValue(width));
        if (isOp(nextToken(), OperatorId::kOpenBracket)) {
            skipPastCloseBracket();
            nextToken();
        }
    }
    // The member list can be null here, so a word without members is left as it is.
    if (flags->m_flagsFields) flags->m_flagsFields->trimToSize();
    return SmartObject<Object>(field.get());
}

// The base class is registered before ParserTavrel, which names it as its parent, and each class
// has its block size set before its own registration.
void registerParserTavrelClasses() {
    ParserCode::s_class.setElementsPerBlock(0);
    ParserCode::registerClass();
    ParserTavrel::s_class.setElementsPerBlock(0);
    ParserTavrel::registerClass();
}
