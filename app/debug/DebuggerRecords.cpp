/*
 * Gives the debugger's records their field tables, their texts and their class registration. The
 * tables tie member names to member pointers for the reflection code, while the toString methods
 * and the VarName helpers turn the same members into text for display. Variable names form a chain
 * through m_parent, which getPath follows up to the outermost variable.
 * registerDebuggerRecordClasses enters the classes and also settles how their objects are
 * allocated, which depends on the threads that make and free them.
 */
#include "DebuggerRecords.h"

#include <initializer_list>

#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

// The second argument repeats the base class from the class declaration, so a change of base has
// to be made in both places.
LARK_IMPLEMENT_DATA_OBJECT(SuspendedState, LogItem)
LARK_IMPLEMENT_DATA_OBJECT(CallStackItem, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ThreadData, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(VarName, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(VarDataBase, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(VarDataObject, VarDataBase)
LARK_IMPLEMENT_DATA_OBJECT(VarDataOther, VarDataBase)

// --- Field tables ---------------------------------------------------------------------------

void SuspendedState::getFields(ObjectFields* table) {
    // Each entry pairs a member's name as text with a pointer to it. A renamed or added member
    // needs its entry changed here as well.
    FieldTable<SuspendedState>(table)
        .addString("m_strThreadName", &SuspendedState::m_strThreadName)
        .addString("m_strClassName", &SuspendedState::m_strClassName)
        .addString("m_strMethodName", &SuspendedState::m_strMethodName)
        .addInteger("m_line", &SuspendedState::m_line)
        .addInteger("m_bci", &SuspendedState::m_bci);
}

void CallStackItem::getFields(ObjectFields* table) {
    FieldTable<CallStackItem>(table)
        .addInteger("m_index", &CallStackItem::m_index)
        .addDword("m_address", &CallStackItem::m_address)
        .addString("m_strModuleName", &CallStackItem::m_strModuleName)
        .addString("m_strClassName", &CallStackItem::m_strClassName)
        .addString("m_strMethodName", &CallStackItem::m_strMethodName)
        .addObject("m_params", "Object", &CallStackItem::m_params)
        .addString("m_strPath", &CallStackItem::m_strPath)
        .addString("m_strFileName", &CallStackItem::m_strFileName)
        .addInteger("m_line", &CallStackItem::m_line);
}

void ThreadData::getFields(ObjectFields* table) {
    FieldTable<ThreadData>(table)
        .addInteger("m_id", &ThreadData::m_id)
        .addInteger("m_priority", &ThreadData::m_priority)
        .addInteger("m_suspendCount", &ThreadData::m_suspendCount)
        .addString("m_strFunctionName", &ThreadData::m_strFunctionName);
}

void VarName::getFields(ObjectFields* table) {
    // setParent applies to the entry just before it, m_parent. That is a plain pointer without a
    // reference count, so the parent name must outlive the names that point to it.
    FieldTable<VarName>(table)
        .addString("m_strPackage", &VarName::m_strPackage)
        .addString("m_strClass", &VarName::m_strClass)
        .addString("m_strName", &VarName::m_strName)
        .addObject("m_parent", "VarName", &VarName::m_parent)
        .setParent();
}

void VarDataBase::getFields(ObjectFields* table) {
    FieldTable<VarDataBase>(table)
        .addObject("m_varName", "VarName", &VarDataBase::m_varName)
        .addObject("m_type", "Object", &VarDataBase::m_type);
}

void VarDataObject::getFields(ObjectFields* table) {
    // Lists just the members this class adds; m_varName and m_type are in the table of
    // VarDataBase.
    FieldTable<VarDataObject>(table)
        .addString("m_strTypePackage", &VarDataObject::m_strTypePackage)
        .addString("m_strTypeClassName", &VarDataObject::m_strTypeClassName)
        .addInteger("m_id", &VarDataObject::m_id)
        .addObject("m_fields", "0", &VarDataObject::m_fields);
}

void VarDataOther::getFields(ObjectFields* table) {
    FieldTable<VarDataOther>(table).addString("m_strValue", &VarDataOther::m_strValue);
}

// --- Texts ------------------------------------------------------------------------------------

String SuspendedState::toString() const {
    // No parentheses are added here, so those in "Foo.bar()" come with the method name. Without a
    // class the text runs "thread=main, bar(), line=12 bci=0".
    StringBuffer text(64);
    text.append("thread=").append(m_strThreadName).append(", ");
    if (!m_strClassName.isEmpty()) text.append(m_strClassName).append(".");
    text.append(m_strMethodName).append(", line=").append(static_cast<int>(m_line));
    text.append(" bci=").append(static_cast<int>(m_bci));
    return text.toString();
}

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
        // A line number is written just inside the file's parentheses. With class "Foo", no
        // method, file "Foo.java" and line -1 the text is "Foo (Foo.java)".
        if (m_line > 0) {
            text.append(":");
            text.append(static_cast<int>(m_line));
        }
        text.append(")");
    }
    return text.toString();
}

// Looks at this one name and does not follow m_parent: package "a.b", class "C" and name "x" give
// "a.b.C.x". A null name adds nothing.
void VarName::appendQualifiedName(const VarName* name, StringBuffer& text) {
    if (!name) return;
    if (!name->m_strPackage.isEmpty()) text.append(name->m_strPackage).append(".");
    if (!name->m_strClass.isEmpty()) text.append(name->m_strClass).append(".");
    text.append(name->m_strName);
}

void VarName::appendPath(const VarName* name, StringBuffer& text) {
    if (!name) return;
    // Recurses to the outermost name first and appends on the way back, so y in x in p comes out
    // as "p", then ".x", then ".y". The parent chain must end in null, or the recursion would not
    // stop.
    if (name->m_parent) {
        appendPath(name->m_parent, text);
        text.append(".");
    }
    text.append(name->m_strName);
}

String VarName::getPath(const VarName* name) {
    if (!name) return String();
    // A name without a parent is its own path, so no buffer is needed.
    if (!name->m_parent) return name->m_strName;
    StringBuffer text(128);
    appendPath(name, text);
    return text.toString();
}

void registerDebuggerRecordClasses() {
    SuspendedState::registerDataObject();
    CallStackItem::registerDataObject();
    ThreadData::registerDataObject();
    VarName::registerDataObject();
    VarDataBase::registerDataObject();
    VarDataObject::registerDataObject();
    VarDataOther::registerDataObject();
    // Made on the debugger's thread and let go on the user-interface thread:
    // no pool, whose free lists belong to one thread at a time.
    SuspendedState::s_class.setElementsPerBlock(0);
    // These six classes do use pools, 32 objects to a block, so by the rule above their objects
    // must not be made and freed on different threads at once.
    for (ClassHelper* cls : {&CallStackItem::s_class, &ThreadData::s_class, &VarName::s_class, &VarDataBase::s_class,
                             &VarDataObject::s_class, &VarDataOther::s_class})
        cls->setElementsPerBlock(32);
}
