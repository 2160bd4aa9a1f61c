#include "langs/c/ParserMainC.h"

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserConditionalC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMethodC.h"
#include "langs/c/ParserPre.h"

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

// "enum" and "using" are keywords of the C++ and C# dictionaries only where
// the language had them first; newer Java, C# and C++ read them as words.
bool isWord(const ParserC& parser, const Token& t, int id, const char* text) {
    if (t.isKeyword(id)) return true;
    return t.isIdentifier() && parser.m_dictionary && parser.m_dictionary->toString(t).equals(String(text));
}

// The block of one branch of a conditional directive.
bool isRegion(Object* block) {
    return ObjectBlockPre::s_class.isKindOf(block) && !DefineBlockPre::s_class.isKindOf(block) &&
           !BlockIfPre::s_class.isKindOf(block);
}

}  // namespace

SmartObject<Object> ParserMainC::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    file->setDictionary(m_dictionary);
    file->setName(m_name);
    m_root = file.get();
    m_pool = file->getObjectPool();
    runWithParserStack([&] {
        parseDocument(file);
        resolveUnresolved();
    });
    file->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(file.get());
}

bool ParserMainC::addObject(Object* object) {
    if (!object) return false;
    if (BlockEndC::s_class.isKindOf(object)) return m_block.get() != m_root.get();
    if (m_block) m_block->add(object);
    // Names used before their class was complete can be bound now.
    if (ClassC::s_class.isKindOf(object)) resolveUnresolved();
    return false;
}

bool ParserMainC::isDeclarationContext() const {
    Object* block = m_block.get();
    return !block || ObjectFileBlock::s_class.isKindOf(block) || NamespaceC::s_class.isKindOf(block) && !MethodC::s_class.isKindOf(block) ||
           ObjectBlockPre::s_class.isKindOf(block);
}

SmartObject<Object> ParserMainC::parseObject() {
    ParseDepthGuard guard;
    commitTokens();
    Token t = nextToken();
    if (!t.isValid()) return SmartObject<Object>();
    if (asKind<SwitchCaseC>(m_block.get()) &&
        (isCaseLabel(t) || t.isOperator(OperatorId::kCloseBrace))) {
        backUp(1);
        return SmartObject<Object>();
    }
    if (t.isOperator(OperatorId::kCloseBrace)) {
        // A stray "}" at file level is dropped; parsing goes on.
        if (m_block.get() == m_root.get()) return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
        return SmartObject<Object>(made<BlockEndC>(m_dictionary).get());
    }
    return parseStatement(t);
}

void ParserMainC::skipSemicolon() {
    Token t = nextToken();
    if (t.isValid() && !t.isOperator(OperatorId::kSemicolon)) backUp(1);
}

SmartObject<Object> ParserMainC::parseStatement(const Token& t) {
    if (t.isOperator(OperatorId::kSemicolon)) return SmartObject<Object>(made<EmptyStatementC>(m_dictionary).get());
    if (t.isOperator(OperatorId::kOpenBrace)) {
        SmartObject<StatementsBlockC> block = made<StatementsBlockC>(m_dictionary);
        block->m_parent = m_block.get();
        parseBlock(block);
        return SmartObject<Object>(block.get());
    }
    if ((t.isPreKeyword() || t.isPreString()) && isRegion(m_block.get())) {
        SmartObject<Object> directive = parsePreprocessor(t);
        if (asKind<ElsePre>(directive.get()) || asKind<EndifPre>(directive.get())) {
            m_pendingEnd = directive;
            return SmartObject<Object>();
        }
        return directive;
    }
    if (t.isPreKeyword() || t.isPreString()) return parsePreprocessor(t);
    if (isCSharpDialect() && t.isGroupType(tokenSquareBrackets)) return tokenArrayOf(t);
    if (!isCppDialect() && isWord(*this, t, -1, "@") && isNameToken(peekToken())) return parseAnnotation(t);
    if (t.isKeyword(KeywordId::kAsm) && peekToken().isOperator(OperatorId::kOpenBrace)) {
        ParserAsmC assembler(*this);
        Token open = nextToken();
        SmartObject<AsmBlockC> block = assembler.readAsmBlock(open);
        return SmartObject<Object>(block.get());
    }
    if (isAccessKeyword(t) && peekToken().isOperator(OperatorId::kColon)) {
        nextToken();
        SmartObject<ScopeStatementC> scope = made<ScopeStatementC>(m_dictionary);
        scope->m_keyword = t;
        return SmartObject<Object>(scope.get());
    }
    if (isControlKeyword(t) || isCaseLabel(t) || t.isKeyword(KeywordId::kElse) || t.isKeyword(KeywordId::kCatch) ||
        t.isKeyword(KeywordId::kFinally))
        return parseControl(t);
    if (t.isKeyword(KeywordId::kReturn) || t.isKeyword(KeywordId::kThrow) || t.isKeyword(KeywordId::kDelete))
        return parseKeywordExpression(t);
    if (t.isKeyword(KeywordId::kGoto)) return parseControl(t);
    if (t.isKeyword(KeywordId::kBreak) || t.isKeyword(KeywordId::kContinue)) {
        skipSemicolon();
        if (t.isKeyword(KeywordId::kBreak)) return SmartObject<Object>(made<BreakStatementC>(m_dictionary).get());
        return SmartObject<Object>(made<ContinueStatementC>(m_dictionary).get());
    }
    if (t.isKeyword(KeywordId::kNamespace)) return parseNamespace();
    if (t.isKeyword(KeywordId::kPackage) || t.isKeyword(KeywordId::kImport)) return parseNameStatement(t);
    if (t.isKeyword(KeywordId::kTypedef)) return parseTypedef(t);
    if (isWord(*this, t, KeywordId::kUsing, "using") && !peekToken().isOperator(OperatorId::kAssign) &&
        !peekToken().isOperator(OperatorId::kSemicolon))
        return parseUsing(t);
    return parseDeclarationOrExpression(t);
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

// "typedef TYPE name, *pointer;": one typedef per declarator, a pointer
// declarator one level deeper; a structure or union defined in place is
// added before them, named after the first declarator when it has no name.
SmartObject<Object> ParserMainC::parseTypedef(const Token& keyword) {
    int start = m_buffer ? m_buffer->m_position : 0;
    Token first = nextToken();
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    SmartObject<ClassC> defined;
    // "typedef enum [tag] { ... } Name;" defines the enum; an elaborated
    // "typedef enum tag Name;" is a typedef like any other.
    if (first.isKeyword(KeywordId::kEnum) && enumBodyFollows()) return SmartObject<Object>(createEnum(true).get());
    if (isClassKeyword(first)) {
        Token templ;
        defined = parseClass(templ, keyword, first);
        if (!defined) return tokensUpToSemicolon(nextToken());
        auto* structure = asKind<StructC>(defined.get());
        Token tag = structure && structure->m_tag.isValid() ? structure->m_tag : defined->m_name;
        type->m_type = tag;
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
        backUp(1);
        words->removeLast();
        ParserDataTypeC types(*this, words);
        types.parseDataType(true);
        if (SmartObject<DataTypeC> parsed = types.createDataType()) type = parsed;
    }
    SmartObject<StatementC> last;
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        int pointers = 0;
        for (; t.isOperator(OperatorId::kStar); t = nextToken()) ++pointers;
        if (!isNameToken(t)) {
            if (t.isValid() && !t.isOperator(OperatorId::kSemicolon)) backUp(1);
            break;
        }
        if (defined && !defined->m_name.isValid()) defined->m_name = t;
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
    return SmartObject<Object>(last.get());
}

SmartObject<Object> ParserMainC::parseNameStatement(const Token& keyword) {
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
    Token arguments = peekToken();
    if (arguments.isParenthesis() || arguments.isOperator(OperatorId::kParens)) tokens->add(nextToken());
    return tokenArrayOf(m_dictionary->addTokenGroup(tokens, 0));
}

SmartObject<Object> ParserMainC::parseNamespace() {
    SmartObject<NamespaceC> ns = made<NamespaceC>(m_dictionary);
    Token t = nextToken();
    if (isNameToken(t)) {
        ns->m_name = t;
        t = nextToken();
    }
    if (!t.isOperator(OperatorId::kOpenBrace)) {
        if (t.isValid()) backUp(1);
        return SmartObject<Object>(ns.get());
    }
    ns->m_declarationOnly = 0;
    ns->m_parent = m_block.get();
    parseBlock(ns);
    return SmartObject<Object>(ns.get());
}

// A conditional directive opens a region that holds every branch: each
// branch is parsed into its directive's block until the next "#elif",
// "#else" or "#endif", which the branch's parse leaves in the pending slot.
SmartObject<Object> ParserMainC::parsePreprocessor(const Token& keyword) {
    SmartObject<PreprocessorC> directive;
    {
        ParserPre pre(*this);
        directive = pre.parseDirective(keyword);
    }
    if (!asKind<IfPre>(directive.get())) return SmartObject<Object>(directive.get());
    SmartObject<BlockIfPre> region = made<BlockIfPre>(m_dictionary);
    // Linked to where it will stand from the start, so that names inside
    // are looked up through the enclosing blocks while parsing.
    region->m_parent = m_block.get();
    region->add(directive);
    for (auto* branch = static_cast<ConditionalPre*>(directive.get()); branch;) {
        SmartObject<ObjectBlockPre> statements = made<ObjectBlockPre>(m_dictionary);
        holdReference(branch->m_defBlock, statements.get());
        statements->m_parent = region.get();
        m_pendingEnd = nullptr;
        parseBlock(statements);
        SmartObject<Object> end = m_pendingEnd;
        m_pendingEnd = nullptr;
        if (!end) break;
        region->add(end);
        branch = asKind<ElsePre>(end.get());
    }
    return SmartObject<Object>(region.get());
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
// Control flow

void ParserMainC::parseConditionalBody(ConditionalC* conditional) {
    if (!conditional->m_parent) conditional->m_parent = m_block.get();
    Token t = nextToken();
    if (t.isOperator(OperatorId::kOpenBrace)) {
        parseBlock(conditional);
        return;
    }
    if (!t.isValid()) return;
    if (t.isOperator(OperatorId::kCloseBrace)) {
        backUp(1);
        return;
    }
    pushBlock(conditional);
    // The body statement is a statement of its own: its first token is
    // where a re-read of it starts.
    backUp(1);
    m_buffer->m_mark = m_buffer->m_position;
    t = nextToken();
    SmartObject<Object> statement = parseStatement(t);
    if (statement && !BlockEndC::s_class.isKindOf(statement.get())) conditional->add(statement);
    popBlock();
}

// The head is read by the control-flow helper; the body follows here: a
// "case" label holds the statements up to the next label, a "do" body is
// followed by its "while (condition);".
SmartObject<Object> ParserMainC::parseControl(const Token& keyword) {
    if (keyword.isKeyword(KeywordId::kGoto)) {
        SmartObject<GotoStatementC> jump = made<GotoStatementC>(m_dictionary);
        jump->m_label = nextToken();
        skipSemicolon();
        return SmartObject<Object>(jump.get());
    }
    backUp(1);
    SmartObject<ConditionalC> conditional;
    {
        ParserConditionalC heads(*this);
        conditional = heads.parseConditional();
    }
    if (!conditional) return parseDeclarationOrExpression(nextToken());
    if (auto* label = asKind<SwitchCaseC>(conditional.get())) {
        label->m_parent = m_block.get();
        parseBlock(label);
        return SmartObject<Object>(label);
    }
    parseConditionalBody(conditional);
    if (asKind<DoLoopC>(conditional.get()) && peekToken().isKeyword(KeywordId::kWhile)) {
        nextToken();
        ParserConditionalC heads(*this);
        heads.readCondition(conditional);
        skipSemicolon();
    }
    return SmartObject<Object>(conditional.get());
}

// ---------------------------------------------------------------------------
// Enums

SmartObject<EnumC> ParserMainC::createEnum(bool typedefForm, const Token& keyword) {
    SmartObject<EnumC> enumeration = made<EnumC>(m_dictionary);
    parseEnum(enumeration, typedefForm, keyword);
    return enumeration;
}

// "enum [name] { A, B = 2 } [declarator]". A declarator after the body is
// given back as "enum name declarator", so that its declaration follows;
// an enum without a name is named after it.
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
    if (!isNameToken(t)) {
        backUp(1);
        return true;
    }
    if (typedefForm) {
        enumeration->m_name = t;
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
    for (Token t = nextToken(); t.isValid(); t = nextToken()) {
        if (t.isIdentifier()) {
            pending = t;
        } else if (t.isOperator(OperatorId::kComma)) {
            if (pending.isValid()) enumeration->addValue(pending, nullptr);
            pending = Token();
        } else if (t.isOperator(OperatorId::kAssign)) {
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

// ---------------------------------------------------------------------------
// Declarations

SmartObject<ClassC> ParserMainC::parseClass(Token& templ, const Token& prefix, const Token& keyword) {
    ParserClassC classes(*this);
    SmartObject<ClassC> cls = classes.buildClass(templ, prefix, keyword);
    if (!cls) return cls;
    if (peekToken().isOperator(OperatorId::kOpenBrace)) {
        nextToken();
        cls->m_declarationOnly = 0;
        cls->m_parent = m_block.get();
        parseBlock(cls);
    }
    // In C++ a class of abstract methods alone is an interface.
    if (isCppDialect() && cls->getClass() == &ClassC::s_class && !cls->m_declarationOnly &&
        cls->getChildCount() > 0 && cls->isAbstractInterface()) {
        SmartObject<InterfaceC> interface = made<InterfaceC>(m_dictionary);
        interface->m_parent = cls->m_parent;
        interface->copyFromClass(cls);
        // Names recorded inside the class are looked up in the interface.
        holdForRecords(interface);
        getPool()->replaceUnresolvedBlock(cls, interface);
        return SmartObject<ClassC>(interface.get());
    }
    return cls;
}

void ParserMainC::addClassToContainer(ClassC* cls) {
    if (m_block) m_block->add(cls);
    resolveUnresolved();
}

SmartObject<Object> ParserMainC::parseMethod(Token& templ, const Token& prefix, const Token& name, const Token& params) {
    ParserMethodC methods(*this);
    SmartObject<MethodC> method = methods.buildMethod(templ, prefix, name, params);
    if (peekToken().isOperator(OperatorId::kOpenBrace)) {
        nextToken();
        method->m_declarationOnly = 0;
        method->m_parent = m_block.get();
        parseBlock(method);
    }
    // "void A::f() {}" is also a member of the file's class A.
    auto* owner = asKind<ClassC>(method->m_namespace);
    if (owner && owner != m_block.get() && !method->m_declarationOnly) {
        Object* parent = method->m_parent;
        owner->add(method);
        method->m_parent = parent;
    }
    return SmartObject<Object>(method.get());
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
    SmartObject<ObjectTokenized> statement = parseExpressionStatement();
    if (m_buffer->m_position > start) return SmartObject<Object>(statement.get());
    Token t = nextToken();
    if (t.isPreKeyword() || t.isPreString()) return parsePreprocessor(t);
    SmartObject<UnknownExpressionC> unknown = made<UnknownExpressionC>(m_dictionary);
    unknown->setTokens(m_dictionary, t);
    return SmartObject<Object>(unknown.get());
}

SmartObject<Object> ParserMainC::parseDeclarationOrExpression(const Token& first) {
    int start = m_buffer ? m_buffer->m_position - 1 : 0;
    SmartObject<TokenArray> words = makeObject<TokenArray>();
    Token templ;
    Token t = first;
    if (first.isGroupType(tokenTemplate)) {
        templ = first;
        t = nextToken();
        start = m_buffer ? m_buffer->m_position - 1 : 0;
    }
    int classAt = -1;
    int enumAt = -1;
    for (; t.isValid() && isDeclarationWord(t); t = nextToken()) {
        if (enumAt < 0 && classAt < 0 && isWord(*this, t, KeywordId::kEnum, "enum")) enumAt = words->size();
        if (classAt < 0 && isClassKeyword(t) && !t.isKeyword(KeywordId::kEnum)) classAt = words->size();
        words->add(t);
    }
    Token terminator = t;
    int count = words->size();
    auto prefixOf = [&](int from, int to) {
        if (to - from <= 0) return Token();
        if (to - from == 1) return words->get(from);
        SmartObject<TokenArray> part = makeObject<TokenArray>();
        for (int i = from; i < to; i++) part->add(words->get(i));
        return m_dictionary->addTokenGroup(part, 0);
    };
    // An enum: its keyword with at most a name before the body or the end.
    if (enumAt >= 0 && count - enumAt <= 2 &&
        (terminator.isOperator(OperatorId::kOpenBrace) ||
         (terminator.isOperator(OperatorId::kSemicolon) && count - enumAt == 2))) {
        if (terminator.isOperator(OperatorId::kOpenBrace) && !isCppDialect() && bodyHasMembers())
            return keepBracedDeclaration(start);
        if (m_buffer) backUp(m_buffer->m_position - (start + 1 + enumAt));
        return SmartObject<Object>(createEnum(false, words->get(enumAt)).get());
    }
    // A class, structure or union: its keyword with at most a name before
    // the body, the base list or the end.
    if (classAt >= 0 && count - classAt <= 2 &&
        (terminator.isOperator(OperatorId::kOpenBrace) || terminator.isOperator(OperatorId::kColon) ||
         terminator.isKeyword(KeywordId::kExtends) || terminator.isKeyword(KeywordId::kImplements) ||
         (terminator.isOperator(OperatorId::kSemicolon) && count - classAt == 2))) {
        if (m_buffer) backUp(m_buffer->m_position - (start + 1 + classAt));
        Token keyword = words->get(classAt);
        SmartObject<ClassC> cls = parseClass(templ, prefixOf(0, classAt), keyword);
        if (!cls) return tokensUpToSemicolon(nextToken());
        // A forward declaration took its ";" with the header.
        if (m_buffer && m_buffer->previousToken().isOperator(OperatorId::kSemicolon))
            return SmartObject<Object>(cls.get());
        Token after = nextToken();
        if (after.isOperator(OperatorId::kSemicolon) || !after.isValid()) return SmartObject<Object>(cls.get());
        if (isNameToken(after)) {
            // "struct { int x; } pt;": the structure is named after the variable.
            if (!cls->m_name.isValid()) cls->setName(m_dictionary->toString(after) + String("_Struct"));
            addClassToContainer(cls);
            Token end = nextToken();
            ParserVariableC variables(*this);
            return variables.parseVariable(cls->m_name, after, end);
        }
        backUp(1);
        return SmartObject<Object>(cls.get());
    }
    Token name = count > 0 ? words->getLast() : Token();
    bool hasName = count >= 2 && isNameToken(name) && !isBasicTypeKeyword(name);
    if (terminator.isParenthesis() && (count >= 2 || (count == 1 && isDeclarationContext() && isNameToken(name) &&
                                                          templ.isValid()))) {
        if (hasName && (isDeclarationContext() || isParameterList(terminator))) {
            return parseMethod(templ, prefixOf(0, count - 1), name, terminator);
        }
        if (count == 1 && isNameToken(name)) return parseMethod(templ, Token(), name, terminator);
        if (hasName) {
            ParserVariableC variables(*this);
            return variables.parseVariable(prefixOf(0, count - 1), name, terminator);
        }
    }
    // A constructor or a call-like macro at declaration level: "Foo(int x);".
    if (count == 1 && isNameToken(name) && terminator.isParenthesis() && isDeclarationContext()) {
        Token after = peekToken();
        if (after.isOperator(OperatorId::kOpenBrace) || isMethodBodyStart(after) || isParameterList(terminator) ||
            terminator.isOperator(OperatorId::kParens))
            return parseMethod(templ, Token(), name, terminator);
        nextToken();
        if (!after.isOperator(OperatorId::kSemicolon) && after.isValid()) backUp(1);
        ParserExpressionC expressions(*this);
        return SmartObject<Object>(expressions.parseMacroCall(name, terminator).get());
    }
    if (hasName && (terminator.isOperator(OperatorId::kSemicolon) || terminator.isOperator(OperatorId::kComma) ||
                    isAssignmentOperator(terminator) || terminator.isOperator(OperatorId::kColon))) {
        ParserVariableC variables(*this);
        return variables.parseVariable(prefixOf(0, count - 1), name, terminator);
    }
    return expressionStatementFrom(start);
}
