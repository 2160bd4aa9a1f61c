// The pages of a target's resource compiler and interface compiler options
// ("Resources" for every toolchain, "MIDL" for the Microsoft-style one),
// and the two short pages of a GNU target: its compiler switches as free
// text ("C/C++ Options") and its linker's output, modules and custom
// options ("Link"). Each edits one option record, which its dialog owns and
// which outlives the page.
#pragma once

#include "larkwin/Dialogs.h"

class CppOptionRecord;
class LinkOptionRecord;
class MidlOptionRecord;
class ResourceOptionRecord;

// The language choice lists the resource language table in its order.
class Dlg_Resources : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_Resources)
public:
    enum {
        kItemLanguage = 3,
        kItemDefines = 5,
        kItemUndefineAll = 7,
        kItemUndefines,
        kItemIncludeDirs = 10,
        kItemIgnoreStandardIncludes,
    };
    Dlg_Resources() : m_pRecord(nullptr) {}
    explicit Dlg_Resources(ResourceOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    ResourceOptionRecord* m_pRecord;  // not owned
};

class Dlg_Midl : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_Midl)
public:
    enum {
        kItemEnvironment = 3,
        kItemDefines = 5,
        kItemUndefineAll = 7,
        kItemUndefines,
        kItemIncludeDirs = 10,
        kItemIgnoreStandardIncludes,
        kItemNoLogo,
        kItemTypeLib,
        kItemStubsOicf,
    };
    Dlg_Midl() : m_pRecord(nullptr) {}
    explicit Dlg_Midl(MidlOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    MidlOptionRecord* m_pRecord;  // not owned
};

// The switches the compiler record did not take, as one text; the
// preprocessor page shows the rest.
class Dlg_GnuCpp : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_GnuCpp)
public:
    enum { kItemCustomOptions = 3 };
    Dlg_GnuCpp() : m_pRecord(nullptr) {}
    explicit Dlg_GnuCpp(CppOptionRecord* record);

    void updateData(bool save) override;
    // The shared arrangement of a label above one field.
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_GnuLink : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_GnuLink)
public:
    enum { kItemOutFile = 3, kItemModules = 5, kItemCustomOptions = 7 };
    Dlg_GnuLink() : m_pRecord(nullptr) {}
    explicit Dlg_GnuLink(LinkOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    LinkOptionRecord* m_pRecord;  // not owned
};
