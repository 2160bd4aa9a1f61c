// Components and containers. A component keeps its state (bounds, font,
// colours, flags, listeners) itself, so it can be built and asked without a
// running application; its widget is made when it is first shown or added to
// a shown container, and follows that state afterwards.
#pragma once

#include "larkwin/Events.h"
#include "larkwin/Values.h"

class ComponentPeer;
class LayoutManager;
class JWindow;

class LARKWIN_API Component : public IUnknown {
public:
    virtual void setBounds(int x, int y, int width, int height) = 0;
    virtual RectangleOb getBounds() = 0;
    virtual Dimension getSize() = 0;
    virtual Dimension getPreferredSize() = 0;
    virtual void setFont(Font* font) = 0;
    // The component's own font, or null for the default; no reference.
    virtual Font* getFont() = 0;
    virtual void setBackground(Color color) = 0;
    virtual Color getBackground() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() = 0;
    // Visible, inside a visible window.
    virtual bool isShowing() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() = 0;
    virtual void requestFocus() = 0;
    virtual bool hasFocus() = 0;
    // Callable from any thread: the repaint is posted to the UI thread.
    virtual void repaint() = 0;
    // The window that holds the component, or null; no reference.
    virtual JWindow* getWindow() = 0;
    virtual void addFocusListener(FocusListener* listener) = 0;
    virtual void removeFocusListener(FocusListener* listener) = 0;
    virtual void addKeyListener(KeyListener* listener) = 0;
    virtual void removeKeyListener(KeyListener* listener) = 0;
    virtual void addMouseListener(MouseListener* listener) = 0;
    virtual void removeMouseListener(MouseListener* listener) = 0;
    virtual void addMouseMotionListener(MouseMotionListener* listener) = 0;
    virtual void removeMouseMotionListener(MouseMotionListener* listener) = 0;

protected:
    ~Component() = default;
};

class LARKWIN_API Container : public IUnknown {
public:
    virtual void setLayout(LayoutManager* layout) = 0;
    virtual LayoutManager* getLayout() = 0;
    // Adds under a border position ("North", "Center", ...); null or "" for
    // the layout's default.
    virtual void add(Component* component, const char* position) = 0;
    virtual void remove(Component* component) = 0;
    virtual bool contains(Component* component) = 0;
    virtual int getComponentCount() = 0;
    virtual Component* getComponent(int index) = 0;
    virtual String getConstraint(Component* component) = 0;
    virtual void validate() = 0;

protected:
    ~Container() = default;
};

extern LARKWIN_API const IID IID_Component;
extern LARKWIN_API const IID IID_Container;

class LARKWIN_API JComponent : public WithInterfaces<CodeObject, Component> {
    LARK_DECLARE_CLASS(JComponent)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JComponent();
    ~JComponent() override;

    // A component aggregated into another object (a viewer's control) also
    // answers that object's interfaces, as the object answers its own, so
    // the focused control reaches its viewer's command handlers.
    HRESULT QueryInterface(REFIID iid, void** ppv) override;

    void setBounds(int x, int y, int width, int height) override;
    RectangleOb getBounds() override;
    Dimension getSize() override;
    Dimension getPreferredSize() override;
    void setFont(Font* font) override;
    Font* getFont() override { return m_pFont; }
    void setBackground(Color color) override;
    Color getBackground() override { return m_background; }
    void setVisible(bool visible) override;
    bool isVisible() override { return m_bVisible; }
    bool isShowing() override;
    void setEnabled(bool enabled) override;
    bool isEnabled() override { return m_bEnabled; }
    void requestFocus() override;
    bool hasFocus() override;
    void repaint() override;
    JWindow* getWindow() override;
    void addFocusListener(FocusListener* listener) override;
    void removeFocusListener(FocusListener* listener) override;
    void addKeyListener(KeyListener* listener) override;
    void removeKeyListener(KeyListener* listener) override;
    void addMouseListener(MouseListener* listener) override;
    void removeMouseListener(MouseListener* listener) override;
    void addMouseMotionListener(MouseMotionListener* listener) override;
    void removeMouseMotionListener(MouseMotionListener* listener) override;

    // The container the component was added to; no reference.
    JComponent* getParent() const { return m_pParent; }
    void setParent(JComponent* parent) { m_pParent = parent; }

    // The widget side, made on first use (UI thread only).
    ComponentPeer* getPeer();
    bool hasPeer() const;
    // Drops the widget; the component keeps its state and can be shown again.
    virtual void removeNotify();

    // Listener lists, for the widget side.
    int getListenerCount(const IID& kind) const;
    IUnknown* getListener(const IID& kind, int index) const;

protected:
    // Makes the widget of this kind of component.
    virtual ComponentPeer* createPeer();
    // Hands the component's state to a new widget.
    virtual void applyState();
    bool hasExplicitBounds() const { return m_bBoundsSet; }

    ComponentPeer* m_pPeer;
    JComponent* m_pParent;
    Font* m_pFont;
    RectangleOb m_bounds;
    Color m_background;
    bool m_bBackgroundSet;
    bool m_bBoundsSet;
    bool m_bVisible;
    bool m_bEnabled;

private:
    struct Listeners;
    Listeners* m_pListeners;
};

class LARKWIN_API JContainer : public WithInterfaces<JComponent, Container> {
    LARK_DECLARE_CLASS(JContainer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JContainer();
    ~JContainer() override;

    void setLayout(LayoutManager* layout) override;
    LayoutManager* getLayout() override { return m_pLayout; }
    void add(Component* component, const char* position) override;
    void remove(Component* component) override;
    bool contains(Component* component) override;
    int getComponentCount() override;
    Component* getComponent(int index) override;
    String getConstraint(Component* component) override;
    void validate() override;

    void removeAll();
    void removeNotify() override;

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;
    // Puts a child's widget into this container's widget.
    virtual void addChildPeer(JComponent* child, const String& position);
    int indexOf(Component* component);

    LayoutManager* m_pLayout;

private:
    struct Children;
    Children* m_pChildren;
};

// A top-level window: shown on its own, with a focus owner.
class LARKWIN_API JWindow : public JContainer {
    LARK_DECLARE_CLASS(JWindow)
public:
    JWindow();

    // Callable from any thread: posted to the UI thread.
    virtual void toFront();
    // The component that has the keyboard focus in this window, or that
    // gets it when the window is next active; null for none.
    virtual JComponent* getFocusOwner();
    virtual void dispose();
};

// The component behind a Component interface, or null.
LARKWIN_API JComponent* componentObject(Component* component);

LARKWIN_API void registerComponentClasses();
