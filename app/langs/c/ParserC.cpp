#include "langs/c/ParserC.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "langs/c/DirectiveRegions.h"
#include "langs/c/RawCodeIndex.h"
#include "lang/Throwable.h"
#include "text/ParseCut.h"

LARK_IMPLEMENT_CLASS(ParserC, BufferedTextParser)

namespace {

thread_local int t_parseDepth = 0;

// Each guarded level costs a few helper parsers and their frames; this
// leaves room for every level the guard allows.
constexpr size_t kParserStackBytes = size_t(64) << 20;

bool keywordHas(const Token& t, uint32_t flag) {
    if (!t.isKeyword()) return false;
    CodeKeyword* entry = CodeKeyword::get(static_cast<int>(t.id()));
    return entry && entry->hasFlag(flag);
}

bool operatorHas(const Token& t, uint16_t flag) {
    if (!t.isOperator()) return false;
    CodeOperator* entry = CodeOperator::get(static_cast<int>(t.id()));
    return entry && entry->hasFlag(flag);
}

// What a parse on its own thread throws (a heap that ran out on a huge
// file) is taken back to the caller's thread: on the parse thread it would
// end the process.
struct ParserWork {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

// The tables of a parse live outside the library's heap: running out
// there ends the parse as the heap's exhaustion does, with an
// OutOfMemoryError for whoever started it, never the program.
std::exception_ptr failureOfWork(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        try {
            throwOutOfMemory();
        } catch (...) {
            return std::current_exception();
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void* runWork(void* job) {
    auto* parse = static_cast<ParserWork*>(job);
    parse->failure = failureOfWork(*parse->work);
    return nullptr;
}

// Parser stacks are kept once made: mapping a stack, faulting its pages in
// and unmapping it again for every file cost more than parsing most
// headers. A few are kept for parses running at the same time; the lowest
// pages of each are a guard.
class ParserStacks {
public:
    static constexpr size_t kGuardBytes = size_t(64) << 10;
    static constexpr size_t kKept = 4;

    void* take() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                void* stack = m_free.back();
                m_free.pop_back();
                return stack;
            }
        }
        void* stack = mmap(nullptr, kParserStackBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        if (stack == MAP_FAILED) return nullptr;
        if (mprotect(stack, kGuardBytes, PROT_NONE) != 0) {
            munmap(stack, kParserStackBytes);
            return nullptr;
        }
        return stack;
    }

    void give(void* stack) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_free.size() < kKept) {
                m_free.push_back(stack);
                return;
            }
        }
        munmap(stack, kParserStackBytes);
    }

private:
    std::mutex m_mutex;
    std::vector<void*> m_free;
};

ParserStacks& parserStacks() {
    static ParserStacks* s_stacks = new ParserStacks();  // lives to the end of the process
    return *s_stacks;
}

}  // namespace

ParseDepthGuard::ParseDepthGuard() { ++t_parseDepth; }
ParseDepthGuard::~ParseDepthGuard() { --t_parseDepth; }
bool ParseDepthGuard::tooDeep() const {
    if (t_parseDepth <= ParserC::kMaxDepth) return false;
    ParseCut::note(ParserC::kMaxDepth);
    return true;
}
int ParseDepthGuard::depth() { return t_parseDepth; }

void runWithParserStack(const std::function<void()>& work) {
    void* stack = parserStacks().take();
    ParserWork parse{&work, nullptr};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = stack && pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setstack(&attributes, stack, kParserStackBytes) == 0 &&
                  pthread_create(&thread, &attributes, &runWork, &parse) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (started) pthread_join(thread, nullptr);
    if (stack) parserStacks().give(stack);
    if (!started) parse.failure = failureOfWork(work);
    if (parse.failure) std::rethrow_exception(parse.failure);
}

// ---------------------------------------------------------------------------
// Token tests

bool ParserC::isBasicTypeKeyword(const Token& t) { return keywordHas(t, keywordBasicType); }
bool ParserC::isVariableModifier(const Token& t) { return keywordHas(t, keywordQualifier); }
bool ParserC::isAccessKeyword(const Token& t) { return keywordHas(t, keywordAccess); }
bool ParserC::isControlKeyword(const Token& t) { return keywordHas(t, keywordControl); }
bool ParserC::isStatementKeyword(const Token& t) { return keywordHas(t, keywordStatement); }
bool ParserC::isMethodModifier(const Token& t) { return keywordHas(t, keywordMethodModifier); }
bool ParserC::isClassModifier(const Token& t) { return keywordHas(t, keywordClassModifier); }
bool ParserC::isClassKeyword(const Token& t) { return keywordHas(t, keywordClassKind); }
bool ParserC::isCaseLabel(const Token& t) { return t.isKeyword(KeywordId::kCase) || t.isKeyword(KeywordId::kDefault); }
bool ParserC::isThisReference(const Token& t) {
    return t.isKeyword(KeywordId::kThis) || t.isKeyword(KeywordId::kSuper) || t.isKeyword(KeywordId::kBase);
}
bool ParserC::isMethodBodyStart(const Token& t) {
    return t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kAssign) ||
           t.isOperator(OperatorId::kColon) || t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kThrows) ||
           t.isKeyword(KeywordId::kThrow);
}
bool ParserC::isArithmeticOperator(const Token& t) { return operatorHas(t, operatorBinary); }
bool ParserC::isAssignmentOperator(const Token& t) { return operatorHas(t, operatorAssignment); }
bool ParserC::isComparisonOperator(const Token& t) { return operatorHas(t, operatorComparison); }
bool ParserC::isUnaryOperator(const Token& t) { return operatorHas(t, operatorUnary); }
bool ParserC::isMemberOperator(const Token& t) { return operatorHas(t, operatorMember); }
bool ParserC::isCallOperator(const Token& t) { return t.isOperator(OperatorId::kParens); }
bool ParserC::isNameToken(const Token& t) {
    return t.isIdentifier() || t.isGroupType(tokenPreConcatinate) || t.isGroupType(tokenGroupName) ||
           t.isGroupType(tokenTemplate);
}
bool ParserC::isParenthesesToken(const Token& t) {
    return t.isOperator(OperatorId::kParens) || t.isGroupType(tokenParenthesis);
}
bool ParserC::isBracketsToken(const Token& t) {
    return t.isOperator(OperatorId::kBrackets) || t.isGroupType(tokenSquareBrackets);
}
bool ParserC::isNumberToken(const Token& t) { return t.isNumber() || t.isGroupType(tokenGroupNumber); }

bool ParserC::isJoinableName(const Token& t) { return isNameToken(t); }

// The dictionary holds "volatile" only for C and C++, "base" only for C#.
bool ParserC::isCppDialect() const {
    if (!m_dictionary || !m_dictionary->getKeywords()) return false;
    return m_dictionary->getKeywords()->getKeyword(KeywordId::kVolatile) != nullptr;
}

bool ParserC::isCSharpDialect() const {
    if (!m_dictionary || !m_dictionary->getKeywords()) return false;
    return m_dictionary->getKeywords()->getKeyword(KeywordId::kBase) != nullptr;
}

bool ParserC::isStatementStart(const Token& t, const Token& next) const {
    if (t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kCloseBrace)) return true;
    if (isControlKeyword(t) || isCaseLabel(t) || isStatementKeyword(t) || isAccessKeyword(t)) return true;
    if (t.isKeyword(KeywordId::kTemplate) || t.isKeyword(KeywordId::kAsm) || t.isKeyword(KeywordId::kNamespace))
        return true;
    if (isClassKeyword(t)) return !(isVariableModifier(next) || isMethodModifier(next));
    return t.isPreKeyword();
}

// Tells "T f(int x)" from a call "f(a, b)".
bool ParserC::isParameterList(const Token& group) {
    if (group.isOperator(OperatorId::kParens)) return false;
    TokenArray* tokens = group.getTokenGroup();
    Token first = tokens ? tokens->get(0) : group;
    auto isTypeKeyword = [](const Token& k) {
        return isBasicTypeKeyword(k) || k.isKeyword(KeywordId::kConst) || k.isKeyword(KeywordId::kVolatile) || isClassKeyword(k);
    };
    if (first.isKeyword()) return isTypeKeyword(first);
    if (!tokens || tokens->size() < 2) return false;
    if (!(isNameToken(first) || first.isGroupType(tokenGroupIdentifier) || first.isGroupType(tokenTemplate)))
        return false;
    bool afterName = true;
    for (int i = 1; i < tokens->size(); i++) {
        const Token& x = tokens->at(i);
        if (x.isGroupType(tokenGroupIdentifier) || x.isGroupType(tokenTemplate)) {
            if (afterName) return false;
            afterName = true;
        } else if (isNameToken(x)) {
            if (afterName) return x.isIdentifier();
            afterName = true;
        } else if (x.isOperator(OperatorId::kStar) || x.isOperator(OperatorId::kAnd)) {
            if (!afterName) return false;
        } else if (x.isGroupType(tokenParenthesis) && afterName && isNameToken(tokens->at(i - 1))) {
            // "STACK_OF(X509) *certs": a macro that names a type.
            continue;
        } else if (x.isOperator(OperatorId::kAssign)) {
            return false;
        } else if (x.isOperator(OperatorId::kComma)) {
            afterName = false;
        } else if (x.isOperator(OperatorId::kEllipsis)) {
            return true;
        } else if (x.isOperator()) {
            return false;
        } else if (x.isKeyword()) {
            return isTypeKeyword(x);
        } else {
            return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading below the buffer

Token ParserC::rawNext() {
    if (!m_skipParser) return Token();
    for (;;) {
        Token token = m_skipParser->nextToken();
        if (token.isCommentType()) continue;
        if (!token.isOperator(OperatorId::kLineComment)) return token;
        // The rest of the line is the comment's; the line end stays.
        TokenParser* raw = m_skipParser->getSource();
        while (raw && raw->hasMoreTokens()) {
            if (raw->nextToken().isNewLine()) {
                raw->unreadToken();
                break;
            }
        }
    }
}

void ParserC::rawUnread() {
    if (m_skipParser) m_skipParser->unreadToken();
}

void ParserC::createComment(const Token& token) {
    if (!m_block) return;
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(token);
    m_block->add(comment);
}

Token ParserC::groupToken(TokenArray* tokens, int groupType) {
    if (!m_dictionary) return Token();
    return m_dictionary->addTokenGroup(tokens, static_cast<uint8_t>(groupType));
}

Token ParserC::makeGroup(const Token& a, const Token& b, int groupType) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(a);
    tokens->add(b);
    return groupToken(tokens, groupType);
}

// ---------------------------------------------------------------------------
// Joining

Token ParserC::translateToken(const Token& t) {
    if (t.isIdentifier()) {
        Token literal = readPrefixedLiteral(t);
        return literal.isValid() ? literal : readName(t);
    }
    if (t.isKeyword()) {
        if (isThisReference(t) || isBasicTypeKeyword(t)) return readName(t);
        if (t.isKeyword(KeywordId::kOperator)) return readOperatorName(t);
        if (t.isKeyword(KeywordId::kTemplate)) return readTemplate(t);
        return t;
    }
    if (t.isOperator()) {
        if (t.isOperator(OperatorId::kScope)) return readName(t);
        if (t.isOperator(OperatorId::kOpenParen)) return readParentheses(t);
        if (t.isOperator(OperatorId::kTilde) && isCppDialect()) return readDestructorName(t);
        if (t.isOperator(OperatorId::kOpenBracket)) return readSquareBrackets(t);
        // A Java or C# generic method's type parameters: "static <T> T f()".
        if (t.isOperator(OperatorId::kLess) && !isCppDialect() && genericLookAhead()) {
            rawUnread();
            return readGeneric(Token());
        }
        return t;
    }
    if (t.isGroupType(tokenPreConcatinate)) return readName(t);
    return t;
}

// "L\"x\"", "u8\"x\"", "L'x'": an encoding prefix written against its
// literal is one literal; with a blank between, the word is a name.
Token ParserC::readPrefixedLiteral(const Token& prefix) {
    if (!m_skipParser || !isCppDialect() || !m_dictionary) return Token();
    String word = m_dictionary->toString(prefix);
    if (!word.equals(String("L")) && !word.equals(String("u")) && !word.equals(String("U")) && !word.equals(String("u8")))
        return Token();
    int32_t at = m_skipParser->getLastIndex();
    Token next = rawNext();
    if (at >= 0 && (next.isString() || next.isChar()) && m_skipParser->getLastIndex() == at + 1)
        return makeGroup(prefix, next, tokenGroupString);
    if (next.isValid()) rawUnread();
    return Token();
}

Token ParserC::readName(const Token& first) { return isCppDialect() ? readNameC(first) : readNameJava(first); }

// A single token stays itself; more become one group of the given type.
static Token finishName(ParserC& parser, TokenGroup& group, bool reference, uint8_t multiType) {
    group.compact();
    if (group.getCount() > 1 || (group.isGroupType() && group.isGroupType(0))) group.setGroupType(reference ? static_cast<uint8_t>(tokenGroupReference) : multiType);
    (void)parser;
    return group;
}

Token ParserC::readNameC(const Token& first) {
    TokenGroup group;
    group.add(first);
    bool expectName = first.isOperator(OperatorId::kScope);
    bool reference = isThisReference(first);
    bool dot = false;
    ParseDepthGuard guard;
    for (Token n = rawNext(); n.isValid(); n = rawNext()) {
        if (!expectName) {
            if (n.isOperator(OperatorId::kDotStar) || n.isOperator(OperatorId::kArrow) ||
                n.isOperator(OperatorId::kArrowStar)) {
                group.add(n);
                reference = expectName = true;
            } else if (n.isOperator(OperatorId::kDot)) {
                group.add(n);
                dot = expectName = true;
            } else if (n.isOperator(OperatorId::kScope)) {
                group.add(n);
                expectName = true;
            } else if (n.isOperator(OperatorId::kBrackets)) {
                group.add(n);
            } else if (n.isOperator(OperatorId::kOpenBracket)) {
                group.add(readSquareBrackets(n));
            } else if (n.isOperator(OperatorId::kLess) && templateLookAhead()) {
                rawUnread();
                Token last = group.removeLast();
                group.add(readTemplate(last));
            } else {
                rawUnread();
                break;
            }
            continue;
        }
        if (isNameToken(n) || n.isGroupType(tokenGroupIdentifier)) {
            group.add(n);
            expectName = false;
        } else if (n.isOperator(OperatorId::kOpenParen)) {
            group.add(readParentheses(n));
            expectName = false;
        } else if (n.isOperator(OperatorId::kParens)) {
            group.add(n);
            expectName = false;
        } else if (n.isKeyword(KeywordId::kNew) || n.isKeyword(KeywordId::kDelete)) {
            group.add(n);
            break;
        } else if (n.isKeyword(KeywordId::kOperator)) {
            group.add(readOperatorName(n));
            break;
        } else if (n.isOperator(OperatorId::kTilde)) {
            group.add(readDestructorName(n));
            break;
        } else {
            rawUnread();
            break;
        }
    }
    return finishName(*this, group, reference || dot, tokenGroupName);
}

Token ParserC::readNameJava(const Token& first) {
    TokenGroup group;
    group.add(first);
    bool reference = isThisReference(first);
    bool dot = false;
    bool expectName = false;
    for (Token n = rawNext(); n.isValid(); n = rawNext()) {
        if (!expectName) {
            if (n.isOperator(OperatorId::kDot)) {
                group.add(n);
                dot = expectName = true;
            } else if (n.isOperator(OperatorId::kBrackets) || n.isOperator(OperatorId::kDotStar)) {
                group.add(n);
            } else if (n.isOperator(OperatorId::kOpenBracket)) {
                group.add(readSquareBrackets(n));
            } else if (n.isOperator(OperatorId::kLess) && genericLookAhead()) {
                rawUnread();
                Token last = group.removeLast();
                group.add(readGeneric(last));
            } else {
                rawUnread();
                break;
            }
            continue;
        }
        if (isNameToken(n) || n.isGroupType(tokenGroupIdentifier)) {
            group.add(n);
        } else if (n.isOperator(OperatorId::kOpenParen)) {
            group.add(readParentheses(n));
        } else if (n.isOperator(OperatorId::kParens)) {
            group.add(n);
        } else if (isThisReference(n) || n.isKeyword(KeywordId::kClass)) {
            group.add(n);
            reference = true;
        } else {
            rawUnread();
            break;
        }
        expectName = false;
    }
    group.compact();
    if (group.getCount() > 1 || (group.isGroupType() && group.isGroupType(0)))
        group.setGroupType(reference ? tokenGroupReference : dot ? tokenGroupIdentifier : tokenGroupName);
    return group;
}

// "<" then names, types, "*", "&", "[]", "," and literals up to ">".
// 1 when the token closes a template head, 0 when it cannot stand in one,
// -1 when the look-ahead goes on past it.
static int templateHeadToken(const Token& t) {
    if (!t.isValid()) return 0;
    if (t.isOperator(OperatorId::kGreater) || t.isOperator(OperatorId::kShiftRight)) return 1;
    if (t.isOperator()) {
        return t.isOperator(OperatorId::kLess) || t.isOperator(OperatorId::kStar) || t.isOperator(OperatorId::kAnd) ||
                       t.isOperator(OperatorId::kScope) || t.isOperator(OperatorId::kBrackets) ||
                       t.isOperator(OperatorId::kComma) || t.isOperator(OperatorId::kLineComment)
                   ? -1
                   : 0;
    }
    if (t.isKeyword())
        return ParserC::isBasicTypeKeyword(t) || ParserC::isVariableModifier(t) || t.isKeyword(KeywordId::kClass) ? -1 : 0;
    if (t.isGroupType() && !ParserC::isNameToken(t)) return 0;
    return -1;
}

bool ParserC::templateLookAhead() const {
    TokenParser* raw = m_skipParser ? m_skipParser->getSource() : nullptr;
    if (!raw) return false;
    const TokenArray* tokens = raw->getTokens();
    int32_t count = tokens ? tokens->size() : 0;
    int32_t from = raw->m_position;
    TemplateScan& last = m_templateScan;
    if (tokens == last.tokens && count == last.count && from >= last.from && from <= last.to) return last.answer;
    for (int i = 0;; i++) {
        int decision = templateHeadToken(raw->lookAhead(i));
        if (decision < 0) continue;
        last = TemplateScan{tokens, count, from, from + i, decision == 1};
        return last.answer;
    }
}

// Java generics: after "<", names, ".", ",", "?", "&", "[]", basic types,
// "extends" and "super", and nested "<", up to the ">" (or the ">>" or
// ">>>" that closes nested ones with it) that closes this one exactly. So
// "Map<String, List<Integer>>" and "new HashMap<>()" join, "a < b" and
// "a < b >> c" do not.
namespace {

// How a token moves a Java generic look-ahead: the change of angle depth,
// or kEndsGeneric for a token that cannot stand in a generic.
constexpr int kEndsGeneric = 100;

int genericDepthChange(const Token& t) {
    if (!t.isValid()) return kEndsGeneric;
    if (t.isOperator()) {
        if (t.isOperator(OperatorId::kLess)) return 1;
        if (t.isOperator(OperatorId::kGreater)) return -1;
        if (t.isOperator(OperatorId::kShiftRight)) return -2;
        if (t.isOperator(OperatorId::kUnsignedShiftRight)) return -3;
        return t.isOperator(OperatorId::kDot) || t.isOperator(OperatorId::kComma) ||
                       t.isOperator(OperatorId::kQuestion) || t.isOperator(OperatorId::kAnd) ||
                       t.isOperator(OperatorId::kBrackets) || t.isOperator(OperatorId::kLineComment)
                   ? 0
                   : kEndsGeneric;
    }
    if (t.isKeyword())
        return ParserC::isBasicTypeKeyword(t) || t.isKeyword(KeywordId::kExtends) || t.isKeyword(KeywordId::kSuper)
                   ? 0
                   : kEndsGeneric;
    if (t.isGroupType() && !ParserC::isNameToken(t)) return kEndsGeneric;
    return 0;
}

}  // namespace

// Made on first need, in the parser a helper is made from at the latest,
// so that the parser and all its helpers share one.
const std::shared_ptr<DirectiveRegions>& ParserC::directiveRegions() const {
    if (!m_directiveRegions) m_directiveRegions = std::make_shared<DirectiveRegions>();
    return m_directiveRegions;
}

const std::shared_ptr<RawCodeIndex>& ParserC::rawCodeIndex() const {
    if (!m_rawCodeIndex) m_rawCodeIndex = std::make_shared<RawCodeIndex>();
    return m_rawCodeIndex;
}

bool ParserC::genericRunsOut(const TokenArray* tokens, int32_t from) const {
    const GenericScan& last = m_genericScan;
    return tokens == last.tokens && tokens->size() == last.count && from >= last.from &&
           from <= last.quietEnd - kMaxGenericLength;
}

bool ParserC::genericLookAhead() const {
    TokenParser* raw = m_skipParser ? m_skipParser->getSource() : nullptr;
    if (!raw || !raw->getTokens()) return false;
    int32_t from = raw->m_position;
    if (genericRunsOut(raw->getTokens(), from)) return false;
    int depth = 1;
    bool opensOnly = true;
    for (int i = 0; i < kMaxGenericLength; i++) {
        int change = genericDepthChange(raw->lookAhead(i));
        if (change == kEndsGeneric) return false;
        depth += change;
        if (depth <= 0) return depth == 0;
        opensOnly = opensOnly && change >= 0;
    }
    // Out of room with no angle closed: find where that run of tokens ends,
    // once, for the look-aheads from the "<" still to come in it.
    if (opensOnly) {
        int32_t end = from + kMaxGenericLength;
        for (;; ++end) {
            int change = genericDepthChange(raw->lookAhead(end - from));
            if (change < 0 || change == kEndsGeneric) break;
        }
        m_genericScan = GenericScan{raw->getTokens(), raw->getTokens()->size(), from, end};
    }
    return false;
}

// A Java generic as one template group: the name before it (if any), "<",
// the tokens as written, nested generics flat, and the closing token.
Token ParserC::readGeneric(const Token& first) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isValid()) tokens->add(first);
    Token open = rawNext();
    if (open.isValid()) tokens->add(open);
    int depth = 1;
    auto isWordLike = [](const Token& t) { return t.isIdentifier() || t.isKeyword() || isNumberToken(t); };
    for (Token t = rawNext(); t.isValid() && depth > 0; t = rawNext()) {
        // "T extends Comparable<T>": words keep a blank between them.
        if (tokens->size() > 0 && isWordLike(t) && isWordLike(tokens->getLast()) && m_dictionary)
            tokens->add(m_dictionary->getWhiteSpaceToken(String(" ")));
        tokens->add(t);
        if (t.isOperator(OperatorId::kLess)) ++depth;
        else if (t.isOperator(OperatorId::kGreater)) depth -= 1;
        else if (t.isOperator(OperatorId::kShiftRight)) depth -= 2;
        else if (t.isOperator(OperatorId::kUnsignedShiftRight)) depth -= 3;
        if (depth <= 0) break;
    }
    return groupToken(tokens, tokenTemplate);
}

// The directive word of the token just read from the raw stream, when it
// starts its line.
DirectiveWord ParserC::lastDirectiveWord(const Token& t) const {
    if ((!t.isPreKeyword() && !t.isPreString()) || !m_skipParser || !m_skipParser->getSource()) return DirectiveWord::kNone;
    TokenArray* raw = m_skipParser->getSource()->getTokens();
    int32_t at = m_skipParser->getLastIndex();
    if (!raw || at < 0 || at >= raw->size() || !rawcode::firstOnLine(raw, at)) return DirectiveWord::kNone;
    return directiveWordAt(m_dictionary, raw, at);
}

// Puts back the directive just read: what was read before it ends at the
// last token before it that is no blank or comment, not at the directive.
void ParserC::unreadDirective() {
    TokenArray* raw = m_skipParser->getSource()->getTokens();
    int32_t before = m_skipParser->getLastIndex();
    rawUnread();
    while (before > 0) {
        const Token& t = raw->at(before - 1);
        if (!t.isWhiteSpace() && !t.isNewLine() && !t.isCommentType() && !t.isLineContinuation()) {
            int32_t comment = rawcode::lineCommentHolding(raw, before - 1);
            if (comment < 0) break;
            before = comment;
        } else {
            --before;
        }
    }
    m_skipParser->m_previousIndex = before - 1;
}

Token ParserC::readParentheses(const Token&) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    ParseDepthGuard guard;
    // Past the depth limit the inner parentheses stay plain operators.
    int flatDepth = 0;
    bool closed = false;
    // A conditional region ends what was opened in it: parentheses left
    // open at an "#else", "#elif" or "#endif" of a region they did not open
    // end there, unclosed, and the directive is read after them. Read on,
    // they would take the directive and every line after it as their own.
    int regions = 0;
    // Closed in a branch of a region they opened ("f(a,\n#if X\n b)\n#else\n
    // c)\n#endif"), they are closed in each: they read on to the region's
    // "#endif", which ends them.
    bool closedInRegion = false;
    for (Token t = rawNext(); t.isValid(); t = rawNext()) {
        DirectiveWord word = lastDirectiveWord(t);
        if (word == DirectiveWord::kOpens) {
            ++regions;
        } else if (word == DirectiveWord::kBranches || word == DirectiveWord::kEnds) {
            if (regions == 0) {
                unreadDirective();
                break;
            }
            if (word == DirectiveWord::kEnds && --regions == 0 && closedInRegion) {
                tokens->add(t);
                closed = true;
                break;
            }
        }
        if (t.isOperator(OperatorId::kCloseParen)) {
            if (flatDepth == 0 && regions > 0) {
                closedInRegion = true;
                tokens->add(t);
                continue;
            }
            if (flatDepth == 0) {
                closed = true;
                break;
            }
            --flatDepth;
            tokens->add(t);
        } else if (t.isOperator(OperatorId::kOpenParen)) {
            if (guard.tooDeep()) {
                ++flatDepth;
                tokens->add(t);
            } else {
                tokens->add(readParentheses(t));
            }
        } else if ((t.isIdentifier() || t.isOperator(OperatorId::kScope)) && !guard.tooDeep()) {
            tokens->add(readName(t));
        } else {
            tokens->add(t);
        }
    }
    (void)closed;
    if (tokens->size() == 0) return Token(OperatorId::kParens, tokenOperator);
    tokens->trimToSize();
    return groupToken(tokens, tokenParenthesis);
}

Token ParserC::readSquareBrackets(const Token&) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (readBalanced(OperatorId::kOpenBracket, OperatorId::kCloseBracket, tokens) && tokens->size() > 0)
        tokens->removeLast();
    return groupToken(tokens, tokenSquareBrackets);
}

bool ParserC::readBalanced(int openId, int closeId, TokenArray* tokens) {
    ParseDepthGuard guard;
    int flatDepth = 0;
    for (Token t = rawNext(); t.isValid(); t = rawNext()) {
        if (t.isOperator(closeId)) {
            tokens->add(t);
            if (flatDepth == 0) return true;
            --flatDepth;
        } else if (t.isOperator(openId)) {
            tokens->add(t);
            if (guard.tooDeep()) ++flatDepth;
            else if (!readBalanced(openId, closeId, tokens)) return false;
        } else if (isNameToken(t) && !guard.tooDeep()) {
            tokens->add(readName(t));
        } else {
            tokens->add(t);
        }
    }
    return false;
}

// What an angle bracket does to the nesting of template arguments: "<"
// opens one, ">" closes one, ">>" two.
static int angleDepthChange(const Token& t) {
    if (t.isOperator(OperatorId::kLess)) return 1;
    if (t.isOperator(OperatorId::kGreater)) return -1;
    if (t.isOperator(OperatorId::kShiftRight)) return -2;
    if (t.isOperator(OperatorId::kUnsignedShiftRight)) return -3;
    return 0;
}

// A token no template argument list holds outside its own brackets.
static bool endsTemplateArguments(const Token& t) {
    return t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kCloseParen) ||
           t.isOperator(OperatorId::kCloseBrace);
}

Token ParserC::readTemplate(const Token& first) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isValid()) tokens->add(first);
    Token open = rawNext();
    if (open.isValid()) tokens->add(open);
    if (open.isOperator(OperatorId::kLess)) {
        // Up to the ">" that closes this "<": nested arguments
        // ("typename A = X<T> >", "Box<Box<int>>") close their own, and a
        // ">" in parentheses or braces compares. Arguments end with the
        // statement and the brackets they stand in: at a ";" or a ")" or
        // "}" that closes what the "<" stood in, that "<" compared
        // ("if (i < size_v<T>) return x;"), and the group ends before it.
        int depth = 1;
        int brackets = 0;  // parentheses and braces opened in the arguments
        for (Token t = rawNext(); t.isValid(); t = rawNext()) {
            if (brackets == 0 && endsTemplateArguments(t)) {
                rawUnread();
                break;
            }
            tokens->add(t);
            if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBrace)) ++brackets;
            else if (t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBrace)) --brackets;
            if (brackets > 0) continue;
            depth += angleDepthChange(t);
            if (depth <= 0) break;
        }
    }
    return groupToken(tokens, tokenTemplate);
}

Token ParserC::readOperatorName(const Token& operatorKeyword) {
    TokenGroup group;
    group.add(operatorKeyword);
    Token next = rawNext();
    if (next.isValid()) {
        if (next.isOperator(OperatorId::kOpenParen)) next = readParentheses(next);
        group.add(next);
        for (Token t = rawNext(); t.isValid(); t = rawNext()) {
            if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kParens) ||
                t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kOpenBrace)) {
                rawUnread();
                break;
            }
            group.add(t);
        }
    }
    group.compact();
    if (group.getCount() > 1) group.setGroupType(tokenGroupName);
    return group;
}

Token ParserC::readDestructorName(const Token& tilde) {
    Token next = rawNext();
    if (isNameToken(next)) return makeGroup(tilde, next, tokenGroupName);
    if (next.isValid()) rawUnread();
    return tilde;
}

bool ParserC::readTemplateArguments(TemplateArgumentsC* arguments, const Token& templateGroup) {
    TokenArray* tokens = templateGroup.getTokenGroup();
    if (!arguments || !tokens) return false;
    SmartObject<TokenArray> argument = makeObject<TokenArray>();
    // Only a "," or the closing ">" of this list ends an argument; those of
    // a nested list ("A = std::map<K, V>") stay in it.
    int depth = 1;
    int parentheses = 0;
    // "template <...>", or a Java generic method's "<...>" alone.
    int first = tokens->size() > 0 && tokens->at(0).isOperator(OperatorId::kLess) ? 1 : 2;
    for (int i = first; i < tokens->size(); i++) {
        const Token& t = tokens->at(i);
        if (t.isOperator(OperatorId::kOpenParen)) ++parentheses;
        else if (t.isOperator(OperatorId::kCloseParen) && parentheses > 0) --parentheses;
        int change = parentheses > 0 ? 0 : angleDepthChange(t);
        bool ends = depth + change <= 0 || (depth == 1 && parentheses == 0 && t.isOperator(OperatorId::kComma));
        // "Comparable<? super U>>": one ">>" closes the argument's own list
        // and this one; the argument keeps its ">".
        for (int open = depth; ends && change < 0 && open > 1; --open) argument->add(Token(OperatorId::kGreater, tokenOperator));
        depth += change;
        if (ends) {
            if (argument->size() > 0) arguments->addArgument(argument);
            argument = makeObject<TokenArray>();
        } else {
            argument->add(t);
        }
        if (depth <= 0) break;
    }
    if (argument->size() > 0) arguments->addArgument(argument);
    return true;
}
