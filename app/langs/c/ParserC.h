// The bases of the C, C++, Java and C# parsers. ParserC joins the flat
// token stream into names, bracket groups, template heads, operator and
// destructor names as tokens enter the look-ahead buffer, and answers the
// token tests every parser of the family asks. ParserHelperC adds the
// file's object pool and the lookups that bind names to what the file
// declares.
//
// Helpers are made on the caller's stack from the calling parser and share
// its stream, dictionary, root and current block; one made over a token
// array reads only those tokens. No parser of the family rejects input or
// throws: what it does not understand stays as tokens in the model.
// Recursion is bounded: past kMaxDepth nested constructs the rest of a
// construct is kept as tokens, statements braced or not nest at most
// TextParser::kMaxNesting deep (deeper ones follow in the enclosing
// block), and whole files are parsed on a thread with a stack large enough
// for both depths.
#pragma once

#include <functional>
#include <memory>
#include <unordered_set>

#include "codemodel/ObjectFileC.h"
#include "text/TextParser.h"

class TemplateArgumentsC;
class ClassC;
class DirectiveRegions;
enum class DirectiveWord;
class RawCodeIndex;
class MethodC;
class NamespaceC;
class VariableC;
class ResolveWorklist;

// Counts nested constructs of the parser family on this thread.
class ParseDepthGuard {
public:
    ParseDepthGuard();
    ~ParseDepthGuard();
    ParseDepthGuard(const ParseDepthGuard&) = delete;
    ParseDepthGuard& operator=(const ParseDepthGuard&) = delete;

    // Past the limit: the construct must not recurse further.
    bool tooDeep() const;
    static int depth();
};

// Runs the work on a thread whose stack holds the deepest parse the depth
// guard allows, and waits for it; runs it in place when no thread can be
// made.
void runWithParserStack(const std::function<void()>& work);

class ParserC : public BufferedTextParser {
    LARK_DECLARE_CLASS(ParserC)
public:
    static constexpr int kMaxDepth = 1000;

    ParserC() {}
    ParserC(const ParserC& parent)
        : BufferedTextParser(parent),
          m_directiveRegions(parent.directiveRegions()),
          m_rawCodeIndex(parent.rawCodeIndex()) {}
    ParserC& operator=(const ParserC&) = delete;
    ~ParserC() override {}

    Token translateToken(const Token& token) override;
    // Comments met while reading go into the current block where they
    // stand, so that no helper drops them.
    void createComment(const Token& token) override;

    Token readName(const Token& first);
    Token readPrefixedLiteral(const Token& prefix);
    Token readParentheses(const Token& open);
    DirectiveWord lastDirectiveWord(const Token& t) const;
    void unreadDirective();
    Token readSquareBrackets(const Token& open);
    bool readBalanced(int openId, int closeId, TokenArray* tokens);
    Token readTemplate(const Token& first);
    Token readOperatorName(const Token& operatorKeyword);
    Token readDestructorName(const Token& tilde);
    Token makeGroup(const Token& a, const Token& b, int groupType);
    bool readTemplateArguments(TemplateArgumentsC* arguments, const Token& templateGroup);

    bool isCppDialect() const;
    bool isCSharpDialect() const;
    bool isStatementStart(const Token& t, const Token& next) const;
    static bool isParameterList(const Token& group);

    static bool isBasicTypeKeyword(const Token& t);
    static bool isVariableModifier(const Token& t);
    static bool isAccessKeyword(const Token& t);
    static bool isControlKeyword(const Token& t);
    static bool isStatementKeyword(const Token& t);
    static bool isMethodModifier(const Token& t);
    static bool isClassModifier(const Token& t);
    static bool isClassKeyword(const Token& t);
    static bool isCaseLabel(const Token& t);
    static bool isThisReference(const Token& t);
    static bool isMethodBodyStart(const Token& t);
    static bool isArithmeticOperator(const Token& t);
    static bool isAssignmentOperator(const Token& t);
    static bool isComparisonOperator(const Token& t);
    static bool isUnaryOperator(const Token& t);
    static bool isMemberOperator(const Token& t);
    static bool isCallOperator(const Token& t);
    static bool isNameToken(const Token& t);
    static bool isParenthesesToken(const Token& t);
    static bool isBracketsToken(const Token& t);
    static bool isNumberToken(const Token& t);

protected:
    // The next significant token straight from the skipping reader, past
    // comments; the joiners read with it so that what they join is never
    // itself joined.
    Token rawNext();
    void rawUnread();
    // A name as joined inside a bracket run.
    static bool isJoinableName(const Token& t);
    bool templateLookAhead() const;
    static constexpr int kMaxGenericLength = 4096;
    // The last template look-ahead: started at a position of the raw
    // tokens, it passed only tokens that may stand in a template head up to
    // the token that decided it. A look-ahead from any position in between
    // passes the same tokens to the same decision, so "A<A<A<...", whose
    // look-aheads each run to the end, is decided once instead of once per
    // "<".
    struct TemplateScan {
        const TokenArray* tokens = nullptr;
        int32_t count = 0;
        int32_t from = 0;
        int32_t to = -1;
        bool answer = false;
    };
    mutable TemplateScan m_templateScan;
    // Where a Java generic look-ahead from a position ran out of room: from
    // it to quietEnd the raw tokens neither close an angle nor end a generic
    // ("A<A<A<..." nested past the look-ahead's length). A look-ahead that
    // starts at least the length before quietEnd meets only such tokens and
    // runs out the same way.
    struct GenericScan {
        const TokenArray* tokens = nullptr;
        int32_t count = 0;
        int32_t from = 0;
        int32_t quietEnd = -1;
    };
    mutable GenericScan m_genericScan;
    bool genericRunsOut(const TokenArray* tokens, int32_t from) const;
    bool genericLookAhead() const;
    Token readGeneric(const Token& first);
    Token readNameC(const Token& first);
    Token readNameJava(const Token& first);
    Token groupToken(TokenArray* tokens, int groupType);

    // Where the conditional regions of the raw tokens end: found once for
    // a parser and every helper made from it, which ask at each "#if".
    const std::shared_ptr<DirectiveRegions>& directiveRegions() const;
    // The raw tokens read as code: made once for a parser and its helpers,
    // which ask about each declaration's tokens.
    const std::shared_ptr<RawCodeIndex>& rawCodeIndex() const;

private:
    mutable std::shared_ptr<DirectiveRegions> m_directiveRegions;
    mutable std::shared_ptr<RawCodeIndex> m_rawCodeIndex;
};

class ParserHelperC : public ParserC {
    LARK_DECLARE_CLASS(ParserHelperC)
public:
    ParserHelperC() {}
    explicit ParserHelperC(const ParserC& parent);
    ParserHelperC(const ParserHelperC& parent, TokenArray* tokens);
    ParserHelperC(const ParserHelperC& other);
    ParserHelperC& operator=(const ParserHelperC&) = delete;
    ~ParserHelperC() override;

    SmartObject<ObjectTokenized> parseExpressionStatement();
    SmartObject<ObjectTokenized> parseExpressionStatement(TokenArray* tokens);

    // Scopes and lookups.
    ClassC* getEnclosingClass(Object* o) const;
    // In a Java record's body, its own name names its constructors.
    bool isRecordConstructorName(const Token& name) const;
    NamespaceC* getBaseNamespace(Object* o);
    NamespaceC* getTypeNamespace(TypeBase* type, Object* context);
    // The scope names on a reference's right side are found in: the block
    // itself without a reference, else what the left side denotes.
    Object* getExpressionScope(ExpressionC* parentReference, Object* block);
    static VariableC* findChildVariable(const String& name, ObjectBlock* block);
    static MethodC* findChildMethod(const Token& name, ObjectBlock* block);
    MethodC* childMethod(const Token& name, ObjectBlock* block) const;
    VariableC* findVariableInScope(const Token& name, Object* o) const;
    VariableC* declaredIn(const String& name, ObjectBlock* block) const;
    MethodC* findMethod(const Token& name, Object* o) const;
    ClassC* findClass(const Token& name) const;
    VariableC* createField(const String& name, NamespaceC* ns);
    MethodC* createMethod(const Token& name, NamespaceC* ns);
    VariableC* resolveField(const Token& name, Object* scope);
    MethodC* resolveMethod(const Token& name, const Token& arguments, Object* scope);
    bool replaceOperand(Object* holder, ExpressionC* old, ExpressionC* replacement);

    // Binds what the pool's records can now bind. A record is tried again
    // only when something it could depend on appeared since its last try:
    // a name it uses was declared, or the reference it stands in changed,
    // or it is new; so big headers cost no pass over every record per
    // class.
    void resolveUnresolved();
    // The same pass trying every record, kept to check the fast pass.
    void resolveUnresolvedFully();
    // Makes resolveUnresolved try every record (for checking the fast pass).
    static bool s_bTryEveryRecord;

    // Keeps the object alive as long as the pool's records may point at it.
    void holdForRecords(Object* object);
    UnresolvedObjectC* addUnresolved(ExpressionC* expression, ObjectBlock* block);
    void setRecordHolder(UnresolvedObjectC* record, Object* holder);
    void setRecordParent(UnresolvedObjectC* record, ExpressionC* parent);
    // A parse whose result is thrown away takes its records with it: they
    // point into nodes that left the tree (ResolveWorklist::dropSince).
    size_t recordMark();
    void dropRecordsSince(size_t mark);

    ObjectPoolC* getPool();
    // A word of capitals, digits and underscores, as macros are named.
    bool isMacroName(const Token& t) const;
    // C++'s "final", a word only after a class's name or a method's
    // parameters.
    bool isFinalWord(const Token& t) const;
    // The pool's worklist, found in the pool's table once per parser (and
    // handed on to the helpers made from it).
    ResolveWorklist* worklist();
    // The same for a parser whose pool is made already.
    ResolveWorklist* poolWorklist() const;
    // The file is parsed: the pool's worklist ends (ResolveWorklist::finish).
    void finishWorklist();
    // One record of the pass; true when it is bound or passed over.
    // The scope the record was looked up in goes to scopeOut (null when
    // none could be found yet).
    bool resolveRecord(UnresolvedObjectC* record, Object** scopeOut = nullptr);
    // Statements of blocks looked at in this process to put a bound name
    // where it stands.
    static uint64_t statementsScannedCount();

    SmartObject<ObjectPoolC> m_pool;

private:
    mutable ResolveWorklist* m_worklist = nullptr;  // the worklist of m_worklistPool, which m_pool holds
    mutable ObjectPoolC* m_worklistPool = nullptr;
};

// Registers the source code model's classes, then every parser class of
// the C family.
void registerParserCClasses();
