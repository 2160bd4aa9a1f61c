// The compiler option pages driven as a user drives them: their items, the
// fields of a target's "CPP" set through each page and back into the set,
// checked as the arguments the compiler would get, and the values a choice
// does not list.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OptionPagesTestSupport.h"
#include "build/CppOptionRecord.h"
#include "build/cpp/CppCompilerPages.h"

namespace CppCompilerPagesTestLocal {

using namespace optionpagetest;

namespace {

using Strings = std::vector<std::string>;
using PageFactory = std::function<SmartObject<DialogLayout>(CppOptionRecord*)>;

// Lets pages of different classes sit in one table behind one function type. The temporary from
// makeObject lives until the end of the return expression, so the page is still held when the
// SmartObject<DialogLayout> is built from its raw pointer.
template <class Page>
PageFactory factoryOf() {
    return [](CppOptionRecord* record) { return SmartObject<DialogLayout>(makeObject<Page>(record).get()); };
}

// One option page: the title doubles as the lookup key of CppCompilerPagesTest::page, so titles
// must be unique. Items 0 and 1 are buttons and are left out of the list, which makes items[0] the
// text of item 2.
struct PageRow {
    const char* title;
    PageFactory make;
    Strings items;  // the texts of items 2 on
};

// Built on the first call and kept for the rest of the run, so references to its rows stay valid.
// The order of the texts is the item numbering of the page, and an empty string is the expected
// text of an item that has none of its own. Moving a control on a page therefore means changing
// its row here too.
const std::vector<PageRow>& pageTable() {
    static const std::vector<PageRow> s_pages = {
        {"Code Generation",
         factoryOf<Dlg_CppCodeGeneration>(),
         {"Processor:", "", "Use run-time library:", "", "Calling convention:", "", "Struct member alignment:", ""}},
        {"C++ Language",
         factoryOf<Dlg_CppLanguage>(),
         {"Enable C++ Exception Handling", "Enable Run-Time Type Information (RTTI)",
          "Disable construction displacements", "Disable language extensions", "Enable function-level linking",
          "Eliminate duplicate strings"}},
        {"Customize",
         factoryOf<Dlg_CppCustomize>(),
         {"Warning level:", "", "Warnings as errors", "Enable minimal rebuild", "Enable incremental compilation",
          "Suppress startup banner and information messages", "Custom options:", ""}},
        {"Listing files",
         factoryOf<Dlg_CppListing>(),
         {"Generate browse info", "Intermediate browse info file destination:", "", "Listing file type:", "",
          "Listing file name:", ""}},
        {"Preprocessor",
         factoryOf<Dlg_CppPreprocessor>(),
         {"Preprocessor definitions:", "", "Undefined symbols:", "Undefine all symbols", "",
          "Additional include directories:", "", "Ignore standard include paths"}},
        {"Precompiled headers", factoryOf<Dlg_CppPrecompiled>(), {"Precompiled headers:", "", "Through header:", ""}},
        {"Optimizations",
         factoryOf<Dlg_CppOptimizations>(),
         {"Inline function expansion:", "", "Debug info:", "", "Optimizations:", "", "Assume No Aliasing",
          "Assume Aliasing Across Function Calls", "Enable Global Optimization", "Generate Intrinsic Functions",
          "Improve Floating Point Consistency", "Favor Small Code", "Favor Fast Code", "Enable Frame Pointer Omission",
          "Enable Full Optimization", "Custom Optimization"}},
    };
    return s_pages;
}

class CppCompilerPagesTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration has to tolerate being repeated
    // within one process.
    void SetUp() override { registerBuildTestClasses(); }

    // A Microsoft-kind target and a twin holding the same interned set.
    void makeTargets(const Options& options, int32_t compilerType = kCompilerTypeMicrosoft) {
        // Kept for writtenArguments, which picks the way of joining an option to its value by
        // compiler kind.
        m_compilerType = compilerType;
        // Each target is given the options separately, so the common pointer asserted below comes
        // from interning and not from copying a target. The twin checks depend on this: if m_twin
        // had a set of its own, finding it unchanged after an edit of m_target would prove
        // nothing.
        for (SmartObject<BuildTarget>* target : {&m_target, &m_twin}) {
            *target = makeObject<BuildTarget>();
            addSet(target->get(), "CPP", options);
        }
        // ASSERT_EQ returns from this method alone, so the record is made and loaded just when the
        // two targets really share one set.
        ASSERT_EQ(setOf(m_target.get(), "CPP"), setOf(m_twin.get(), "CPP")) << "one interned set";
        m_record = makeObject<CppOptionRecord>();
        m_record->load(setOf(m_target.get(), "CPP"), compilerType);
    }

    // The record written back into the target's set, as the compiler gets it.
    std::string writtenArguments() {
        // This changes m_target: afterwards setOf on it gives the written set, which
        // AChangedFieldWritesItsOption uses to load a second record. The twin's set has to stay as
        // it was.
        rewriteSet(m_target.get(), "CPP", [&](BuildParams* set) { m_record->writeTo(set); });
        // The last argument goes between an option and its value. '\0' stands for nothing, giving
        // -DWIN32 for a Microsoft target, and a space gives -D X for a GNU one.
        return argumentsOf(setOf(m_target.get(), "CPP"), m_compilerType == kCompilerTypeMicrosoft ? '\0' : ' ');
    }

    const PageRow& page(const char* title) const {
        for (const PageRow& row : pageTable())
            if (std::string(row.title) == title) return row;
        // There is no row to return a reference to, so an unknown title ends the test with the
        // title as the message. The match is exact, including case.
        throw std::runtime_error(title);
    }

    int32_t m_compilerType = kCompilerTypeMicrosoft;
    SmartObject<BuildTarget> m_target;
    SmartObject<BuildTarget> m_twin;
    SmartObject<CppOptionRecord> m_record;
};

TEST_F(CppCompilerPagesTest, PagesNumberAndNameTheirItems) {
    // A record that was never loaded is enough here, because titles, item texts, kinds and choice
    // entries are compared, not option values.
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    for (const PageRow& row : pageTable()) {
        SmartObject<DialogLayout> page = row.make(record.get());
        EXPECT_EQ(text(page->getTitle()), row.title);
        EXPECT_EQ(itemTexts(page.get()), row.items) << row.title;
        EXPECT_EQ(page->getContainer()->getFocusItem(), 2) << row.title;
        // Items 0 and 1 are buttons on all the pages in the table, which is why the item loops in
        // the later tests start at 2.
        EXPECT_EQ(page->getContainer()->getItemKind(0), FORM_BUTTON);
        EXPECT_EQ(page->getContainer()->getItemKind(1), FORM_BUTTON);
    }
    struct Choice {
        const char* page;
        int item;
        Strings entries;
    };
    // The position of an entry is the index that later tests pass to setSel, so a reordered list
    // would change what they choose. Run-time library entry 3, for instance, is "Multithreaded
    // DLL" and is written as -MD. For "8 Bytes*" and "Level 1*" the later tests also show that the
    // starred entry writes no option at all.
    const Choice choices[] = {
        {"Code Generation", Dlg_CppCodeGeneration::kItemProcessor,
         {"Blend*", "80386", "80486", "Pentium", "Pentium Pro, II and III", "Pentium 4 or Athlon"}},
        {"Code Generation", Dlg_CppCodeGeneration::kItemRuntimeLibrary,
         {"None", "Single-Threaded", "Multithreaded", "Multithreaded DLL", "Debug Single-Threaded",
          "Debug Multithreaded", "Debug Multithreaded DLL"}},
        {"Code Generation", Dlg_CppCodeGeneration::kItemCallingConvention, {"__cdecl", "__fastcall", "__stdcall"}},
        {"Code Generation", Dlg_CppCodeGeneration::kItemStructAlignment,
         {"1 Byte", "2 Bytes", "4 Bytes", "8 Bytes*", "16 Bytes"}},
        {"Customize", Dlg_CppCustomize::kItemWarningLevel, {"None", "Level 1*", "Level 2", "Level 3", "Level 4"}},
        {"Listing files", Dlg_CppListing::kItemListingType,
         {"No-Listing", "Assembly-Only Listing", "Assembly with Machine Code", "Assembly with Source Code",
          "Assembly, Machine Code and Source"}},
        {"Precompiled headers", Dlg_CppPrecompiled::kItemPchMode,
         {"Not using precompiled headers", "Automatic use of precompiled headers",
          "Use precompile header file (.pch)"}},
        {"Optimizations", Dlg_CppOptimizations::kItemInlineExpansion, {"Disable*", "Only __inline", "Any suitable"}},
        {"Optimizations", Dlg_CppOptimizations::kItemDebugInfo,
         {"None", "Line numbers only", "C7 Compatible", "Program Database", "Program Database for Edit and Continue"}},
        {"Optimizations", Dlg_CppOptimizations::kItemOptimization,
         {"Default", "Disable(Debug)", "Minimize Space", "Maximize Speed", "Customize"}},
    };
    for (const Choice& c : choices) {
        SmartObject<DialogLayout> shown = page(c.page).make(record.get());
        EXPECT_EQ(shown->getContainer()->getItemKind(c.item), FORM_CHOICE) << c.page << " " << c.item;
        EXPECT_EQ(entriesOf(shown.get(), c.item), c.entries) << c.page << " " << c.item;
    }
    SmartObject<DialogLayout> optimizations = page("Optimizations").make(record.get());
    // The frame and the custom text area are checked by kind, since neither has entries that the
    // table above could compare.
    EXPECT_EQ(optimizations->getContainer()->getItemKind(Dlg_CppOptimizations::kItemFrame), FORM_FRAME);
    SmartObject<DialogLayout> customize = page("Customize").make(record.get());
    EXPECT_EQ(customize->getContainer()->getItemKind(Dlg_CppCustomize::kItemCustomOptions), FORM_TEXT_AREA);
}

// Made by name, a page is bare: no controls, no record, and filling it
// touches nothing.
TEST_F(CppCompilerPagesTest, PagesAreMadeByNameBare) {
    // The page classes have a registration of their own, apart from the one in SetUp, and it must
    // come before they are created by name.
    registerCppCompilerPageClasses();
    for (const char* name : {"Dlg_CppCodeGeneration", "Dlg_CppLanguage", "Dlg_CppCustomize", "Dlg_CppListing",
                             "Dlg_CppPreprocessor", "Dlg_CppPrecompiled", "Dlg_CppOptimizations"}) {
        SmartObject<DialogLayout> page = createObjectAs<DialogLayout>(String(name));
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->getContainer()->getItemCount(), 0) << name;
        // Both directions are called with neither a record nor controls behind the page, so
        // updateData has to cope with the absence of both. Getting through the loop is the whole
        // check.
        page->updateData(false);
        page->updateData(true);
    }
}

// Opening every page and pressing OK writes back what a straight load and
// write gives, here the set itself; Cancel after edits changes nothing; the
// twin target that shared the set keeps it.
TEST_F(CppCompilerPagesTest, OpenAndOkOrCancelChangeNothing) {
    const Options options = {{"nologo", ""}, {"W3", ""},      {"GX", ""},     {"Zi", ""},    {"FD", ""},
                             {"YX", ""},     {"MLd", ""},     {"Od", ""},     {"D", "WIN32"}, {"D", "_DEBUG"},
                             {"I", "inc"},   {"GZ", ""},      {"Fo", "Debug/"}};
    makeTargets(options);
    const std::string original = argumentsOf(setOf(m_target.get(), "CPP"), '\0');
    // Pinning the text first means that the later comparisons with original cannot pass merely
    // because both sides are empty.
    ASSERT_EQ(original, "-nologo -W3 -GX -Zi -FD -YX -MLd -Od -DWIN32 -D_DEBUG -Iinc -GZ -FoDebug/");
    // One record goes through all the pages in turn, so pressing OK on a page must also leave
    // alone the fields that belong to the others.
    for (const PageRow& row : pageTable()) {
        SmartObject<DialogLayout> page = row.make(m_record.get());
        // runPage is expected to return 1 for a dialog closed by OK.
        EXPECT_EQ(runPage(page.get(), [](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); }), 1) << row.title;
    }
    EXPECT_EQ(writtenArguments(), original);

    // The second round edits what it can on each page and then cancels. A page that stored an edit
    // in the record before OK would show up in writtenArguments below.
    for (const PageRow& row : pageTable()) {
        SmartObject<DialogLayout> page = row.make(m_record.get());
        runPage(page.get(), [](DialogDriver& dialog) {
            JFormContainer* form = dialog.getForm();
            for (int item = 2; item < form->getItemCount(); ++item) {
                // Choosing the edit by item kind lets one loop serve all the pages; labels, frames
                // and other kinds fall through to default and are left alone.
                switch (form->getItemKind(item)) {
                // Inverting the current state makes this a real change whatever the record held.
                case FORM_CHECKBOX: dialog.setBoolean(item, !dialog.getBoolean(item)); break;
                // Entry 1 is in range for the choices listed in PagesNumberAndNameTheirItems, the
                // shortest of which have three entries.
                case FORM_CHOICE: dialog.setSel(item, 1); break;
                case FORM_TEXT_FIELD:
                case FORM_TEXT_AREA: dialog.setText(item, String("changed")); break;
                default: break;
                }
            }
            dialog.cancel();
        });
    }
    EXPECT_EQ(writtenArguments(), original);
    // The writes above went to m_target, so the twin shows that rewriting one target does not
    // reach into the set both started with.
    EXPECT_EQ(argumentsOf(setOf(m_twin.get(), "CPP"), '\0'), original);
}

// One change on one page: the option the record writes for it, as the
// compiler gets it, and nothing else changed.
TEST_F(CppCompilerPagesTest, AChangedFieldWritesItsOption) {
    struct Case {
        const char* page;
        // Runs while the dialog is open, just before OK is pressed.
        std::function<void(DialogDriver&)> change;
        const char* arguments;  // the compiler's arguments after the change
    };
    // Each case starts from -nologo -DWIN32, so the expected text also fixes where the new option
    // goes: most land between those two, while undefines, include directories and custom options
    // follow the definitions. In the custom text the quotes keep "out dir/" together as one value,
    // which then reaches the compiler without them as -Foout dir/. Clearing the banner box leaves
    // just -DWIN32, so removing an option is covered as well.
    const Case cases[] = {
        {"Code Generation", [](DialogDriver& d) { d.setSel(Dlg_CppCodeGeneration::kItemStructAlignment, 0); },
         "-nologo -Zp1 -DWIN32"},
        {"Code Generation", [](DialogDriver& d) { d.setSel(Dlg_CppCodeGeneration::kItemProcessor, 5); },
         "-nologo -G7 -DWIN32"},
        {"Code Generation", [](DialogDriver& d) { d.setSel(Dlg_CppCodeGeneration::kItemRuntimeLibrary, 3); },
         "-nologo -MD -DWIN32"},
        {"Code Generation", [](DialogDriver& d) { d.setSel(Dlg_CppCodeGeneration::kItemCallingConvention, 2); },
         "-nologo -Gz -DWIN32"},
        {"C++ Language", [](DialogDriver& d) { d.setBoolean(Dlg_CppLanguage::kItemRtti, true); },
         "-nologo -GR -DWIN32"},
        {"C++ Language", [](DialogDriver& d) { d.setBoolean(Dlg_CppLanguage::kItemNoConstructionDisplacements, true); },
         "-nologo -vd0 -DWIN32"},
        {"C++ Language", [](DialogDriver& d) { d.setBoolean(Dlg_CppLanguage::kItemNoLanguageExtensions, true); },
         "-nologo -Za -DWIN32"},
        {"Customize", [](DialogDriver& d) { d.setSel(Dlg_CppCustomize::kItemWarningLevel, 4); },
         "-nologo -W4 -DWIN32"},
        {"Customize", [](DialogDriver& d) { d.setBoolean(Dlg_CppCustomize::kItemNoLogo, false); }, "-DWIN32"},
        {"Customize",
         [](DialogDriver& d) { d.setText(Dlg_CppCustomize::kItemCustomOptions, String("-Zm200 -Fo \"out dir/\"")); },
         "-nologo -DWIN32 -Zm200 -Foout dir/"},
        {"Listing files",
         [](DialogDriver& d) {
             // The box and the file name together give the single option -FRb.sbr. Listing entry
             // 3, "Assembly with Source Code", gives -FAs and is written before it, although it is
             // set last here.
             d.setBoolean(Dlg_CppListing::kItemBrowseInfo, true);
             d.setText(Dlg_CppListing::kItemBrowseInfoFile, String("b.sbr"));
             d.setSel(Dlg_CppListing::kItemListingType, 3);
         },
         "-nologo -FAs -FRb.sbr -DWIN32"},
        {"Preprocessor",
         [](DialogDriver& d) {
             // A comma separates entries, so WIN32,_DEBUG becomes two -D options, while the space
             // in "/opt/my inc" does not split the directory. The ignore box is set last, yet its
             // -X comes before the definitions: the order of the edits does not matter to the
             // result.
             d.setText(Dlg_CppPreprocessor::kItemDefines, String("WIN32,_DEBUG"));
             d.setText(Dlg_CppPreprocessor::kItemUndefines, String("NDEBUG"));
             d.setText(Dlg_CppPreprocessor::kItemIncludeDirs, String("inc,/opt/my inc"));
             d.setBoolean(Dlg_CppPreprocessor::kItemIgnoreStandardIncludes, true);
         },
         "-nologo -X -DWIN32 -D_DEBUG -UNDEBUG -Iinc -I/opt/my inc"},
        {"Precompiled headers",
         [](DialogDriver& d) {
             // Entry 2 is the "Use" mode, and the header name is joined to its option, giving
             // -Yustdafx.h as one argument.
             d.setSel(Dlg_CppPrecompiled::kItemPchMode, 2);
             d.setText(Dlg_CppPrecompiled::kItemThroughHeader, String("stdafx.h"));
         },
         "-nologo -Yustdafx.h -DWIN32"},
        {"Optimizations", [](DialogDriver& d) { d.setSel(Dlg_CppOptimizations::kItemOptimization, 3); },
         "-nologo -O2 -DWIN32"},
        {"Optimizations",
         [](DialogDriver& d) {
             // Entry 4 is "Customize", the mode in which the individual boxes are used; the first
             // and the last of them come out as -Oa and -Ox.
             d.setSel(Dlg_CppOptimizations::kItemOptimization, 4);
             d.setBoolean(Dlg_CppOptimizations::kItemFirstCustom, true);
             d.setBoolean(Dlg_CppOptimizations::kItemLastCustom, true);
             d.setSel(Dlg_CppOptimizations::kItemInlineExpansion, 2);
             // Entry 3 is "Program Database", written as -Zi, with -FD beside it in the expected
             // arguments. Both come before the optimization options, although this field is set
             // last.
             d.setSel(Dlg_CppOptimizations::kItemDebugInfo, 3);
         },
         "-nologo -Zi -FD -Oa -Ox -Ob2 -DWIN32"},
    };
    for (const Case& c : cases) {
        // New targets and a new record for each case, so that changes do not pile up from one case
        // to the next.
        makeTargets({{"nologo", ""}, {"D", "WIN32"}});
        SmartObject<DialogLayout> shown = page(c.page).make(m_record.get());
        runPage(shown.get(), [&](DialogDriver& dialog) {
            c.change(dialog);
            EXPECT_TRUE(dialog.ok());
        });
        EXPECT_EQ(writtenArguments(), c.arguments) << c.page;
        // The target and its twin began with the same set object, so this fails if the write edits
        // that object in place instead of giving the target another set.
        EXPECT_EQ(argumentsOf(setOf(m_twin.get(), "CPP"), '\0'), "-nologo -DWIN32") << c.page << ": the twin keeps it";
        // And back: the changed set opens the page on the changed value.
        SmartObject<CppOptionRecord> reloaded = makeObject<CppOptionRecord>();
        // Loading from the written set, not from m_record, proves that the options themselves
        // carry the value and that loading reverses writing.
        reloaded->load(setOf(m_target.get(), "CPP"), kCompilerTypeMicrosoft);
        SmartObject<DialogLayout> again = page(c.page).make(reloaded.get());
        // These two pages are read and not driven, so they are prepared without running a dialog.
        again->prepare();
        // m_record already holds the accepted change, so this page shows the values that the
        // reloaded one has to match.
        SmartObject<DialogLayout> before = page(c.page).make(m_record.get());
        before->prepare();
        // All three getters are asked of each item whatever its kind, so a getter that does not
        // suit an item must still give the same answer on both pages.
        for (int item = 2; item < again->getContainer()->getItemCount(); ++item) {
            EXPECT_EQ(again->getSel(item), before->getSel(item)) << c.page << " item " << item;
            EXPECT_EQ(again->getBoolean(item), before->getBoolean(item)) << c.page << " item " << item;
            EXPECT_EQ(text(again->getText(item)), text(before->getText(item))) << c.page << " item " << item;
        }
    }
}

// On a GNU target the preprocessor page edits the valued options; what the
// page does not show stays in the custom text, after them.
TEST_F(CppCompilerPagesTest, PreprocessorPageOfAGnuTarget) {
    makeTargets({{"D", "X"}, {"I", "inc"}, {"O2", ""}, {"g", ""}}, kCompilerTypeGnu);
    SmartObject<DialogLayout> shown = page("Preprocessor").make(m_record.get());
    // The first run presses OK without an edit, so the arguments after it must equal the options
    // the target was made with.
    runPage(shown.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(Dlg_CppPreprocessor::kItemDefines)), "X");
        EXPECT_EQ(text(dialog.getText(Dlg_CppPreprocessor::kItemIncludeDirs)), "inc");
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(writtenArguments(), "-D X -I inc -O2 -g");
    // The same page object is run a second time, so a page has to remain usable after its dialog
    // was closed.
    runPage(shown.get(), [](DialogDriver& dialog) {
        dialog.setText(Dlg_CppPreprocessor::kItemDefines, String("X,Y=1"));
        // The comma alone divides the list: "/usr/my include" stays one directory despite its
        // space, and the definition Y=1 keeps its equals sign. The expected text shows the path
        // without quotes.
        dialog.setText(Dlg_CppPreprocessor::kItemIncludeDirs, String("inc,/usr/my include"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(writtenArguments(), "-D X -D Y=1 -I inc -I /usr/my include -O2 -g");
}

// A value the choice does not list shows no entry and survives OK; a
// listed value shows its entry.
TEST_F(CppCompilerPagesTest, ValuesAChoiceDoesNotListSurviveOk) {
    // A case loads one option, opens the page that shows it and presses OK without touching
    // anything.
    struct Case {
        const char* what;
        Options options;
        const char* page;
        int item;
        // The expected index in the choice, with -1 for no entry selected.
        int shown;
        const char* arguments;
    };
    // Zp8 and W1 have entries, at index 3 and 1, and as defaults they are written as no option,
    // hence the empty strings. Yc and W5 have no entry, so the choice reads -1, and OK must then
    // keep the value in the record: storing the -1 over it would lose -Ycstdafx.h or -W5.
    const Case cases[] = {
        {"8 bytes", {{"Zp8", ""}}, "Code Generation", Dlg_CppCodeGeneration::kItemStructAlignment, 3, ""},
        {"create the precompiled header", {{"Yc", "stdafx.h"}}, "Precompiled headers", Dlg_CppPrecompiled::kItemPchMode,
         -1, "-Ycstdafx.h"},
        {"warning level 5", {{"W5", ""}}, "Customize", Dlg_CppCustomize::kItemWarningLevel, -1, "-W5"},
        {"level 1 is the default", {{"W1", ""}}, "Customize", Dlg_CppCustomize::kItemWarningLevel, 1, ""},
    };
    for (const Case& c : cases) {
        makeTargets(c.options);
        SmartObject<DialogLayout> shown = page(c.page).make(m_record.get());
        runPage(shown.get(), [&](DialogDriver& dialog) {
            // Read before OK, so it tests what the page shows on opening.
            EXPECT_EQ(dialog.getSel(c.item), c.shown) << c.what;
            EXPECT_TRUE(dialog.ok());
        });
        EXPECT_EQ(writtenArguments(), c.arguments) << c.what;
    }
    // 8 Bytes shown; 1 Byte chosen stores index 0, written as Zp1.
    makeTargets({{"Zp8", ""}});
    SmartObject<DialogLayout> shown = page("Code Generation").make(m_record.get());
    runPage(shown.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getForm()->getEntry(Dlg_CppCodeGeneration::kItemStructAlignment,
                                                  dialog.getSel(Dlg_CppCodeGeneration::kItemStructAlignment))),
                  "8 Bytes*");
        // Index 0 is a real choice here. Code that took 0 to mean "not set" would drop the option,
        // and -Zp1 would be missing below.
        dialog.setSel(Dlg_CppCodeGeneration::kItemStructAlignment, 0);
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(m_record->m_structAlignment, 0);
    EXPECT_EQ(writtenArguments(), "-Zp1");
}

// Definitions are stored as typed, commas and all; the custom text shows
// the options the record did not take and reads back what is typed.
TEST_F(CppCompilerPagesTest, TextsAreStoredAsTyped) {
    // None of these three options has a field on a page, so all of them go to the custom text.
    makeTargets({{"GZ", ""}, {"Fo", "Debug/"}, {"Zm", "200"}});
    SmartObject<DialogLayout> preprocessor = page("Preprocessor").make(m_record.get());
    runPage(preprocessor.get(), [](DialogDriver& dialog) {
        // The empty entry between the two commas stays in the stored text but yields no option:
        // the final arguments have three definitions, -DA, -DB=2 and -DC.
        dialog.setText(Dlg_CppPreprocessor::kItemDefines, String("A,B=2,,C"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(text(m_record->m_strDefines), "A,B=2,,C");
    SmartObject<DialogLayout> customize = page("Customize").make(m_record.get());
    runPage(customize.get(), [](DialogDriver& dialog) {
        // The custom text puts a space between an option and its value, as in -Fo Debug/, even for
        // a Microsoft target, whose compiler arguments join them as -FoDebug/.
        EXPECT_EQ(text(dialog.getText(Dlg_CppCustomize::kItemCustomOptions)), "-GZ -Fo Debug/ -Zm 200");
        // The new text replaces the old one as a whole: Fo and Zm are no longer in it and so
        // vanish from the written set, while Gs4096 is added. The definitions remain, because both
        // pages edit the same record.
        dialog.setText(Dlg_CppCustomize::kItemCustomOptions, String("-GZ -Gs4096"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(writtenArguments(), "-DA -DB=2 -DC -GZ -Gs4096");
}

TEST_F(CppCompilerPagesTest, PagesLayOutWithoutOverlap) {
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    for (const PageRow& row : pageTable()) {
        SmartObject<DialogLayout> page = row.make(record.get());
        // On this page the frame surrounds the custom optimization boxes, so it overlaps them by
        // design. The frame and the first and last of those boxes are passed along to allow for
        // that; the other pages are checked with no exception.
        if (std::string(row.title) == "Optimizations")
            expectNoOverlap(page.get(), {{Dlg_CppOptimizations::kItemFrame, Dlg_CppOptimizations::kItemFirstCustom,
                                          Dlg_CppOptimizations::kItemLastCustom}});
        else
            expectNoOverlap(page.get());
    }
}

}  // namespace

}  // namespace CppCompilerPagesTestLocal
