// The menu bar of a frame, loaded from a menu resource.
#pragma once

#include "larkwin/Menu.h"

class MenuBarPeer;

class LARKWIN_API MenuBar : public IUnknown {
public:
    // Appends the menus of the menu resource named by its decimal id, found
    // in whichever module holds it. False when there is none or it is
    // damaged.
    virtual bool load(const String& name) = 0;
    virtual int getMenuCount() = 0;
    // The menu at a position of the bar, no reference added; null past the
    // end.
    virtual Menu* getMenu(int index) = 0;
    virtual void add(Menu* menu) = 0;
    virtual void remove(int index) = 0;
    // Takes the bar off its frame's window before the bar is released.
    virtual void detach() = 0;

protected:
    ~MenuBar() = default;
};

extern LARKWIN_API const IID IID_MenuBar;

// Made by class name "JMenuBarEx".
class LARKWIN_API JMenuBarEx : public WithInterfaces<CodeObject, MenuBar> {
    LARK_DECLARE_CLASS(JMenuBarEx)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JMenuBarEx();
    ~JMenuBarEx() override;

    bool load(const String& name) override;
    int getMenuCount() override { return m_pMenus->getItemCount(); }
    Menu* getMenu(int index) override;
    void add(Menu* menu) override;
    void remove(int index) override;
    void detach() override;

    // The widget side, made when a frame shows the bar.
    MenuBarPeer* getPeer();
    // A command item was chosen.
    void itemChosen(int id);
    // Where chosen commands go (the frame that shows the bar).
    void setCommandTarget(class JFrameAutoClose* frame) { m_pTarget = frame; }

private:
    Menu* m_pMenus;
    MenuBarPeer* m_pPeer;
    class JFrameAutoClose* m_pTarget;
};

LARKWIN_API void registerMenuBarClasses();
