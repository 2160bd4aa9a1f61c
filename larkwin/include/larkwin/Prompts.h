// File and folder prompts. Message boxes are the Larkobj module's
// CodeModule::messageBox, shown through the hook the layer installs.
#pragma once

#include "larkwin/Component.h"

class LARKWIN_API FileDialog : public IUnknown {
public:
    enum Mode { LOAD = 0, SAVE = 1 };

    virtual void setMode(int mode) = 0;
    virtual int getMode() = 0;
    // Pairs of label and patterns, each part ended by "|", the list by "||":
    // "Workspace Files (*.src)|*.src|All Files (*.*)|*.*||".
    virtual void setFilter(const String& filter) = 0;
    // The proposed file name.
    virtual void setFile(const String& name) = 0;
    virtual void setDirectory(const String& folder) = 0;
    virtual void setOwner(Component* owner) = 0;
    virtual void setTitle(const String& title) = 0;
    // Modal; true when a file was chosen.
    virtual bool show() = 0;
    // The chosen path, "" when cancelled.
    virtual String getPath() = 0;
    // The chosen file's folder, without a trailing "/".
    virtual String getDirectory() = 0;

protected:
    ~FileDialog() = default;
};

extern LARKWIN_API const IID IID_FileDialog;

// Made by class name "JFileDialog".
class LARKWIN_API JFileDialog : public WithInterfaces<CodeObject, FileDialog> {
    LARK_DECLARE_CLASS(JFileDialog)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JFileDialog() : m_nMode(LOAD), m_pOwner(nullptr) {}

    void setMode(int mode) override { m_nMode = mode; }
    int getMode() override { return m_nMode; }
    void setFilter(const String& filter) override { m_strFilter = filter; }
    void setFile(const String& name) override { m_strFile = name; }
    void setDirectory(const String& folder) override { m_strDirectory = folder; }
    void setOwner(Component* owner) override { m_pOwner = owner; }
    void setTitle(const String& title) override { m_strTitle = title; }
    bool show() override;
    String getPath() override { return m_strPath; }
    String getDirectory() override;

private:
    int m_nMode;
    String m_strFilter;
    String m_strFile;
    String m_strDirectory;
    String m_strTitle;
    String m_strPath;
    Component* m_pOwner;
};

// A folder prompt.
class LARKWIN_API DirDialog {
public:
    DirDialog() : m_pOwner(nullptr) {}
    explicit DirDialog(const String& folder) : m_strFolder(folder), m_pOwner(nullptr) {}

    void setFolder(const String& folder) { m_strFolder = folder; }
    void setTitle(const String& title) { m_strTitle = title; }
    void setOwner(Component* owner) { m_pOwner = owner; }
    // 1 when a folder was chosen, 2 when cancelled.
    int doModal();
    // The chosen folder, without a trailing "/".
    String getFolder() const { return m_strFolder; }

private:
    String m_strFolder;
    String m_strTitle;
    Component* m_pOwner;
};

// Installs the message-box and wait-cursor hooks of Larkobj; the
// application does it when it starts.
LARKWIN_API void installPromptHooks();

LARKWIN_API void registerPromptClasses();
