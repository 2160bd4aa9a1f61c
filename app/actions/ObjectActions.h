// The application-wide dispatcher of object actions. Viewers ask it, never
// the object, for an object's name, properties, children, menu, command
// states, icon, font and viewer, and hand it commands and keys. It answers
// by walking up the object's class chain and asking the handler of each
// class, so a base-class handler serves every subclass without one of its
// own. Beside the handlers it keeps the program-wide pieces those answers
// need: named actions and listeners, the fallback listener, the tool bars
// and menu bar whose states follow the commands, the shared image list, the
// project log where failures go, and the viewer registry.
//
// The dispatcher belongs to the UI thread; worker threads hold it counted
// and may read its tables (which are locked) and ask for a state refresh.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/SharedCount.h"
#include "core/Uncounted.h"
#include "IDocViewerRegistry.h"
#include "IObjectAction.h"
#include "ObjectActionContext.h"
#include "larkwin/Events.h"

class Font;
class ImageList;
class JToolBar;
class Menu;
class MenuBar;
class HashTable;
class HashTableString;
class ModifiedFiles;
class RecentFiles;
class InputStream;
class LogContext;
class ProjectLog;
class Throwable;

class ObjectActions : public SharedCount<CodeObject> {
    LARK_DECLARE_CLASS(ObjectActions)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The command text of the dispatcher's own refresh event.
    static constexpr const char* kRefreshCommand = "61440";
    // The image shown for objects no handler gives one.
    static constexpr int kDefaultImage = 9;

    // Takes the program's file-action and viewer registries.
    ObjectActions();
    explicit ObjectActions(IActionRegistry* registry);
    ~ObjectActions() override;

    // --- Set-up -----------------------------------------------------------
    // Binds the handler to the class, replacing an earlier one.
    void put(IClass* cls, ObjectActionHandler* handler);
    ObjectActionHandler* getHandler(IClass* cls) const;
    // The first handler up the object's class chain, or null.
    ObjectActionHandler* findHandler(Object* object) const;
    // Files the action under its name and, when alias is not empty and
    // differs, under alias too (a command id in decimal).
    void putAction(IObjectAction* action, const String& alias = String());
    IObjectAction* getNamedAction(const String& name) const;
    // The actions filed under a command id (an alias in decimal), with
    // their ids, in the order of the ids.
    std::vector<std::pair<int, IObjectAction*>> getCommandActions() const;
    // Files a listener under a command text.
    void putNamedAction(const String& command, ActionListener* listener);
    ActionListener* getNamedListener(const String& command) const;
    void setFallbackListener(ActionListener* listener) { m_pFallbackListener = listener; }
    ActionListener* getFallbackListener() const { return m_pFallbackListener; }
    void setRecursive(bool recursive) { m_bRecursive = recursive; }
    bool isRecursive() const { return m_bRecursive; }
    void addToolBar(JToolBar* toolBar);
    // Takes the tool bar out of the refreshed group; absent ones are ignored.
    void removeToolBar(JToolBar* toolBar);
    int getToolBarCount() const;
    void addOptionObject(Object* options);
    // Takes the object out of the option objects; an absent one is ignored.
    void removeOptionObject(Object* options);
    // Makes the menu bar ("JMenuBarEx") from the menu resource menuId and the
    // image list from the bitmap imageId; -1 skips either.
    void initMenusAndImages(int menuId, int imageId);
    MenuBar* getMenuBar() const { return m_pMenuBar; }
    ImageList* getImageList() const { return m_pImageList; }
    // Keeps the registry; null makes a fresh registry by class name, copied
    // from the global one. Either way the registry reports to this dispatcher.
    void setDocViewerRegistry(IDocViewerRegistry* registry);
    IDocViewerRegistry* getDocViewerRegistry() const { return m_pViewerRegistry; }
    IActionRegistry* getActionRegistry() const { return m_pActionRegistry; }
    // Takes over every binding, action, listener and shared piece of the
    // global dispatcher.
    void copyGlobalActions();
    void copyActionsFrom(ObjectActions* source);
    ProjectLog* getProjectLog() const { return m_pLog; }
    // The lists of files changed and not saved, and of objects opened, made
    // with the dispatcher; they belong to the UI thread.
    ModifiedFiles* getModifiedFiles() const { return m_pModifiedFiles; }
    RecentFiles* getRecentFiles() const { return m_pRecentFiles; }

    // --- Questions about an object ------------------------------------------
    String getDisplayName(ObjectActionContext* ctx);
    bool hasProperties(ObjectActionContext* ctx);
    SmartObject<VectorObject> getProperties(ObjectActionContext* ctx);
    SmartObject<Object> getObjectProperty(ObjectActionContext* ctx);
    SmartObject<VectorObject> getColumnNames(ObjectActionContext* ctx);
    bool hasChildren(ObjectActionContext* ctx);
    SmartObject<VectorObject> getChildren(ObjectActionContext* ctx);
    SmartObject<Menu> getPopupMenu(ObjectActionContext* ctx);
    int getImageIndex(ObjectActionContext* ctx, int extra = 0);
    SmartObject<Image> getImage(ObjectActionContext* ctx, int extra = 0);
    SmartObject<Font> getFont(ObjectActionContext* ctx);
    // Offers a tabbed viewer's tabs to the handlers up the object's class
    // chain; true at the first that added pages.
    bool queryHandlers(Object* object, IViewerTabSet* tabs);
    SmartObject<Object> getViewerFor(Object* object);
    SmartObject<Object> getOptionsPage(Object* object);
    int getCommandState(ObjectActionContext* ctx, const String& command);
    int getActionState(ObjectActionContext* ctx, const String& name);
    // The option objects, then the viewers' options, then every filed
    // file action's options.
    SmartObject<VectorObject> getOptionObjects();

    // --- Commands and events ----------------------------------------------
    // Answers the context's flag byte (consumed, removed, children changed).
    int performCommand(ObjectActionContext* ctx, int command);
    // The command to its named listener, else to the fallback listener.
    bool actionPerformed(ActionEvent* event);
    // With an object, the command goes to performCommand first.
    bool actionPerformed(ObjectActionContext* ctx, ActionEvent* event);
    bool keyPressed(ObjectActionContext* ctx, KeyEvent* event);
    // Fills a tree node's children through the handlers.
    bool expandNode(Object* object, ObjectTree* tree, ObjectTree::Node node, FileFilter* filter);
    // Runs a named action on a target; its result, one reference.
    SmartObject<Object> runAction(const String& name, Object* target, bool log, LogContext* logContext);
    // The same, unlogged, for a caller that ends its run when the heap runs
    // out: out-of-memory (either form) reaches it; other failures are
    // logged as by runAction.
    SmartObject<Object> runActionPassingOutOfMemory(const String& name, Object* target);

    // --- Viewers ----------------------------------------------------------
    SmartObject<Object> showViewer(Component* component, const String& title);
    // Holds a shown viewer's object while its frame stays open.
    void keepUntilClosed(Object* frame, Object* viewer);
    SmartObject<Object> showObject(Object* object, const String& title);
    SmartObject<Object> viewStream(ObjectActionContext* ctx, InputStream* stream, bool asText);

    // --- Other views of the same objects -------------------------------------
    // A command in one view that changed an object's children (added or
    // removed one) is told to every observer, so that the other views that
    // show the object show its children as they now are. The observers are
    // the process's, not one dispatcher's: the viewer beside a tree may
    // command through another dispatcher than the tree's. UI thread only.
    class IChildrenObserver {
    public:
        virtual void childrenChanged(Object* object) = 0;

    protected:
        ~IChildrenObserver() = default;
    };
    // An observer already there is not added again.
    static void addChildrenObserver(IChildrenObserver* observer);
    static void removeChildrenObserver(IChildrenObserver* observer);
    static void reportChildrenChanged(Object* object);

    // --- Command-state refresh --------------------------------------------
    // Asks for a refresh of all command states; requests made before it runs
    // cost one refresh. Callable from any thread.
    void postUpdate();
    // Refreshes every tool bar, then every menu of the menu bar through the
    // fallback listener's states.
    void updateCommandStates();
    int getPendingUpdates() const { return __atomic_load_n(&m_nPendingUpdates, __ATOMIC_ACQUIRE); }

    // The dispatcher's own listener, which receives its refresh event; it
    // does not count references.
    ActionListener* getActionListener() { return &m_refreshListener; }

    // Failure lines of the project log.
    void logThrowable(Throwable* e);
    void logFailure(const String& action, Object* object);

private:
    // Runs the named action; a failure is logged, out-of-memory passes when
    // the context asks for it.
    SmartObject<Object> runGuarded(const String& name, ObjectActionContext* ctx);

    class RefreshListener : public MemberOf<ObjectActions, ActionListener> {
    public:
        explicit RefreshListener(ObjectActions* owner) : MemberOf(owner) {}
        void actionPerformed(ActionEvent* event) override;
    };
    class RefreshRelay;
    struct ToolBars;

    template <class Visit>
    void walkHandlers(Object* object, Visit visit) const;
    int handlerCommandState(ObjectActionContext* ctx, const String& command);
    int listenerState(const String& command);
    void runNamedCommand(ObjectActionContext* ctx, const String& text);
    void runHandlerCommand(ObjectActionContext* ctx, const String& text, int command);
    void expandWithHandlers(ObjectActionContext* ctx, ObjectTree* tree, ObjectTree::Node node);
    void addAccepted(ObjectTree* tree, ObjectTree::Node node, VectorObject* elements, FileFilter* filter);
    SmartObject<Object> runNamedAction(const String& name, ObjectActionContext* ctx);
    void setMenuBar(MenuBar* menuBar);
    void setImageList(ImageList* images);
    HashTableString* namedActions();
    HashTableString* namedListeners();

    RefreshListener m_refreshListener;
    IActionRegistry* m_pActionRegistry;
    bool m_bRecursive;
    ProjectLog* m_pLog;
    HashTable* m_pHandlers;
    ImageList* m_pImageList;
    MenuBar* m_pMenuBar;
    ToolBars* m_pToolBars;
    IDocViewerRegistry* m_pViewerRegistry;
    VectorObject* m_pOptionObjects;
    ActionListener* m_pFallbackListener;
    bool m_bBusy;
    int32_t m_nPendingUpdates;
    ModifiedFiles* m_pModifiedFiles;  // owned
    RecentFiles* m_pRecentFiles;      // owned
    HashTableString* m_pNamedActions;
    HashTableString* m_pNamedListeners;
    RefreshRelay* m_pRelay;
    // Viewers shown in frames of their own, each with its frame, until that
    // frame closes: a viewer whose component is a part it aggregates (a tab
    // sheet) is not held by the frame, and its going would empty that part.
    std::vector<std::pair<SmartObject<Object>, SmartObject<Object>>> m_detachedViewers;
    mutable std::mutex m_tableLock;  // the tables that workers read too
};

// The global dispatcher, made on the first call.
ObjectActions* globalObjectActions();
// Destroys the global dispatcher at the program's end; it also runs at the
// process's exit, for whatever is still there.
void destroyGlobalObjectActions();
