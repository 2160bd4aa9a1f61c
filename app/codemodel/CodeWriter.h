// The line writer behind every generator of source text. It keeps one line
// in a buffer, counts columns, breaks a line before a piece that would make
// it too long and puts the indentation (tabs) in front of each line when the
// line is finished; lines end with CR LF. It knows nothing of any language.
#pragma once

#include "io/Stream.h"
#include "lang/StringBuffer.h"

class CodeWriter {
public:
    CodeWriter();
    // Flushes the bound stream; text still on the line is not written.
    ~CodeWriter();
    CodeWriter(const CodeWriter&) = delete;
    CodeWriter& operator=(const CodeWriter&) = delete;

    // Binds the stream finished lines go to (a reference is taken, the
    // previous stream released).
    void setOutput(OutputStream* output) { m_output = output; }
    OutputStream* getOutput() const { return m_output; }

    // The core rule: an empty text appends nothing; a wrapping append to a
    // line that would end more than m_tolerance columns past m_width ends
    // the line first; otherwise the separator goes between line and text
    // unless the line is empty or already ends with a blank.
    void append(const char* text, int length, char separator, bool wrap);
    void append(const String& text, char separator, bool wrap) { append(text.data(), text.length(), separator, wrap); }
    void append(const char* text, char separator, bool wrap);

    void write(const String& text) { append(text, 0, true); }
    void write(const char* text) { append(text, 0, true); }
    void writeSpaced(const String& text) { append(text, ' ', true); }
    void writeSpaced(const char* text) { append(text, ' ', true); }
    void writeWrapped(const String& text, bool spaced) { append(text, spaced ? ' ' : 0, true); }
    void writeWrapped(const char* text, bool spaced) { append(text, spaced ? ' ' : 0, true); }
    void writeSeparated(const String& text, char separator) { append(text, separator, true); }
    void writeSeparated(const char* text, char separator) { append(text, separator, true); }
    void writeUnwrapped(const String& text, bool spaced) { append(text, spaced ? ' ' : 0, false); }
    void writeUnwrapped(const char* text, bool spaced) { append(text, spaced ? ' ' : 0, false); }
    void writeRaw(const String& text) { append(text, 0, false); }
    void writeRaw(const char* text) { append(text, 0, false); }
    void ensureSpace();

    void writeLineSeparated(const String& text, char separator);
    void writeLineSeparated(const char* text, char separator);
    void writeLine(const String& text) { writeLineSeparated(text, 0); }
    void writeLine(const char* text) { writeLineSeparated(text, 0); }
    void writeLineSpaced(const String& text) { writeLineSeparated(text, ' '); }
    void writeLineSpaced(const char* text) { writeLineSeparated(text, ' '); }
    // Ends the line and drops the continuation indent prepared for it.
    void newLine();
    // Finishes the line; the continuation indent stays prepared.
    void flushLine();

    void writeBoolean(bool value) { write(value ? "true" : "false"); }
    void writeInt(int value);
    // Literals: the text between quotes with quotes, backslashes and
    // control characters escaped, so the generated source stays valid.
    void writeQuoted(const String& text);
    void writeChar(char c);
    void writeComma() { writeRaw(", "); }
    void endCall();
    void writeAssignmentStart(const String& name);
    void writeDeclaration(const String& type, const String& name);
    void writeComment(const String& text);
    void writeMethodCall(const String& object, const String& method, bool noArguments);
    // x and y, or width and height.
    void writePoint(int first, int second);
    void writeRectangle(int x, int y, int width, int height);
    // Heights are stored negative; the face name is written as a literal.
    void writeFont(const String& faceName, int style, int storedHeight);

    int setIndent(int level);
    int getIndent() const { return m_indent; }
    void indent() { ++m_indent; }
    void unindent();
    // Lines that a wrap starts get one tab stop past the current column.
    void alignContinuation();
    int getContinuation() const { return m_continuation; }
    void setLineSuffix(const String& suffix) { m_lineSuffix = suffix; }
    // What ends each line: CR LF unless set.
    void setLineEnd(const String& end) { m_lineEnd = end; }
    const String& getLineEnd() const { return m_lineEnd; }
    const String& getLineSuffix() const { return m_lineSuffix; }

    // The unfinished line without its indentation.
    int getLineLength() const { return m_line.length(); }
    String getLine() const { return m_line.toString(); }

private:
    bool lineEndsWithBlank() const { return m_line.length() > 0 && m_line.data()[m_line.length() - 1] == ' '; }

    OutputStreamPtr m_output;
    StringBuffer m_line;
    // The finished line with its indentation in front, made anew for each
    // line: the indentation is appended once, never inserted before text.
    StringBuffer m_finished;
    int32_t m_indent;
    int32_t m_width;
    int32_t m_tolerance;
    int32_t m_continuation;
    int32_t m_lineContinuation;
    int32_t m_tabSize;
    String m_lineSuffix;
    String m_lineEnd;
};

// Turns raw text into the body of a string literal. One buffer serves many
// literals: every operation that answers a text clears it first.
class StringLiteralBuffer : public StringBuffer {
public:
    StringLiteralBuffer() : StringBuffer(128) {}

    // Zero characters are dropped; newline, carriage return and tab become
    // \n, \r and \t; the double quote and the backslash are escaped; other
    // control characters become three-digit octal escapes, which C, C++ and
    // Java all read.
    void appendEscaped(const char* text, int count);
    // Each 16-bit unit converted to 8 bits first.
    void appendEscaped(const char16_t* text, int count);
    String escape(const char* text, int count);
    String escape(const char16_t* text, int count);
    // The text escaped between double quotes.
    String quote(const String& text);

    static void appendEscapedChar(StringBuffer& buffer, char c);
};
