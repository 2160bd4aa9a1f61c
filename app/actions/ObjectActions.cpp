/*
 * Answers a view's questions about an object (name, children, menu, image, viewer, command state)
 * and runs commands and actions on it. Questions go through walkHandlers, which asks the handlers
 * filed for the object's class and then for its base classes until a visitor says stop. Actions
 * and listeners filed by name stand beside the handlers, and the methods that run commands and
 * actions turn exceptions into lines of the dispatcher's log. m_tableLock covers look-ups and
 * insertions in the handler and name tables, and is let go before what was found is called.
 * Refresh requests gather into one queued event, and the end of the code keeps the process-wide
 * dispatcher.
 */
#include "ObjectActions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <vector>

#include "ObjectWithUI.h"
#include "actions/LogItems.h"
#include "core/Uncounted.h"
#include "filesets/FileLists.h"
#include "lang/Throwable.h"
#include "larkwin/Bars.h"
#include "larkwin/Component.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageList.h"
#include "larkwin/MenuBar.h"
#include "util/FlagScope.h"
#include "util/HashTable.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ObjectActions, CodeObject)
LARK_BEGIN_INTERFACE_MAP(ObjectActions, CodeObject)
LARK_INTERFACE_MEMBER(ObjectActions, ActionListener, m_refreshListener)
LARK_END_INTERFACE_MAP()

struct ObjectActions::ToolBars {
    // One counted reference for each entry, taken in addToolBar and given back in removeToolBar or
    // the destructor. A bar added twice stands here twice and needs two removals.
    std::vector<JToolBar*> list;
};

// What a posted refresh reaches. The dispatcher cuts the link when it goes,
// so a refresh still queued then finds nobody; both run on the UI thread.
class ObjectActions::RefreshRelay : public RefusingObject<ObjectSyncRefCount, ActionListener> {
public:
    explicit RefreshRelay(ObjectActions* owner) : m_pOwner(owner) {}
    void actionPerformed(ActionEvent* event) override {
        if (m_pOwner) m_pOwner->m_refreshListener.actionPerformed(event);
    }
    void detach() { m_pOwner = nullptr; }

private:
    // Not counted: the dispatcher holds the relay, so a counted link back would keep both alive
    // for ever. Null after detach.
    ObjectActions* m_pOwner;
};

namespace {

// Callers test the answer for null: a listener without the extended interface can still be called,
// but has no command state to give.
ActionListenerEx* listenerEx(ActionListener* listener) {
    return queryInterfaceOf<ActionListenerEx>(listener, IID_ActionListenerEx);
}

// A command text read as a decimal id; false when it is none.
bool parseCommand(const String& text, int& command) {
    // The whole text must be the number: "57" gives 57 and "-3" gives -3, while "", " 57", "57a"
    // and a value too large for int are refused. Read command only after true, since "57a" has
    // already stored 57 when the test of the end fails.
    const char* first = text.c_str();
    const char* last = first + text.length();
    auto [end, error] = std::from_chars(first, last, command);
    return error == std::errc() && end == last && first != last;
}

}  // namespace

ObjectActions::ObjectActions() : ObjectActions(globalActionRegistry()) {}

ObjectActions::ObjectActions(IActionRegistry* registry)
    : m_refreshListener(this), m_pActionRegistry(registry), m_bRecursive(false), m_pLog(nullptr),
      m_pHandlers(nullptr), m_pImageList(nullptr), m_pMenuBar(nullptr), m_pToolBars(new ToolBars),
      m_pViewerRegistry(nullptr), m_pOptionObjects(nullptr), m_pFallbackListener(nullptr), m_bBusy(false),
      m_nPendingUpdates(0), m_pModifiedFiles(nullptr), m_pRecentFiles(nullptr), m_pNamedActions(nullptr),
      m_pNamedListeners(nullptr), m_pRelay(new RefreshRelay(this)) {
    // detach hands the first reference to the raw member, and the destructor releases it. The
    // objects made here exist as long as the dispatcher, so other methods use them without a null
    // test; the two name tables stay null until something is put into them.
    m_pHandlers = makeObject<HashTable>().detach();
    m_pLog = makeObject<ProjectLog>().detach();
    m_pOptionObjects = makeObject<VectorObject>().detach();
    m_pModifiedFiles = makeObject<ModifiedFiles>().detach();
    m_pRecentFiles = makeObject<RecentFiles>().detach();
    // The query leaves a counted reference in the member, which the destructor releases. Without a
    // global registry the member stays null, so each use of it tests first.
    if (IDocViewerRegistryConfig* global = globalDocViewerRegistry())
        global->QueryInterface(IID_IDocViewerRegistry, reinterpret_cast<void**>(&m_pViewerRegistry));
}

// The menu bar leaves its frame first; then the members go in reverse order.
ObjectActions::~ObjectActions() {
    // The kept viewers and their frames are let go while the log, handler table and image list
    // still stand, since a viewer may reach for them as it closes.
    m_detachedViewers.clear();
    if (m_pMenuBar) m_pMenuBar->detach();
    m_pRelay->detach();
    m_pRelay->Release();
    if (m_pNamedListeners) m_pNamedListeners->Release();
    if (m_pNamedActions) m_pNamedActions->Release();
    m_pRecentFiles->Release();
    m_pModifiedFiles->Release();
    m_pOptionObjects->Release();
    if (m_pViewerRegistry) m_pViewerRegistry->Release();
    for (auto it = m_pToolBars->list.rbegin(); it != m_pToolBars->list.rend(); ++it) (*it)->Release();
    delete m_pToolBars;
    if (m_pMenuBar) m_pMenuBar->Release();
    if (m_pImageList) m_pImageList->Release();
    m_pHandlers->Release();
    m_pLog->Release();
}

// ---------------------------------------------------------------------------
// Set-up

void ObjectActions::put(IClass* cls, ObjectActionHandler* handler) {
    // A null class is ignored. A null handler reads back like a missing one, so the walk passes
    // over that class.
    if (!cls) return;
    std::lock_guard<std::mutex> guard(m_tableLock);
    m_pHandlers->put(cls, handler);
}

ObjectActionHandler* ObjectActions::getHandler(IClass* cls) const {
    // The lock covers the look-up alone. A handler is called after it is let go, so it may call
    // back into the dispatcher without waiting on a mutex that its own thread holds.
    std::lock_guard<std::mutex> guard(m_tableLock);
    return static_cast<ObjectActionHandler*>(m_pHandlers->get(cls));
}

// Classes and handlers are static: the walk holds no references.
template <class Visit>
void ObjectActions::walkHandlers(Object* object, Visit visit) const {
    // Handlers are visited from the object's own class towards the root, and true from visit ends
    // the walk. With handlers for a class and for its base, the base's is reached only when the
    // first visit answers false. A null object visits nobody, so the caller's starting value
    // becomes the answer.
    if (!object) return;
    for (IClass* cls = object->getClass(); cls; cls = cls->getBaseClass()) {
        if (ObjectActionHandler* handler = getHandler(cls))
            if (visit(handler)) return;
    }
}

// The visitor answers true at once, so this is the handler nearest to the object's own class;
// those of base classes are not looked at after it.
ObjectActionHandler* ObjectActions::findHandler(Object* object) const {
    ObjectActionHandler* found = nullptr;
    walkHandlers(object, [&](ObjectActionHandler* handler) {
        found = handler;
        return true;
    });
    return found;
}

// Call with m_tableLock held, as putAction does. The table is made on the first put, and the
// method cannot take the lock itself because the mutex is not recursive.
HashTableString* ObjectActions::namedActions() {
    if (!m_pNamedActions) m_pNamedActions = makeObject<HashTableString>().detach();
    return m_pNamedActions;
}

HashTableString* ObjectActions::namedListeners() {
    if (!m_pNamedListeners) m_pNamedListeners = makeObject<HashTableString>().detach();
    return m_pNamedListeners;
}

void ObjectActions::putAction(IObjectAction* action, const String& alias) {
    if (!action) return;
    // The action is asked for its name before the lock is taken, so its code does not run under
    // the lock. An action named "notepad" with the alias "57" is found under both keys, and
    // getCommandActions then lists it as 57.
    String name = action->getName();
    std::lock_guard<std::mutex> guard(m_tableLock);
    namedActions()->put(name, action);
    if (!alias.isEmpty() && !alias.equals(name)) namedActions()->put(alias, action);
}

// Reads the member directly instead of calling namedActions, so a look-up never creates the table.
IObjectAction* ObjectActions::getNamedAction(const String& name) const {
    std::lock_guard<std::mutex> guard(m_tableLock);
    return m_pNamedActions ? static_cast<IObjectAction*>(m_pNamedActions->get(name)) : nullptr;
}

std::vector<std::pair<int, IObjectAction*>> ObjectActions::getCommandActions() const {
    std::vector<std::pair<int, IObjectAction*>> found;
    std::lock_guard<std::mutex> guard(m_tableLock);
    if (!m_pNamedActions) return found;
    // getNextAssoc moves pos to the following entry, and null ends the loop. Of the keys "57",
    // "notepad" and "8" the first and last pass parseCommand.
    for (__Position* pos = m_pNamedActions->getFirstAssoc(); pos;) {
        String key;
        void* action = nullptr;
        m_pNamedActions->getNextAssoc(pos, &key, &action);
        int id = 0;
        if (action && parseCommand(key, id)) found.emplace_back(id, static_cast<IObjectAction*>(action));
    }
    // A hash table gives its entries in no useful order; sorting by id gives callers a stable
    // ascending list, here 8 before 57.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

// Fills the listener table that getNamedListener reads, not the action table of putAction. One
// command text may stand in both, and the two are consulted by different methods.
void ObjectActions::putNamedAction(const String& command, ActionListener* listener) {
    std::lock_guard<std::mutex> guard(m_tableLock);
    namedListeners()->put(command, listener);
}

ActionListener* ObjectActions::getNamedListener(const String& command) const {
    std::lock_guard<std::mutex> guard(m_tableLock);
    return m_pNamedListeners ? static_cast<ActionListener*>(m_pNamedListeners->get(command)) : nullptr;
}

void ObjectActions::addToolBar(JToolBar* toolBar) {
    if (!toolBar) return;
    toolBar->AddRef();
    m_pToolBars->list.push_back(toolBar);
}

void ObjectActions::removeToolBar(JToolBar* toolBar) {
    std::vector<JToolBar*>& list = m_pToolBars->list;
    auto found = std::find(list.begin(), list.end(), toolBar);
    if (found == list.end()) return;
    // The entry goes before the reference: Release may destroy the bar, and the list must not
    // point at it by then.
    list.erase(found);
    toolBar->Release();
}

int ObjectActions::getToolBarCount() const { return static_cast<int>(m_pToolBars->list.size()); }

void ObjectActions::addOptionObject(Object* options) {
    if (options) m_pOptionObjects->add(options);
}

void ObjectActions::removeOptionObject(Object* options) {
    // The index stays -1 for null or for an object that is not in the list, and nothing is
    // removed.
    int index = options ? m_pOptionObjects->indexOf(options) : -1;
    if (index >= 0) m_pOptionObjects->remove(index, 1);
}

void ObjectActions::setMenuBar(MenuBar* menuBar) {
    // Setting the same bar again must end here, because the steps below would detach it from its
    // frame and then keep it as the current bar.
    if (menuBar == m_pMenuBar) return;
    if (menuBar) menuBar->AddRef();
    if (m_pMenuBar) {
        m_pMenuBar->detach();
        m_pMenuBar->Release();
    }
    m_pMenuBar = menuBar;
}

void ObjectActions::setImageList(ImageList* images) { holdReference(m_pImageList, images); }

void ObjectActions::initMenusAndImages(int menuId, int imageId) {
    // -1 for either id leaves that part as it is.
    if (menuId != -1) {
        SmartObject<Object> bar = globalRuntime()->createObject(String("JMenuBarEx"));
        // bar drops its reference at the end of the block; the one taken in setMenuBar keeps the
        // menu bar alive. When the created object does not answer the interface, the former menu
        // bar stays.
        if (MenuBar* menuBar = queryInterfaceOf<MenuBar>(bar, IID_MenuBar)) {
            setMenuBar(menuBar);
            m_pMenuBar->load(String::valueOf(menuId));
        }
    }
    if (imageId != -1) {
        SmartObject<ImageList> images = newImageList();
        images->setMaskColor(Color::white);
        images->load(imageId, 17, 16);
        setImageList(images);
    }
}

void ObjectActions::setDocViewerRegistry(IDocViewerRegistry* registry) {
    SmartObject<IDocViewerRegistry> chosen(registry);
    // Without a registry from the caller the dispatcher gets one of its own, filled from the
    // global registry. A created object that lacks the interface leaves chosen null, which is why
    // the member is tested again below.
    if (!registry) {
        SmartObject<Object> made = globalRuntime()->createObject(String("DocViewerRegistryImpl"));
        chosen = queryInterfaceOf<IDocViewerRegistry>(made, IID_IDocViewerRegistry);
        if (IDocViewerRegistryConfig* config = queryInterfaceOf<IDocViewerRegistryConfig>(made, IID_IDocViewerRegistryConfig))
            config->copyFromGlobal();
    }
    holdReference(m_pViewerRegistry, chosen.get());
    if (m_pViewerRegistry) m_pViewerRegistry->setObjectActions(this);
}

void ObjectActions::copyGlobalActions() {
    ObjectActions* global = globalObjectActions();
    // Copying from itself must not happen: the option and tool bar loops below would append to the
    // very lists they walk.
    if (global != this) copyActionsFrom(global);
}

void ObjectActions::copyActionsFrom(ObjectActions* source) {
    struct Named {
        String key;
        void* value;
    };
    std::vector<std::pair<void*, void*>> handlers;
    std::vector<Named> actions, listeners;
    {
        // The entries are copied out under the source's lock and filed afterwards, when the put
        // methods take this dispatcher's lock. The two locks are never held together, so two
        // dispatchers that copy from each other cannot block one another.
        std::lock_guard<std::mutex> guard(source->m_tableLock);
        for (__Position* pos = source->m_pHandlers->getFirstAssoc(); pos;) {
            std::pair<void*, void*> entry;
            source->m_pHandlers->getNextAssoc(pos, &entry.first, &entry.second);
            handlers.push_back(entry);
        }
        // One loop serves both name tables and skips a table that was never made. Comparing the
        // table pointer decides which list an entry joins.
        for (HashTableString* table : {source->m_pNamedActions, source->m_pNamedListeners}) {
            if (!table) continue;
            for (__Position* pos = table->getFirstAssoc(); pos;) {
                Named entry;
                table->getNextAssoc(pos, &entry.key, &entry.value);
                (table == source->m_pNamedActions ? actions : listeners).push_back(entry);
            }
        }
    }
    for (auto& [cls, handler] : handlers) put(static_cast<IClass*>(cls), static_cast<ObjectActionHandler*>(handler));
    // The stored key goes in as the alias and putAction adds the action's own name. An entry "57"
    // for an action named "notepad" thus arrives under "57" and under "notepad".
    for (Named& entry : actions) putAction(static_cast<IObjectAction*>(entry.value), entry.key);
    for (int i = 0; i < source->m_pOptionObjects->size(); ++i)
        addOptionObject(static_cast<Object*>(source->m_pOptionObjects->get(i)));
    // The menu bar, image list and tool bars are shared with the source, not duplicated. A source
    // without a menu bar takes away the bar this dispatcher had, as setMenuBar gets null.
    setMenuBar(source->m_pMenuBar);
    setImageList(source->m_pImageList);
    for (JToolBar* toolBar : source->m_pToolBars->list) addToolBar(toolBar);
    for (Named& entry : listeners) putNamedAction(entry.key, static_cast<ActionListener*>(entry.value));
    m_pFallbackListener = source->m_pFallbackListener;
}

// ---------------------------------------------------------------------------
// Questions about an object

String ObjectActions::getDisplayName(ObjectActionContext* ctx) {
    if (!ctx->m_pObject) return String();
    String name;
    // Only the nearest handler is asked. If it leaves the name empty, the object's own text is
    // used and no base class handler gets a turn.
    if (ObjectActionHandler* handler = findHandler(ctx->m_pObject)) handler->getName(name, ctx);
    return name.isEmpty() ? ctx->m_pObject->toString() : name;
}

bool ObjectActions::hasProperties(ObjectActionContext* ctx) {
    bool answer = false;
    // The assignment is also the visitor's answer: the walk goes on past each false and stops at
    // the first true, which stays in answer.
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) { return answer = handler->hasProperties(ctx); });
    return answer;
}

SmartObject<VectorObject> ObjectActions::getProperties(ObjectActionContext* ctx) {
    SmartObject<VectorObject> properties;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        // The first handler that claims properties supplies them and ends the walk, even when it
        // leaves the list null. Properties of base classes are not merged in; its handler has to
        // add them itself.
        if (!handler->hasProperties(ctx)) return false;
        handler->getProperties(properties, ctx);
        return true;
    });
    return properties;
}

SmartObject<Object> ObjectActions::getObjectProperty(ObjectActionContext* ctx) {
    SmartObject<Object> row;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        // A handler with no row to give leaves row null, and the next base class is asked.
        handler->getRow(row, ctx);
        return !row.isNull();
    });
    return row;
}

SmartObject<VectorObject> ObjectActions::getColumnNames(ObjectActionContext* ctx) {
    SmartObject<VectorObject> names;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->getColumnNames(names, ctx);
        return !names.isNull();
    });
    return names;
}

bool ObjectActions::hasChildren(ObjectActionContext* ctx) {
    bool answer = false;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        answer = handler->hasChildren(ctx);
        // A consumed context ends the walk as well. A handler can thus answer false for good and
        // keep the handlers of its base classes from reporting children.
        return answer || ctx->isConsumed();
    });
    return answer;
}

SmartObject<VectorObject> ObjectActions::getChildren(ObjectActionContext* ctx) {
    SmartObject<VectorObject> children;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        if (!handler->hasChildren(ctx)) return false;
        handler->getChildren(children, ctx);
        return true;
    });
    return children;
}

SmartObject<Menu> ObjectActions::getPopupMenu(ObjectActionContext* ctx) {
    SmartObject<Menu> menu;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->getPopupMenu(menu, ctx);
        return !menu.isNull();
    });
    return menu;
}

int ObjectActions::getImageIndex(ObjectActionContext* ctx, int extra) {
    int index = -1;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        index = -1;
        handler->getImageIndex(index, ctx, extra);
        return index != -1;
    });
    // -1 from the whole walk means that no handler named an image, so a view still gets an index
    // it can draw.
    return index == -1 ? kDefaultImage : index;
}

SmartObject<Image> ObjectActions::getImage(ObjectActionContext* ctx, int extra) {
    SmartObject<Image> image;
    int index = -1;
    // Each handler is asked for an image and then for an index before the walk moves on, so an
    // index from a derived class wins over an image from its base class.
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->getImage(image, ctx, extra);
        if (!image.isNull()) return true;
        index = -1;
        handler->getImageIndex(index, ctx, extra);
        return index != -1;
    });
    if (!image.isNull()) return image;
    // An index means nothing without an image list, so the caller gets a null image here and has
    // to allow for it.
    if (!m_pImageList) return image;
    return m_pImageList->getImage(index == -1 ? kDefaultImage : index);
}

SmartObject<Font> ObjectActions::getFont(ObjectActionContext* ctx) {
    SmartObject<Font> font;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->getFont(font, ctx);
        return !font.isNull();
    });
    return font;
}

bool ObjectActions::queryHandlers(Object* object, IViewerTabSet* tabs) {
    if (!object || !tabs) return false;
    ObjectActionContext ctx(object, this);
    bool answer = false;
    // The first handler that adds tabs ends the walk, so pages from a class and from its base do
    // not pile up unless the handler adds both.
    walkHandlers(object, [&](ObjectActionHandler* handler) { return answer = handler->addViewerTabs(&ctx, tabs); });
    return answer;
}

SmartObject<Object> ObjectActions::getViewerFor(Object* object) {
    ObjectActionContext ctx(object, this);
    SmartObject<Object> viewer;
    walkHandlers(object, [&](ObjectActionHandler* handler) {
        handler->getViewer(viewer, &ctx);
        return !viewer.isNull();
    });
    // Handlers come first; the registry is asked only when none of them made a viewer.
    if (viewer.isNull() && m_pViewerRegistry) m_pViewerRegistry->findViewer(viewer, object);
    return viewer;
}

SmartObject<Object> ObjectActions::getOptionsPage(Object* object) {
    ObjectActionContext ctx(object, this);
    SmartObject<Object> page;
    walkHandlers(object, [&](ObjectActionHandler* handler) {
        handler->getOptionsPage(page, &ctx);
        return !page.isNull();
    });
    // When no handler has a page, the viewer that the registry finds for the object serves as its
    // page.
    if (page.isNull() && m_pViewerRegistry) m_pViewerRegistry->findViewer(page, object);
    return page;
}

int ObjectActions::getActionState(ObjectActionContext* ctx, const String& name) {
    if (m_pActionRegistry) {
        // Any state other than 0 from the registry is final, so it can also overrule an action of
        // the same name filed here. Only 0 passes the question on to the named action.
        if (int state = m_pActionRegistry->isActionAvailable(name, ctx)) return state;
    }
    if (IObjectAction* action = getNamedAction(name)) return action->appliesTo(ctx);
    return 0;
}

int ObjectActions::handlerCommandState(ObjectActionContext* ctx, const String& command) {
    int state = 0;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        state = handler->getCommandState(command, ctx);
        // 3, disabled, ends the walk like 1 or 2: a derived class can switch off a command that
        // its base class would offer.
        return state != 0;
    });
    return state;
}

// The named listener of the command, then the fallback listener unless a
// call to it is under way.
int ObjectActions::listenerState(const String& command) {
    if (ActionListenerEx* named = listenerEx(getNamedListener(command))) {
        if (int state = named->getState(command)) return state;
    }
    ActionListenerEx* fallback = listenerEx(m_pFallbackListener);
    if (!fallback || m_bBusy) return 0;
    // The fallback may itself ask this dispatcher for the state. The flag makes that inner call
    // answer 0 instead of going round without end, and the scope clears it however the call ends.
    FlagScope busy(m_bBusy);
    return fallback->getState(command);
}

int ObjectActions::getCommandState(ObjectActionContext* ctx, const String& command) {
    // The first state other than 0 wins, in the order action, handlers, listeners. If the action
    // gives 0 and a handler 3, the command is disabled and no listener is asked. Without an
    // object, listeners alone decide.
    if (ctx->m_pObject) {
        if (int state = getActionState(ctx, command)) return state;
        if (int state = handlerCommandState(ctx, command)) return state;
    }
    return listenerState(command);
}

SmartObject<VectorObject> ObjectActions::getOptionObjects() {
    // Callers get a new list, so adding to it leaves the dispatcher's own list alone. It holds the
    // dispatcher's option objects, then those of the viewers, then those of the registry's
    // actions.
    SmartObject<VectorObject> options = makeObject<VectorObject>();
    for (int i = 0; i < m_pOptionObjects->size(); ++i) options->add(m_pOptionObjects->get(i));
    if (m_pViewerRegistry) m_pViewerRegistry->getViewerOptions(options);
    if (m_pActionRegistry) {
        SmartObject<Vector> actions;
        m_pActionRegistry->getAllActions(actions);
        for (int i = 0; actions && i < actions->size(); ++i) {
            IObjectAction* action = static_cast<IObjectAction*>(actions->get(i));
            // An action without options answers null and adds nothing. Actions filed here by name
            // are not asked, only those of the registry.
            SmartObject<Object> own = action ? action->getOptions() : SmartObject<Object>();
            if (own) options->add(own.get());
        }
    }
    return options;
}

// ---------------------------------------------------------------------------
// Commands and events

void ObjectActions::logThrowable(Throwable* e) {
    // Takes over the exception: the text is read first, then the object is deleted, so the caller
    // must not touch e afterwards.
    m_pLog->addText(e->toString());
    Throwable::Delete(e);
}

void ObjectActions::logFailure(const String& action, Object* object) {
    // Command 57 on an object shown as a.txt gives "Error : Action [57] on object [a.txt] failed";
    // without an object it gives "Error : Action [57] failed".
    String text = "Error : Action [" + action;
    if (object) text = text + "] on object [" + object->toString();
    m_pLog->addText(text + "] failed");
}

// A named action runs only where its command's state reads enabled (or
// checked), as its menu item shows it: an accelerator must not reach an
// action that the menu offers disabled.
void ObjectActions::runNamedCommand(ObjectActionContext* ctx, const String& text) {
    IObjectAction* action = getNamedAction(text);
    if (!action) return;
    // The state comes from getActionState, so the registry's answer counts before the action's own
    // appliesTo, and a 3 from the registry stops an action that would have applied.
    int state = getActionState(ctx, text);
    if (state != STATE_ENABLED && state != STATE_CHECKED) return;
    SmartObject<Object> result;
    action->perform(result, ctx);
}

// Only a handler that answers the command as enabled (1) performs it.
void ObjectActions::runHandlerCommand(ObjectActionContext* ctx, const String& text, int command) {
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        if (handler->getCommandState(text, ctx) == 1) handler->performCommand(ctx, command);
        // Performing does not end the walk; the consumed flag does. A handler that performs
        // without setting it lets a base class handler that also answers 1 perform the same
        // command.
        return ctx->isConsumed();
    });
}

int ObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    // Tables and handlers know commands by their decimal text, so id 57 is looked up as "57".
    String text = String::valueOf(command);
    try {
        runNamedCommand(ctx, text);
        // Handlers get the command after the named action unless that action marked the context
        // consumed. An action that wants to be the sole one to run has to set the flag.
        if (!ctx->isConsumed() && ctx->m_pObject) runHandlerCommand(ctx, text, command);
    } catch (Throwable* e) {
        logThrowable(e);
    } catch (...) {
        logFailure(text, ctx->m_pObject);
    }
    // Flags set before an exception are still returned, so a view learns of a removed object or
    // changed children even when the command failed later.
    return ctx->m_flags;
}

bool ObjectActions::actionPerformed(ActionEvent* event) {
    if (!event) return false;
    String command = event->getActionCommand();
    try {
        if (ActionListener* named = getNamedListener(command)) {
            named->actionPerformed(event);
            // A named listener that returns normally counts as having handled the event, and the
            // fallback does not hear of it.
            return true;
        }
        // m_bBusy is shared with listenerState: an event or state question that comes back while
        // the fallback is being called does not enter it again.
        if (!m_pFallbackListener || m_bBusy) return false;
        FlagScope busy(m_bBusy);
        m_pFallbackListener->actionPerformed(event);
        return true;
    } catch (Throwable* e) {
        logThrowable(e);
    } catch (...) {
        logFailure(command, nullptr);
    }
    // Reached after an exception was logged: a listener that failed counts as not having handled
    // the event.
    return false;
}

bool ObjectActions::actionPerformed(ObjectActionContext* ctx, ActionEvent* event) {
    int command = 0;
    // A command text that is no number, or a context without an object, goes straight to the
    // listeners. So does a numeric command that handlers performed without consuming it.
    if (ctx->m_pObject && event && parseCommand(event->getActionCommand(), command)) {
        if (performCommand(ctx, command) & ObjectActionContext::kConsumed) return true;
    }
    return actionPerformed(event);
}

bool ObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!ctx->m_pObject) return false;
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->keyPressed(ctx, event);
        // The flag is tested after each call, so it must be clear on entry; a context already
        // consumed would still reach the first handler and then report true.
        return ctx->isConsumed();
    });
    return ctx->isConsumed();
}

// The way for a tree that has no version of its own: elements go in at once and in list order, and
// a null list adds nothing.
void ObjectTree::addChildren(VectorObject* elements, FileFilter* filter, Node parent) {
    for (int i = 0; elements && i < elements->size(); ++i) {
        Object* element = static_cast<Object*>(elements->get(i));
        if (!filter || filter->accept(element)) addChild(element, parent);
    }
}

void ObjectActions::addAccepted(ObjectTree* tree, ObjectTree::Node node, VectorObject* elements, FileFilter* filter) {
    // Trees may replace addChildren, so the null test stands here and their versions are not
    // called with a null list.
    if (elements) tree->addChildren(elements, filter, node);
}

void ObjectActions::expandWithHandlers(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node) {
    // A handler may fill the node itself and consume the context. Otherwise its properties and
    // then its children are added, both from the same handler, and base class handlers are asked
    // only if it had neither.
    walkHandlers(ctx->m_pObject, [&](ObjectActionHandler* handler) {
        handler->expandNode(ctx, tree, node);
        if (ctx->isConsumed()) return true;
        if (handler->hasProperties(ctx)) {
            SmartObject<VectorObject> properties;
            handler->getProperties(properties, ctx);
            addAccepted(tree, node, properties, ctx->m_pFilter);
            // The flag says that a handler answered, not that something was added: a list that is
            // empty or wholly refused by the filter still ends the walk and makes expandNode
            // answer true.
            ctx->setConsumed();
        }
        if (handler->hasChildren(ctx)) {
            SmartObject<VectorObject> children;
            handler->getChildren(children, ctx);
            addAccepted(tree, node, children, ctx->m_pFilter);
            ctx->setConsumed();
        }
        return ctx->isConsumed();
    });
}

bool ObjectActions::expandNode(Object* object, ObjectTree* tree, ObjectTree::Node node, FileFilter* filter) {
    if (!object || !tree) return false;
    ObjectActionContext ctx(object, this);
    ctx.m_pFilter = filter;
    ctx.m_bRecursive = m_bRecursive;
    try {
        ObjectTree::Node parentNode = tree->getParentNode(node);
        // The root has no parent node, so handlers must expect a null m_pParent there.
        ctx.m_pParent = parentNode ? tree->getNodeObject(parentNode) : nullptr;
        expandWithHandlers(&ctx, tree, node);
    } catch (Throwable* e) {
        logThrowable(e);
    } catch (...) {
        m_pLog->addText("Error : Opening [" + object->toString() + "] failed");
    }
    // The answer survives a failure: if the properties were added and fetching the children then
    // threw, the node still counts as expanded.
    return ctx.isConsumed();
}

SmartObject<Object> ObjectActions::runNamedAction(const String& name, ObjectActionContext* ctx) {
    SmartObject<Object> result;
    if (m_pActionRegistry) m_pActionRegistry->performAction(result, name, ctx);
    // A null result with the flag clear is taken to mean that the registry did nothing. A registry
    // action without a result must therefore consume the context, or an action of the same name
    // filed here runs as well.
    if (result.isNull() && !ctx->isConsumed()) {
        IObjectAction* action = getNamedAction(name);
        if (action && action->appliesTo(ctx) == 1) action->perform(result, ctx);
    }
    return result;
}

SmartObject<Object> ObjectActions::runAction(const String& name, Object* target, bool log, LogContext* logContext) {
    // Declared outside the block because position may point at it until runGuarded returns. It is
    // used when logging is asked for without a context, and lines then go to the top level of the
    // dispatcher's log.
    LogContext topLevel;
    LogContext* position = nullptr;
    // With log false the context names no log, even if the caller passed a logContext.
    if (log) {
        if (!logContext) topLevel.setLog(m_pLog);
        position = logContext ? logContext : &topLevel;
    }
    ObjectActionContext ctx(target, this);
    ctx.m_pLog = position;
    ctx.m_bRecursive = m_bRecursive;
    return runGuarded(name, &ctx);
}

SmartObject<Object> ObjectActions::runActionPassingOutOfMemory(const String& name, Object* target) {
    ObjectActionContext ctx(target, this);
    ctx.m_bRecursive = m_bRecursive;
    // The flag changes nothing but out-of-memory; any other failure is still logged and answered
    // with null.
    ctx.m_bPassOutOfMemory = true;
    return runGuarded(name, &ctx);
}

SmartObject<Object> ObjectActions::runGuarded(const String& name, ObjectActionContext* ctx) {
    try {
        return runNamedAction(name, ctx);
    } catch (Throwable* e) {
        // Rethrown without being deleted, so the exception object passes to the caller. The test
        // has to come before logThrowable, which would destroy it.
        if (ctx->m_bPassOutOfMemory && OutOfMemoryError::s_class.isKindOf(e)) throw;
        logThrowable(e);
    } catch (const std::bad_alloc&) {
        // Memory can also run out in plain C++ allocation, which throws this type by value rather
        // than a Throwable pointer; both forms follow the same flag.
        if (ctx->m_bPassOutOfMemory) throw;
        logFailure(name, ctx->m_pObject);
    } catch (...) {
        logFailure(name, ctx->m_pObject);
    }
    // A failed action and one without a result both answer null; the log tells them apart.
    return SmartObject<Object>();
}

// ---------------------------------------------------------------------------
// Viewers

SmartObject<Object> ObjectActions::showViewer(Component* component, const String& title) {
    SmartObject<Object> frame;
    if (m_pViewerRegistry) m_pViewerRegistry->showViewer(frame, component, title);
    return frame;
}

SmartObject<Object> ObjectActions::showObject(Object* object, const String& title) {
    SmartObject<Object> viewer = getViewerFor(object);
    Component* component = queryInterfaceOf<Component>(viewer, IID_Component);
    // A viewer that is no component cannot be put in a frame, so nothing is shown and the caller
    // gets null.
    if (!component) return SmartObject<Object>();
    // Holds the viewer together with its frame, so the window goes on working after the caller
    // drops the returned reference.
    keepUntilClosed(showViewer(component, title).get(), viewer.get());
    ObjectActionContext ctx(object, this);
    if (SmartObject<Font> font = getFont(&ctx)) component->setFont(font);
    return viewer;
}

void ObjectActions::keepUntilClosed(Object* frame, Object* viewer) {
    // Closed windows are swept out when the next one is shown, not when they close, so a viewer
    // may be held a while longer. The new pair is added after the sweep and is not dropped in the
    // same call if its frame is not visible yet.
    std::erase_if(m_detachedViewers, [](const auto& kept) {
        Frame* shown = queryInterfaceOf<Frame>(kept.first.get(), IID_Frame);
        return !shown || !shown->isVisible();
    });
    if (frame && viewer) m_detachedViewers.emplace_back(frame, viewer);
}

SmartObject<Object> ObjectActions::viewStream(ObjectActionContext* ctx, InputStream* stream, bool asText) {
    // The dispatcher named by the context supplies both the viewer registry and the frame, so the
    // two belong together; this one stands in when the context names none.
    ObjectActions* actions = ctx->m_pActions ? ctx->m_pActions : this;
    IDocViewerRegistry* registry = actions->m_pViewerRegistry;
    SmartObject<Object> viewer;
    if (!registry) return viewer;
    if (asText)
        registry->createTextViewer(viewer, stream);
    else
        registry->createBinaryViewer(viewer, stream);
    Component* component = queryInterfaceOf<Component>(viewer, IID_Component);
    if (!component) return SmartObject<Object>();
    // The object's text is the title, or an empty one without an object. The viewer is not entered
    // in m_detachedViewers as in showObject; the reference returned is the caller's.
    actions->showViewer(component, ctx->m_pObject ? ctx->m_pObject->toString() : String());
    return viewer;
}

// ---------------------------------------------------------------------------
// Other views of the same objects

namespace {

// Never freed: a view may let go of its place after static objects have gone.
std::vector<ObjectActions::IChildrenObserver*>& childrenObservers() {
    // One list for the process, shared by all dispatchers, so a change reported through any of
    // them reaches each view.
    static auto* s_observers = new std::vector<ObjectActions::IChildrenObserver*>;
    return *s_observers;
}

}  // namespace

void ObjectActions::addChildrenObserver(IChildrenObserver* observer) {
    std::vector<IChildrenObserver*>& observers = childrenObservers();
    // A second add of the same observer is ignored, so it hears a change once and one removal is
    // enough.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void ObjectActions::removeChildrenObserver(IChildrenObserver* observer) { std::erase(childrenObservers(), observer); }

// A copy is walked: an observer may come or go while it hears.
void ObjectActions::reportChildrenChanged(Object* object) {
    if (!object) return;
    std::vector<IChildrenObserver*> observers = childrenObservers();
    for (IChildrenObserver* observer : observers) {
        const std::vector<IChildrenObserver*>& now = childrenObservers();
        // The copy may name an observer that an earlier one has removed, and perhaps destroyed,
        // during this walk, so the live list is checked before the call. One added meanwhile is
        // not in the copy and hears from the next change on.
        if (std::find(now.begin(), now.end(), observer) != now.end()) observer->childrenChanged(object);
    }
}

// ---------------------------------------------------------------------------
// Command-state refresh

void ObjectActions::postUpdate() {
    // The count before the addition decides: five calls in a row read 0, 1, 2, 3 and 4, and only
    // the first posts an event. The atomic step lets two threads ask at once without both posting.
    if (__atomic_fetch_add(&m_nPendingUpdates, 1, __ATOMIC_ACQ_REL) != 0) return;
    SmartObject<ActionEvent> event =
        makeObject<ActionEvent>(this, static_cast<int>(ActionEvent::ACTION_PERFORMED), String::borrowConstant(kRefreshCommand));
    // The queued action is aimed at the relay, so it does not need the dispatcher to be alive when
    // its turn comes.
    SmartObject<RunnableAction> action = makeObject<RunnableAction>(m_pRelay, event.get());
    EventQueue::invokeLater(action);
}

void ObjectActions::updateCommandStates() {
    // Cleared before the work, not after: a request that arrives during the refresh then reads 0
    // and posts another one. Clearing at the end would lose it.
    __atomic_store_n(&m_nPendingUpdates, 0, __ATOMIC_RELEASE);
    for (JToolBar* toolBar : m_pToolBars->list) toolBar->updateState();
    // Tool bars have refreshed themselves by now. Menu states come from the fallback listener
    // alone, so without one, or with one that cannot give states, the menus stay as they are.
    if (!m_pMenuBar || !m_pFallbackListener) return;
    ActionListenerEx* listener = listenerEx(m_pFallbackListener);
    if (!listener) return;
    for (int i = 0; i < m_pMenuBar->getMenuCount(); ++i) MenuHelper::updateState(m_pMenuBar->getMenu(i), listener);
}

void ObjectActions::RefreshListener::actionPerformed(ActionEvent* event) {
    // Events with another command are ignored, so just the refresh posted by postUpdate leads to
    // an update.
    if (event && event->getActionCommand().equals(String::borrowConstant(kRefreshCommand))) m_pOwner->updateCommandStates();
}

// ---------------------------------------------------------------------------
// The global dispatcher

static ObjectActions* s_global = nullptr;
// Stays true once the exit call is registered, so a dispatcher made anew after
// destroyGlobalObjectActions does not register it twice. If registering fails, the next creation
// tries again.
static bool s_bReleaseAtExit = false;

static void registerDispatcherClasses() {
    // The runtime remembers registered classes beyond the life of a dispatcher, so a second
    // creation must not set them up again.
    if (globalRuntime()->findClass(ObjectActions::s_className)) return;
    ObjectActions::initClass();
    ObjectActions::s_class.setElementsPerBlock(4);
    ObjectActions::registerCodeObject();
    ObjectWithUI::initClass();
    ObjectWithUI::s_class.setElementsPerBlock(32);
    ObjectWithUI::registerClass();
}

// The first call also registers the dispatcher's classes. The dispatcher
// lives until the program's end; when its host ends without releasing it,
// the process's exit does, with the menu bar, image list and tool bars it
// holds.
ObjectActions* globalObjectActions() {
    if (!s_global) {
        registerDispatcherClasses();
        if (!s_bReleaseAtExit) s_bReleaseAtExit = std::atexit(destroyGlobalObjectActions) == 0;
        s_global = new ObjectActions;
    }
    return s_global;
}

void destroyGlobalObjectActions() {
    // Gives up the global reference; another holder can keep the dispatcher alive. The pointer is
    // cleared afterwards, so code that the destructor runs still finds this dispatcher instead of
    // creating a new one, and later calls make a fresh one.
    if (s_global) s_global->Release();
    s_global = nullptr;
}
