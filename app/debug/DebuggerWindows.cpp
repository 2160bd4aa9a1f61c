/*
 * Supplies the names, images, columns, menus, commands and children with which the debugger's
 * records appear in the object views. A handler gets its record from the context through recordOf
 * and, if the object is of another class, leaves its result alone. The name, image, child, menu
 * and command handlers mark the context consumed once they have answered. Whatever needs the live
 * debugger goes through stoppedDebugger, so it has an effect just while the program is suspended.
 * registerDebuggerActions ties one handler object to each of four record classes.
 */
#include "DebuggerWindows.h"

#include "DebuggerRecords.h"
#include "MemoryWindow.h"
#include "ObjectDebugger.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "larkwin/Menu.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace DebuggerWindowsLocal {
namespace {

constexpr int kFrameImage = 9;
constexpr int kThreadImage = 9;
constexpr int kActiveThreadImage = 42;
constexpr int kFieldImage = 20;
constexpr int kVariableImage = 24;

// The class is checked before the cast, so a null context, a context without an object and an
// object of another class all give null. Callers take null to mean that the request is not theirs.
template <class X>
X* recordOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && X::s_class.isKindOf(object) ? static_cast<X*>(object) : nullptr;
}

// The recorded debugger while the program is stopped, else none.
IDebugger* stoppedDebugger() {
    // Handlers ask again on each call and do not keep the result, since the program may run on
    // between two calls, for instance while a menu is open.
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    return debugger && debugger->isSuspended() ? debugger : nullptr;
}

void consume(ObjectActionContext* ctx) {
    if (ctx) ctx->setConsumed();
}

// Builds a new list with the first group's objects ahead of the second's, so a caller that changes
// the list leaves the record's own groups as they were.
SmartObject<VectorObject> childrenOf(const ObjectGroup& first, const ObjectGroup& second) {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    for (int i = 0; i < first.size(); ++i) children->add(first.get(i));
    for (int i = 0; i < second.size(); ++i) children->add(second.get(i));
    return children;
}

}  // namespace
}  // namespace DebuggerWindowsLocal

// --- Frames -----------------------------------------------------------------------------------

// "Foo.main line 5"; a frame of a module without a file starts with the
// module's name, and one with a code address ends with it.
void CallStackItemActions::getName(String& name, ObjectActionContext* ctx) {
    CallStackItem* frame = DebuggerWindowsLocal::recordOf<CallStackItem>(ctx);
    if (!frame) return;
    StringBuffer text(128);
    // A frame from module "core" with no file, class "Foo", method "run", line -1 and address 16
    // reads "core Foo.run 0x10".
    if (!frame->m_strModuleName.isEmpty() && frame->m_strFileName.isEmpty())
        text.append(frame->m_strModuleName).append(" ");
    if (!frame->m_strClassName.isEmpty()) text.append(frame->m_strClassName).append(".");
    if (!frame->m_strMethodName.isEmpty()) {
        text.append(frame->m_strMethodName);
        // The line belongs to the method's text: without a method name it is left out, as is a
        // line of 0 or the default -1.
        if (frame->m_line > 0) text.append(" line ").append(static_cast<int>(frame->m_line));
    }
    if (frame->m_address != 0) text.append(" 0x").append(Integer::toHexString(frame->m_address));
    name = text.toString();
    DebuggerWindowsLocal::consume(ctx);
}

void CallStackItemActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    if (!DebuggerWindowsLocal::recordOf<CallStackItem>(ctx)) return;
    index = DebuggerWindowsLocal::kFrameImage;
    DebuggerWindowsLocal::consume(ctx);
}

// --- Threads -----------------------------------------------------------------------------------

void ThreadDataActions::getName(String& name, ObjectActionContext* ctx) {
    ThreadData* thread = DebuggerWindowsLocal::recordOf<ThreadData>(ctx);
    if (!thread) return;
    StringBuffer text(32);
    // Thread 12 with priority 5 reads "[12] 5".
    text.append("[").append(static_cast<int>(thread->m_id)).append("] ").append(static_cast<int>(thread->m_priority));
    name = text.toString();
    DebuggerWindowsLocal::consume(ctx);
}

void ThreadDataActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // Built on the first call and then shared by all later ones. detach() gives up the smart
    // pointer's hold without freeing the list, so it lasts as long as the program; callers must
    // not change it.
    static VectorObject* s_names = [] {
        VectorObject* list = makeObject<VectorObject>().detach();
        for (const char* name : {"Id", "Priority", "Suspend", "Function"})
            list->add(makeObject<ObjectString>(String(name)).get());
        return list;
    }();
    names = SmartObject<VectorObject>(s_names);
}

void ThreadDataActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    ThreadData* thread = DebuggerWindowsLocal::recordOf<ThreadData>(ctx);
    if (!thread) return;
    // Uses the same labels in the same order as getColumnNames, so a new thread value has to be
    // added there, here and in getRow.
    properties = makeObject<VectorObject>();
    properties->add(makeObject<ObjectPropInt>(String("Id"), thread->m_id).get());
    properties->add(makeObject<ObjectPropInt>(String("Priority"), thread->m_priority).get());
    properties->add(makeObject<ObjectPropInt>(String("Suspend"), thread->m_suspendCount).get());
    properties->add(makeObject<ObjectPropString>(String("Function"), thread->m_strFunctionName).get());
}

void ThreadDataActions::getRow(SmartObject<Object>& row, ObjectActionContext* ctx) {
    ThreadData* thread = DebuggerWindowsLocal::recordOf<ThreadData>(ctx);
    if (!thread) return;
    // The values must stand in the order of getColumnNames, as nothing but the position links a
    // value to its heading.
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    values->add(makeObject<Integer>(thread->m_id).get());
    values->add(makeObject<Integer>(thread->m_priority).get());
    values->add(makeObject<Integer>(thread->m_suspendCount).get());
    values->add(makeObject<ObjectString>(thread->m_strFunctionName).get());
    row = SmartObject<Object>(values.get());
}

void ThreadDataActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    ThreadData* thread = DebuggerWindowsLocal::recordOf<ThreadData>(ctx);
    if (!thread) return;
    IDebugger* debugger = DebuggerWindowsLocal::stoppedDebugger();
    // Compares object identity, not thread ids: the active image shows when the debugger hands out
    // the very record that is displayed. While the program runs there is no stopped debugger, and
    // the thread gets the plain image.
    index = debugger && debugger->getActiveThread() == thread ? DebuggerWindowsLocal::kActiveThreadImage : DebuggerWindowsLocal::kThreadImage;
    DebuggerWindowsLocal::consume(ctx);
}

void ThreadDataActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    IDebugger* debugger = DebuggerWindowsLocal::stoppedDebugger();
    // The menu needs a thread record, a stopped program and a debugger whose flags include
    // kThreads; otherwise menu stays as the caller passed it.
    if (!DebuggerWindowsLocal::recordOf<ThreadData>(ctx) || !debugger || !(debugger->getFlags() & IDebugger::kThreads)) return;
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Suspend"), kThreadSuspend);
    helper.addItem(String("Resume"), kThreadResume);
    helper.addItem(String("Set Active"), kThreadSetActive);
    helper.addItem(String("Terminate"), kThreadTerminate);
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    appendObjectActionMenus(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    DebuggerWindowsLocal::consume(ctx);
}

int ThreadDataActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = Integer::parseInt(command);
    // A range test, so the ids of all thread commands have to lie from kThreadSuspend to
    // kThreadTerminate. It looks at the id alone; performCommand checks the thread and the
    // debugger.
    return id >= kThreadSuspend && id <= kThreadTerminate ? 1 : 0;
}

void ThreadDataActions::performCommand(ObjectActionContext* ctx, int command) {
    ThreadData* thread = DebuggerWindowsLocal::recordOf<ThreadData>(ctx);
    IDebugger* debugger = DebuggerWindowsLocal::stoppedDebugger();
    // Checked again although the menu was offered just for a stopped program, because the program
    // may have resumed before the command arrives.
    if (!thread || !debugger) return;
    switch (command) {
    case kThreadSuspend:
        debugger->suspendThread(thread);
        break;
    case kThreadResume:
        debugger->resumeThread(thread);
        break;
    case kThreadSetActive:
        debugger->setActiveThread(thread);
        break;
    case kThreadTerminate:
        debugger->terminateThread(thread);
        break;
    default:
        // An unknown command returns before consume, so the context does not count as handled.
        return;
    }
    DebuggerWindowsLocal::consume(ctx);
}

// --- Variables -----------------------------------------------------------------------------------

// "this  : Foo id = 123", "s  : java.lang.String id = 7": the type is
// written whole after the colon, its package first.
void VarDataObjectActions::getName(String& name, ObjectActionContext* ctx) {
    VarDataObject* variable = DebuggerWindowsLocal::recordOf<VarDataObject>(ctx);
    if (!variable) return;
    StringBuffer text(64);
    VarName::appendQualifiedName(variable->m_varName.get(), text);
    // This space and the one that opens " : " make the double space in "this  : Foo id = 123".
    // With neither package nor class the colon is dropped and the text is "s  id = 7".
    text.append(" ");
    const String& package = variable->m_strTypePackage;
    const String& className = variable->m_strTypeClassName;
    if (!package.isEmpty() || !className.isEmpty()) text.append(" : ").append(package);
    // The dot is written just between two parts that are both there, so a package or a class alone
    // gets no stray dot.
    if (!package.isEmpty() && !className.isEmpty()) text.append(".");
    text.append(className);
    text.append(" id = ").append(static_cast<int>(variable->m_id));
    name = text.toString();
    DebuggerWindowsLocal::consume(ctx);
}

void VarDataObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    VarDataObject* variable = DebuggerWindowsLocal::recordOf<VarDataObject>(ctx);
    if (!variable) return;
    // A name with a parent belongs to a field of another variable; one without, or a variable that
    // has no name record, gets the variable image.
    index = variable->m_varName && variable->m_varName->m_parent ? DebuggerWindowsLocal::kFieldImage : DebuggerWindowsLocal::kVariableImage;
    DebuggerWindowsLocal::consume(ctx);
}

bool VarDataObjectActions::hasChildren(ObjectActionContext* ctx) {
    if (!DebuggerWindowsLocal::recordOf<VarDataObject>(ctx)) return false;
    DebuggerWindowsLocal::consume(ctx);
    // Answers yes without asking the debugger, as the fields are fetched when the node is opened.
    // An object that turns out to have no fields is therefore shown as one that can be opened too.
    return true;
}

// Opened the first time while the program is stopped, the debugger fills the fields.
void VarDataObjectActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    VarDataObject* variable = DebuggerWindowsLocal::recordOf<VarDataObject>(ctx);
    if (!variable) return;
    // An empty group stands for "not expanded yet", so fields once fetched are reused, while an
    // object without fields is asked about again at each opening. If the program is running, the
    // list holds just what the record already has.
    if (variable->m_fields.size() == 0)
        if (IDebugger* debugger = DebuggerWindowsLocal::stoppedDebugger()) debugger->expandVariable(variable);
    children = DebuggerWindowsLocal::childrenOf(variable->m_type, variable->m_fields);
    DebuggerWindowsLocal::consume(ctx);
}

void VarDataOtherActions::getName(String& name, ObjectActionContext* ctx) {
    VarDataOther* variable = DebuggerWindowsLocal::recordOf<VarDataOther>(ctx);
    if (!variable) return;
    StringBuffer text(64);
    VarName::appendQualifiedName(variable->m_varName.get(), text);
    // A variable x with the value 5 reads "x = 5", with package and class ahead of the name when
    // they are given.
    text.append(" = ").append(variable->m_strValue);
    name = text.toString();
    DebuggerWindowsLocal::consume(ctx);
}

void VarDataOtherActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    if (!DebuggerWindowsLocal::recordOf<VarDataOther>(ctx)) return;
    index = DebuggerWindowsLocal::kFieldImage;
    DebuggerWindowsLocal::consume(ctx);
}

bool VarDataOtherActions::hasChildren(ObjectActionContext* ctx) {
    VarDataOther* variable = DebuggerWindowsLocal::recordOf<VarDataOther>(ctx);
    if (!variable) return false;
    // Consumed even when the answer is false, which makes "no children" a definite reply and not a
    // request passed over.
    DebuggerWindowsLocal::consume(ctx);
    return variable->m_type.size() > 0;
}

void VarDataOtherActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    VarDataOther* variable = DebuggerWindowsLocal::recordOf<VarDataOther>(ctx);
    if (!variable) return;
    // A plain value has no fields, so an empty group fills the second place and the list holds the
    // objects of m_type alone.
    children = DebuggerWindowsLocal::childrenOf(variable->m_type, ObjectGroup());
    DebuggerWindowsLocal::consume(ctx);
}

// --- Registration -----------------------------------------------------------------------------------

void registerDebuggerActions(ObjectActions* actions) {
    // Static because the registry is given their addresses, which must stay valid after this
    // function returns.
    static CallStackItemActions s_frames;
    static VarDataObjectActions s_objects;
    static VarDataOtherActions s_values;
    static ThreadDataActions s_threads;
    registerDebuggerModelClasses();
    registerMemoryWindowClass();
    // The classes are registered above this check, so a call with null still does that part and
    // skips just the handlers.
    if (!actions) return;
    actions->put(&CallStackItem::s_class, &s_frames);
    actions->put(&VarDataObject::s_class, &s_objects);
    actions->put(&VarDataOther::s_class, &s_values);
    actions->put(&ThreadData::s_class, &s_threads);
}
