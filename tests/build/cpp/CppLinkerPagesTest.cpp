// The linker and folder pages driven as a user drives them: their items,
// the linker's value lists in the order of the record, a target's "LINK32"
// set and folder properties through each page and back, checked as the
// arguments the linker would get, and the folder choosers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OptionPagesTestSupport.h"
#include "build/ToolOptionRecords.h"
#include "build/cpp/CppLinkerPages.h"

namespace CppLinkerPagesTestLocal {

using namespace optionpagetest;
using larkwin::testing::Script;

namespace {

using Strings = std::vector<std::string>;

// Position in this list is the value the record stores, so the order matters as much as the
// spelling. Counting from 0, "arm" is 3 and "thumb" is 15, the two numbers the machine test below
// uses.
const Strings kMachines = {"x86",     "ia64",     "am33",      "arm",       "ebc",       "m32r",
                           "mips",    "mips16",   "mipsfpu",   "mipsfpu16", "mipsr41xx", "sh3",
                           "sh3dsp",  "sh4",      "sh5",       "thumb"};
// These are the texts as the choice shows them, star included, in the order of the stored values;
// "posix" is entry 2. The words written to the linker are taken from linkSubsystemName instead, so
// the two spellings are checked apart.
const Strings kSubsystems = {"console*",          "native",  "posix",
                             "windows",           "windowsce", "efi application",
                             "efi boot service driver", "efi rom", "efi runtime driver"};

class CppLinkerPagesTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuildTestClasses(); }

    // A target and a twin holding the same interned "LINK32" set and
    // folder properties.
    void makeTargets(const Options& options, int32_t compilerType = kCompilerTypeMicrosoft) {
        // Kept because linkerArguments picks its separator from it later. It has to be the same
        // type that the record is loaded with below, or the expected strings would be rendered for
        // another linker.
        m_compilerType = compilerType;
        // Both nodes are built from scratch with equal contents, so a test may call this again
        // inside a loop without anything left over from the round before.
        for (SmartObject<BuildTarget>* target : {&m_target, &m_twin}) {
            *target = makeObject<BuildTarget>();
            addSet<BuildLinkParams>(target->get(), "LINK32", options);
            SmartObject<BuildProperty> out = makeObject<BuildProperty>(String("Output_Dir"), String("Debug"));
            (*target)->addProperty(out.get());
        }
        // The record is filled from the target; the twin is left out. Options come from the
        // "LINK32" set and folders from the target's properties, which is why loading takes two
        // calls. Pages made for an earlier record keep that one, so make the pages after this.
        m_record = makeObject<LinkOptionRecord>();
        m_record->load(setOf(m_target.get(), "LINK32"), compilerType);
        m_record->loadDirectories(m_target.get());
    }

    std::string linkerArguments(const BuildC* target) const {
        // The separator stands between an option's name and its value: {"machine", "arm"} reads
        // "-machine:arm" for the Microsoft type and has a blank in place of the colon otherwise.
        // An empty value leaves just "-nologo", and an empty name leaves the bare value, as in
        // "kernel32.lib".
        return argumentsOf(setOf(target, "LINK32"), m_compilerType == kCompilerTypeMicrosoft ? ':' : ' ');
    }

    // The record written back on the target alone, as the linker gets it.
    std::string writtenArguments() {
        // The target and the twin hold the same interned set, so the write goes through rewriteSet
        // with the target as its owner. The tests compare the twin afterwards to see that the
        // shared set was not edited in place.
        rewriteSet(m_target.get(), "LINK32", [&](BuildParams* set) { m_record->writeTo(set); });
        // Reads the arguments back from the target and not from the record, so an option that
        // writeTo drops, doubles or moves shows up in the comparison.
        return linkerArguments(m_target.get());
    }

    int32_t m_compilerType = kCompilerTypeMicrosoft;
    SmartObject<BuildTarget> m_target;
    SmartObject<BuildTarget> m_twin;
    // Null until makeTargets has run. Pages work on this object, and nothing reaches the target
    // before writtenArguments or saveDirectories carries it there.
    SmartObject<LinkOptionRecord> m_record;
};

TEST_F(CppLinkerPagesTest, PagesNumberAndNameTheirItems) {
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    struct Row {
        // An owning pointer, because the rows below are built from get() on temporaries. The
        // member takes its hold while the temporary still lives; a raw pointer here would be left
        // without an owner.
        SmartObject<DialogLayout> page;
        const char* title;
        Strings items;
    };
    const Row rows[] = {
        {makeObject<Dlg_DevGeneral>(record.get()).get(),
         "General",
         {"Output Bin Directory:", "", "...", "Output Lib Directory:", "", "...", "Intermediate Directory:", "",
          "...", "Include Path:", "", "..."}},
        {makeObject<Dlg_LinkGeneral>(record.get()).get(),
         "Link General",
         {"Output file name:", "", "Object/library modules:", "", "Generate debug info", "Link Incrementally",
          "Enable profiling", "Generate map file", "Custom options:", ""}},
        {makeObject<Dlg_LinkInput>(record.get()).get(),
         "Link Input",
         {"Ignore libraries:", "Ignore all default libraries", "", "Force symbol references:", "",
          "Additional library path:", ""}},
        {makeObject<Dlg_LinkOutput>(record.get()).get(),
         "Link Output",
         {"Output type:", "", "Machine:", "", "Subsystem:", "", "Base address:", "", "Entry-point symbol:", "",
          "Stack allocations:", "Reserve:", "", "Commit:", "", "Version information:", "Major:", "", "Minor:", ""}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text(row.page->getTitle()), row.title);
        // The texts begin with item 2. On "General" the first "..." is the third text, which makes
        // it item 4, and that agrees with the button numbers checked further down.
        EXPECT_EQ(itemTexts(row.page.get()), row.items) << row.title;
        EXPECT_EQ(row.page->getContainer()->getFocusItem(), 2) << row.title;
    }
    JFormContainer* general = rows[0].page->getContainer();
    // The page repeats label, field and button from item 2 on, so the buttons fall on 4, 7, 10 and
    // 13. Inserting an item moves the numbers behind it, and with them the actions the buttons
    // send.
    for (int button : {4, 7, 10, 13}) {
        EXPECT_EQ(general->getItemKind(button), FORM_BUTTON);
        EXPECT_EQ(general->getItemId(button), button) << "the action is the item number";
    }
    DialogLayout* output = rows[3].page.get();
    // The index is what gets stored here too: choosing entry 1, "dll", is what makes the option
    // "-dll" in the changed-field test.
    EXPECT_EQ(entriesOf(output, Dlg_LinkOutput::kItemOutputType), (Strings{"exe", "dll", "vxd", "lib"}));
    EXPECT_EQ(entriesOf(output, Dlg_LinkOutput::kItemMachine), kMachines);
    EXPECT_EQ(entriesOf(output, Dlg_LinkOutput::kItemSubsystem), kSubsystems);
    // Counting the texts above from item 2 puts "Stack allocations:" at 12 and "Version
    // information:" at 17. They are frames around the items that follow them, not labels of a
    // single field.
    for (int frame : {Dlg_LinkOutput::kItemStackFrame, Dlg_LinkOutput::kItemVersionFrame})
        EXPECT_EQ(output->getContainer()->getItemKind(frame), FORM_FRAME);
    EXPECT_EQ(rows[1].page->getContainer()->getItemKind(Dlg_LinkGeneral::kItemCustomOptions), FORM_TEXT_AREA);
}

TEST_F(CppLinkerPagesTest, PagesAreMadeByNameBare) {
    // The classes have to be registered before createObjectAs can find them by name.
    registerCppLinkerPageClasses();
    for (const char* name : {"Dlg_DevGeneral", "Dlg_LinkGeneral", "Dlg_LinkInput", "Dlg_LinkOutput"}) {
        SmartObject<DialogLayout> page = createObjectAs<DialogLayout>(String(name));
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(page->getContainer()->getItemCount(), 0) << name;
        // A page made by name has no record and no items. Saving it and sending it action 4, a
        // folder button on the filled "General" page, must both return without reaching for
        // either; the test passes by getting through these calls.
        page->updateData(true);
        page->processAction(4);
    }
}

// Entry i of the machine and subsystem choices is value i of the linker's
// lists: choosing it writes that value, and the written set opens on it.
TEST_F(CppLinkerPagesTest, MachineAndSubsystemEntriesMeanTheRecordsValues) {
    struct List {
        int item;
        int count;
        const char* (*name)(int);
        // A pointer to member lets one loop check both fields. The type is one byte wide, which
        // bounds the indexes a field can hold to 0 through 255.
        uint8_t LinkOptionRecord::*field;
    };
    const List lists[] = {
        {Dlg_LinkOutput::kItemMachine, kLinkMachineCount, linkMachineName, &LinkOptionRecord::m_machine},
        {Dlg_LinkOutput::kItemSubsystem, kLinkSubsystemCount, linkSubsystemName, &LinkOptionRecord::m_subsystem},
    };
    const char* names[] = {"machine", "subsystem"};
    for (int l = 0; l < 2; ++l) {
        const List& list = lists[l];
        for (int index = 0; index < list.count; ++index) {
            // Each index starts from a fresh target, so the value chosen in the previous round
            // cannot satisfy this one. "nologo" is there to show that a neighbouring option keeps
            // its place in front.
            makeTargets({{"nologo", ""}});
            SmartObject<Dlg_LinkOutput> page = makeObject<Dlg_LinkOutput>(m_record.get());
            runPage(page.get(), [&](DialogDriver& dialog) {
                dialog.setSel(list.item, index);
                EXPECT_TRUE(dialog.ok());
            });
            // OK has moved the selection into the record, but the target's set is still untouched
            // at this point; writtenArguments does that step next.
            EXPECT_EQ(m_record.get()->*list.field, index);
            // Index 0 is the linker's default and writes nothing.
            std::string want = index == 0 ? "-nologo" : std::string("-nologo -") + names[l] + ":" + list.name(index);
            // For machine index 3 the expected text is "-nologo -machine:arm"; for index 0 it is
            // "-nologo" alone.
            EXPECT_EQ(writtenArguments(), want);
            // A second record is loaded from the written set, so the page opened on it shows what
            // the set says and not what m_record still remembers from the dialog.
            SmartObject<LinkOptionRecord> reloaded = makeObject<LinkOptionRecord>();
            reloaded->load(setOf(m_target.get(), "LINK32"), kCompilerTypeMicrosoft);
            SmartObject<Dlg_LinkOutput> again = makeObject<Dlg_LinkOutput>(reloaded.get());
            again->prepare();
            EXPECT_EQ(again->getSel(list.item), index) << names[l] << " " << index;
        }
    }
    // Machine 3 shows "arm"; "thumb" stores 15.
    makeTargets({{"machine", "arm"}});
    SmartObject<Dlg_LinkOutput> page = makeObject<Dlg_LinkOutput>(m_record.get());
    runPage(page.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(dialog.getSel(Dlg_LinkOutput::kItemMachine), 3);
        dialog.setSel(Dlg_LinkOutput::kItemMachine, 15);
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(m_record->m_machine, 15);
}

// A machine the list lacks stays as written: the choice shows no entry and
// OK keeps it.
TEST_F(CppLinkerPagesTest, AMachineTheListLacksSurvivesOk) {
    // "alpha" is not among the sixteen machine names, so no index can stand for it.
    makeTargets({{"nologo", ""}, {"machine", "alpha"}});
    SmartObject<Dlg_LinkOutput> page = makeObject<Dlg_LinkOutput>(m_record.get());
    runPage(page.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(dialog.getSel(Dlg_LinkOutput::kItemMachine), 0) << "the record keeps its default";
        EXPECT_TRUE(dialog.ok());
    });
    // Index 0 writes no machine option by itself, yet "-machine:alpha" has to be there after OK.
    // The value must therefore survive outside m_machine, and storing the untouched choice must
    // not wipe it out.
    EXPECT_EQ(writtenArguments(), "-nologo -machine:alpha");
    // 200 fits the byte but lies far past the nine subsystem entries, so the page must open
    // without a selection, reported as -1. Storing that -1 in the field would turn 200 into 255.
    m_record->m_subsystem = 200;
    page->prepare();
    EXPECT_EQ(page->getSel(Dlg_LinkOutput::kItemSubsystem), -1);
    page->updateData(true);
    EXPECT_EQ(m_record->m_subsystem, 200) << "a choice without a selection keeps the field";
}

// Covers flags, options with values, bare inputs and values with blanks. "pdbtype" and "delay"
// have no labelled field of their own on the pages, so they show whether options without one come
// through. The order counts, as the tests compare whole argument strings.
const Options kFullSet = {{"nologo", ""},          {"debug", ""},          {"incremental", "yes"},
                          {"profile", ""},         {"map", ""},            {"out", "Debug/my app.exe"},
                          {"", "kernel32.lib"},    {"", "my file.obj"},    {"nodefaultlib", "libc"},
                          {"force", "_start"},     {"libpath", "/opt/lib"}, {"dll", ""},
                          {"machine", "arm"},      {"subsystem", "posix"}, {"base", "0x400000"},
                          {"entry", "main"},       {"stack", "4096,1024"}, {"version", "1,2"},
                          {"pdbtype", "sept"},     {"delay", ""}};

// Opening every page and pressing OK writes back the set itself; edits
// then Cancel change nothing; the twin keeps the shared set.
TEST_F(CppLinkerPagesTest, OpenAndOkOrCancelChangeNothing) {
    makeTargets(kFullSet);
    const std::string original = linkerArguments(m_target.get());
    // Pins the starting text first. Without it the comparisons further down could hold between two
    // strings that are equally empty or wrong.
    ASSERT_EQ(original,
              "-nologo -debug -incremental:yes -profile -map -out:Debug/my app.exe kernel32.lib my file.obj "
              "-nodefaultlib:libc -force:_start -libpath:/opt/lib -dll -machine:arm -subsystem:posix -base:0x400000 "
              "-entry:main -stack:4096,1024 -version:1,2 -pdbtype:sept -delay");
    // The four pages share one record, so each OK must store its own fields and leave those of the
    // other pages as they are.
    std::vector<SmartObject<DialogLayout>> pages = {
        makeObject<Dlg_DevGeneral>(m_record.get()).get(), makeObject<Dlg_LinkGeneral>(m_record.get()).get(),
        makeObject<Dlg_LinkInput>(m_record.get()).get(), makeObject<Dlg_LinkOutput>(m_record.get()).get()};
    for (const SmartObject<DialogLayout>& page : pages)
        EXPECT_EQ(runPage(page.get(), [](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); }), 1);
    EXPECT_EQ(writtenArguments(), original);
    m_record->saveDirectories(m_target.get());
    EXPECT_EQ(text(m_target->getPropertyValue(String("Output_Dir"))), "Debug");
    // The two are the "LINK32" set and "Output_Dir" from makeTargets. The other three folder
    // fields are empty, and saving an empty folder must not create a property for it.
    EXPECT_EQ(m_target->m_properties.size(), 2) << "no folder property added";

    for (const SmartObject<DialogLayout>& page : pages) {
        runPage(page.get(), [](DialogDriver& dialog) {
            JFormContainer* form = dialog.getForm();
            // The loop goes by item kind, so a field added to a page later is edited here as well.
            // It starts at 2, where the page's own items begin.
            for (int item = 2; item < form->getItemCount(); ++item) {
                switch (form->getItemKind(item)) {
                case FORM_CHECKBOX: dialog.setBoolean(item, !dialog.getBoolean(item)); break;
                // Entry 2 exists in each of the three choices on these pages; the shortest, the
                // output type, has four entries.
                case FORM_CHOICE: dialog.setSel(item, 2); break;
                case FORM_TEXT_FIELD:
                case FORM_TEXT_AREA: dialog.setText(item, String("changed")); break;
                default: break;
                }
            }
            dialog.cancel();
        });
    }
    EXPECT_EQ(writtenArguments(), original);
    // Folders are not part of the linker arguments, so the record's folder field needs a check of
    // its own after the cancelled edits.
    EXPECT_EQ(text(m_record->m_strOutputDir), "Debug");
    EXPECT_EQ(linkerArguments(m_twin.get()), original);
}

TEST_F(CppLinkerPagesTest, AChangedFieldWritesItsOption) {
    struct Case {
        const char* what;
        // A function and not a finished page, because makeTargets replaces m_record for each case
        // and the page has to be bound to the new one.
        std::function<SmartObject<DialogLayout>(LinkOptionRecord*)> make;
        std::function<void(DialogDriver&)> change;
        const char* arguments;
    };
    // makeObject gives a pointer to the concrete page; the conversion gives the three makers the
    // common return type that Case::make expects.
    auto general = [](LinkOptionRecord* r) { return SmartObject<DialogLayout>(makeObject<Dlg_LinkGeneral>(r).get()); };
    auto input = [](LinkOptionRecord* r) { return SmartObject<DialogLayout>(makeObject<Dlg_LinkInput>(r).get()); };
    auto output = [](LinkOptionRecord* r) { return SmartObject<DialogLayout>(makeObject<Dlg_LinkOutput>(r).get()); };
    // Each expected string is the complete result, so an option written without being asked for
    // fails the case as well. "-opt ref" typed as a custom option comes back as "-opt:ref": the
    // blank separates name from value on the page, while the colon is the Microsoft separator.
    const Case cases[] = {
        {"output file", general, [](DialogDriver& d) { d.setText(Dlg_LinkGeneral::kItemOutFile, String("bin/a b.exe")); },
         "-nologo -out:bin/a b.exe"},
        {"modules split at commas", general,
         [](DialogDriver& d) { d.setText(Dlg_LinkGeneral::kItemModules, String("x.obj,user32.lib")); },
         "-nologo x.obj user32.lib"},
        {"flags", general,
         [](DialogDriver& d) {
             // Relies on the four check boxes being consecutive items, 6 to 9 on this page: debug,
             // incremental, profile, map. An item put between them would be ticked as well.
             for (int box = Dlg_LinkGeneral::kItemDebug; box <= Dlg_LinkGeneral::kItemMap; ++box) d.setBoolean(box, true);
         },
         "-nologo -debug -incremental:yes -profile -map"},
        {"custom options", general,
         [](DialogDriver& d) { d.setText(Dlg_LinkGeneral::kItemCustomOptions, String("-opt ref -release")); },
         "-nologo -opt:ref -release"},
        {"ignore all default libraries", input,
         [](DialogDriver& d) { d.setBoolean(Dlg_LinkInput::kItemIgnoreAllDefaultLibs, true); },
         "-nologo -nodefaultlib"},
        {"lists", input,
         [](DialogDriver& d) {
             // The comma splits the field into one option per library, giving "-nodefaultlib:libc
             // -nodefaultlib:libcmt". The blank in "/opt/x lib" below does not split, so that path
             // stays one value.
             d.setText(Dlg_LinkInput::kItemIgnoreLibs, String("libc,libcmt"));
             d.setText(Dlg_LinkInput::kItemForceSymbols, String("_a"));
             d.setText(Dlg_LinkInput::kItemLibPath, String("/opt/x lib"));
         },
         "-nologo -nodefaultlib:libc -nodefaultlib:libcmt -force:_a -libpath:/opt/x lib"},
        {"output type", output, [](DialogDriver& d) { d.setSel(Dlg_LinkOutput::kItemOutputType, 1); }, "-nologo -dll"},
        {"base, entry, stack and version", output,
         [](DialogDriver& d) {
             d.setText(Dlg_LinkOutput::kItemBaseAddress, String("0x10000000"));
             d.setText(Dlg_LinkOutput::kItemEntryPoint, String("DllMain"));
             // Reserve and commit are two fields but one option, joined in this order as
             // "-stack:65536,4096". Major and minor version join in the same way to
             // "-version:2,5".
             d.setText(Dlg_LinkOutput::kItemStackReserve, String("65536"));
             d.setText(Dlg_LinkOutput::kItemStackCommit, String("4096"));
             d.setText(Dlg_LinkOutput::kItemVersionMajor, String("2"));
             d.setText(Dlg_LinkOutput::kItemVersionMinor, String("5"));
         },
         "-nologo -base:0x10000000 -entry:DllMain -stack:65536,4096 -version:2,5"},
    };
    for (const Case& c : cases) {
        makeTargets({{"nologo", ""}});
        SmartObject<DialogLayout> page = c.make(m_record.get());
        runPage(page.get(), [&](DialogDriver& dialog) {
            c.change(dialog);
            EXPECT_TRUE(dialog.ok());
        });
        EXPECT_EQ(writtenArguments(), c.arguments) << c.what;
        EXPECT_EQ(linkerArguments(m_twin.get()), "-nologo") << c.what << ": the twin keeps the shared set";
    }
}

// "Object/library modules:" joins the set's modules with "," in set order.
TEST_F(CppLinkerPagesTest, ModulesShowJoinedByCommas) {
    // The reverse of the "modules split at commas" case: three options without a name become one
    // text. The blank inside "my file.obj" is shown as it is, without quotes.
    makeTargets({{"", "kernel32.lib"}, {"", "user32.lib"}, {"", "my file.obj"}});
    SmartObject<Dlg_LinkGeneral> page = makeObject<Dlg_LinkGeneral>(m_record.get());
    runPage(page.get(), [](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(Dlg_LinkGeneral::kItemModules)), "kernel32.lib,user32.lib,my file.obj");
        dialog.cancel();
    });
}

// Each "..." button browses for the field before it; the chosen folder
// reaches the record only on OK, and a cancelled chooser changes nothing.
TEST_F(CppLinkerPagesTest, FolderButtonsServeTheFieldBeforeThem) {
    makeTargets({});
    SmartObject<Dlg_DevGeneral> page = makeObject<Dlg_DevGeneral>(m_record.get());
    runPage(page.get(), [&](DialogDriver& dialog) {
        dialog.setText(Dlg_DevGeneral::kItemOutputLibDir, String("lib/old"));
        // An empty answer stands for a cancelled chooser. The field was given a text first, so
        // that both keeping it here and finding it in the log below mean something.
        Script::get().answerFolderDialog(String(""));
        EXPECT_TRUE(dialog.press(7));
        EXPECT_EQ(text(dialog.getText(Dlg_DevGeneral::kItemOutputLibDir)), "lib/old");
        for (int button : {4, 7, 10, 13}) {
            Script::get().answerFolderDialog(String("/chosen/") + String::valueOf(button));
            EXPECT_TRUE(dialog.press(button));
            // The field has the item number just before its button: pressing 7 fills item 6. The
            // path carries the button's number, so a folder landing in a neighbouring field would
            // be noticed.
            EXPECT_EQ(text(dialog.getText(button - 1)), "/chosen/" + std::to_string(button));
        }
        EXPECT_EQ(text(m_record->m_strOutputLibDir), "") << "not before OK";
        EXPECT_TRUE(dialog.ok());
    });
    // The script's log shows that the chooser was opened on the field's current text, which no
    // other check here can see.
    EXPECT_NE(Script::get().getLog().find("lib/old"), std::string::npos) << "preset: " << Script::get().getLog();
    EXPECT_EQ(text(m_record->m_strOutputDir), "/chosen/4");
    EXPECT_EQ(text(m_record->m_strOutputLibDir), "/chosen/7");
    EXPECT_EQ(text(m_record->m_strIntermediateDir), "/chosen/10");
    EXPECT_EQ(text(m_record->m_strIncludePath), "/chosen/13");
    // Five folder answers were queued, one cancelled and four chosen. None may be left, or some
    // button did not open its chooser.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

// The folders typed on "General" reach the target's properties, on the
// target alone, creating those it lacks; a target without a "LINK32" set
// shows and keeps its folders as well.
TEST_F(CppLinkerPagesTest, GeneralPageFoldersReachTheTargetsProperties) {
    for (bool withLinkSet : {true, false}) {
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        SmartObject<BuildTarget> twin = makeObject<BuildTarget>();
        // The twin gets the same contents as the target, so it can show whether saving changed
        // something the two nodes have in common.
        for (BuildTarget* node : {target.get(), twin.get()}) {
            SmartObject<BuildProperty> out = makeObject<BuildProperty>(String("Output_Dir"), String("Debug"));
            node->addProperty(out.get());
            if (withLinkSet) addSet<BuildLinkParams>(node, "LINK32", {{"nologo", ""}});
        }
        SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
        // In the second round the target has no "LINK32" set for setOf to find. Loading must cope
        // with that, since the folders are read from the properties by the next call.
        record->load(setOf(target.get(), "LINK32"), kCompilerTypeMicrosoft);
        record->loadDirectories(target.get());
        SmartObject<Dlg_DevGeneral> page = makeObject<Dlg_DevGeneral>(record.get());
        runPage(page.get(), [](DialogDriver& dialog) {
            EXPECT_EQ(text(dialog.getText(Dlg_DevGeneral::kItemOutputDir)), "Debug");
            dialog.setText(Dlg_DevGeneral::kItemOutputDir, String("bin"));
            dialog.setText(Dlg_DevGeneral::kItemIntermediateDir, String("obj"));
            EXPECT_TRUE(dialog.ok());
        });
        // OK stopped at the record. This separate step moves the folders into the target's
        // properties, so it has to follow the dialog.
        record->saveDirectories(target.get());
        const char* what = withLinkSet ? "with LINK32" : "without LINK32";
        EXPECT_EQ(text(target->getPropertyValue(String("Output_Dir"))), "bin") << what;
        EXPECT_EQ(text(target->getPropertyValue(String("Intermediate_Dir"))), "obj") << what << ": created";
        // Looking for the index tells a missing property from one that exists with an empty value;
        // -1 means it is not there.
        EXPECT_EQ(target->indexOfProperty(String("OutputLib_Dir"), false), -1) << what << ": empty, not created";
        EXPECT_EQ(text(twin->getPropertyValue(String("Output_Dir"))), "Debug") << what << ": the twin keeps it";
        EXPECT_EQ(twin->indexOfProperty(String("Intermediate_Dir"), false), -1) << what;
    }
}

TEST_F(CppLinkerPagesTest, PagesLayOutWithoutOverlap) {
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    expectNoOverlap(makeObject<Dlg_DevGeneral>(record.get()).get());
    expectNoOverlap(makeObject<Dlg_LinkGeneral>(record.get()).get());
    expectNoOverlap(makeObject<Dlg_LinkInput>(record.get()).get());
    // Each triple names a frame and the first and last item allowed to lie inside it: 13 to 16 are
    // the stack fields, 18 to 21 the version fields. Adding items to the page shifts these
    // numbers.
    expectNoOverlap(makeObject<Dlg_LinkOutput>(record.get()).get(),
                    {{Dlg_LinkOutput::kItemStackFrame, 13, 16}, {Dlg_LinkOutput::kItemVersionFrame, 18, 21}});
}

}  // namespace

}  // namespace CppLinkerPagesTestLocal
