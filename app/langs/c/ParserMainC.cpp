#include "langs/c/ParserMainC.h"

#include <algorithm>
#include <atomic>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "langs/c/DirectiveRegions.h"
#include "langs/c/ParserConditionalC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMethodC.h"
#include "langs/c/ParserPre.h"
#include "langs/c/RawCodeIndex.h"
#include "langs/c/ResolveWorklist.h"
#include "text/ParseCut.h"
#include "text/ParseStop.h"

LARK_IMPLEMENT_CLASS(ParserMainC, ParserHelperC)

namespace {

template <class T>
SmartObject<T> made(TokenDictionary* d) {
    SmartObject<T> object = makeObject<T>();
    object->setDictionary(d);
    return object;
}

bool isDeclarationWord(const Token& t) {
    return ParserC::isNameToken(t) || t.isGroupType(tokenGroupIdentifier) || ParserC::isBasicTypeKeyword(t) ||
           ParserC::isVariableModifier(t) || ParserC::isMethodModifier(t) || ParserC::isClassModifier(t) ||
           ParserC::isAccessKeyword(t) || ParserC::isClassKeyword(t) || t.isKeyword(KeywordId::kConst) ||
           t.isKeyword(KeywordId::kExtern) || t.isKeyword(KeywordId::kVolatile) ||
           t.isOperator(OperatorId::kStar) || t.isOperator(OperatorId::kAnd);
}


// The block of one branch of a conditional directive.
bool isRegion(Object* block) {
    return ObjectBlockPre::s_class.isKindOf(block) && !DefineBlockPre::s_class.isKindOf(block) &&
           !BlockIfPre::s_class.isKindOf(block);
}

bool isPlainGroup(const Token& t) {
    TokenArray* group = t.getTokenGroup();
    return group && group->getType() == 0;
}

// A modifier or type word that may stand in a declaration's prefix.
bool isPrefixKeyword(const Token& t) {
    return ParserC::isBasicTypeKeyword(t) || ParserC::isVariableModifier(t) || ParserC::isMethodModifier(t) ||
           ParserC::isClassModifier(t) || ParserC::isAccessKeyword(t) || t.isKeyword(KeywordId::kSynchronized) ||
           t.isKeyword(KeywordId::kConst) || t.isKeyword(KeywordId::kExtern) || t.isKeyword(KeywordId::kVolatile);
}

bool isDeclarationEnd(const Token& t) {
    return ParserC::isParenthesesToken(t) || ParserC::isAssignmentOperator(t) || t.isOperator(OperatorId::kSemicolon) ||
           t.isOperator(OperatorId::kColon) || t.isOperator(OperatorId::kComma);
}

// Words of a prefix group, or the prefix token alone.
std::vector<Token> prefixWords(const Token& prefix) {
    std::vector<Token> words;
    if (!isPlainGroup(prefix)) {
        if (prefix.isValid()) words.push_back(prefix);
        return words;
    }
    TokenArray* group = prefix.getTokenGroup();
    for (int i = 0; i < group->size(); i++) words.push_back(group->get(i));
    return words;
}

// "(uLong, uLong, z_off_t)", "(const char *)": types without parameter
// names, which only a prototype has.
bool isTypeList(const Token& group) {
    TokenArray* tokens = group.isGroupType(tokenParenthesis) ? group.getTokenGroup() : nullptr;
    if (!tokens) return ParserC::isNameToken(group) || ParserC::isBasicTypeKeyword(group);
    for (int i = 0; i < tokens->size(); i++) {
        const Token& x = tokens->at(i);
        bool typeWord = ParserC::isNameToken(x) || x.isKeyword() || x.isGroupType(tokenGroupIdentifier) ||
                        x.isGroupType(tokenTemplate);
        bool typeMark = x.isOperator(OperatorId::kStar) || x.isOperator(OperatorId::kAnd) ||
                        x.isOperator(OperatorId::kComma) || x.isOperator(OperatorId::kEllipsis);
        if (!typeWord && !typeMark) return false;
    }
    return true;
}

// "OF((int a, int b))": a macro named around a parameter list in its own
// parentheses, the form headers use to hide prototypes from old
// compilers. The list inside, or an invalid token.
Token macroWrappedList(const Token& macro, const Token& args) {
    TokenArray* wrapper = args.isGroupType(tokenParenthesis) ? args.getTokenGroup() : nullptr;
    if (!macro.isIdentifier() || !wrapper || wrapper->size() != 1) return Token();
    const Token& inner = wrapper->at(0);
    // The list is in parentheses of its own: "getpid (void)" has none.
    if (inner.isOperator(OperatorId::kParens)) return inner;
    if (!inner.isGroupType(tokenParenthesis)) return Token();
    if (ParserC::isParameterList(inner) || isTypeList(inner)) return inner;
    return Token();
}

// "extern ... f(x)" or "... void f(x)" with no "*" after the last "void":
// a function whatever its arguments look like.
bool prefixDeclaresFunction(const Token& prefix) {
    bool function = false;
    for (const Token& word : prefixWords(prefix)) {
        if (word.isKeyword(KeywordId::kExtern)) return true;
        if (word.isKeyword(KeywordId::kVoid)) function = true;
        else if (word.isOperator(OperatorId::kStar)) function = false;
    }
    return function;
}

}  // namespace

SmartObject<Object> ParserMainC::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    file->setDictionary(m_dictionary);
    file->setName(m_name);
    file->setSourceTokens(m_tokenizeObject->getTokenArray());
    m_root = file.get();
    m_pool = file->getObjectPool();
    ParseStop* stop = ParseStop::current();
    ParseCut* cut = ParseCut::current();
    runWithParserStack([&] {
        ParseStop::Carry carried(stop);
        ParseCut::Carry cutCarried(cut);
        parseDocument(file);
        // A stopped parse's tree is thrown away: its names are not bound.
        if (!ParseStop::isStopped()) {
            if (!s_bTryEveryRecord) worklist()->retryWaiting();
            resolveUnresolved();
        }
        if (!s_bTryEveryRecord) worklist()->dropBound(m_pool);
        finishWorklist();
    });
    file->setLineCount((m_tokenParser ? m_tokenParser->getLineCount() : 0) + linesInsideTextBlocks(file));
    return SmartObject<Object>(file.get());
}

// Java's text blocks are single tokens over several lines: their line
// ends are lines of the file too.
int32_t ParserMainC::linesInsideTextBlocks(ObjectFileC* file) const {
    TokenArray* tokens = file->getSourceTokens();
    if (isCppDialect() || !tokens || !m_dictionary) return 0;
    int32_t lines = 0;
    for (int i = 0; i < tokens->size(); ++i) {
        const Token& t = tokens->at(i);
        if (!t.isString()) continue;
        String text = m_dictionary->toString(t);
        if (!text.startsWith(String::borrowConstant("\"\"\""))) continue;
        for (int c = 0; c < text.length(); ++c) lines += text.charAt(c) == '\n' ? 1 : 0;
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Placing objects

bool ParserMainC::addObject(Object* object) {
    if (!object || !m_block) return false;
    ObjectBlock* container = m_block.get();
    if (auto* block = asKind<ObjectBlock>(object)) {
        if (auto* cls = asKind<ClassC>(block)) {
            container->add(cls);
            // Names used before their class was complete can be bound now.
            resolveUnresolved();
        } else if (auto* conditional = asKind<ConditionalC>(block)) {
            container->add(conditional);
            placeConditional(conditional);
        } else if (asKind<MethodC>(block) || asKind<AsmBlockC>(block) || asKind<BlockIfPre>(block) ||
                   asKind<StatementsBlockC>(block)) {
            container->add(block);
        } else {
            container->add(block);
            auto* ns = asKind<NamespaceC>(block);
            if (!ns || !ns->m_declarationOnly) parseBlockBody(block);
            block->compact();
        }
        return false;
    }
    if (asKind<BlockStartC>(object)) {
        SmartObject<StatementsBlockC> block = createStatementsBlock();
        container->add(block);
        parseBlock(block);
        block->compact();
        return false;
    }
    if (asKind<BlockEndC>(object)) {
        if (asKind<DefineBlockPre>(container)) {
            container->add(object);
            return false;
        }
        // A "}" too many at file level is dropped and parsing goes on.
        return container != m_root.get();
    }
    // A ";" alone outside code stays when it is kept as its source ("};"
    // after a namespace).
    if (asKind<EmptyStatementC>(object) && !(sourceFile() && sourceFile()->keptSource(object))) return false;
    container->add(object);
    return false;
}

// The body of a control-flow construct just placed; a "case" label met as
// its body is placed after it. A "do" body is followed by the loop's
// "while (condition);", which the construct keeps. A body nested past
// the cap stays empty and what it would hold follows in the nearest
// enclosing braces, as for a "{" that deep: each unbraced level costs
// three frames (this, parseConditionalBody, addObject).
void ParserMainC::placeConditional(ConditionalC* conditional) {
    if (getNestingDepth() >= kMaxNesting) {
        ParseCut::note(kMaxNesting);
        return;
    }
    pushBlock(conditional);
    SmartObject<Object> label = parseConditionalBody(conditional);
    popBlock();
    conditional->compact();
    if (m_pendingEnd) return;
    if (asKind<DoLoopC>(conditional) && peekToken().isKeyword(KeywordId::kWhile)) {
        nextToken();
        ParserConditionalC heads(*this);
        heads.readCondition(conditional);
        skipSemicolon();
    }
    if (label) addObject(label);
}

SmartObject<Object> ParserMainC::parseConditionalBody(ConditionalC* conditional) {
    SmartObject<Object> body = parseObjectSkippingComments();
    if (!body) return SmartObject<Object>();
    if (asKind<BlockStartC>(body.get())) {
        parseBlock(conditional);
        return SmartObject<Object>();
    }
    if (asKind<BlockEndC>(body.get())) {
        backUp(1);
        return SmartObject<Object>();
    }
    if (asKind<SwitchCaseC>(body.get())) return body;
    addObject(body);
    // "if (a) if (b) x(); else y();": the "else" follows the inner "if".
    // Only an "if" or "else if" takes an "else": after the inner "else", or
    // after a loop, the next "else" belongs to an outer "if".
    auto takesElse = [](Object* placed) { return asKind<IfConditionalC>(placed) || asKind<ElseIfConditionalC>(placed); };
    for (Object* placed = body.get(); takesElse(placed) && !m_pendingEnd && peekToken().isKeyword(KeywordId::kElse);) {
        SmartObject<Object> next = parseObject();
        if (!next) break;
        addObject(next);
        placed = next.get();
    }
    // "else try { ... } catch (E e) { ... }": the handlers go with the
    // "try" into the body.
    auto takesHandler = [](Object* placed) { return asKind<TryC>(placed) || asKind<CatchC>(placed); };
    for (Object* placed = body.get(); takesHandler(placed) && !m_pendingEnd &&
                                      (peekToken().isKeyword(KeywordId::kCatch) || peekToken().isKeyword(KeywordId::kFinally));) {
        SmartObject<Object> next = parseObject();
        if (!next) break;
        addObject(next);
        placed = next.get();
    }
    return SmartObject<Object>();
}

// The contents of a block that owns a body: "{" ... "}". A block whose
// "{" is missing stays empty.
void ParserMainC::parseBlockBody(ObjectBlock* block) {
    if (!block->m_parent) block->m_parent = m_block.get();
    SmartObject<Object> open = parseObjectSkippingComments();
    if (open && asKind<BlockStartC>(open.get())) parseBlock(block);
}

// ---------------------------------------------------------------------------
// Deciding what starts

// Where the first token from index on that is no blank or line end stands.
static int32_t wordAfter(TokenArray* raw, int32_t index) {
    while (index < raw->size() && (raw->at(index).isWhiteSpace() || raw->at(index).isNewLine())) ++index;
    return index;
}

static Token lastWord(TokenArray* raw, int32_t first, int32_t end);
static bool isCheckedKind(Object* object);

namespace {
bool directiveInHead(TokenArray* raw, int32_t first, bool classHead);
}  // namespace

// A declaration longer than that is kept as read unwritten: writing a
// chain of a million operators to compare it would take as many frames.
constexpr int32_t kMostTokensWritten = 20000;

SmartObject<Object> ParserMainC::parseObject() {
    ParseDepthGuard guard;
    commitTokens();
    Token t = nextToken();
    // "__extension__ typedef ...": the word only keeps the compiler from
    // warning about what follows; the declaration is read without it, but
    // its source, the word included, is what its model must write.
    int32_t extensionFirst = -1;
    while (isExtensionWord(t)) {
        if (extensionFirst < 0 && m_buffer) extensionFirst = m_buffer->getSource(m_buffer->m_position - 1).first;
        commitTokens();
        t = nextToken();
    }
    if (!t.isValid()) return SmartObject<Object>();
    int32_t first = m_buffer ? m_buffer->getSource(m_buffer->m_position - 1).first : -1;
    // "__attribute__((weak)) void f(void);": the model holds no attribute
    // before a declaration, which is kept as its source.
    bool attributed = false;
    while (isAttributeWord(t) && isCppDialect() && !isInsideCode() && peekToken().isGroupType(tokenParenthesis)) {
        nextToken();
        // A statement read again from its start starts after the attribute.
        commitTokens();
        t = nextToken();
        attributed = true;
    }
    if (!t.isValid()) return SmartObject<Object>();
    // The end of a C++ template, or of a typedef, is found in the raw
    // tokens first: one the model cannot take apart ("typedef struct panel
    // #if ... { ... } #endif PANEL;") is kept whole, as its source.
    int32_t templateEnd = -1;
    bool directive = false;
    if ((isTemplateHead(t) || t.isKeyword(KeywordId::kTypedef)) && first >= 0 && isCppDialect() && !isInsideCode() &&
        sourceFile())
        templateEnd = findTemplateEnd(first, t.isKeyword(KeywordId::kTypedef), directive);
    // What is kept as read starts at an "__extension__" before it.
    int32_t keptFirst = extensionFirst >= 0 ? extensionFirst : first;
    if (templateEnd >= 0 && directive) return keepTemplate(keptFirst, templateEnd, -1);
    // "enum class E : int { ... };", "enum class byte : unsigned char;":
    // the enumeration model has no scope or underlying type.
    // "enum e { ... } __attribute__((packed));": nor any attribute after
    // its body.
    if (isEnumWord(t) && first >= 0 && isCppDialect() && !isInsideCode() && sourceFile()) {
        bool inEnumDirective = false;
        int32_t end = findTemplateEnd(first, true, inEnumDirective);
        if (end >= 0 && (scopedOrBasedEnumAt(first) || attributedAfterBody(first, end))) return keepTemplate(keptFirst, end, -1);
    }
    if (first >= 0 && !isInsideCode() && sourceFile() &&
        directiveInHead(sourceFile()->getSourceTokens(), first, isCppDialect() && isClassKeyword(t))) {
        bool inHeadDirective = false;
        int32_t end = findTemplateEnd(first, false, inHeadDirective);
        if (end >= 0 && inHeadDirective) return keepTemplate(keptFirst, end, -1);
    }
    if (extensionFirst >= 0 && first >= 0) first = extensionFirst;
    // The statements after a structure whose declarators were given back
    // read them, up to the structure's ";".
    bool declaratorsOfStructure = m_declaratorsEnd >= 0;
    int32_t savedFirst = m_objectFirst;
    m_objectFirst = first;
    int childrenBefore = m_block ? m_block->getChildCount() : 0;
    SmartObject<Object> object = readObject(t);
    m_objectFirst = savedFirst;
    if (templateEnd >= 0 && readUpTo() < templateEnd) return keepTemplate(first, templateEnd, childrenBefore);
    if (templateEnd >= 0 && t.isKeyword(KeywordId::kTypedef)) keepUnlessDeclarationWritesAsRead(object.get(), first, templateEnd, childrenBefore);
    if (declaratorsOfStructure) keepAsWrittenWithStructure(object.get(), childrenBefore);
    // "inline constexpr in_place_t in_place{};": a variable initialised
    // with braces, no block named by its words.
    if (object && object->getClass() == &BlockC::s_class && first >= 0 && isCppDialect() && !isInsideCode() && sourceFile()) {
        int32_t end = findTemplateEnd(first, false, directive, true);
        TokenArray* raw = sourceFile()->getSourceTokens();
        // An initializer holds no statement: "MIDL_INTERFACE(...) IUnknown
        // { virtual ... = 0; };" is a class a macro names.
        bool statements = false;
        for (int32_t i = first; end > 0 && i < end - 1 && !statements; ++i) {
            if (int32_t past = rawcode::textEnd(raw, i); past != i) {
                i = past - 1;
                continue;
            }
            statements = raw->at(i).isOperator(OperatorId::kSemicolon);
        }
        if (end > 0 && !statements && raw->at(end - 1).isOperator(OperatorId::kSemicolon))
            return keepTemplate(first, end, childrenBefore);
    }
    if (attributed && object && first >= 0)
        if (ObjectFileC* file = sourceFile())
            file->keepSource(object.get(), ObjectFileC::SourceRange{first, m_buffer->consumedEnd(), false});
    keepSourceOf(object.get(), first);
    keepUnlessWrittenAsRead(object.get(), first, childrenBefore);
    keepAssertAsRead(object.get(), first);
    keepUnheldFormsAsRead(object.get(), first);
    keepDeclaratorListUnlessWrittenAsRead(object.get(), first);
    keepEmptyDeclaration(object.get(), t, first);
    return object;
}

static Token lastWord(TokenArray* raw, int32_t first, int32_t end);

// "namespace n { ... };", "extern "C" { ... };": a ";" alone outside code
// declares nothing, but the source's text has it, so it is written as
// read. One in a class is written with its class, one in code is none.
void ParserMainC::keepEmptyDeclaration(Object* object, const Token& t, int32_t first) {
    ObjectFileC* file = sourceFile();
    if (!file || !asKind<EmptyStatementC>(object) || !t.isOperator(OperatorId::kSemicolon) || first < 0 || isInsideCode() ||
        asKind<ClassC>(m_block.get()) || !isCppDialect())
        return;
    // Only one right after a "}" or another ";" ("};\n/* ... */;"): one
    // after a statement the reader took apart from it ("static_assert(...);")
    // is written with it.
    Token before = lastWord(file->getSourceTokens(), 0, first);
    if (!before.isOperator(OperatorId::kCloseBrace) && !before.isOperator(OperatorId::kSemicolon)) return;
    // One read again after a declaration kept whole with it ("struct L :
    // B<A::n < 2> { };") is written with that declaration.
    if (first < file->keptWholeEnd()) {
        file->keepWrittenWithOther(object);
        return;
    }
    file->keepSource(object, ObjectFileC::SourceRange{first, first + 1, false});
}

// "CARD16 a, b;" outside code is read as a declaration per declarator, the
// type given back before each after the first (which then has no place in
// the raw tokens). Written in turn they must say what the source says:
// "CARD16 a; CARD16 b;" is another text, so the list is kept as read, the
// first object writing it. A class's members are checked with their class.
void ParserMainC::keepDeclaratorListUnlessWrittenAsRead(Object* object, int32_t first) {
    ObjectFileC* file = sourceFile();
    bool declarator = asKind<VariableC>(object) || asKind<VariableStatementC>(object);
    bool listed = first < 0 && m_declaratorListFirst >= 0;
    if (!file || !declarator || isInsideCode() || asKind<ClassC>(m_block.get()) || (first < 0 && !listed) ||
        file->keptSource(object)) {
        m_declaratorListFirst = -1;
        m_declaratorList.clear();
        return;
    }
    if (!listed) {
        m_declaratorListFirst = first;
        m_declaratorList.clear();
    }
    m_declaratorList.push_back(SmartObject<Object>(object));
    int32_t end = readUpTo();
    TokenArray* raw = file->getSourceTokens();
    Token last = end > m_declaratorListFirst ? lastWord(raw, m_declaratorListFirst, end) : Token();
    if (last.isOperator(OperatorId::kComma) && m_declaratorList.size() < 1000) return;
    std::vector<Object*> objects;
    for (const SmartObject<Object>& listedObject : m_declaratorList) objects.push_back(listedObject.get());
    int32_t listFirst = m_declaratorListFirst;
    m_declaratorListFirst = -1;
    m_declaratorList.clear();
    if (objects.size() < 2 || !last.isOperator(OperatorId::kSemicolon) || end - listFirst > kMostTokensWritten ||
        FormaterCpp::writeAsRead(file, objects, listFirst, end))
        return;
    for (size_t i = 0; i < objects.size(); ++i)
        if (i == 0) file->keepSource(objects[i], ObjectFileC::SourceRange{listFirst, end, false});
        else file->keepWrittenWithOther(objects[i]);
}

// "assert(n > 0);" in a function: the macro prints its argument's text
// when it fails, so the statement, its ";" included, is written as its
// source has it.
void ParserMainC::keepAssertAsRead(Object* object, int32_t first) {
    auto* macro = asKind<MacroC>(object);
    ObjectFileC* file = macro && first >= 0 && isInsideCode() ? sourceFile() : nullptr;
    if (!file || !m_dictionary->toString(macro->m_name).equals(String::borrowConstant("assert"))) return;
    TokenArray* raw = file->getSourceTokens();
    int32_t end = readUpTo();
    if (end <= first) return;
    // The ";" is read after the call.
    int32_t next = wordAfter(raw, end);
    if (next < raw->size() && raw->at(next).isOperator(OperatorId::kSemicolon)) end = next + 1;
    if (lastWord(raw, first, end).isOperator(OperatorId::kSemicolon))
        file->keepSource(object, ObjectFileC::SourceRange{first, end, false});
}

// A string continued over lines ("foo(i,j)\n\" and "Return" on the next)
// is read as its pieces, which the model writes with blanks of its own
// between them, inside the string; "__extension__" before an operand
// ("return __extension__ ~__z;") the model's expressions do not hold. A
// declaration that holds either is written as its source has it. A
// class, whose members are each looked at, and the blocks that hold
// others are not looked at again.
void ParserMainC::keepUnheldFormsAsRead(Object* object, int32_t first) {
    ObjectFileC* file = sourceFile();
    if (!object || !file || first < 0 || isInsideCode() || !isCheckedKind(object) || asKind<ClassC>(object) ||
        file->keptSource(object))
        return;
    int32_t end = readUpTo();
    TokenArray* raw = file->getSourceTokens();
    if (end <= first) return;
    // A macro's ";" is read after it.
    int32_t next = wordAfter(raw, end);
    if (next < raw->size() && raw->at(next).isOperator(OperatorId::kSemicolon) &&
        !lastWord(raw, first, end).isOperator(OperatorId::kSemicolon))
        end = next + 1;
    for (int32_t i = first; i < end && i < raw->size(); ++i) {
        if (raw->at(i).isOperator(OperatorId::kQuote) || (i > first && isExtensionWord(raw->at(i)))) {
            file->keepSource(object, ObjectFileC::SourceRange{first, end, false});
            return;
        }
        if (raw->at(i).isOperator(OperatorId::kLineComment)) i = rawcode::textEnd(raw, i) - 1;
    }
}

// The raw token at index is the first of its line (blanks aside).
bool ParserMainC::startsItsLine(int32_t index) const {
    ObjectFileC* file = sourceFile();
    if (!file || index < 0 || index >= file->getSourceTokens()->size()) return false;
    TokenArray* raw = file->getSourceTokens();
    for (int32_t i = index; i > 0; --i) {
        const Token& t = raw->at(i - 1);
        if (t.isNewLine()) return true;
        if (!t.isWhiteSpace()) return false;
    }
    return true;
}

// The raw index after the last token read that is no blank or comment.
int32_t ParserMainC::readUpTo() const {
    ObjectFileC* file = sourceFile();
    int32_t end = m_buffer ? m_buffer->consumedEnd() : -1;
    if (!file || end < 0) return end;
    TokenArray* raw = file->getSourceTokens();
    while (end > 0) {
        const Token& t = raw->at(end - 1);
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType()) {
            --end;
            continue;
        }
        // A line comment read past is no part of what was read.
        int32_t comment = rawcode::lineCommentHolding(raw, end - 1);
        if (comment < 0) break;
        end = comment;
    }
    return end;
}

bool ParserMainC::isTemplateHead(const Token& t) {
    // "template" comes joined with its parameters.
    TokenArray* head = t.isGroupType(tokenTemplate) ? t.getTokenGroup() : nullptr;
    return t.isKeyword(KeywordId::kTemplate) || (head && head->size() > 0 && head->at(0).isKeyword(KeywordId::kTemplate));
}

// What starts at the token just read.
SmartObject<Object> ParserMainC::readObject(const Token& t) {
    if (!isCppDialect() && isWord(t, -1, kAtWord) &&
        (isNameToken(peekToken()) || peekToken().isGroupType(tokenGroupReference) ||
         peekToken().isGroupType(tokenGroupIdentifier)))
        return parseAnnotation(t);
    if (t.isOperator()) {
        if (t.isOperator(OperatorId::kOpenBrace) || t.isOperator(OperatorId::kCloseBrace) ||
            t.isOperator(OperatorId::kSemicolon))
            return statementFromMark();
        return expressionStatement();
    }
    if (t.isGroupType(tokenGroupReference)) return parseNameStatement(t, nextToken());
    if (isCSharpDialect() && t.isGroupType(tokenSquareBrackets)) return tokenArrayOf(t);
    if (isParenthesesToken(t)) return expressionStatement();
    if (t.isPreKeyword() || t.isPreString()) return parsePreprocessor(t);
    // Java's "assert cond : message;" is kept as its tokens; "assert" is a
    // keyword there, so "assert (x) : m;" is no call. In C# it may name one.
    if (!isCppDialect() && t.isIdentifier() && m_dictionary->toString(t).equals(String::borrowConstant("assert")) &&
        !peekToken().isOperator(OperatorId::kAssign) && !peekToken().isOperator(OperatorId::kDot) &&
        (!isCSharpDialect() || !isParenthesesToken(peekToken())))
        return tokensUpToSemicolon(t);
    if (isWord(t, KeywordId::kUsing, kUsingWord) && !peekToken().isOperator(OperatorId::kAssign) &&
        !peekToken().isOperator(OperatorId::kSemicolon))
        return statementFromMark();
    // "__asm__ __volatile__ (...)": GCC's spelling of "asm", whose operand
    // lists keep their tokens as "asm"'s do.
    if (t.isIdentifier() && m_dictionary->toString(t).equals(String::borrowConstant("__asm__")) &&
        !peekToken().isOperator(OperatorId::kAssign))
        return tokensUpToSemicolon(t);
    if (t.isKeyword()) return parseKeywordObject(t);
    if (t.isNumber() || t.isString() || t.isChar()) return expressionStatement();
    return parseDeclaration(t);
}

SmartObject<Object> ParserMainC::parseKeywordObject(const Token& t) {
    // "default int size() { ... }" in a Java interface: the method's
    // modifier, which a body in an interface says again.
    if (!isCppDialect() && t.isKeyword(KeywordId::kDefault) && !peekToken().isOperator(OperatorId::kColon) &&
        !peekToken().isOperator(OperatorId::kArrow) && asKind<ClassC>(declarationContainer())) {
        commitTokens();
        Token next = nextToken();
        if (!next.isValid()) return SmartObject<Object>();
        return next.isKeyword() ? parseKeywordObject(next) : parseDeclaration(next);
    }
    if (isControlKeyword(t) || isCaseLabel(t) || t.isKeyword(KeywordId::kElse) || t.isKeyword(KeywordId::kCatch) ||
        t.isKeyword(KeywordId::kFinally) || t.isKeyword(KeywordId::kTry) || t.isKeyword(KeywordId::kDo)) {
        resetToMark();
        // The statement starts here: resetting gave the mark up.
        int start = m_buffer ? m_buffer->m_position : 0;
        SmartObject<ConditionalC> conditional;
        {
            ParserConditionalC heads(*this);
            conditional = heads.parseConditional();
        }
        if (conditional) return SmartObject<Object>(conditional.get());
        return expressionStatementFrom(start);
    }
    if (t.isKeyword(KeywordId::kTypedef)) return parseTypedef(t);
    if (isStatementKeyword(t) || t.isKeyword(KeywordId::kReturn) || t.isKeyword(KeywordId::kThrow) ||
        t.isKeyword(KeywordId::kDelete) || t.isKeyword(KeywordId::kNew) || t.isKeyword(KeywordId::kPackage) ||
        t.isKeyword(KeywordId::kImport) || t.isKeyword(KeywordId::kBreak) || t.isKeyword(KeywordId::kContinue) ||
        t.isKeyword(KeywordId::kFriend) || t.isKeyword(KeywordId::kGoto))
        return statementFromMark();
    if (isThisReference(t)) return expressionStatement();
    if (isAccessKeyword(t)) {
        Token next = nextToken();
        if (!next.isValid()) return expressionStatement();
        if (next.isOperator(OperatorId::kColon)) return statementFromMark();
        backUp(1);
        return parseDeclaration(t);
    }
    if (t.isKeyword(KeywordId::kSynchronized)) {
        Token next = nextToken();
        if (isParenthesesToken(next)) {
            SmartObject<ExpressionC> lock;
            if (next.isGroupType(tokenParenthesis)) {
                ParserExpressionC expressions(*this, tokensOf(next));
                lock = expressions.parseExpression();
            }
            return SmartObject<Object>(createSynchronizedBlock(lock).get());
        }
        if (next.isValid()) backUp(1);
        return parseDeclaration(t);
    }
    if (t.isKeyword(KeywordId::kStatic)) {
        if (peekToken().isOperator(OperatorId::kOpenBrace)) return SmartObject<Object>(createStaticBlock().get());
        return parseDeclaration(t);
    }
    if (t.isKeyword(KeywordId::kExtern)) return parseExtern(t);
    if (t.isKeyword(KeywordId::kAsm)) {
        if (peekToken().isOperator(OperatorId::kOpenBrace)) return parseAsmBlock(t);
        // "asm volatile ("..." : "=a" (v) : "Nd" (port));": its operand
        // lists are no expression, the statement keeps its tokens.
        return tokensUpToSemicolon(t);
    }
    if (t.isKeyword(KeywordId::kNamespace)) return parseNamespace(false);
    // "inline namespace _V2 {": the head is kept as the source has it.
    if (t.isKeyword(KeywordId::kInline) && peekToken().isKeyword(KeywordId::kNamespace)) {
        nextToken();
        return parseNamespace(true);
    }
    if ((t.isKeyword(KeywordId::kGet) || t.isKeyword(KeywordId::kSet)) &&
        peekToken().isOperator(OperatorId::kOpenBrace))
        return SmartObject<Object>(createNamedBlock(t).get());
    return parseDeclaration(t);
}

// After "namespace": a namespace with its body, its head kept as source
// when words other than the name stand in it (or before it: keepHead).
SmartObject<Object> ParserMainC::parseNamespace(bool keepHead) {
    Token name = nextToken();
    Token after = peekToken();
    if (!keepHead && isNameToken(name) &&
        (after.isOperator(OperatorId::kOpenBrace) || after.isOperator(OperatorId::kSemicolon)))
        return SmartObject<Object>(createNamespace(name).get());
    // "namespace std _GLIBCXX_VISIBILITY(default) {": the words after
    // the name are kept with the head as the source has them.
    if (isNameToken(name)) {
        int read = 0;
        Token x = nextToken();
        for (; x.isValid() && !x.isOperator(OperatorId::kOpenBrace) && !x.isOperator(OperatorId::kSemicolon) &&
               (isNameToken(x) || isParenthesesToken(x));
             x = nextToken())
            ++read;
        if (x.isValid()) backUp(1);
        if ((read > 0 || keepHead) && x.isOperator(OperatorId::kOpenBrace)) {
            SmartObject<NamespaceC> ns = createNamespace(name);
            if (ObjectFileC* file = sourceFile(); file && m_objectFirst >= 0)
                file->keepSource(ns, ObjectFileC::SourceRange{m_objectFirst, m_buffer->consumedEnd(), true});
            return SmartObject<Object>(ns.get());
        }
        backUp(read);
    }
    // An unnamed namespace holds its members as a named one does.
    if (name.isOperator(OperatorId::kOpenBrace)) {
        backUp(1);
        return SmartObject<Object>(createNamespace(Token()).get());
    }
    return expressionStatement();
}

// 'extern "C" { ... }' is a block; 'extern "C" int f();' a declaration
// whose prefix holds "extern" without the linkage string.
SmartObject<Object> ParserMainC::parseExtern(const Token& keyword) {
    Token next = nextToken();
    if (!next.isValid()) return expressionStatement();
    if (!next.isString()) {
        backUp(1);
        return parseDeclaration(keyword);
    }
    Token after = nextToken();
    if (!after.isValid()) return expressionStatement();
    backUp(1);
    if (after.isOperator(OperatorId::kOpenBrace)) {
        SmartObject<ExternCBlockC> block = createExternCBlock();
        block->m_linkage = next;
        return SmartObject<Object>(block.get());
    }
    // 'extern "C++" void *f(void *);': the model's declaration has no
    // linkage, which decides the name the linker sees; the declaration is
    // written back as the source has it.
    SmartObject<Object> declaration = parseDeclaration(keyword);
    if (ObjectFileC* file = sourceFile(); file && declaration && m_objectFirst >= 0)
        file->keepSource(declaration, ObjectFileC::SourceRange{m_objectFirst, readUpTo(), false});
    return declaration;
}

// Returns to the statement's start and reads it as a keyword statement.
SmartObject<Object> ParserMainC::statementFromMark() {
    resetToMark();
    return parseStatement();
}

SmartObject<Object> ParserMainC::expressionStatement() {
    return expressionStatementFrom(m_buffer ? m_buffer->m_mark : 0);
}

// ---------------------------------------------------------------------------
// Keyword statements

SmartObject<Object> ParserMainC::parseStatement() {
    Token t = nextToken();
    if (t.isOperator()) {
        if (t.isOperator(OperatorId::kOpenBrace)) return SmartObject<Object>(made<BlockStartC>(m_dictionary).get());
        if (t.isOperator(OperatorId::kCloseBrace)) return SmartObject<Object>(made<BlockEndC>(m_dictionary).get());
        return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
    }
    if (isWord(t, KeywordId::kUsing, kUsingWord)) return parseUsing(t);
    if (!t.isKeyword()) {
        if (t.isValid()) backUp(1);
        return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
    }
    if (t.isKeyword(KeywordId::kReturn) || t.isKeyword(KeywordId::kThrow) || t.isKeyword(KeywordId::kDelete))
        return parseKeywordExpression(t);
    if (t.isKeyword(KeywordId::kNew)) {
        backUp(1);
        ParserExpressionC expressions(*this);
        return SmartObject<Object>(expressions.parseExpression().get());
    }
    if (t.isKeyword(KeywordId::kPackage) || t.isKeyword(KeywordId::kImport)) return parsePackageOrImport(t);
    if (isAccessKeyword(t)) {
        SmartObject<ScopeStatementC> scope = made<ScopeStatementC>(m_dictionary);
        scope->m_keyword = t;
        Token colon = nextToken();
        if (colon.isValid() && !colon.isOperator(OperatorId::kColon)) backUp(1);
        return SmartObject<Object>(scope.get());
    }
    if (t.isKeyword(KeywordId::kBreak) || t.isKeyword(KeywordId::kContinue)) return parseJump(t);
    if (t.isKeyword(KeywordId::kFriend)) {
        SmartObject<FriendStatementC> befriended = made<FriendStatementC>(m_dictionary);
        SmartObject<Object> declaration = parseObject();
        // A class or function declared a friend keeps the word with it.
        if (auto* expression = asKind<ExpressionC>(declaration.get())) holdReference(befriended->m_expression, expression);
        else if (declaration) befriended->setDeclaration(declaration.get());
        return SmartObject<Object>(befriended.get());
    }
    if (t.isKeyword(KeywordId::kGoto)) {
        SmartObject<GotoStatementC> jump = made<GotoStatementC>(m_dictionary);
        jump->m_label = nextToken();
        skipSemicolon();
        return SmartObject<Object>(jump.get());
    }
    if (t.isKeyword(KeywordId::kTypedef)) return parseTypedef(t);
    return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
}

// "break;" or "break label;", and the same for "continue".
SmartObject<Object> ParserMainC::parseJump(const Token& keyword) {
    bool isBreak = keyword.isKeyword(KeywordId::kBreak);
    Token next = nextToken();
    if (!next.isValid() || next.isOperator(OperatorId::kSemicolon)) {
        if (isBreak) return SmartObject<Object>(made<BreakStatementC>(m_dictionary).get());
        return SmartObject<Object>(made<ContinueStatementC>(m_dictionary).get());
    }
    if (!isNameToken(next)) {
        backUp(1);
        if (isBreak) return SmartObject<Object>(made<BreakStatementC>(m_dictionary).get());
        return SmartObject<Object>(made<ContinueStatementC>(m_dictionary).get());
    }
    skipSemicolon();
    if (isBreak) {
        SmartObject<BreakLabelStatementC> jump = made<BreakLabelStatementC>(m_dictionary);
        jump->m_label = next;
        return SmartObject<Object>(jump.get());
    }
    SmartObject<ContinueLabelStatementC> jump = made<ContinueLabelStatementC>(m_dictionary);
    jump->m_label = next;
    return SmartObject<Object>(jump.get());
}

void ParserMainC::skipSemicolon() {
    Token t = nextToken();
    if (t.isValid() && !t.isOperator(OperatorId::kSemicolon)) backUp(1);
}

// "package a.b;" consumes its ";"; "import java.util.List;" as well, so
// that the empty statement after it is not read.
SmartObject<Object> ParserMainC::parsePackageOrImport(const Token& keyword) {
    TokenGroup name;
    for (Token t = nextToken(); t.isValid() && !t.isOperator(OperatorId::kSemicolon); t = nextToken()) name.add(t);
    name.compact();
    if (keyword.isKeyword(KeywordId::kPackage)) {
        SmartObject<PackageStatementC> package = made<PackageStatementC>(m_dictionary);
        package->m_name = name;
        return SmartObject<Object>(package.get());
    }
    SmartObject<ImportStatementC> import = made<ImportStatementC>(m_dictionary);
    import->m_name = name;
    return SmartObject<Object>(import.get());
}

// Kept as its tokens up to the ";" outside braces; with blockEnds, a braced
// block ends it as well (a statement such as "using (r) { }").
SmartObject<Object> ParserMainC::tokensUpToSemicolon(const Token& first, bool blockEnds) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(first);
    int depth = 0;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isOperator(OperatorId::kOpenBrace)) ++depth;
        if (t.isOperator(OperatorId::kCloseBrace) && --depth < 0) {
            backUp(1);
            break;
        }
        if (depth == 0 && t.isOperator(OperatorId::kSemicolon)) break;
        tokens->add(t);
        if (blockEnds && depth == 0 && t.isOperator(OperatorId::kCloseBrace)) break;
    }
    SmartObject<UnknownExpressionC> statement = made<UnknownExpressionC>(m_dictionary);
    statement->setTokens(m_dictionary, tokens.get());
    return SmartObject<Object>(statement.get());
}

// "const" or "volatile" among a type's words.
static bool holdsQualifier(TokenArray* words) {
    for (int i = 0; i < words->size(); ++i)
        if (words->at(i).isKeyword(KeywordId::kConst) || words->at(i).isKeyword(KeywordId::kVolatile)) return true;
    return false;
}

// "typedef TYPE name, *pointer;": one typedef per declarator, a pointer
// declarator one level deeper; a structure or union defined in place is
// added before them, named after the first declarator when it has no name.
SmartObject<Object> ParserMainC::parseTypedef(const Token& keyword) {
    int start = m_buffer ? m_buffer->m_position : 0;
    Token first = nextToken();
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    SmartObject<ClassC> defined;
    bool attributeAfter = false;
    bool qualified = false;
    // "typedef enum [tag] { ... } Name;" defines the enum; an elaborated
    // "typedef enum tag Name;" is a typedef like any other.
    if (first.isKeyword(KeywordId::kEnum) && enumBodyFollows()) return SmartObject<Object>(createEnum(true).get());
    // "typedef struct tag Name;" names the tag: no structure is read.
    if ((isClassKeyword(first) || first.isKeyword(KeywordId::kEnum)) && isNameToken(peekToken()) && !enumBodyFollows()) {
        Token tag = nextToken();
        type->m_type = makeGroup(first, tag, 0);
    } else if (isClassKeyword(first)) {
        Token templ;
        defined = parseClass(templ, keyword, first);
        if (!defined) return tokensUpToSemicolon(nextToken());
        auto* structure = asKind<StructC>(defined.get());
        Token tag = structure && structure->m_tag.isValid() ? structure->m_tag : defined->m_name;
        // The declarators name "struct tag", which C spells with its
        // keyword; a structure without a tag is named by its first
        // declarator below. "typedef struct tag *name;" defines no
        // structure at all.
        if (tag.isValid()) type->m_type = makeGroup(first, tag, 0);
        if (defined->m_declarationOnly) defined = nullptr;
    } else {
        SmartObject<TokenArray> words = makeObject<TokenArray>();
        Token t = first;
        for (; t.isValid() && isDeclarationWord(t) && !t.isOperator(OperatorId::kStar); t = nextToken()) words->add(t);
        if (t.isValid()) backUp(1);
        // The last word is the first declarator's name.
        if (words->size() < 2 || !(t.isOperator(OperatorId::kComma) || t.isOperator(OperatorId::kSemicolon))) {
            if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
            return tokensUpToSemicolon(keyword);
        }
        // "typedef int asn1_retCode _ASN1_GCC_ATTR_DEPRECATED;": a macro
        // after the name stands for an attribute; the typedef is kept as
        // its source.
        int count = words->size();
        attributeAfter = count >= 3 && isMacroName(words->at(count - 1)) && words->at(count - 2).isIdentifier() &&
                         !isMacroName(words->at(count - 2)) && t.isOperator(OperatorId::kSemicolon);
        backUp(attributeAfter ? 2 : 1);
        words->removeLast();
        if (attributeAfter) words->removeLast();
        qualified = holdsQualifier(words);
        ParserDataTypeC types(*this, words);
        types.parseDataType(true);
        if (SmartObject<DataTypeC> parsed = types.createDataType()) type = parsed;
    }
    SmartObject<StatementC> last;
    int declarators = 0;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        int pointers = 0;
        for (; t.isOperator(OperatorId::kStar); t = nextToken()) ++pointers;
        if (!isNameToken(t)) {
            if (t.isValid() && !t.isOperator(OperatorId::kSemicolon)) backUp(1);
            break;
        }
        // "typedef struct tag { ... } *name;": a tagged structure keeps
        // its tag, which the declarators name.
        if (defined && !defined->m_name.isValid() && type->m_type.isValid() && pointers > 0) {
            auto* structure = asKind<StructC>(defined.get());
            if (structure && structure->m_tag.isValid()) defined->m_name = structure->m_tag;
        }
        if (defined && !defined->m_name.isValid()) {
            defined->m_name = t;
            if (!type->m_type.isValid()) type->m_type = t;
        }
        if (defined) {
            addObject(defined);
            defined = nullptr;
        }
        SmartObject<TypedefStatementC> statement = made<TypedefStatementC>(m_dictionary);
        SmartObject<DataTypeC> declared = makeObject<DataTypeC>();
        declared->setDictionary(m_dictionary);
        declared->m_type = type->m_type;
        declared->m_flags = type->m_flags;
        declared->m_pointer = static_cast<uint8_t>((type->m_pointer + pointers) & 63);
        declared->m_arrays = type->m_arrays;
        statement->setDataType(declared);
        statement->m_name = t;
        ++declarators;
        if (last) m_block->add(last);
        last = statement.get();
        Token after = nextToken();
        if (after.isParenthesis()) {
            statement->m_params = after;
            after = nextToken();
        }
        if (!after.isOperator(OperatorId::kComma)) {
            if (after.isValid() && !after.isOperator(OperatorId::kSemicolon)) backUp(1);
            break;
        }
    }
    if (defined) return SmartObject<Object>(defined.get());
    if (!last) return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
    if (attributeAfter) {
        for (Token t = nextToken(); t.isValid() && !t.isOperator(OperatorId::kSemicolon); t = nextToken()) {
        }
    }
    // "typedef const char value_type;": the type the model holds has no
    // qualifier, so one declarator of a qualified type is kept as read.
    if (attributeAfter || (qualified && declarators == 1))
        if (ObjectFileC* file = sourceFile(); file && m_objectFirst >= 0 && !isInsideCode())
            file->keepSource(last, ObjectFileC::SourceRange{m_objectFirst, m_buffer->consumedEnd(), false});
    return SmartObject<Object>(last.get());
}

// C#'s "using System.Text;" names what it imports. A C++ using-directive or
// declaration ("using namespace std;", "using std::string;", "using T =
// int;") and C#'s "using (resource) { }" statement keep their tokens.
SmartObject<Object> ParserMainC::parseUsing(const Token& keyword) {
    Token next = peekToken();
    if (isCSharpDialect() && (isNameToken(next) || next.isGroupType(tokenGroupIdentifier))) {
        nextToken();
        if (peekToken().isOperator(OperatorId::kSemicolon)) {
            nextToken();
            SmartObject<ImportStatementC> import = made<ImportStatementC>(m_dictionary);
            import->m_name = next;
            return SmartObject<Object>(import.get());
        }
        backUp(1);
    }
    return tokensUpToSemicolon(keyword, isCSharpDialect());
}

// A C# attribute ("[Serializable]") or a Java annotation stands before
// what it annotates, as its tokens.
SmartObject<Object> ParserMainC::tokenArrayOf(const Token& tokens) {
    SmartObject<ObjectTokenArray> kept = makeObject<ObjectTokenArray>();
    kept->setToken(m_dictionary, tokens);
    return SmartObject<Object>(kept.get());
}

// "@Name" with its arguments, if any: "@SuppressWarnings(\"unchecked\")".
SmartObject<Object> ParserMainC::parseAnnotation(const Token& at) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    tokens->add(at);
    tokens->add(nextToken());
    // A qualified name: "@java.io.Serial".
    while (peekToken().isOperator(OperatorId::kDot)) {
        tokens->add(nextToken());
        if (!isNameToken(peekToken())) break;
        tokens->add(nextToken());
    }
    Token arguments = peekToken();
    if (arguments.isParenthesis() || arguments.isOperator(OperatorId::kParens)) tokens->add(nextToken());
    return tokenArrayOf(m_dictionary->addTokenGroup(tokens, 0));
}


SmartObject<Object> ParserMainC::parseKeywordExpression(const Token& keyword) {
    SmartObject<KeywordExpressionStatementC> statement;
    if (keyword.isKeyword(KeywordId::kReturn)) statement = made<ReturnStatementC>(m_dictionary).get();
    else if (keyword.isKeyword(KeywordId::kThrow)) statement = made<ThrowStatementC>(m_dictionary).get();
    else if (peekToken().isOperator(OperatorId::kBrackets)) {
        nextToken();
        statement = made<DeleteArrayStatementC>(m_dictionary).get();
    } else {
        statement = made<DeleteStatementC>(m_dictionary).get();
    }
    if (peekToken().isOperator(OperatorId::kSemicolon)) {
        nextToken();
        return SmartObject<Object>(statement.get());
    }
    ParserExpressionC expressions(*this);
    SmartObject<ExpressionC> value = expressions.parseExpression();
    if (value) holdReference(statement->m_expression, value.get());
    if (expressions.m_lastUnresolved) setRecordHolder(expressions.m_lastUnresolved, statement);
    return SmartObject<Object>(statement.get());
}


// ---------------------------------------------------------------------------
// Declaration forms

SmartObject<Object> ParserMainC::parseDeclaration(const Token& first) {
    if (SmartObject<Object> alone = lineMacro(first)) {
        // Written as its line: no ";" is added after a macro that may
        // stand for an attribute of the declaration on the next line.
        if (ObjectFileC* file = sourceFile(); file && m_objectFirst >= 0 && !isInsideCode())
            file->keepSource(alone, ObjectFileC::SourceRange{m_objectFirst, m_buffer->consumedEnd(), false});
        return alone;
    }
    Token prefix = readDeclarationPrefix(first);
    if (!peekToken().isValid()) return expressionStatement();
    Token none;
    if (isEnumWord(prefix)) return parseEnumDeclaration(prefix);
    if (isPlainGroup(prefix) || isBasicTypeKeyword(prefix) || prefix.isGroupType(tokenTemplate))
        return parseTypedDeclaration(prefix);
    if (isNameToken(prefix) || prefix.isGroupType(tokenGroupIdentifier)) {
        Token next = nextToken();
        if (isEnumWord(next)) return parseEnumDeclaration(next);
        if (isNameToken(next) || isBasicTypeKeyword(next)) return parseDeclarator(prefix, next);
        if (isClassKeyword(next)) return classDeclaration(none, prefix, next);
        if (SmartObject<Object> pointer = parsePointerDeclarator(prefix, next)) return pointer;
        if (isParenthesesToken(next)) return parseNameWithArguments(prefix, next);
        return parseNameStatement(prefix, next);
    }
    if (isAccessKeyword(prefix) || isVariableModifier(prefix) || isMethodModifier(prefix) || isClassModifier(prefix) ||
        prefix.isKeyword(KeywordId::kConst) || prefix.isKeyword(KeywordId::kExtern) ||
        prefix.isKeyword(KeywordId::kVolatile)) {
        Token next = nextToken();
        if (isEnumWord(next)) return parseEnumDeclaration(next, prefix);
        if (isNameToken(next)) return parseDeclarator(prefix, next);
        if (isClassKeyword(next)) return classDeclaration(none, prefix, next);
        return expressionStatement();
    }
    if (prefix.isKeyword(KeywordId::kSynchronized)) {
        Token next = nextToken();
        if (isNameToken(next)) return parseDeclarator(prefix, next);
        return expressionStatement();
    }
    if (isClassKeyword(prefix)) return classDeclaration(none, none, prefix);
    return expressionStatement();
}

bool ParserMainC::isEnumWord(const Token& t) const { return isWord(t, KeywordId::kEnum, kEnumWord); }

// "enum" and "using" are keywords of the C++ and C# dictionaries only where
// the language had them first; newer Java, C# and C++ read them as words.
// The words' tokens are looked up once: the file was tokenized before it
// is parsed, so a word missing then is nowhere in it.
bool ParserMainC::isWord(const Token& t, int id, int word) const {
    if (t.isKeyword(id)) return true;
    if (!t.isIdentifier() || !m_dictionary) return false;
    if (!m_bWordsFound) {
        static const char* const s_texts[kWordCount] = {"enum", "using", "@", "non", "sealed"};
        KeywordDictionary* identifiers = m_dictionary->getIdentifiers();
        for (int i = 0; i < kWordCount; i++) {
            Keyword* entry = identifiers ? identifiers->findKeyword(String(s_texts[i])) : nullptr;
            m_words[i] = entry ? Token(static_cast<uint32_t>(entry->m_id), entry->m_type) : Token();
        }
        m_bWordsFound = true;
    }
    return m_words[word].isValid() && t.fullId() == m_words[word].fullId();
}

// No expression statement begins with "non - sealed", so the three tokens
// there are the modifier.
Token ParserMainC::joinNonSealed(const Token& first) {
    if (isCppDialect() || !isWord(first, -1, kNonWord) || !peekToken().isOperator(OperatorId::kMinus)) return first;
    nextToken();
    if (isWord(peekToken(), -1, kSealedWord)) {
        nextToken();
        return m_dictionary->getToken(String("non-sealed"));
    }
    backUp(1);
    return first;
}

// The modifiers and type of a declaration as one token or plain group; the
// declarator's name is left unread.
Token ParserMainC::readDeclarationPrefix(const Token& read) {
    if (read.isOperator()) return read;
    const Token first = joinNonSealed(read);
    bool classWord = isClassKeyword(first) || isEnumWord(first);
    if (classWord && !isElaboratedType()) return first;
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    group->add(first);
    bool endsWithName = false;  // the last word this loop appended
    for (Token x = nextToken(); x.isValid(); x = nextToken()) {
        // "non-sealed" is a modifier, never a declarator's name.
        if (Token word = joinNonSealed(x); !word.equals(x)) {
            group->add(word);
            endsWithName = false;
            continue;
        }
        if (!isCppDialect() && readJavaPrefixPart(x, group)) {
            endsWithName = false;
            continue;
        }
        if ((isNameToken(x) || x.isGroupType(tokenGroupIdentifier)) && !isEnumWord(x)) {
            group->add(x);
            endsWithName = true;
            continue;
        }
        if (x.isKeyword() || isEnumWord(x)) {
            bool take = isPrefixKeyword(x);
            if (!take && (isClassKeyword(x) || isEnumWord(x))) take = isElaboratedType();
            if (!take) {
                backUp(1);
                // A missing ";" before a statement keyword still ends a
                // declarator; in Java the words before a class keyword
                // are its modifiers ("static sealed class").
                if (endsWithName && isStatementStart(x, Token()) && (isCppDialect() || !isClassKeyword(x))) {
                    group->removeLast();
                    backUp(1);
                }
                break;
            }
            group->add(x);
            endsWithName = false;
            continue;
        }
        // "S &&f(S &&s)": a function that gives an rvalue reference, where
        // outside code "&&" is no operator.
        bool rvalue = x.isOperator(OperatorId::kLogicalAnd) && isNameToken(group->get(group->size() - 1)) &&
                      isCppDialect() && !isInsideCode() && isNameToken(peekToken());
        if (x.isOperator(OperatorId::kStar) || x.isOperator(OperatorId::kAnd) || rvalue) {
            group->add(x);
            endsWithName = false;
            continue;
        }
        backUp(1);
        if (isDeclarationEnd(x) && endsWithName) {
            group->removeLast();
            backUp(1);
        }
        break;
    }
    if (group->size() == 1) return group->get(0);
    return m_dictionary->addTokenGroup(group, 0);
}

// Java's words among a declaration's modifiers: "@" before "interface"
// (an annotation type) and a type annotation ("private static @Stable int
// x;") are kept in the prefix; "default" of an interface's method ("public
// default int size()") is left out, as a body in an interface says it
// again.
bool ParserMainC::readJavaPrefixPart(const Token& x, TokenArray* group) {
    if (x.isKeyword(KeywordId::kDefault)) {
        Token after = peekToken();
        if (after.isOperator(OperatorId::kColon) || after.isOperator(OperatorId::kArrow) ||
            !asKind<ClassC>(declarationContainer()))
            return false;
        return true;
    }
    if (!isWord(x, -1, kAtWord)) return false;
    Token after = peekToken();
    if (after.isKeyword(KeywordId::kInterface)) {
        group->add(x);
        return true;
    }
    if (!isNameToken(after)) return false;
    group->add(x);
    group->add(nextToken());
    while (peekToken().isOperator(OperatorId::kDot)) {
        group->add(nextToken());
        if (!isNameToken(peekToken())) break;
        group->add(nextToken());
    }
    Token arguments = peekToken();
    if (arguments.isParenthesis() || arguments.isOperator(OperatorId::kParens)) group->add(nextToken());
    return true;
}

// Just after a class keyword: "struct tm t;" names a type, "struct tm {"
// defines one. Gives back every token it reads. In Java and C# a class
// word always defines one ("sealed interface Shape permits Circle, Square").
bool ParserMainC::isElaboratedType() {
    if (!isCppDialect()) return false;
    int read = 0;
    auto next = [&] {
        Token t = nextToken();
        if (t.isValid()) ++read;
        return t;
    };
    bool elaborated = false;
    Token n1 = next();
    Token n2 = isNameToken(n1) ? next() : Token();
    if (isNameToken(n1) && n2.isValid()) {
        Token x = n2;
        bool decided = false;
        if (isNameToken(n2)) {
            x = next();
            // "class EXPORT DEPRECATED("m") X : public B {": a macro with
            // arguments before the class's name begins a class's head.
            if (isParenthesesToken(x) && isMacroName(n2)) {
                Token name = next();
                Token after = isNameToken(name) ? next() : Token();
                if (isFinalWord(after)) after = next();
                decided = after.isOperator(OperatorId::kColon) || after.isOperator(OperatorId::kOpenBrace);
            }
            if (!decided && (isParenthesesToken(x) || x.isOperator(OperatorId::kAssign) || x.isOperator(OperatorId::kComma))) {
                elaborated = true;
                decided = true;
            }
        }
        // "class EXPORT X final : public B {": a class's head.
        if (!decided && isNameToken(n2) && isFinalWord(x)) {
            Token after = next();
            decided = after.isOperator(OperatorId::kColon) || after.isOperator(OperatorId::kOpenBrace);
        }
        if (!decided) {
            if (x.isOperator(OperatorId::kStar) || x.isOperator(OperatorId::kAnd) ||
                x.isOperator(OperatorId::kSemicolon) || isVariableModifier(x))
                elaborated = true;
            else
                elaborated = !(x.isOperator(OperatorId::kColon) || x.isOperator(OperatorId::kOpenBrace) ||
                               x.isKeyword(KeywordId::kExtends) || x.isKeyword(KeywordId::kImplements) ||
                               isParenthesesToken(x) || x.isPreKeyword() || !x.isValid());
        }
    }
    backUp(read);
    return elaborated;
}

// Words as a prefix: none, the one word, or a plain group of them.
Token ParserMainC::joinWords(const std::vector<Token>& words) {
    if (words.empty()) return Token();
    if (words.size() == 1) return words[0];
    SmartObject<TokenArray> group = makeObject<TokenArray>();
    for (const Token& word : words) group->add(word);
    return m_dictionary->addTokenGroup(group, 0);
}

SmartObject<Object> ParserMainC::parseTypedDeclaration(const Token& prefix) {
    Token none;
    Token next = nextToken();
    if (isEnumWord(next)) return parseEnumDeclaration(next, prefix);
    if (isNameToken(next)) {
        // "template <class T> class A;": the prefix ends with the keyword.
        std::vector<Token> words = prefixWords(prefix);
        if (words.size() > 1 && isClassKeyword(words.back()) && peekToken().isOperator(OperatorId::kSemicolon)) {
            backUp(1);
            Token keyword = words.back();
            words.pop_back();
            return classDeclaration(none, joinWords(words), keyword);
        }
        return parseDeclarator(prefix, next);
    }
    if (isClassKeyword(next)) return classDeclaration(none, prefix, next);
    if (next.isOperator(OperatorId::kOpenBrace)) {
        backUp(1);
        return SmartObject<Object>(createNamedBlock(prefix).get());
    }
    if (isStatementStart(next, prefix)) {
        backUp(1);
        return SmartObject<Object>(parseExpressionStatement(tokensOf(prefix)).get());
    }
    if (isParenthesesToken(next)) {
        if (prefix.isGroupType(tokenTemplate)) return parseNameWithArguments(prefix, next);
        if (next.isGroupType(tokenParenthesis)) {
            // "int (*fp)(int);"
            Token arguments = nextToken();
            // "typedef void (*free_func) OF((voidpf opaque));"
            if (Token list = macroWrappedList(arguments, peekToken()); list.isValid()) {
                nextToken();
                arguments = list;
            }
            if (isParenthesesToken(arguments)) return parseVariable(makeGroup(prefix, arguments, 0), next, nextToken());
            if (arguments.isValid()) backUp(1);
        }
    }
    return expressionStatement();
}

SmartObject<Object> ParserMainC::parseDeclarator(const Token& prefix, const Token& name) {
    Token next = nextToken();
    // "static ssize_t (*read2)(int fd) = NULL;": the name read last is the
    // type of a pointer declarator in parentheses, which no parameter list
    // starts with "*".
    TokenArray* inside = next.isGroupType(tokenParenthesis) ? next.getTokenGroup() : nullptr;
    if (name.isIdentifier() && inside && inside->size() >= 2 && inside->at(0).isOperator(OperatorId::kStar)) {
        std::vector<Token> words = prefixWords(prefix);
        words.push_back(name);
        if (SmartObject<Object> pointer = parsePointerDeclarator(joinWords(words), next)) return pointer;
    }
    if (isParenthesesToken(next)) {
        // "int ZEXPORT deflate OF((z_streamp strm, int flush));": the word
        // before the macro names the function.
        std::vector<Token> words = prefixWords(prefix);
        Token list = macroWrappedList(name, next);
        if (list.isValid() && words.size() >= 2 && isNameToken(words.back())) {
            Token function = words.back();
            words.pop_back();
            Token none;
            return parseMethod(none, joinWords(words), function, list);
        }
        if (SmartObject<Object> declared = parseMacroNamedDeclaration(prefix, name, next)) return declared;
        return parseFunctionOrObject(prefix, name, next);
    }
    if (isAssignmentOperator(next) || next.isOperator(OperatorId::kSemicolon) || next.isOperator(OperatorId::kColon) ||
        next.isOperator(OperatorId::kComma))
        return parseVariable(prefix, name, next);
    if (next.isOperator(OperatorId::kOpenBrace)) {
        backUp(1);
        return parseVariable(prefix, name, Token());
    }
    if (!next.isValid()) return expressionStatement();
    backUp(1);
    // A missing ";": the next statement starts with that token.
    if (isStatementStart(next, prefix)) return parseVariable(prefix, name, Token());
    return parseVariable(prefix, name, next);
}

// "sqlite_int64 (*column_int64)(sqlite3_stmt*, int);": a type name, then a
// declarator in parentheses that starts with "*", then the parameters or
// bounds of what it points to. Null for any other form.
SmartObject<Object> ParserMainC::parsePointerDeclarator(const Token& type, const Token& declarator) {
    TokenArray* inside = declarator.isGroupType(tokenParenthesis) ? declarator.getTokenGroup() : nullptr;
    if (!isCppDialect() || !inside || inside->size() < 2 || !inside->at(0).isOperator(OperatorId::kStar))
        return SmartObject<Object>();
    Token after = peekToken();
    if (!isParenthesesToken(after) && !isBracketsToken(after)) return SmartObject<Object>();
    nextToken();
    Token terminator = nextToken();
    // In code "f (*p)(x);" could call what a call gives; a declaration
    // ends after its parameters ("ssize_t (*read2)(int) = NULL;").
    if (isInsideCode() && !isAssignmentOperator(terminator) && !terminator.isOperator(OperatorId::kSemicolon) &&
        !terminator.isOperator(OperatorId::kComma)) {
        backUp(terminator.isValid() ? 2 : 1);
        return SmartObject<Object>();
    }
    return parseVariable(makeGroup(type, after, 0), declarator, terminator);
}

// Headers name functions and type variables through macros:
// "BZFILE *BZ_API(BZ2_bzopen) (const char *path);" is the function the
// macro names, and "extern NCURSES_EXPORT_VAR(chtype) acs_map[];" a
// variable whose type the macro gives. Null for any other form.
SmartObject<Object> ParserMainC::parseMacroNamedDeclaration(const Token& prefix, const Token& name, const Token& args) {
    if (isInsideCode() || !name.isIdentifier() || !args.isGroupType(tokenParenthesis)) return SmartObject<Object>();
    Token after = peekToken();
    Token none;
    if (after.isOperator(OperatorId::kParens) || (after.isGroupType(tokenParenthesis) && isParameterList(after))) {
        nextToken();
        return parseMethod(none, prefix, makeGroup(name, args, tokenGroupName), after);
    }
    // "int TRANS(Close)(XtransConnInfo);": parameters of types the file
    // does not define, then the declaration's end.
    if (after.isGroupType(tokenParenthesis) && isMacroName(name)) {
        nextToken();
        Token end = peekToken();
        if (end.isOperator(OperatorId::kSemicolon) || end.isOperator(OperatorId::kOpenBrace))
            return parseMethod(none, prefix, makeGroup(name, args, tokenGroupName), after);
        backUp(1);
    }
    // "unsigned __REPB_PREFIX(can_be_null) : 1;": a bit-field the macro names.
    if (after.isOperator(OperatorId::kColon) && asKind<ClassC>(declarationContainer())) {
        nextToken();
        return parseVariable(prefix, makeGroup(name, args, tokenGroupName), after);
    }
    // "extern ElfW(Dyn) _DYNAMIC[];": what follows is a declarator's name,
    // not an attribute ("f (void *p) __attribute__ ((x))"). Arguments that
    // read as parameters, or a class, where "void f(int) override;" is a
    // function, want a macro's capitals to tell.
    bool inClass = asKind<ClassC>(declarationContainer()) != nullptr;
    // "const ElfW(Phdr) *dlpi_phdr;": stars before the name.
    int stars = 0;
    while (after.isOperator(OperatorId::kStar)) {
        nextToken();
        ++stars;
        after = peekToken();
    }
    // In a class "ElfW(Half) dlpi_phnum;" declares a field where "void
    // f(int) override;" is a function.
    bool virtSpecifier = after.isIdentifier() && (m_dictionary->toString(after).equals(String::borrowConstant("override")) ||
                                                  m_dictionary->toString(after).equals(String::borrowConstant("final")));
    bool field = inClass && !virtSpecifier && args.getTokenGroup() && args.getTokenGroup()->size() == 1 &&
                 args.getTokenGroup()->at(0).isIdentifier();
    if (!isDeclaratorName(after) || (!isMacroName(name) && !field && (inClass || isParameterList(args)))) {
        backUp(stars);
        return SmartObject<Object>();
    }
    nextToken();
    Token end = peekToken();
    if (end.isOperator(OperatorId::kSemicolon) || end.isOperator(OperatorId::kComma) || isAssignmentOperator(end) ||
        isBracketsToken(end) || isParenthesesToken(end)) {
        SmartObject<TokenArray> words = tokensOf(prefix.isGroupType(0) ? prefix : Token());
        if (!prefix.isGroupType(0) && prefix.isValid()) words->add(prefix);
        words->add(makeGroup(name, args, tokenGroupName));
        for (int i = 0; i < stars; ++i) words->add(Token(OperatorId::kStar, tokenOperator));
        return parseDeclarator(m_dictionary->addTokenGroup(words, 0), after);
    }
    backUp(1 + stars);
    return SmartObject<Object>();
}

// The source file's own raw tokens, when this parser reads them (a helper
// over a token array of its own reads others).
ObjectFileC* ParserMainC::sourceFile() const {
    auto* file = asKind<ObjectFileC>(m_root.get());
    if (!file || !file->getSourceTokens() || !m_tokenParser || m_tokenParser->getTokens() != file->getSourceTokens())
        return nullptr;
    return file;
}

namespace {

// C++ says things in a declaration that the source model does not hold:
// templates, operators, constexpr, defaulted members, exception
// specifications, attributes, rvalue references, trailing return types.
// Only the head counts: up to a body's "{" or an initializer's "=", where
// "->" and "&&" are the code's own operators.
bool saysMoreThanTheModel(TokenDictionary* dictionary, TokenArray* raw, int32_t first, int32_t end) {
    static const char* const s_words[] = {"template", "operator", "constexpr", "consteval", "constinit", "noexcept",
                                           "decltype", "requires", "static_assert", "typename", "explicit", "alignas",
                                           "concept", "thread_local", "mutable", "override", "final"};
    Token previous;
    int depth = 0;
    for (int32_t i = first; i < end; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& t = raw->at(i);
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType()) continue;
        if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket)) ++depth;
        else if (t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket)) --depth;
        if (depth == 0 && t.isOperator(OperatorId::kOpenBrace)) return false;
        if (depth == 0 && previous.isOperator(OperatorId::kAssign) && !t.isKeyword(KeywordId::kDefault) &&
            !t.isKeyword(KeywordId::kDelete) && !t.isNumber())
            return false;
        if (t.isOperator(OperatorId::kLogicalAnd) || t.isOperator(OperatorId::kArrow)) return true;
        if (previous.isOperator(OperatorId::kAssign) && (t.isKeyword(KeywordId::kDefault) || t.isKeyword(KeywordId::kDelete)))
            return true;
        if (previous.isOperator(OperatorId::kOpenBracket) && t.isOperator(OperatorId::kOpenBracket)) return true;
        if (t.isKeyword() || t.isIdentifier()) {
            String text = dictionary->toString(t);
            for (const char* word : s_words)
                if (text.equals(String::borrowConstant(word))) return true;
        }
        previous = t;
    }
    return false;
}

// A word of capitals, digits and underscores with a letter: a macro
// ("_GLIBCXX_CONSTEXPR", "_GLIBCXX_NODISCARD") or a type a macro names.
bool isMacroWord(TokenDictionary* dictionary, const Token& t) {
    if (!t.isIdentifier()) return false;
    String text = dictionary->toString(t);
    bool letter = false;
    for (int i = 0; i < text.length(); ++i) {
        char c = text.charAt(i);
        if (c >= 'A' && c <= 'Z') letter = true;
        else if (c != '_' && !(c >= '0' && c <= '9')) return false;
    }
    return letter && text.length() > 1;
}

// A function definition's head says what the model's definition would
// lose: "inline", "static" or "auto" before its name, or a macro among its
// words.
bool functionHeadSaysMore(TokenDictionary* dictionary, TokenArray* raw, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& t = raw->at(i);
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType()) continue;
        if (t.isOperator(OperatorId::kOpenParen) || t.isParenthesis() || t.isOperator(OperatorId::kOpenBrace)) return false;
        if (t.isKeyword(KeywordId::kInline) || t.isKeyword(KeywordId::kStatic) || isMacroWord(dictionary, t)) return true;
        if ((t.isKeyword() || t.isIdentifier()) && dictionary->toString(t).equals(String::borrowConstant("auto"))) return true;
    }
    return false;
}

std::atomic<uint64_t> s_nHeadTokensRead{0};

// C forms the model does not hold, anywhere in a declaration read
// outside code: an attribute in its head, a directive or a continued line inside it ("#ifdef" among
// an initializer's rows, a string continued with a backslash), and a
// pointer declarator in parentheses given an initializer ("static ssize_t
// (*read2)(int) = NULL;"). The head is read here; its body, from the "{"
// on, is answered by the index, so a structure's body is not read again
// for each structure around it.
bool saysMoreThanTheCModel(TokenDictionary* dictionary, RawCodeIndex& index, TokenArray* raw, int32_t first, int32_t end,
                           bool structure) {
    int depth = 0;
    bool pointerDeclarator = false;
    Token previous;
    int32_t i = first;
    struct CountsHead {
        const int32_t& at;
        int32_t first;
        ~CountsHead() {
            s_nHeadTokensRead.fetch_add(static_cast<uint64_t>(std::max(at - first, 0)), std::memory_order_relaxed);
        }
    } counts{i, first};
    for (; i < end; ++i) {
        const Token& t = raw->at(i);
        if (i > first && t.isOperator(OperatorId::kQuote)) return true;
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType()) continue;
        if (i > first && (t.isPreKeyword() || t.isPreString() || t.isLineContinuation())) return true;
        if (depth == 0 && previous.isOperator(OperatorId::kOpenParen) && t.isOperator(OperatorId::kStar))
            pointerDeclarator = true;
        if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket)) ++depth;
        else if (t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket)) --depth;
        if (depth == 0 && t.isOperator(OperatorId::kOpenBrace)) return index.bodySaysMore(raw, i, end, structure);
        if (depth == 0 && t.isOperator(OperatorId::kAssign) && pointerDeclarator) return true;
        // "__attribute__((format(__printf__, 1, 2), __unused__))": the
        // attributes of a declaration stay as they read.
        if (t.isIdentifier() && dictionary->toString(t).startsWith(String::borrowConstant("__attribute"))) return true;
        previous = t;
    }
    return false;
}

// "struct s { ... };" read to its ";": a structure with no declarator
// after its body, which the parser would give back to be read on.
bool endsItsDeclaration(RawCodeIndex& index, TokenArray* raw, int32_t first, int32_t end) {
    int32_t last = index.lastCodeWord(raw, first, end);
    int32_t beforeLast = last < 0 ? -1 : index.lastCodeWord(raw, first, last);
    return beforeLast >= 0 && raw->at(last).isOperator(OperatorId::kSemicolon) &&
           raw->at(beforeLast).isOperator(OperatorId::kCloseBrace);
}

}  // namespace

namespace {
std::atomic<uint64_t> s_nTemplateTokensScanned{0};
std::atomic<uint64_t> s_nDeclarationTokensScanned{0};

// "static const P v =\n#ifndef X\n  A;\n#else\n  B;\n#endif",
// "struct R : public B1\n# ifndef GC\n  , B2\n# endif\n{" and
// "int\n#ifdef ABI\n  f(void (ABI *)(void));\n#else\n  f(void (*)(void));\n#endif":
// a directive among an initializer's words or a class's bases, or between
// a declaration's type and its name, before the ";" or "{" that ends the
// head. The model holds none: read on, the declaration would end at the
// directive and lose its "=", its "," or its name. The look is
// bounded: a head that long holds no such directive, and a line that
// ends in ")" with neither "=" nor bases before ends a head ("M(x)" on
// lines of their own), so lines of macros are looked at once each.
// "int f\n#if A\n(int)\n#endif\n{ ... }" and "class C\n#ifndef A\n  :
// public B\n#endif\n{": a name whose parameter list or bases stand in a
// region is such a head too; read on, "int f" would end at the directive
// as a variable, "class C" as a declaration of the class. So is a name
// whose initializer stands in each branch ("extern int x\n#if A\n= 1;\n
// #else\n= 2;\n#endif").
Token codeWordAfterDirectives(TokenArray* raw, int32_t i, int32_t end);

bool directiveInHead(TokenArray* raw, int32_t first, bool classHead) {
    constexpr int32_t kLongestHead = 256;
    int depth = 0;
    bool assigned = false, based = false, grouped = false;
    Token last;
    int32_t i = first;
    auto answer = [&](bool found) {
        s_nDeclarationTokensScanned.fetch_add(static_cast<uint64_t>(i - first + 1), std::memory_order_relaxed);
        return found;
    };
    for (; i < raw->size() && i - first < kLongestHead; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& t = raw->at(i);
        if (t.isNewLine() && depth == 0 && !assigned && !based && last.isOperator(OperatorId::kCloseParen))
            return answer(false);
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType() || t.isLineContinuation()) continue;
        if ((t.isPreKeyword() || t.isPreString()) && rawcode::firstOnLine(raw, i)) {
            bool typeOnly = !grouped && (ParserC::isBasicTypeKeyword(last) || last.isOperator(OperatorId::kStar));
            bool named = false;
            if (!grouped && depth == 0 && last.isIdentifier()) {
                Token next = codeWordAfterDirectives(raw, i, first + kLongestHead);
                named = next.isOperator(OperatorId::kOpenParen) || next.isOperator(OperatorId::kAssign) ||
                        (classHead && next.isOperator(OperatorId::kColon));
            }
            return answer(assigned || based || typeOnly || named);
        }
        last = t;
        if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket)) ++depth, grouped = true;
        else if (t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket)) --depth;
        else if (depth == 0 && (t.isOperator(OperatorId::kSemicolon) || t.isOperator(OperatorId::kOpenBrace) ||
                                t.isOperator(OperatorId::kCloseBrace)))
            return answer(false);
        else if (depth == 0 && t.isOperator(OperatorId::kAssign)) assigned = true;
        else if (depth == 0 && classHead && t.isOperator(OperatorId::kColon)) based = true;
        if (depth < 0) return answer(false);
    }
    return answer(false);
}

// The first code word from the directive at i on, the directive lines
// before it skipped; none before end.
Token codeWordAfterDirectives(TokenArray* raw, int32_t i, int32_t end) {
    bool inDirective = false;
    for (; i < raw->size() && i < end; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& t = raw->at(i);
        if (t.isLineContinuation()) {
            ++i;
            continue;
        }
        if (t.isNewLine()) inDirective = false;
        else if ((t.isPreKeyword() || t.isPreString()) && rawcode::firstOnLine(raw, i)) inDirective = true;
        else if (!inDirective && !t.isWhiteSpace() && !t.isCommentType()) return t;
    }
    return Token();
}
}  // namespace

uint64_t ParserMainC::declarationsJudgedCount() {
    return s_nHeadTokensRead.load(std::memory_order_relaxed) + RawCodeIndex::readCount();
}

uint64_t ParserMainC::lookAheadCount() {
    return s_nDeclarationTokensScanned.load(std::memory_order_relaxed) + DirectiveRegions::scannedCount();
}

// Where a C++ template declaration that starts at first ends in the raw
// tokens: after its ";", or after the "}" (and ";") of its body; a typedef
// (untilSemicolon) has its names after the body and ends at its ";". The
// brackets of a conditional region's first branch count, so that
// "#if A void f() { #else void f(int) { #endif ... }" closes once.
// directive tells whether a directive stands inside. -1 when it does not
// end, and, when asked for one with noStatements, at the first ";" that
// does not end it: a block of statements read inside a function, nested
// thousands deep and never closed, is not then scanned to the file's end
// once for each level. A line comment's words are no code: a bracket in
// "// see [expr.add] (4.3" left the declaration open, and the look went on
// to the end of the file for it and for every declaration inside it.
int32_t ParserMainC::findTemplateEnd(int32_t first, bool untilSemicolon, bool& directive, bool noStatements) const {
    int32_t end = scanTemplateEnd(first, untilSemicolon, directive, noStatements);
    TokenArray* raw = sourceFile()->getSourceTokens();
    s_nTemplateTokensScanned.fetch_add(static_cast<uint64_t>((end < 0 ? raw->size() : end) - first),
                                       std::memory_order_relaxed);
    return end;
}

int32_t ParserMainC::scanTemplateEnd(int32_t first, bool untilSemicolon, bool& directive, bool noStatements) const {
    TokenArray* raw = sourceFile()->getSourceTokens();
    int depth = 0;
    int regions = 0;       // conditional regions opened inside
    int skipping = -1;     // region depth whose other branch is skipped
    bool inDirective = false, braces = false, endedInRegion = false;
    bool requiresNext = false;     // after "requires": its parameters or braces
    int requiresParen = -1;        // the depth of a requirement's parameters
    std::vector<int> requiresBodies;  // the depths of open requirement braces
    bool templateHead = first < raw->size() && m_dictionary->toString(raw->at(first)).equals(String::borrowConstant("template"));
    directive = false;
    for (int32_t i = first; i < raw->size(); ++i) {
        s_nDeclarationTokensScanned.fetch_add(1, std::memory_order_relaxed);
        const Token& t = raw->at(i);
        if (noStatements && t.isOperator(OperatorId::kSemicolon) && (depth != 0 || regions != 0 || inDirective || skipping >= 0))
            return -1;
        if (t.isNewLine()) {
            inDirective = false;
            continue;
        }
        if (t.isLineContinuation()) {
            ++i;
            continue;
        }
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        if (t.isPreKeyword() || t.isPreString()) {
            directive = inDirective = true;
            DirectiveWord word = directiveWordAt(m_dictionary, raw, i);
            // "#ifdef D\n  template <typename B>\n#endif\n  int f() const;":
            // a region that opened before the template branches or ends
            // inside it. Kept as read, the declaration would take the
            // region's lines from the region, which then never ends.
            if (regions == 0 && templateHead && (word == DirectiveWord::kBranches || word == DirectiveWord::kEnds)) return -1;
            if (word == DirectiveWord::kOpens) ++regions;
            else if (word == DirectiveWord::kBranches && skipping < 0) skipping = regions;
            else if (word == DirectiveWord::kEnds) {
                if (skipping == regions) skipping = -1;
                --regions;
                // A declaration that ended inside a region opened in it
                // ends with the region's "#endif" line.
                if (regions == 0 && endedInRegion) {
                    int32_t j = i;
                    while (j < raw->size() && !raw->at(j).isNewLine()) ++j;
                    return j;
                }
            }
            continue;
        }
        if (inDirective || skipping >= 0 || t.isWhiteSpace() || t.isCommentType()) continue;
        // "requires (_Tp& __t) { f(__t); }": a requirement's braces are no
        // body of the declaration.
        bool afterRequires = requiresNext;
        requiresNext = false;
        if (t.isIdentifier() && m_dictionary->toString(t).equals(String::borrowConstant("requires"))) {
            requiresNext = true;
            continue;
        }
        if (afterRequires && t.isOperator(OperatorId::kOpenParen)) requiresParen = depth;
        if (afterRequires && t.isOperator(OperatorId::kOpenBrace)) {
            requiresBodies.push_back(depth++);
            continue;
        }
        if (t.isOperator(OperatorId::kCloseBrace) && !requiresBodies.empty() && requiresBodies.back() == depth - 1) {
            requiresBodies.pop_back();
            --depth;
            continue;
        }
        if (t.isOperator(OperatorId::kOpenParen) || t.isOperator(OperatorId::kOpenBracket)) ++depth;
        else if (t.isOperator(OperatorId::kCloseParen) || t.isOperator(OperatorId::kCloseBracket)) {
            --depth;
            if (depth == requiresParen && t.isOperator(OperatorId::kCloseParen)) {
                requiresParen = -1;
                requiresNext = true;
            }
        } else if (t.isOperator(OperatorId::kOpenBrace)) ++depth, braces = true;
        else if (t.isOperator(OperatorId::kCloseBrace) && --depth == 0 && braces && regions == 0 && !untilSemicolon) {
            // A ";" right after the body belongs to it. A body closed
            // inside a region opened in the declaration goes on to the
            // declaration's ";" after that region.
            // So does one after attribute macros ("} _GLIBCXX11_DEPRECATED;").
            int32_t j = i + 1;
            while (j < raw->size() && (raw->at(j).isWhiteSpace() || raw->at(j).isNewLine() || raw->at(j).isCommentType() ||
                                       isMacroWord(m_dictionary, raw->at(j))))
                ++j;
            return j < raw->size() && raw->at(j).isOperator(OperatorId::kSemicolon) ? j + 1 : i + 1;
        } else if (depth == 0 && t.isOperator(OperatorId::kSemicolon)) {
            // "using T\n#if A\n = X;\n#else\n = Y;\n#endif": the other
            // branch ends it again.
            if (regions > 0) {
                endedInRegion = true;
                continue;
            }
            return i + 1;
        }
        if (depth < 0) return -1;
    }
    return -1;
}

// "#ifdef __STDC__ int f(int a) #else int f(a) int a; #endif { ... }": a
// function's heads in the branches of a region, its body after the region.
// The model holds one head a definition, so the whole is kept as read.
// Where it ends in the raw tokens (past the body), or -1 when the region
// that opens at first is no such head; a region longer than any head is
// none, which bounds the look. The regions' ends are found once for the
// file, not by a look from each "#if"; "# if" lines in a row ("#" and the
// word apart) all end at the first "#endif", whose answer is kept.
int32_t ParserMainC::regionHeadsEnd(int32_t first) const {
    constexpr int32_t kLongestHeads = 4096;
    TokenArray* raw = sourceFile()->getSourceTokens();
    int32_t end = directiveRegions()->regionEnd(m_dictionary, raw, first);
    if (end < 0 || end - first >= kLongestHeads) return -1;
    if (end != m_headsRegionEnd) {
        m_headsRegionEnd = end;
        m_headsEnd = headsEndAfter(first, end);
    }
    return m_headsEnd;
}

namespace {

// The region from first to end holds keywords alone outside its
// directive lines: "#ifdef X static #else extern #endif", the start of
// the declaration after its "#endif". The look stops at the first token
// of another kind; looked counts the tokens it took.
bool holdsWordsAlone(TokenArray* raw, int32_t first, int32_t end, uint64_t& looked) {
    bool words = false;
    bool inDirective = false;
    for (int32_t i = first; i < end && i < raw->size(); ++i, ++looked) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& x = raw->at(i);
        if (x.isNewLine()) {
            inDirective = inDirective && i > 0 && raw->at(i - 1).isLineContinuation();
            continue;
        }
        if ((x.isPreKeyword() || x.isPreString()) && rawcode::firstOnLine(raw, i)) inDirective = true;
        if (inDirective || x.isWhiteSpace() || x.isCommentType() || x.isLineContinuation()) continue;
        if (!x.isKeyword()) return false;
        words = true;
    }
    return words;
}

// A declaration from first whose first "{" comes before any ";" and after
// no ")": a structure's body, whose declarators follow it up to a ";".
bool structureBodyFirst(TokenArray* raw, int32_t first, uint64_t& looked) {
    constexpr int32_t kLongestHead = 4096;
    const Token* before = nullptr;
    for (int32_t i = first; i < raw->size() && i - first < kLongestHead; ++i, ++looked) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& x = raw->at(i);
        if (x.isOperator(OperatorId::kSemicolon)) return false;
        if (x.isOperator(OperatorId::kOpenBrace)) return !before || !before->isOperator(OperatorId::kCloseParen);
        if (!x.isWhiteSpace() && !x.isNewLine() && !x.isCommentType()) before = &x;
    }
    return false;
}

}  // namespace

// After the "#endif" at end: the body of the heads before it, to its end;
// or the declaration that the words of the region from first begin.
int32_t ParserMainC::headsEndAfter(int32_t first, int32_t end) const {
    TokenArray* raw = sourceFile()->getSourceTokens();
    int32_t j = end;
    while (j < raw->size() && !raw->at(j).isNewLine()) ++j;
    while (j < raw->size() && (raw->at(j).isWhiteSpace() || raw->at(j).isNewLine() || raw->at(j).isCommentType() ||
                               raw->at(j).isOperator(OperatorId::kLineComment)))
        j = std::max(j + 1, rawcode::textEnd(raw, j));
    s_nDeclarationTokensScanned.fetch_add(static_cast<uint64_t>(j - end), std::memory_order_relaxed);
    if (j >= raw->size()) return -1;
    bool directive = false;
    if (raw->at(j).isOperator(OperatorId::kOpenBrace)) return findTemplateEnd(j, false, directive);
    if (!raw->at(j).isIdentifier() && !raw->at(j).isKeyword()) return -1;
    uint64_t looked = 0;
    bool wordsAlone = holdsWordsAlone(raw, first, end, looked);
    bool structure = wordsAlone && structureBodyFirst(raw, j, looked);
    s_nDeclarationTokensScanned.fetch_add(looked, std::memory_order_relaxed);
    return wordsAlone ? findTemplateEnd(j, structure, directive) : -1;
}

// After the "enum" at first: "class" or "struct", or a name and a ":".
// An attribute word after the last "}" of the raw tokens from first to end.
bool ParserMainC::attributedAfterBody(int32_t first, int32_t end) const {
    TokenArray* raw = sourceFile()->getSourceTokens();
    bool afterBody = false;
    for (int32_t i = first; i < end && i < raw->size(); ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& x = raw->at(i);
        if (x.isOperator(OperatorId::kCloseBrace)) afterBody = true;
        else if (afterBody && isAttributeWord(x)) return true;
    }
    return false;
}

bool ParserMainC::scopedOrBasedEnumAt(int32_t first) const {
    TokenArray* raw = sourceFile()->getSourceTokens();
    Token words[2];
    int found = 0;
    for (int32_t i = first + 1; i < raw->size() && found < 2; ++i) {
        if (int32_t past = rawcode::textEnd(raw, i); past != i) {
            i = past - 1;
            continue;
        }
        const Token& x = raw->at(i);
        if (x.isWhiteSpace() || x.isNewLine() || x.isCommentType() || x.isLineContinuation()) continue;
        words[found++] = x;
    }
    // "enum : uint8_t { ... };": an unnamed enumeration's type.
    if (isClassKeyword(words[0]) || words[0].isOperator(OperatorId::kColon)) return true;
    return words[0].isIdentifier() && words[1].isOperator(OperatorId::kColon);
}

// A C++ template kept whole as its source, and reading goes on after it:
// one with directives inside ("#if" around its return type), which cannot
// be read as one declaration, or one the reader stopped short of. What a
// reading left in the block (its comments, written with the source) goes.
SmartObject<Object> ParserMainC::keepTemplate(int32_t first, int32_t end, int childrenBefore) {
    ObjectFileC* file = sourceFile();
    TokenArray* raw = file->getSourceTokens();
    SmartObject<TokenArray> words = makeObject<TokenArray>();
    bool inDirective = false;
    for (int32_t i = first; i < end; ++i) {
        const Token& x = raw->at(i);
        if (x.isOperator(OperatorId::kLineComment)) {
            i = rawcode::textEnd(raw, i) - 1;
            continue;
        }
        if (x.isNewLine()) inDirective = false;
        else if (x.isPreKeyword() || x.isPreString()) inDirective = true;
        else if (!inDirective && !x.isWhiteSpace() && !x.isCommentType() && !x.isLineContinuation()) words->add(x);
    }
    for (int i = m_block ? m_block->getChildCount() - 1 : -1; childrenBefore >= 0 && i >= childrenBefore; --i) {
        SmartObject<Object> child(m_block->getChild(i));
        // A structure the declaration defined in place, and the typedefs of
        // its other declarators, are in the source too.
        if (asKind<ObjectComment>(child.get()) || asKind<ClassC>(child.get()) || asKind<EnumC>(child.get()) ||
            asKind<TypedefStatementC>(child.get()))
            m_block->remove(child);
    }
    skipRawTo(end);
    SmartObject<UnknownExpressionC> kept = made<UnknownExpressionC>(m_dictionary);
    kept->setTokens(m_dictionary, words.get());
    file->keepSource(kept, ObjectFileC::SourceRange{first, end, false});
    return SmartObject<Object>(kept.get());
}

// A C++ declaration that says more than its model is written back as read.
void ParserMainC::keepSourceOf(Object* object, int32_t first) {
    if (!object || first < 0 || !isCppDialect() || isInsideCode()) return;
    bool declaration = asKind<ClassC>(object) || asKind<MethodC>(object) || asKind<VariableC>(object) ||
                       asKind<VariableStatementC>(object) || asKind<TypedefStatementC>(object) ||
                       asKind<UnknownExpressionC>(object) || asKind<EnumC>(object);
    ObjectFileC* file = declaration ? sourceFile() : nullptr;
    // One its reading kept already ("struct { ... } s;" with its
    // declarators) stays so.
    if (!file || file->keptSource(object)) return;
    int32_t end = m_buffer->consumedEnd();
    if (end <= first) return;
    TokenArray* raw = file->getSourceTokens();
    // "constexpr int a = 1, b = 2;": the first declarator of a list is
    // kept with the whole list (keepDeclaratorListUnlessWrittenAsRead);
    // kept alone, the next would be written with the words before it.
    if (declaratorContinues(object, raw, first)) return;
    RawCodeIndex& index = *rawCodeIndex();
    bool whole = (!asKind<ClassC>(object) || endsItsDeclaration(index, raw, first, end)) && !asKind<EnumC>(object) &&
                 !asKind<TypedefStatementC>(object) &&
                 saysMoreThanTheCModel(m_dictionary, index, raw, first, end, asKind<ClassC>(object) != nullptr);
    if (!whole && !saysMoreThanTheModel(m_dictionary, raw, first, end) &&
        !(asKind<MethodC>(object) && !static_cast<MethodC*>(object)->m_declarationOnly &&
          functionHeadSaysMore(m_dictionary, raw, first, end)))
        return;
    file->keepSource(object, ObjectFileC::SourceRange{first, end, false});
}

// A declarator outside a class read up to the "," before the next one.
bool ParserMainC::declaratorContinues(Object* object, TokenArray* raw, int32_t first) const {
    if ((!asKind<VariableC>(object) && !asKind<VariableStatementC>(object)) || asKind<ClassC>(m_block.get())) return false;
    int32_t end = readUpTo();
    return end > first && lastWord(raw, first, end).isOperator(OperatorId::kComma);
}

// The declarations whose written form is checked against their source:
// not the blocks that hold others (a namespace, a region, "extern "C"
// {"), whose members are checked one by one, nor directives, which the
// reader takes from the lines as they stand, nor a typedef, which the
// model may hold as two objects (the structure and the typedef of it).
static bool isCheckedKind(Object* object) {
    if (asKind<ClassC>(object) || asKind<MethodC>(object) || asKind<VariableC>(object) ||
        asKind<VariableStatementC>(object) || asKind<EnumC>(object))
        return true;
    return asKind<StatementC>(object) && !asKind<PreprocessorC>(object) && !asKind<TypedefStatementC>(object);
}

static Token firstWord(TokenArray* raw, int32_t first, int32_t end);

// A declaration without its ";" that its block's "}" ends ("inline
// BEGIN_NAMESPACE" and "END_NAMESPACE" on the lines before it) is read
// whole too: nothing of it is left after it.
static bool endsBeforeClosingBrace(TokenArray* raw, int32_t end) {
    return firstWord(raw, end, raw->size()).isOperator(OperatorId::kCloseBrace);
}

// A declaration that a region's "#else", "#elif" or "#endif" ends before
// its ";" ("int g(int a," in an "#if 0" branch) is read whole too: the
// region holds nothing more of it.
bool ParserMainC::endsWithItsRegion(int32_t next) const {
    TokenArray* raw = sourceFile()->getSourceTokens();
    DirectiveWord word = directiveWordAt(m_dictionary, raw, next);
    return (word == DirectiveWord::kBranches || word == DirectiveWord::kEnds) && rawcode::firstOnLine(raw, next);
}

static Token firstWord(TokenArray* raw, int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        const Token& t = raw->at(i);
        if (t.isOperator(OperatorId::kLineComment)) {
            i = rawcode::textEnd(raw, i) - 1;
            continue;
        }
        if (!t.isWhiteSpace() && !t.isNewLine() && !t.isCommentType() && !t.isLineContinuation()) return t;
    }
    return Token();
}

// The last token of the range that is no blank, comment or line end.
static Token lastWord(TokenArray* raw, int32_t first, int32_t end) {
    for (int32_t i = end; i > first; --i) {
        const Token& t = raw->at(i - 1);
        if (t.isWhiteSpace() || t.isNewLine() || t.isCommentType() || t.isLineContinuation()) continue;
        // A word of a line comment: the code ends before its "//".
        int32_t comment = rawcode::lineCommentHolding(raw, i - 1);
        if (comment < 0) return t;
        i = comment + 1;
    }
    return Token();
}


// "typedef struct { ... } A, *PA;" is read as a structure and a typedef
// for each declarator: written in turn they must say what the source
// says ("} A, *PA;" written as "} A; typedef A *PA;" is the same type
// but other tokens, a union's typedef split from its body another). A
// class's members are checked with their class.
void ParserMainC::keepUnlessDeclarationWritesAsRead(Object* object, int32_t first, int32_t end, int childrenBefore) {
    ObjectFileC* file = sourceFile();
    if (!object || !file || first < 0 || end <= first || isInsideCode() || asKind<ClassC>(m_block.get()) || !m_block ||
        childrenBefore < 0)
        return;
    // The typedef stands after its structure in the block while they are
    // written, as the file's writer finds them.
    struct StandsInBlock {
        ObjectBlock* block;
        Object* object;
        ~StandsInBlock() {
            if (object) block->remove(object);
        }
    } standing{m_block.get(), m_block->m_objects.indexOf(object) < 0 ? object : nullptr};
    if (standing.object) m_block->add(object);
    std::vector<Object*> objects;
    for (int i = childrenBefore; i < m_block->getChildCount(); ++i)
        if (!asKind<ObjectComment>(m_block->getChild(i))) objects.push_back(m_block->getChild(i));
    if (end - first <= kMostTokensWritten && FormaterCpp::writeAsRead(file, objects, first, end)) return;
    // The first object writes the source; the others stay in the model,
    // written with it.
    for (size_t i = 0; i < objects.size(); ++i)
        if (i == 0) file->keepSource(objects[i], ObjectFileC::SourceRange{first, end, false});
        else file->keepWrittenWithOther(objects[i]);
    for (int i = m_block->getChildCount() - 1; i >= childrenBefore; --i) {
        SmartObject<Object> child(m_block->getChild(i));
        if (asKind<ObjectComment>(child.get())) m_block->remove(child);
    }
}

// The declarators read after a structure kept whole as read are in its
// source: they stay in the model, written with it.
void ParserMainC::keepAsWrittenWithStructure(Object* object, int childrenBefore) {
    ObjectFileC* file = sourceFile();
    int32_t end = readUpTo();
    // Anything but a declarator ends them, unwritten by none.
    bool declarator = file && (asKind<VariableC>(object) || asKind<VariableStatementC>(object) || asKind<VariableInitializerC>(object));
    if (!declarator || end >= m_declaratorsEnd) m_declaratorsEnd = -1;
    if (!declarator) return;
    for (int i = childrenBefore; m_block && i >= 0 && i < m_block->getChildCount(); ++i)
        if (!asKind<ObjectComment>(m_block->getChild(i))) file->keepWrittenWithOther(m_block->getChild(i));
    file->keepWrittenWithOther(object);
}

// A declaration whose model writes other tokens than its source holds (a
// macro's word dropped, a default argument lost, a body moved out of its
// class) is written back as read; its comments, which the reading left in
// the block, go with it. Only a declaration read whole is checked: one
// ended by its ";", its block's "}" or a definition's "}" (its body
// compared too, so a body the writer would group otherwise is kept); a
// structure whose declarators are given back to be read on ends in "}"
// and is not.
void ParserMainC::keepUnlessWrittenAsRead(Object* object, int32_t first, int childrenBefore) {
    ObjectFileC* file = sourceFile();
    // A class's members are checked with their class, which writes them
    // in its body.
    if (!object || !file || first < 0 || !isCppDialect() || isInsideCode() || file->keptSource(object) ||
        !isCheckedKind(object) || asKind<ClassC>(m_block.get()))
        return;
    int32_t end = readUpTo();
    if (end <= first || end > file->getSourceTokens()->size()) return;
    Token last = lastWord(file->getSourceTokens(), first, end);
    if (firstWord(file->getSourceTokens(), first, end).isKeyword(KeywordId::kTypedef)) return;
    // "M(c)" with no ";" after it, before the next declaration or
    // directive, and "EXPORT(1, f) EXPORT(2, g)" read as a function a macro
    // declares: the model writes a statement, with a ";".
    int32_t next = wordAfter(file->getSourceTokens(), end);
    auto* method = asKind<MethodC>(object);
    bool closed = last.isOperator(OperatorId::kCloseParen) || last.isGroupType(tokenParenthesis);
    bool unended = (asKind<MacroC>(object) || (method && method->m_declarationOnly && closed)) &&
                   !last.isOperator(OperatorId::kSemicolon) &&
                   !(next < file->getSourceTokens()->size() && file->getSourceTokens()->at(next).isOperator(OperatorId::kSemicolon));
    bool whole = last.isOperator(OperatorId::kSemicolon) || (last.isOperator(OperatorId::kCloseBrace) && asKind<MethodC>(object)) ||
                 endsBeforeClosingBrace(file->getSourceTokens(), end) || unended || endsWithItsRegion(next);
    if (!whole || (end - first <= kMostTokensWritten && FormaterCpp::writesAsRead(file, object, first, end))) return;
    for (int i = m_block ? m_block->getChildCount() - 1 : -1; childrenBefore >= 0 && i >= childrenBefore; --i) {
        SmartObject<Object> child(m_block->getChild(i));
        if (asKind<ObjectComment>(child.get())) m_block->remove(child);
    }
    file->keepSource(object, ObjectFileC::SourceRange{first, end, false});
}

// "__BEGIN_DECLS" on a line of its own, before a declaration that starts
// with a keyword or before another such macro: a macro that stands for
// itself (it opens and closes 'extern "C"' in C++), not a word of the
// declaration. Null otherwise.
SmartObject<Object> ParserMainC::lineMacro(const Token& first) {
    if (!isCppDialect() || !isMacroName(first)) return SmartObject<Object>();
    bool startsLine = startsItsLine(m_buffer ? m_buffer->getSource(m_buffer->m_position - 1).first : -1);
    // "VK_DEFINE_HANDLE(VkBuffer)" alone on its line: a macro that declares
    // with its arguments, no ";" after it.
    Token arguments;
    if (!isNextTokenFirstOnLine()) {
        // Looking past the line's end moves the line's start: a macro that
        // is not alone on its line is read again from where it was.
        auto lineStart = m_buffer->m_lineStart;
        Token group = nextToken();
        Token after = peekToken();
        // "_GLIBCXX_MEM_FN_TRAITS(&, true_type, false_type)" on lines of
        // their own, one after the other, before a directive or before a
        // template's head, whatever their arguments.
        bool repeated = after.isIdentifier() && m_dictionary->toString(after).equals(m_dictionary->toString(first));
        bool beforeDirective = after.isPreKeyword() || after.isPreString();
        bool alone = (namesOnly(group) && isMacroName(after)) ||
                     (!isInsideCode() && (repeated || beforeDirective || isTemplateHead(after)));
        if (!group.isGroupType(tokenParenthesis) || !isNextTokenFirstOnLine() || !alone) {
            backUp(1);
            m_buffer->m_lineStart = lineStart;
            return SmartObject<Object>();
        }
        arguments = group;
    }
    if (arguments.isValid()) {
        SmartObject<TokenArray> words = makeObject<TokenArray>();
        words->add(first);
        words->add(arguments);
        SmartObject<UnknownExpressionC> alone = made<UnknownExpressionC>(m_dictionary);
        alone->setTokens(m_dictionary, words.get());
        return SmartObject<Object>(alone.get());
    }
    // "END_NAMESPACE" alone on the last line of its file or before a "}"
    // on a line of its own: nothing follows that it could be a word of.
    Token next = peekToken();
    bool last = startsLine && !isInsideCode() && (!next.isValid() || next.isOperator(OperatorId::kCloseBrace));
    if (!lineMacroFollows() && !last) return SmartObject<Object>();
    SmartObject<UnknownExpressionC> alone = made<UnknownExpressionC>(m_dictionary);
    alone->setTokens(m_dictionary, first);
    return SmartObject<Object>(alone.get());
}

// "(VkBuffer)", "(a, b)", "(W::Flags)": names, qualified or not, and
// commas, no type ("(void *)" gives the type of the declaration on the
// next line).
bool ParserMainC::namesOnly(const Token& group) {
    TokenArray* tokens = group.getTokenGroup();
    if (!tokens || tokens->size() == 0) return false;
    for (int i = 0; i < tokens->size(); ++i) {
        const Token& t = tokens->at(i);
        if (!t.isCommentType() && !t.isIdentifier() && !t.isOperator(OperatorId::kComma) && !isQualifiedName(t)) return false;
    }
    return true;
}

// "noexcept", an exception specification.
bool ParserMainC::isNoexceptWord(const Token& t) const {
    return (t.isKeyword() || t.isIdentifier()) && m_dictionary->toString(t).equals(String::borrowConstant("noexcept"));
}

// "W::Flags", "::W": names joined by "::" alone.
bool ParserMainC::isQualifiedName(const Token& t) {
    TokenArray* parts = t.isGroupType(tokenGroupName) ? t.getTokenGroup() : nullptr;
    if (!parts || parts->size() < 2) return false;
    for (int i = 0; i < parts->size(); ++i)
        if (!parts->at(i).isIdentifier() && !parts->at(i).isOperator(OperatorId::kScope)) return false;
    return true;
}

// What may follow a macro that stands for itself on its line: a
// declaration that starts with a keyword, or another such macro.
// A word that begins a declaration of its own, or a macro that may.
bool ParserMainC::startsDeclaration(const Token& next) {
    return next.isKeyword(KeywordId::kTypedef) || next.isKeyword(KeywordId::kExtern) || isClassKeyword(next) ||
           isEnumWord(next) || next.isKeyword(KeywordId::kNamespace) || isTemplateHead(next) ||
           next.isKeyword(KeywordId::kStatic) || (isMacroName(next) && next.isIdentifier()) || isBasicTypeKeyword(next);
}

bool ParserMainC::lineMacroFollows() {
    Token next = peekToken();
    bool declaration = startsDeclaration(next);
    // "_GLIBCXX_BEGIN_NAMESPACE_VERSION" before "size_t _Hash_bytes(...);"
    // among declarations: the macro stays the line it is.
    if (!declaration && !isInsideCode() &&
        (next.isIdentifier() || next.isKeyword() || next.isGroupType(tokenGroupIdentifier) ||
         next.isGroupType(tokenGroupReference) || next.isGroupType(tokenGroupName)))
        return true;
    // "#if ...\n__GMP_EXTERN_INLINE\n#endif\nint f(...)": the macro is
    // a word of the declaration after the region.
    return declaration || next.isPreKeyword() || next.isPreString();
}

// "name" or "name[4]", as the parser joins them.
bool ParserMainC::isDeclaratorName(const Token& t) {
    if (t.isIdentifier()) return true;
    TokenArray* parts = t.isGroupType(tokenGroupName) ? t.getTokenGroup() : nullptr;
    if (!parts || parts->size() < 2 || !parts->at(0).isIdentifier()) return false;
    for (int i = 1; i < parts->size(); i++)
        if (!isBracketsToken(parts->at(i))) return false;
    return true;
}

bool ParserMainC::isAttributeWord(const Token& t) const {
    if (!t.isIdentifier() || !m_dictionary) return false;
    String text = m_dictionary->toString(t);
    return text.equals(String::borrowConstant("__attribute__")) || text.equals(String::borrowConstant("__attribute"));
}

bool ParserMainC::isExtensionWord(const Token& t) const {
    return isCppDialect() && t.isIdentifier() && m_dictionary &&
           m_dictionary->toString(t).equals(String::borrowConstant("__extension__"));
}

// A word of capitals, digits and underscores, as macros are named.
bool ParserHelperC::isMacroName(const Token& t) const {
    if (!t.isIdentifier() || !m_dictionary) return false;
    String text = m_dictionary->toString(t);
    bool letter = false;
    for (int i = 0; i < text.length(); i++) {
        char c = text.charAt(i);
        if (c >= 'a' && c <= 'z') return false;
        letter = letter || (c >= 'A' && c <= 'Z');
    }
    return letter;
}

bool ParserHelperC::isFinalWord(const Token& t) const {
    if (!isCppDialect()) return false;
    return t.isKeyword(KeywordId::kFinal) ||
           (t.isIdentifier() && m_dictionary->toString(t).equals(String::borrowConstant("final")));
}

// "int f(int a);" declares a function, "Point p(1, 2);" constructs an
// object.
SmartObject<Object> ParserMainC::parseFunctionOrObject(const Token& prefix, const Token& name, const Token& args) {
    Token none;
    if (!asKind<ClassC>(declarationContainer()) && isOldStyleDefinition(args)) {
        m_oldStyleNext = true;
        return parseMethod(none, prefix, name, args);
    }
    if (asKind<ClassC>(declarationContainer()) || prefix.isKeyword(KeywordId::kVoid) || prefixDeclaresFunction(prefix))
        return parseMethod(none, prefix, name, args);
    Token next = nextToken();
    if (isMethodBodyStart(next)) {
        backUp(1);
        return parseMethod(none, prefix, name, args);
    }
    // Outside code "()" declares a function too ("Foo make();"), and so
    // do arguments followed by a macro, an attribute or an exception
    // specification ("p_time (uint32_t) __THROW;", "some_of(_ExactBool)
    // noexcept { ... }"): an object's construction ends there.
    bool specification = isNoexceptWord(next);
    bool wordAfter = next.isValid() && !isFirstTokenOfStatement() &&
                     ((isMacroName(next) && next.isIdentifier()) || isAttributeWord(next) || specification);
    if (!isInsideCode() && (isParameterList(args) || args.isOperator(OperatorId::kParens) || wordAfter)) {
        if (next.isValid()) backUp(1);
        return parseMethod(none, prefix, name, args);
    }
    bool more = next.isOperator(OperatorId::kComma);
    if (next.isValid() && !more && !next.isOperator(OperatorId::kSemicolon)) backUp(1);
    SmartObject<Object> variable = parseVariable(prefix, name, args);
    if (more) pushBackToken(prefix);
    return variable;
}

// A name directly followed by a parenthesis token: a constructor or
// method without return type, a macro invocation, a call, or a
// declaration whose type is a macro call.
SmartObject<Object> ParserMainC::parseNameWithArguments(const Token& name, const Token& args) {
    Token none;
    bool lineEnd = isNextTokenFirstOnLine();
    Token next = nextToken();
    bool identifier = name.isIdentifier();
    Object* container = declarationContainer();
    bool fileScope = asKind<ObjectFileBlock>(container) || (asKind<NamespaceC>(container) && !asKind<ClassC>(container)) ||
                     asKind<ExternCBlockC>(container) || asKind<DefineBlockPre>(container);
    auto* cls = asKind<ClassC>(container);
    if (!next.isValid()) {
        if (identifier) return parseMacroCall(name, args);
        return parseMethod(none, none, name, args);
    }
    // "P(int x) { this.x = x; }" in record P's body.
    if (isRecordConstructorName(name) &&
        (next.isOperator(OperatorId::kOpenBrace) || next.isKeyword(KeywordId::kThrows))) {
        backUp(1);
        return parseMethod(none, none, name, args);
    }
    if (isNameToken(name) && (fileScope || cls)) {
        if (next.isOperator(OperatorId::kSemicolon)) {
            bool constructor = cls && m_dictionary->toString(name).equals(m_dictionary->toString(cls->m_name));
            if (identifier && !constructor) return macroStatement(name, args);
            backUp(1);
            return parseMethod(none, none, name, args);
        }
        // "_Node(_Node&& __x) noexcept : _M_next(...) { }": the class's
        // constructor, whatever follows its parameters; "Y::Y(int a)
        // noexcept : y(a) { }" one defined outside it.
        bool specified = isCppDialect() && isQualifiedName(name) && isNoexceptWord(next);
        if (isMethodBodyStart(next) || specified ||
            (cls && name.isIdentifier() && m_dictionary->toString(name).equals(m_dictionary->toString(cls->m_name)))) {
            backUp(1);
            return parseMethod(none, none, name, args);
        }
        // "ElfW(Dyn) *l_ld;": a pointer to the type the macro gives.
        if (isCppDialect() && (next.isOperator(OperatorId::kStar) || next.isOperator(OperatorId::kAnd))) {
            SmartObject<TokenArray> words = makeObject<TokenArray>();
            words->add(makeGroup(name, args, tokenGroupName));
            Token t = next;
            for (; t.isOperator(OperatorId::kStar) || t.isOperator(OperatorId::kAnd); t = nextToken()) words->add(t);
            if (isDeclaratorName(t)) return parseDeclarator(m_dictionary->addTokenGroup(words, 0), t);
            // Back to just after the first "*".
            backUp(words->size() - 2 + (t.isValid() ? 1 : 0));
        }
        if (isNameToken(next)) {
            Token after = nextToken();
            // "NCURSES_EXPORT(int) erase (void);": the macro and its
            // arguments are one word of the type, as are further macros
            // before the name ("XMLPARSEAPI(void *) XML_ATTR_ALLOC_SIZE(2)
            // XML_MemMalloc(...)").
            std::vector<Token> words{makeGroup(name, args, isCppDialect() ? tokenGroupName : 0)};
            while (isCppDialect() && isMacroName(next)) {
                if (after.isGroupType(tokenParenthesis) && isNameToken(peekToken())) {
                    words.push_back(makeGroup(next, after, tokenGroupName));
                    next = nextToken();
                } else if (isNameToken(after)) {
                    words.push_back(next);
                    next = after;
                } else {
                    break;
                }
                after = nextToken();
            }
            Token type = joinWords(words);
            if ((after.isOperator(OperatorId::kSemicolon) || isAssignmentOperator(after)) && next.isIdentifier())
                return parseVariable(type, next, after);
            bool parameters = after.isOperator(OperatorId::kParens) || isParameterList(after) ||
                              (isMacroName(name) && after.isGroupType(tokenParenthesis));
            // "XMLPARSEAPI(enum XML_Status)" may stand on the line before
            // the function it declares.
            bool declares = !lineEnd || (isMacroName(name) && (after.isOperator(OperatorId::kParens) || isParameterList(after)));
            if (declares && isParenthesesToken(after) && parameters) return parseMethod(none, type, next, after);
            if (after.isValid()) backUp(1);
            return macroStatement(name, args);
        }
        if (!next.isPreKeyword() && !next.isPreString()) {
            if (!isParenthesesToken(next) || isParameterList(args)) return macroStatement(name, args);
            Token after = nextToken();
            if (after.isOperator(OperatorId::kSemicolon) || after.isOperator(OperatorId::kOpenBrace)) {
                // "STDMETHOD(Release)(void);"
                backUp(1);
                return parseMethod(none, none, makeGroup(name, args, tokenGroupName), next);
            }
            if (after.isValid()) backUp(1);
            return macroStatement(name, args);
        }
        if (identifier) return macroStatement(name, args);
        backUp(1);
        return parseMethod(none, none, name, args);
    }
    if (next.isOperator(OperatorId::kOpenBrace)) {
        if (identifier) {
            backUp(1);
            return parseMacroCall(name, args);
        }
        // No rule reads it: kept as an expression over its tokens.
        return expressionStatement();
    }
    // "assert(n > 0);": the standard's assert is a macro that prints its
    // argument's text when it fails, so the argument is kept as its source
    // writes it, not as the model of its expression would.
    if (identifier && isCppDialect() && next.isOperator(OperatorId::kSemicolon) &&
        m_dictionary->toString(name).equals(String::borrowConstant("assert")))
        return macroStatement(name, args);
    if (next.isOperator(OperatorId::kSemicolon) || next.isOperator(OperatorId::kComma)) return expressionStatement();
    if (isNameToken(next)) {
        Token after = nextToken();
        if ((after.isOperator(OperatorId::kSemicolon) || isAssignmentOperator(after)) && next.isIdentifier())
            return parseVariable(makeGroup(name, args, 0), next, after);
        if (after.isValid()) backUp(1);
        return macroStatement(name, args);
    }
    // Java's "redirects()[0] = source;": an element of what the call gives.
    if (next.isOperator() || (!isCppDialect() && next.isGroupType(tokenSquareBrackets))) return expressionStatement();
    // "__gthrw_(pthread_create) (&t, a, f, p);": a call of what the
    // call gives.
    if (isCppDialect() && next.isGroupType(tokenParenthesis)) return expressionStatement();
    return macroStatement(name, args);
}

// The token just read is given back: a macro invocation when the name is
// an identifier, else an expression statement.
SmartObject<Object> ParserMainC::macroStatement(const Token& name, const Token& args) {
    backUp(1);
    if (name.isIdentifier()) return parseMacroCall(name, args);
    return expressionStatement();
}

SmartObject<Object> ParserMainC::parseMacroCall(const Token& name, const Token& args) {
    ParserExpressionC expressions(*this);
    return SmartObject<Object>(expressions.parseMacroCall(name, args).get());
}

SmartObject<Object> ParserMainC::parseNameStatement(const Token& name, const Token& next) {
    if (next.isOperator(OperatorId::kOpenBrace)) {
        backUp(1);
        return SmartObject<Object>(createNamedBlock(name).get());
    }
    if (next.isOperator(OperatorId::kColon) && isNameToken(name)) {
        SmartObject<LabelStatementC> label = made<LabelStatementC>(m_dictionary);
        label->m_label = name;
        return SmartObject<Object>(label.get());
    }
    return expressionStatement();
}

// The current block, or the nearest one around it outside the regions of
// conditional directives.
namespace {
std::atomic<uint64_t> s_nRegionsWalked{0};
}  // namespace

uint64_t ParserMainC::regionsWalkedCount() { return s_nRegionsWalked.load(std::memory_order_relaxed); }
uint64_t ParserMainC::templateTokensScannedCount() {
    return s_nTemplateTokensScanned.load(std::memory_order_relaxed);
}

Object* ParserMainC::declarationContainer() const {
    auto isRegion = [](Object* block) { return asKind<ObjectBlockPre>(block) && !asKind<DefineBlockPre>(block); };
    auto parentOf = [](Object* block) { return static_cast<ObjectTokenized*>(block)->getParent(); };
    Object* block = m_block.get();
    if (!isRegion(block)) return block;
    m_regionsWalked.clear();
    while (isRegion(block)) {
        auto known = m_regionContainers.find(block);
        if (known != m_regionContainers.end() && known->second.parent == parentOf(block)) {
            block = known->second.container;
            break;
        }
        m_regionsWalked.push_back(block);
        block = parentOf(block);
    }
    s_nRegionsWalked.fetch_add(m_regionsWalked.size(), std::memory_order_relaxed);
    // A region not yet placed in the tree is asked again once it is.
    if (block)
        for (Object* region : m_regionsWalked)
            m_regionContainers[region] = RegionContainer{SmartObject<Object>(region), parentOf(region), block};
    return block;
}

// Inside a method body, a control-flow construct or a braced statement
// block.
bool ParserMainC::isInsideCode() const {
    Object* block = declarationContainer();
    return asKind<MethodC>(block) || asKind<ConditionalC>(block) || asKind<StatementsBlockC>(block);
}

SmartObject<Object> ParserMainC::parseVariable(const Token& prefix, const Token& name, const Token& terminator) {
    ParserVariableC variables(*this);
    SmartObject<Object> result = variables.parseVariable(prefix, name, terminator);
    if (SmartObject<VariableC> variable = variables.lastVariable()) variable->m_lineNumber = m_statementLine;
    return result;
}

// ---------------------------------------------------------------------------
// Other blocks

SmartObject<NamespaceC> ParserMainC::createNamespace(const Token& name) {
    SmartObject<NamespaceC> ns = made<NamespaceC>(m_dictionary);
    ns->m_name = name;
    ns->m_lineFirst = m_statementLine;
    Token t = nextToken();
    if (t.isOperator(OperatorId::kSemicolon)) return ns;
    if (t.isValid()) backUp(1);
    if (t.isOperator(OperatorId::kOpenBrace)) ns->m_declarationOnly = 0;
    return ns;
}

SmartObject<StaticBlockC> ParserMainC::createStaticBlock() {
    SmartObject<StaticBlockC> block = made<StaticBlockC>(m_dictionary);
    block->m_lineFirst = m_statementLine;
    return block;
}

SmartObject<ExternCBlockC> ParserMainC::createExternCBlock() {
    SmartObject<ExternCBlockC> block = made<ExternCBlockC>(m_dictionary);
    block->m_lineFirst = m_statementLine;
    return block;
}

SmartObject<BlockC> ParserMainC::createNamedBlock(const Token& name) {
    SmartObject<BlockC> block = made<BlockC>(m_dictionary);
    block->m_name = name;
    block->m_lineFirst = m_statementLine;
    return block;
}

SmartObject<StatementsBlockC> ParserMainC::createStatementsBlock() {
    SmartObject<StatementsBlockC> block = made<StatementsBlockC>(m_dictionary);
    block->m_lineFirst = m_statementLine;
    return block;
}

SmartObject<SynchronizedBlockC> ParserMainC::createSynchronizedBlock(ExpressionC* lock) {
    SmartObject<SynchronizedBlockC> block = made<SynchronizedBlockC>(m_dictionary);
    block->m_lineFirst = m_statementLine;
    if (lock) block->setExpression(lock);
    return block;
}

SmartObject<Object> ParserMainC::parseAsmBlock(const Token&) {
    ParserAsmC assembler(*this);
    Token open = nextToken();
    SmartObject<AsmBlockC> block = assembler.readAsmBlock(open);
    if (block) block->m_lineFirst = m_statementLine;
    return SmartObject<Object>(block.get());
}

// ---------------------------------------------------------------------------
// Classes and methods

// A class header that no class follows is kept as an expression.
SmartObject<Object> ParserMainC::classDeclaration(Token templ, const Token& prefix, const Token& keyword) {
    SmartObject<ClassC> cls = parseClass(templ, prefix, keyword);
    if (!cls) return expressionStatement();
    return SmartObject<Object>(cls.get());
}

SmartObject<ClassC> ParserMainC::parseClass(Token& templ, const Token& prefix, const Token& keyword) {
    SmartObject<ClassC> cls;
    {
        ParserClassC classes(*this);
        cls = classes.buildClass(templ, prefix, keyword);
    }
    if (!cls) return cls;
    cls->m_lineFirst = m_statementLine;
    if (!peekToken().isOperator(OperatorId::kOpenBrace)) return cls;
    parseClassBody(cls, prefix.isKeyword(KeywordId::kTypedef));
    cls->m_lineLast = m_statementLine;
    // In C++ a class of abstract methods alone is an interface.
    if (isCppDialect() && cls->getClass() == &ClassC::s_class && cls->getChildCount() > 0 &&
        cls->isAbstractInterface()) {
        SmartObject<InterfaceC> interface = made<InterfaceC>(m_dictionary);
        interface->m_parent = cls->m_parent;
        interface->copyFromClass(cls);
        // Names recorded inside the class are looked up in the interface.
        holdForRecords(interface);
        getPool()->replaceUnresolvedBlock(cls, interface);
        worklist()->blockReplaced(cls, interface);
        cls = interface.get();
    }
    cls->compact();
    return cls;
}

// The members up to the closing "}", then a declarator after it: "struct S
// { ... } s;" is read on as "S s;", and "struct { int x; } pt;" names the
// structure "pt_Struct" and reads on "pt_Struct pt;".
// Under "typedef" the declarators are the typedef's own.
void ParserMainC::parseClassBody(ClassC* cls, bool typedefForm) {
    SmartObject<Object> open = parseObjectSkippingComments();
    if (!open) return;
    if (!asKind<BlockStartC>(open.get())) {
        addObject(open);
        return;
    }
    cls->m_declarationOnly = 0;
    cls->m_parent = m_block.get();
    parseBlock(cls);
    if (m_pendingEnd) return;
    Token t = nextToken();
    if (!t.isValid() || t.isOperator(OperatorId::kSemicolon)) return;
    // Java and C# declare nothing after a class body: what follows is the
    // next member ("@Override" reads as a word there).
    if (typedefForm || !isCppDialect()) {
        backUp(1);
        return;
    }
    // "} __attribute__((packed)) name;": the model holds no attribute of a
    // structure, so the declaration is kept whole as its source.
    if (isAttributeWord(t)) {
        while (t.isValid() && !t.isOperator(OperatorId::kSemicolon)) t = nextToken();
        if (ObjectFileC* file = sourceFile(); file && m_objectFirst >= 0 && !isInsideCode())
            file->keepSource(cls, ObjectFileC::SourceRange{m_objectFirst, m_buffer->consumedEnd(), false});
        return;
    }
    keepWithDeclarators(cls);
    // The declarator: "s", "s[2]" (read as one name), or "*p".
    std::vector<Token> declarator{t};
    while (declarator.back().isOperator(OperatorId::kStar) || declarator.back().isOperator(OperatorId::kAnd)) {
        Token next = nextToken();
        if (!next.isValid()) break;
        declarator.push_back(next);
    }
    const Token& last = declarator.back();
    TokenArray* parts = last.isGroupType(tokenGroupName) ? last.getTokenGroup() : nullptr;
    Token word = parts && parts->size() > 0 ? parts->get(0) : last;
    if (!word.isIdentifier()) {
        backUp(static_cast<int>(declarator.size()));
        return;
    }
    if (!cls->m_name.isValid()) cls->setName(m_dictionary->toString(word) + String("_Struct"));
    for (auto it = declarator.rbegin(); it != declarator.rend(); ++it) pushBackToken(*it);
    pushBackToken(cls->m_name);
    // C names a structure by its keyword and tag.
    pushBackToken(Token(static_cast<uint32_t>(cls->getKindKeyword()), tokenKeyword));
}

// "static struct { int a, b; } r[2] = { ... };": the model holds the
// structure and its declarators apart, without the words before the
// structure, and writes other tokens; outside a class and a body the
// structure writes the declaration whole as read, its declarators read on
// with nothing of their own to write.
void ParserMainC::keepWithDeclarators(ClassC* cls) {
    ObjectFileC* file = sourceFile();
    if (!file || m_objectFirst < 0 || isInsideCode() || asKind<ClassC>(m_block.get())) return;
    bool directive = false;
    int32_t end = findTemplateEnd(m_objectFirst, true, directive);
    if (end <= m_objectFirst) return;
    file->keepSource(cls, ObjectFileC::SourceRange{m_objectFirst, end, false});
    m_declaratorsEnd = end;
}

SmartObject<Object> ParserMainC::parseMethod(Token& templ, const Token& prefix, const Token& name, const Token& params) {
    SmartObject<MethodC> method;
    {
        ParserMethodC methods(*this);
        method = methods.buildMethod(templ, prefix, name, params);
    }
    method->m_lineFirst = m_statementLine;
    bool oldStyle = m_oldStyleNext;
    m_oldStyleNext = false;
    if (oldStyle) {
        // "int f(a, b) int a; char *b; { ... }": the model holds no
        // declarations between the parameters and the body, so the
        // definition is kept as its source.
        while (hasMoreTokens() && !peekToken().isOperator(OperatorId::kOpenBrace)) nextToken();
    }
    if (peekToken().isOperator(OperatorId::kOpenBrace)) {
        method->m_declarationOnly = 0;
        method->m_parent = m_block.get();
        parseBlockBody(method);
        method->m_lineLast = m_statementLine;
    }
    // "void A::f() {}" is also a member of the file's class A.
    auto* owner = asKind<ClassC>(method->m_namespace);
    if (owner && owner != m_block.get() && !method->m_declarationOnly) {
        Object* parent = method->m_parent;
        owner->add(method);
        method->m_parent = parent;
    }
    method->compact();
    if (oldStyle && m_objectFirst >= 0 && !isInsideCode())
        if (ObjectFileC* file = sourceFile())
            file->keepSource(method, ObjectFileC::SourceRange{m_objectFirst, m_buffer->consumedEnd(), false});
    return SmartObject<Object>(method.get());
}

// Names alone in the parameters, then a type word before the body: a
// definition in the style before prototypes.
bool ParserMainC::isOldStyleDefinition(const Token& params) {
    TokenArray* names = params.isGroupType(tokenParenthesis) ? params.getTokenGroup() : nullptr;
    if (!names || names->size() == 0 || !isCppDialect() || isInsideCode()) return false;
    for (int i = 0; i < names->size(); ++i) {
        const Token& t = names->at(i);
        if (t.isCommentType()) continue;
        if (!(i % 2 == 0 ? t.isIdentifier() : t.isOperator(OperatorId::kComma))) return false;
    }
    Token next = peekToken();
    if (!(isBasicTypeKeyword(next) || next.isIdentifier() || next.isKeyword(KeywordId::kRegister) ||
          isClassKeyword(next) || next.isKeyword(KeywordId::kConst) || next.isKeyword(KeywordId::kUnsigned)))
        return false;
    // No more declarations than parameters, each ended by ";", the last
    // right before the body's "{".
    int declarations = 0, read = 0, allowed = (names->size() + 1) / 2;
    // Reading on moves the line's start, which backing up does not.
    auto lineStart = m_buffer->m_lineStart;
    Token last;
    bool found = false;
    for (Token t = nextToken(); t.isValid() && declarations <= allowed; t = nextToken()) {
        ++read;
        if (t.isOperator(OperatorId::kOpenBrace)) {
            found = last.isOperator(OperatorId::kSemicolon);
            break;
        }
        if (t.isPreKeyword() || t.isOperator(OperatorId::kCloseBrace) || t.isOperator(OperatorId::kAssign)) break;
        if (t.isOperator(OperatorId::kSemicolon)) ++declarations;
        last = t;
    }
    backUp(read);
    m_buffer->m_lineStart = lineStart;
    return found;
}

// The statement is read again from its start (the mark), with every token
// read since, however long it was. A statement that no rule reads still
// takes its first token, so that parsing always moves on.
SmartObject<Object> ParserMainC::expressionStatementFrom(int start) {
    if (!m_buffer) return SmartObject<Object>();
    int mark = m_buffer->m_mark;
    if (mark >= 0 && mark <= start) {
        resetToMark();
        start = mark;
    } else if (m_buffer->m_position > start) {
        backUp(m_buffer->m_position - start);
    }
    size_t records = recordMark();
    int32_t readBefore = m_buffer->consumedEnd();
    SmartObject<ObjectTokenized> statement = parseExpressionStatement();
    // A class body in the statement ("new T() { ... }") commits what its
    // members read, which renumbers the buffer: what was read then shows
    // in the raw tokens consumed, not in the position.
    if (m_buffer->m_position > start || m_buffer->consumedEnd() > readBefore) return SmartObject<Object>(statement.get());
    dropRecordsSince(records);
    Token t = nextToken();
    if (t.isPreKeyword() || t.isPreString()) return parsePreprocessor(t);
    SmartObject<UnknownExpressionC> unknown = made<UnknownExpressionC>(m_dictionary);
    unknown->setTokens(m_dictionary, t);
    return SmartObject<Object>(unknown.get());
}

// ---------------------------------------------------------------------------
// Directives and conditional regions

SmartObject<Object> ParserMainC::parsePreprocessor(const Token& keyword) {
    SmartObject<PreprocessorC> directive;
    int32_t first = m_buffer && m_buffer->m_position > 0 ? m_buffer->getSource(m_buffer->m_position - 1).first : -1;
    bool commentOverLines = false;
    {
        ParserPre pre(*this);
        directive = pre.parseDirective(keyword);
        commentOverLines = pre.hasCommentOverLines();
    }
    if (!directive) return SmartObject<Object>();
    if (asKind<IfPre>(directive.get()) && first >= 0 && isCppDialect() && !isInsideCode() && !asKind<ClassC>(m_block.get()) &&
        sourceFile()) {
        int32_t end = regionHeadsEnd(first);
        if (end > 0) return keepTemplate(first, end, m_block ? m_block->getChildCount() : -1);
    }
    // "#define F int a; /* over\n lines */ int b;" defines both members:
    // written as read, its comment keeps its lines within the directive.
    if (commentOverLines && !asKind<ConditionalPre>(directive.get()) && first >= 0 && m_tokenParser)
        if (ObjectFileC* file = sourceFile())
            file->keepSource(directive.get(), ObjectFileC::SourceRange{first, m_tokenParser->m_position, false});
    if (auto* ifPre = asKind<IfPre>(directive.get())) return SmartObject<Object>(parseIfBlock(ifPre).get());
    // An "#else" or "#endif" outside every region stays where it stands.
    if (insideRegion() && handleConditionalDirective(directive, m_block)) return SmartObject<Object>();
    return SmartObject<Object>(directive.get());
}

bool ParserMainC::insideRegion() const {
    if (isRegion(m_block.get())) return true;
    for (int i = m_blockStack.size() - 1; i >= 0; i--)
        if (isRegion(m_blockStack.get(i))) return true;
    return false;
}

// An "#else" or "#endif" ends the region being filled (it waits in the
// pending slot); an "#if" or "#else" opens a region of its own in block,
// and the directive that ends it is handled in turn.
bool ParserMainC::handleConditionalDirective(PreprocessorC* directive, ObjectBlock* block) {
    if (!m_pendingEnd && (asKind<ElsePre>(directive) || asKind<EndifPre>(directive))) {
        m_pendingEnd = directive;
        return true;
    }
    if (auto* branch = asKind<ConditionalPre>(directive)) {
        SmartObject<PreprocessorC> held(directive);
        m_pendingEnd = nullptr;
        block->add(branch);
        SmartObject<ObjectBlockPre> region = made<ObjectBlockPre>(m_dictionary);
        // Linked to where it stands, so that names inside are looked up
        // through the enclosing blocks while parsing.
        region->m_parent = block;
        holdReference(branch->m_defBlock, region.get());
        parseBlock(region);
        // A "}" that closes a block opened before the directive is kept,
        // and the region goes on: "}" after "}" closes the blocks that
        // regions before opened one in another ("namespace a {" and
        // "namespace b {" each in an "#ifdef").
        while (!m_pendingEnd && region->m_endState != kEndedOpen) {
            region->add(made<BlockEndC>(m_dictionary));
            parseBlock(region);
        }
        region->compact();
        if (m_pendingEnd) {
            SmartObject<Object> pending = m_pendingEnd;
            if (auto* next = asKind<PreprocessorC>(pending.get())) handleConditionalDirective(next, block);
        }
        return false;
    }
    if (asKind<EndifPre>(directive) && m_pendingEnd) {
        m_pendingEnd = nullptr;
        block->add(directive);
    }
    return false;
}

namespace {

// A branch's code ends in a block left open for the code after "#endif"
// ("extern "C" {" before it). A region left open counts in the first
// branch alone: in a later one the writer takes it for none.
bool endsInOpenBlock(ObjectBlockPre* region, bool firstBranch) {
    int count = region ? region->getChildCount() : 0;
    if (count == 0 || asKind<BlockEndC>(region->getChild(0))) return false;
    auto* open = asKind<ObjectBlock>(region->getChild(count - 1));
    if (!open || open->m_endState != TextParser::kEndedOpen) return false;
    return firstBranch || !asKind<ObjectBlockPre>(open);
}

// How many blocks a branch that ends in an open one leaves open, one
// inside another.
int openedOneInAnother(ObjectBlockPre* region) {
    auto* open = asKind<ObjectBlock>(region->getChild(region->getChildCount() - 1));
    return 1 + static_cast<int>(blocksOpenWithin(open).size());
}

// How many blocks a branch of the region leaves open for the code after
// its "#endif" to fill, one inside another: "#ifdef __cplusplus extern
// "C" { #endif" leaves one, "namespace n {" in the "#else" of "#ifndef"
// one, "namespace n { extern "C" {" two; 0 when no branch does.
int blocksLeftOpen(BlockIfPre* conditional) {
    int most = 0;
    bool firstBranch = true;
    for (int i = 0; i < conditional->getChildCount(); ++i) {
        auto* branch = asKind<ConditionalPre>(conditional->getChild(i));
        if (!branch) continue;
        if (endsInOpenBlock(branch->m_defBlock, firstBranch)) most = std::max(most, openedOneInAnother(branch->m_defBlock));
        firstBranch = false;
    }
    return most;
}

// How many blocks opened before its "#if" a branch of the region closes
// ("#ifndef __cplusplus ... #else } #endif"): the "}" of the branch that
// ends with one and has most; 0 when none does.
int blocksClosedBefore(BlockIfPre* conditional) {
    int most = 0;
    for (int i = 0; i < conditional->getChildCount(); ++i) {
        auto* branch = asKind<ConditionalPre>(conditional->getChild(i));
        ObjectBlockPre* region = branch ? branch->m_defBlock : nullptr;
        int count = region ? region->getChildCount() : 0;
        if (count == 0 || !asKind<BlockEndC>(region->getChild(count - 1))) continue;
        int closed = 0;
        for (int j = 0; j < count; ++j) closed += asKind<BlockEndC>(region->getChild(j)) ? 1 : 0;
        most = std::max(most, closed);
    }
    return most;
}

}  // namespace

SmartObject<BlockIfPre> ParserMainC::parseIfBlock(IfPre* ifPre) {
    SmartObject<BlockIfPre> conditional = made<BlockIfPre>(m_dictionary);
    conditional->m_parent = m_block.get();
    conditional->m_lineFirst = m_statementLine;
    handleConditionalDirective(ifPre, conditional);
    if (int open = blocksLeftOpen(conditional); open > 0 && !m_pendingEnd) {
        // "#if A void f(int a) { #else void f() { #endif" and the shared
        // body: the code after "#endif" belongs to the open construct.
        m_endedByRegion = nullptr;
        parseBlock(conditional);
        closeOpenedInside(conditional, open);
        // Closed by a later region ("#ifdef __cplusplus extern "C" { #endif
        // ... #ifdef __cplusplus } #endif"), the construct is whole: the
        // region around it ends at its own "#endif", not at the file's end.
        bool closed = m_endedByRegion == conditional.get();
        if (closed) conditional->m_endState = 0;
        m_endedByRegion = nullptr;
        // That region's next "}" closes the construct around this one.
        if (closed && m_regionClosesLeft > 0 && asKind<BlockIfPre>(m_block.get())) {
            --m_regionClosesLeft;
            return endBlockByRegion(conditional);
        }
        m_regionClosesLeft = 0;
        return conditional;
    }
    int closes = blocksClosedBefore(conditional);
    if (closes > 0 && m_block.get() != m_root.get() && m_block) {
        // The region closed a block opened before the "#if": that block
        // ends here.
        m_regionClosesLeft = asKind<BlockIfPre>(m_block.get()) ? closes - 1 : 0;
        return endBlockByRegion(conditional);
    }
    return conditional;
}

// Blocks the region left open one inside another, each closed by a "}"
// after its "#endif" ("namespace n { extern "C" { #endif ... } }"): each
// "}" is kept where it stands, and the code between fills the region.
void ParserMainC::closeOpenedInside(BlockIfPre* conditional, int open) {
    auto endedByBrace = [&] { return m_endedByRegion != conditional && !m_pendingEnd && conditional->m_endState != kEndedOpen; };
    for (int left = open - 1; left > 0 && endedByBrace(); --left) {
        conditional->add(made<BlockEndC>(m_dictionary));
        parseBlock(conditional);
        if (left == 1 && endedByBrace()) conditional->add(made<BlockEndC>(m_dictionary));
    }
}

// The region ends the block being filled, which holds it last.
SmartObject<BlockIfPre> ParserMainC::endBlockByRegion(BlockIfPre* conditional) {
    m_block->add(conditional);
    m_endedByRegion = m_block.get();
    return SmartObject<BlockIfPre>();
}

// ---------------------------------------------------------------------------
// Enums


// "enum [name] { ... }"; a Java enum whose constants are followed by
// members is a class body, kept whole as its tokens.
// A Java enumeration's modifiers ("public static") are kept with it.
SmartObject<Object> ParserMainC::parseEnumDeclaration(const Token& keyword, const Token& modifiers) {
    if (!isCppDialect()) {
        int read = 0;
        Token t = nextToken();
        if (t.isValid()) ++read;
        if (isNameToken(t)) {
            t = nextToken();
            if (t.isValid()) ++read;
        }
        // "enum E implements I { ... }": the enumeration model has no
        // interfaces either.
        bool implements = false;
        while (t.isValid() && !t.isOperator(OperatorId::kOpenBrace) && !t.isOperator(OperatorId::kSemicolon)) {
            implements = true;
            t = nextToken();
            if (t.isValid()) ++read;
        }
        bool members = t.isOperator(OperatorId::kOpenBrace) && (implements || bodyHasMembers());
        backUp(read);
        if (members) return keepBracedDeclaration(m_buffer ? m_buffer->m_mark : 0);
    }
    SmartObject<EnumC> enumeration = createEnum(false, keyword);
    if (!isCppDialect()) enumeration->m_modifiers = modifiers;
    return SmartObject<Object>(enumeration.get());
}

SmartObject<EnumC> ParserMainC::createEnum(bool typedefForm, const Token& keyword) {
    SmartObject<EnumC> enumeration = made<EnumC>(m_dictionary);
    parseEnum(enumeration, typedefForm, keyword);
    return enumeration;
}

// "enum [name] { A, B = 2 } [declarator]". A declarator after the body is
// given back as "enum name declarator", so that its declaration follows;
// an enum without a name is named after it. Java has no declarator there.
bool ParserMainC::parseEnum(EnumC* enumeration, bool typedefForm, const Token& keyword) {
    Token t = nextToken();
    if (isNameToken(t)) {
        (typedefForm ? enumeration->m_tag : enumeration->m_name) = t;
        t = nextToken();
    }
    if (!t.isOperator(OperatorId::kOpenBrace)) {
        if (t.isOperator(OperatorId::kSemicolon)) return true;
        if (t.isValid()) backUp(1);
        return false;
    }
    if (!parseEnumValues(enumeration)) return true;
    t = nextToken();
    if (t.isOperator(OperatorId::kSemicolon) || !t.isValid()) return true;
    // A Java enum declares no variable after its body: what follows is the
    // next member ("volatile" is a name in Java's dictionary).
    if (!isNameToken(t) || !isCppDialect()) {
        backUp(1);
        return true;
    }
    if (typedefForm) {
        enumeration->m_name = t;
        enumeration->m_typedefForm = true;
        Token after = nextToken();
        if (after.isValid() && !after.isOperator(OperatorId::kSemicolon)) backUp(2);
        return true;
    }
    if (!enumeration->m_name.isValid())
        enumeration->m_name = m_dictionary->getToken(m_dictionary->toString(t) + String("_Enum"));
    // Read next as "enum name t".
    pushBackToken(t);
    pushBackToken(enumeration->m_name);
    pushBackToken(keyword.isValid() ? keyword : Token(KeywordId::kEnum, tokenKeyword));
    return true;
}

// After "enum": "{" or a name and "{" come next. Reads nothing.
bool ParserMainC::enumBodyFollows() {
    Token t = nextToken();
    int read = t.isValid() ? 1 : 0;
    if (isNameToken(t)) {
        t = nextToken();
        if (t.isValid()) ++read;
    }
    backUp(read);
    return t.isOperator(OperatorId::kOpenBrace);
}

// Standing just inside a body's "{": whether a ";" ends its first part, as
// in a Java enum whose constants are followed by members. Reads nothing.
bool ParserMainC::bodyHasMembers() {
    int read = 0;
    int depth = 1;
    bool members = false;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        ++read;
        if (t.isOperator(OperatorId::kOpenBrace)) {
            ++depth;
        } else if (t.isOperator(OperatorId::kCloseBrace)) {
            if (--depth == 0) break;
        } else if (depth == 1 && t.isOperator(OperatorId::kSemicolon)) {
            members = true;
            break;
        }
    }
    backUp(read);
    return members;
}

// The declaration from start through its braced body (and a ";" after it)
// kept as tokens.
SmartObject<Object> ParserMainC::keepBracedDeclaration(int start) {
    if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    int depth = 0;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        tokens->add(t);
        if (t.isOperator(OperatorId::kOpenBrace)) ++depth;
        if (t.isOperator(OperatorId::kCloseBrace) && --depth <= 0) break;
    }
    skipSemicolon();
    SmartObject<UnknownExpressionC> statement = made<UnknownExpressionC>(m_dictionary);
    statement->setTokens(m_dictionary, tokens.get());
    return SmartObject<Object>(statement.get());
}

// The values up to the closing "}"; false when the tokens ended first.
// Other tokens are stepped over, a braced run as a whole, so that a body
// of members never ends the enum early.
bool ParserMainC::parseEnumValues(EnumC* enumeration) {
    Token pending;
    // A directive among the values is kept where it stands: a "#define"
    // between "=" and the value may decide what the value reads.
    auto keepDirective = [&](const Token& keyword, int place) {
        SmartObject<PreprocessorC> directive;
        {
            ParserPre pre(*this);
            directive = pre.parseDirective(keyword);
        }
        enumeration->addDirective(place, directive);
    };
    auto isDirective = [](const Token& t) { return t.isPreKeyword() || t.isPreString(); };
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (isDirective(t)) {
            keepDirective(t, 2 * enumeration->getValueCount() + (pending.isValid() ? 2 : 0));
        } else if (t.isIdentifier()) {
            pending = t;
        } else if (pending.isValid() && isParenthesesToken(t)) {
            // "M(A)": a macro whose expansion names the enumerator.
            pending = makeGroup(pending, t, tokenGroupName);
        } else if (t.isOperator(OperatorId::kComma)) {
            if (pending.isValid()) enumeration->addValue(pending, nullptr);
            pending = Token();
        } else if (t.isOperator(OperatorId::kAssign)) {
            for (Token next = nextToken(); next.isValid(); next = nextToken()) {
                if (!isDirective(next)) {
                    backUp(1);
                    break;
                }
                keepDirective(next, 2 * enumeration->getValueCount() + 1);
            }
            ParserExpressionC expressions(*this);
            SmartObject<ExpressionC> value = expressions.parseExpression();
            if (pending.isValid()) enumeration->addValue(pending, value);
            pending = Token();
        } else if (t.isOperator(OperatorId::kCloseBrace)) {
            if (pending.isValid()) enumeration->addValue(pending, nullptr);
            return true;
        } else if (t.isOperator(OperatorId::kOpenBrace)) {
            SmartObject<TokenArray> skipped = makeObject<TokenArray>();
            if (!readBalanced(OperatorId::kOpenBrace, OperatorId::kCloseBrace, skipped)) return false;
        }
    }
    return false;
}

