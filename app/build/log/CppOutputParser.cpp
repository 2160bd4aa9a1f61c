/*
 * Sorts the output lines of compilers and linkers into log entries and counts the errors and
 * warnings. readToolOutput takes lines from ToolOutputLines, has a virtual parse method classify
 * each one, and uses the class of the resulting entry to count it, group it or just add it. The
 * grammars share commonStart, which finds the first two colons of a line and settles the lines
 * that have no such shape. finishToolStep comes last, because it relies on the error count
 * gathered while reading.
 */
#include "build/log/CppOutputParser.h"

#include <cstring>

#include "actions/LogItems.h"
#include "build/log/CppLogItems.h"
#include "build/log/ToolOutputLines.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"

namespace CppOutputParserLocal {
namespace {

// The text from `from` to the end; empty past the end.
String tail(const String& text, int from) { return from < text.length() ? text.substring(from) : String(); }

// The text from `from` to `to`, both included; empty when to < from.
String between(const String& text, int from, int to) {
    // The clamping lets callers pass positions computed from colons without checking them: an
    // empty field gives a `to` one below `from`, and so an empty string.
    if (from < 0) from = 0;
    if (to >= text.length()) to = text.length() - 1;
    return to < from ? String() : text.substring(from, to);
}

// The prefix and the one character after it removed.
String dropPrefix(const String& text, const char* prefix) { return tail(text, static_cast<int>(strlen(prefix)) + 1); }

bool startsWith(const String& text, const char* prefix) { return text.startsWith(String(prefix)); }

SmartObject<LogItem> plain(const String& line) { return SmartObject<LogItem>(makeObject<LogItem>(line).get()); }

template <class Item, class... Args>
SmartObject<LogItem> item(Args&&... args) {
    // The cast forwards each argument as it was passed, and the new item is then held through its
    // base class, so that all grammars can return the same type.
    return SmartObject<LogItem>(makeObject<Item>(static_cast<Args&&>(args)...).get());
}

// The first two colons of a line: p after the file (a drive's colon is
// passed over) and q after the next field. False when the line is kept
// as it is; `early` then holds its item.
struct LineStart {
    String file;
    int p = -1;
    int q = -1;
    SmartObject<LogItem> early;
};

// For "c:/a.c(3) : error C2065: x" the first colon is at 1, so the search goes on from 2 and finds
// p = 10 and q = 23; the file is the trimmed text "c:/a.c(3)".
LineStart commonStart(const String& line) {
    LineStart start;
    if (line.isEmpty()) {
        start.early = plain(line);
        return start;
    }
    // Indentation is tested before the colons, so a continuation line that happens to contain two
    // of them still joins its group.
    if (line.charAt(0) == ' ' || line.charAt(0) == '\t') {
        start.early = item<CppLogItem>(line);
        return start;
    }
    int p = line.indexOf(':');
    if (p == 1) p = line.indexOf(':', 2);
    int q = p < 0 ? -1 : line.indexOf(':', p + 1);
    // Fewer than two colons cannot hold both a place and a kind, so the line stays plain.
    if (q < 0) {
        start.early = plain(line);
        return start;
    }
    start.file = between(line, 0, p - 1).trim();
    start.p = p;
    start.q = q;
    return start;
}

// "name(inner)" parts of a file or object field: false when there is no
// '(' with a ')' after it.
bool splitParenthesis(const String& field, String& name, String& inner) {
    // "hello.cpp(12)" gives the name "hello.cpp" and the inner part "12". On false neither output
    // is touched, so callers set their defaults beforehand.
    int open = field.indexOf('(');
    int close = open < 0 ? -1 : field.indexOf(')', open + 1);
    if (close < 0) return false;
    name = between(field, 0, open - 1);
    inner = between(field, open + 1, close - 1);
    return true;
}

// The leading decimal digits of a text followed by ':', as today's gcc
// writes a column after the line: the column, and the rest after the
// colon; -1 when the text does not start so.
int takeColumn(String& message) {
    int digits = 0;
    while (digits < message.length() && message.charAt(digits) >= '0' && message.charAt(digits) <= '9') ++digits;
    // Nine digits at most keep the value within a 32-bit int. On -1 the message is left unchanged.
    if (digits == 0 || digits > 9 || digits >= message.length() || message.charAt(digits) != ':') return -1;
    int column = Integer::parseInt(between(message, 0, digits - 1));
    // "7: error: x" answers 7 and leaves "error: x", so the kind tests that follow see the word
    // first.
    message = tail(message, digits + 1).trimLeft();
    return column;
}

}  // namespace
}  // namespace CppOutputParserLocal

SmartObject<LogItem> parseMsCompilerLine(const String& line) {
    CppOutputParserLocal::LineStart start = CppOutputParserLocal::commonStart(line);
    if (start.early) return start.early;
    // The grammar expects " : " after the file, so the kind starts two past p, and the message
    // likewise two past q. In "c:/a.c(3) : error C2065: x" they are "error C2065" and "x".
    String kind = CppOutputParserLocal::between(line, start.p + 2, start.q - 1);
    String message = CppOutputParserLocal::tail(line, start.q + 2).trimLeft();
    bool fatal = CppOutputParserLocal::startsWith(kind, "fatal");
    // "fatal error C1083" becomes "error C1083", so the test for an error below covers both forms.
    if (fatal) kind = CppOutputParserLocal::dropPrefix(kind, "fatal");
    bool warning = false;
    String code;
    if (CppOutputParserLocal::startsWith(kind, "error")) {
        code = CppOutputParserLocal::dropPrefix(kind, "error");
    } else if (CppOutputParserLocal::startsWith(kind, "warning")) {
        code = CppOutputParserLocal::dropPrefix(kind, "warning");
        warning = true;
    } else {
        return CppOutputParserLocal::plain(line);
    }
    String file = start.file;
    String lineText;
    String name;
    if (CppOutputParserLocal::splitParenthesis(start.file, name, lineText)) file = name;
    if (warning) return CppOutputParserLocal::item<CppWarningLogItem>(file, lineText, code, message);
    // The item is held by its own type until m_fatal is set, and only then returned as a LogItem.
    SmartObject<CppErrorLogItem> error = makeObject<CppErrorLogItem>(file, lineText, code, message);
    error->m_fatal = fatal;
    return SmartObject<LogItem>(error.get());
}

// A line that gets past the plain cases and is no warning counts as an error even without the word
// "error", as in "a.c:5: parse error".
SmartObject<LogItem> parseGnuCompilerLine(const String& line) {
    // The include chain before a message; its continuation lines are indented.
    if (CppOutputParserLocal::startsWith(line, "In file included from")) return CppOutputParserLocal::plain(line);
    CppOutputParserLocal::LineStart start = CppOutputParserLocal::commonStart(line);
    if (start.early) return start.early;
    // A blank right after the first colon means that no line number follows, as in "gcc: error: no
    // input files". Such a line is not counted; a nonzero exit status is then reported by
    // finishToolStep.
    if (start.p + 1 < line.length() && line.charAt(start.p + 1) == ' ') return CppOutputParserLocal::plain(line);
    String lineText = CppOutputParserLocal::between(line, start.p + 1, start.q - 1);
    String message = CppOutputParserLocal::tail(line, start.q + 1).trimLeft();
    // The column has to come off first: in "a.c:5:7: error: x" the message still starts with "7:"
    // here, and none of the prefixes below would match.
    int column = CppOutputParserLocal::takeColumn(message);
    if (column < 0) column = 0;
    if (CppOutputParserLocal::startsWith(message, "note")) return CppOutputParserLocal::plain(line);
    if (CppOutputParserLocal::startsWith(message, "warning"))
        return CppOutputParserLocal::item<CppWarningLogItem>(start.file, lineText, String(), CppOutputParserLocal::dropPrefix(message, "warning"), column);
    bool fatal = CppOutputParserLocal::startsWith(message, "fatal error:");
    if (fatal)
        message = CppOutputParserLocal::dropPrefix(message, "fatal error");
    else if (CppOutputParserLocal::startsWith(message, "error:"))
        message = CppOutputParserLocal::dropPrefix(message, "error");
    SmartObject<CppErrorLogItem> error = makeObject<CppErrorLogItem>(start.file, lineText, String(), message, column);
    error->m_fatal = fatal;
    return SmartObject<LogItem>(error.get());
}

SmartObject<LogItem> parseLinkLine(const String& line) {
    CppOutputParserLocal::LineStart start = CppOutputParserLocal::commonStart(line);
    if (start.early) return start.early;
    String kind = CppOutputParserLocal::between(line, start.p + 2, start.q - 1);
    String message = CppOutputParserLocal::tail(line, start.q + 2).trimLeft();
    // Link entries have no fatal flag, so the word is dropped and "fatal error LNK1104" gives the
    // code "LNK1104".
    if (CppOutputParserLocal::startsWith(kind, "fatal")) kind = CppOutputParserLocal::dropPrefix(kind, "fatal");
    bool error = CppOutputParserLocal::startsWith(kind, "error");
    bool warning = !error && CppOutputParserLocal::startsWith(kind, "warning");
    String code = error ? CppOutputParserLocal::dropPrefix(kind, "error") : warning ? CppOutputParserLocal::dropPrefix(kind, "warning") : kind;
    // With LINK in place of an object, a line that is not an error becomes a warning; if the word
    // "warning" is missing too, the whole kind field serves as its code.
    if (start.file.equals(String("LINK"))) {
        if (error) return CppOutputParserLocal::item<LinkErrorLogItem>(code, message);
        return CppOutputParserLocal::item<LinkWarningLogItem>(code, message);
    }
    if (!error && !warning) return CppOutputParserLocal::plain(line);
    String object = start.file;
    String location;
    String name;
    // "a.lib(b.obj)" gives the object "a.lib" and the location "b.obj". A warning keeps only the
    // object.
    if (CppOutputParserLocal::splitParenthesis(start.file, name, location)) object = name;
    if (warning) return CppOutputParserLocal::item<LinkWarningLogItem>(object, code, message);
    return CppOutputParserLocal::item<LinkErrorLogItem>(object, location, code, message);
}

// CppOutputParser

SmartObject<LogItem> CppOutputParser::parseCompilerLine(const String& line) { return CppOutputParserLocal::plain(line); }
// The base class keeps each line as a plain entry, so nothing is counted or grouped unless a
// subclass supplies a grammar.
SmartObject<LogItem> CppOutputParser::parseLinkerLine(const String& line) { return CppOutputParserLocal::plain(line); }

SmartObject<LogItem> MsOutputParser::parseCompilerLine(const String& line) { return parseMsCompilerLine(line); }
SmartObject<LogItem> MsOutputParser::parseLinkerLine(const String& line) { return parseLinkLine(line); }

SmartObject<LogItem> GnuOutputParser::parseCompilerLine(const String& line) { return parseGnuCompilerLine(line); }
SmartObject<LogItem> GnuOutputParser::parseLinkerLine(const String& line) { return parseLinkLine(line); }

// The counters are not reset here, so they add up over all outputs read with the same parser.
int CppOutputParser::readToolOutput(InputStream* in, const LogContext& context, bool compilerLines) {
    if (!in) return 0;
    ToolOutputLines reader(in);
    LogContext group;
    bool groupOpen = false;
    int lines = 0;
    String line;
    while (reader.next(line)) {
        SmartObject<LogItem> entry = compilerLines ? parseCompilerLine(line) : parseLinkerLine(line);
        LogContext target = context;
        // Warnings are tested first because CppWarningLogItem derives from CppErrorLogItem and
        // would otherwise be counted as an error.
        if (CppWarningLogItem::s_class.isKindOf(entry.get()) || LinkWarningLogItem::s_class.isKindOf(entry.get())) {
            ++m_warnings;
            groupOpen = false;
        } else if (CppErrorLogItem::s_class.isKindOf(entry.get()) || LinkErrorLogItem::s_class.isKindOf(entry.get())) {
            ++m_errors;
            groupOpen = false;
        } else if (CppLogItem::s_class.isKindOf(entry.get())) {
            if (!groupOpen) {
                // The first indented line of a run becomes the parent of those after it. The
                // `continue` skips the add below, since the entry already has its place under the
                // context. Any other kind of line closes the group.
                group.setChild(context, entry.get());
                groupOpen = true;
                ++lines;
                continue;
            }
            target = group;
        } else {
            groupOpen = false;
        }
        target.add(entry.get());
        ++lines;
    }
    // The note comes after the loop, when the number of left-out lines is final, and is not part
    // of the returned count.
    reader.addLeftOutLine(context);
    return lines;
}

void CppOutputParser::finishToolStep(Process* process, const String& program, const LogContext& context) {
    if (!process) return;
    StringBuffer message(64);
    if (!process->isStarted()) {
        message.append("cannot start ");
        message.append(program);
    } else {
        // The wait comes before any decision about the exit code, so the child is collected even
        // when errors were already counted. The output must have been read by then: a child
        // blocked on a full pipe would never end.
        int code = process->waitFor();
        if (code == 0 || m_errors > 0) return;
        message.append(program);
        message.append(" exited with code ");
        message.append(code);
    }
    // Only a tool that could not be started gets here with errors counted; its failure adds no
    // further entry then.
    if (m_errors > 0) return;
    LogContext(context).add(makeObject<ToolFailureLogItem>(message.toString()).get());
    // Counting the failure also means that a second call on the same parser adds no second entry.
    ++m_errors;
}
