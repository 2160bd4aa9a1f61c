// The option records between a target's option sets and the option pages:
// what each record takes, what it writes back and in which order, and that
// opening the options and confirming them changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "BuildTestSupport.h"
#include "build/CppOptionRecord.h"
#include "build/ToolOptionRecords.h"

namespace OptionRecordsTestLocal {

namespace {

// A vector of pairs and not a map, because the order of options counts and a name may come twice,
// as with two D options. An option without a value has an empty second string, and a bare input
// file has an empty name.
typedef std::vector<std::pair<const char*, const char*>> Options;

// The set is a "CPP" set whichever record is under test; the link, resource and MIDL tests use it
// too, since the records are handed it as plain BuildParams.
SmartObject<BuildParams> makeOptions(const Options& options) {
    SmartObject<BuildParams> set(makeObject<BuildCppParams>(String("CPP")).get());
    for (const auto& [name, value] : options) set->addParam(String(name), String(value));
    return set;
}

// A set of the base class with no options in it, so whatever a test finds there afterwards was put
// in by the call under test.
SmartObject<BuildParams> emptySet() { return SmartObject<BuildParams>(makeObject<BuildParams>(String("X")).get()); }

// "name=value" of each option, sorted: the same options in any order.
std::vector<std::string> sortedOptions(const BuildParams* set) {
    std::vector<std::string> out;
    for (int i = 0; i < set->size(); ++i)
        out.push_back(text(set->getParam(i)->m_name) + "=" + text(set->getParam(i)->m_value));
    std::sort(out.begin(), out.end());
    return out;
}

// Loads a set into a new record, writes that record to an empty set and returns the result as
// text. The extra arguments are a pack because the records differ: MidlOptionRecord::load takes
// the set alone, while the others also take a tool type. A test that gives the wrong type would
// exercise other rules for the same names.
template <class Record, class... Load>
std::string reopened(const BuildParams* set, Load... load) {
    SmartObject<Record> record = makeObject<Record>();
    record->load(set, load...);
    SmartObject<BuildParams> written = emptySet();
    record->writeTo(written.get());
    return optionList(written.get());
}

std::string cppWritten(const Options& options, int32_t type = kCompilerTypeMicrosoft) {
    // The temporary set lives until the end of the full expression, so the raw pointer stays valid
    // for the whole call.
    return reopened<CppOptionRecord>(makeOptions(options).get(), type);
}

class OptionRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuildTestClasses(); }
};

TEST_F(OptionRecordsTest, CompilerOptionsLoadIntoFields) {
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    // The fields hold positions in lists of choices, not the digits of the switch: Zp4 gives
    // alignment 2 and O2 gives optimization 3. Only Ob2 happens to match its number.
    record->load(makeOptions({{"FAs", ""}, {"MDd", ""}, {"Zp4", ""}, {"O2", ""}, {"Ob2", ""}}).get(), 0);
    EXPECT_EQ(record->m_listingType, 3);
    EXPECT_EQ(record->m_runtimeLibrary, 6);
    EXPECT_EQ(record->m_structAlignment, 2);
    EXPECT_EQ(record->m_optimization, 3);
    EXPECT_EQ(record->m_inlineExpansion, 2);
    // Empty custom text shows that each of the five options found a field; one that had not would
    // appear here.
    EXPECT_EQ(text(record->m_strCustomOptions), "");

    SmartObject<CppOptionRecord> lists = makeObject<CppOptionRecord>();
    // Repeated options of one name are gathered into a single field with commas between them. Yu
    // fills two fields: it selects the header mode, and its value becomes the through header.
    lists->load(makeOptions({{"D", "WIN32"}, {"D", "_DEBUG"}, {"I", "inc"}, {"Yu", "stdafx.h"}}).get(), 0);
    EXPECT_EQ(text(lists->m_strDefines), "WIN32,_DEBUG");
    EXPECT_EQ(text(lists->m_strIncludeDirs), "inc");
    EXPECT_EQ(lists->m_pchMode, 2);
    EXPECT_EQ(text(lists->m_strPchThroughHeader), "stdafx.h");
}

// Each case: the options of a set and what the record writes back.
TEST_F(OptionRecordsTest, CompilerOptionsWriteBackInTheirOrder) {
    struct Case {
        const char* name;
        Options options;
        const char* written;
    };
    // The expected text is in the record's order, not the set's: the first case lists FAs before
    // Zp4, yet Zp4 is written first. Options equal to a default vanish, so W1 and Zp8 give
    // nothing, while W0 and Zp3, which no field holds, come back unchanged. FD without a value is
    // written only beside debug information. PAIR=f(1,2) must not be split, although the defines
    // field separates its entries with commas.
    const Case cases[] = {
        {"write-rule order", {{"FAs", ""}, {"MDd", ""}, {"Zp4", ""}, {"O2", ""}, {"Ob2", ""}}, "Zp4; FAs; MDd; O2; Ob2"},
        {"defaults write nothing", {{"GB", ""}, {"Gd", ""}, {"W1", ""}, {"Zp8", ""}}, ""},
        {"inline 1", {{"Ob1", ""}}, "Ob1"},
        {"custom text last",
         {{"W0", ""}, {"Ob0", ""}, {"nologo", ""}, {"Zm200", ""}, {"GZ", ""}, {"EHsc", ""}},
         "nologo; W0; Ob0; Zm200; GZ; EHsc"},
        {"two defines", {{"D", "WIN32"}, {"D", "_DEBUG"}}, "D=WIN32; D=_DEBUG"},
        {"custom flags alone ask for the custom mode", {{"Ox", ""}, {"Oa", ""}}, "Oa; Ox"},
        {"custom flags beside a mode stay as written", {{"Ox", ""}, {"O1", ""}, {"Oa", ""}}, "O1; Ox; Oa"},
        {"FD with debug information", {{"FD", ""}, {"Zi", ""}}, "Zi; FD"},
        {"FD without debug information", {{"FD", ""}}, ""},
        {"level 5 and precompiled header", {{"W5", ""}, {"Yc", ""}}, "W5; Yc"},
        {"object and debug file names stay", {{"Fo", "x.obj"}, {"Fd", "x.pdb"}, {"Fo", ""}}, "Fo=x.obj; Fd=x.pdb; Fo"},
        {"a define holding a comma stays whole", {{"D", "PAIR=f(1,2)"}}, "D=PAIR=f(1,2)"},
        {"unknown lengths and letters", {{"Zp3", ""}, {"MXd", ""}, {"M", ""}, {"vd1", ""}}, "Zp3; MXd; M; vd1"},
        {"construction displacements", {{"vd0", ""}}, "vd0"},
        {"listing and browse files", {{"FR", "b.sbr"}, {"Fa", "x.asm"}, {"FAcs", ""}}, "FR=b.sbr; Fa=x.asm; FAcs"},
    };
    // The case name is printed on failure, since the loop gives every case the same source line.
    for (const Case& c : cases) EXPECT_EQ(cppWritten(c.options), c.written) << c.name;
}

TEST_F(OptionRecordsTest, GnuSwitchesStayInTheCustomText) {
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    // With the GNU type, O2 is not read as the optimization choice it is for the other type. D
    // alone goes to a field here; the rest becomes custom text, each with a dash in front and in
    // the order of the set.
    record->load(makeOptions({{"O2", ""}, {"g", ""}, {"D", "X"}, {"Wall", ""}}).get(), kCompilerTypeGnu);
    EXPECT_EQ(text(record->m_strCustomOptions), "-O2 -g -Wall");
    EXPECT_EQ(text(record->m_strDefines), "X");
    EXPECT_EQ(cppWritten({{"O2", ""}, {"g", ""}, {"Wall", ""}}, kCompilerTypeGnu), "O2; g; Wall");
}

TEST_F(OptionRecordsTest, CustomTextReadsOptionsValuesAndBareInputs) {
    struct Case {
        const char* text;
        const char* options;
    };
    // A bare word after a switch becomes that switch's value, so "-Zm200 x.obj" reads as one
    // option. An empty pair of quotes closes the switch without a value, which leaves x.obj as an
    // input with an empty name. Within quotes a doubled quote stands for one, so "SAY=""hi
    // there""" gives SAY="hi there". Quotes straight after the dash enclose the name itself. A
    // lone dash is an input and takes no value, which is why "- x" gives two inputs.
    const Case cases[] = {
        {"x.obj -Zm200 -Fe app.exe", "=x.obj; Zm200; Fe=app.exe"},
        {"-Zm200 x.obj", "Zm200=x.obj"},
        {"-Zm200 \"\" x.obj", "Zm200; =x.obj"},
        {"-Fe app.exe extra.lib", "Fe=app.exe; =extra.lib"},
        {"/D\"WIN32\" -I \"C:\\Program Files\\x\"", "D=WIN32; I=C:\\Program Files\\x"},
        {"-D \"SAY=\"\"hi there\"\"\"", "D=SAY=\"hi there\""},
        {"-o \"/tmp/out dir/x.o\" -x", "o=/tmp/out dir/x.o; x"},
        {"-\"odd name\" value", "odd name=value"},
        {"- x", "=-; =x"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        // A new set for each case, as options left from the case before would show up in the
        // comparison.
        SmartObject<BuildParams> set = emptySet();
        addCustomOptions(set.get(), String(c.text));
        EXPECT_EQ(optionList(set.get()), c.options) << c.text;
    }
}

TEST_F(OptionRecordsTest, CustomTextQuotesWhatItCouldNotReadBack) {
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    record->load(makeOptions({{"W0", ""}, {"Ob0", ""}, {"Zm200", ""}, {"GZ", ""}, {"EHsc", ""}}).get(), 0);
    // These switches are here because no field has a choice for them. The custom text is what
    // keeps them from being lost when the record is written back.
    EXPECT_EQ(text(record->m_strCustomOptions), "-W0 -Ob0 -Zm200 -GZ -EHsc");

    // Each entry needs a different treatment to survive as text. A blank needs quotes, a quote is
    // doubled, and a value or input that starts with a slash or dash is quoted so that it is not
    // taken for a switch. The valueless Zm200 is followed by an empty pair of quotes, or y.obj
    // would become its value; x.obj needs none, because Fe already has one.
    SmartObject<BuildParams> odd = makeOptions(
        {{"Fe", "a b.exe"}, {"", "x.obj"}, {"Zm200", ""}, {"", "y.obj"}, {"o", "/tmp/x"}, {"D", "A\"B"}, {"", "-z"}, {"sub sys", "w"}});
    EXPECT_EQ(text(joinOptions(odd->m_params, '-', ' ')),
              "-Fe \"a b.exe\" x.obj -Zm200 \"\" y.obj -o \"/tmp/x\" -D \"A\"\"B\" \"-z\" -\"sub sys\" w");
    SmartObject<BuildParams> back = emptySet();
    // Joining and reading must undo each other. A change to the quoting in joinOptions therefore
    // needs the matching change in addCustomOptions.
    addCustomOptions(back.get(), joinOptions(odd->m_params, '-', ' '));
    EXPECT_EQ(optionList(back.get()), optionList(odd.get()));
}

TEST_F(OptionRecordsTest, CustomTextChangesNoSharedOption) {
    // Both sets hold an option named Fe, but only the second is given a value. Were app.exe stored
    // in an option object that both sets use, the first would read Fe=app.exe as well.
    SmartObject<BuildParams> other = makeOptions({{"Fe", ""}});
    SmartObject<BuildParams> set = emptySet();
    addCustomOptions(set.get(), String("-Fe app.exe"));
    EXPECT_EQ(optionList(other.get()), "Fe");
    EXPECT_EQ(optionList(set.get()), "Fe=app.exe");
}

// Opening and confirming: the record writes back the same options, in
// any order, for every option that the records know and for values with
// blanks, quotes and leading switch characters in the custom text.
TEST_F(OptionRecordsTest, CompilerRoundTripKeepsEveryOption) {
    // The values are chosen to strain the custom text: "-odd name" looks like a switch and holds a
    // blank, and "\"quoted\" out.obj" starts with a quote. Options equal to a default are left
    // out, because the record does not write those back.
    const Options all = {
        {"nologo", ""},  {"c", ""},        {"u", ""},          {"X", ""},         {"vd0", ""},     {"W4", ""},
        {"WX", ""},      {"G6", ""},       {"Gz", ""},         {"GX", ""},        {"GR", ""},      {"Gy", ""},
        {"Gf", ""},      {"Gm", ""},       {"Gi", ""},         {"Zp16", ""},      {"ZI", ""},      {"Za", ""},
        {"FAsc", ""},    {"FR", "a b.sbr"}, {"FD", "deps"},    {"Fp", "x y.pch"}, {"Fa", "l.asm"}, {"Fm", "m.map"},
        {"Yu", "std afx.h"}, {"MTd", ""},  {"Ow", ""},         {"Og", ""},        {"Oi", ""},      {"Op", ""},
        {"Os", ""},      {"Ot", ""},       {"Oy", ""},         {"Ob1", ""},       {"D", "A=\"q\""}, {"D", "B"},
        {"U", "C"},      {"I", "/usr/my include"}, {"Fe", "-odd name"}, {"Zm200", ""}, {"", "x.obj"},
        {"EHsc", ""},    {"Fo", "\"quoted\" out.obj"}};
    SmartObject<BuildParams> original = makeOptions(all);
    SmartObject<CppOptionRecord> record = makeObject<CppOptionRecord>();
    record->load(original.get(), 0);
    SmartObject<BuildParams> written = emptySet();
    record->writeTo(written.get());
    // Sorted lists are compared because the record writes in its own order, which differs from the
    // order above.
    EXPECT_EQ(sortedOptions(written.get()), sortedOptions(original.get()));
    // The order settles after one pass: what the record wrote is loaded and written again and must
    // now match exactly, order included.
    EXPECT_EQ(reopened<CppOptionRecord>(written.get(), 0), optionList(written.get()));
}

TEST_F(OptionRecordsTest, LinkOptionsLoadAndWriteBack) {
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    // The stack value is split at its comma, 1048576 to reserve and 4096 to commit. The
    // incremental option turns from its "yes" into a truth value.
    record->load(makeOptions({{"debug", ""}, {"incremental", "yes"}, {"stack", "1048576,4096"}}).get(), 0);
    EXPECT_TRUE(record->m_debug);
    EXPECT_TRUE(record->m_incremental);
    EXPECT_EQ(text(record->m_strStackReserve), "1048576");
    EXPECT_EQ(text(record->m_strStackCommit), "4096");

    struct Case {
        const char* name;
        Options options;
        const char* written;
    };
    // A field takes an option only if it can hold the value exactly. So incremental=no, debug=full
    // and machine=I386 are kept as written instead of being turned into a flag or a default. A
    // nodefaultlib without a value covers every library, and the one naming libc beside it is
    // dropped. Input files lose their place among the options and follow the out option, but keep
    // their order among themselves.
    const Case cases[] = {
        {"incremental no stays as written",
         {{"debug", ""}, {"incremental", "no"}, {"stack", "1048576,4096"}},
         "debug; stack=1048576,4096; incremental=no"},
        {"single numbers", {{"stack", "65536"}, {"version", "4"}}, "stack=65536; version=4"},
        {"defaults write nothing", {{"machine", "x86"}, {"subsystem", "console"}}, ""},
        {"subsystem windows", {{"subsystem", "windows"}}, "subsystem=windows"},
        {"values the lists lack stay", {{"machine", "I386"}, {"subsystem", "windows,4.0"}},
         "machine=I386; subsystem=windows,4.0"},
        {"out ignores case; modules after it", {{"", "a.lib"}, {"OUT", "x.exe"}, {"", "b.obj"}},
         "out=x.exe; =a.lib; =b.obj"},
        {"input and output", {{"nodefaultlib", "libc"}, {"libpath", "lib dir"}, {"dll", ""}, {"force", "_x"},
                              {"base", "0x400000"}, {"entry", "main"}, {"nologo", ""}, {"map", ""}},
         "nologo; map; nodefaultlib=libc; force=_x; libpath=lib dir; dll; base=0x400000; entry=main"},
        {"ignore all", {{"nodefaultlib", ""}, {"nodefaultlib", "libc"}}, "nodefaultlib"},
        {"unknown", {{"opt", "ref"}, {"pdb", "none"}, {"debug", "full"}}, "opt=ref; pdb=none; debug=full"},
    };
    for (const Case& c : cases) EXPECT_EQ(reopened<LinkOptionRecord>(makeOptions(c.options).get(), 0), c.written) << c.name;
}

TEST_F(OptionRecordsTest, GnuLinkTakesOutputAndModulesOnly) {
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    // The nameless "-lgdi32" is a module although it starts with a dash: the empty name decides,
    // not the text. In the custom text L and its value are separated by a blank, the form that the
    // text reader takes as one option.
    record->load(makeOptions({{"out", "app.exe"}, {"", "-lgdi32"}, {"debug", ""}, {"L", "lib"}}).get(), 1);
    EXPECT_EQ(text(record->m_strOutFile), "app.exe");
    EXPECT_EQ(text(record->m_strModules), "-lgdi32");
    EXPECT_EQ(text(record->m_strCustomOptions), "-debug -L lib");
}

// A folder typed for a missing property creates it; an empty one does not.
TEST_F(OptionRecordsTest, LinkDirectoriesKeepWhatIsTyped) {
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    SmartObject<BuildProperty> out = makeObject<BuildProperty>(String("Output_Dir"), String("Debug"));
    target->addProperty(out.get());
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    record->loadDirectories(target.get());
    EXPECT_EQ(text(record->m_strOutputDir), "Debug");
    // One save covers three cases: a folder changed from Debug to Bin, one typed where the target
    // had no property, and the library folder left empty, for which no line may appear.
    record->m_strOutputDir = "Bin";
    record->m_strIntermediateDir = "Obj";
    record->saveDirectories(target.get());
    EXPECT_EQ(text(target->getPropertyValue(String("Output_Dir"))), "Bin");
    EXPECT_EQ(text(target->getPropertyValue(String("Intermediate_Dir"))), "Obj");
    EXPECT_EQ(target->indexOfProperty(String("OutputLib_Dir"), false), -1);
    EXPECT_EQ(text(out->m_value), "Debug");  // the shared line stays for other nodes
}

TEST_F(OptionRecordsTest, LinkRoundTripKeepsEveryOption) {
    // Again no value equals a default, as machine=x86 or subsystem=console would not be written.
    // Both parts of stack and version are given, so the split at the comma and the joining are
    // tested too.
    const Options all = {{"nologo", ""},       {"debug", ""},        {"incremental", "yes"}, {"profile", ""},
                         {"map", ""},          {"out", "my app.exe"}, {"", "a b.obj"},       {"", "k.lib"},
                         {"nodefaultlib", "libc"}, {"force", "_sym"}, {"libpath", "/opt/x y"}, {"vxd", ""},
                         {"machine", "arm"},   {"subsystem", "posix"}, {"base", "0x1000"},   {"entry", "start"},
                         {"stack", "1,2"},     {"version", "3,4"},   {"opt", "\"q\" w"},     {"delay", ""}};
    SmartObject<BuildParams> original = makeOptions(all);
    SmartObject<LinkOptionRecord> record = makeObject<LinkOptionRecord>();
    record->load(original.get(), 0);
    SmartObject<BuildParams> written = emptySet();
    record->writeTo(written.get());
    EXPECT_EQ(sortedOptions(written.get()), sortedOptions(original.get()));
}

TEST_F(OptionRecordsTest, ResourceLanguageAndGnuNames) {
    SmartObject<ResourceOptionRecord> german = makeObject<ResourceOptionRecord>();
    german->load(makeOptions({{"l", "0x407"}}).get(), 0);
    // The record keeps a position in the language table, and the identifier 0x407 is looked up
    // there. Reordering the table would change what a stored position means.
    EXPECT_EQ(german->m_language, 2);
    EXPECT_STREQ(resourceLanguage(german->m_language).name, "German");

    struct Case {
        const char* name;
        Options options;
        int32_t type;
        const char* written;
    };
    // A language is written even when the set names none, as 0x409. The value is read as
    // hexadecimal with or without its prefix, so 40c comes back as 0x40c, and one outside the
    // table, 0x411, is kept. With type 1 the option is called -language, where the dash is part of
    // the name, and both spellings of the include folder option are written as -include-dir.
    // Undefine all also differs: u for type 0, a -preprocessor-arg of -undef for type 1.
    const Case cases[] = {
        {"German", {{"l", "0x407"}}, 0, "l=0x407"},
        {"without a language", {{"d", "X"}}, 0, "l=0x409; D=X"},
        {"flags and lists", {{"x", ""}, {"I", "res"}, {"v", ""}, {"U", "Y"}, {"n", ""}, {"w", ""}}, 0,
         "v; n; w; x; l=0x409; U=Y; I=res"},
        {"language without prefix", {{"l", "40c"}}, 0, "l=0x40c"},
        {"a language the table lacks stays", {{"l", "0x411"}}, 0, "l=0x411"},
        {"unknown names stay", {{"fo", "x.res"}, {"r", ""}}, 0, "l=0x409; fo=x.res; r"},
        {"GNU", {{"-include_dir", "res"}, {"-language", "0x407"}, {"D", "X"}, {"v", ""}, {"O", "coff"}}, 1,
         "v; -language=0x407; D=X; -include-dir=res; O=coff"},
        {"GNU include folders as windres names them", {{"-include-dir", "a"}, {"-include_dir", "b"}}, 1,
         "-language=0x409; -include-dir=a; -include-dir=b"},
        {"GNU drops Microsoft flags", {{"I", "res"}, {"n", ""}}, 1, "-language=0x409; I=res; n"},
        {"undefine all", {{"u", ""}, {"U", "Y"}}, 0, "u; l=0x409; U=Y"},
        {"GNU undefine all", {{"-preprocessor-arg", "-undef"}}, 1, "-preprocessor-arg=-undef; -language=0x409"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reopened<ResourceOptionRecord>(makeOptions(c.options).get(), c.type), c.written) << c.name;
}

TEST_F(OptionRecordsTest, MidlOptionsWriteBackWhatTheyRead) {
    struct Case {
        const char* name;
        Options options;
        const char* written;
    };
    // The default environment is written only when the set named it, so a confirmed page neither
    // adds nor removes env=win32. A known environment is matched without regard to case and
    // written in lower case, PowerMac as powermac; win64 is unknown and stays. Spellings are kept
    // too: h and header are both accepted, and each comes back under the name it was read with.
    const Case cases[] = {
        {"switches", {{"mktyplib203", ""}, {"nologo", ""}, {"Oicf", ""}, {"no_def_idir", ""}},
         "nologo; Oicf; mktyplib203; no_def_idir"},
        {"Oif keeps its name", {{"Oif", ""}}, "Oif"},
        {"unknown names stay", {{"win32", ""}, {"char", "signed"}, {"Os", ""}, {"env", "win64"}},
         "win32; char=signed; Os; env=win64"},
        {"environment and undefine all", {{"D", "X"}, {"env", "PowerMac"}, {"u", ""}}, "u; env=powermac; D=X"},
        {"a named default environment stays", {{"env", "win32"}}, "env=win32"},
        {"files and lists", {{"tlb", "x.tlb"}, {"h", "x.h"}, {"D", "_DEBUG"}, {"I", "idl"}, {"iid", "x_i.c"}},
         "D=_DEBUG; I=idl; h=x.h; iid=x_i.c; tlb=x.tlb"},
        {"header by its long name", {{"header", "x.h"}}, "header=x.h"},
    };
    for (const Case& c : cases) EXPECT_EQ(reopened<MidlOptionRecord>(makeOptions(c.options).get()), c.written) << c.name;
}

// What the Resources and MIDL pages set reaches the option set.
TEST_F(OptionRecordsTest, UndefineAllAndEnvironmentWriteSwitches) {
    // No set is loaded here: the fields are assigned directly, so the output rests on them and on
    // the record's defaults alone. That is where l=0x409 comes from.
    SmartObject<ResourceOptionRecord> resources = makeObject<ResourceOptionRecord>();
    resources->m_undefineAll = true;
    SmartObject<BuildParams> written = emptySet();
    resources->writeTo(written.get());
    EXPECT_EQ(optionList(written.get()), "u; l=0x409");

    SmartObject<MidlOptionRecord> midl = makeObject<MidlOptionRecord>();
    midl->m_undefineAll = true;
    midl->m_environment = 1;
    // Each write gets a new set, so that the text shows the result of that write only.
    written = emptySet();
    midl->writeTo(written.get());
    EXPECT_EQ(optionList(written.get()), "u; env=powermac");
    midl->m_environment = 0;
    midl->m_undefineAll = false;
    written = emptySet();
    midl->writeTo(written.get());
    EXPECT_EQ(optionList(written.get()), "") << "the default environment adds nothing to a set without one";
}

TEST_F(OptionRecordsTest, ValueListsHoldTheirNames) {
    // These checks fix the positions as well as the spelling, with the default machine, x86, at 0.
    // The search is case-sensitive: "X86" is not found and gives -1.
    EXPECT_STREQ(linkMachineName(0), "x86");
    EXPECT_STREQ(linkMachineName(15), "thumb");
    EXPECT_STREQ(linkSubsystemName(8), "efi_runtime_driver");
    EXPECT_EQ(indexOfLinkSubsystem(String("windows")), 3);
    EXPECT_EQ(indexOfLinkMachine(String("X86")), -1);
    EXPECT_EQ(resourceLanguage(4).identifier, 0x40A);
}

}  // namespace

}  // namespace OptionRecordsTestLocal
