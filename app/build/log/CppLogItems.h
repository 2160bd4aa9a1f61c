// The log entries of a C++ build step's output: the tool's own lines,
// compiler errors and warnings that lead to a file and line, the linker's
// errors and warnings, and the failure of the tool itself (it could not be
// started or ended with a nonzero status while printing no error line).
#pragma once

#include "actions/LogItems.h"

class StringBuffer;

// A line of the tool kept as it is (indented continuation lines).
class CppLogItem : public LogItem {
    LARK_DECLARE_CLASS(CppLogItem)
public:
    CppLogItem() {}
    explicit CppLogItem(const String& text) : LogItem(text) {}
};

// "Error C2065 in hello.cpp(12) : 'x' : undeclared identifier"; "Fatal "
// in front of a fatal error. The line text is read as a decimal number (0
// when it is none).
class CppErrorLogItem : public FileLocationLogItem {
    LARK_DECLARE_CLASS(CppErrorLogItem)
public:
    CppErrorLogItem() : m_fatal(false) {}
    CppErrorLogItem(const String& fileName, const String& line, const String& code, const String& message,
                    int32_t column = 0);

    String toString() const override;
    virtual void appendSeverity(StringBuffer& text) const;

    String m_strCode;
    bool m_fatal;
    String m_strMessage;
};

// "Warning C4101 in hello.cpp(5) : ..."
class CppWarningLogItem : public CppErrorLogItem {
    LARK_DECLARE_CLASS(CppWarningLogItem)
public:
    CppWarningLogItem() {}
    CppWarningLogItem(const String& fileName, const String& line, const String& code, const String& message,
                      int32_t column = 0)
        : CppErrorLogItem(fileName, line, code, message, column) {}

    void appendSeverity(StringBuffer& text) const override;
};

// "Link Error LNK1104 in () : cannot open file 'x.lib'"
class LinkErrorLogItem : public CppLogItem {
    LARK_DECLARE_CLASS(LinkErrorLogItem)
public:
    LinkErrorLogItem() {}
    LinkErrorLogItem(const String& object, const String& location, const String& code, const String& message)
        : CppLogItem(message), m_strObject(object), m_strLocation(location), m_strCode(code) {}
    LinkErrorLogItem(const String& code, const String& message) : CppLogItem(message), m_strCode(code) {}

    String toString() const override;

    String m_strObject;
    String m_strLocation;
    String m_strCode;
};

// "Link Warning LNK4089 : ...", with " in " and the object when there is one.
class LinkWarningLogItem : public CppLogItem {
    LARK_DECLARE_CLASS(LinkWarningLogItem)
public:
    LinkWarningLogItem() {}
    LinkWarningLogItem(const String& object, const String& code, const String& message)
        : CppLogItem(message), m_strObject(object), m_strCode(code) {}
    LinkWarningLogItem(const String& code, const String& message) : CppLogItem(message), m_strCode(code) {}

    String toString() const override;

    String m_strObject;
    String m_strCode;
};

// The tool itself failed: "cannot start gcc" or "gcc exited with code 1".
// It counts as an error, so that a failed step never reads as 0 errors.
class ToolFailureLogItem : public CppErrorLogItem {
    LARK_DECLARE_CLASS(ToolFailureLogItem)
public:
    ToolFailureLogItem() {}
    explicit ToolFailureLogItem(const String& message) : CppErrorLogItem(String(), String(), String(), message) {}

    String toString() const override { return m_strMessage; }
};

void registerCppLogItemClasses();
