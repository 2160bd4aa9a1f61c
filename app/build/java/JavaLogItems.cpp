/*
 * Turns each line javac writes into a log entry and builds the groups shown in the log.
 * parseJavacOutput reads the stream line by line and hands each line to parseJavacLine, which
 * alone decides the entry's class. The loop then uses that class to choose between the log
 * position and the children of the last error. The toString methods put back the prefix that
 * parsing cut off, and the handler shows their result as the entry's name.
 */
#include "build/java/JavaLogItems.h"

#include "build/log/ToolOutputLines.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(JavaLogItem, LogItem)
LARK_IMPLEMENT_CLASS(JavaErrorLogItem, FileLocationLogItem)
LARK_IMPLEMENT_CLASS(JavaWarningLogItem, JavaErrorLogItem)
LARK_IMPLEMENT_CLASS(SymbolLogItem, JavaLogItem)
LARK_IMPLEMENT_CLASS(LocationLogItem, JavaLogItem)
LARK_IMPLEMENT_CLASS(NoteLogItem, JavaLogItem)

String JavaErrorLogItem::toString() const {
    StringBuffer text(64);
    text.append("Error in ");
    text.append(getFileName());
    text.append(" line ");
    text.append(getLineNumber());
    text.append(" : ");
    text.append(m_text);
    return text.toString();
}

String SymbolLogItem::toString() const { return "symbol = " + m_text; }
String LocationLogItem::toString() const { return "location = " + m_text; }
String NoteLogItem::toString() const { return "Note = " + m_text; }

// One handler can serve all the detail classes because toString is virtual. Without a context or
// an object the name becomes empty.
void JavaLogItemActions::getName(String& name, ObjectActionContext* ctx) {
    name = ctx && ctx->m_pObject ? ctx->m_pObject->toString() : String();
}

// ---------------------------------------------------------------------------
// Reading javac's lines

namespace {

SmartObject<LogItem> plainLine(const String& line) { return makeObject<LogItem>(line); }

// The detail item named by key, or none.
SmartObject<LogItem> detailItem(const String& key, const String& text) {
    if (key.equals(String("Note"))) return makeObject<NoteLogItem>(text);
    if (key.equals(String("symbol"))) return makeObject<SymbolLogItem>(text);
    if (key.equals(String("location"))) return makeObject<LocationLogItem>(text);
    return SmartObject<LogItem>();
}

// Whether the text from `from` up to `to` (not included) is a line number:
// one to nine decimal digits.
bool isLineNumber(const String& line, int from, int to) {
    // Nine digits at most, so the largest value, 999999999, fits the int32_t it is parsed into.
    if (to <= from || to - from > 9) return false;
    for (int i = from; i < to; ++i)
        if (line.charAt(i) < '0' || line.charAt(i) > '9') return false;
    return true;
}

bool isJavacWarning(LogItem* item) {
    // The text begins after the second colon, so "Foo.java:3: warning: x" is stored as "warning:
    // x".
    return item->getText().startsWith(String("warning:"));
}

}  // namespace

SmartObject<LogItem> parseJavacLine(const String& line) {
    int colon = line.indexOf(':');
    if (colon == 1) colon = line.indexOf(':', 2);
    if (colon < 0) return plainLine(line);
    String key = line.substring(0, colon - 1).trimLeft();
    // Details are tried before the second colon is looked for, because "symbol: class Bar" has
    // only one and would end as a plain line.
    SmartObject<LogItem> detail = detailItem(key, line.substring(colon + 1).trim());
    if (detail) return detail;
    int second = line.indexOf(':', colon + 1);
    if (second < 0) return plainLine(line);
    // Only a file followed by its line number leads somewhere: a line such
    // as "Caused by: java.lang.ClassNotFoundException: Foo" is plain text.
    if (key.isEmpty() || !isLineNumber(line, colon + 1, second)) return plainLine(line);
    // For "Foo.java:12: text" the colons are at 8 and 11, so the number is read from positions 9
    // to 10.
    int32_t lineNumber = Integer::parseInt(line.substring(colon + 1, second - 1));
    return makeObject<JavaErrorLogItem>(key, lineNumber, line.substring(second + 1).trimLeft());
}

int parseJavacOutput(InputStream* in, const LogContext& context, int* errorItems) {
    if (errorItems) *errorItems = 0;
    if (!in) return 0;
    ToolOutputLines reader(in);
    LogContext position = context;
    SmartObject<LogItem> currentError;
    int lines = 0;
    String line;
    while (reader.next(line)) {
        SmartObject<LogItem> entry = parseJavacLine(line);
        bool isError = JavaErrorLogItem::s_class.isKindOf(entry.get());
        bool isNote = NoteLogItem::s_class.isKindOf(entry.get());
        // Only lines inside an open group become children. The event follows addChild, so the
        // entry is already in its group when the log hears of it.
        if (!isError && !isNote && currentError) {
            currentError->addChild(entry.get());
            if (ProjectLog* log = context.getLog()) log->fireEvent(currentError.get(), entry.get(), 1);
        } else {
            position.add(entry.get());
            // A note also closes the group, so a plain line after it goes to the log position and
            // not to the earlier error.
            currentError = isError ? entry : SmartObject<LogItem>();
            if (isError && errorItems && !isJavacWarning(entry.get())) ++*errorItems;
        }
        ++lines;
    }
    reader.addLeftOutLine(context);
    return lines;
}

void registerJavaLogItemClasses() {
    JavaLogItem::registerClass();
    JavaErrorLogItem::registerClass();
    JavaWarningLogItem::registerClass();
    SymbolLogItem::registerClass();
    LocationLogItem::registerClass();
    NoteLogItem::registerClass();
}
