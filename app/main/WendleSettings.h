// The main window's settings: the workspace, the recent list, the frame's
// bounds and font, and where its bars are.
//
// It becomes a data object with a field table in the fields' order below,
// kept by the module registry and stored in the module settings file. Until
// data objects exist it is a plain class with the same fields, and the
// recent list is a plain list standing for the VectorString.
#pragma once

#include <vector>

#include "core/Class.h"

class WendleSettings : public ObjectRefCount {
    LARK_DECLARE_CLASS(WendleSettings)
public:
    enum Flags { SHOW_TOOL_BAR = 1, SHOW_STATUS_BAR = 2 };

    WendleSettings();
    ~WendleSettings() override;

    // Makes the name the current workspace and records it in the recent
    // list (no duplicates, oldest first, no limit); an empty name only
    // clears the current workspace.
    void setFileName(const String& name);

    bool isShowToolBar() const { return (m_flags & SHOW_TOOL_BAR) != 0; }
    bool isShowStatusBar() const { return (m_flags & SHOW_STATUS_BAR) != 0; }
    void setShowToolBar(bool show) { m_flags = show ? (m_flags | SHOW_TOOL_BAR) : (m_flags & ~SHOW_TOOL_BAR); }
    void setShowStatusBar(bool show) { m_flags = show ? (m_flags | SHOW_STATUS_BAR) : (m_flags & ~SHOW_STATUS_BAR); }

    // The recent list; null until a workspace name is recorded.
    bool hasRecentFiles() const { return m_recentFiles != nullptr; }
    int getRecentCount() const { return m_recentFiles ? static_cast<int>(m_recentFiles->size()) : 0; }
    String getRecentFile(int index) const;

    String m_fileName;
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    String m_fontName;
    int32_t m_fontSize;
    std::vector<String>* m_recentFiles;
    String m_strToolbarPos;
    uint8_t m_flags;
};

void registerWendleSettingsClass();
