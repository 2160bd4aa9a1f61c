// The tree of a parsed or decompiled source file: the object tree viewer
// with three switches in its context menu that hide or show comments,
// preprocessor directives and #define directives.
#pragma once

#include "ObjectTreeViewer.h"

class CppJavaTreeViewer : public ObjectTreeViewer {
    LARK_DECLARE_CLASS(CppJavaTreeViewer)
public:
    static constexpr int kShowComments = 1700;
    static constexpr int kShowPreprocessor = 1701;
    static constexpr int kShowDefines = 1702;
    static constexpr int kOptions = 58112;

    CppJavaTreeViewer() : m_bShowPreprocessor(true), m_bShowDefines(true) {}

    SmartObject<PopupMenu> getViewerMenu() override;
    // Flips a switch and rebuilds the tree.
    bool handleViewerCommand(int id) override;
    bool includeObject(Object* object) override;

    bool getShowPreprocessor() const { return m_bShowPreprocessor; }
    bool getShowDefines() const { return m_bShowDefines; }

private:
    bool m_bShowPreprocessor;
    bool m_bShowDefines;
};

void registerCppJavaTreeViewerClass();
