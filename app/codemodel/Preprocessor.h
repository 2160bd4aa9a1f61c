// Preprocessor directives of C and C++ sources, held where they stand with
// their tokens so that a parsed file can be shown and written back with
// them. Macros are never expanded and conditional regions never evaluated:
// every branch is parsed and kept.
#pragma once

#include <vector>

#include "codemodel/StatementC.h"
#include "codemodel/UnnamedBlockC.h"

class TokenArray;

// A directive: its keyword token, such as "#include".
class PreprocessorC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(PreprocessorC)
public:
    PreprocessorC() {}

    String toString() const override { return tokenToString(m_preKeyword); }
    // The keyword and the rest of its line as the source has them, blanks
    // between tokens kept as one blank and comments left out; empty when
    // the directive was not read from source (an archive keeps no line).
    String getSourceText() const;

    Token m_preKeyword;
    // The tokens after the keyword as read, white space included; set by
    // the parser, not archived.
    TokenGroup m_source;
};

// Any other directive: the keyword and the rest of its line.
class UnknownPre : public PreprocessorC {
    LARK_DECLARE_DATA_OBJECT(UnknownPre)
public:
    UnknownPre() {}

    String toString() const override;

    // Sets the dictionary; one token is kept as itself, more as a group
    // over a copy (the caller's array is not kept).
    void setTokens(TokenDictionary* dictionary, const TokenArray* tokens);

    TokenGroup m_tokens;
};

class IncludePre : public PreprocessorC {
    LARK_DECLARE_DATA_OBJECT(IncludePre)
public:
    IncludePre() : m_isSystem(false) {}

    // "#include <stdio.h>" or "#include "name.h"".
    String toString() const override;

    void setFileName(const Token& fileName, bool isSystem);
    String getFileName() const { return tokenToString(m_fileName); }

    Token m_fileName;  // without its delimiters
    bool m_isSystem;   // an angle-bracket include
};

class EndifPre : public PreprocessorC {
    LARK_DECLARE_CLASS(EndifPre)
public:
    EndifPre() {}
};

// The block of statements a directive governs.
class ObjectBlockPre : public UnnamedBlockC {
    LARK_DECLARE_CLASS(ObjectBlockPre)
public:
    ObjectBlockPre() {}
};

// The parsed body of a #define.
class DefineBlockPre : public ObjectBlockPre {
    LARK_DECLARE_CLASS(DefineBlockPre)
public:
    DefineBlockPre() {}
};

// A conditional region held as one block.
class BlockIfPre : public ObjectBlockPre {
    LARK_DECLARE_CLASS(BlockIfPre)
public:
    BlockIfPre() {}

    String toString() const override;

    // True when the first branch's statements end in a block that does not
    // close with a "{" marker: the declaration continues after the region.
    bool firstBranchEndsWithoutBlockStart() const;
};

// The blocks last in block, each inside the one before, that parsing
// ended open with it ("extern "C" {" in "namespace n {" before a
// region's "#endif"); a region is none of them.
std::vector<ObjectBlock*> blocksOpenWithin(ObjectBlock* block);

// A directive that owns a block; the block's children are its children.
class BlockPre : public PreprocessorC {
    LARK_DECLARE_DATA_OBJECT(BlockPre)
public:
    BlockPre() : m_defBlock(nullptr) {}
    ~BlockPre() override;

    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    // The block gets the directive's own parent, not the directive.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ObjectBlockPre* m_defBlock;  // one reference

protected:
    bool keepLoadedKinds() override;
};

class DefinePre : public BlockPre {
    LARK_DECLARE_DATA_OBJECT(DefinePre)
public:
    DefinePre() {}

    // "#define NAME" and "(params)" when there are parameters.
    String toString() const override;
    // The macro name.
    String getName() const override { return tokenToString(m_name); }

    void setName(const Token& name) { m_name = name; }
    // Compacts the token and adds it as the next parameter.
    void addParam(const Token& param);

    Token m_name;
    TokenGroup m_params;
};

// #if, #ifdef, #ifndef, #elif and #else: the directive's keyword and
// condition are an UnknownPre of its own.
class ConditionalPre : public BlockPre {
    LARK_DECLARE_DATA_OBJECT(ConditionalPre)
public:
    ConditionalPre() : m_pre(nullptr) {}
    ~ConditionalPre() override;

    // The held directive's text; without one, the own keyword's.
    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    // Holds the directive and makes this its parent.
    void setPre(UnknownPre* pre);

    UnknownPre* m_pre;  // one reference

protected:
    bool keepLoadedKinds() override;
};

class IfPre : public ConditionalPre {
    LARK_DECLARE_CLASS(IfPre)
public:
    IfPre() {}
};

class ElsePre : public ConditionalPre {
    LARK_DECLARE_CLASS(ElsePre)
public:
    ElsePre() {}
};

// Registers the preprocessor classes in their fixed order.
void registerPreprocessorClasses();
