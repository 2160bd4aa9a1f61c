#include "DebuggerRecords.h"

#include <initializer_list>

#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(CallStackItem, DataObject)
LARK_IMPLEMENT_CLASS(ThreadData, DataObject)
LARK_IMPLEMENT_CLASS(VarDataBase, DataObject)
LARK_IMPLEMENT_CLASS(VarDataObject, VarDataBase)
LARK_IMPLEMENT_CLASS(VarDataOther, VarDataBase)
LARK_IMPLEMENT_CLASS(SuspendedState, DataObject)

// "Class.method (File.java:12)", the parts the debugger gave.
String CallStackItem::toString() const {
    StringBuffer text;
    if (!m_strClassName.isEmpty()) {
        text.append(m_strClassName);
        if (!m_strMethodName.isEmpty()) text.append(".");
    }
    text.append(m_strMethodName);
    if (!m_strFileName.isEmpty()) {
        text.append(" (");
        text.append(m_strFileName);
        if (m_line > 0) {
            text.append(":");
            text.append(m_line);
        }
        text.append(")");
    }
    return text.toString();
}

void registerDebuggerRecordClasses() {
    for (ClassHelper* cls : {&CallStackItem::s_class, &ThreadData::s_class, &VarDataBase::s_class, &VarDataObject::s_class,
                             &VarDataOther::s_class, &SuspendedState::s_class})
        cls->setElementsPerBlock(32);
    CallStackItem::registerClass();
    ThreadData::registerClass();
    VarDataBase::registerClass();
    VarDataObject::registerClass();
    VarDataOther::registerClass();
    SuspendedState::registerClass();
}
