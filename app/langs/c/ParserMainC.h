// The file parser of C, C++, Java and C#: one ObjectFileC per tokenized
// file, built from declarations, statements, control flow, directives and
// assembler blocks by the helper parsers of the family. The whole parse
// runs on a thread with a stack for the deepest nesting the parsers allow.
// Each time a class has been added to its container, the names recorded
// while parsing are bound where they now can be.
#pragma once

#include <unordered_map>
#include <vector>

#include "langs/c/ParserC.h"

class BlockC;
class BlockIfPre;
class ClassC;
class ConditionalC;
class EnumC;
class ExpressionC;
class ExternCBlockC;
class ObjectFileC;
class IfPre;
class MethodC;
class NamespaceC;
class PreprocessorC;
class StatementsBlockC;
class StaticBlockC;
class SynchronizedBlockC;

class ParserMainC : public ParserHelperC {
    LARK_DECLARE_CLASS(ParserMainC)
public:
    ParserMainC() {}
    explicit ParserMainC(const ParserC& parent) : ParserHelperC(parent) {}
    ParserMainC(const ParserHelperC& parent, TokenArray* tokens) : ParserHelperC(parent, tokens) {}
    ~ParserMainC() override {}

    SmartObject<Object> parse() override;
    // What starts at the next token: a declaration, a class, a namespace, a
    // block, a statement or a directive; none at the end of the tokens or
    // where a region of a conditional directive ends.
    SmartObject<Object> parseObject() override;
    // Places the object in the current block and, for a block that owns a
    // body, parses the body into it; true when the object closes the block.
    bool addObject(Object* object) override;

    // Keyword statements, read from the statement's first token.
    SmartObject<Object> parseStatement();

    // Declaration forms.
    bool readJavaPrefixPart(const Token& x, TokenArray* group);
    Token readDeclarationPrefix(const Token& first);
    bool isElaboratedType();
    SmartObject<Object> parseTypedDeclaration(const Token& prefix);
    Token joinWords(const std::vector<Token>& words);
    SmartObject<Object> parseDeclarator(const Token& prefix, const Token& name);
    SmartObject<Object> parseFunctionOrObject(const Token& prefix, const Token& name, const Token& args);
    SmartObject<Object> parseMacroNamedDeclaration(const Token& prefix, const Token& name, const Token& args);
    bool lineMacroFollows();
    bool startsDeclaration(const Token& next);
    static bool namesOnly(const Token& group);
    static bool isQualifiedName(const Token& t);
    bool isNoexceptWord(const Token& t) const;
    bool isOldStyleDefinition(const Token& params);
    bool isAttributeWord(const Token& t) const;
    bool isExtensionWord(const Token& t) const;
    static bool isDeclaratorName(const Token& t);
    SmartObject<Object> lineMacro(const Token& first);
    SmartObject<Object> parsePointerDeclarator(const Token& type, const Token& declarator);
    SmartObject<Object> parseNameWithArguments(const Token& name, const Token& args);
    SmartObject<Object> parseNameStatement(const Token& name, const Token& next);

    SmartObject<Object> parseVariable(const Token& prefix, const Token& name, const Token& terminator);
    SmartObject<Object> parseMethod(Token& templ, const Token& prefix, const Token& name, const Token& params);
    SmartObject<ClassC> parseClass(Token& templ, const Token& prefix, const Token& keyword);
    void parseClassBody(ClassC* cls, bool typedefForm = false);
    // The keyword is "enum" as the dictionary has it (a word in Java and C#).
    SmartObject<EnumC> createEnum(bool typedefForm, const Token& keyword = Token());
    bool parseEnum(EnumC* enumeration, bool typedefForm, const Token& keyword = Token());

    // Other blocks; each owns a body that addObject parses.
    SmartObject<NamespaceC> createNamespace(const Token& name);
    SmartObject<StaticBlockC> createStaticBlock();
    SmartObject<ExternCBlockC> createExternCBlock();
    SmartObject<BlockC> createNamedBlock(const Token& name);
    SmartObject<StatementsBlockC> createStatementsBlock();
    SmartObject<SynchronizedBlockC> createSynchronizedBlock(ExpressionC* lock);
    SmartObject<Object> parseAsmBlock(const Token& keyword);
    void parseBlockBody(ObjectBlock* block);

    // Control flow: the body of a construct pushed as current block; a
    // "case" label that follows is handed back for the caller to place.
    SmartObject<Object> parseConditionalBody(ConditionalC* conditional);

    // Directives and the regions of conditional directives.
    SmartObject<Object> parsePreprocessor(const Token& keyword);
    bool handleConditionalDirective(PreprocessorC* directive, ObjectBlock* block);
    SmartObject<BlockIfPre> parseIfBlock(IfPre* ifPre);
    void closeOpenedInside(BlockIfPre* conditional, int open);
    SmartObject<BlockIfPre> endBlockByRegion(BlockIfPre* conditional);

    // Conditional regions the parsers of this process walked to find
    // declaration containers.
    static uint64_t regionsWalkedCount();
    // Raw tokens the parsers of this process looked at to find where
    // templates, typedefs and initialised declarations end.
    static uint64_t templateTokensScannedCount();
    // Raw tokens the parsers of this process looked at ahead of reading:
    // to find where declarations and conditional regions end.
    static uint64_t lookAheadCount();
    // Raw tokens the parsers of this process read again to judge whether a
    // C++ declaration's model says all its source says: its head, and its
    // body through the file's index.
    static uint64_t declarationsJudgedCount();

private:
    SmartObject<Object> readObject(const Token& first);
    ObjectFileC* sourceFile() const;
    int32_t linesInsideTextBlocks(ObjectFileC* file) const;
    void keepSourceOf(Object* object, int32_t first);
    bool declaratorContinues(Object* object, TokenArray* raw, int32_t first) const;
    void keepUnlessWrittenAsRead(Object* object, int32_t first, int childrenBefore);
    void keepUnlessDeclarationWritesAsRead(Object* object, int32_t first, int32_t end, int childrenBefore);
    void keepAsWrittenWithStructure(Object* object, int childrenBefore);
    static bool isTemplateHead(const Token& t);
    int32_t findTemplateEnd(int32_t first, bool untilSemicolon, bool& directive, bool noStatements = false) const;
    int32_t scanTemplateEnd(int32_t first, bool untilSemicolon, bool& directive, bool noStatements) const;
    int32_t regionHeadsEnd(int32_t first) const;
    int32_t headsEndAfter(int32_t first, int32_t end) const;
    void keepWithDeclarators(ClassC* cls);
    int32_t readUpTo() const;
    bool startsItsLine(int32_t index) const;
    bool endsWithItsRegion(int32_t next) const;
    SmartObject<Object> keepTemplate(int32_t first, int32_t end, int childrenBefore);
    SmartObject<Object> parseKeywordObject(const Token& keyword);
    SmartObject<Object> parseDeclaration(const Token& first);
    SmartObject<Object> parseExtern(const Token& keyword);
    SmartObject<Object> parseNamespace(bool keepHead);
    bool scopedOrBasedEnumAt(int32_t first) const;
    bool attributedAfterBody(int32_t first, int32_t end) const;
    SmartObject<Object> statementFromMark();
    SmartObject<Object> expressionStatement();
    SmartObject<Object> expressionStatementFrom(int start);
    SmartObject<Object> parseJump(const Token& keyword);
    SmartObject<Object> parseKeywordExpression(const Token& keyword);
    SmartObject<Object> parsePackageOrImport(const Token& keyword);
    SmartObject<Object> parseUsing(const Token& keyword);
    SmartObject<Object> tokenArrayOf(const Token& tokens);
    SmartObject<Object> parseAnnotation(const Token& at);
    SmartObject<Object> parseTypedef(const Token& keyword);
    SmartObject<Object> tokensUpToSemicolon(const Token& first, bool blockEnds = false);
    SmartObject<Object> parseEnumDeclaration(const Token& keyword, const Token& modifiers = Token());
    SmartObject<Object> classDeclaration(Token templ, const Token& prefix, const Token& keyword);
    SmartObject<Object> macroStatement(const Token& name, const Token& args);
    SmartObject<Object> parseMacroCall(const Token& name, const Token& args);
    void placeConditional(ConditionalC* conditional);
    bool isEnumWord(const Token& t) const;
    enum { kEnumWord, kUsingWord, kAtWord, kNonWord, kSealedWord, kWordCount };
    bool isWord(const Token& t, int id, int word) const;
    // Java's "non-sealed", which comes as "non", "-" and "sealed", as one
    // word; any other token as it is.
    Token joinNonSealed(const Token& first);
    Object* declarationContainer() const;
    void keepAssertAsRead(Object* object, int32_t first);
    void keepUnheldFormsAsRead(Object* object, int32_t first);
    void keepDeclaratorListUnlessWrittenAsRead(Object* object, int32_t first);
    void keepEmptyDeclaration(Object* object, const Token& t, int32_t first);
    bool isInsideCode() const;
    bool insideRegion() const;
    bool parseEnumValues(EnumC* enumeration);
    bool bodyHasMembers();
    bool enumBodyFollows();
    SmartObject<Object> keepBracedDeclaration(int start);
    void skipSemicolon();

    mutable Token m_words[kWordCount];
    mutable bool m_bWordsFound = false;
    // The declaration container of each conditional region met, as it was
    // found through the region's parent; regions are held so that no other
    // takes their address. Regions nested 200,000 deep are walked once, not
    // once per statement inside them.
    struct RegionContainer {
        SmartObject<Object> region;
        Object* parent;
        Object* container;
    };
    mutable std::unordered_map<Object*, RegionContainer> m_regionContainers;
    mutable std::vector<Object*> m_regionsWalked;
    // Where the object being read starts in the raw tokens; -1 unknown.
    int32_t m_objectFirst = -1;
    // The block a later region's "}" ended last ("#ifdef __cplusplus } #endif").
    const ObjectBlock* m_endedByRegion = nullptr;
    // The "}" of that region still to close: each ends the construct that
    // the region around the one it ended left open.
    int m_regionClosesLeft = 0;
    // The last region's "#endif" whose heads were looked for, and what was found.
    mutable int32_t m_headsRegionEnd = -1;
    mutable int32_t m_headsEnd = -1;
    int32_t m_declaratorsEnd = -1;  // the ";" of a structure kept as read, whose declarators are read on
    // "CARD16 a, b;" outside code: where the declaration starts in the raw
    // tokens and the objects its declarators were read as so far.
    int32_t m_declaratorListFirst = -1;
    std::vector<SmartObject<Object>> m_declaratorList;
    // Set when the method read next is a definition in the style before
    // prototypes.
    bool m_oldStyleNext = false;
};
