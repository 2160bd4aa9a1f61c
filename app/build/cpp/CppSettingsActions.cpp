/*
 * Supplies the names, child lists, menus, commands and option pages through which the C++ compiler
 * settings, their toolchains and their targets are shown and edited. The dispatcher maps a class
 * to a handler, and the handlers keep no state about the object: they take it from the context and
 * check its class, or fetch the current settings themselves. The Properties command opens a modal
 * page, while getOptionsPage returns the same kind of page for embedding. Registration ties
 * handlers to classes; offering the option object to the dispatcher is a separate step, undone by
 * its own remove function.
 */
#include "build/cpp/CppSettingsActions.h"

#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/CppSettingsPages.h"
#include "larkwin/Menu.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(CppSettingsOptions, CodeObject)

namespace CppSettingsActionsLocal {
namespace {

// getProperties picks these by index and getColumnNames lists them in the same order, so a change
// here must be matched by the values there.
const char* const kPropertyNames[] = {"Current Compiler", "Current Target", "Current Project",
                                      "Path",             "Library Path",   "Include Path"};

// Gives null for a missing context, a missing object or an object of another class, so callers
// need one test. The class check must come before the static_cast, which checks nothing itself.
template <class T>
T* objectOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

String nameOf(Object* object) { return object ? object->toString() : String(); }

void addText(VectorObject* properties, const char* name, const String& value) {
    properties->add(makeObject<ObjectPropString>(String(name), value).get());
}

// Another command or an unsuitable object leaves the context unconsumed. A non-null edited also
// proves that ctx is not null, which the last line needs. The command counts as consumed however
// the dialog was closed.
template <class Page, class Edited>
void showPage(ObjectActionContext* ctx, int command) {
    Edited* edited = objectOf<Edited>(ctx);
    if (command != kCommandProperties || !edited) return;
    makeObject<Page>(edited)->doModal();
    ctx->setConsumed();
}

// The host embeds the page itself, without its own OK and Cancel.
template <class Page, class Edited>
void makeEmbeddedPage(SmartObject<Object>& result, ObjectActionContext* ctx) {
    Edited* edited = objectOf<Edited>(ctx);
    if (!edited) return;
    SmartObject<Page> page = makeObject<Page>(edited);
    page->hideOkCancelButtons();
    result = page.get();
}

}  // namespace
}  // namespace CppSettingsActionsLocal

// ---------------------------------------------------------------------------
// The settings object

void SettingsCppCompilerActions::getName(String& name, ObjectActionContext*) { name = String(kCppSettingsPageTitle); }

// For an object of another class the result is left as it was. A missing compiler or project still
// gets its entry, with an empty text, so the values stay in line with the column names.
void SettingsCppCompilerActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    SettingsCppCompiler* settings = CppSettingsActionsLocal::objectOf<SettingsCppCompiler>(ctx);
    if (!settings) return;
    properties = makeObject<VectorObject>();
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[0], CppSettingsActionsLocal::nameOf(settings->getCurrentCompiler()));
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[1], settings->getCurrentTargetName());
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[2], CppSettingsActionsLocal::nameOf(settings->getProject(settings->m_currentProject)));
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[3], settings->m_strPath);
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[4], settings->m_strLibraryPath);
    CppSettingsActionsLocal::addText(properties.get(), CppSettingsActionsLocal::kPropertyNames[5], settings->m_strIncludePath);
}

void SettingsCppCompilerActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    if (SettingsCppCompiler* settings = CppSettingsActionsLocal::objectOf<SettingsCppCompiler>(ctx)) children = getCppSettingsLists(settings);
}

void SettingsCppCompilerActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // Built on the first call and then handed to each caller as the same list, so a caller that
    // changed it would change the columns for the others.
    static SmartObject<VectorObject> s_names = [] {
        SmartObject<VectorObject> list = makeObject<VectorObject>();
        for (const char* name : CppSettingsActionsLocal::kPropertyNames) list->add(makeObject<ObjectString>(String(name)).get());
        return list;
    }();
    names = s_names;
}

void SettingsCppCompilerActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx);
}

// The state depends on the command alone; whether the object fits is checked later, in
// performCommand.
int SettingsCppCompilerActions::getCommandState(const String& command, ObjectActionContext*) {
    return propertiesCommandState(command);
}

void SettingsCppCompilerActions::performCommand(ObjectActionContext* ctx, int command) {
    CppSettingsActionsLocal::showPage<Dlg_SettingsCppCompiler, SettingsCppCompiler>(ctx, command);
}

void SettingsCppCompilerActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    CppSettingsActionsLocal::makeEmbeddedPage<Dlg_SettingsCppCompiler, SettingsCppCompiler>(page, ctx);
}

// ---------------------------------------------------------------------------
// The settings among the option objects

void CppSettingsOptionsActions::getName(String& name, ObjectActionContext*) { name = String(kCppSettingsPageTitle); }

// The children come from the current settings and not from the context's object. If there are no
// settings, the result becomes null, whereas the handler above leaves it untouched for an
// unsuitable object.
void CppSettingsOptionsActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext*) {
    children = getCppSettingsLists(getCppCompilerSettings());
}

void CppSettingsOptionsActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx);
}

int CppSettingsOptionsActions::getCommandState(const String& command, ObjectActionContext*) {
    return propertiesCommandState(command);
}

void CppSettingsOptionsActions::performCommand(ObjectActionContext* ctx, int command) {
    // The context's object is checked only to confirm that the command is meant for this entry;
    // the page edits the current settings. The check also rules out a null context before
    // setConsumed.
    if (command != kCommandProperties || !CppSettingsActionsLocal::objectOf<CppSettingsOptions>(ctx)) return;
    makeObject<Dlg_SettingsCppCompiler>(getCppCompilerSettings())->doModal();
    ctx->setConsumed();
}

void CppSettingsOptionsActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext*) {
    // makeEmbeddedPage does not fit here, since it would hand the context's object to the page,
    // and this page takes the settings.
    SmartObject<Dlg_SettingsCppCompiler> settingsPage = makeObject<Dlg_SettingsCppCompiler>(getCppCompilerSettings());
    settingsPage->hideOkCancelButtons();
    page = settingsPage.get();
}

// ---------------------------------------------------------------------------
// A toolchain or a configuration

template <class Settings, class Page>
void CppSettingsEntryActions<Settings, Page>::getName(String& name, ObjectActionContext* ctx) {
    if (Settings* entry = CppSettingsActionsLocal::objectOf<Settings>(ctx)) name = entry->m_strName;
}

template <class Settings, class Page>
void CppSettingsEntryActions<Settings, Page>::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx);
}

template <class Settings, class Page>
int CppSettingsEntryActions<Settings, Page>::getCommandState(const String& command, ObjectActionContext*) {
    return propertiesCommandState(command);
}

template <class Settings, class Page>
void CppSettingsEntryActions<Settings, Page>::performCommand(ObjectActionContext* ctx, int command) {
    CppSettingsActionsLocal::showPage<Page, Settings>(ctx, command);
}

template <class Settings, class Page>
void CppSettingsEntryActions<Settings, Page>::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    CppSettingsActionsLocal::makeEmbeddedPage<Page, Settings>(page, ctx);
}

// The member definitions are in this source file, so other sources can link only against the pairs
// instantiated here. A new pair needs its own line, placed after the definitions.
template class CppSettingsEntryActions<CppCompilerObject, Dlg_CppCompilerObject>;
template class CppSettingsEntryActions<CppTarget, Dlg_CppTarget>;

// ---------------------------------------------------------------------------
// The three lists

namespace CppSettingsActionsLocal {
namespace {

// With a null name the node keeps the name its own class gives it.
template <class Node>
void addList(VectorObject* lists, const ObjectGroup& group, const char* name) {
    SmartObject<Node> node = makeObject<Node>();
    if (name) node->m_name = String(name);
    node->m_objects = group;
    lists->add(node.get());
}

}  // namespace
}  // namespace CppSettingsActionsLocal

// Null settings give a null result, not an empty list. Otherwise each call makes new nodes, in the
// order compilers, targets, projects.
SmartObject<VectorObject> getCppSettingsLists(SettingsCppCompiler* settings) {
    if (!settings) return SmartObject<VectorObject>();
    SmartObject<VectorObject> lists = makeObject<VectorObject>();
    CppSettingsActionsLocal::addList<Vector_CppCompilerObject>(lists.get(), settings->m_compilers, "Compilers");
    CppSettingsActionsLocal::addList<Vector_CppTarget>(lists.get(), settings->m_targets, nullptr);
    CppSettingsActionsLocal::addList<Vector_BuildProject>(lists.get(), settings->m_projects, nullptr);
    return lists;
}

// ---------------------------------------------------------------------------
// Registration

// The handlers stay until exit: the dispatcher holds them unowned.
void registerCppSettingsActions(ObjectActions* actions) {
    // Being static, the handlers are made on the first call, and a later call puts the same ones
    // again.
    static SettingsCppCompilerActions* s_settings = new SettingsCppCompilerActions;
    static auto* s_compilers = new CppSettingsEntryActions<CppCompilerObject, Dlg_CppCompilerObject>;
    static auto* s_targets = new CppSettingsEntryActions<CppTarget, Dlg_CppTarget>;
    static CppSettingsOptionsActions* s_options = new CppSettingsOptionsActions;
    // Done before the test for a dispatcher, so the class is registered even when actions is null.
    CppSettingsOptions::registerClass();
    if (!actions) return;
    actions->put(&CppSettingsOptions::s_class, s_options);
    actions->put(&SettingsCppCompiler::s_class, s_settings);
    actions->put(&CppCompilerObject::s_class, s_compilers);
    actions->put(&CppTarget::s_class, s_targets);
}

namespace CppSettingsActionsLocal {
namespace {
// The option object offered, so the exit takes out that very one.
Object* s_offeredOptions = nullptr;
}  // namespace
}  // namespace CppSettingsActionsLocal

// The local smart pointer ends with this function, so the remembered plain pointer relies on the
// dispatcher to keep the object alive. One pointer is remembered, so each call is to be paired
// with removeCppSettingsOptions before the next.
void addCppSettingsOptions(ObjectActions* actions) {
    if (!actions) return;
    SmartObject<CppSettingsOptions> options = makeObject<CppSettingsOptions>();
    actions->addOptionObject(options.get());
    CppSettingsActionsLocal::s_offeredOptions = options.get();
}

// The pointer is cleared because the object may be gone once the dispatcher lets go of it; a
// second call then removes nothing.
void removeCppSettingsOptions(ObjectActions* actions) {
    if (actions && CppSettingsActionsLocal::s_offeredOptions) actions->removeOptionObject(CppSettingsActionsLocal::s_offeredOptions);
    CppSettingsActionsLocal::s_offeredOptions = nullptr;
}
