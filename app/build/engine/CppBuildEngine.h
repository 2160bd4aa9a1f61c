// The C++ build engine: turns one target of the build model into runs of
// the toolchain's compiler, resource compiler, linker or librarian, adds up
// the errors and warnings of their output, and writes a header, progress
// lines and a summary into the project log. It also knows every file a
// build makes, so it can clean a target and name the program to run.
//
// One engine serves one build, clean or question, on one thread. A build
// compiles the resource script, the precompiled-header source and then
// every C and C++ source of the project's groups one by one, and links or
// archives when all of that succeeded; the projects it depends on are built
// first, each once per run. A stop request (the engine's own or the
// process-wide one) is honoured between steps: a running tool finishes.
//
// Every tool gets an argument vector: each path and name is one element,
// whatever it holds. The log shows the command as a command line, with
// paths between double quotes; a file name that holds a double quote could
// not be shown so and is refused.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "actions/LogItems.h"
#include "build/BuildModel.h"
#include "build/engine/GnuToolOptions.h"
#include "lang/Runtime.h"
#include "lang/StringBuffer.h"

class CppCompilerObject;
class CppTarget;
class FileSet;

// A build thread runs; set by the command that starts one (test-and-set),
// cleared by the thread when it ends.
extern std::atomic<bool> s_building;
// The user asked the running build to stop; cleared when a build is started.
extern std::atomic<bool> s_stopBuild;

// One tool run: the command line the log shows and the arguments the tool
// gets, built side by side.
class ToolCommand {
public:
    // Shown only.
    void appendText(const String& text) { m_text.append(text); }
    void appendText(char c) { m_text.append(c); }
    // Handed to the tool only.
    void addArgument(const String& argument) { m_arguments.push_back(argument); }
    // A program text is the start of a command line ("link.exe -lib"): it
    // is shown as it is and handed over cut at its blanks.
    void addProgram(const String& program);
    // A path or name: shown between double quotes, handed over whole.
    void addPath(const String& path);
    // One argument handed over whole, shown as it is, or between double
    // quotes when it holds a blank.
    void addWord(const String& word);
    // A switch whose value is a path: a blank, '-', the name, the separator
    // and the quoted path. The tool gets the name and the path as two
    // arguments when the separator is a blank, else as one.
    void addSwitchPath(const String& name, char separator, const String& path);
    // The options as the switch writer shows them: prefix, name, separator
    // and quoted value. The tool gets one argument per option, or the name
    // and the value as two when the separator is a blank; a nameless
    // option is one argument, never the program.
    void addOptions(const BuildParams* options, char separator);
    // Appends the arguments (not the text) of another command.
    void addArgumentsOf(const ToolCommand& other);

    String getText() const { return m_text.toString(); }
    const std::vector<String>& getArguments() const { return m_arguments; }
    // The first path that holds a double quote, or an empty text.
    const String& getRefusedPath() const { return m_refusedPath; }

private:
    StringBuffer m_text{256};
    std::vector<String> m_arguments;
    String m_refusedPath;
};

class CppBuildEngine {
public:
    // Values of outputKind.
    enum OutputKind { kExecutable, kDynamicLibrary, kStaticLibrary, kNoOutput };

    // Takes the current toolchain of the C++ settings and its syntax.
    CppBuildEngine();
    ~CppBuildEngine();
    CppBuildEngine(const CppBuildEngine&) = delete;
    CppBuildEngine& operator=(const CppBuildEngine&) = delete;

    void setProject(BuildProject* project, const LogContext& log);
    void setBuildDependencies(bool build) { m_buildDependencies = build; }
    // Option names, extensions and separators of a toolchain kind (0
    // Microsoft and Intel, 1 GNU).
    void setToolchainSyntax(int32_t kind);

    // --- Set-up and questions --------------------------------------------
    // Binds the engine to the target (null: the settings' current one) and
    // decides where the sources come from; false when nothing can be built.
    bool init(BuildTarget* target, FileSet* fileSet);
    String getIntermediateDir();
    String getOutputDir();
    String getOutputLibDir();
    String getOutputPath();
    String getProjectLibrary(BuildProject* project, const String& configuration);
    String getDebuggerClassName() const;
    bool isRelativePath(const String& path) const;
    String resolvePath(const String& path) const;
    // The folder joined to the current folder when it is relative.
    String absoluteFolder(const String& folder) const;
    void appendResolvedPath(StringBuffer& buffer, const String& path) const;
    BuildTarget* findConfigurationNode(BuildC* node) const;
    BuildProperty* getFileProperty(BuildC* node, const String& name) const;
    bool isCompilableSource(BuildSourceFile* file) const;
    // Whether the project's groups (or the group, with its subgroups) hold
    // a source the build compiles.
    bool hasCompilableSource() const;
    bool hasCompilableSource(BuildGroup* group) const;
    bool createsPrecompiledHeader(BuildSourceFile* file) const;
    int getOutputKind() const { return m_outputKind; }
    const char* getOutputExtension() const;

    // --- A build ---------------------------------------------------------
    // The entry point of the build thread: init, then the target or the
    // folder.
    void build(BuildTarget* target, FileSet* fileSet);
    void buildTarget(BuildTarget* target);
    void buildSelection(FileSet* fileSet);
    void buildDependencyProjects();
    bool compileTarget();
    bool compileGroup(BuildGroup* group, const BuildCppParams* options, const String& folder);
    bool compileSourceFile(BuildSourceFile* file, const BuildCppParams* options, const String& folder);
    bool compileSelection(const ToolCommand& files, const String& folder);
    bool compileResources(const String& intermediateDir);
    void linkTarget();
    // A GNU static library: the librarian archives the objects.
    void archiveTarget();
    ToolCommand buildArchiveCommand(const ToolCommand& objects);
    void linkFileSet(const ToolCommand& objects, const String& intermediateDir);
    ToolCommand buildLinkCommand(const ToolCommand& objects, const String& intermediateDir);
    void scanProject();
    void scanGroup(BuildGroup* group);
    void scanFileSet(FileSet* fileSet, ToolCommand& files);
    void writeHeader();
    void writeSummary();
    // Runs the command unless a stop is requested; reads its output into
    // the log and adds its counts. True when the tool reported no error.
    bool runTool(const ToolCommand& command, const String& folder, bool compilerOutput);
    bool readProcessOutput(Process* process, const String& program, bool compilerOutput);
    bool isStopRequested() const { return m_stopped || s_stopBuild.load(); }
    void requestStop() { m_stopped = true; }

    // --- Cleaning --------------------------------------------------------
    void clean(BuildTarget* target);
    void cleanGroups(const String& intermediateDir, const String& extension);
    void cleanGroup(BuildGroup* group, const String& intermediateDir, const String& extension);
    void cleanOutputs(const String& intermediateDir);
    // Deletes the file named in the buffer when a build of this target
    // wrote it and it is still that file, and logs it; any other file (a
    // user's, a source of the project, the project file) is left and named
    // in the log.
    void deleteBufferedFile();
    // Every file a clean of the bound target would delete.
    std::vector<String> collectCleanPaths();

    // --- Texts -----------------------------------------------------------
    void appendObjectList(const String& folder, ToolCommand& command);
    void appendGroupObjects(BuildGroup* group, const String& folder, ToolCommand& command);
    void appendDependencyLibraries(ToolCommand& command);
    String appendOutputFile(StringBuffer& buffer);
    void appendOutputLibPath(ToolCommand& command);
    void appendLibPathSwitch(ToolCommand& command, const String& folder);
    void appendLibraryFile(StringBuffer& buffer, const String& name);
    void appendResourceObject(StringBuffer& buffer, const String& folder);
    void appendToolFileName(StringBuffer& buffer, const String& folder, int version, const char* extension);
    // The link's output and import library as the build names them.
    struct OwnOutputs {
        String output;
        String implib;  // empty: the project names none
    };
    void appendDefAndImplib(const BuildParams* options, const OwnOutputs& own, ToolCommand& command);
    void appendFileSetObjects(FileSet* fileSet, ToolCommand& command, const String& folder, const String& extension);

    // The effective options of a tool for the bound target: the project's
    // lines, then the target's.
    SmartObject<BuildParams> effectiveOptions(const char* tool, bool withProject) const;
    // A program text of the toolchain as it runs here: its first word
    // resolved in the tools' environment (resolveToolProgram).
    String resolvedProgram(const String& text) const;
    // The program that links or archives the target, resolved.
    String linkerProgram(bool library) const;

    CppCompilerObject* m_pToolchain;  // the settings' current toolchain; not owned
    // The toolchain chosen in the settings when the target's configuration
    // is of another kind and is built by its own; else null. Not owned.
    CppCompilerObject* m_pChosenToolchain = nullptr;
    // Option names for the object file, the precompiled header, the
    // compiler's debug file and creating the precompiled header.
    String m_strObjectOption, m_strPchOption, m_strPdbOption, m_strCreatePchOption;
    String m_strObjectExtension;
    char m_optionSeparator;  // between an option and its value; NUL: none
    char m_linkSeparator;    // the same for the linker and the librarian
    // Linker option names for the output, the module definition, the
    // import library and a library folder.
    String m_strOutOption, m_strDefOption, m_strImplibOption, m_strLibpathOption;
    SmartObject<BuildProject> m_project;
    SmartObject<BuildTarget> m_target;
    LogContext m_log;
    String m_strOutputName;  // the project's name, or the folder's
    String m_strProjectDir;  // relative paths resolve here; the tools run here
    int m_outputKind;
    SmartObject<BuildSourceFile> m_pchSource;
    String m_strResourceScript;
    String m_strDefFile;
    ObjectGroup m_idlFiles;  // collected; no step compiles them
    bool m_buildDependencies;
    StringBuffer m_buffer;
    int m_errorCount, m_warningCount;
    // Projects built in this run, shared by the engines of its dependencies.
    std::shared_ptr<std::vector<String>> m_builtTargets;
    bool m_stopped;
    int32_t m_toolchainKind;
    SmartObject<FileSet> m_fileSet;  // the folder of a folder build

private:
    void computeOutputKind();
    void useToolchainOfType(int32_t compilerType);
    bool bindSources(FileSet* given);
    String configuredFolder(const char* property, String CppTarget::*templateFolder);
    bool refuse(const ToolCommand& command);
    void addPdbOption(BuildParams* options, const String& intermediateDir);
    void moveBareInputs(BuildParams* options, BuildParams* libraries) const;
    // Takes the output and import-library options out of a link or
    // librarian set: the build writes those switches itself.
    OwnOutputs takeOwnOutputs(BuildParams* options, bool withImplib);
    bool isOwnOptionName(const String& name, bool implib) const;
    String ownOptionValue(const BuildParams* options, bool implib) const;
    void appendOwnOutputs(const OwnOutputs& own, ToolCommand& command);
    void appendImplibSwitch(const String& implib, ToolCommand& command);
    // A compiler driver's link or a bare ld's, by the toolchain's linker.
    GnuTool linkTool() const;
    void appendToolchainLibPaths(ToolCommand& command);
    bool isInsideBuildFolders(const String& path);
    // The target's name in the record of what builds wrote.
    String outputOwner() const;
    // Every file the build may write: what a clean would delete, and the
    // objects of a folder build; normalized.
    std::vector<String> buildOutputs();
    // False (each refusal logged as an error) when the build would write
    // over a file of the project or, outside the project's folder, over a
    // file no build of this target made.
    bool mayWriteOutputs(const std::vector<String>& outputs);
    // Whether the path names a file the project is made of: a source of
    // its groups or of the folder built, or the project file itself.
    bool isProjectFile(const String& path);
    // Says that nothing is built when there is no source to compile.
    bool reportNoSources(bool hasSources);
    // The link options (and the libraries moved behind the objects) as the
    // program that links takes them.
    void adaptLinkOptions(SmartObject<BuildParams>& options, SmartObject<BuildParams>& libraries);
    // Makes the folder when it lies inside the project's folder; says once
    // that it did not make one outside.
    void ensureFolder(const String& folder);
    void deleteFileAt(const String& path);
    String describeStartFailure(const String& program, const String& folder) const;
    void appendOtherToolchainHint(StringBuffer& line) const;
    // The options of a GNU set the tool may get: every option not on the
    // tool's list is left out and logged, each once.
    SmartObject<BuildParams> permittedOptions(const BuildParams* options, GnuTool tool);
    void logRefusedOption(const String& option);
    std::vector<String> m_refusedFolders;
    std::vector<String> m_refusedOptions;
    bool m_projectFilesKnown = false;
    std::set<std::string> m_projectFiles;  // where the project's files really lie
    // While collecting, the files a clean would delete are listed, not
    // deleted.
    bool m_collecting = false;
    std::vector<String> m_collected;
    bool m_linkByDriver = false;  // a compiler driver runs the link being made
};

// The target of the project for the configuration: the one of exactly that
// configuration, else the first whose name contains it.
BuildTarget* findConfigurationTarget(BuildProject* project, const String& configuration);

// The output of a target, as the run command starts it.
String getTargetOutputPath(BuildTarget* target);
// The program to run for a data file, a target, or the current
// configuration of another build node (a folder for a template project).
String getRunPath(Object* object, Object* fileSet);
