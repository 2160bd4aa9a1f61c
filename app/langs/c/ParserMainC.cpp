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
    if (t.isKeyword(KeywordId::kBreak) || t.isKeyword(KeywordId::kContinue)) {
        skipSemicolon();
        if (t.isKeyword(KeywordId::kBreak)) return SmartObject<Object>(made<BreakStatementC>(m_dictionary).get());
        return SmartObject<Object>(made<ContinueStatementC>(m_dictionary).get());
    }
    if (t.isKeyword(KeywordId::kNamespace)) return parseNamespace();
    if (t.isKeyword(KeywordId::kPackage) || t.isKeyword(KeywordId::kImport)) return parseNameStatement(t);
    if (t.isKeyword(KeywordId::kTypedef)) return parseTypedef(t);
    if (t.isKeyword(KeywordId::kUsing)) return tokensUpToSemicolon(t);
    return parseDeclarationOrExpression(t);
}

// Kept as its tokens up to the ";" outside braces.
SmartObject<Object> ParserMainC::tokensUpToSemicolon(const Token& first) {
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
    if (isClassKeyword(first) && !first.isKeyword(KeywordId::kEnum)) {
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

void ParserMainC::parseControlledBody(ConditionalC* conditional) {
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
    SmartObject<Object> statement = parseStatement(t);
    if (statement && !BlockEndC::s_class.isKindOf(statement.get())) conditional->add(statement);
    popBlock();
}

static SmartObject<ExpressionC> conditionOf(ParserMainC& parser, const Token& group) {
    ParserExpressionC expressions(parser);
    return expressions.expressionFromToken(group);
}

SmartObject<Object> ParserMainC::parseFor() {
    SmartObject<ForLoopC> loop = made<ForLoopC>(m_dictionary);
    Token group = nextToken();
    TokenArray* tokens = group.isGroupType(tokenParenthesis) ? group.getTokenGroup() : nullptr;
    if (!tokens) {
        if (group.isValid() && !group.isOperator(OperatorId::kParens)) backUp(1);
        parseControlledBody(loop);
        return SmartObject<Object>(loop.get());
    }
    SmartObject<TokenArray> parts[3] = {makeObject<TokenArray>(), makeObject<TokenArray>(), makeObject<TokenArray>()};
    int part = 0;
    for (int i = 0; i < tokens->size(); i++) {
        if (tokens->at(i).isOperator(OperatorId::kSemicolon) && part < 2) ++part;
        else parts[part]->add(tokens->at(i));
    }
    if (parts[0]->size() > 0) {
        ParserMainC init(*this, parts[0]);
        init.pushBlock(loop);
        SmartObject<Object> statement = init.parseObject();
        if (statement) loop->setInitStatement(statement);
    }
    if (parts[1]->size() > 0) {
        ParserExpressionC expressions(*this, parts[1]);
        SmartObject<ExpressionC> condition = expressions.parseExpression();
        if (condition) holdReference(loop->m_condition, condition.get());
    }
    if (parts[2]->size() > 0) {
        ParserExpressionC expressions(*this, parts[2]);
        SmartObject<ExpressionC> step = expressions.parseExpressionList();
        if (step) holdReference(loop->m_endExpression, step.get());
    }
    parseControlledBody(loop);
    return SmartObject<Object>(loop.get());
}

SmartObject<Object> ParserMainC::parseCatch() {
    SmartObject<CatchC> handler = made<CatchC>(m_dictionary);
    Token group = nextToken();
    if (TokenArray* tokens = group.isGroupType(tokenParenthesis) ? group.getTokenGroup() : nullptr) {
        if (tokens->size() >= 2) {
            SmartObject<TokenArray> prefix = makeObject<TokenArray>();
            for (int i = 0; i + 1 < tokens->size(); i++) prefix->add(tokens->get(i));
            Token prefixToken = prefix->size() == 1 ? prefix->get(0) : m_dictionary->addTokenGroup(prefix, 0);
            ParserVariableC variables(*this);
            variables.parseVariable(prefixToken, tokens->getLast(), Token(OperatorId::kSemicolon, tokenOperator));
            if (variables.lastVariable()) handler->setVariable(variables.lastVariable());
        }
    } else if (group.isValid() && !group.isOperator(OperatorId::kParens)) {
        backUp(1);
    }
    parseControlledBody(handler);
    return SmartObject<Object>(handler.get());
}

SmartObject<Object> ParserMainC::parseControl(const Token& keyword) {
    SmartObject<ConditionalC> conditional;
    if (keyword.isKeyword(KeywordId::kFor)) return parseFor();
    if (keyword.isKeyword(KeywordId::kCatch)) return parseCatch();
    if (isCaseLabel(keyword)) {
        SmartObject<SwitchCaseC> label;
        if (keyword.isKeyword(KeywordId::kDefault)) {
            label = made<DefaultCaseC>(m_dictionary).get();
            skipSemicolon();
            Token colon = nextToken();
            if (colon.isValid() && !colon.isOperator(OperatorId::kColon)) backUp(1);
        } else {
            label = made<SwitchCaseC>(m_dictionary);
            ParserExpressionC expressions(*this);
            SmartObject<ExpressionC> value = expressions.parseExpression(Token(OperatorId::kColon, tokenOperator));
            if (value) holdReference(label->m_condition, value.get());
        }
        label->m_parent = m_block.get();
        parseBlock(label);
        return SmartObject<Object>(label.get());
    }
    if (keyword.isKeyword(KeywordId::kElse)) {
        if (peekToken().isKeyword(KeywordId::kIf)) {
            nextToken();
            conditional = made<ElseIfConditionalC>(m_dictionary).get();
        } else {
            conditional = made<ElseConditionalC>(m_dictionary).get();
            parseControlledBody(conditional);
            return SmartObject<Object>(conditional.get());
        }
    } else if (keyword.isKeyword(KeywordId::kIf)) {
        conditional = made<IfConditionalC>(m_dictionary).get();
    } else if (keyword.isKeyword(KeywordId::kWhile)) {
        conditional = made<WhileLoopC>(m_dictionary).get();
    } else if (keyword.isKeyword(KeywordId::kSwitch)) {
        conditional = made<SwitchC>(m_dictionary).get();
    } else if (keyword.isKeyword(KeywordId::kDo)) {
        conditional = made<DoLoopC>(m_dictionary).get();
        parseControlledBody(conditional);
        if (peekToken().isKeyword(KeywordId::kWhile)) {
            nextToken();
            SmartObject<ExpressionC> condition = conditionOf(*this, nextToken());
            if (condition) holdReference(conditional->m_condition, condition.get());
            skipSemicolon();
        }
        return SmartObject<Object>(conditional.get());
    } else if (keyword.isKeyword(KeywordId::kTry)) {
        conditional = made<TryC>(m_dictionary).get();
        parseControlledBody(conditional);
        return SmartObject<Object>(conditional.get());
    } else if (keyword.isKeyword(KeywordId::kFinally)) {
        conditional = made<FinallyC>(m_dictionary).get();
        parseControlledBody(conditional);
        return SmartObject<Object>(conditional.get());
    } else if (keyword.isKeyword(KeywordId::kGoto)) {
        SmartObject<GotoStatementC> jump = made<GotoStatementC>(m_dictionary);
        jump->m_label = nextToken();
        skipSemicolon();
        return SmartObject<Object>(jump.get());
    } else {
        return parseDeclarationOrExpression(keyword);
    }
    Token group = nextToken();
    if (group.isParenthesis()) {
        SmartObject<ExpressionC> condition = conditionOf(*this, group);
        if (condition) holdReference(conditional->m_condition, condition.get());
    } else if (group.isValid()) {
        backUp(1);
    }
    parseControlledBody(conditional);
    return SmartObject<Object>(conditional.get());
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
        interface->copyFromClass(cls);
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

// A statement that no rule reads still takes its first token, so that
// parsing always moves on.
SmartObject<Object> ParserMainC::expressionStatementFrom(int start) {
    if (m_buffer && m_buffer->m_position > start) backUp(m_buffer->m_position - start);
    SmartObject<ObjectTokenized> statement = parseExpressionStatement();
    if (!m_buffer || m_buffer->m_position > start) return SmartObject<Object>(statement.get());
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
    for (; t.isValid() && isDeclarationWord(t); t = nextToken()) {
        if (classAt < 0 && isClassKeyword(t)) classAt = words->size();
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
