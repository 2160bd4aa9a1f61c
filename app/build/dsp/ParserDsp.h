// Visual C++ 6 project (".dsp") and workspace (".dsw") files read into the
// build model; nothing is written back in these formats.
//
// A project file is lines: "# Begin Group" / "# End Group" and "# Begin
// Source File" / "# End Source File" nest groups and files; "!IF" /
// "!ELSEIF" / "!ENDIF" chains make one target per configuration (inside a
// file section: that file's settings per configuration); "# PROP", "# ADD",
// "# SUBTRACT" (with or without BASE) and NAME=value lines are properties
// or tool option sets; "SOURCE=" names a file. A workspace file names its
// projects ("Project: "name"=path - ...") and their dependencies ("Begin
// Project Dependency" then "Project_Dep_Name name"); sections end at the
// "#####" separator lines. Lines that match nothing stay in the tree as
// comments, so a damaged file gives what it holds and never stops the
// reading.
#pragma once

#include "text/TextParser.h"

class BuildC;
class BuildParams;
class BuildProject;
class BuildWorkspace;

// The line structure both parsers read: quoted texts and parenthesised
// lists put together, words that touch kept as one value.
class DspLineReader {
public:
    // Group types of the texts made here.
    static constexpr uint8_t kQuotedGroup = tokenGroupString;
    static constexpr uint8_t kListGroup = tokenParenthesis;
    static constexpr uint8_t kValueGroup = tokenGroupIdentifier;
    static constexpr uint8_t kCommentGroup = tokenGroupComment;
    // Lists nest no deeper than this; a deeper "(" is a plain token.
    static constexpr int kMaxListDepth = 64;

    void open(TokenDictionary* dictionary, TokenParser* raw);

    bool hasMoreTokens() { return m_skip && m_skip->hasMoreTokens(); }
    bool isAtLineEnd() { return !m_skip || m_skip->isAtLineEnd(); }
    Token peek() { return m_skip ? m_skip->peekToken() : Token(); }
    Token next() { return m_skip ? m_skip->nextToken() : Token(); }
    // Raw index of the next significant token, or the end of the tokens.
    int32_t nextIndex();

    // "Source" "File" as one token, quoted texts and lists put together.
    Token readToken(bool keepQuotes, int depth = 0);
    Token readQuoted(const Token& quote, bool keepQuotes);
    Token readParenthesized(int depth);
    // The first token and every one after it up to the line end.
    Token readRestOfLine(const Token& first, uint8_t groupType);
    // The first token and those that follow it with no blank between.
    Token readWord(const Token& first, uint8_t groupType);
    // Reads up to the line end and drops what it read.
    void skipRestOfLine();
    // Reads up to the line end; the whole line, from the raw index of its
    // first token, becomes a comment of the parser's open block.
    SmartObject<Object> addCommentLine(TextParser& parser, int32_t lineStart);

    String text(const Token& token) const;
    // Drops a leading double quotation mark and, with it, a closing one.
    static String unquote(const String& text);
    // A group of the tokens, or the token itself when there is one.
    Token makeGroup(TokenArray* tokens, uint8_t groupType) const;

    SmartObject<TokenDictionary> m_dictionary;
    SmartObject<TokenParser> m_raw;
    SmartObject<SkipWhiteSpaceTokenParser> m_skip;
};

class ParserDsp : public TextParser {
    LARK_DECLARE_CLASS(ParserDsp)
public:
    ParserDsp() {}
    // Reads the tokens of a project file that a workspace names.
    ParserDsp(TokenDictionary* dictionary, TokenArray* tokens);

    // A BuildProject named after the parser's name, remembering the full
    // path of the file parsed.
    SmartObject<Object> parse() override;
    void createTokenParsers() override;
    SmartObject<Object> parseObject() override;

    SmartObject<BuildProject> parseProjectFile(const String& name, const String& fileName);

private:
    SmartObject<Object> readHashLine(int32_t lineStart);
    SmartObject<Object> readBangLine(int32_t lineStart);
    SmartObject<Object> readBlockBegin(int32_t lineStart);
    SmartObject<Object> readBlockEnd(int32_t lineStart);
    SmartObject<Object> readSourcePath(int32_t lineStart);
    SmartObject<Object> openTarget();
    SmartObject<Object> readEntry(const Token& tool, int32_t add, bool base);
    void readSwitches(BuildParams* set);
    SmartObject<Object> makeCommentLine(int32_t lineStart);
    // The block that a stray end (no block open) would close: the project.
    bool isAtTopLevel() const;

    DspLineReader m_reader;
    BuildProject* m_project = nullptr;  // the root being read
};

class ParserDsw : public TextParser {
    LARK_DECLARE_CLASS(ParserDsw)
public:
    ParserDsw() {}

    // A BuildWorkspace named after the parser's name with its projects,
    // each read from the project file the workspace names.
    SmartObject<Object> parse() override;
    void createTokenParsers() override;
    SmartObject<Object> parseObject() override;

private:
    SmartObject<Object> readProjectLine();
    SmartObject<Object> readDependency();
    SmartObject<Object> makeCommentLine(int32_t lineStart);
    // The project of the named file, or an empty one when the file cannot
    // be read as a regular file.
    SmartObject<BuildProject> readProjectFile(const String& projectName, const String& fileName);

    DspLineReader m_reader;
    BuildWorkspace* m_workspace = nullptr;  // the root being read
};

// Enters TokenizeDspDsw, ParserDsp and ParserDsw in the class registry.
void registerDspParsers();
