// Preprocessor directives and inline assembler, read line by line. A
// directive is kept, never executed: no file is included, no macro expanded
// and no condition evaluated; a "#define" body is parsed as source into a
// block of its own. An assembler block becomes one statement per
// instruction line: mnemonic, operands and trailing comment.
#pragma once

#include "langs/c/ParserC.h"

class AsmBlockC;
class ConditionalPre;
class DefinePre;
class IncludePre;
class PreprocessorC;
class UnknownAsm;
class UnknownPre;

class ParserPre : public ParserC {
    LARK_DECLARE_CLASS(ParserPre)
public:
    ParserPre() {}
    // Takes the rest of the parent's current line (continuations joined)
    // and reads only that.
    explicit ParserPre(const ParserC& parent);
    ~ParserPre() override {}

    SmartObject<PreprocessorC> parseDirective(const Token& keyword);
    Token getPreKeyword(const Token& keyword);
    SmartObject<DefinePre> parseDefine();
    SmartObject<IncludePre> parseInclude();
    SmartObject<ConditionalPre> parseConditionalDirective(const Token& keyword);
    SmartObject<UnknownPre> parseUnknown();
    SmartObject<TokenArray> readRemainingTokens();
    // Whether a block comment ran over lines inside the directive: its
    // line is then only the source's, which is written as read.
    bool hasCommentOverLines() const { return m_commentOverLines; }

private:
    void readDirectiveLine(TokenParser* raw);
    static void skipCommentLines(TokenParser* raw);
    Token sourceAfterKeyword(const Token& given);

    SmartObject<TokenArray> m_line;
    bool m_commentOverLines = false;
};

class ParserAsmC : public ParserC {
    LARK_DECLARE_CLASS(ParserAsmC)
public:
    ParserAsmC() {}
    explicit ParserAsmC(const ParserC& parent) : ParserC(parent) {}
    ~ParserAsmC() override {}

    SmartObject<AsmBlockC> readAsmBlock(Token& open);
    SmartObject<UnknownAsm> parseAsmStatement(const Token& first);
    void readAsmComment(UnknownAsm* statement, const Token& first);
};
