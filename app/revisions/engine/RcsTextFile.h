// The RCS ",v" text form of an archive. The file holds four sections: the
// administrative part (head, branch, access, symbols, locks, strict,
// comment, expand and phrases the reader keeps unread), the revision nodes
// (number, date, author, state, branches, next), the description, and one
// text per revision ("log" and "text" strings; the head's full text, every
// other an edit script). Strings are "@"-quoted with "@" doubled. The reader
// drops every CR byte. Branch chains are read in the RCS order (a node's
// "branches" names each branch's first revision, a branch revision's
// "next" the newer one) and also in the reversed order, told apart by the
// numbers; the writer writes the RCS order.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/MemoryFile.h"
#include "io/Stream.h"
#include "lang/StringBuffer.h"
#include "revisions/engine/RevisionTree.h"

class RcsLexer {
public:
    enum Kind { kEnd = 0, kColon = 10, kIdentifier = 11, kNumber = 12, kSemicolon = 13, kString = 14 };

    explicit RcsLexer(InputStream* in = nullptr);
    ~RcsLexer();
    RcsLexer(const RcsLexer&) = delete;
    RcsLexer& operator=(const RcsLexer&) = delete;

    // Takes the input, reads the first character and the first token.
    void setInput(InputStream* in);
    InputStream* getInput() const { return m_pInput; }
    // Every character read while set is also written there.
    void setEcho(OutputStream* echo);
    OutputStream* getEcho() const { return m_pEcho; }
    // Binary archives keep the CR bytes of their string bodies; every
    // other CR is dropped.
    void setKeepBodyCarriageReturns(bool keep) { m_bKeepBodyCarriageReturns = keep; }

    void nextToken();
    // Skips blanks and line ends at the look-ahead; true at end of input.
    bool skipSpace();
    bool matchToken(int kind);
    bool matchKeyword(const char* keyword);
    void requireKeyword(const char* keyword);
    void requireKeywordString(const char* keyword);
    void requireSemicolon(const char* keyword);
    String readIdentifier();
    String readNumber();
    bool readKeyValue(const char* keyword, bool optionalKeyword, int kind, bool optionalValue, String& value);
    bool skipOptionalPhrase(const char* keyword, bool optional);
    // The raw text of extra phrases up to the identifier key.
    String readPhrases(const char* key);
    void ignorePhrase();
    void ignorePhrases(const char* key);
    void skipToKeyword(const char* key);

    // The body of the current string token; the look-ahead then follows it.
    String readString();
    void skipString();
    // One line of the body; true when the body ended with it.
    bool readStringLine(String& line);
    // The body, "@@" undoubled; answers its line count.
    int copyString(OutputStream* out);

    // Every byte not read yet, the look-ahead first, as it stands; with
    // `dropLineEnd` a look-ahead line end is left out.
    void copyRemaining(OutputStream* out, bool dropLineEnd = false);

    int getKind() const { return m_nKind; }
    // The token's text, made when first asked for: keywords are compared
    // as bytes and never become texts.
    const String& getText() const;
    // An identifier token that is this keyword.
    bool isKeyword(const char* keyword) const;
    int getLine() const { return m_nLine; }
    bool hadExtraPhrases() const { return m_bExtra; }

    // The class of a byte (1 digit, 2 identifier, 3 line end, 4 upper, 5
    // lower, 6 period, 7 "@", 8 blank, 9 invalid, 10 colon, 13 semicolon, 0
    // delimiter).
    static int charClass(int c);

private:
    int readRaw();           // a byte with CR dropped, -1 at the end
    int readRawSlowly();     // the same at a block's end or a CR
    int readChar();          // the same; the end raises ERcsLex 2
    void put(int c);         // to the echo
    enum class BodyStop { kLineEnd, kBodyEnd };
    bool refillBlock();      // false at the end of the input
    // Hands the body's bytes to sink in runs, up to the closing "@" or,
    // with toLineEnd, up to the next line end (consumed, not handed on).
    template <class Sink>
    BodyStop scanBody(Sink& sink, bool toLineEnd);
    bool isEnd() const { return m_nLook < 0; }
    void setToken(const char* text);
    bool readWord();

    bool m_bExtra = false;
    bool m_bKeepBodyCarriageReturns = false;
    int m_nLook = 0;
    int m_nKind = kEnd;
    std::string m_token;
    mutable String m_strText;
    mutable bool m_bTextMade = false;
    int m_nLine = 1;
    InputStream* m_pInput = nullptr;
    OutputStream* m_pEcho = nullptr;
    std::vector<unsigned char> m_block;
    size_t m_nBlockStart = 0;
    size_t m_nBlockEnd = 0;
};

class RcsTextFile {
public:
    explicit RcsTextFile(DeltaArchive* archive);
    ~RcsTextFile();
    RcsTextFile(const RcsTextFile&) = delete;
    RcsTextFile& operator=(const RcsTextFile&) = delete;

    DeltaArchive* getArchive() const { return m_pArchive; }
    RcsLexer& getLexer() { return m_lexer; }
    void setOutput(OutputStream* out);
    OutputStream* getOutput() const { return m_pOutput; }

    // Reads a whole archive; the lexer then stands after the description.
    void load(InputStream* in);
    // Positions the lexer after the description, loading an empty archive.
    void open(InputStream* in);
    // The revision of the next text, its header read, the lexer at its
    // body; null at the end of the file.
    Delta* readTextHeader(bool readLog);

    void writeAdmin();
    void writeBranch(rcs::Branch* branch);
    void writeDescription();
    void writeTextHeader(Delta* delta);
    void writeText(Delta* delta, InputStream* text, bool isEditScript);
    void copyRest();
    // The administrative part, nodes and description, from the model as it
    // stands now.
    void writeHead(OutputStream* out);
    // Hands on the texts written in memory, in pieces, with the headers of
    // the texts written here renewed where their log changed since (a log is
    // set after its revision's text is written).
    using ByteSink = std::function<void(const unsigned char*, size_t)>;
    void emitTexts(StreamByteArray* written, const ByteSink& emit);

    // The revision of a number, entered when absent.
    Delta* deltaOf(const String& number);
    void enter(Delta* delta);

    static const char* const s_modeNames[5];

private:
    void indexBranch(rcs::Branch* branch);
    Delta* readRevision();
    Delta* readDeltaNumber();
    void readAdmin();
    void readBranch(rcs::Branch* branch);
    void readNode(Delta* delta);
    void writeNode(Delta* delta, Delta* next);
    void writeChain(rcs::Branch* branch);
    void writeRaw(const char* text);
    void writeRaw(const String& text);
    void writeQuoted(const String& text);
    void writeQuotedBytes(const unsigned char* data, int length);

    static constexpr int kMaxBranchDepth = 500;

    DeltaArchive* m_pArchive;
    int m_nDepth = 0;
    bool m_bAfterText = false;
    OutputStream* m_pOutput = nullptr;
    RcsLexer m_lexer;
    std::unordered_map<std::string, SmartObject<Delta>> m_index;
    struct WrittenHeader {
        SmartObject<Delta> delta;
        int start;
        int end;
        String log;
    };
    std::vector<WrittenHeader> m_written;
};

// Checks a user, symbol or lock name before it is written; raises
// ERcsArchive 2 for one that would corrupt the file.
void checkRcsIdentifier(const String& name);
