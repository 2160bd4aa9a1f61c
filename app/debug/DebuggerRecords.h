// The records a debugger answers with: where the program stopped, a frame
// of the call stack, a thread, and a variable with its name and value. A
// debugger makes them for one answer or one stop; they live as long as the
// log entries or the panes that hold them. Each is a data object with a
// field table in the order of its members below.
#pragma once

#include "actions/LogItems.h"
#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

class StringBuffer;

// Where the program stopped. It is the first entry under the stop's log
// entry, so it is a log entry itself; its child group stays empty.
class SuspendedState : public LogItem {
    LARK_DECLARE_DATA_OBJECT(SuspendedState)
public:
    SuspendedState() : m_line(0), m_bci(0) {}

    // "thread=main, Foo.bar(), line=12 bci=0", as the debugger reports it.
    String toString() const override;
    // Makes the entry's text that of the record.
    void updateText() { m_text = toString(); }

    String m_strThreadName;
    String m_strClassName;
    String m_strMethodName;
    int32_t m_line;
    int32_t m_bci;  // bytecode index
};

// One frame of the current thread's call stack.
class CallStackItem : public DataObject {
    LARK_DECLARE_DATA_OBJECT(CallStackItem)
public:
    CallStackItem() : m_index(0), m_address(0), m_line(-1) {}

    String toString() const override;

    int32_t m_index;
    uint32_t m_address;  // code address, 0 when unknown
    String m_strModuleName;
    String m_strClassName;
    String m_strMethodName;
    ObjectGroup m_params;
    String m_strPath;      // the source folder; may be empty
    String m_strFileName;  // the source file's name; may be empty
    int32_t m_line;        // 1-based; -1 when the debugger gave none
};

// One thread of the debugged program.
class ThreadData : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ThreadData)
public:
    ThreadData() : m_id(0), m_priority(0), m_suspendCount(0) {}

    int32_t m_id;
    int32_t m_priority;
    int32_t m_suspendCount;
    String m_strFunctionName;
};

// A variable's name, and for a field the name of the variable that holds it.
class VarName : public DataObject {
    LARK_DECLARE_DATA_OBJECT(VarName)
public:
    VarName() : m_parent(nullptr) {}

    String m_strPackage;
    String m_strClass;
    String m_strName;
    VarName* m_parent;  // not counted

    // "package." and "class." when given, then the name.
    static void appendQualifiedName(const VarName* name, StringBuffer& text);
    // The parent's path and "." when there is a parent, then the name.
    static void appendPath(const VarName* name, StringBuffer& text);
    // "p.x.y" for field y of field x of variable p.
    static String getPath(const VarName* name);
};

// A variable's value, by kind.
class VarDataBase : public DataObject {
    LARK_DECLARE_DATA_OBJECT(VarDataBase)
public:
    SmartObject<VarName> m_varName;
    ObjectGroup m_type;  // further child values; no debugger here fills it
};

// A variable holding an object: its class, identity and, once expanded, fields.
class VarDataObject : public VarDataBase {
    LARK_DECLARE_DATA_OBJECT(VarDataObject)
public:
    VarDataObject() : m_id(0) {}

    String toString() const override { return m_strTypeClassName; }

    String m_strTypePackage;
    String m_strTypeClassName;
    int32_t m_id;
    ObjectGroup m_fields;  // VarDataBase
};

// A variable with a plain value, as text.
class VarDataOther : public VarDataBase {
    LARK_DECLARE_DATA_OBJECT(VarDataOther)
public:
    VarDataOther() {}
    explicit VarDataOther(const String& value) : m_strValue(value) {}

    String toString() const override { return m_strValue; }

    String m_strValue;
};

// The field tables and the class registry entries of the records.
void registerDebuggerRecordClasses();
