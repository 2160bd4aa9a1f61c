// "C++ Target Compiler Options": the tab dialog over one C++ build target.
// The target's four option sets and its folders are read into four option
// records when the dialog is made; the pages edit the records; confirming
// writes every record back into its set (each set changed on this target
// alone) and marks the target and its project modified. Cancelling writes
// nothing. The pages shown follow the compiler type of the target's
// configuration: thirteen for the Microsoft-style tools, five for GNU.
#pragma once

#include "build/CppOptionRecord.h"
#include "build/ToolOptionRecords.h"
#include "larkwin/Dialogs.h"

class BuildTarget;
struct ObjectActionContext;

// The records a page may edit.
struct TargetOptionRecords {
    CppOptionRecord* cpp;
    LinkOptionRecord* link;
    ResourceOptionRecord* resource;
    MidlOptionRecord* midl;  // null for the GNU tools
};

// One tab of the dialog: its page made over one of the records, and its
// place among the Microsoft-style tabs and among the GNU tabs (0: not shown).
struct TargetOptionPage {
    typedef SmartObject<DialogLayout> (*Factory)(const TargetOptionRecords& records);
    const char* title;
    Factory make;
    int microsoftTab;
    int gnuTab;
};

// Every page in tab order; a page that a compiler type does not show has 0.
const std::vector<TargetOptionPage>& targetOptionPages();

class Dlg_CppTargetOptions : public JTabDialog {
public:
    static constexpr const char* kTitle = "C++ Target Compiler Options";

    explicit Dlg_CppTargetOptions(BuildTarget* target);

    // The pages store into their records first; then each set the target
    // has is rewritten from its record, and target and project are marked
    // modified.
    void saveData() override;

    int32_t getCompilerType() const { return m_compilerType; }
    CppOptionRecord* getCppRecord() const { return m_cppRecord.get(); }
    LinkOptionRecord* getLinkRecord() const { return m_linkRecord.get(); }
    ResourceOptionRecord* getResourceRecord() const { return m_resourceRecord.get(); }
    MidlOptionRecord* getMidlRecord() const { return m_midlRecord.get(); }

private:
    void loadRecords();
    void addPages();
    // Rewrites the target's set of that name through write; false when the
    // target has no such set.
    template <class Write>
    bool rewriteSet(const char* name, Write write);

    BuildTarget* m_target;  // not owned
    int32_t m_compilerType;
    SmartObject<CppOptionRecord> m_cppRecord;
    SmartObject<LinkOptionRecord> m_linkRecord;
    SmartObject<ResourceOptionRecord> m_resourceRecord;
    SmartObject<MidlOptionRecord> m_midlRecord;
};

// The compiler type of the target's configuration; 0 when no configuration
// of the C++ settings has its name.
int32_t getTargetCompilerType(const BuildTarget* target);

// The "Properties..." command of a target: the dialog, modally.
void openTargetOptions(ObjectActionContext* ctx);

// Hooks the dialog to the targets' "Properties..." command.
void registerTargetOptionsDialog();
