#include "ObjectActions.h"

#include <cstdlib>
#include <vector>

#include "larkwin/EventQueue.h"

LARK_IMPLEMENT_CLASS(ObjectActions, CodeObject)
LARK_BEGIN_INTERFACE_MAP(ObjectActions, CodeObject)
{&IID_ActionListener, ObjectActions::refreshListenerOffset()},
LARK_END_INTERFACE_MAP()

// The listener is a member, not a base: its slot answers the interface.
ptrdiff_t ObjectActions::refreshListenerOffset() {
    ObjectActions* base = reinterpret_cast<ObjectActions*>(0x1000);
    return reinterpret_cast<char*>(&base->m_refreshListener) - reinterpret_cast<char*>(base);
}

struct ObjectActions::ToolBars {
    std::vector<JToolBar*> list;
};

ObjectActions::ObjectActions()
    : m_refreshListener(this), m_bRecursive(false), m_pImageList(nullptr), m_pMenuBar(nullptr),
      m_pToolBars(new ToolBars), m_pFallbackListener(nullptr), m_bBusy(false), m_nPendingUpdates(0) {}

// The menu bar leaves its frame first; then the members go in reverse order.
ObjectActions::~ObjectActions() {
    if (m_pMenuBar) m_pMenuBar->detach();
    for (auto it = m_pToolBars->list.rbegin(); it != m_pToolBars->list.rend(); ++it) (*it)->Release();
    delete m_pToolBars;
    if (m_pMenuBar) m_pMenuBar->Release();
    if (m_pImageList) m_pImageList->Release();
}

void ObjectActions::initMenusAndImages(int menuId, int imageId) {
    if (menuId != -1) {
        SmartObject<Object> bar = globalRuntime()->createObject(String("JMenuBarEx"));
        MenuBar* menuBar = queryInterfaceOf<MenuBar>(bar, IID_MenuBar);
        if (menuBar) {
            menuBar->AddRef();
            if (m_pMenuBar) {
                m_pMenuBar->detach();
                m_pMenuBar->Release();
            }
            m_pMenuBar = menuBar;
            m_pMenuBar->load(String::valueOf(menuId));
        }
    }
    if (imageId != -1) {
        SmartObject<ImageList> images = newImageList();
        images->setMaskColor(Color::white);
        images->load(imageId, 17, 16);
        if (m_pImageList) m_pImageList->Release();
        m_pImageList = images.detach();
    }
}

void ObjectActions::addToolBar(JToolBar* toolBar) {
    if (!toolBar) return;
    toolBar->AddRef();
    m_pToolBars->list.push_back(toolBar);
}

int ObjectActions::getToolBarCount() const { return static_cast<int>(m_pToolBars->list.size()); }

void ObjectActions::postUpdate() {
    if (__atomic_fetch_add(&m_nPendingUpdates, 1, __ATOMIC_ACQ_REL) != 0) return;
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(this, ActionEvent::ACTION_PERFORMED, String::borrowConstant(kRefreshCommand));
    SmartObject<RunnableAction> action = makeObject<RunnableAction>(&m_refreshListener, event);
    EventQueue::invokeLater(action);
}

void ObjectActions::updateCommandStates() {
    __atomic_store_n(&m_nPendingUpdates, 0, __ATOMIC_RELEASE);
    for (JToolBar* toolBar : m_pToolBars->list) toolBar->updateState();
    if (!m_pMenuBar || !m_pFallbackListener) return;
    ActionListenerEx* listener = queryInterfaceOf<ActionListenerEx>(m_pFallbackListener, IID_ActionListenerEx);
    if (!listener) return;
    for (int i = 0; i < m_pMenuBar->getMenuCount(); ++i) MenuHelper::updateState(m_pMenuBar->getMenu(i), listener);
}

void ObjectActions::RefreshListener::actionPerformed(ActionEvent* event) {
    if (event && event->getActionCommand().equals(String::borrowConstant(kRefreshCommand))) m_pOwner->updateCommandStates();
}

static ObjectActions* s_global = nullptr;
static bool s_bReleaseAtExit = false;

// The first call also registers the dispatcher's class. The dispatcher lives
// until the program's end; when its host ends without releasing it, the
// process's exit does, with the menu bar, image list and tool bars it holds.
ObjectActions* globalObjectActions() {
    if (!s_global) {
        if (!globalRuntime()->findClass(ObjectActions::s_className)) {
            ObjectActions::initClass();
            ObjectActions::s_class.setElementsPerBlock(4);
            ObjectActions::registerCodeObject();
        }
        if (!s_bReleaseAtExit) s_bReleaseAtExit = std::atexit(destroyGlobalObjectActions) == 0;
        s_global = new ObjectActions;
    }
    return s_global;
}

void destroyGlobalObjectActions() {
    if (s_global) s_global->Release();
    s_global = nullptr;
}
