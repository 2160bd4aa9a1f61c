// Shared by the build engine's tests: the C++ settings of a test program of
// its own, stand-in Microsoft tools that write down every argument they get,
// the MinGW cross compiler as a real toolchain, and projects on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "build/engine/CppBuildEngine.h"
#include "build/log/CppLogItems.h"

// A Microsoft-style tool: writes "== <tool> in <folder>" and each argument
// between brackets to the calls file, answers the source's name as cl does,
// an error line for a source named broken*, and exits 2 without a word for
// one named silent*. Writing outputs, it also writes the files its options
// name (-Fo, -Fp, -Fd, -out:, -pdb:, -implib:), as the real tools do.
inline std::string fakeToolScript(const std::string& tool, const std::string& calls, bool writeOutputs = false) {
    std::string writes = writeOutputs ? "for a in \"$@\"; do case \"$a\" in\n"
                                        "  -Fo*|-Fp*|-Fd*) echo made > \"${a#-F?}\" ;;\n"
                                        "  -out:*) echo made > \"${a#-out:}\" ;;\n"
                                        "  -pdb:*) echo made > \"${a#-pdb:}\" ;;\n"
                                        "  -implib:*) echo made > \"${a#-implib:}\" ;;\n"
                                        "esac; done\n"
                                      : "";
    return "#!/bin/sh\n"
           "{ echo \"== " + tool + " in $(pwd)\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> '" + calls + "'\n" +
           writes +
           "for a in \"$@\"; do last=\"$a\"; done\n"
           "base=${last##*/}\n"
           "[ '" + tool + "' = cl.exe ] || exit 0\n"
           "echo \"$base\"\n"
           "case \"$base\" in\n"
           "  broken*) echo \"$base(3) : error C2065: 'x' : undeclared identifier\" ;;\n"
           "  silent*) exit 2 ;;\n"
           "esac\n"
           "exit 0\n";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class BuildEngineTest : public ::testing::Test {
public:
    void SetUp() override {
        registerBuildTestClasses();
        registerLogClasses();
        registerCppLogItemClasses();
        s_stopBuild = false;
        s_building = false;
        // The module registry keeps the settings object: each test starts
        // from the defaults, whatever an earlier one changed.
        resetCppCompilerSettings();
        m_settings = getCppCompilerSettings();
        m_log = makeObject<ProjectLog>();
        m_root = makeObject<LogItem>(String("build"));
        m_calls = m_dir / "calls.txt";
    }
    void TearDown() override {
        s_stopBuild = false;
        releaseCppCompilerSettings();
    }

    // The Microsoft preset, its programs found in a folder of stand-ins.
    void useMicrosoftTools(bool writeOutputs = false) {
        std::string bin = m_dir / "bin";
        ::mkdir(bin.c_str(), 0755);
        for (const char* tool : {"cl.exe", "link.exe", "rc.exe"}) {
            std::string path = bin + "/" + tool;
            TempDir::write(path, fakeToolScript(tool, m_calls, writeOutputs));
            ::chmod(path.c_str(), 0755);
        }
        CppCompilerObject* microsoft = m_settings->getCompiler(0);
        microsoft->m_strBinPath = String(bin.c_str());
        m_settings->setCurrentCompiler(microsoft);
        m_settings->m_currentTarget = 0;
    }

    // The MinGW preset pointed at Debian's cross tools.
    void useMinGW() {
        CppCompilerObject* gnu = m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu));
        gnu->m_strCompiler = "x86_64-w64-mingw32-gcc";
        gnu->m_strLinker = "x86_64-w64-mingw32-gcc";
        gnu->m_strLibrarian = "x86_64-w64-mingw32-ar";
        gnu->m_strResourceCompiler = "x86_64-w64-mingw32-windres";
        gnu->m_strBinPath = String();
        gnu->m_strLibPath = String();
        gnu->m_strIncludePath = String();
        m_settings->setCurrentCompiler(gnu);
    }

    // A project in its own folder under the test's, with its sources
    // written there (each holding the given text).
    SmartObject<BuildProject> makeProject(const std::string& folder, const char* name,
                                          const std::vector<std::pair<const char*, const char*>>& files) {
        std::string path = m_dir / folder;
        ::mkdir(path.c_str(), 0755);
        SmartObject<BuildProject> project = makeObject<BuildProject>();
        project->m_name = name;
        project->m_fileName = String((path + "/" + name + ".tavproj").c_str());
        SmartObject<BuildGroup> group = makeObject<BuildGroup>(String("Source Files"));
        for (const auto& [file, text] : files) {
            TempDir::write(path + "/" + file, text);
            SmartObject<BuildSourceFile> source = makeObject<BuildSourceFile>();
            source->setPath(String(file));
            group->add(source.get());
        }
        project->add(group.get());
        return project;
    }

    static BuildTarget* addTarget(BuildProject* project, const char* configuration,
                                  std::vector<SmartObject<BuildParams>> sets,
                                  std::vector<std::pair<const char*, const char*>> properties = {}) {
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        target->m_name = project->m_name + " - " + configuration;
        for (const auto& [name, value] : properties)
            target->addProperty(makeObject<BuildProperty>(String(name), String(value)).get());
        for (SmartObject<BuildParams>& set : sets) target->addProperty(set.get());
        project->add(target.get());
        return project->getTarget(project->getTargetCount() - 1);
    }

    void build(BuildProject* project, BuildTarget* target, bool withDependencies = true) {
        CppBuildEngine engine;
        engine.setProject(project, LogContext(m_log.get(), m_root.get()));
        engine.setBuildDependencies(withDependencies);
        engine.build(target, nullptr);
    }

    // The lines under the build's entry, as the log shows them.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < m_root->getChildCount(); ++i) out.push_back(text(m_root->getChild(i)->toString()));
        return out;
    }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

    // A project of one source in the folder "<m_prefix>-<name>".
    SmartObject<BuildProject> project(const char* name) {
        return makeProject(m_prefix + "-" + name, name, {{"unit.cpp", ""}});
    }

    IsolatedConfig m_config;
    std::string m_prefix;
    TempDir m_dir;
    std::string m_calls;
    SettingsCppCompiler* m_settings = nullptr;
    SmartObject<ProjectLog> m_log;
    SmartObject<LogItem> m_root;
};
