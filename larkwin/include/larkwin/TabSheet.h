// The tab sheet: components on pages, one tab each, with a title and an
// image of the sheet's image list. Made by class name "JTabSheet", usually
// with the viewer that owns it as outer object, so both answer as one.
#pragma once

#include "larkwin/Component.h"

class ImageList;

class LARKWIN_API ITabSheet : public IUnknown {
public:
    // Space around the pages in pixels (left, top, right, bottom); a
    // non-zero fifth value draws the pages without a frame.
    virtual void setSpacing(int left, int top, int right, int bottom, int flat) = 0;
    virtual void setImageList(ImageList* images) = 0;
    // Adds a page; image -1 for none. Answers its index.
    virtual int addTab(Component* component, const String& title, int image) = 0;
    virtual int addTab(Component* component, const String& title) = 0;
    virtual void removeTab(int index) = 0;
    virtual void removeAll() = 0;
    virtual int getTabCount() = 0;
    // -1 when there is no page.
    virtual int getSelectedIndex() = 0;
    virtual void setSelectedIndex(int index) = 0;
    // The component of the selected page (no reference), or null.
    virtual Component* getSelectedComponent() = 0;
    // The object behind the selected page's component, or null.
    virtual Object* getSelectedObject() = 0;
    virtual Component* getTabComponent(int index) = 0;
    virtual String getTitle(int index) = 0;
    // The strip of tabs, for its font.
    virtual Component* getTabStrip() = 0;
    virtual void setTitle(int index, const String& title) = 0;

protected:
    ~ITabSheet() = default;
};

extern LARKWIN_API const IID IID_ITabSheet;

// The strip of tabs: a component only for its font.
class LARKWIN_API JTabStrip : public JComponent {
    LARK_DECLARE_CLASS(JTabStrip)
public:
    JTabStrip() : m_pSheet(nullptr) {}
    void setFont(Font* font) override;
    void setSheet(JComponent* sheet) { m_pSheet = sheet; }

private:
    JComponent* m_pSheet;
};

class LARKWIN_API JTabSheet : public WithInterfaces<JComponent, ITabSheet, ItemSelectable> {
    LARK_DECLARE_CLASS(JTabSheet)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JTabSheet();
    ~JTabSheet() override;

    void setSpacing(int left, int top, int right, int bottom, int flat) override;
    void setImageList(ImageList* images) override;
    void setTitle(int index, const String& title) override;
    int addTab(Component* component, const String& title, int image) override;
    int addTab(Component* component, const String& title) override { return addTab(component, title, -1); }
    void removeTab(int index) override;
    void removeAll() override;
    int getTabCount() override;
    int getSelectedIndex() override { return m_nSelected; }
    void setSelectedIndex(int index) override;
    Component* getSelectedComponent() override { return getTabComponent(m_nSelected); }
    Object* getSelectedObject() override;
    Component* getTabComponent(int index) override;
    String getTitle(int index) override;
    Component* getTabStrip() override;
    void addItemListener(ItemListener* listener) override;
    void removeItemListener(ItemListener* listener) override;

    void removeNotify() override;
    // The widget reports the user's choice of a tab.
    void selectionChanged(int index);
    // The strip's font changed.
    void stripChanged();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    void fireSelection();

    struct Pages;
    Pages* m_pPages;
    ImageList* m_pImages;
    SmartObject<JTabStrip> m_pStrip;
    int m_nSelected;
    int m_spacing[5];
};

LARKWIN_API void registerTabSheetClasses();
