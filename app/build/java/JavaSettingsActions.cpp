/*
 * Presents the compiler and run settings to the workbench as property lists, menus and pages. Both
 * handlers work alike: they get the typed settings from the context through settingsOf, then
 * either copy the values into a list or make the dialog page that edits the object itself. The
 * file-local templates hold the shared steps, and each handler supplies its page and settings
 * class. registerJavaObjectActions must run before the dispatcher can find the handlers.
 */
#include "build/java/JavaSettingsActions.h"

#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/JavaSettings.h"
#include "build/java/JavaLogItems.h"
#include "build/java/JavaSettingsPages.h"
#include "debug/JavaThreadData.h"
#include "larkwin/Menu.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace JavaSettingsActionsLocal {
namespace {

// The positions matter: getProperties picks the names by index, with the texts at 0 to 2, the
// switches at 3 to 6 and the debug value at 7. The same array gives the column names, so columns
// and properties keep one order.
const char* const kCompileNames[] = {"Root Directory", "Class Path", "Compiler", "Show Depricated APIs",
                                     "No Warnings", "Verbose", "Optimize", "Debug Info"};
const char* const kRunNames[] = {"Root Directory", "Class Path", "Run Java", "Applet Viewer"};

// The class is checked before the cast, so a missing context, an empty one or an object of another
// class all give null. Callers must expect that: getProperties then leaves its result untouched,
// and a page is made without settings.
template <class T>
T* settingsOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

// The array length is deduced from the argument, so a name added to a table reaches the column
// list without a count to change here.
template <size_t N>
SmartObject<VectorObject> makeNameList(const char* const (&names)[N]) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    for (const char* name : names) list->add(makeObject<ObjectString>(String(name)).get());
    return list;
}

void addText(VectorObject* properties, const char* name, const String& value) {
    properties->add(makeObject<ObjectPropString>(String(name), value).get());
}

void addNumber(VectorObject* properties, const char* name, int32_t value) {
    properties->add(makeObject<ObjectPropInt>(String(name), value).get());
}

// Other commands return without marking the context consumed. For the properties command ctx must
// not be null. The context is consumed however the dialog ends, since the result of doModal is not
// looked at.
template <class Page, class Settings>
void showPage(ObjectActionContext* ctx, int command) {
    if (command != kCommandProperties) return;
    SmartObject<Page> page = makeObject<Page>(settingsOf<Settings>(ctx));
    page->doModal();
    ctx->setConsumed();
}

// The host embeds the page itself, without its own OK and Cancel.
template <class Page, class Settings>
void makeOptionsPage(SmartObject<Object>& result, ObjectActionContext* ctx) {
    // The page keeps a plain pointer to the settings, so the settings object must outlive the page
    // handed to the host.
    SmartObject<Page> page = makeObject<Page>(settingsOf<Settings>(ctx));
    page->hideOkCancelButtons();
    result = page.get();
}

}  // namespace
}  // namespace JavaSettingsActionsLocal

// ---------------------------------------------------------------------------
// Java Compiler

void SettingsJavaCompileActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    SettingsJavaCompile* settings = JavaSettingsActionsLocal::settingsOf<SettingsJavaCompile>(ctx);
    if (!settings) return;
    properties = makeObject<VectorObject>();
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kCompileNames[0], settings->m_strRootDir);
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kCompileNames[1], settings->m_strClassPath);
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kCompileNames[2], settings->m_strCompiler);
    // The order must match names 3 to 6: at i = 2 the verbose bit is paired with kCompileNames[5],
    // "Verbose".
    const uint8_t bits[] = {kJavaCompileDeprecation, kJavaCompileNoWarnings, kJavaCompileVerbose, kJavaCompileOptimize};
    for (int i = 0; i < 4; ++i) JavaSettingsActionsLocal::addNumber(properties.get(), JavaSettingsActionsLocal::kCompileNames[3 + i], settings->hasFlag(bits[i]) ? 1 : 0);
    JavaSettingsActionsLocal::addNumber(properties.get(), JavaSettingsActionsLocal::kCompileNames[7], settings->getDebugInfo());
}

void SettingsJavaCompileActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // Built on the first call and then handed to every caller, so a caller must not change the
    // list it gets.
    static SmartObject<VectorObject> s_names = JavaSettingsActionsLocal::makeNameList(JavaSettingsActionsLocal::kCompileNames);
    names = s_names;
}

void SettingsJavaCompileActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx, true);
}

// The answer depends on the command text alone; the selected object plays no part.
int SettingsJavaCompileActions::getCommandState(const String& command, ObjectActionContext*) {
    return propertiesCommandState(command);
}

void SettingsJavaCompileActions::performCommand(ObjectActionContext* ctx, int command) {
    // The page's constructor takes a pointer to the settings class, so a page paired with the
    // wrong settings does not compile.
    JavaSettingsActionsLocal::showPage<Dlg_SettingsJavaCompile, SettingsJavaCompile>(ctx, command);
}

void SettingsJavaCompileActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    JavaSettingsActionsLocal::makeOptionsPage<Dlg_SettingsJavaCompile, SettingsJavaCompile>(page, ctx);
}

// ---------------------------------------------------------------------------
// Java Run

void SettingsJavaRunActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    SettingsJavaRun* settings = JavaSettingsActionsLocal::settingsOf<SettingsJavaRun>(ctx);
    if (!settings) return;
    // The list is made only once the settings are known to be there. All four values are texts,
    // added in the order of kRunNames so that they line up with the columns.
    properties = makeObject<VectorObject>();
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kRunNames[0], settings->m_strRootDir);
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kRunNames[1], settings->m_strClassPath);
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kRunNames[2], settings->m_strJava);
    JavaSettingsActionsLocal::addText(properties.get(), JavaSettingsActionsLocal::kRunNames[3], settings->m_strAppletViewer);
}

void SettingsJavaRunActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    // This is a list of its own, separate from the compiler's, because a static local belongs to
    // its function.
    static SmartObject<VectorObject> s_names = JavaSettingsActionsLocal::makeNameList(JavaSettingsActionsLocal::kRunNames);
    names = s_names;
}

void SettingsJavaRunActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    makePropertiesMenu(menu, ctx, true);
}

int SettingsJavaRunActions::getCommandState(const String& command, ObjectActionContext*) {
    return propertiesCommandState(command);
}

void SettingsJavaRunActions::performCommand(ObjectActionContext* ctx, int command) {
    JavaSettingsActionsLocal::showPage<Dlg_SettingsJavaRun, SettingsJavaRun>(ctx, command);
}

void SettingsJavaRunActions::getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) {
    JavaSettingsActionsLocal::makeOptionsPage<Dlg_SettingsJavaRun, SettingsJavaRun>(page, ctx);
}

// ---------------------------------------------------------------------------
// Registration

// The handlers stay until exit: the dispatcher holds them unowned. The
// Java thread records add their own handler beside these.
void registerJavaObjectActions(ObjectActions* actions) {
    static JavaLogItemActions* s_logItemActions = nullptr;
    static SettingsJavaCompileActions* s_compileActions = nullptr;
    static SettingsJavaRunActions* s_runActions = nullptr;
    // The three handlers are made together, so testing the first is enough. A later call puts the
    // same objects into the dispatcher it is given.
    if (!s_logItemActions) {
        s_logItemActions = new JavaLogItemActions();
        s_compileActions = new SettingsJavaCompileActions();
        s_runActions = new SettingsJavaRunActions();
    }
    // This comes before the null test, so the page class is registered even when there is no
    // dispatcher to fill.
    Dlg_SettingsJavaCompile::registerClass();
    if (!actions) return;
    // The entry is filed under the base of the detail lines. JavaErrorLogItem derives from
    // FileLocationLogItem instead, so compiler errors are not covered by it.
    actions->put(&JavaLogItem::s_class, s_logItemActions);
    actions->put(&SettingsJavaCompile::s_class, s_compileActions);
    actions->put(&SettingsJavaRun::s_class, s_runActions);
    registerJavaThreadDataActions(actions);
}
