// The resource, interface compiler and GNU pages driven as a user drives
// them: their items, the language table in the record's order, and a
// target's "RSC", "MTL", "CPP" and "LINK32" sets through each page and
// back, checked as the arguments the tools would get.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "OptionPagesTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "build/ToolOptionRecords.h"
#include "build/cpp/CppToolPages.h"

namespace CppToolPagesTestLocal {

using namespace optionpagetest;

namespace {

using Strings = std::vector<std::string>;

// Each test starts with makeTargets, which puts the set on both targets and notes the tool's name.
// A record is then loaded from set(), a page edits the record, and written() puts the record back
// on m_target alone. The twin gets no write, so its set shows whether a change reached the object
// the two share. Until makeTargets has run, the tool's name is empty and the targets are null.
class CppToolPagesTest : public ::testing::Test {
public:
    void SetUp() override { registerBuildTestClasses(); }

    // A target and its twin holding the same interned set of the tool.
    template <class Set = BuildCppParams>
    void makeTargets(const char* tool, const Options& options) {
        // The pointer is kept, not a copy of the text, so the name must outlive the test's use of
        // it; the callers pass string literals.
        m_tool = tool;
        // Both members get new targets on each call, so a test can call this again, in a loop or
        // for another tool, and nothing written earlier remains. The loop goes over addresses
        // because it assigns to the members themselves.
        for (SmartObject<BuildTarget>* target : {&m_target, &m_twin}) {
            *target = makeObject<BuildTarget>();
            addSet<Set>(target->get(), tool, options);
        }
    }
    // Looks the set up afresh on each call, so after a rewrite it gives what the target holds now
    // and not a pointer taken before.
    BuildParams* set() const { return setOf(m_target.get(), m_tool); }

    template <class Record>
    std::string written(Record* record, char separator) {
        // The set is emptied before the record writes, so the returned text holds only what the
        // record itself carried over from its load or got from the page. An option the record
        // dropped is missing here, not left over from the old set.
        rewriteSet(m_target.get(), m_tool, [&](BuildParams* s) { record->writeTo(s); });
        return argumentsOf(set(), separator);
    }

    const char* m_tool = "";
    // Filled only by the test that goes through a table of cases; it hands the current row's
    // options to that row's make function.
    Options m_options;
    SmartObject<BuildTarget> m_target;
    SmartObject<BuildTarget> m_twin;
};

TEST_F(CppToolPagesTest, PagesNumberAndNameTheirItems) {
    SmartObject<ResourceOptionRecord> resources = makeObject<ResourceOptionRecord>();
    SmartObject<MidlOptionRecord> midl = makeObject<MidlOptionRecord>();
    SmartObject<CppOptionRecord> cpp = makeObject<CppOptionRecord>();
    SmartObject<LinkOptionRecord> link = makeObject<LinkOptionRecord>();
    // The row holds the page by smart pointer, as the object made inside the table's initializer
    // is otherwise held only by a temporary. The focus counts from item 0, while the texts start
    // at item 2, where itemTexts starts: a focus of 3 is the second text listed.
    struct Row {
        SmartObject<DialogLayout> page;
        const char* title;
        int focus;
        Strings items;
    };
    // These five texts stand in the middle of both the resource and the MIDL page: resources
    // expect 2 + 5 + 3 = 10 texts, MIDL 2 + 5 + 6 = 13.
    const Strings shared = {"Preprocessor definitions:", "", "Undefined symbols:", "Undefine all symbols", ""};
    Strings resourceItems = {"Language:", ""};
    resourceItems.insert(resourceItems.end(), shared.begin(), shared.end());
    // The copy has to be taken before the resource page's own last three texts are added, or the
    // MIDL list would hold them too.
    Strings midlItems = resourceItems;
    midlItems[0] = "Environment:";
    resourceItems.insert(resourceItems.end(), {"Additional resource include directories:", "", "Ignore standard include paths"});
    midlItems.insert(midlItems.end(), {"Additional include directories:", "", "Ignore standard include paths", "Nologo",
                                       "TypeLib", "Generate proxy"});
    const Row rows[] = {
        {makeObject<Dlg_Resources>(resources.get()).get(), "Resources", 3, resourceItems},
        {makeObject<Dlg_Midl>(midl.get()).get(), "MIDL", 3, midlItems},
        {makeObject<Dlg_GnuCpp>(cpp.get()).get(), "C/C++ Options", 3, {"Custom options:", ""}},
        {makeObject<Dlg_GnuLink>(link.get()).get(),
         "Link",
         2,
         {"Output file name:", "", "Object/library modules:", "", "Custom options:", ""}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text(row.page->getTitle()), row.title);
        EXPECT_EQ(itemTexts(row.page.get()), row.items) << row.title;
        EXPECT_EQ(row.page->getContainer()->getFocusItem(), row.focus) << row.title;
    }
    EXPECT_EQ(entriesOf(rows[0].page.get(), Dlg_Resources::kItemLanguage),
              (Strings{"English (US)", "French", "German", "Russian", "Spanish"}));
    // The entry's text is not what the tool gets: choosing "Power Mac" is written as -envpowermac.
    EXPECT_EQ(entriesOf(rows[1].page.get(), Dlg_Midl::kItemEnvironment), (Strings{"win32", "Power Mac"}));
    // The list of texts says nothing about an item's kind, so a one-line field would have passed
    // the comparison above.
    EXPECT_EQ(rows[2].page->getContainer()->getItemKind(Dlg_GnuCpp::kItemCustomOptions), FORM_TEXT_AREA);
    EXPECT_EQ(rows[3].page->getContainer()->getItemKind(Dlg_GnuLink::kItemCustomOptions), FORM_TEXT_AREA);
}

// Entry i of the language choice is entry i of the language table: each
// choice writes its identifier for both toolchains, and reopens on it.
TEST_F(CppToolPagesTest, LanguageEntriesMeanTheTablesIdentifiers) {
    for (int32_t type : {kCompilerTypeMicrosoft, kCompilerTypeGnu}) {
        for (int index = 0; index < kResourceLanguageCount; ++index) {
            // An empty set for each pass: otherwise the language written by the pass before would
            // be loaded, and the check for entry 0 would fail.
            makeTargets<BuildRcsParams>("RSC", {});
            SmartObject<ResourceOptionRecord> record = makeObject<ResourceOptionRecord>();
            // The compiler type given to load also settles the spelling the record writes later,
            // -l or --language.
            record->load(set(), type);
            SmartObject<Dlg_Resources> page = makeObject<Dlg_Resources>(record.get());
            runPage(page.get(), [&](DialogDriver& dialog) {
                EXPECT_EQ(dialog.getSel(Dlg_Resources::kItemLanguage), 0) << "English by default";
                dialog.setSel(Dlg_Resources::kItemLanguage, index);
                EXPECT_TRUE(dialog.ok());
            });
            EXPECT_EQ(record->m_language, index);
            // With a 32-bit unsigned int, "0x", eight digits and the closing zero take 11 of the
            // 16 characters.
            char identifier[16];
            std::snprintf(identifier, sizeof identifier, "0x%x", resourceLanguage(index).identifier);
            // For entry 2, with identifier 0x407, this is "-l0x407" as a single argument for
            // Microsoft and "--language 0x407" for GNU.
            const std::string want =
                type == kCompilerTypeMicrosoft ? std::string("-l") + identifier : std::string("--language ") + identifier;
            EXPECT_EQ(written(record.get(), type == kCompilerTypeMicrosoft ? '\0' : ' '), want);
            // A second record has only the written option to go by, so it shows that the
            // identifier leads back to the same entry; the first record would still hold the index
            // from the page.
            SmartObject<ResourceOptionRecord> reloaded = makeObject<ResourceOptionRecord>();
            reloaded->load(set(), type);
            EXPECT_EQ(reloaded->m_language, index) << type << " " << index;
        }
    }
    // German opens on "German"; "Spanish" stores 4, written as 0x40a.
    makeTargets<BuildRcsParams>("RSC", {{"l", "0x407"}});
    SmartObject<ResourceOptionRecord> record = makeObject<ResourceOptionRecord>();
    record->load(set(), kCompilerTypeMicrosoft);
    SmartObject<Dlg_Resources> page = makeObject<Dlg_Resources>(record.get());
    runPage(page.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(dialog.getSel(Dlg_Resources::kItemLanguage), 2);
        dialog.setSel(Dlg_Resources::kItemLanguage, 4);
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(record->m_language, 4);
    EXPECT_EQ(written(record.get(), '\0'), "-l0x40a");
}

// A language the table lacks shows no entry, and OK keeps its option.
TEST_F(CppToolPagesTest, ALanguageTheTableLacksSurvivesOk) {
    makeTargets<BuildRcsParams>("RSC", {{"l", "0x411"}, {"d", "_DEBUG"}});
    SmartObject<ResourceOptionRecord> record = makeObject<ResourceOptionRecord>();
    record->load(set(), kCompilerTypeMicrosoft);
    SmartObject<Dlg_Resources> page = makeObject<Dlg_Resources>(record.get());
    runPage(page.get(), [](DialogDriver& dialog) {
        // No selection is -1, and OK has to leave it so. Were it taken as entry 0, the record
        // would write 0x409 and the target's 0x411 would be lost.
        EXPECT_EQ(dialog.getSel(Dlg_Resources::kItemLanguage), -1);
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(record->m_language, -1);
    // The define was stored under "d" and comes back as -D. A language from the table is written
    // ahead of the defines, but this one follows them, although it came first in the set.
    EXPECT_EQ(written(record.get(), '\0'), "-D_DEBUG -l0x411");
}

// Open and OK, then edits and Cancel: the sets written back are the ones
// a straight load and write gives; the twin keeps the shared set.
TEST_F(CppToolPagesTest, OpenAndOkOrCancelChangeNothing) {
    // Starts at item 2, as itemTexts does. Setting choices to 1 is a real change in both cases
    // that have one: the language opens on 2 (0x407) and the environment on 0 (win32).
    auto edit = [](DialogDriver& dialog) {
        JFormContainer* form = dialog.getForm();
        for (int item = 2; item < form->getItemCount(); ++item) {
            switch (form->getItemKind(item)) {
            case FORM_CHECKBOX: dialog.setBoolean(item, !dialog.getBoolean(item)); break;
            case FORM_CHOICE: dialog.setSel(item, 1); break;
            case FORM_TEXT_FIELD:
            case FORM_TEXT_AREA: dialog.setText(item, String("-changed")); break;
            default: break;
            }
        }
        dialog.cancel();
    };
    auto ok = [](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); };
    // The set's class is a template argument and cannot be picked by a value in the table, so each
    // row brings a function that calls makeTargets with the right class.
    struct Case {
        const char* tool;
        std::function<void(CppToolPagesTest*)> make;
        Options options;
        char separator;
        const char* arguments;
    };
    const Case cases[] = {
        {"RSC", [](CppToolPagesTest* t) { t->makeTargets<BuildRcsParams>("RSC", t->m_options); },
         {{"x", ""}, {"l", "0x407"}, {"D", "_DEBUG"}, {"I", "res"}, {"fo", "Debug/app.res"}},
         '\0', "-x -l0x407 -D_DEBUG -Ires -foDebug/app.res"},
        {"MTL", [](CppToolPagesTest* t) { t->makeTargets("MTL", t->m_options); },
         {{"nologo", ""}, {"Oicf", ""}, {"mktyplib203", ""}, {"D", "_DEBUG"}, {"tlb", "a.tlb"}, {"win32", ""}},
         '\0', "-nologo -Oicf -mktyplib203 -D_DEBUG -tlba.tlb -win32"},
        {"CPP", [](CppToolPagesTest* t) { t->makeTargets("CPP", t->m_options); },
         {{"D", "X"}, {"O2", ""}, {"g", ""}, {"Wall", ""}},
         ' ', "-D X -O2 -g -Wall"},
        {"LINK32", [](CppToolPagesTest* t) { t->makeTargets<BuildLinkParams>("LINK32", t->m_options); },
         {{"out", "hello.exe"}, {"", "hello.o"}, {"", "-lgdi32"}, {"L", "/usr/lib/w32"}, {"s", ""}},
         ' ', "-out hello.exe hello.o -lgdi32 -L /usr/lib/w32 -s"},
    };
    for (const Case& c : cases) {
        // Must come before make, whose functions read the options from the fixture and not from
        // the row.
        m_options = c.options;
        c.make(this);
        // The untouched set has to give the expected text first; only then do the later
        // comparisons speak of the record and the page. The options stand in the order the record
        // writes them, such as D before the switches for "CPP". Some, like "fo" and "tlb", have no
        // item on their page and must come through all the same.
        ASSERT_EQ(argumentsOf(set(), c.separator), c.arguments) << c.tool;
        // Held as a string so that the comparisons below go by text and not by pointer.
        std::string tool = c.tool;
        // Loads a new record from the target's present set, shows it on its page and writes it
        // back. The record types are unrelated as far as the calls here go, so each tool has its
        // own branch, and all of them return the arguments as one string.
        auto check = [&](const std::function<void(DialogDriver&)>& answer) {
            if (tool == "RSC") {
                SmartObject<ResourceOptionRecord> record = makeObject<ResourceOptionRecord>();
                record->load(set(), kCompilerTypeMicrosoft);
                // The page is a temporary, which lives until the whole call ends and so through
                // the modal run.
                runPage(makeObject<Dlg_Resources>(record.get()).get(), answer);
                return written(record.get(), c.separator);
            }
            if (tool == "MTL") {
                SmartObject<MidlOptionRecord> record = makeObject<MidlOptionRecord>();
                record->load(set());
                runPage(makeObject<Dlg_Midl>(record.get()).get(), answer);
                return written(record.get(), c.separator);
            }
            if (tool == "CPP") {
                SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
                record->load(set(), kCompilerTypeGnu);
                runPage(makeObject<Dlg_GnuCpp>(record.get()).get(), answer);
                return written(record.get(), c.separator);
            }
            SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
            record->load(set(), kCompilerTypeGnu);
            runPage(makeObject<Dlg_GnuLink>(record.get()).get(), answer);
            return written(record.get(), c.separator);
        };
        EXPECT_EQ(check(ok), c.arguments) << c.tool << ": open and OK";
        // Works on the set that the OK pass has just written back, so a change made there would
        // fail here as well.
        EXPECT_EQ(check(edit), c.arguments) << c.tool << ": Cancel";
        EXPECT_EQ(argumentsOf(setOf(m_twin.get(), c.tool), c.separator), c.arguments) << c.tool << ": the twin";
    }
}

TEST_F(CppToolPagesTest, AChangedFieldWritesItsOption) {
    // Resources, Microsoft and GNU spelling of the same fields.
    for (int32_t type : {kCompilerTypeMicrosoft, kCompilerTypeGnu}) {
        makeTargets<BuildRcsParams>("RSC", {});
        SmartObject<ResourceOptionRecord> record = makeObject<ResourceOptionRecord>();
        record->load(set(), type);
        runPage(makeObject<Dlg_Resources>(record.get()).get(), [](DialogDriver& dialog) {
            // Commas divide the entries and become one option each: "_DEBUG,VER=2" gives -D_DEBUG
            // and -DVER=2. A blank does not divide, so "res,my res" is two folders, the second
            // being "my res".
            dialog.setText(Dlg_Resources::kItemDefines, String("_DEBUG,VER=2"));
            dialog.setText(Dlg_Resources::kItemUndefines, String("NDEBUG"));
            dialog.setText(Dlg_Resources::kItemIncludeDirs, String("res,my res"));
            dialog.setBoolean(Dlg_Resources::kItemIgnoreStandardIncludes, true);
            EXPECT_TRUE(dialog.ok());
        });
        // The language was not touched, yet its default 0x409 is written. The ticked box for the
        // standard include paths gives -x for Microsoft, while the GNU text has no option for it.
        if (type == kCompilerTypeMicrosoft)
            EXPECT_EQ(written(record.get(), '\0'), "-x -l0x409 -D_DEBUG -DVER=2 -UNDEBUG -Ires -Imy res");
        else
            EXPECT_EQ(written(record.get(), ' '),
                      "--language 0x409 -D _DEBUG -D VER=2 -U NDEBUG --include-dir res --include-dir my res");
    }
    // MIDL: the three switches, "Undefine all symbols" and the environment.
    makeTargets("MTL", {});
    SmartObject<MidlOptionRecord> midl = makeObject<MidlOptionRecord>();
    midl->load(set());
    runPage(makeObject<Dlg_Midl>(midl.get()).get(), [](DialogDriver& dialog) {
        EXPECT_EQ(dialog.getSel(Dlg_Midl::kItemEnvironment), 0);
        // The environment is set first here but written after the switches: the order of the
        // arguments is the record's, not that of the edits.
        dialog.setSel(Dlg_Midl::kItemEnvironment, 1);
        dialog.setBoolean(Dlg_Midl::kItemUndefineAll, true);
        for (int box : {Dlg_Midl::kItemNoLogo, Dlg_Midl::kItemTypeLib, Dlg_Midl::kItemStubsOicf})
            dialog.setBoolean(box, true);
        dialog.setText(Dlg_Midl::kItemDefines, String("_DEBUG"));
        dialog.setText(Dlg_Midl::kItemIncludeDirs, String("idl"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(midl->m_environment, 1);
    EXPECT_TRUE(midl->m_undefineAll);
    EXPECT_EQ(written(midl.get(), '\0'), "-nologo -Oicf -mktyplib203 -u -envpowermac -D_DEBUG -Iidl");
}

// The GNU compiler page shows the switches without a value as the
// compiler gets them, and writes back what is typed.
TEST_F(CppToolPagesTest, GnuCompilerSwitchesAsText) {
    makeTargets("CPP", {{"O2", ""}, {"g", ""}, {"Wall", ""}, {"D", "X"}});
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    record->load(set(), kCompilerTypeGnu);
    runPage(makeObject<Dlg_GnuCpp>(record.get()).get(), [](DialogDriver& dialog) {
        // "D" has a value, so it is not part of this text; it stays in the record and is written
        // ahead of the switches.
        EXPECT_EQ(text(dialog.getText(Dlg_GnuCpp::kItemCustomOptions)), "-O2 -g -Wall");
        // The quotes keep "my config.h" together as one value and are not written back themselves.
        // The new text replaces the old switches altogether, so -O2 and -g are gone from the
        // result.
        dialog.setText(Dlg_GnuCpp::kItemCustomOptions, String("-O3 -std=c++17 -Wextra -include \"my config.h\""));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(written(record.get(), ' '), "-D X -O3 -std=c++17 -Wextra -include my config.h");
    // The twin still has its first options in their first order, although the target's set was
    // emptied and filled anew. Clearing the shared set in place would have changed both.
    EXPECT_EQ(argumentsOf(setOf(m_twin.get(), "CPP"), ' '), "-O2 -g -Wall -D X");
}

// The GNU link page: the output from the set's "out" option, the modules
// from its options without a name, the rest as custom text.
TEST_F(CppToolPagesTest, GnuLinkShowsOutputModulesAndTheRest) {
    makeTargets<BuildLinkParams>("LINK32", {{"out", "hello.exe"}, {"", "hello.o"}, {"", "-lgdi32"}, {"s", ""}});
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    record->load(set(), kCompilerTypeGnu);
    runPage(makeObject<Dlg_GnuLink>(record.get()).get(), [](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(Dlg_GnuLink::kItemOutFile)), "hello.exe");
        // What makes "-lgdi32" a module is that its option has no name; the leading dash does not
        // move it to the custom text. Modules are shown with commas between them and no blanks.
        EXPECT_EQ(text(dialog.getText(Dlg_GnuLink::kItemModules)), "hello.o,-lgdi32");
        EXPECT_EQ(text(dialog.getText(Dlg_GnuLink::kItemCustomOptions)), "-s");
        dialog.setText(Dlg_GnuLink::kItemOutFile, String("bin/hello.exe"));
        // The typed order is kept, which matters to the GNU linker: it searches a static library
        // for symbols still missing at that point, so libraries belong after the objects that use
        // them.
        dialog.setText(Dlg_GnuLink::kItemModules, String("hello.o,util.o,-lgdi32"));
        dialog.setText(Dlg_GnuLink::kItemCustomOptions, String("-s -mwindows"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(written(record.get(), ' '), "-out bin/hello.exe hello.o util.o -lgdi32 -s -mwindows");
}

// What the GNU pages write, handed to MinGW's own tools: windres takes the
// resource options (the include folder among them) and gcc the compiler
// options typed as text beside the preprocessor's.
TEST_F(CppToolPagesTest, MinGwToolsAcceptWhatTheGnuPagesWrite) {
    TempDir dir;
    ::mkdir((dir / "my res").c_str(), 0755);
    // The header can be found only through the include folder typed on the page, whose name has a
    // blank. If that path were split on its way to the tool, the resource script would not
    // compile.
    TempDir::write(dir / "my res/version.h", "#define VERSION_TEXT \"2.5\"\n");
    // "Undefine all symbols" leaves the preprocessor without its own macros.
    TempDir::write(dir / "app.rc", "#ifdef __GNUC__\n#error predefined macros remain\n#endif\n"
                                   "#include \"version.h\"\nSTRINGTABLE\nBEGIN\n  1 VERSION_TEXT\nEND\n");

    // The name carries a dash of its own, since one is put before every option's name: "-language"
    // comes out as "--language".
    makeTargets<BuildRcsParams>("RSC", {{"-language", "0x409"}});
    SmartObject<ResourceOptionRecord> resources = makeObject<ResourceOptionRecord>();
    resources->load(set(), kCompilerTypeGnu);
    runPage(makeObject<Dlg_Resources>(resources.get()).get(), [&](DialogDriver& dialog) {
        dialog.setSel(Dlg_Resources::kItemLanguage, 2);
        dialog.setText(Dlg_Resources::kItemDefines, String("BUILD=7"));
        dialog.setText(Dlg_Resources::kItemIncludeDirs, String((dir / "my res").c_str()));
        dialog.setBoolean(Dlg_Resources::kItemUndefineAll, true);
        EXPECT_TRUE(dialog.ok());
    });
    rewriteSet(m_target.get(), "RSC", [&](BuildParams* s) { resources->writeTo(s); });
    std::vector<std::string> windres = {"x86_64-w64-mingw32-windres"};
    for (const std::string& argument : argumentVector(set(), ' ')) windres.push_back(argument);
    // The output format "res" asks windres for a binary resource file and not an object file, so
    // the strings can be looked for in its bytes.
    windres.insert(windres.end(), {"-i", dir / "app.rc", "-o", dir / "app.res", "-O", "res"});
    ProgramResult rc = runProgram(windres, ProgramErrors::merged);
    EXPECT_TRUE(rc.ok()) << rc.output;
    // The file contains zero bytes, so the searches below give the length of what they look for. A
    // string made from the bare literal would end at its first zero and look for "2" alone.
    std::string bytes;
    std::ifstream in(dir / "app.res", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The string table entry is stored for German (0x407) in UTF-16.
    EXPECT_NE(bytes.find(std::string("2\0.\0" "5\0", 6)), std::string::npos);
    // 0x407 is stored low byte first, 07 and then 04.
    EXPECT_NE(bytes.find(std::string("\x07\x04", 2)), std::string::npos);

    // New targets and a new tool name: from here on set() means the compiler's set.
    makeTargets("CPP", {{"D", "X"}});
    SmartObject<CppOptionRecord> compiler = makeObject<CppOptionRecord>();
    compiler->load(set(), kCompilerTypeGnu);
    runPage(makeObject<Dlg_GnuCpp>(compiler.get()).get(), [](DialogDriver& dialog) {
        dialog.setText(Dlg_GnuCpp::kItemCustomOptions, String("-O2 -std=c11 -DLEVEL=3"));
        EXPECT_TRUE(dialog.ok());
    });
    rewriteSet(m_target.get(), "CPP", [&](BuildParams* s) { compiler->writeTo(s); });
    TempDir::write(dir / "hello.c", "int main(void) { return 0; }\n");
    std::vector<std::string> gcc = {"x86_64-w64-mingw32-gcc"};
    for (const std::string& argument : argumentVector(set(), ' ')) gcc.push_back(argument);
    // With -E and -dM gcc only preprocesses and lists the macros in force, so each option shows as
    // a macro without anything being compiled or linked.
    gcc.insert(gcc.end(), {"-E", "-dM", dir / "hello.c"});
    ProgramResult cc = runProgram(gcc, ProgramErrors::merged);
    ASSERT_TRUE(cc.ok()) << cc.output;
    // "-D X" without a value defines X as 1. It comes from the set, while LEVEL comes from the
    // text typed on the page, so the two sources have to reach gcc together.
    EXPECT_NE(cc.output.find("#define X 1"), std::string::npos);
    EXPECT_NE(cc.output.find("#define LEVEL 3"), std::string::npos);
    // gcc defines this macro when it optimizes, here through -O2; the next one has the value
    // 201112L under -std=c11.
    EXPECT_NE(cc.output.find("#define __OPTIMIZE__ 1"), std::string::npos);
    EXPECT_NE(cc.output.find("#define __STDC_VERSION__ 201112L"), std::string::npos);
}

TEST_F(CppToolPagesTest, PagesLayOutWithoutOverlap) {
    SmartObject<ResourceOptionRecord> resources = makeObject<ResourceOptionRecord>();
    SmartObject<MidlOptionRecord> midl = makeObject<MidlOptionRecord>();
    SmartObject<CppOptionRecord> cpp = makeObject<CppOptionRecord>();
    SmartObject<LinkOptionRecord> link = makeObject<LinkOptionRecord>();
    // No frames are named, so every pair of items is compared, items 0 and 1 included, which
    // itemTexts leaves out. Items whose edges merely touch do not count as overlapping.
    expectNoOverlap(makeObject<Dlg_Resources>(resources.get()).get());
    expectNoOverlap(makeObject<Dlg_Midl>(midl.get()).get());
    expectNoOverlap(makeObject<Dlg_GnuCpp>(cpp.get()).get());
    expectNoOverlap(makeObject<Dlg_GnuLink>(link.get()).get());
}

}  // namespace

}  // namespace CppToolPagesTestLocal
