// Frames and the application's list of them.
#pragma once

#include "larkwin/Layouts.h"

class MenuBar;

// What callers use of a frame, asked for through IID_Frame.
class LARKWIN_API Frame : public IUnknown {
public:
    virtual void setLayout(LayoutManager* layout) = 0;
    virtual LayoutManager* getLayout() = 0;
    virtual void add(Component* component, const char* position) = 0;
    virtual void remove(Component* component) = 0;
    virtual void setMenuBar(MenuBar* menuBar) = 0;
    // The frame's menu bar, or null; no reference.
    virtual MenuBar* getMenuBar() = 0;
    virtual void setBounds(int x, int y, int width, int height) = 0;
    virtual RectangleOb getBounds() = 0;
    virtual void setFont(Font* font) = 0;
    virtual Font* getFont() = 0;
    virtual void setTitle(const String& title) = 0;
    virtual String getTitle() = 0;
    virtual void show() = 0;
    virtual void close() = 0;
    virtual bool isVisible() = 0;
    virtual void toFront() = 0;
    // Installs a keyboard accelerator that sends the command text to the
    // application's ActionListener: a key code (65-90 letters, 112-123 F1-F12)
    // with or without Control and Shift.
    virtual void addAccelerator(const String& command, int key, bool control, bool shift) = 0;
    // Once shown: as big as its content wants (at least 400 by 300), within
    // the screen and wholly on it.
    virtual void sizeToContent() = 0;

protected:
    ~Frame() = default;
};

extern LARKWIN_API const IID IID_Frame;

// A frame that, when closed, releases its content and leaves the
// application's list of frames; closing the main frame quits the
// application. Made by class name "JFrameAutoClose".
class LARKWIN_API JFrameAutoClose : public WithInterfaces<JWindow, Frame> {
    LARK_DECLARE_CLASS(JFrameAutoClose)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JFrameAutoClose();
    ~JFrameAutoClose() override;

    void setLayout(LayoutManager* layout) override;
    LayoutManager* getLayout() override { return m_pLayout; }
    void add(Component* component, const char* position) override;
    void remove(Component* component) override;
    void setMenuBar(MenuBar* menuBar) override;
    MenuBar* getMenuBar() override { return m_pMenuBar; }
    void setBounds(int x, int y, int width, int height) override;
    RectangleOb getBounds() override;
    void setFont(Font* font) override;
    Font* getFont() override { return m_pFont; }
    void setTitle(const String& title) override;
    String getTitle() override { return m_strTitle; }
    void show() override;
    void close() override;
    bool isVisible() override { return m_bVisible; }
    void toFront() override;
    void addAccelerator(const String& command, int key, bool control, bool shift) override;
    void sizeToContent() override;
    String getConstraint(Component* component) override;
    void dispose() override;

    int getAcceleratorCount() const;
    bool isClosed() const { return m_bClosed; }

    // Sends a command of a menu item or accelerator to the application.
    void sendCommand(const String& command);
    // The widget reports that the window was closed.
    void windowClosed();
    // Asked when the user closes the window: the main frame asks the
    // application (JWinApp::saveAllModified); false keeps it open.
    bool mayClose();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;
    void addChildPeer(JComponent* child, const String& position) override;

private:
    // Keeps the bounds and tool-bar positions the window has now, for the
    // questions asked after it is gone.
    void snapshot();

    MenuBar* m_pMenuBar;
    String m_strTitle;
    bool m_bClosed;
    bool m_bClosingByProgram;
    struct Accelerators;
    Accelerators* m_pAccelerators;
};

// The application's frames: the main frame first, then the others in the
// order they were made.
class LARKWIN_API JAppContext {
public:
    // The process's list, made on first use.
    static JAppContext* get();
    // Ends the application's loop; frames stay open, waiting posts are
    // dropped.
    static void quit();

    int getFrameCount() const;
    // The frame at an index, no reference added; null past the end.
    JFrameAutoClose* getFrame(int index) const;
    JFrameAutoClose* getMainFrame() const;
    // The first frame made while none is the main frame becomes it.
    void setMainFrame(JFrameAutoClose* frame);

    // Frames enter when made and leave when closed; the list holds a
    // reference to each.
    void addFrame(JFrameAutoClose* frame);
    void removeFrame(JFrameAutoClose* frame);
    // Closes every frame (the application's end).
    void closeAll();

private:
    JAppContext() = default;
    struct Frames;
    Frames* m_pFrames = nullptr;
    friend class JWinApp;
};

LARKWIN_API void registerFrameClasses();
