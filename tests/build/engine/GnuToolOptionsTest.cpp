// The GNU template sets given to the programs that run them here: the
// compiler drivers known by name, the link sets in the driver's terms, ld
// options passed through whole, and windres's define switch. Then the
// preset itself, with its own program names, builds every template's
// release target into the Windows file of its kind, a resource script
// included, as `file` and MinGW's objdump and nm read them.
#include "BuildEngineTestSupport.h"

#include <filesystem>

#include "RunProgram.h"
#include "build/engine/BuildTreeActions.h"
#include "build/engine/GnuToolOptions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"

namespace GnuToolOptionsTestLocal {

namespace {

// Renders a set as one line of switches for comparison with a literal. With the quote set to '\0'
// the values come out bare, as in -D _DEBUG, where the build's own command lines further down show
// -D "NDEBUG".
std::string written(const BuildParams* set, char separator = ' ') {
    SwitchWriter writer(set);
    writer.m_separator = separator;
    writer.m_quote = '\0';
    StringBuffer out(64);
    writer.writeAll(out);
    return text(out.toString());
}

TEST(GnuToolOptionsTest, CompilerDriversByName) {
    struct Case {
        const char* program;
        // True for a program that takes the driver's terms, false for a linker or archiver that is
        // run by itself.
        bool driver;
    };
    // The name may carry a folder, a target prefix, a number at the end, .exe or arguments after
    // it. The false rows show why a search for "gcc" is not enough: gcc-ar and
    // i686-w64-mingw32-gcc-ar-12 contain it but are archivers. An empty name is no driver.
    const Case cases[] = {
        {"gcc", true},
        {"i686-w64-mingw32-gcc", true},
        {"/usr/bin/x86_64-w64-mingw32-g++", true},
        {"i686-w64-mingw32-gcc-12", true},
        {"gcc.exe", true},
        {"gcc -m32", true},
        {"clang++", true},
        {"c++", true},
        {"i686-w64-mingw32-ld", false},
        {"ld.exe", false},
        {"gcc-ar", false},
        {"i686-w64-mingw32-gcc-ar-12", false},
        {"link.exe -lib", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isCompilerDriver(String(c.program)), c.driver) << c.program;
}

// The link sets of the GNU templates, each option with the meaning it has
// for a bare ld, as the compiler driver takes them.
TEST(GnuToolOptionsTest, TemplateLinkSetsInTheDriversTerms) {
    registerBuildTestClasses();
    SmartObject<SettingsCppCompiler> settings = makeObject<SettingsCppCompiler>();
    settings->addDefaultCompilers();
    settings->addDefaultTargets();
    settings->addDefaultProjects();
    struct Case {
        // Position among the settings' projects, so these rows depend on the order in which
        // addDefaultProjects adds the templates.
        int templ;
        const char* configuration;
        const char* ld;      // the set as written for a bare ld
        const char* driver;  // the same set for a compiler driver
    };
    // In the first row the option and its value fuse into -Wl,--subsystem,windows, the start file
    // crt2.o goes because a driver links its own, and the libraries stay as they are. In the
    // second row the bare -dll also turns into -shared, the driver's word for a DLL.
    const Case cases[] = {
        {0, "GNU Win32 Debug", "--subsystem windows /mingw/lib/crt2.o -lmingw32 -lgcc",
         "-Wl,--subsystem,windows -lmingw32 -lgcc"},
        {1, "GNU Win32 Release", "--subsystem windows /mingw/lib/crt2.o -lmingw32 -lgcc -dll",
         "-Wl,--subsystem,windows -lmingw32 -lgcc -shared"},
    };
    for (const Case& c : cases) {
        BuildTarget* target = settings->getProject(c.templ)->findTarget(String(c.configuration));
        ASSERT_NE(target, nullptr) << c.configuration;
        // The cast is unchecked and relies on the property called LINK32 being a parameter set. A
        // null result passes through the cast unchanged and is caught by the assertion after it.
        auto* link = static_cast<BuildParams*>(target->getProperty(String("LINK32"), false));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(written(link), c.ld);
        SmartObject<BuildParams> adapted = adaptToLinkDriver(link);
        EXPECT_EQ(written(adapted.get()), c.driver);
        // The set is written a second time after the adaptation, so a change made in place would
        // show here. The adapted set has to be a separate object, because the same template can be
        // used again for a bare ld.
        EXPECT_EQ(written(link), c.ld) << "the template keeps its own set";
    }

    // A start file of any folder goes, a library or object of that name
    // elsewhere in the set does not.
    SmartObject<BuildParams> set = makeSet<BuildLinkParams, LinkParam>(
        "LINK32", 1, false,
        {{"", "/opt/mingw/lib/dllcrt2.o"}, {"", "crt1.o"}, {"", "mycrt2.o"}, {"-image-base", "0x10000000"},
         {"-stack", "0x100000,0x1000"}, {"L", "/opt/lib"}});
    // The match is on the whole file name, so dllcrt2.o and crt1.o go while mycrt2.o stays. Names
    // are held without their first dash, which is why -image-base is written as --image-base. The
    // stack value contains a comma, at which -Wl would split it, so the option and its value
    // travel behind an -Xlinker each. L is an option of the driver itself and needs no wrapping.
    EXPECT_EQ(written(adaptToLinkDriver(set.get()).get()),
              "mycrt2.o -Wl,--image-base,0x10000000 -Xlinker --stack -Xlinker 0x100000,0x1000 -L /opt/lib");
}

TEST(GnuToolOptionsTest, LinkerOptionsPassWhole) {
    struct Case {
        const char* option;
        const char* value;
        // One element for each argument of the command, so a value with a space, such as /a
        // b/x.lib, is seen to stay in one piece. A joined text could not show that.
        std::vector<std::string> arguments;
    };
    // The row with an empty value must give -Wl,--no-seh with no comma at the end, since a further
    // comma would hand ld an empty argument.
    const Case cases[] = {
        {"--subsystem", "windows", {"-Wl,--subsystem,windows"}},
        {"--no-seh", "", {"-Wl,--no-seh"}},
        {"--out-implib", "/a b/x.lib", {"-Wl,--out-implib,/a b/x.lib"}},
        {"--out-implib", "/a,b/x.lib", {"-Xlinker", "--out-implib", "-Xlinker", "/a,b/x.lib"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const String& argument : linkerPassThrough(String(c.option), String(c.value))) got.push_back(text(argument));
        EXPECT_EQ(got, c.arguments) << c.option << " " << c.value;
    }
}

TEST(GnuToolOptionsTest, WindresDefinesWithCapitalD) {
    registerBuildTestClasses();
    SmartObject<BuildParams> rsc =
        makeSet<BuildRcsParams, RcsParam>("RSC", 1, false, {{"-language", "0x409"}, {"d", "_DEBUG"}, {"D", "X=1"}});
    // The lower-case d comes out as D, an option that is already D stays, and -language gains the
    // dash that is not stored with the name. The order of the options is kept.
    EXPECT_EQ(written(adaptToWindres(rsc.get()).get()), "--language 0x409 -D _DEBUG -D X=1");
}

// A project copied from a template and read from its file, its sources
// beside the file, built with the preset as it is.
class MinGWPresetBuildTest : public BuildEngineTest {
public:
    // The base fixture is set up first because m_settings, used to choose the compiler, belongs to
    // it. The GNU preset is looked up by its type, not by a fixed position, and made current,
    // which is how the test reaches it through getCurrentCompiler.
    void SetUp() override {
        BuildEngineTest::SetUp();
        m_settings->setCurrentCompiler(m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu)));
        m_driver = makeObject<DirFileSetType>();
    }

    // The copy with the data file of its project file as parent, as the
    // file browser reads it.
    SmartObject<BuildProject> copyInto(const std::string& folder, int templ, const char* name) {
        // Order counts in this method: the project is saved first, then the folder is opened as a
        // file set, so that the project's own file can be found in it. Sources must therefore be
        // in the folder before the call as well.
        SmartObject<BuildProject> copy = copyTemplateProject(m_settings->getProject(templ), String(name));
        std::string file = folder + "/" + name + ".tavproj";
        // EXPECT and not ASSERT, since the fatal assertions of GoogleTest return without a value
        // and cannot stand in a function that returns one.
        EXPECT_TRUE(DataObject::saveObject(copy.get(), String(file.c_str())));
        // Held in a member so that the file set outlives this call, as the copy's m_parent is an
        // entry found in it. The next call replaces the set, so one copy is to be built before
        // another is made.
        m_folderSet = makeObject<RootFileSet>(String(folder.c_str()), static_cast<IFileSetActions*>(m_driver.get()));
        // The path counts from the root of the set and starts with a slash: for Viewer it is
        // /Viewer.tavproj, not the full path on disk.
        DataFile* data = m_folderSet->findFileByPath(String(("/" + std::string(name) + ".tavproj").c_str()));
        EXPECT_NE(data, nullptr);
        copy->m_parent = data;
        copy->m_fileName = String(file.c_str());
        return copy;
    }

    // Declared before m_folderSet, which is given a pointer to it. Members are destroyed in
    // reverse order, so the file set goes first.
    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_folderSet;
};

TEST_F(MinGWPresetBuildTest, ReleaseTargetsOfEveryTemplate) {
    CppCompilerObject* preset = m_settings->getCurrentCompiler();
    // These names are fixed points for what follows: the preset says gcc.exe, yet the log is
    // expected to show i686-w64-mingw32-gcc, so the build has to get from the one to the other
    // without a change to the preset.
    ASSERT_EQ(text(preset->m_strName), "MinGW Gcc");
    ASSERT_EQ(text(preset->m_strCompiler), "gcc.exe");
    struct Case {
        int templ;
        const char* name;
        const char* output;
        const char* kind;                    // the start of `file -b`
        std::vector<const char*> peerFinds;  // objdump -x for programs, nm for a library
    };
    // Each row asks for traces that only the right kind of output has. "] area" is an entry of the
    // DLL's export names as objdump lists them. " T _area" is nm's mark for a global function,
    // with the underscore that 32-bit Windows puts before C names.
    const Case cases[] = {
        {0, "Viewer", "Viewer.exe", "PE32 executable (GUI) Intel 80386", {".rsrc", "(Windows GUI)", "DLL Name: msvcrt.dll"}},
        {1, "Areas", "Areas.dll", "PE32 executable (DLL) (GUI) Intel 80386", {"] area", "(Windows GUI)"}},
        {2, "Sums", "Sums.lib", "current ar archive", {" T _area", " T _main"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each template gets a folder of its own, so the sources and results of one round do not
        // mix with those of another.
        std::string folder = m_dir / c.name;
        std::filesystem::create_directories(folder);
        // The function exists only under NDEBUG. If the release define did not reach the compiler,
        // area.o would hold no area, and the program's link or the search for the symbol would
        // fail.
        TempDir::write(folder + "/area.c", "#ifdef NDEBUG\nint area(int w, int h) { return w * h; }\n#endif\n");
        TempDir::write(folder + "/main.c", "#include <stdio.h>\nint area(int, int);\n"
                                           "int main(void) { printf(\"%d\\n\", area(6, 7)); return 0; }\n");
        // Guarded like area.c, so the string table is compiled only if NDEBUG reaches windres too.
        // Only the program template gets a resource script, which is also why the windres line is
        // looked for in that case alone.
        if (c.templ == 0) TempDir::write(folder + "/viewer.rc", "#ifdef NDEBUG\nSTRINGTABLE\nBEGIN\n 1 \"Viewer\"\nEND\n#endif\n");
        // The DLL is made from area.c alone. The file has to go before copyInto opens the folder.
        if (c.templ == 1) std::filesystem::remove(folder + "/main.c");
        SmartObject<BuildProject> copy = copyInto(folder, c.templ, c.name);
        BuildTarget* release = copy->findTarget(String("GNU Win32 Release"));
        ASSERT_NE(release, nullptr);
        // A new log root for each round, so that the line counts below concern this build and not
        // the ones before it.
        m_root = makeObject<LogItem>(String("build"));
        build(copy.get(), release);
        std::vector<std::string> all = lines();
        // Fatal, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(all.empty());
        // The summary closes the log, for instance "Viewer.exe - 0 error(s), 0 warning(s)", so a
        // single warning is enough to fail the round.
        EXPECT_EQ(all.back(), std::string(c.output) + " - 0 error(s), 0 warning(s)") << ::testing::PrintToString(all);
        // The filter of refused options runs in a real build too, and a template's own options
        // must pass it.
        EXPECT_EQ(linesStartingWith("Option refused: ").size(), 0u) << ::testing::PrintToString(all);
        // Exactly one such line is expected even for Viewer and Sums, which have two C files: the
        // sources go to the compiler in one command. The prefix also pins the order of the
        // options.
        EXPECT_EQ(linesStartingWith("i686-w64-mingw32-gcc -D \"WIN32\" -O2 -D \"NDEBUG\" -c").size(), 1u)
            << ::testing::PrintToString(all);
        if (c.templ == 0) {
            EXPECT_EQ(linesStartingWith("i686-w64-mingw32-windres --use-temp-file --language \"0x409\" -D \"NDEBUG\" -o ").size(), 1u)
                << ::testing::PrintToString(all);
        }
        std::string output = folder + "/Release/Gnu/" + c.output;
        std::string kind = runProgramOutput({"file", "-b", output});
        // rfind with position 0 can match only at the start, so this is a prefix test. What `file`
        // adds after the processor is left open.
        EXPECT_EQ(kind.rfind(c.kind, 0), 0u) << kind;
        std::string peer = c.templ == 2 ? runProgramOutput({"i686-w64-mingw32-nm", output})
                                        : runProgramOutput({"i686-w64-mingw32-objdump", "-x", output});
        // The whole dump is printed on failure, since the missing text alone would not tell what
        // the tool found instead.
        for (const char* found : c.peerFinds) EXPECT_NE(peer.find(found), std::string::npos) << found << "\n" << peer;
    }
}

}  // namespace

namespace {

// Options as the project file's reader makes them: "name" or "name=value"
// for a named option, "=value" for a nameless one.
SmartObject<BuildParams> optionSet(std::initializer_list<const char*> options) {
    SmartObject<BuildParams> set = makeObject<BuildCppParams>(String("CPP"));
    for (std::string option : options) {
        // Only the first equals sign divides, so "D=X=1" would give the name D and the value X=1.
        // The dash of a plain switch is not written, while a long option keeps one of its two:
        // "-subsystem=windows" stands for --subsystem windows.
        size_t equals = option.find('=');
        if (equals == std::string::npos)
            set->addParam(String(option.c_str()), String());
        else
            set->addParam(String(option.substr(0, equals).c_str()), String(option.substr(equals + 1).c_str()));
    }
    return set;
}

// A GNU project's words, each a nameless option as a .dsp line gives them.
SmartObject<BuildParams> wordSet(const std::vector<std::string>& words) {
    // The set is called CPP whichever tool it is meant for; the tool is a separate argument of
    // withoutRefusedOptions. An option and its value, such as -D and _DEBUG, start out here as two
    // unrelated entries.
    SmartObject<BuildParams> set = makeObject<BuildCppParams>(String("CPP"));
    for (const std::string& word : words) set->addParam(String(), String(word.c_str()));
    return set;
}

// The bar keeps the entries apart: "-Xclang -load | -Xclang P" is two refusals, each an option
// with its value, where a space alone would hide the border.
std::string joined(const std::vector<String>& texts) {
    std::string out;
    for (const String& t : texts) out += (out.empty() ? "" : " | ") + text(t);
    return out;
}

// The arguments a set becomes, as the GNU tools get them.
std::string toolWords(const BuildParams* set) {
    std::string out;
    for (int i = 0; i < set->size(); ++i) {
        const BuildParam* option = set->getParam(i);
        std::string name = text(option->m_name), value = text(option->m_value);
        // A named option D with the value _DEBUG and the two nameless words -D and _DEBUG both
        // give "-D | _DEBUG". That makes sets comparable before and after their words have been
        // paired. An empty value adds no word.
        out += (out.empty() ? "" : " | ") + (name.empty() ? value : "-" + name + (value.empty() ? "" : " | " + value));
    }
    return out;
}

const char* toolName(GnuTool tool) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a tool added later. The return at the end covers values outside the enumeration.
    switch (tool) {
        case GnuTool::kCompiler: return "compiler";
        case GnuTool::kLinker: return "link by the driver";
        case GnuTool::kBareLinker: return "bare ld";
        case GnuTool::kResourceCompiler: return "windres";
        case GnuTool::kLibrarian: return "ar";
    }
    return "";
}

// Spellings that ran a program, loaded code or wrote a file while a list
// of refused options was in place: each is refused whole, value and all.
TEST(GnuToolOptionsTest, SpellingsOfAliasesPrefixesAndPassThroughsAreRefused) {
    registerBuildTestClasses();
    struct Case {
        GnuTool tool;
        std::vector<std::string> words;
        // The refusals as joined() writes them: a space stands between an option and the value
        // refused with it, a bar between two refusals.
        const char* refused;
    };
    // GNU ld takes a long option shortened as far as it stays clear, so --outp means --output and
    // -Ma means -Map. A list of full names would miss these, as it would miss the same option
    // behind -Wl, -Xlinker or --for-linker. The tool matters as well: -Wl,--subsystem,windows is
    // refused for a compile and kept for a link.
    const Case cases[] = {
        {GnuTool::kCompiler, {"sh", "echo ran > F"}, "sh | echo ran > F"},
        {GnuTool::kCompiler, {"--plugin=evil.so"}, "--plugin=evil.so"},
        {GnuTool::kCompiler, {"-Wp,--plugin=evil.so"}, "-Wp,--plugin=evil.so"},
        {GnuTool::kCompiler, {"-Xpreprocessor", "--plugin=evil.so"}, "-Xpreprocessor --plugin=evil.so"},
        {GnuTool::kResourceCompiler, {"--preprocessor-a=--plugin=evil.so"}, "--preprocessor-a=--plugin=evil.so"},
        {GnuTool::kResourceCompiler, {"--preprocessor-arg", "--plugin=evil.so"}, "--preprocessor-arg --plugin=evil.so"},
        {GnuTool::kLinker, {"@resp"}, "@resp"},
        {GnuTool::kLinker, {"-Wl,--error-handling-script=S"}, "-Wl,--error-handling-script=S"},
        {GnuTool::kCompiler, {"-Xclang", "-load", "-Xclang", "P"}, "-Xclang -load | -Xclang P"},
        {GnuTool::kCompiler, {"-fpass-plugin=P"}, "-fpass-plugin=P"},
        {GnuTool::kLinker, {"-Wl,--outp=F"}, "-Wl,--outp=F"},
        {GnuTool::kLinker, {"-Wl,-Ma=F"}, "-Wl,-Ma=F"},
        {GnuTool::kLinker, {"-Wl,--dep=F"}, "-Wl,--dep=F"},
        {GnuTool::kLinker, {"--for-linker=--output=F"}, "--for-linker=--output=F"},
        {GnuTool::kLinker, {"--for-linker", "-Map=F"}, "--for-linker -Map=F"},
        {GnuTool::kLinker, {"-Xlinker", "--outp=F"}, "-Xlinker --outp=F"},
        {GnuTool::kLinker, {"-Xlinker", "-Ma=F"}, "-Xlinker -Ma=F"},
        {GnuTool::kCompiler, {"-time=F"}, "-time=F"},
        {GnuTool::kCompiler, {"-Wa,--M=F"}, "-Wa,--M=F"},
        {GnuTool::kCompiler, {"--for-assembler=--MD=F"}, "--for-assembler=--MD=F"},
        {GnuTool::kCompiler, {"--stack-usage", "--dumpdir", "DIR/"}, "--stack-usage | --dumpdir DIR/"},
        {GnuTool::kCompiler, {"--stack-usage", "--dumpbase", "DIR/victim"}, "--stack-usage | --dumpbase DIR/victim"},
        {GnuTool::kCompiler, {"-coverage"}, "-coverage"},
        {GnuTool::kCompiler, {"-fsave-optimization-record"}, "-fsave-optimization-record"},
        {GnuTool::kCompiler, {"--dump=a"}, "--dump=a"},
        {GnuTool::kCompiler, {"--write-dependencies"}, "--write-dependencies"},
        {GnuTool::kCompiler, {"--write-user-dependencies"}, "--write-user-dependencies"},
        {GnuTool::kCompiler, {"-ftime-trace"}, "-ftime-trace"},
        {GnuTool::kCompiler, {"-MJ", "F"}, "-MJ F"},
        {GnuTool::kBareLinker, {"-Map=F"}, "-Map=F"},
        {GnuTool::kBareLinker, {"-plugin", "P"}, "-plugin P"},
        {GnuTool::kBareLinker, {"--error-handling-script=S"}, "--error-handling-script=S"},
        // A response file wherever it stands, a value or a pass-through's part.
        {GnuTool::kCompiler, {"-D", "@resp"}, "-D @resp"},
        {GnuTool::kCompiler, {"-I@resp"}, "-I@resp"},
        {GnuTool::kLinker, {"-Wl,@resp"}, "-Wl,@resp"},
        {GnuTool::kLinker, {"-L", "@resp"}, "-L @resp"},
        {GnuTool::kResourceCompiler, {"--include-dir", "@resp"}, "--include-dir @resp"},
        {GnuTool::kLibrarian, {"@resp"}, "@resp"},
        {GnuTool::kLibrarian, {"--plugin", "evil.so"}, "--plugin evil.so"},
        {GnuTool::kLibrarian, {"evil.so", "notes.txt"}, "evil.so | notes.txt"},
        {GnuTool::kLinker, {"sh", "-c", "echo ran > F"}, "sh | -c | echo ran > F"},
        // Shortened, one letter off, or with a value it does not take.
        {GnuTool::kLinker, {"-Wl,--subsys,windows"}, "-Wl,--subsys,windows"},
        {GnuTool::kBareLinker, {"--subsystem=windows,--output=F"}, "--subsystem=windows,--output=F"},
        {GnuTool::kCompiler, {"-Wl,--subsystem,windows"}, "-Wl,--subsystem,windows"},
        {GnuTool::kCompiler, {"-fplugin=evil.so"}, "-fplugin=evil.so"},
        {GnuTool::kCompiler, {"-mllvm", "-O2"}, "-mllvm -O2"},
        {GnuTool::kCompiler, {"-o", "F"}, "-o F"},
        {GnuTool::kCompiler, {"-std=c99;touch"}, "-std=c99;touch"},
        // windres hands its values to its preprocessor in one command text.
        {GnuTool::kResourceCompiler, {"-D", "X -fplugin=evil.so"}, "-D X -fplugin=evil.so"},
        {GnuTool::kResourceCompiler, {"-DX;touch${IFS}F"}, "-DX;touch${IFS}F"},
        {GnuTool::kResourceCompiler, {"-I", "a`touch F`"}, "-I a`touch F`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toolName(c.tool)) + ": " + c.refused);
        std::vector<String> refused;
        // The list is filled through a reference and is new for each row, so one row's refusals
        // cannot stand in for another's.
        SmartObject<BuildParams> kept = withoutRefusedOptions(wordSet(c.words).get(), c.tool, refused);
        // Both halves are needed: nothing may be left in the kept set, and the refusals must name
        // the value too. A value left behind alone would reach the tool as a word of its own, for
        // example as an input file.
        EXPECT_EQ(optionList(kept.get()), "");
        EXPECT_EQ(joined(refused), c.refused);
    }
    // The link's mark of a DLL passes alone, never with a value.
    std::vector<String> refused;
    // The name here is dll and the value evil.so, and the two are refused together. The same name
    // without a value is among the options kept in the next test.
    EXPECT_EQ(optionList(withoutRefusedOptions(optionSet({"dll=evil.so"}).get(), GnuTool::kBareLinker, refused).get()), "");
    EXPECT_EQ(joined(refused), "-dll evil.so");
}

// What the templates, the option pages and imported projects hand the
// tools passes whole, named or as the words of a .dsp line.
TEST(GnuToolOptionsTest, WhatRealProjectsPassIsKept) {
    registerBuildTestClasses();
    struct Case {
        GnuTool tool;
        SmartObject<BuildParams> options;
    };
    // Some rows mirror refused ones and show where the border runs. A define with a space,
    // -DVERSION="1.0 beta", is kept for the compiler, which gets it as one argument, while windres
    // is refused such a value. -preprocessor-arg is kept with -undef but refused with a plugin, so
    // the value decides and not the name alone.
    const Case cases[] = {
        {GnuTool::kCompiler, optionSet({"D=WIN32", "D=_DEBUG", "g", "Wall", "c", "O2", "I=../include", "U=NDEBUG"})},
        {GnuTool::kCompiler,
         wordSet({"-g", "-O0", "-Os", "-g3", "-ggdb", "-Wall", "-Wextra", "-Werror", "-Wno-unused-parameter",
                  "-Wframe-larger-than=4096", "-w", "-std=c++17", "-std=gnu99", "-ansi", "-pedantic", "-m32",
                  "-march=i686", "-mtune=generic", "-mwindows", "-municode", "-mthreads", "-fno-exceptions",
                  "-fno-rtti", "-fpermissive", "-fms-extensions", "-fshort-wchar", "-fvisibility=hidden",
                  "-fno-strict-aliasing", "-fexec-charset=UTF-8", "-D", "_DEBUG", "-DWIN32", "-DVERSION=\"1.0 beta\"",
                  "-U", "NDEBUG", "-I", "include dir", "-Iinclude", "-isystem", "/opt/include", "-c", "-pthread"})},
        {GnuTool::kLinker,
         wordSet({"-lkernel32", "-l", "user32", "-L", "lib", "-L/opt/lib", "-static", "-static-libgcc", "-s",
                  "-mwindows", "-g", "-O2", "-Wl,--subsystem,windows", "-Wl,--stack,0x100000",
                  "-Wl,--enable-auto-import", "-Xlinker", "--no-seh", "/mingw/lib/crt2.o", "kernel32.lib",
                  "extra.a", "more.o"})},
        {GnuTool::kLinker, optionSet({"-subsystem=windows", "-subsystem=console", "-entry=_WinMainCRTStartup",
                                      "-stack=0x100000,0x1000", "-image-base=0x10000000", "dll", "l=gdi32",
                                      "L=/opt/lib"})},
        {GnuTool::kBareLinker, wordSet({"--subsystem", "windows", "-subsystem", "console", "/mingw/lib/crt2.o",
                                        "-lmingw32", "-lgcc", "-s", "--dll", "--kill-at", "-e", "_DllMain@12"})},
        {GnuTool::kBareLinker, optionSet({"-subsystem=windows", "dll", "-no-seh"})},
        {GnuTool::kResourceCompiler, optionSet({"-language=0x409", "D=_DEBUG", "D=NDEBUG", "U=X",
                                                "-include-dir=../res", "-preprocessor-arg=-undef", "v"})},
        {GnuTool::kResourceCompiler, wordSet({"-D", "_DEBUG", "-I", "../res", "--language", "0x409", "-c", "1252"})},
        {GnuTool::kLibrarian, wordSet({"extra.o", "more.a", "/opt/lib/old.lib"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toolName(c.tool)) + ": " + optionList(c.options.get()));
        std::vector<String> refused;
        SmartObject<BuildParams> kept = withoutRefusedOptions(c.options.get(), c.tool, refused);
        EXPECT_EQ(joined(refused), "");
        // Compared as the words the tool gets and not as stored options, because the filter may
        // join -D and _DEBUG into one option. The count of options then changes while the command
        // stays the same.
        EXPECT_EQ(toolWords(kept.get()), toolWords(c.options.get()));
    }
    // An option and the value after it become one, so a link that moves
    // its words of no name behind the objects cannot part them.
    std::vector<String> none;
    // In optionList a semicolon separates the options and a nameless one starts with its equals
    // sign. -D has taken _DEBUG as its value and lost its dash, while -g stands alone and stays
    // nameless.
    EXPECT_EQ(optionList(withoutRefusedOptions(wordSet({"-D", "_DEBUG", "-g"}).get(), GnuTool::kCompiler, none).get()),
              "D=_DEBUG; =-g");
    // The same pairing for a long option, where one of the two dashes remains in the name. x.o is
    // not drawn in, since --subsystem takes a single value.
    EXPECT_EQ(optionList(withoutRefusedOptions(wordSet({"--subsystem", "windows", "x.o"}).get(), GnuTool::kBareLinker, none).get()),
              "-subsystem=windows; =x.o");
    EXPECT_EQ(joined(none), "");

    // Every GNU set of the shipped templates, as each tool gets it.
    SmartObject<SettingsCppCompiler> settings = makeObject<SettingsCppCompiler>();
    settings->addDefaultProjects();
    // Counts the verdicts given. Without it, loops that found no GNU target or no set would pass
    // without having tested anything.
    int judged = 0;
    for (int templ = 0; templ < settings->getProjectCount(); ++templ) {
        BuildProject* project = settings->getProject(templ);
        for (int t = 0; t < project->getTargetCount(); ++t) {
            BuildTarget* target = project->getTarget(t);
            // Targets whose name does not start with "GNU " are left out, as their options are not
            // written for these tools.
            if (text(target->m_name).rfind("GNU ", 0) != 0) continue;
            for (int p = 0; p < target->m_properties.size(); ++p) {
                // A target's properties need not be parameter sets; the others give null here and
                // are skipped.
                auto* set = dynamic_cast<BuildParams*>(target->getPropertyAt(p));
                if (!set) continue;
                std::string tool = text(set->m_name);
                // A set with none of the three names counts as a link set and is judged twice,
                // since the linker may be a compiler driver or a bare ld.
                std::vector<GnuTool> tools = tool == "CPP"      ? std::vector<GnuTool>{GnuTool::kCompiler}
                                             : tool == "RSC"    ? std::vector<GnuTool>{GnuTool::kResourceCompiler}
                                             : tool == "LIB32"  ? std::vector<GnuTool>{GnuTool::kLibrarian}
                                                                : std::vector<GnuTool>{GnuTool::kLinker, GnuTool::kBareLinker};
                // A resource set is judged in the form windres receives, after its switches have
                // been adapted. The other sets are judged as the template holds them. The explicit
                // wrapping gives both branches of the choice the same type.
                SmartObject<BuildParams> given = tool == "RSC" ? adaptToWindres(set) : SmartObject<BuildParams>(set);
                for (GnuTool gnuTool : tools) {
                    SCOPED_TRACE(text(target->m_name) + " " + tool + " " + toolName(gnuTool));
                    std::vector<String> refused;
                    SmartObject<BuildParams> kept = withoutRefusedOptions(given.get(), gnuTool, refused);
                    EXPECT_EQ(joined(refused), "");
                    // The size can be compared directly here, unlike in the table above: the
                    // template options are expected to come through one for one, so a missing
                    // entry means that one was dropped without being reported.
                    EXPECT_EQ(kept->size(), given->size());
                    ++judged;
                }
            }
        }
    }
    // Has to be adjusted when a template gains or loses a GNU target or set. One more compiler,
    // resource or library set adds one, a link set adds two.
    EXPECT_EQ(judged, 20);
}

// Each spelling, handed to the real cross compiler, writes a file the
// build does not account for: here it does, and the judge refuses it.
TEST(GnuToolOptionsTest, WhatIsRefusedWritesFilesForReal) {
    registerBuildTestClasses();
    struct Case {
        std::vector<std::string> arguments;  // "{F}" stands for the file it writes
        GnuTool tool;
    };
    // The mark is usually a part of the word, after an equals sign. In the last row it is a word
    // of its own, because -MF takes the file name from the next argument.
    const Case cases[] = {
        {{"-Wl,--outp={F}"}, GnuTool::kLinker},
        {{"-Wl,-Ma={F}"}, GnuTool::kLinker},
        {{"-Wl,--dep={F}"}, GnuTool::kLinker},
        {{"--for-linker=--output={F}"}, GnuTool::kLinker},
        {{"--for-linker", "-Map={F}"}, GnuTool::kLinker},
        {{"-Xlinker", "--outp={F}"}, GnuTool::kLinker},
        {{"-Xlinker", "-Ma={F}"}, GnuTool::kLinker},
        {{"-time={F}"}, GnuTool::kCompiler},
        {{"-Wa,--M={F}"}, GnuTool::kCompiler},
        {{"--for-assembler=--MD={F}"}, GnuTool::kCompiler},
        {{"--write-dependencies", "-MF", "{F}"}, GnuTool::kCompiler},
    };
    for (const Case& c : cases) {
        // A fresh folder for each row, so the file can exist afterwards only if this row's command
        // wrote it.
        TempDir dir;
        TempDir::write(dir / "main.c", "int main(void) { return 0; }\n");
        std::string file = dir / "written";
        std::vector<std::string> words;
        // The word is taken by value because the mark in it is replaced, and the table is const.
        for (std::string word : c.arguments) {
            size_t at = word.find("{F}");
            // A word without the mark is passed on as it is; replace() called with npos would
            // throw.
            if (at != std::string::npos) word.replace(at, 3, file);
            words.push_back(word);
        }
        SCOPED_TRACE(words.front());
        std::vector<std::string> command = {"i686-w64-mingw32-gcc"};
        command.insert(command.end(), words.begin(), words.end());
        // The first element is spelled as a std::string so that the braces hold one type, which
        // the loop needs to deduce its list.
        for (const std::string& argument : {std::string("-o"), dir / "main.exe", dir / "main.c"}) command.push_back(argument);
        std::string output = runProgramOutput(command);
        // Only the file counts. Whether the compiler reported an error is not asked, and its
        // output serves as the message when the file is missing.
        EXPECT_TRUE(std::filesystem::exists(file)) << output;
        std::vector<String> refused;
        // The filter judges the very words the compiler was given, with the real path in place of
        // the mark.
        SmartObject<BuildParams> kept = withoutRefusedOptions(wordSet(words).get(), c.tool, refused);
        EXPECT_EQ(kept->size(), 0);
        // The wording is not compared, because it contains a temporary path; the table of
        // spellings above checks the texts.
        EXPECT_FALSE(refused.empty());
    }
}

}  // namespace

}  // namespace GnuToolOptionsTestLocal
