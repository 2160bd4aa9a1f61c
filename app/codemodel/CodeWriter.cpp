/*
 * Collects pieces of text on one unfinished line and sends each line to the stream when it is
 * complete. The write methods end in append, which alone decides on wrapping and separators;
 * flushLine then adds suffix, indentation and line end. Two continuation values work together:
 * m_continuation is the indent prepared for lines a wrap will start, m_lineContinuation the one
 * the current line uses. A stream must be bound with setOutput before the first line is finished.
 * StringLiteralBuffer supplies the escaping for quoted text and characters.
 */
#include "codemodel/CodeWriter.h"

#include <cstring>

#include "core/Module.h"
#include "lang/Character.h"

namespace {

const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// The terminating zero is left out of the run.
constexpr int kTabRun = static_cast<int>(sizeof(kTabs) - 1);

}  // namespace

CodeWriter::CodeWriter()
    : m_line(256),
      m_finished(256),
      m_indent(0),
      m_width(80),
      m_tolerance(10),
      m_continuation(0),
      m_lineContinuation(0),
      m_tabSize(4),
      m_lineEnd(String::borrowConstant("\r\n", 2)) {}

CodeWriter::~CodeWriter() {
    if (m_output) m_output->flush();
}

void CodeWriter::append(const char* text, char separator, bool wrap) {
    append(text, text ? static_cast<int>(std::strlen(text)) : 0, separator, wrap);
}

void CodeWriter::append(const char* text, int length, char separator, bool wrap) {
    if (!text || length <= 0) return;
    if (m_line.length() > 0) {
        // The column where the piece would end, separator not counted. With indent 2, 75
        // characters on the line and a piece of 8, this is 8 + 75 + 8 = 91, which is 11 past the
        // width of 80 and wraps; a piece of 7 ends at 90 and stays. The first piece on an empty
        // line is never wrapped, however long.
        int end = (m_indent + m_lineContinuation) * m_tabSize + m_line.length() + length;
        if (wrap && end - m_width > m_tolerance) {
            flushLine();
            // Must come after flushLine, which uses the old value for the line it finishes and
            // then sets it to 0.
            m_lineContinuation = m_continuation;
        } else if (separator && !lineEndsWithBlank()) {
            m_line.append(separator);
        }
    }
    m_line.append(text, 0, length);
}

void CodeWriter::ensureSpace() {
    if (m_line.length() > 0 && !lineEndsWithBlank()) m_line.append(' ');
}

void CodeWriter::writeLineSeparated(const String& text, char separator) {
    writeSeparated(text, separator);
    newLine();
}

void CodeWriter::writeLineSeparated(const char* text, char separator) {
    writeSeparated(text, separator);
    newLine();
}

void CodeWriter::newLine() {
    flushLine();
    m_continuation = 0;
}

// The indentation goes in front in runs of tabs, and the line with its end
// is handed to the stream in one write. The cost of a line is its length
// with its indentation: a deep line is never moved once per run of tabs.
void CodeWriter::flushLine() {
    // The suffix goes on every finished line, wrapped ones included, and plays no part in the
    // width test of append.
    if (!m_lineSuffix.isEmpty()) m_line.append(m_lineSuffix);
    m_finished.setLength(0);
    // Takes as many full runs as needed and then the rest, so an indent deeper than kTabs still
    // comes out complete.
    for (int tabs = m_indent + m_lineContinuation; tabs > 0; tabs -= kTabRun)
        m_finished.append(kTabs, 0, tabs < kTabRun ? tabs : kTabRun);
    m_finished.append(m_line.data(), 0, m_line.length());
    m_finished.append(m_lineEnd);
    m_output->write(reinterpret_cast<const unsigned char*>(m_finished.data()), 0, m_finished.length());
    m_lineContinuation = 0;
    m_line.setLength(0);
}

void CodeWriter::writeInt(int value) {
    // Room for the longest 32-bit value, "-2147483648", with its terminating zero.
    char digits[16];
    int length = formatC(digits, sizeof digits, "%d", value);
    append(digits, length, 0, true);
}

void CodeWriter::writeQuoted(const String& text) {
    StringLiteralBuffer literal;
    // Written raw, so a long literal is never preceded by a wrap.
    writeRaw(literal.quote(text));
}

void CodeWriter::writeChar(char c) {
    StringBuffer literal(8);
    literal.append('\'');
    // These two cases are handled here because appendEscapedChar leaves an apostrophe as it is and
    // drops a zero, which would give ''' and ''.
    if (c == '\'')
        literal.append("\\'");
    else if (c == 0)
        literal.append("\\0");
    else
        StringLiteralBuffer::appendEscapedChar(literal, c);
    literal.append('\'');
    writeRaw(literal.toString());
}

void CodeWriter::endCall() {
    writeRaw(");");
    newLine();
}

void CodeWriter::writeAssignmentStart(const String& name) {
    write(name);
    writeRaw(" = ");
}

void CodeWriter::writeDeclaration(const String& type, const String& name) {
    write(type);
    write(" ");
    write(name);
    writeRaw(";");
    newLine();
}

void CodeWriter::writeComment(const String& text) {
    write("// ");
    writeLine(text);
}

// With arguments the line stays open after the parenthesis; the caller writes them and finishes
// with endCall.
void CodeWriter::writeMethodCall(const String& object, const String& method, bool noArguments) {
    write(object);
    write(".");
    write(method);
    if (noArguments)
        writeLine("();");
    else
        write("(");
}

void CodeWriter::writePoint(int first, int second) {
    writeInt(first);
    writeComma();
    writeInt(second);
}

void CodeWriter::writeRectangle(int x, int y, int width, int height) {
    writePoint(x, y);
    writeComma();
    writePoint(width, height);
}

void CodeWriter::writeFont(const String& faceName, int style, int storedHeight) {
    writeQuoted(faceName);
    writeRaw(", ");
    writeInt(style);
    writeRaw(", ");
    // The sign is turned back: a stored height of -12 is written as 12.
    writeInt(-storedHeight);
}

// Returns the former level so that the caller can restore it later.
int CodeWriter::setIndent(int level) {
    int previous = m_indent;
    m_indent = level;
    return previous;
}

void CodeWriter::unindent() {
    if (m_indent > 0) --m_indent;
}

void CodeWriter::alignContinuation() {
    // Rounds the line length up to whole tabs and adds one: with tabs of 4, a line of 10
    // characters gives 13 / 4 + 1 = 4 tabs, a line of 8 gives 11 / 4 + 1 = 3. The indent level is
    // not included, since flushLine adds it. newLine clears the value, so it has to be set again
    // for each line that needs it.
    m_continuation = (m_line.length() + m_tabSize - 1) / m_tabSize + 1;
}

// ---------------------------------------------------------------------------
// StringLiteralBuffer

void StringLiteralBuffer::appendEscapedChar(StringBuffer& buffer, char c) {
    switch (c) {
    case 0:
        return;
    case '\n':
        buffer.append("\\n");
        return;
    case '\r':
        buffer.append("\\r");
        return;
    case '\t':
        buffer.append("\\t");
        return;
    case '"':
        buffer.append("\\\"");
        return;
    case '\\':
        buffer.append("\\\\");
        return;
    default:
        break;
    }
    // Unsigned, so that bytes from 0x80 up pass through unchanged; as a signed char they would be
    // negative and fall under the control character test.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
        char octal[8];
        // Always three digits: byte 1 before the text "7" becomes \0017, where a shorter \17 would
        // be read as a different character.
        formatC(octal, sizeof octal, "\\%03o", u);
        buffer.append(octal);
    } else {
        buffer.append(c);
    }
}

void StringLiteralBuffer::appendEscaped(const char* text, int count) {
    for (int i = 0; i < count; ++i) appendEscapedChar(*this, text[i]);
}

void StringLiteralBuffer::appendEscaped(const char16_t* text, int count) {
    for (int i = 0; i < count; ++i) appendEscapedChar(*this, AsciiChar::convert(text[i]));
}

String StringLiteralBuffer::escape(const char* text, int count) {
    setLength(0);
    appendEscaped(text, count);
    return toString();
}

String StringLiteralBuffer::escape(const char16_t* text, int count) {
    setLength(0);
    appendEscaped(text, count);
    return toString();
}

String StringLiteralBuffer::quote(const String& text) {
    setLength(0);
    append('"');
    appendEscaped(text.data(), text.length());
    append('"');
    return toString();
}
