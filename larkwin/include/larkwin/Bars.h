// The tool bar and the status bar.
#pragma once

#include "larkwin/Component.h"

class ImageList;

// A row of command buttons. Command id -1 with image -2 is a separator; id
// -1 with an image is a picture without a command.
class LARKWIN_API JToolBar : public JComponent {
    LARK_DECLARE_CLASS(JToolBar)
public:
    enum { SEPARATOR_IMAGE = -2, NO_COMMAND = -1 };

    JToolBar();
    ~JToolBar() override;

    void setImageList(ImageList* images);
    ImageList* getImageList() const { return m_pImages; }
    void addItem(int id, int image, const String& tip);
    void addItem(int id, int image);
    void setItemEnabled(int id, bool enabled);
    bool isItemEnabled(int id) const;
    bool isItemChecked(int id) const;
    // Clicks go to this listener as ActionEvents; not counted.
    void setActionListener(ActionListener* listener);
    ActionListener* getActionListener() const { return m_pListener; }
    // Asks the listener's ActionListenerEx the state of every button: enabled
    // for 1 and 2, pressed for 2.
    void updateState();
    void setHorizontal(bool horizontal);
    bool isHorizontal();

    int getItemCount() const;
    int getItemId(int index) const;
    int getItemImage(int index) const;
    String getItemTip(int index) const;

    // A button was clicked.
    void itemClicked(int id);

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    struct Items;
    Items* m_pItems;
    ImageList* m_pImages;
    ActionListener* m_pListener;
    bool m_bHorizontal;
};

class LARKWIN_API JStatusBar : public JComponent {
    LARK_DECLARE_CLASS(JStatusBar)
public:
    // What the bar says while no work runs and no notice stands.
    static constexpr const char* kReadyText = "Ready";

    JStatusBar() : m_bBusy(false) {}
    void setText(const String& text);
    String getText() const { return m_strText; }
    // A running bar beside the text while long work goes on.
    void setBusy(bool busy);
    bool isBusy() const { return m_bBusy; }

    // The main frame's status bar, or null; no reference.
    static JStatusBar* getMain();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    String m_strText;
    bool m_bBusy;
};

LARKWIN_API void registerBarClasses();
