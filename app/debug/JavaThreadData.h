// A thread of a Java program under the debugger, with the texts that jdb
// reports for it, and the object actions through which trees, property
// lists and tables show it.
#pragma once

#include "DebuggerRecords.h"
#include "actions/ObjectActionContext.h"

class ObjectActions;

class JavaThreadData : public ThreadData {
    LARK_DECLARE_DATA_OBJECT(JavaThreadData)
public:
    JavaThreadData() {}

    String m_strGroup;
    String m_strName;
    String m_strClassName;
    String m_strState;
    String m_strSubState;
};

// "[3] java.lang.Thread main 5"; the properties and the table row list the
// id, priority, group, name, class, state and sub-state, copied when asked.
class JavaThreadDataActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) override;
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override;
};

// The class with its field table.
void registerJavaThreadDataClass();
// Puts the handler for JavaThreadData.
void registerJavaThreadDataActions(ObjectActions* actions);
