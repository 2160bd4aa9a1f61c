// The application-wide dispatcher of object actions, as far as start-up and
// the command-state refresh need it: the shared menu bar and image list, the
// tool bars whose buttons follow the command states, the fallback listener
// and the refresh requests.
#pragma once

#include "larkwin/Bars.h"
#include "larkwin/ImageList.h"
#include "larkwin/MenuBar.h"

class ObjectActions : public CodeObject {
    LARK_DECLARE_CLASS(ObjectActions)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The command text of the dispatcher's own refresh event.
    static constexpr const char* kRefreshCommand = "61440";

    ObjectActions();
    ~ObjectActions() override;

    // Makes the menu bar ("JMenuBarEx") from the menu resource menuId and the
    // image list from the bitmap imageId; -1 skips either.
    void initMenusAndImages(int menuId, int imageId);
    MenuBar* getMenuBar() const { return m_pMenuBar; }
    ImageList* getImageList() const { return m_pImageList; }
    void addToolBar(JToolBar* toolBar);
    int getToolBarCount() const;

    void setFallbackListener(ActionListener* listener) { m_pFallbackListener = listener; }
    ActionListener* getFallbackListener() const { return m_pFallbackListener; }
    void setRecursive(bool recursive) { m_bRecursive = recursive; }
    bool isRecursive() const { return m_bRecursive; }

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

private:
    class RefreshListener : public ActionListener {
    public:
        explicit RefreshListener(ObjectActions* owner) : m_pOwner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_pOwner->QueryInterface(iid, ppv); }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        void actionPerformed(ActionEvent* event) override;

    private:
        ObjectActions* m_pOwner;
    };

    // Where the listener sits in the object, for the interface map.
    static ptrdiff_t refreshListenerOffset();

    RefreshListener m_refreshListener;
    bool m_bRecursive;
    ImageList* m_pImageList;
    MenuBar* m_pMenuBar;
    struct ToolBars;
    ToolBars* m_pToolBars;
    ActionListener* m_pFallbackListener;
    bool m_bBusy;
    int32_t m_nPendingUpdates;
};

// The global dispatcher, made on the first call.
ObjectActions* globalObjectActions();
// Destroys the global dispatcher at the program's end; it also runs at the
// process's exit, for whatever is still there.
void destroyGlobalObjectActions();
