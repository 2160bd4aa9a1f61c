// The process-wide C++ tool settings: the toolchains (the programs and
// folder lists of one compiler suite), the configurations ("Win32 Debug",
// ...) with their compiler type and default folders, and the project
// templates, with the index of the current one of each, and three folder
// lists added to every tool start. The module registry keeps the object in
// the module settings file; the first use without a stored one fills in
// the defaults.
//
// Compiler type: 0 for the Microsoft and Intel tools, 1 for the GNU tools.
// The presets keep their Windows program names and folders as they are;
// a Linux user points a toolchain at the cross tools on the settings pages.
#pragma once

#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

class BuildParams;
class BuildProject;
class BuildTarget;

// Values of the compiler type.
constexpr int32_t kCompilerTypeMicrosoft = 0;
constexpr int32_t kCompilerTypeGnu = 1;
// The title of the C++ settings page among the workbench's settings, and
// the display name of the settings object.
constexpr const char* kCppSettingsPageTitle = "C++ Compiler";

// One toolchain. A program text is the start of a command line ("link.exe
// -lib"); folders are written with '/' and separated by ';'.
class CppCompilerObject : public DataObject {
    LARK_DECLARE_DATA_OBJECT(CppCompilerObject)
public:
    CppCompilerObject() : m_compilerType(kCompilerTypeMicrosoft) {}

    String toString() const override { return m_strName; }

    String m_strName;
    int32_t m_compilerType;
    String m_strCompiler;
    String m_strLinker;
    String m_strLibrarian;
    String m_strResourceCompiler;
    String m_strMidl;
    String m_strBinPath;
    String m_strLibPath;
    String m_strIncludePath;
    String m_strSourcePath;
};

// One configuration, found by the configuration part of a target's name.
class CppTarget : public DataObject {
    LARK_DECLARE_DATA_OBJECT(CppTarget)
public:
    CppTarget() : m_compilerType(kCompilerTypeMicrosoft) {}

    String toString() const override { return m_strName; }

    String m_strName;
    int32_t m_compilerType;
    String m_strOutputDir;
    String m_strOutputLibDir;
    String m_strIntermediateDir;
    String m_strIncludePath;
};

class SettingsCppCompiler : public DataObject {
    LARK_DECLARE_DATA_OBJECT(SettingsCppCompiler)
public:
    SettingsCppCompiler() : m_currentProject(0), m_currentTarget(0), m_currentCompiler(0) {}

    // A stored object whose lists hold other kinds is refused.
    void serialize(Archive& ar) override;

    int getCompilerCount() const { return m_compilers.size(); }
    CppCompilerObject* getCompiler(int index) const;
    int getTargetCount() const { return m_targets.size(); }
    CppTarget* getTarget(int index) const;
    int getProjectCount() const { return m_projects.size(); }
    BuildProject* getProject(int index) const;

    // The toolchain at m_currentCompiler, null outside the list; no reference.
    CppCompilerObject* getCurrentCompiler() const { return getCompiler(m_currentCompiler); }
    // The first toolchain of that compiler type; -1 when none.
    int indexOfCompilerType(int32_t compilerType) const;
    // The name of the configuration at m_currentTarget, or an empty text.
    String getCurrentTargetName() const;
    // The first configuration of that compiler type; -1 when none.
    int indexOfTargetType(int32_t compilerType) const;
    // The first configuration named exactly so (case counts), or null.
    CppTarget* findTarget(const String& name) const;
    // Makes the toolchain (that very object) current; when the current
    // configuration is of another compiler type, the first configuration
    // of the toolchain's type becomes current (-1 when none).
    void setCurrentCompiler(CppCompilerObject* compiler);
    // Names a new, empty target after the configuration at the index and
    // gives it "CompilerType" and the ADD sets "CPP" and "RSC" holding the
    // configuration's options as the first template's target of that
    // configuration has them, and an empty ADD set "LINK32"; false,
    // changing nothing, when the index is outside the list.
    bool initBuildTarget(BuildTarget* target, int index) const;
    // Appends the options of the set of that name of the first template's
    // target of the configuration; none when there is no such target.
    void addTemplateOptions(BuildParams* set, const String& configuration) const;

    void addDefaultCompilers();
    void addDefaultTargets();
    // The three project templates; expects m_projects empty.
    void addDefaultProjects();

    String m_strPath;
    String m_strLibraryPath;
    String m_strIncludePath;
    ObjectGroup m_projects;   // BuildProject templates
    ObjectGroup m_targets;    // CppTarget
    ObjectGroup m_compilers;  // CppCompilerObject
    int32_t m_currentProject;
    int32_t m_currentTarget;
    int32_t m_currentCompiler;

private:
    void forgetTemplateFiles();
};

// The toolchain presets, each filling a new object with its values.
void presetVisualStudio98(CppCompilerObject* compiler);
void presetToolkit2003(CppCompilerObject* compiler);
void presetVisualStudioNet(CppCompilerObject* compiler);
void presetToolkitWithVs98(CppCompilerObject* compiler);
void presetIntelWithVs98(CppCompilerObject* compiler);
void presetIntelWithToolkit(CppCompilerObject* compiler);
void presetIntelWithVsNet(CppCompilerObject* compiler);
void presetMinGW(CppCompilerObject* compiler);

// The process-wide settings, made on first use; no reference for the caller.
SettingsCppCompiler* getCppCompilerSettings();
// Takes the stored settings object, or makes one with the defaults and
// hands it to the module registry.
void ensureCppCompilerSettings();
void releaseCppCompilerSettings();
// Puts settings with the defaults in place of the stored ones.
void resetCppCompilerSettings();
// At exit: lets go of the C++ settings.
void unregisterBuildActions();

// Registers the settings classes with their field tables.
void registerCppCompilerSettingsClasses();
