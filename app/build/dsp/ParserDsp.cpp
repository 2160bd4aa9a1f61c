#include "build/dsp/ParserDsp.h"

#include <sys/stat.h>

#include "build/BuildModel.h"
#include "build/dsp/TokenizeDspDsw.h"
#include "filesets/FileSet.h"
#include "io/FileSystem.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(ParserDsp, TextParser)
LARK_IMPLEMENT_CLASS(ParserDsw, TextParser)

namespace {

bool isOperator(const Token& token, uint32_t id) { return token.isOperator(id); }
bool isKeyword(const Token& token, uint32_t id) { return token.isKeyword(id); }

bool isQuote(const Token& token) {
    return isOperator(token, DspOperators::kQuote) || isOperator(token, DspOperators::kApostrophe);
}

// The option sets of the compiler-like tools and of the linkers.
bool isCompilerTool(const Token& tool) {
    return isKeyword(tool, DspKeywords::kCpp) || isKeyword(tool, DspKeywords::kMtl) ||
           isKeyword(tool, DspKeywords::kRsc) || isKeyword(tool, DspKeywords::kBsc32);
}

bool isLinkerTool(const Token& tool) {
    return isKeyword(tool, DspKeywords::kLink32) || isKeyword(tool, DspKeywords::kLib32);
}

// The path of the file being parsed, or the parser's name without one.
String parsedFilePath(const Parser& parser) {
    return parser.m_dataFile ? parser.m_dataFile->getPath() : parser.m_name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The line reader

void DspLineReader::open(TokenDictionary* dictionary, TokenParser* raw) {
    m_dictionary = dictionary;
    m_raw = raw;
    m_skip = raw ? makeObject<SkipWhiteSpaceTokenParser>(raw) : SmartObject<SkipWhiteSpaceTokenParser>();
}

int32_t DspLineReader::nextIndex() {
    if (!m_skip) return 0;
    if (m_skip->peekToken().isValid()) return m_skip->m_currentIndex;
    return m_raw && m_raw->getTokens() ? m_raw->getTokens()->size() : 0;
}

Token DspLineReader::readToken(bool keepQuotes, int depth) {
    Token token = next();
    if (isKeyword(token, DspKeywords::kSource)) {
        if (isKeyword(peek(), DspKeywords::kFile)) next();
        return token;
    }
    if (isQuote(token)) return readQuoted(token, keepQuotes);
    if (isOperator(token, DspOperators::kOpenParen) && depth < kMaxListDepth) return readParenthesized(depth + 1);
    return token;
}

// Raw tokens, blanks included, up to the same mark or the line end; the
// line end goes with the text.
Token DspLineReader::readQuoted(const Token& quote, bool keepQuotes) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (keepQuotes) tokens->add(quote);
    while (m_raw && m_raw->hasMoreTokens()) {
        Token token = m_raw->nextToken();
        if (token.isNewLine() || token.fullId() == quote.fullId()) break;
        tokens->add(token);
    }
    if (keepQuotes) tokens->add(quote);
    return makeGroup(tokens, kQuotedGroup);
}

Token DspLineReader::readParenthesized(int depth) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    while (hasMoreTokens()) {
        if (isOperator(peek(), DspOperators::kCloseParen)) {
            next();
            break;
        }
        tokens->add(readToken(true, depth));
    }
    return makeGroup(tokens, kListGroup);
}

Token DspLineReader::readRestOfLine(const Token& first, uint8_t groupType) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isValid()) tokens->add(first);
    while (!isAtLineEnd()) tokens->add(next());
    return makeGroup(tokens, groupType);
}

Token DspLineReader::readWord(const Token& first, uint8_t groupType) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    if (first.isValid()) tokens->add(first);
    while (peek().isValid() && !(m_skip->m_skipped & (SkipWhiteSpaceTokenParser::kSkippedWhiteSpace |
                                                      SkipWhiteSpaceTokenParser::kSkippedNewLine)))
        tokens->add(next());
    return makeGroup(tokens, groupType);
}

void DspLineReader::skipRestOfLine() {
    while (!isAtLineEnd()) next();
}

// The line as written, from its first token to its end, as a comment of
// the parser's open block.
SmartObject<Object> DspLineReader::addCommentLine(TextParser& parser, int32_t lineStart) {
    skipRestOfLine();
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(parser.sourceText(lineStart, nextIndex()));
    if (parser.m_block) parser.m_block->add(comment.get());
    return SmartObject<Object>(comment.get());
}

String DspLineReader::text(const Token& token) const {
    return token.isValid() && m_dictionary ? m_dictionary->toString(token) : String();
}

String DspLineReader::unquote(const String& text) {
    if (text.isEmpty() || text.charAt(0) != '"') return text;
    int end = text.length();
    if (end > 1 && text.charAt(end - 1) == '"') --end;
    return text.substring(1, end - 1);
}

Token DspLineReader::makeGroup(TokenArray* tokens, uint8_t groupType) const {
    if (tokens->size() == 0 || !m_dictionary) return Token();
    if (tokens->size() == 1) return tokens->at(0);
    return m_dictionary->addTokenGroup(tokens, groupType);
}

// ---------------------------------------------------------------------------
// Project files

ParserDsp::ParserDsp(TokenDictionary* dictionary, TokenArray* tokens) : TextParser(dictionary, tokens) {
    createTokenParsers();
}

void ParserDsp::createTokenParsers() { m_reader.open(m_dictionary, m_tokenParser); }

SmartObject<Object> ParserDsp::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    return SmartObject<Object>(parseProjectFile(m_name, parsedFilePath(*this)).get());
}

SmartObject<BuildProject> ParserDsp::parseProjectFile(const String& name, const String& fileName) {
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    project->init(nullptr, name, fileName);
    m_project = project.get();
    parseDocument(project.get());
    m_project = nullptr;
    return project;
}

bool ParserDsp::isAtTopLevel() const { return m_block.get() == static_cast<ObjectBlock*>(m_project); }

SmartObject<Object> ParserDsp::parseObject() {
    if (!m_block || !m_reader.hasMoreTokens()) return SmartObject<Object>();
    int32_t lineStart = m_reader.nextIndex();
    m_statementLine = m_tokenParser ? m_tokenParser->m_line : 0;
    Token first = m_reader.readToken(true);
    if (isOperator(first, DspOperators::kHash)) return readHashLine(lineStart);
    if (isOperator(first, DspOperators::kExclamation)) return readBangLine(lineStart);
    if (isKeyword(first, DspKeywords::kElseIf) || isKeyword(first, DspKeywords::kElse)) return openTarget();
    if (isKeyword(first, DspKeywords::kSourceAssign)) return readSourcePath(lineStart);
    // NAME=value; a word without "=" (a custom build step's command) is a
    // comment that keeps the line as written.
    if ((first.isKeyword() || first.isIdentifier()) && isOperator(m_reader.peek(), DspOperators::kAssign) &&
        !m_reader.isAtLineEnd()) {
        m_reader.next();
        return readEntry(first, BuildProperty::kPlain, false);
    }
    return makeCommentLine(lineStart);
}

// "#" lines: blocks, property lines and comments.
SmartObject<Object> ParserDsp::readHashLine(int32_t lineStart) {
    Token word = m_reader.peek();
    if (isKeyword(word, DspKeywords::kBegin)) {
        m_reader.next();
        return readBlockBegin(lineStart);
    }
    if (isKeyword(word, DspKeywords::kEnd)) {
        m_reader.next();
        return readBlockEnd(lineStart);
    }
    bool prop = isKeyword(word, DspKeywords::kProp);
    bool add = isKeyword(word, DspKeywords::kAdd);
    if (prop || add) {
        m_reader.next();
        bool base = isKeyword(m_reader.peek(), DspKeywords::kBase);
        if (base) m_reader.next();
        Token tool = m_reader.readToken(true);
        return readEntry(tool, add ? BuildProperty::kAdd : BuildProperty::kPlain, base);
    }
    // SUBTRACT has no BASE form: the word after it is the tool, even "BASE".
    if (isKeyword(word, DspKeywords::kSubtract)) {
        m_reader.next();
        Token tool = m_reader.readToken(true);
        return readEntry(tool, BuildProperty::kSubtract, false);
    }
    if (isKeyword(word, DspKeywords::kName)) return readEntry(m_reader.next(), BuildProperty::kPlain, false);
    return makeCommentLine(lineStart);
}

SmartObject<Object> ParserDsp::readBlockBegin(int32_t lineStart) {
    Token kind = m_reader.readToken(true);
    SmartObject<BuildC> block;
    if (isKeyword(kind, DspKeywords::kSource)) {
        block = makeObject<BuildSourceFile>().get();
    } else if (isKeyword(kind, DspKeywords::kGroup)) {
        String name = m_reader.text(m_reader.readToken(false));
        block = makeObject<BuildGroup>(name).get();
    } else {
        return makeCommentLine(lineStart);
    }
    m_reader.skipRestOfLine();
    parseBlock(block.get());
    m_block->add(block.get());
    return SmartObject<Object>(block.get());
}

// Only "# End Source File" and "# End Group" close what their Begin lines
// opened; every other End line ("Target", "Project", "Custom Build",
// "Special Build Tool") matches a Begin line that was a comment, and is
// one too. Without an open block the line is a comment, so the reading
// goes on.
SmartObject<Object> ParserDsp::readBlockEnd(int32_t lineStart) {
    Token kind = m_reader.peek();
    bool closes = isKeyword(kind, DspKeywords::kSource) || isKeyword(kind, DspKeywords::kGroup);
    if (!closes || isAtTopLevel()) return makeCommentLine(lineStart);
    m_reader.skipRestOfLine();
    return SmartObject<Object>();
}

// "!IF" opens a target; "!ELSEIF", "!ELSE" and "!ENDIF" end the open one
// (the enclosing level then meets ELSEIF or ELSE and opens the next).
SmartObject<Object> ParserDsp::readBangLine(int32_t lineStart) {
    Token word = m_reader.peek();
    if (isKeyword(word, DspKeywords::kIf)) {
        m_reader.next();
        return openTarget();
    }
    bool nextClause = isKeyword(word, DspKeywords::kElseIf) || isKeyword(word, DspKeywords::kElse);
    if (nextClause && !isAtTopLevel()) return SmartObject<Object>();
    if (nextClause) {
        m_reader.next();
        return openTarget();
    }
    if (isKeyword(word, DspKeywords::kEndIf) && !isAtTopLevel()) {
        m_reader.next();
        m_reader.skipRestOfLine();
        return SmartObject<Object>();
    }
    return makeCommentLine(lineStart);
}

// The condition "$(CFG)" == "name" names the configuration; a clause
// without one (a plain ELSE) gives a target without a name.
SmartObject<Object> ParserDsp::openTarget() {
    String name;
    if (!m_reader.isAtLineEnd()) {
        m_reader.readToken(false);
        if (!m_reader.isAtLineEnd()) m_reader.readToken(true);
        if (!m_reader.isAtLineEnd()) name = m_reader.text(m_reader.readToken(false));
        m_reader.skipRestOfLine();
    }
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->setNameFromPath(name);
    parseBlock(target.get());
    m_block->add(target.get());
    return SmartObject<Object>(target.get());
}

// SOURCE=path names the file of the open section: the rest of the line as
// written, blanks kept, without its outer quotation marks, every '\\' made
// a '/' (the tools would read a backslash as part of a name). Outside a file
// section the line is a comment.
SmartObject<Object> ParserDsp::readSourcePath(int32_t lineStart) {
    BuildSourceFile* file = asKind<BuildSourceFile>(m_block.get());
    if (!file) return makeCommentLine(lineStart);
    if (isOperator(m_reader.peek(), DspOperators::kAssign)) m_reader.next();
    int32_t start = m_reader.isAtLineEnd() ? -1 : m_reader.nextIndex();
    m_reader.skipRestOfLine();
    String path = start < 0 ? String() : m_reader.text(sourceText(start, m_reader.nextIndex()));
    file->setPath(String(toOsPath(DspLineReader::unquote(path.trim())).c_str()));
    return SmartObject<Object>(m_block.get());
}

SmartObject<Object> ParserDsp::readEntry(const Token& tool, int32_t add, bool base) {
    String name = m_reader.text(tool);
    SmartObject<BuildProperty> entry;
    if (isCompilerTool(tool) || isLinkerTool(tool)) {
        SmartObject<BuildParams> set = isCompilerTool(tool) ? SmartObject<BuildParams>(makeObject<BuildCppParams>().get())
                                                            : SmartObject<BuildParams>(makeObject<BuildLinkParams>().get());
        set->setMode(name, add, base);
        readSwitches(set.get());
        entry = set.get();
    } else {
        StringBuffer value(64);
        for (bool first = true; !m_reader.isAtLineEnd(); first = false) {
            if (!first) value.append(' ');
            value.append(m_reader.text(m_reader.readToken(true)));
        }
        entry = makeObject<BuildProperty>(name, DspLineReader::unquote(value.toString()), add, base);
    }
    if (BuildC* node = asKind<BuildC>(m_block.get())) return SmartObject<Object>(node->addProperty(entry.get()));
    m_block->add(entry.get());
    return SmartObject<Object>(entry.get());
}

namespace {

void addSwitch(BuildParams* set, const DspLineReader& reader, const Token& name, const Token& value) {
    set->addParam(reader.text(name), DspLineReader::unquote(reader.text(value)));
}

}  // namespace

// Options one after another: "/name", "/name:value", "/name value",
// "/name value=x", or a bare word (a library, a program) with no name.
void ParserDsp::readSwitches(BuildParams* set) {
    while (!m_reader.isAtLineEnd()) {
        Token first = m_reader.readToken(true);
        if (!isOperator(first, DspOperators::kSlash)) {
            addSwitch(set, m_reader, Token(), m_reader.readWord(first, DspLineReader::kValueGroup));
            continue;
        }
        if (m_reader.isAtLineEnd()) break;
        Token name = m_reader.readToken(true);
        Token value;
        if (!m_reader.isAtLineEnd() && !isOperator(m_reader.peek(), DspOperators::kSlash)) {
            if (isOperator(m_reader.peek(), DspOperators::kColon)) {
                m_reader.next();
                // A ":" at the line's end gives an empty value.
                if (!m_reader.isAtLineEnd()) value = m_reader.readToken(true);
            } else {
                value = m_reader.readToken(true);
                if (!m_reader.isAtLineEnd() && isOperator(m_reader.peek(), DspOperators::kAssign)) {
                    SmartObject<TokenArray> pair = makeObject<TokenArray>();
                    pair->add(value);
                    pair->add(m_reader.next());
                    if (!m_reader.isAtLineEnd()) pair->add(m_reader.readToken(true));
                    value = m_reader.makeGroup(pair, 0);
                }
            }
        }
        addSwitch(set, m_reader, name, value);
    }
}

SmartObject<Object> ParserDsp::makeCommentLine(int32_t lineStart) {
    return m_reader.addCommentLine(*this, lineStart);
}

// ---------------------------------------------------------------------------
// Workspace files

void ParserDsw::createTokenParsers() { m_reader.open(m_dictionary, m_tokenParser); }

SmartObject<Object> ParserDsw::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    SmartObject<BuildWorkspace> workspace = makeObject<BuildWorkspace>(m_name, parsedFilePath(*this));
    workspace->setNameFromPath(m_name);
    m_workspace = workspace.get();
    parseDocument(workspace.get());
    m_workspace = nullptr;
    return SmartObject<Object>(workspace.get());
}

SmartObject<Object> ParserDsw::parseObject() {
    if (!m_block || !m_reader.hasMoreTokens()) return SmartObject<Object>();
    bool inProject = BuildProject::s_class.isKindOf(m_block.get());
    int32_t lineStart = m_reader.nextIndex();
    m_statementLine = m_tokenParser ? m_tokenParser->m_line : 0;
    Token first = m_reader.peek();
    // Projects never nest: a project line ends the open project's section.
    if (isKeyword(first, DspKeywords::kProject)) {
        if (inProject) return SmartObject<Object>();
        m_reader.next();
        return readProjectLine();
    }
    // The "#####" separator ends a project's section; the enclosing level
    // reads that line as a comment.
    if (inProject && isOperator(first, DspOperators::kHash)) {
        m_reader.next();
        if (isOperator(m_reader.peek(), DspOperators::kHash)) return SmartObject<Object>();
        return makeCommentLine(lineStart);
    }
    m_reader.readToken(true);
    if (isKeyword(first, DspKeywords::kBegin) && isKeyword(m_reader.peek(), DspKeywords::kProject)) {
        m_reader.next();
        if (isKeyword(m_reader.peek(), DspKeywords::kDependency)) {
            m_reader.next();
            return readDependency();
        }
    }
    return makeCommentLine(lineStart);
}

// Project: "name"=path - Package Owner=<4>
SmartObject<Object> ParserDsw::readProjectLine() {
    m_reader.readToken(true);
    String projectName = m_reader.text(m_reader.readToken(false));
    m_reader.readToken(true);
    Token path = m_reader.isAtLineEnd() ? Token() : m_reader.readWord(m_reader.readToken(true), DspLineReader::kValueGroup);
    m_reader.skipRestOfLine();
    // The path is relative to the workspace's folder unless it is absolute.
    String relative(toOsPath(DspLineReader::unquote(m_reader.text(path))).c_str());
    String fileName = relative.startsWith(String("/")) ? relative
                                                        : String(toOsPath(Path::merge(Path::getPath(m_workspace->m_fileName), relative)).c_str());
    SmartObject<BuildProject> project = readProjectFile(projectName, fileName);
    parseBlock(project.get());
    m_workspace->add(project.get());
    return SmartObject<Object>(project.get());
}

// Begin Project Dependency, then "Project_Dep_Name" and the project's name
// on the next line; any other word there is dropped and makes nothing.
SmartObject<Object> ParserDsw::readDependency() {
    m_reader.skipRestOfLine();
    if (!isKeyword(m_reader.peek(), DspKeywords::kProjectDepName)) {
        m_reader.next();
        return SmartObject<Object>(m_block.get());
    }
    m_reader.next();
    int32_t start = m_reader.isAtLineEnd() ? -1 : m_reader.nextIndex();
    m_reader.skipRestOfLine();
    String name = start < 0 ? String() : m_reader.text(sourceText(start, m_reader.nextIndex())).trim();
    SmartObject<BuildDependency> dependency = makeObject<BuildDependency>(name, String());
    m_block->add(dependency.get());
    return SmartObject<Object>(dependency.get());
}

SmartObject<Object> ParserDsw::makeCommentLine(int32_t lineStart) {
    return m_reader.addCommentLine(*this, lineStart);
}

// Only a regular file is read (a workspace may name anything); a file that
// stops with a refused character gives what was read before it.
SmartObject<BuildProject> ParserDsw::readProjectFile(const String& projectName, const String& fileName) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    SmartObject<TokenizeDspDsw> tokenizer = makeObject<TokenizeDspDsw>();
    bool opened = false;
    struct stat info;
    if (::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        try {
            InputStreamPtr in = globalFileSystem()->openInputStream(fileName);
            if (in) {
                opened = true;
                tokenizer->tokenizeFile(in.get(), tokens);
            }
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (!opened) {
        SmartObject<BuildProject> empty = makeObject<BuildProject>();
        empty->init(m_workspace, projectName, fileName);
        return empty;
    }
    SmartObject<ParserDsp> reader = makeObject<ParserDsp>(tokenizer->getDictionary(), tokens.get());
    reader->m_name = projectName;
    SmartObject<BuildProject> project = reader->parseProjectFile(projectName, fileName);
    project->m_parent = m_workspace;
    return project;
}

void registerDspParsers() {
    TokenizeDspDsw::registerClass();
    ParserDsp::registerClass();
    ParserDsw::registerClass();
}
