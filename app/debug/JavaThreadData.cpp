/*
 * Presents a debugged Java thread to trees, property lists and tables as text, numbers and
 * headings. Each request that shows a thread first passes its context through one checked cast,
 * and a context without such a thread leaves the caller's output as it was. Headings, properties
 * and row values match purely by position, so the name table and the text lookup must change
 * together.
 */
#include "JavaThreadData.h"

#include "actions/ObjectActions.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

LARK_IMPLEMENT_DATA_OBJECT(JavaThreadData, ThreadData)

void JavaThreadData::getFields(ObjectFields* table) {
    // The id and priority are inherited, so they are not listed here.
    FieldTable<JavaThreadData>(table)
        .addString("m_strGroup", &JavaThreadData::m_strGroup)
        .addString("m_strName", &JavaThreadData::m_strName)
        .addString("m_strClassName", &JavaThreadData::m_strClassName)
        .addString("m_strState", &JavaThreadData::m_strState)
        .addString("m_strSubState", &JavaThreadData::m_strSubState);
}

namespace JavaThreadDataLocal {
namespace {

// Gives null for a missing context, a missing object or an object of another class, which makes
// the static cast valid for the rest.
JavaThreadData* threadOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && JavaThreadData::s_class.isKindOf(object) ? static_cast<JavaThreadData*>(object) : nullptr;
}

constexpr const char* kPropertyNames[] = {"Id", "Priority", "Group", "Name", "Class", "State", "Sub State"};

// The five texts in the order of the property names after the two numbers.
const String* threadTexts(JavaThreadData* thread, int i) {
    // The array holds addresses of the thread's own fields, so a result lasts only as long as the
    // thread. There is no range check: i must be 0 to 4.
    const String* texts[] = {&thread->m_strGroup, &thread->m_strName, &thread->m_strClassName, &thread->m_strState,
                             &thread->m_strSubState};
    return texts[i];
}

}  // namespace
}  // namespace JavaThreadDataLocal

void JavaThreadDataActions::getName(String& name, ObjectActionContext* ctx) {
    JavaThreadData* thread = JavaThreadDataLocal::threadOf(ctx);
    if (!thread) return;
    // Empty texts still leave their separators: id 3 and priority 5 with no class or name give
    // "[3]   5".
    StringBuffer text(64);
    text.append("[").append(static_cast<int>(thread->m_id)).append("] ");
    text.append(thread->m_strClassName).append(" ").append(thread->m_strName).append(" ");
    text.append(static_cast<int>(thread->m_priority));
    name = text.toString();
    ctx->setConsumed();
}

void JavaThreadDataActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // Built on the first call and kept for the process by the detached reference. Every caller
    // gets this same list, so changing it would change the headings everywhere.
    static VectorObject* s_names = [] {
        VectorObject* list = makeObject<VectorObject>().detach();
        for (const char* name : JavaThreadDataLocal::kPropertyNames) list->add(makeObject<ObjectString>(String(name)).get());
        return list;
    }();
    names = SmartObject<VectorObject>(s_names);
}

void JavaThreadDataActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    JavaThreadData* thread = JavaThreadDataLocal::threadOf(ctx);
    if (!thread) return;
    properties = makeObject<VectorObject>();
    properties->add(makeObject<ObjectPropInt>(String(JavaThreadDataLocal::kPropertyNames[0]), thread->m_id).get());
    properties->add(makeObject<ObjectPropInt>(String(JavaThreadDataLocal::kPropertyNames[1]), thread->m_priority).get());
    // The two numbers take names 0 and 1, hence the shift: i = 2 pairs "Class" at index 4 with
    // m_strClassName.
    for (int i = 0; i < 5; ++i)
        properties->add(makeObject<ObjectPropString>(String(JavaThreadDataLocal::kPropertyNames[i + 2]), *JavaThreadDataLocal::threadTexts(thread, i)).get());
}

void JavaThreadDataActions::getRow(SmartObject<Object>& row, ObjectActionContext* ctx) {
    JavaThreadData* thread = JavaThreadDataLocal::threadOf(ctx);
    if (!thread) return;
    // Values carry no names here, so they must be added in heading order.
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    values->add(makeObject<Integer>(thread->m_id).get());
    values->add(makeObject<Integer>(thread->m_priority).get());
    for (int i = 0; i < 5; ++i) values->add(makeObject<ObjectString>(*JavaThreadDataLocal::threadTexts(thread, i)).get());
    row = SmartObject<Object>(values.get());
}

void registerJavaThreadDataClass() {
    registerDebuggerRecordClasses();
    JavaThreadData::registerDataObject();
    JavaThreadData::s_class.setElementsPerBlock(32);
}

void registerJavaThreadDataActions(ObjectActions* actions) {
    // Static because the table is given its address; the handler has no fields, so one can serve
    // all threads.
    static JavaThreadDataActions s_actions;
    if (actions) actions->put(&JavaThreadData::s_class, &s_actions);
}
