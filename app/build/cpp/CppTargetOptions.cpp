/*
 * Shows the build options of one target as a tabbed dialog and writes them back. Opening it reads
 * the target's named option sets into typed records, and a table then decides which pages appear
 * for the target's compiler type and in what order. Pages of one tool are made over the same
 * record, so their edits come together there. On save each record is written over the option set
 * it came from, and the target and its project are marked modified.
 */
#include "build/cpp/CppTargetOptions.h"

#include <algorithm>

#include "actions/ObjectActionContext.h"
#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/CppCompilerPages.h"
#include "build/cpp/CppLinkerPages.h"
#include "build/cpp/CppToolPages.h"
#include "build/engine/BuildCommands.h"

namespace {

template <class Page, class Record>
SmartObject<DialogLayout> makePage(Record* record) {
    // A missing record gives an empty pointer instead of a page, and addPages leaves such a row
    // out.
    if (!record) return SmartObject<DialogLayout>();
    return SmartObject<DialogLayout>(makeObject<Page>(record).get());
}

template <class Page>
SmartObject<DialogLayout> compilerPage(const TargetOptionRecords& records) {
    return makePage<Page>(records.cpp);
}

template <class Page>
SmartObject<DialogLayout> linkerPage(const TargetOptionRecords& records) {
    return makePage<Page>(records.link);
}

SmartObject<DialogLayout> resourcePage(const TargetOptionRecords& records) {
    return makePage<Dlg_Resources>(records.resource);
}

SmartObject<DialogLayout> midlPage(const TargetOptionRecords& records) { return makePage<Dlg_Midl>(records.midl); }

// The target's own (non-BASE) option set of that name, or null.
BuildParams* optionSet(const BuildTarget* target, const char* name) {
    return asKind<BuildParams>(target->getProperty(String(name), false));
}

}  // namespace

const std::vector<TargetOptionPage>& targetOptionPages() {
    // The two numbers are the tab's place for Microsoft and for GNU, and 0 means the tab is not
    // shown for that compiler. "Preprocessor" is thus sixth for Microsoft and third for GNU. The
    // vector is built once and stays, so pointers to its rows remain valid.
    static const std::vector<TargetOptionPage> s_pages = {
        {"General", &linkerPage<Dlg_DevGeneral>, 1, 1},
        {"C++ Language", &compilerPage<Dlg_CppLanguage>, 2, 0},
        {"Code Generation", &compilerPage<Dlg_CppCodeGeneration>, 3, 0},
        {"Customize", &compilerPage<Dlg_CppCustomize>, 4, 0},
        {"Listing files", &compilerPage<Dlg_CppListing>, 5, 0},
        {"C/C++ Options", &compilerPage<Dlg_GnuCpp>, 0, 2},
        {"Preprocessor", &compilerPage<Dlg_CppPreprocessor>, 6, 3},
        {"Precompiled headers", &compilerPage<Dlg_CppPrecompiled>, 7, 0},
        {"Optimizations", &compilerPage<Dlg_CppOptimizations>, 8, 0},
        {"Link General", &linkerPage<Dlg_LinkGeneral>, 9, 0},
        {"Link Input", &linkerPage<Dlg_LinkInput>, 10, 0},
        {"Link Output", &linkerPage<Dlg_LinkOutput>, 11, 0},
        {"Link", &linkerPage<Dlg_GnuLink>, 0, 4},
        {"Resources", &resourcePage, 12, 5},
        {"MIDL", &midlPage, 13, 0},
    };
    return s_pages;
}

int32_t getTargetCompilerType(const BuildTarget* target) {
    // A null target, or a configuration name the settings do not know, falls back to the Microsoft
    // type.
    CppTarget* configuration = target ? getCppCompilerSettings()->findTarget(target->getConfiguration()) : nullptr;
    return configuration ? configuration->m_compilerType : kCompilerTypeMicrosoft;
}

Dlg_CppTargetOptions::Dlg_CppTargetOptions(BuildTarget* target)
    : m_target(target), m_compilerType(getTargetCompilerType(target)) {
    // The pages are made over the records, so these must exist and be filled before addPages runs.
    loadRecords();
    setTitle(String(kTitle));
    // Thirteen tabs are wider than their pages: the strip scrolls.
    if (m_compilerType == kCompilerTypeMicrosoft) setScrollingTabs(true);
    addPages();
}

void Dlg_CppTargetOptions::loadRecords() {
    m_cppRecord = makeObject<CppOptionRecord>();
    m_linkRecord = makeObject<LinkOptionRecord>();
    m_resourceRecord = makeObject<ResourceOptionRecord>();
    // Only Microsoft targets get a MIDL record; the later steps test the pointer, not the compiler
    // type.
    if (m_compilerType == kCompilerTypeMicrosoft) m_midlRecord = makeObject<MidlOptionRecord>();
    // Without a target the records still exist, unfilled, so the pages can be made all the same.
    if (!m_target) return;
    m_cppRecord->load(optionSet(m_target, "CPP"), m_compilerType);
    m_linkRecord->load(optionSet(m_target, "LINK32"), m_compilerType);
    m_linkRecord->loadDirectories(m_target);
    m_resourceRecord->load(optionSet(m_target, "RSC"), m_compilerType);
    if (m_midlRecord) m_midlRecord->load(optionSet(m_target, "MTL"));
}

// The tabs of the compiler type, in their order.
void Dlg_CppTargetOptions::addPages() {
    TargetOptionRecords records = {m_cppRecord.get(), m_linkRecord.get(), m_resourceRecord.get(), m_midlRecord.get()};
    bool microsoft = m_compilerType == kCompilerTypeMicrosoft;
    std::vector<const TargetOptionPage*> shown;
    for (const TargetOptionPage& page : targetOptionPages())
        if ((microsoft ? page.microsoftTab : page.gnuTab) > 0) shown.push_back(&page);
    std::stable_sort(shown.begin(), shown.end(), [microsoft](const TargetOptionPage* a, const TargetOptionPage* b) {
        return microsoft ? a->microsoftTab < b->microsoftTab : a->gnuTab < b->gnuTab;
    });
    for (const TargetOptionPage* row : shown) {
        SmartObject<DialogLayout> page = row->make(records);
        // A title set by the page itself wins over the one in the table.
        if (page) add(page->getTitle().isEmpty() ? String(row->title) : page->getTitle(), page.get(), -1);
    }
}

template <class Write>
bool Dlg_CppTargetOptions::rewriteSet(const char* name, Write write) {
    int index = m_target->indexOfProperty(String(name), false);
    // A set that is absent or of another kind is left alone, so saving never creates one. This
    // check is also what the static_cast in the callback relies on.
    if (index < 0 || !asKind<BuildParams>(m_target->getPropertyAt(index))) return false;
    m_target->changeProperty(index, [&](BuildProperty* property) {
        BuildParams* set = static_cast<BuildParams*>(property);
        // Emptied first, so options switched off in the dialog do not linger beside the newly
        // written ones.
        set->m_params.clear();
        write(set);
    });
    return true;
}

void Dlg_CppTargetOptions::saveData() {
    // Has to come first: the records are written out below, so whatever the pages hold must have
    // reached them by then.
    JTabDialog::saveData();
    if (!m_target) return;
    rewriteSet("CPP", [this](BuildParams* set) { m_cppRecord->writeTo(set); });
    rewriteSet("LINK32", [this](BuildParams* set) { m_linkRecord->writeTo(set); });
    // Folders typed on the General page are kept even without a linker set.
    m_linkRecord->saveDirectories(m_target);
    rewriteSet("RSC", [this](BuildParams* set) { m_resourceRecord->writeTo(set); });
    if (m_midlRecord) rewriteSet("MTL", [this](BuildParams* set) { m_midlRecord->writeTo(set); });
    // Set on every save, whether or not a value differs. The project is marked as well when the
    // target's parent is one.
    m_target->m_isModified = true;
    if (BuildC* project = asKind<BuildC>(m_target->getParent())) project->m_isModified = true;
}

void openTargetOptions(ObjectActionContext* ctx) {
    // A missing context, or an object that is not a build target, opens nothing.
    BuildTarget* target = ctx ? asKind<BuildTarget>(ctx->m_pObject) : nullptr;
    if (!target) return;
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    dialog->doModal();
}

// Until this has been called, openTargetOptions is not in place as the opener.
void registerTargetOptionsDialog() { setTargetOptionsOpener(&openTargetOptions); }
