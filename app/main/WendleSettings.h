// The main window's settings: the workspace, the recent list, the frame's
// bounds and font, and where its bars are. The module registry keeps the one
// instance and stores it in the module settings file, field by field in the
// order below.
#pragma once

#include "reflect/DataObject.h"
#include "util/Vector.h"

class WendleSettings : public DataObject {
    LARK_DECLARE_DATA_OBJECT(WendleSettings)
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
    bool hasRecentFiles() const { return !m_recentFiles.isNull(); }
    int getRecentCount() const { return m_recentFiles ? m_recentFiles->size() : 0; }
    String getRecentFile(int index) const;

    String m_fileName;
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    String m_fontName;
    int32_t m_fontSize;
    SmartObject<VectorString> m_recentFiles;
    String m_strToolbarPos;
    uint8_t m_flags;
};

void registerWendleSettingsClass();
