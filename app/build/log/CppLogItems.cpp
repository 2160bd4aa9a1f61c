/*
 * Gives each kind of build log entry its one-line text and registers the entry classes. Compiler
 * warnings derive from compiler errors and share their toString, which leaves the leading word to
 * the virtual appendSeverity. Code that tells entries apart by class must therefore ask for a
 * warning before an error.
 */
#include "build/log/CppLogItems.h"

#include "lang/Number.h"
#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(CppLogItem, LogItem)
LARK_IMPLEMENT_CLASS(CppErrorLogItem, FileLocationLogItem)
LARK_IMPLEMENT_CLASS(CppWarningLogItem, CppErrorLogItem)
LARK_IMPLEMENT_CLASS(LinkErrorLogItem, CppLogItem)
LARK_IMPLEMENT_CLASS(LinkWarningLogItem, CppLogItem)
LARK_IMPLEMENT_CLASS(ToolFailureLogItem, CppErrorLogItem)

CppErrorLogItem::CppErrorLogItem(const String& fileName, const String& line, const String& code, const String& message,
                                 int32_t column)
    : FileLocationLogItem(fileName, Integer::parseInt(line), column, String()),
      m_strCode(code),
      m_fatal(false),
      m_strMessage(message) {}

void CppErrorLogItem::appendSeverity(StringBuffer& text) const {
    if (m_fatal) text.append("Fatal ");
    text.append("Error");
}

// A GNU entry has no code, so the text reads "Error", two blanks and "in a.c(5) : ...". The column
// is held by the entry but not shown.
String CppErrorLogItem::toString() const {
    StringBuffer text(255);
    appendSeverity(text);
    text.append(' ');
    text.append(m_strCode);
    text.append(" in ");
    text.append(getFileName());
    text.append('(');
    text.append(getLineNumber());
    text.append(")");
    text.append(" : ");
    text.append(m_strMessage);
    return text.toString();
}

// m_fatal is inherited but has no effect on a warning's text.
void CppWarningLogItem::appendSeverity(StringBuffer& text) const { text.append("Warning"); }

String LinkErrorLogItem::toString() const {
    StringBuffer text(255);
    text.append("Link Error ");
    text.append(m_strCode);
    text.append(" in ");
    text.append(m_strObject);
    text.append('(');
    text.append(m_strLocation);
    text.append(')');
    text.append(" : ");
    text.append(m_text);
    return text.toString();
}

String LinkWarningLogItem::toString() const {
    StringBuffer text(255);
    text.append("Link Warning ");
    text.append(m_strCode);
    // A warning without an object leaves out the " in " part altogether, whereas a link error
    // prints its parentheses even when both fields are empty.
    if (!m_strObject.isEmpty()) {
        text.append(" in ");
        text.append(m_strObject);
    }
    text.append(" : ");
    text.append(m_text);
    return text.toString();
}

void registerCppLogItemClasses() {
    CppLogItem::registerClass();
    CppErrorLogItem::registerClass();
    CppWarningLogItem::registerClass();
    LinkErrorLogItem::registerClass();
    LinkWarningLogItem::registerClass();
    ToolFailureLogItem::registerClass();
}
