// The widget side of a menu bar.
#pragma once

#include <QMenuBar>
#include <QPointer>

class JMenuBarEx;
class Menu;
class QMenu;

class MenuBarPeer {
public:
    explicit MenuBarPeer(JMenuBarEx* bar);
    ~MenuBarPeer();
    MenuBarPeer(const MenuBarPeer&) = delete;
    MenuBarPeer& operator=(const MenuBarPeer&) = delete;

    QMenuBar* widget() const { return m_widget.data(); }
    // Makes the bar's top-level menus again from the model.
    void rebuild();

private:
    JMenuBarEx* m_pBar;
    QPointer<QMenuBar> m_widget;
};

// Fills a Qt menu from a model menu; chosen ids go to the callback.
void fillMenu(QMenu* menu, Menu* model, const std::function<void(int)>& chosen);
