// The pages of a target's linker options and folders: "General" (the
// output, library and intermediate folders and the include path, for every
// toolchain) and "Link General", "Link Input", "Link Output" (the
// Microsoft-style linker). Each edits one linker option record, which its
// dialog owns and which outlives the page; the pages know no option names.
// Made by name, a page is bare: no controls and no record.
#pragma once

#include "larkwin/Dialogs.h"

class LinkOptionRecord;

class Dlg_DevGeneral : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_DevGeneral)
public:
    enum { kItemOutputDir = 3, kItemOutputLibDir = 6, kItemIntermediateDir = 9, kItemIncludePath = 12 };
    Dlg_DevGeneral() : m_pRecord(nullptr) {}
    explicit Dlg_DevGeneral(LinkOptionRecord* record);

    void updateData(bool save) override;
    // A "..." button n: a folder chooser for the field n - 1.
    void processAction(int id) override;
    void layout() override;

    LinkOptionRecord* m_pRecord;  // not owned
};

class Dlg_LinkGeneral : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_LinkGeneral)
public:
    enum {
        kItemOutFile = 3,
        kItemModules = 5,
        kItemDebug,
        kItemIncremental,
        kItemProfile,
        kItemMap,
        kItemCustomOptions = 11,
    };
    Dlg_LinkGeneral() : m_pRecord(nullptr) {}
    explicit Dlg_LinkGeneral(LinkOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    LinkOptionRecord* m_pRecord;  // not owned
};

class Dlg_LinkInput : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_LinkInput)
public:
    enum { kItemIgnoreAllDefaultLibs = 3, kItemIgnoreLibs, kItemForceSymbols = 6, kItemLibPath = 8 };
    Dlg_LinkInput() : m_pRecord(nullptr) {}
    explicit Dlg_LinkInput(LinkOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    LinkOptionRecord* m_pRecord;  // not owned
};

// The machine and subsystem choices list the linker's value lists in their
// order, so an index means the same in the choice and in the record.
class Dlg_LinkOutput : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_LinkOutput)
public:
    enum {
        kItemOutputType = 3,
        kItemMachine = 5,
        kItemSubsystem = 7,
        kItemBaseAddress = 9,
        kItemEntryPoint = 11,
        kItemStackFrame = 12,
        kItemStackReserve = 14,
        kItemStackCommit = 16,
        kItemVersionFrame = 17,
        kItemVersionMajor = 19,
        kItemVersionMinor = 21,
    };
    Dlg_LinkOutput() : m_pRecord(nullptr) {}
    explicit Dlg_LinkOutput(LinkOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    LinkOptionRecord* m_pRecord;  // not owned

private:
    void placeFrame(int frame);
};

// Enters the linker and folder pages in the class registry, so they can be
// made by name.
void registerCppLinkerPageClasses();
