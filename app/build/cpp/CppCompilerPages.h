// The pages of a target's C++ compiler options: code generation, language,
// warnings and custom options, listing files, preprocessor, precompiled
// headers and optimizations. Each page shows and edits the fields of one
// compiler option record, which its dialog owns and which outlives the
// page; what a field means and which switch it writes is the record's.
// Made by name, a page is bare: no controls and no record.
#pragma once

#include "larkwin/Dialogs.h"

class CppOptionRecord;

class Dlg_CppCodeGeneration : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppCodeGeneration)
public:
    enum { kItemProcessor = 3, kItemRuntimeLibrary = 5, kItemCallingConvention = 7, kItemStructAlignment = 9 };
    Dlg_CppCodeGeneration() : m_pRecord(nullptr) {}
    explicit Dlg_CppCodeGeneration(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppLanguage : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppLanguage)
public:
    enum {
        kItemExceptionHandling = 2,
        kItemRtti,
        kItemNoConstructionDisplacements,
        kItemNoLanguageExtensions,
        kItemFunctionLevelLinking,
        kItemEliminateDuplicateStrings,
    };
    Dlg_CppLanguage() : m_pRecord(nullptr) {}
    explicit Dlg_CppLanguage(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppCustomize : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppCustomize)
public:
    enum {
        kItemWarningLevel = 3,
        kItemWarningsAsErrors,
        kItemMinimalRebuild,
        kItemIncrementalCompilation,
        kItemNoLogo,
        kItemCustomOptions = 9,
    };
    Dlg_CppCustomize() : m_pRecord(nullptr) {}
    explicit Dlg_CppCustomize(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppListing : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppListing)
public:
    enum { kItemBrowseInfo = 2, kItemBrowseInfoFile = 4, kItemListingType = 6, kItemListingFile = 8 };
    Dlg_CppListing() : m_pRecord(nullptr) {}
    explicit Dlg_CppListing(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppPreprocessor : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppPreprocessor)
public:
    enum {
        kItemDefines = 3,
        kItemUndefineAll = 5,
        kItemUndefines = 6,
        kItemIncludeDirs = 8,
        kItemIgnoreStandardIncludes = 9,
    };
    Dlg_CppPreprocessor() : m_pRecord(nullptr) {}
    explicit Dlg_CppPreprocessor(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppPrecompiled : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppPrecompiled)
public:
    enum { kItemPchMode = 3, kItemThroughHeader = 5 };
    Dlg_CppPrecompiled() : m_pRecord(nullptr) {}
    explicit Dlg_CppPrecompiled(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

class Dlg_CppOptimizations : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppOptimizations)
public:
    enum {
        kItemInlineExpansion = 3,
        kItemDebugInfo = 5,
        kItemOptimization = 7,
        kItemFirstCustom = 8,  // nine check boxes, m_optNoAliasing .. m_optFull
        kItemLastCustom = 16,
        kItemFrame = 17,
    };
    Dlg_CppOptimizations() : m_pRecord(nullptr) {}
    explicit Dlg_CppOptimizations(CppOptionRecord* record);

    void updateData(bool save) override;
    void layout() override;

    CppOptionRecord* m_pRecord;  // not owned
};

// Enters the compiler pages in the class registry, so they can be made by
// name.
void registerCppCompilerPageClasses();
