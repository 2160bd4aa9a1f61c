// Layouts: the five-region border layout and the docking layout of frames,
// whose tool bars the user can move to another side.
#pragma once

#include "larkwin/Component.h"

// The border positions.
struct LARKWIN_API JBorderLayout {
    static constexpr const char* NORTH = "North";
    static constexpr const char* SOUTH = "South";
    static constexpr const char* EAST = "East";
    static constexpr const char* WEST = "West";
    static constexpr const char* CENTER = "Center";

    // The position named by a text, compared without case; Center for any
    // other text.
    static const char* normalize(const char* position);
};

class LARKWIN_API LayoutManager : public CodeObject {
    LARK_DECLARE_CLASS(LayoutManager)
public:
    LayoutManager() {}
    // Docking layouts give tool bars and the status bar the frame's own
    // places; other layouts lay everything out in the container.
    virtual bool isDocking() const { return false; }
    virtual int getHgap() const { return 0; }
    virtual int getVgap() const { return 0; }
};

class LARKWIN_API BorderLayout : public LayoutManager {
    LARK_DECLARE_CLASS(BorderLayout)
public:
    BorderLayout() : m_nHgap(0), m_nVgap(0) {}
    BorderLayout(int hgap, int vgap) : m_nHgap(hgap), m_nVgap(vgap) {}
    int getHgap() const override { return m_nHgap; }
    int getVgap() const override { return m_nVgap; }

private:
    int m_nHgap;
    int m_nVgap;
};

class LARKWIN_API DockingManager : public IUnknown {
public:
    // The border position that holds the component now (after the user
    // moved it), or "" when the layout does not hold it.
    virtual String getPosition(Component* component) = 0;

protected:
    ~DockingManager() = default;
};

extern LARKWIN_API const IID IID_DockingManager;

class LARKWIN_API JDockingLayout : public WithInterfaces<LayoutManager, DockingManager> {
    LARK_DECLARE_CLASS(JDockingLayout)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JDockingLayout();
    ~JDockingLayout() override;
    bool isDocking() const override { return true; }
    // Asks the container while it holds the component, else answers the
    // position remembered when the container let it go (a closed frame).
    String getPosition(Component* component) override;

    // The container that uses the layout; set by the container.
    void setContainer(JContainer* container) { m_pContainer = container; }
    JContainer* getContainer() const { return m_pContainer; }
    void remember(Component* component, const String& position);

private:
    JContainer* m_pContainer;
    struct Positions;
    Positions* m_pPositions;
};

LARKWIN_API void registerLayoutClasses();
