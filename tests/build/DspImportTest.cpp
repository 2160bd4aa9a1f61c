// Visual C++ 6 project and workspace files, written here by hand with CR
// LF line ends, read into the build model: keywords and operators, targets
// per configuration, groups and files, option sets, workspaces with their
// projects and dependencies, and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CrlfText.h"
#include "BuildTestSupport.h"
#include "TempDir.h"
#include "TokenRoundTrip.h"
#include "build/dsp/ParserDsp.h"
#include "build/dsp/TokenizeDspDsw.h"

namespace DspImportTestLocal {

namespace {

const std::string kHelloDsp = crlf({
    "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>",
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00",
    "# ** DO NOT EDIT **",
    "",
    "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103",
    "",
    "CFG=Hello - Win32 Debug",
    "!MESSAGE This is not a valid makefile. To build this project using NMAKE,",
    "!MESSAGE NMAKE /f \"Hello.mak\".",
    "!MESSAGE \"Hello - Win32 Release\" (based on \"Win32 (x86) Console Application\")",
    "!MESSAGE ",
    "",
    "# Begin Project",
    "# PROP AllowPerConfigDependencies 0",
    "# PROP Scc_ProjName \"\"",
    "CPP=cl.exe",
    "RSC=rc.exe",
    "",
    "!IF  \"$(CFG)\" == \"Hello - Win32 Release\"",
    "",
    "# PROP BASE Output_Dir \"Release\"",
    "# PROP Output_Dir \"Release\"",
    "OutDir=.\\Release",
    "# ADD BASE CPP /nologo /W3 /GX /O2 /D \"WIN32\" /D \"NDEBUG\" /YX /FD /c",
    "# ADD CPP /nologo /W3 /D \"WIN32\" /Yu\"stdafx.h\" /FD /c",
    "# ADD RSC /l 0x409 /d \"NDEBUG\"",
    "BSC32=bscmake.exe",
    "LINK32=link.exe",
    "# ADD LINK32 kernel32.lib user32.lib /nologo /subsystem:console /machine:I386 /out:\"Release/Hello.exe\"",
    "# SUBTRACT LINK32 /pdb:none",
    "",
    "!ELSEIF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
    "",
    "# PROP Output_Dir \"Debug\"",
    "# ADD CPP /nologo /W3 /Gm /ZI /Od /D \"WIN32\" /D \"_DEBUG\" /Yu\"stdafx.h\" /FD /GZ /c",
    "# ADD LINK32 kernel32.lib /nologo /debug /machine:I386 /pdbtype:sept /out:",
    "# SUBTRACT BASE LINK32 /pdb:none",
    "",
    "!ENDIF ",
    "",
    "# Begin Target",
    "",
    "# Name \"Hello - Win32 Release\"",
    "# Name \"Hello - Win32 Debug\"",
    "# Begin Group \"Source Files\"",
    "",
    "# PROP Default_Filter \"cpp;c;cxx;rc;def;r;odl;idl;hpj;bat\"",
    "# Begin Source File",
    "",
    "SOURCE=.\\hello.cpp",
    "# End Source File",
    "# Begin Source File",
    "",
    "SOURCE=\".\\my util.cpp\"",
    "",
    "!IF  \"$(CFG)\" == \"Hello - Win32 Release\"",
    "",
    "# PROP Exclude_From_Build 1",
    "",
    "!ELSEIF  \"$(CFG)\" == \"Hello - Win32 Debug\"",
    "",
    "# ADD CPP /D \"EXTRA\"",
    "",
    "!ENDIF ",
    "",
    "# End Source File",
    "# Begin Source File",
    "",
    "SOURCE=.\\hello.rc",
    "# Begin Custom Build - Compiling the resources",
    "InputPath=.\\hello.rc",
    "",
    "\"hello.res\" : $(SOURCE) \"$(INTDIR)\" \"$(OUTDIR)\"",
    "\trc.exe /fo hello.res hello.rc",
    "",
    "# End Custom Build",
    "# Begin Special Build Tool",
    "PostBuild_Cmds=copy hello.res out",
    "# End Special Build Tool",
    "# End Source File",
    "# End Group",
    "# Begin Group \"Header Files\"",
    "",
    "# Begin Source File",
    "",
    "SOURCE=.\\stdafx.h",
    "# End Source File",
    "# End Group",
    "# End Target",
    "# End Project",
});

const std::string kHelloDsw = crlf({
    "Microsoft Developer Studio Workspace File, Format Version 6.00",
    "# WARNING: DO NOT EDIT OR DELETE THIS WORKSPACE FILE!",
    "",
    "###############################################################################",
    "",
    "Project: \"Hello\"=.\\Hello.dsp - Package Owner=<4>",
    "",
    "Package=<5>",
    "{{{",
    "}}}",
    "",
    "Package=<4>",
    "{{{",
    "    Begin Project Dependency",
    "    Project_Dep_Name Util",
    "    End Project Dependency",
    "    Begin Project Dependency",
    "    Project_Dep Other",
    "    End Project Dependency",
    "}}}",
    "",
    "###############################################################################",
    "",
    "Project: \"Util\"=\".\\util\\Util.dsp\" - Package Owner=<4>",
    "",
    "Package=<4>",
    "{{{",
    "    Begin Project Dependency",
    "    Project_Dep_Name My Base",
    "    End Project Dependency",
    "}}}",
    "",
    "###############################################################################",
    "",
    "Global:",
    "",
    "Package=<5>",
    "{{{",
    "}}}",
    "",
    "###############################################################################",
});


// Each property line of a node: "ADD BASE CPP: nologo; W3" for a set,
// "PROP-like name = value [mode, BASE]" for a plain line.
std::vector<std::string> lines(const BuildC* node) {
    std::vector<std::string> out;
    for (int i = 0; node && i < node->m_properties.size(); ++i) {
        BuildProperty* property = node->getPropertyAt(i);
        std::string mode = std::to_string(property->m_add) + (property->isBase() ? " BASE" : "");
        if (auto* set = dynamic_cast<BuildParams*>(property))
            out.push_back(text(property->m_name) + " [" + mode + "]: " + optionList(set));
        else
            out.push_back(text(property->m_name) + " [" + mode + "] = " + text(property->m_value));
    }
    return out;
}

template <class T>
std::vector<T*> childrenOf(ObjectBlock* block) {
    std::vector<T*> out;
    SmartObject<VectorObject> children = block->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        if (T* child = dynamic_cast<T*>(static_cast<Object*>(children->get(i)))) out.push_back(child);
    return out;
}

SmartObject<Object> parseText(const char* parserClass, const std::string& bytes, const char* name) {
    SmartObject<Tokenizer> tokenizer = makeObject<TokenizeDspDsw>();
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, bytes);
    if (!tokenized) return SmartObject<Object>();
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String(parserClass));
    if (!parser) return SmartObject<Object>();
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String(name);
    return parser->parse();
}

SmartObject<BuildProject> parseProject(const std::string& bytes, const char* name = "/w/Hello.dsp") {
    SmartObject<Object> root = parseText("ParserDsp", bytes, name);
    return SmartObject<BuildProject>(dynamic_cast<BuildProject*>(root.get()));
}

class DspImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool s_registered = (registerBuildTestClasses(), registerParserFrameworkClasses(),
                                          registerDspParsers(), true);
        (void)s_registered;
    }
};

TEST_F(DspImportTest, KeywordsAndOperatorsHaveTheirIds) {
    const char* keywords[] = {"IF",     "ELSE",    "ELSEIF",  "ENDIF",    "Begin",   "End",    "Target", "Group",
                              "Source", "File",    "Custom",  "Build",    "Project", "Name",   "Dependency",
                              "Project_Dep_Name",  "Global",  "Package",  "CFG",     "MESSAGE", "PROP",  "BASE",
                              "ADD",    "SUBTRACT", "SOURCE", "CPP",      "MTL",     "RSC",    "LIB32",  "LINK32",
                              "BSC32"};
    std::string line;
    for (const char* keyword : keywords) line += std::string(keyword) + " ";
    line += "{{{ }}} == != $ Win32 source Hello - x-y";
    SmartObject<TokenizeObject> tokens = roundtrip::tokenize(makeObject<TokenizeDspDsw>().get(), line);
    ASSERT_TRUE(tokens);
    std::vector<Token> significant;
    TokenArray* array = tokens->getTokenArray();
    for (int i = 0; i < array->size(); ++i)
        if (!array->at(i).isWhiteSpace() && !array->at(i).isNewLine()) significant.push_back(array->at(i));
    ASSERT_EQ(significant.size(), 31u + 10u);
    for (uint32_t id = 0; id < 31; ++id) EXPECT_TRUE(significant[id].isKeyword(id)) << keywords[id];
    EXPECT_TRUE(significant[31].isOperator(66));
    EXPECT_TRUE(significant[32].isOperator(67));
    EXPECT_TRUE(significant[33].isOperator(40));
    EXPECT_TRUE(significant[34].isOperator(2));
    EXPECT_TRUE(significant[35].isOperator(63));
    EXPECT_TRUE(significant[36].isIdentifier());
    EXPECT_EQ(significant[36].value(), 68u) << "the first identifier";
    EXPECT_TRUE(significant[37].isIdentifier()) << "keywords keep their case";
    EXPECT_TRUE(significant[39].isIdentifier()) << "the minus sign is a word";
    EXPECT_EQ(text(tokens->getDictionary()->toString(significant[40])), "x-y");
}

TEST_F(DspImportTest, AProjectFileGivesTargetsGroupsFilesAndOptionSets) {
    SmartObject<BuildProject> project = parseProject(kHelloDsp);
    ASSERT_TRUE(project);
    EXPECT_EQ(text(project->m_name), "Hello");
    EXPECT_EQ(text(project->getFileName()), "/w/Hello.dsp");
    EXPECT_EQ(lines(project.get()),
              (std::vector<std::string>{"CFG [0] = Hello - Win32 Debug", "AllowPerConfigDependencies [0] = 0",
                                        "Scc_ProjName [0] = ", "CPP [0]: =cl.exe", "RSC [0]: =rc.exe",
                                        "Name [0] = Hello - Win32 Release", "Name [0] = Hello - Win32 Debug"}));
    EXPECT_EQ(text(project->getDefaultConfiguration()), "Win32 Debug");

    ASSERT_EQ(project->getTargetCount(), 2);
    BuildTarget* release = project->getTarget(0);
    BuildTarget* debug = project->getTarget(1);
    EXPECT_EQ(text(release->m_name), "Hello - Win32 Release");
    EXPECT_EQ(text(debug->m_name), "Hello - Win32 Debug");
    EXPECT_EQ(release->m_parent, project.get());
    EXPECT_EQ(debug->m_parent, project.get());
    EXPECT_EQ(lines(release),
              (std::vector<std::string>{
                  "Output_Dir [0 BASE] = Release", "Output_Dir [0] = Release", "OutDir [0] = . \\ Release",
                  "CPP [1 BASE]: nologo; W3; GX; O2; D=WIN32; D=NDEBUG; YX; FD; c",
                  "CPP [1]: nologo; W3; D=WIN32; Yu=stdafx.h; FD; c", "RSC [1]: l=0x409; d=NDEBUG",
                  "BSC32 [0]: =bscmake.exe", "LINK32 [0]: =link.exe",
                  "LINK32 [1]: =kernel32.lib; =user32.lib; nologo; subsystem=console; machine=I386; "
                  "out=Release/Hello.exe",
                  "LINK32 [-1]: pdb=none"}));
    // "/out:" at a line's end has an empty value and leaves the next line whole.
    EXPECT_EQ(lines(debug), (std::vector<std::string>{
                                "Output_Dir [0] = Debug",
                                "CPP [1]: nologo; W3; Gm; ZI; Od; D=WIN32; D=_DEBUG; Yu=stdafx.h; FD; GZ; c",
                                "LINK32 [1]: =kernel32.lib; nologo; debug; machine=I386; pdbtype=sept; out",
                                "BASE [-1] = LINK32 / pdb : none"}));

    // What a build of the configuration uses: the ADD line, not the BASE one.
    SmartObject<BuildCppParams> effective = makeObject<BuildCppParams>(String("CPP"));
    effective->applyProperties(release->m_properties, String("CPP"));
    EXPECT_EQ(optionList(effective.get()), "nologo; W3; D=WIN32; Yu=stdafx.h; FD; c");

    ASSERT_EQ(project->getGroupCount(), 2);
    BuildGroup* sources = project->getGroup(0);
    EXPECT_EQ(text(sources->m_name), "Source Files");
    EXPECT_EQ(lines(sources), std::vector<std::string>{"Default_Filter [0] = cpp;c;cxx;rc;def;r;odl;idl;hpj;bat"});
    ASSERT_EQ(sources->getFileCount(), 3);
    EXPECT_EQ(text(sources->getFile(0)->m_name), "./hello.cpp");
    EXPECT_EQ(text(sources->getFile(1)->m_name), "./my util.cpp") << "blanks kept, outer quotes dropped";
    EXPECT_EQ(text(sources->getFile(2)->m_name), "./hello.rc");
    EXPECT_EQ(text(project->getGroup(1)->m_name), "Header Files");
    ASSERT_EQ(project->getGroup(1)->getFileCount(), 1);
    EXPECT_EQ(text(project->getGroup(1)->getFile(0)->m_name), "./stdafx.h");

    // The per-file chain: one target per clause, children of the file.
    std::vector<BuildTarget*> perFile = childrenOf<BuildTarget>(sources->getFile(1));
    ASSERT_EQ(perFile.size(), 2u);
    EXPECT_EQ(text(perFile[0]->m_name), "Hello - Win32 Release");
    EXPECT_EQ(lines(perFile[0]), std::vector<std::string>{"Exclude_From_Build [0] = 1"});
    EXPECT_EQ(lines(perFile[1]), std::vector<std::string>{"CPP [1]: D=EXTRA"});
    // The custom build step and the special build tool stay in their file.
    BuildSourceFile* resources = sources->getFile(2);
    EXPECT_EQ(lines(resources), (std::vector<std::string>{"InputPath [0] = . \\ hello . rc",
                                                         "PostBuild_Cmds [0] = copy hello . res out"}));
    std::vector<ObjectComment*> comments = childrenOf<ObjectComment>(resources);
    ASSERT_EQ(comments.size(), 6u);
    EXPECT_EQ(text(comments[0]->toString()), "# Begin Custom Build - Compiling the resources");
    EXPECT_EQ(text(comments[1]->toString()), "\"hello.res\" : $(SOURCE) \"$(INTDIR)\" \"$(OUTDIR)\"");
    EXPECT_EQ(text(comments[2]->toString()), "rc.exe /fo hello.res hello.rc");
    EXPECT_EQ(text(comments[5]->toString()), "# End Special Build Tool");
}

TEST_F(DspImportTest, AWorkspaceReadsItsProjectsAndTheirDependencies) {
    TempDir dir;
    TempDir::write(dir / "Hello.dsp", kHelloDsp);
    std::string dswPath = dir / "Hello.dsw";
    SmartObject<Object> root = parseText("ParserDsw", kHelloDsw, dswPath.c_str());
    auto* workspace = dynamic_cast<BuildWorkspace*>(root.get());
    ASSERT_TRUE(workspace);
    EXPECT_EQ(text(workspace->m_name), "Hello");
    EXPECT_EQ(text(workspace->m_fileName), dswPath);
    ASSERT_EQ(workspace->getProjectCount(), 2);

    BuildProject* hello = workspace->getProject(0);
    EXPECT_EQ(text(hello->m_name), "Hello");
    EXPECT_EQ(text(hello->getFileName()), dir / "Hello.dsp");
    EXPECT_EQ(hello->m_parent, workspace);
    EXPECT_EQ(hello->getTargetCount(), 2) << "read from its project file";
    EXPECT_EQ(hello->getGroupCount(), 2);
    ASSERT_EQ(hello->getDependencyCount(), 1) << "the line with a wrong word makes none";
    EXPECT_EQ(text(hello->getDependency(0)->m_strProject), "Util");
    EXPECT_EQ(text(hello->getDependency(0)->m_strFileName), "");

    // A missing project file gives an empty project that still has its
    // name, file, parent and dependencies.
    BuildProject* util = workspace->getProject(1);
    EXPECT_EQ(text(util->m_name), "Util");
    EXPECT_EQ(text(util->getFileName()), dir / "util/Util.dsp");
    EXPECT_EQ(util->m_parent, workspace);
    EXPECT_EQ(util->getTargetCount(), 0);
    EXPECT_EQ(util->getGroupCount(), 0);
    ASSERT_EQ(util->getDependencyCount(), 1);
    EXPECT_EQ(text(util->getDependency(0)->m_strProject), "My Base");
}

// Damaged input: what can be read is read, nothing crashes or hangs.
TEST_F(DspImportTest, DamagedFilesGiveWhatTheyHold) {
    struct Case {
        const char* name;
        std::string bytes;
        int targets;
        int groups;
    } cases[] = {
        {"empty", "", 0, 0},
        {"cut in a quoted text", crlf({"!IF \"$(CFG)\" == \"Hello - Win32 Rel"}), 1, 0},
        {"stray ENDIF and End Group", crlf({"!ENDIF", "# End Group", "# Begin Group \"G\"", "# End Group"}), 0, 1},
        {"unclosed blocks", crlf({"# Begin Group \"G\"", "# Begin Source File", "!IF \"a\" == \"b\"", "# ADD CPP /"}), 0,
         1},
        {"unclosed list", crlf({"X=(a (b", "# Begin Group \"G\"", "# End Group"}), 0, 0},
        {"ELSE without a condition", crlf({"!IF \"a\" == \"A\"", "!ELSE", "# PROP x 1", "!ENDIF"}), 2, 0},
        {"stray ELSEIF", crlf({"!ELSEIF \"a\" == \"B\"", "!ENDIF", "# Begin Group \"G\"", "# End Group"}), 1, 1},
    };
    for (const Case& c : cases) {
        SmartObject<BuildProject> project = parseProject(c.bytes);
        ASSERT_TRUE(project) << c.name;
        EXPECT_EQ(project->getTargetCount(), c.targets) << c.name;
        EXPECT_EQ(project->getGroupCount(), c.groups) << c.name;
    }
    // Deep nesting ends at the framework's limit.
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "# Begin Group \"g\"\r\n!IF \"a\" == \"b\"\r\n(";
    EXPECT_TRUE(parseProject(deep));
    // Every truncation of the real sample reads.
    for (size_t length = 0; length < kHelloDsp.size(); length += 7)
        EXPECT_TRUE(parseProject(kHelloDsp.substr(0, length))) << length;
    for (size_t length = 0; length < kHelloDsw.size(); length += 5)
        EXPECT_TRUE(parseText("ParserDsw", kHelloDsw.substr(0, length), "/nowhere/x.dsw")) << length;
}

// A workspace may name anything: a folder, a device or itself is no
// project file it reads.
TEST_F(DspImportTest, OnlyRegularFilesAreReadAsProjects) {
    TempDir dir;
    ::mkdir((dir / "folder.dsp").c_str(), 0755);
    std::string dsw = crlf({"Project: \"A\"=folder.dsp - x", "#####", "Project: \"B\"=/dev/zero - x", "#####",
                            "Project: \"C\"=Self.dsw - x", "#####"});
    TempDir::write(dir / "Self.dsw", dsw);
    SmartObject<Object> root = parseText("ParserDsw", dsw, (dir / "Self.dsw").c_str());
    auto* workspace = dynamic_cast<BuildWorkspace*>(root.get());
    ASSERT_TRUE(workspace);
    ASSERT_EQ(workspace->getProjectCount(), 3);
    EXPECT_EQ(text(workspace->getProject(0)->getFileName()), dir / "folder.dsp");
    EXPECT_EQ(text(workspace->getProject(1)->getFileName()), "/dev/zero");
    EXPECT_EQ(workspace->getProject(2)->getTargetCount(), 0);
}

}  // namespace

}  // namespace DspImportTestLocal
