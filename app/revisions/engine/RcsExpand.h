// Revision texts, edit scripts and the diff. An archive keeps the full text
// of its trunk head only; every other revision is an edit script against
// its neighbour on the chain from the head ("a L n" inserts the n script
// lines that follow after old line L, "d L n" deletes n old lines from L).
// RcsExpand rebuilds a revision by applying the scripts along its chain,
// expanding keywords in the last step; compares a working text with a
// revision while ignoring keyword values; and makes new scripts with the
// outside diff program. Texts are bytes with LF line ends: a CR or a NUL is
// an ordinary byte, and a text without a final line end is rebuilt without
// one.
#pragma once

#include <string>
#include <vector>

#include "io/Stream.h"
#include "lang/StringBuffer.h"
#include "revisions/engine/RevisionStorage.h"

class Delta;
class DeltaArchive;
class LinkedListObject;

// Lines of an input stream, read in blocks.
class StreamLineReader : public RefCountedInterface<LineInputStream> {
public:
    explicit StreamLineReader(InputStream* in);
    ~StreamLineReader() override;

    bool isEOF() override { return m_bEOF; }
    void readLine(String& line) override;
    // Copies every remaining byte; answers 0.
    int copyTo(OutputStream* out) override;

    // Reads n lines as copyLines does, passing their bytes (line ends
    // included) to out when given; raises ERcsEdit 7 when the text ends
    // before the n-th line.
    void transferLines(int n, OutputStream* out);

private:
    bool fill();

    InputStream* m_pStream;
    bool m_bEOF = false;
    bool m_bInputDone = false;
    std::vector<unsigned char> m_buffer;
    size_t m_nStart = 0;
    size_t m_nEnd = 0;
    std::string m_line;
};

// Lines written to an output stream, or to a new in-memory stream.
class StreamLineWriter : public RefCountedInterface<LineOutputStream> {
public:
    explicit StreamLineWriter(OutputStream* out = nullptr);
    ~StreamLineWriter() override;

    void writeLine(const String& line, unsigned char newline) override;
    OutputStream* getStream() const { return m_pStream; }
    // The written text from its start; null for a stream that cannot be
    // read back.
    InputStreamPtr getInputStream();

private:
    OutputStream* m_pStream;
};

class RcsExpand;

// Expands the keywords of every non-empty line of one revision.
class KeywordLineWriter : public RefCountedInterface<LineOutputStream> {
public:
    KeywordLineWriter(RcsExpand* expand, Delta* delta, unsigned char log, OutputStream* out)
        : m_pExpand(expand), m_pDelta(delta), m_bLog(log), m_pStream(out) {}
    ~KeywordLineWriter() override;

    void writeLine(const String& line, unsigned char newline) override;

private:
    RcsExpand* m_pExpand;
    Delta* m_pDelta;
    unsigned char m_bLog;
    OutputStream* m_pStream;
};

struct EditCommand {
    int32_t line = 0;
    int32_t count = 0;
};

class EditScriptApplier {
public:
    explicit EditScriptApplier(LineInputStream* script) : m_pScript(script) {}

    // True for an insertion; raises ERcsEdit 3 or 4 for a bad line.
    static bool parseCommand(const String& line, EditCommand& command);
    // The same over a line's bytes, which need not end with a NUL.
    static bool parseCommand(const char* text, int length, EditCommand& command);
    // Applies the script to old into out; either may be null (counting).
    void apply(LineInputStream* old, LineOutputStream* out);

    int getInsertedLines() const { return m_nInserted; }
    int getDeletedLines() const { return m_nDeleted; }

private:
    LineInputStream* m_pScript;
    int m_nInserted = 0;
    int m_nDeleted = 0;
};

class RcsExpand {
public:
    // Keyword codes: positions in the keyword table, 0 for none.
    enum Keyword { kNone, kAuthor, kDate, kHeader, kId, kLocker, kLog, kRCSfile, kRevision, kSource, kState };
    // Expansion modes as an archive names them: kv, kvl, k, v, o, b; a
    // binary archive's texts are handed out as they are stored.
    enum Mode { kModeKeyValue, kModeKeyValueLocker, kModeKey, kModeValue, kModeOld, kModeBinary };

    RcsExpand();
    RcsExpand(const String& name, DeltaArchive* archive, unsigned char lockerFlag);
    RcsExpand(const RcsExpand& other);
    RcsExpand& operator=(const RcsExpand& other);
    ~RcsExpand();

    InputStreamPtr getRevision(RevisionText* text, Delta* delta, InputStream* base, OutputStream* out);
    void expandRevision(RevisionText* text, Delta* delta, InputStream* base, OutputStream* out);
    void buildRevision(RevisionText* text, LinkedListObject* chain, Delta* target, OutputStream* out,
                       unsigned char expand);
    void buildTwoRevisions(RevisionText* text, Delta* first, Delta* second, OutputStream* out1,
                           OutputStream* out2, LinkedListObject* chain);
    // 0 when the texts are equal but for keyword values, else 1.
    int compareRevisions(InputStream* a, InputStream* b, const String& unused, Delta* unusedDelta);

    // The edit script that turns file1's text into file2's.
    static InputStreamPtr runDiff(const String& file1, const String& file2);
    // Writes work beside base, diffs it against other (from work to other
    // with reverse, else from other to work) and removes both files.
    static InputStreamPtr runDiff(const String& base, InputStream* work, const String& other,
                                  unsigned char reverse);
    // The edit script that turns the text of `from` into that of `to`,
    // through temporary files named after base.
    static InputStreamPtr diffTexts(const String& base, InputStream* from, InputStream* to);
    // Null when work equals the target revision but for keyword values.
    InputStreamPtr getDiff(RevisionText* text, const String& base, Delta* target, LinkedListObject* chain,
                           InputStream* work, unsigned char reverse);
    // The same in memory; empty when there is no difference.
    InputStreamPtr getDiffInBuffer(RevisionText* text, const String& base, Delta* target,
                                   LinkedListObject* chain, InputStream* work, unsigned char reverse);

    static void copyStream(LineInputStream* in, LineOutputStream* out);
    static void copyLines(LineInputStream* in, LineOutputStream* out, int n);
    // Every byte to the end of in.
    static void copyStream(InputStream* in, OutputStream* out);

    // Keyword expansion of one line for revision delta.
    String expandLine(const String& line, Delta* delta, bool log);
    static int keywordCode(const char* name, size_t length);
    String getFileName() const { return m_strFileName; }
    String getPath() const { return m_strPath; }
    int getMode() const { return m_nMode; }
    void setMode(int mode) { m_nMode = mode; }

    // Keyword-blind line comparison: 0 equal, 1 different.
    static int compareLines(const String& a, const String& b);

protected:
    void applyDiff(LineInputStream* script, LineInputStream* old, LineOutputStream* out, Delta* delta);
    void readTextMetrics(LineInputStream* script, Delta* delta);

private:
    String keywordValue(int code, Delta* delta) const;
    // The lines of a rebuilt text (a ChainText of RcsExpand.cpp) with their
    // keywords expanded for delta.
    void writeExpandedLines(const void* chainText, Delta* delta, OutputStream* out);
    String logHeader(Delta* delta) const;
    bool showsLocker(Delta* delta) const;

    unsigned char m_bLocker = 0;
    int32_t m_nMode = kModeKey;
    String m_strFileName;
    String m_strPath;
    StringBuffer m_buffer{228};
};
