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

namespace {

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
        bool driver;
    };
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
        int templ;
        const char* configuration;
        const char* ld;      // the set as written for a bare ld
        const char* driver;  // the same set for a compiler driver
    };
    const Case cases[] = {
        {0, "GNU Win32 Debug", "--subsystem windows /mingw/lib/crt2.o -lmingw32 -lgcc",
         "-Wl,--subsystem,windows -lmingw32 -lgcc"},
        {1, "GNU Win32 Release", "--subsystem windows /mingw/lib/crt2.o -lmingw32 -lgcc -dll",
         "-Wl,--subsystem,windows -lmingw32 -lgcc -shared"},
    };
    for (const Case& c : cases) {
        BuildTarget* target = settings->getProject(c.templ)->findTarget(String(c.configuration));
        ASSERT_NE(target, nullptr) << c.configuration;
        auto* link = static_cast<BuildParams*>(target->getProperty(String("LINK32"), false));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(written(link), c.ld);
        SmartObject<BuildParams> adapted = adaptToLinkDriver(link, false);
        EXPECT_EQ(written(adapted.get()), c.driver);
        EXPECT_EQ(written(link), c.ld) << "the template keeps its own set";
    }

    // A program stays first; a start file of any folder goes, a library
    // or object of that name elsewhere in the set does not.
    SmartObject<BuildParams> set = makeSet<BuildLinkParams, LinkParam>(
        "LINK32", 1, false,
        {{"", "i686-w64-mingw32-gcc"}, {"", "/opt/mingw/lib/dllcrt2.o"}, {"", "crt1.o"}, {"", "mycrt2.o"},
         {"-image-base", "0x10000000"}, {"-stack", "0x100000,0x1000"}, {"L", "/opt/lib"}, {"o", "out.dll"}});
    EXPECT_EQ(written(adaptToLinkDriver(set.get(), true).get()),
              "i686-w64-mingw32-gcc mycrt2.o -Wl,--image-base,0x10000000 -Xlinker --stack -Xlinker 0x100000,0x1000 "
              "-L /opt/lib -o out.dll");
}

TEST(GnuToolOptionsTest, LinkerOptionsPassWhole) {
    struct Case {
        const char* option;
        const char* value;
        std::vector<std::string> arguments;
    };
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
    EXPECT_EQ(written(adaptToWindres(rsc.get()).get()), "--language 0x409 -D _DEBUG -D X=1");
}

// A project copied from a template and read from its file, its sources
// beside the file, built with the preset as it is.
class MinGWPresetBuildTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        m_settings->setCurrentCompiler(m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu)));
        m_driver = makeObject<DirFileSetType>();
    }

    // The copy with the data file of its project file as parent, as the
    // file browser reads it.
    SmartObject<BuildProject> copyInto(const std::string& folder, int templ, const char* name) {
        SmartObject<BuildProject> copy = copyTemplateProject(m_settings->getProject(templ), String(name));
        std::string file = folder + "/" + name + ".tavproj";
        EXPECT_TRUE(DataObject::saveObject(copy.get(), String(file.c_str())));
        m_folderSet = makeObject<RootFileSet>(String(folder.c_str()), static_cast<IFileSetActions*>(m_driver.get()));
        DataFile* data = m_folderSet->findFileByPath(String(("/" + std::string(name) + ".tavproj").c_str()));
        EXPECT_NE(data, nullptr);
        copy->m_parent = data;
        copy->m_fileName = String(file.c_str());
        return copy;
    }

    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_folderSet;
};

TEST_F(MinGWPresetBuildTest, ReleaseTargetsOfEveryTemplate) {
    CppCompilerObject* preset = m_settings->getCurrentCompiler();
    ASSERT_EQ(text(preset->m_strName), "MinGW Gcc");
    ASSERT_EQ(text(preset->m_strCompiler), "gcc.exe");
    struct Case {
        int templ;
        const char* name;
        const char* output;
        const char* kind;                    // the start of `file -b`
        std::vector<const char*> peerFinds;  // objdump -x for programs, nm for a library
    };
    const Case cases[] = {
        {0, "Viewer", "Viewer.exe", "PE32 executable (GUI) Intel 80386", {".rsrc", "(Windows GUI)", "DLL Name: msvcrt.dll"}},
        {1, "Areas", "Areas.dll", "PE32 executable (DLL) (GUI) Intel 80386", {"] area", "(Windows GUI)"}},
        {2, "Sums", "Sums.lib", "current ar archive", {" T _area", " T _main"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = m_dir / c.name;
        std::filesystem::create_directories(folder);
        TempDir::write(folder + "/area.c", "#ifdef NDEBUG\nint area(int w, int h) { return w * h; }\n#endif\n");
        TempDir::write(folder + "/main.c", "#include <stdio.h>\nint area(int, int);\n"
                                           "int main(void) { printf(\"%d\\n\", area(6, 7)); return 0; }\n");
        if (c.templ == 0) TempDir::write(folder + "/viewer.rc", "#ifdef NDEBUG\nSTRINGTABLE\nBEGIN\n 1 \"Viewer\"\nEND\n#endif\n");
        if (c.templ == 1) std::filesystem::remove(folder + "/main.c");
        SmartObject<BuildProject> copy = copyInto(folder, c.templ, c.name);
        BuildTarget* release = copy->findTarget(String("GNU Win32 Release"));
        ASSERT_NE(release, nullptr);
        m_root = makeObject<LogItem>(String("build"));
        build(copy.get(), release);
        std::vector<std::string> all = lines();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), std::string(c.output) + " - 0 error(s), 0 warning(s)") << ::testing::PrintToString(all);
        EXPECT_EQ(linesStartingWith("i686-w64-mingw32-gcc -D \"WIN32\" -O2 -D \"NDEBUG\" -c").size(), 1u)
            << ::testing::PrintToString(all);
        if (c.templ == 0) {
            EXPECT_EQ(linesStartingWith("i686-w64-mingw32-windres --language \"0x409\" -D \"NDEBUG\" -o ").size(), 1u)
                << ::testing::PrintToString(all);
        }
        std::string output = folder + "/Release/Gnu/" + c.output;
        std::string kind = runProgramOutput({"file", "-b", output});
        EXPECT_EQ(kind.rfind(c.kind, 0), 0u) << kind;
        std::string peer = c.templ == 2 ? runProgramOutput({"i686-w64-mingw32-nm", output})
                                        : runProgramOutput({"i686-w64-mingw32-objdump", "-x", output});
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
        size_t equals = option.find('=');
        if (equals == std::string::npos)
            set->addParam(String(option.c_str()), String());
        else
            set->addParam(String(option.substr(0, equals).c_str()), String(option.substr(equals + 1).c_str()));
    }
    return set;
}

std::string joined(const std::vector<String>& texts) {
    std::string out;
    for (const String& t : texts) out += (out.empty() ? "" : " | ") + text(t);
    return out;
}

// What a project may not hand the GNU tools, and what it may.
TEST(GnuToolOptionsTest, OptionsThatStartProgramsOrNameOutputsAreRefused) {
    registerBuildTestClasses();
    struct Case {
        const char* what;
        GnuTool tool;
        SmartObject<BuildParams> options;
        const char* kept;     // as optionList shows them
        const char* refused;  // the refused options' texts
    };
    const Case cases[] = {
        {"a wrapper and its program", GnuTool::kCompiler, optionSet({"wrapper", "=/bin/sh,-c,touch x", "g"}), "g",
         "-wrapper /bin/sh,-c,touch x"},
        {"a project file's words", GnuTool::kCompiler,
         optionSet({"=-wrapper", "=/bin/sh,-c,touch x", "=-MF", "=deps.d", "=-Xlinker", "=-Map", "=-Xlinker",
                    "=--gc-sections", "=-g", "=-D", "=_DEBUG"}),
         "=-Xlinker; =--gc-sections; =-g; =-D; =_DEBUG",
         "-wrapper /bin/sh,-c,touch x | -MF deps.d | -Xlinker -Map"},
        {"a wrapper with its value", GnuTool::kCompiler, optionSet({"wrapper=/bin/sh", "O2"}), "O2", "-wrapper /bin/sh"},
        {"program folders", GnuTool::kCompiler, optionSet({"B/tmp/evil", "B", "=/tmp/evil", "Wall"}), "Wall",
         "-B/tmp/evil | -B /tmp/evil"},
        {"plugins and specs", GnuTool::kCompiler,
         optionSet({"fplugin=/tmp/x.so", "fplugin-arg-x-y=1", "specs=/tmp/s", "-specs=/tmp/s", "iplugindir=/tmp"}), "",
         "-fplugin /tmp/x.so | -fplugin-arg-x-y 1 | -specs /tmp/s | --specs /tmp/s | -iplugindir /tmp"},
        {"another linker or assembler", GnuTool::kCompiler, optionSet({"fuse-ld=lld", "no-integrated-as"}), "",
         "-fuse-ld lld | -no-integrated-as"},
        {"a response file", GnuTool::kCompiler, optionSet({"=@/tmp/options", "D=@/tmp/x", "D=X"}), "D=X",
         "@/tmp/options | -D @/tmp/x"},
        {"files written beside the object", GnuTool::kCompiler,
         optionSet({"save-temps", "MD", "MMD", "MF", "=/tmp/deps.d", "fdump-tree-all", "fstack-usage", "gsplit-dwarf",
                    "ftest-coverage", "-coverage", "aux-info", "=/tmp/x", "dumpdir", "=/tmp/", "da", "dD", "MT", "=x"}),
         "dD; MT; =x",
         "-save-temps | -MD | -MMD | -MF /tmp/deps.d | -fdump-tree-all | -fstack-usage | -gsplit-dwarf | "
         "-ftest-coverage | --coverage | -aux-info /tmp/x | -dumpdir /tmp/ | -da"},
        {"an output of the compile's own", GnuTool::kCompiler, optionSet({"o", "=/tmp/x.o", "ofile", "c"}), "c",
         "-o /tmp/x.o | -ofile"},
        {"outputs through ld", GnuTool::kCompiler,
         optionSet({"Wl,-o,/tmp/x", "Wl,--output=/tmp/x", "Wl,-Map,/tmp/m", "Wl,--out-implib,/tmp/i", "Wl,-T,s.ld",
                    "Wl,-plugin,/tmp/p", "Wl,--subsystem,windows", "Wl,-Ttext=0x1000"}),
         "Wl,--subsystem,windows; Wl,-Ttext=0x1000",
         "-Wl,-o,/tmp/x | -Wl,--output /tmp/x | -Wl,-Map,/tmp/m | -Wl,--out-implib,/tmp/i | -Wl,-T,s.ld | "
         "-Wl,-plugin,/tmp/p"},
        {"outputs through the assembler and the preprocessor", GnuTool::kCompiler,
         optionSet({"Wa,-o,/tmp/x", "=-Wa,-adhln=/tmp/l", "Wa,--noexecstack", "Wp,-MD,/tmp/d", "Wp,-DX"}),
         "Wa,--noexecstack; Wp,-DX", "-Wa,-o,/tmp/x | -Wa,-adhln=/tmp/l | -Wp,-MD,/tmp/d"},
        {"options handed on", GnuTool::kCompiler,
         optionSet({"Xlinker=-o", "Xlinker", "=--gc-sections", "Xlinker", "=-Map", "Xassembler=-o", "Xlinker"}),
         "Xlinker; =--gc-sections", "-Xlinker -o | -Xlinker -Map | -Xassembler -o | -Xlinker"},
        {"a link's own output and import library", GnuTool::kLinker,
         optionSet({"=gcc", "o=/p/out.exe", "-out-implib=/p/out.lib", "o=/tmp/second", "-out-implib=/tmp/i",
                    "-Map=/tmp/m", "-subsystem=windows", "dll", "=-lkernel32"}),
         "=gcc; o=/p/out.exe; -out-implib=/p/out.lib; -subsystem=windows; dll; =-lkernel32",
         "-o /tmp/second | --out-implib /tmp/i | --Map /tmp/m"},
        {"windres's preprocessor and output", GnuTool::kResourceCompiler,
         optionSet({"-preprocessor=/tmp/cpp", "-preprocessor-arg=-wrapper", "o", "=/tmp/x.res", "D=X", "-language=0x409"}),
         "D=X; -language=0x409", "--preprocessor /tmp/cpp | --preprocessor-arg -wrapper | -o /tmp/x.res"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<String> refused;
        bool program = c.tool == GnuTool::kLinker;
        SmartObject<BuildParams> kept =
            withoutRefusedOptions(c.options.get(), c.tool, program, refused, String("o"), String("-out-implib"));
        EXPECT_EQ(optionList(kept.get()), c.kept);
        EXPECT_EQ(joined(refused), c.refused);
    }
}

// Every refused option, handed to the real cross compiler, would have run
// a program or written a file: here they do, and the refusal keeps them out.
TEST(GnuToolOptionsTest, WhatIsRefusedWouldRunOrWriteForReal) {
    registerBuildTestClasses();
    TempDir dir;
    std::string marker = dir / "ran";
    TempDir::write(dir / "main.c", "int main(void) { return 0; }\n");
    std::string wrapper = "-wrapper";
    std::string wrapped = "/bin/sh,-c,echo ran > '" + marker + "'";
    std::string output = runProgramOutput({"i686-w64-mingw32-gcc", wrapper, wrapped, "-c", "-o", dir / "main.o", dir / "main.c"});
    EXPECT_TRUE(std::filesystem::exists(marker)) << output << "the wrapper ran";
    std::vector<String> refused;
    withoutRefusedOptions(optionSet({"wrapper", ("=" + wrapped).c_str()}).get(), GnuTool::kCompiler, false, refused);
    EXPECT_EQ(joined(refused), "-wrapper " + wrapped);

    std::string victim = dir / "victim.txt";
    TempDir::write(victim, "the user's own");
    runProgramOutput({"i686-w64-mingw32-gcc", "-Wl,-o," + victim, "-o", dir / "main.exe", dir / "main.c"});
    EXPECT_NE(TempDir::read(victim), "the user's own") << "ld wrote over it";
    EXPECT_TRUE(isRefusedDriverArgument(String(("-Wl,-o," + victim).c_str())));
}

}  // namespace
