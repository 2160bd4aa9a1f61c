// The records a debugger answers with when the program stops: a frame of
// the call stack, a thread, a variable's value and the stop itself. Each is
// made by the debugger for one answer and lives as long as whoever shows it.
#pragma once

#include "reflect/DataObject.h"

// One frame of the current thread's call stack.
class CallStackItem : public DataObject {
    LARK_DECLARE_CLASS(CallStackItem)
public:
    CallStackItem() : m_index(0), m_line(-1) {}

    int32_t m_index;
    String m_strClassName;
    String m_strMethodName;
    String m_strPath;      // the source folder; may be empty
    String m_strFileName;  // the source file's name; may be empty
    int32_t m_line;        // 1-based; -1 when the debugger gave none

    String toString() const override;
};

// One thread of the debugged program.
class ThreadData : public DataObject {
    LARK_DECLARE_CLASS(ThreadData)
public:
    ThreadData() : m_id(0), m_priority(0), m_suspendCount(0) {}

    int32_t m_id;
    int32_t m_priority;
    int32_t m_suspendCount;
    String m_strFunctionName;
};

// A variable's value, by kind.
class VarDataBase : public DataObject {
    LARK_DECLARE_CLASS(VarDataBase)
};

// A variable holding an object: the object's class.
class VarDataObject : public VarDataBase {
    LARK_DECLARE_CLASS(VarDataObject)
public:
    VarDataObject() : m_id(0) {}
    explicit VarDataObject(const String& typeClassName) : m_strTypeClassName(typeClassName), m_id(0) {}

    String m_strTypePackage;
    String m_strTypeClassName;
    int32_t m_id;
};

// A variable with a plain value, as text.
class VarDataOther : public VarDataBase {
    LARK_DECLARE_CLASS(VarDataOther)
public:
    VarDataOther() {}
    explicit VarDataOther(const String& value) : m_strValue(value) {}

    String m_strValue;
};

// Where the program stopped.
class SuspendedState : public DataObject {
    LARK_DECLARE_CLASS(SuspendedState)
public:
    SuspendedState() : m_line(0), m_bci(0) {}

    String m_strThreadName;
    String m_strClassName;
    String m_strMethodName;
    int32_t m_line;
    int32_t m_bci;
};

void registerDebuggerRecordClasses();
