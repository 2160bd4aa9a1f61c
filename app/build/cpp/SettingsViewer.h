// The main window's "Settings" tab: the program's tool settings as a tree.
// Each entry opens into its lists (for the C++ settings: the toolchains,
// the configurations and the project templates), and every node has the
// context menu its handler gives, so a template can be copied from here.
#pragma once

#include "viewers/ObjectTreeViewer.h"

class SettingsViewer : public ObjectTreeViewer {
    LARK_DECLARE_CLASS(SettingsViewer)
public:
    SettingsViewer();
};

// Registers the class once, so the main window can make the tab by name.
void registerSettingsViewerClass();
