/*
 * Turns one target of a project, or one folder of sources, into command lines for a Microsoft or
 * GNU toolchain, runs them in turn and reads their output into the log. init() must succeed first:
 * it picks the target, the option syntax, the toolchain, the project's folder and the output's
 * name, and the later steps read these from the engine's members. A build then scans for sources,
 * lists the files it expects to write, ends there if one of them must not be overwritten, and goes
 * on to resources, compiling and linking. That list comes from the cleaning functions, run in a
 * mode that notes paths instead of deleting them. Each dependency project is built by an engine of
 * its own, which shares the log and the list of projects already built.
 */
#include "build/engine/CppBuildEngine.h"

#include <sys/stat.h>

#include <cstdlib>

#include "build/CppCompilerSettings.h"
#include "build/CppToolLauncher.h"
#include "build/engine/BuildOutputRecord.h"
#include "build/engine/GnuToolOptions.h"
#include "build/log/CppLogItems.h"
#include "build/log/CppOutputParser.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/FileSystem.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "lang/Throwable.h"

// One pair of flags for the whole process instead of one for each engine; atomic, so that one
// thread can set them while another reads them without a data race.
std::atomic<bool> s_building{false};
std::atomic<bool> s_stopBuild{false};

namespace CppBuildEngineLocal {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool hasExtension(const String& path, const char* extension) {
    return Path::getExtension(path).equalsIgnoreCase(String(extension));
}

bool isCOrCpp(const String& path) { return hasExtension(path, "cpp") || hasExtension(path, "c"); }

// The kinds of file the tools of a build write: objects, programs,
// libraries, compiled resources and the Microsoft tools' side files.
bool isOutputFileName(const String& path) {
    // Case does not matter, so "APP.EXE" counts too. A name without one of these extensions, such
    // as a GNU program called "app", does not count, and mayWriteOutputs then lets it be
    // overwritten only when the record knows it.
    for (const char* extension : {"o", "obj", "exe", "dll", "lib", "a", "res", "pdb", "idb", "ilk", "exp", "pch"})
        if (hasExtension(path, extension)) return true;
    return false;
}

// A std::string must not be built from a null pointer, so a text without characters of its own
// becomes the empty key.
std::string key(const String& text) { return text.c_str() ? text.c_str() : ""; }

// A folder value of a project file may come between double quotes.
String unquoted(const String& value) {
    // substring() takes the index of the last character, not one past it: "obj" with its quotes
    // has length 5, so 1 to 3 leaves the three letters between them. The other calls in this code
    // count the same way.
    if (value.length() >= 2 && value.charAt(0) == '"') return value.substring(1, value.length() - 2);
    return value;
}

// '/' separators, no "." steps, ".." steps taken back, no doubled separator.
String normalizedPath(const String& path) {
    // Works on the text alone and asks the disk nothing; links are followed by realLocation. In
    // "a/./b//../c" the "." and the empty step are dropped, ".." takes b back, and the result is
    // "a/c". A ".." with nothing before it to take back is kept, so "../x" stays as it is.
    std::vector<String> steps;
    bool absolute = !path.isEmpty() && (path.charAt(0) == '/' || path.charAt(0) == '\\');
    int start = 0;
    // The extra pass at i == length closes the last step, which has no separator behind it.
    for (int i = 0; i <= path.length(); ++i) {
        if (i < path.length() && path.charAt(i) != '/' && path.charAt(i) != '\\') continue;
        String step = path.substring(start, i - 1);
        start = i + 1;
        if (step.isEmpty() || step.equals(String("."))) continue;
        if (step.equals(String("..")) && !steps.empty() && !steps.back().equals(String("..")))
            steps.pop_back();
        else
            steps.push_back(step);
    }
    StringBuffer out(path.length() + 1);
    if (absolute) out.append('/');
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) out.append('/');
        out.append(steps[i]);
    }
    return out.toString();
}

// The path with every link of its existing part followed; the part that
// does not exist yet is kept as written.
String realLocation(const String& path) {
    // realpath() fails for a path that does not exist as a whole, so the loop cuts steps off the
    // end until the head resolves, then puts the cut part back. With "/p/out" a link to "/q" and
    // no new.o there, "/p/out/new.o" fails, "/p/out" gives "/q", and the result is "/q/new.o".
    // Callers pass normalized paths, because a ".." in the missing part would be kept as text.
    std::string whole = toOsPath(path);
    size_t end = whole.size();
    for (;;) {
        std::string head = whole.substr(0, end);
        char* real = ::realpath(head.empty() ? "/" : head.c_str(), nullptr);
        if (real) {
            std::string resolved(real);
            std::free(real);
            // The rest begins with its own '/', so a root result is emptied; otherwise "/" and
            // "/x" would join to "//x".
            if (resolved == "/") resolved.clear();
            return String((resolved + whole.substr(end)).c_str());
        }
        size_t slash = head.rfind('/');
        // Nothing but the root or a single relative step is left, so there is no head to resolve
        // and the path is returned as given.
        if (slash == std::string::npos || slash == 0) return path;
        end = slash;
    }
}

// Whether a step of the path is a symbolic link to nothing: a tool would
// write wherever it points, and nothing can tell where that is.
bool holdsDanglingLink(const String& path) {
    std::string whole = toOsPath(path);
    // Tests one prefix after another from the front: for "/a/b/c" that is "/a", "/a/b" and then
    // the whole path; the search starts at 1 to pass the leading slash. lstat() looks at the link
    // itself and stat() at what it leads to, so success of the first and failure of the second
    // means a link without a target. A prefix that does not exist ends the walk, as nothing can
    // lie below it.
    for (size_t end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
        std::string head = whole.substr(0, end);
        struct stat status;
        if (::lstat(head.c_str(), &status) != 0) return false;
        if (S_ISLNK(status.st_mode) && ::stat(head.c_str(), &status) != 0) return true;
        if (end == std::string::npos) return false;
    }
}

void createFolders(const String& folder) {
    if (folder.isEmpty()) return;
    try {
        globalFileSystem()->createDirectories(folder);
    } catch (Throwable* e) {
        // A folder that cannot be made shows in the tool's own message.
        Throwable::Delete(e);
    }
}

}  // namespace
}  // namespace CppBuildEngineLocal

// ToolCommand

void ToolCommand::addProgram(const String& program) {
    // The text keeps the program as written, while the argument list gets one entry for each word
    // between blanks: "wrapper cl.exe" runs wrapper with cl.exe as its first argument. Several
    // blanks in a row give no empty arguments.
    m_text.append(program);
    int start = 0;
    for (int i = 0; i <= program.length(); ++i) {
        if (i < program.length() && !CppBuildEngineLocal::isBlank(program.charAt(i))) continue;
        if (i > start) m_arguments.push_back(program.substring(start, i - 1));
        start = i + 1;
    }
}

void ToolCommand::addPath(const String& path) {
    // The quotes go into the shown text only; the argument list holds the bare path, since each
    // entry is one argument already. A path that itself holds a quote would end the quoted part of
    // the text early, so the first such path is remembered and refuse() later stops the whole
    // command.
    if (path.indexOf('"') >= 0 && m_refusedPath.isEmpty()) m_refusedPath = path;
    m_text.append('"');
    m_text.append(path);
    m_text.append('"');
    m_arguments.push_back(path);
}

void ToolCommand::addWord(const String& word) {
    // Quoted in the text just when a blank would make it read as two words; the argument is the
    // unchanged word either way.
    bool quoted = word.indexOf(' ') >= 0 || word.indexOf('\t') >= 0;
    if (quoted) m_text.append('"');
    m_text.append(word);
    if (quoted) m_text.append('"');
    m_arguments.push_back(word);
}

// The text starts with its own blank, so callers need none before it. The separator decides how
// many arguments come out: '\0' gives "-Foa.obj" and ':' gives "-out:a.exe", one argument each,
// while ' ' gives "-o" and "a.o" as two.
void ToolCommand::addSwitchPath(const String& name, char separator, const String& path) {
    if (path.indexOf('"') >= 0 && m_refusedPath.isEmpty()) m_refusedPath = path;
    m_text.append(" -");
    m_text.append(name);
    if (separator) m_text.append(separator);
    m_text.append('"');
    m_text.append(path);
    m_text.append('"');
    String option = String("-") + name;
    if (separator == ' ') {
        m_arguments.push_back(option);
        m_arguments.push_back(path);
    } else {
        m_arguments.push_back(separator ? option + separator + path : option + path);
    }
}

// Builds the options twice, as text through the writer and as arguments here; the two must agree,
// or the log shows another command than the one that runs. A nameless option is a bare input and
// goes in as a word, a name without a value becomes "-name" alone, and otherwise the separator
// joins or splits name and value as in addSwitchPath. A null list adds nothing.
void ToolCommand::addOptions(const BuildParams* options, char separator) {
    SwitchWriter writer(options);
    writer.m_separator = separator;
    for (int i = 0; options && i < options->size(); ++i) {
        const BuildParam* option = options->getParam(i);
        if (!option) continue;
        if (i > 0) m_text.append(' ');
        if (option->m_name.isEmpty()) {
            addWord(option->m_value);
            continue;
        }
        writer.writeParam(i, m_text);
        String name = String("-") + option->m_name;
        if (option->m_value.isEmpty()) {
            m_arguments.push_back(name);
        } else if (separator == ' ') {
            m_arguments.push_back(name);
            m_arguments.push_back(option->m_value);
        } else {
            m_arguments.push_back(separator ? name + separator + option->m_value : name + option->m_value);
        }
    }
}

// Takes over the arguments but not the text, so a caller that wants one logged line appends the
// other's text itself. The refused path comes along too; without it a name with a quote among the
// objects would get past refuse().
void ToolCommand::addArgumentsOf(const ToolCommand& other) {
    m_arguments.insert(m_arguments.end(), other.m_arguments.begin(), other.m_arguments.end());
    if (m_refusedPath.isEmpty()) m_refusedPath = other.m_refusedPath;
}

// CppBuildEngine: set-up

CppBuildEngine::CppBuildEngine()
    : m_pToolchain(getCppCompilerSettings()->getCurrentCompiler()),
      m_optionSeparator('\0'),
      m_linkSeparator(':'),
      m_outputKind(kNoOutput),
      m_buildDependencies(false),
      m_buffer(1024),
      m_errorCount(0),
      m_warningCount(0),
      m_stopped(false),
      m_toolchainKind(kCompilerTypeMicrosoft) {
    // A first choice from the toolchain in use; init() sets the syntax again when it finds the
    // target's configuration in the settings. Without a toolchain the Microsoft syntax stands.
    setToolchainSyntax(m_pToolchain ? m_pToolchain->m_compilerType : kCompilerTypeMicrosoft);
}

CppBuildEngine::~CppBuildEngine() = default;

void CppBuildEngine::setProject(BuildProject* built, const LogContext& context) {
    m_project = SmartObject<BuildProject>(built);
    m_log = context;
}

// Every kind but the Microsoft one is treated as GNU. An empty option name switches the feature
// off where it is used: compileTarget then adds no precompiled header or debug file, and
// createsPrecompiledHeader answers false.
void CppBuildEngine::setToolchainSyntax(int32_t kind) {
    m_toolchainKind = kind;
    bool gnu = kind != kCompilerTypeMicrosoft;
    m_strObjectOption = gnu ? "o" : "Fo";
    // The precompiled header and the compiler's debug file are the
    // Microsoft compiler's alone.
    m_strPchOption = gnu ? "" : "Fp";
    m_strPdbOption = gnu ? "" : "Fd";
    m_strCreatePchOption = gnu ? "" : "Yc";
    m_strObjectExtension = gnu ? "o" : "obj";
    // Compiler options read "-o file" against "-Fofile"; linker options, on the next line, "-o
    // file" against "-out:file".
    m_optionSeparator = gnu ? ' ' : '\0';
    m_linkSeparator = gnu ? ' ' : ':';
    m_strOutOption = gnu ? "o" : "out";
    m_strDefOption = gnu ? "d" : "def";
    // One more dash is put in front when the switch is written, so the GNU form comes out as
    // "--out-implib".
    m_strImplibOption = gnu ? "-out-implib" : "implib";
    m_strLibpathOption = gnu ? "L" : "libpath";
}

// False when there is no project, no target can be found or the sources have no folder; the engine
// is then unfit to build or clean. The order matters: the output kind and the configuration are
// read from the target chosen here, and the configuration's compiler type overrides the syntax
// that the constructor took from the current toolchain.
bool CppBuildEngine::init(BuildTarget* given, FileSet* givenFileSet) {
    if (!m_project) return false;
    BuildTarget* chosen = given;
    if (!chosen) {
        String name = getCppCompilerSettings()->getCurrentTargetName();
        chosen = name.isEmpty() ? nullptr : findConfigurationTarget(m_project.get(), name);
    }
    if (!chosen) return false;
    m_target = SmartObject<BuildTarget>(chosen);
    computeOutputKind();
    if (CppTarget* configuration = getCppCompilerSettings()->findTarget(m_target->getConfiguration())) {
        setToolchainSyntax(configuration->m_compilerType);
        useToolchainOfType(configuration->m_compilerType);
    }
    return bindSources(givenFileSet);
}

// A target is built by tools of its own kind: the current toolchain when it
// is of the configuration's compiler type, else the first toolchain that is
// (GNU switches handed to cl.exe, or the other way round, build nothing).
void CppBuildEngine::useToolchainOfType(int32_t compilerType) {
    // m_pChosenToolchain stays unset when the toolchain already fits; appendOtherToolchainHint
    // reads a set one as the sign that the user's choice was put aside. When no toolchain of the
    // wanted type exists, the current one is kept.
    if (m_pToolchain && m_pToolchain->m_compilerType == compilerType) return;
    SettingsCppCompiler* settings = getCppCompilerSettings();
    int index = settings->indexOfCompilerType(compilerType);
    if (CppCompilerObject* fitting = index >= 0 ? settings->getCompiler(index) : nullptr) {
        m_pChosenToolchain = m_pToolchain;
        m_pToolchain = fitting;
    }
}

void CppBuildEngine::computeOutputKind() {
    // The kind follows from the option sets of the target: "LINK32" makes a program, or a dynamic
    // library when it holds "dll"; failing that, "LIB32" makes a static library. LINK32 wins when
    // both are there. With neither the kind is kNoOutput, for which getOutputExtension still
    // answers "exe".
    const BuildParams* link = asKind<BuildParams>(m_target->getProperty(String("LINK32"), false));
    if (link)
        m_outputKind = link->findParam(String("dll")) ? kDynamicLibrary : kExecutable;
    else
        m_outputKind = m_target->getProperty(String("LIB32"), false) ? kStaticLibrary : kNoOutput;
}

bool CppBuildEngine::bindSources(FileSet* given) {
    // A folder handed in comes before the project's own groups: it gives the sources, the folder
    // the tools run in and, through its last name, the name of the output.
    if (given) {
        m_fileSet = SmartObject<FileSet>(given);
        m_strProjectDir = absoluteFolder(given->getPath());
        m_strOutputName = Path::getFileName(given->m_strDirName);
        return true;
    }
    if (m_project->getGroupCount() == 0) {
        // A project read from its file without groups of its own builds the
        // sources of the folder that holds the file, under its own name,
        // wherever a link to the file sits in a tree.
        DataFile* file = asKind<DataFile>(m_project->getParent());
        String folder = file ? absoluteFolder(Path::getPath(file->getPath())) : String();
        // A project that lies in no file has no folder to take sources from, so init() fails
        // instead of building some other folder.
        if (folder.isEmpty()) return false;
        SmartObject<DirFileSetType> disk = makeObject<DirFileSetType>();
        // Setting m_fileSet here makes build() take the folder route although its caller gave no
        // folder.
        m_fileSet = SmartObject<FileSet>(makeObject<RootFileSet>(folder, static_cast<IFileSetActions*>(disk.get())).get());
        m_strProjectDir = folder;
        m_strOutputName = m_project->m_name.isEmpty() ? Path::getFileName(folder) : m_project->m_name;
        return true;
    }
    // A project never saved has no folder to resolve its files against.
    m_strProjectDir = absoluteFolder(Path::getPath(m_project->getFileName()));
    m_strOutputName = m_project->m_name;
    return !m_strProjectDir.isEmpty();
}

const char* CppBuildEngine::getOutputExtension() const {
    if (m_outputKind == kDynamicLibrary) return "dll";
    return m_outputKind == kStaticLibrary ? "lib" : "exe";
}

String CppBuildEngine::getDebuggerClassName() const {
    return String(m_toolchainKind == kCompilerTypeMicrosoft ? "Win32Debugger" : "GdbDebugger");
}

// A drive letter ("C:x") makes a path absolute, as does a leading slash of either kind. An empty
// path counts as relative, so resolvePath joins it to the project's folder.
bool CppBuildEngine::isRelativePath(const String& path) const {
    if (path.isEmpty()) return true;
    if (path.charAt(0) == '/' || path.charAt(0) == '\\') return false;
    return !(path.length() > 1 && path.charAt(1) == ':');
}

String CppBuildEngine::resolvePath(const String& path) const {
    return isRelativePath(path) ? Path::merge(m_strProjectDir, path) : path;
}

// Tools run in the project's folder and every relative path is joined to
// it: a folder relative to the current one would name another place from
// inside the tool.
String CppBuildEngine::absoluteFolder(const String& folder) const {
    if (folder.isEmpty() || !isRelativePath(folder)) return folder;
    return Path::merge(globalFileSystem()->getCurrentDirectory(), folder);
}

void CppBuildEngine::appendResolvedPath(StringBuffer& out, const String& path) const { out.append(resolvePath(path)); }

// Folders

String CppBuildEngine::configuredFolder(const char* property, String CppTarget::*templateFolder) {
    // The target's own property comes first and the folder of its configuration second; the member
    // pointer says which of the configuration's folders is meant. With neither, the empty text is
    // resolved like any other relative path.
    String value = m_target ? CppBuildEngineLocal::unquoted(m_target->getPropertyValue(String(property))) : String();
    if (!value.isEmpty()) return resolvePath(value);
    CppTarget* configuration = m_target ? getCppCompilerSettings()->findTarget(m_target->getConfiguration()) : nullptr;
    return resolvePath(configuration ? configuration->*templateFolder : String());
}

String CppBuildEngine::getIntermediateDir() {
    String value = m_target ? CppBuildEngineLocal::unquoted(m_target->getPropertyValue(String("Intermediate_Dir"))) : String();
    String folder;
    if (!value.isEmpty()) {
        folder = resolvePath(value);
    } else {
        CppTarget* configuration = m_target ? getCppCompilerSettings()->findTarget(m_target->getConfiguration()) : nullptr;
        // The output's name is added to the configuration's folder, so that projects with the same
        // configuration in one place keep their objects apart: project folder "/p", configured
        // folder "Debug" and name "app" give "/p/Debug/app". A folder that the target names itself
        // is used without the addition.
        folder = resolvePath(configuration ? configuration->m_strIntermediateDir : String()) + "/" + m_strOutputName;
    }
    return folder;
}

String CppBuildEngine::getOutputDir() { return configuredFolder("Output_Dir", &CppTarget::m_strOutputDir); }
String CppBuildEngine::getOutputLibDir() { return configuredFolder("OutputLib_Dir", &CppTarget::m_strOutputLibDir); }

// Per-file properties

BuildTarget* CppBuildEngine::findConfigurationNode(BuildC* node) const {
    // A source may carry child nodes with settings for single configurations; this finds the one
    // for the configuration being built, or null when there is none.
    if (!node || !m_target) return nullptr;
    String configuration = m_target->getConfiguration();
    for (int i = 0; i < node->m_objects.size(); ++i) {
        BuildTarget* child = asKind<BuildTarget>(node->m_objects.get(i));
        if (child && child->getConfiguration().equals(configuration)) return child;
    }
    return nullptr;
}

BuildProperty* CppBuildEngine::getFileProperty(BuildC* node, const String& name) const {
    if (!node) return nullptr;
    // The source's own property wins over the one for the configuration, which is looked up just
    // when the first is missing.
    if (BuildProperty* own = node->getProperty(name, false)) return own;
    BuildTarget* configuration = node->m_objects.size() > 0 ? findConfigurationNode(node) : nullptr;
    return configuration ? configuration->getProperty(name, false) : nullptr;
}

bool CppBuildEngine::isCompilableSource(BuildSourceFile* file) const {
    if (!file || !CppBuildEngineLocal::isCOrCpp(file->m_name)) return false;
    BuildProperty* excluded = getFileProperty(file, String("Exclude_From_Build"));
    // A file is left out by a property that is present, does not subtract and is exactly "1";
    // another value, such as "0", keeps it in the build.
    return !excluded || excluded->m_add == BuildProperty::kSubtract || !excluded->m_value.equals(String("1"));
}

bool CppBuildEngine::createsPrecompiledHeader(BuildSourceFile* file) const {
    // The GNU syntax has no create option, so this ends here and m_pchSource stays unset.
    // Otherwise the option is looked for among the source's own "CPP" options, because on the
    // project or the target it would not single out one source.
    if (m_strCreatePchOption.isEmpty() || !isCompilableSource(file)) return false;
    const BuildParams* options = asKind<BuildParams>(file->getProperty(String("CPP"), false));
    return options && options->m_add != BuildProperty::kSubtract && options->findParam(m_strCreatePchOption);
}

String CppBuildEngine::resolvedProgram(const String& text) const {
    return resolveToolProgramText(text, getToolEnvironment(m_pToolchain), m_strProjectDir);
}

// A GNU target whose toolchain names the preset's "ld.exe" links through
// the toolchain's compiler: a bare ld finds neither start files nor
// runtime libraries, the cross compiler hands its ld those of its own tree.
// A linker the user named is run as it is.
String CppBuildEngine::linkerProgram(bool library) const {
    if (!m_pToolchain) return String();
    const String& named = library ? m_pToolchain->m_strLibrarian : m_pToolchain->m_strLinker;
    String resolved = resolvedProgram(named);
    if (library || m_toolchainKind == kCompilerTypeMicrosoft) return resolved;
    String program = named.trim();
    int blank = program.indexOfFirstOf(String(" \t"));
    // The first word alone names the program, and blank - 1 is the index of its last letter. When
    // that word maps to a cross name ending in "-ld" and the resolved text begins with this name,
    // the preset linker was replaced by the cross one, and the compiler is returned to do the
    // link. If either test fails, the resolved linker is used.
    if (blank >= 0) program = program.substring(0, blank - 1);
    String cross = getCrossToolName(program);
    bool standIn = cross.endsWith(String("-ld")) && resolved.trim().startsWith(cross);
    return standIn ? resolvedProgram(m_pToolchain->m_strCompiler) : resolved;
}

// GNU links read their inputs from left to right: the libraries (bare
// inputs and "l" options) go behind the objects that need them, and a
// compiler driver gets the options in its own terms.
void CppBuildEngine::adaptLinkOptions(SmartObject<BuildParams>& options, SmartObject<BuildParams>& libraries) {
    // Has to run before appendOwnOutputs, since the flag decides there how the import library's
    // switch is written. It is reset first so that no earlier answer stays behind. When a driver
    // links, both lists are replaced by new ones, and callers go on with the references as they
    // stand afterwards.
    m_linkByDriver = false;
    if (m_toolchainKind == kCompilerTypeMicrosoft) return;
    moveBareInputs(options.get(), libraries.get());
    if (!isCompilerDriver(linkerProgram(false))) return;
    m_linkByDriver = true;
    options = adaptToLinkDriver(options.get());
    libraries = adaptToLinkDriver(libraries.get());
}

SmartObject<BuildParams> CppBuildEngine::effectiveOptions(const char* tool, bool withProject) const {
    // Merges into a fresh list, the project's properties first and the target's on top.
    // withProject is false for resources and for folder compiles, which take the target's options
    // alone.
    bool link = String(tool).equals(String("LINK32")) || String(tool).equals(String("LIB32"));
    SmartObject<BuildParams> options(link ? static_cast<BuildParams*>(makeObject<BuildLinkParams>(String(tool)).get())
                                          : makeObject<BuildCppParams>(String(tool)).get());
    if (withProject && m_project) options->applyProperties(m_project->m_properties, String(tool));
    if (m_target) options->applyProperties(m_target->m_properties, String(tool));
    return options;
}

// Scanning

void CppBuildEngine::scanProject() {
    for (int i = 0; i < m_project->getGroupCount(); ++i) scanGroup(m_project->getGroup(i));
}

void CppBuildEngine::scanGroup(BuildGroup* group) {
    if (!group) return;
    // asKind gives null for a child that is no group, and the test at the top drops it; the other
    // walks over groups in this engine rely on the same.
    for (int i = 0; i < group->m_objects.size(); ++i) scanGroup(asKind<BuildGroup>(group->m_objects.get(i)));
    for (int i = 0; i < group->getFileCount(); ++i) {
        BuildSourceFile* file = group->getFile(i);
        if (!file) continue;
        // The first source that creates the precompiled header is set aside, to be compiled ahead
        // of the rest; a later one is treated as an ordinary source. Of several resource scripts
        // or definition files the last one found counts.
        if (!m_pchSource && createsPrecompiledHeader(file)) {
            m_pchSource = SmartObject<BuildSourceFile>(file);
            continue;
        }
        if (CppBuildEngineLocal::hasExtension(file->m_name, "rc"))
            m_strResourceScript = file->m_name;
        else if (CppBuildEngineLocal::hasExtension(file->m_name, "def"))
            m_strDefFile = file->m_name;
        else if (CppBuildEngineLocal::hasExtension(file->m_name, "idl"))
            m_idlFiles.add(file);
    }
}

// The log

void CppBuildEngine::writeHeader() {
    StringBuffer line(128);
    line.append("--------------------Configuration: ");
    line.append(m_strOutputName);
    line.append(" - ");
    line.append(m_target ? m_target->getConfiguration() : String());
    line.append("--------------------");
    m_log.addText(line.toString());
}

void CppBuildEngine::writeSummary() {
    // A stopped build gets this line instead of counts, which would cover only a part of the work.
    // Otherwise the summary reads like "app.exe - 0 error(s), 2 warning(s)".
    if (isStopRequested()) {
        m_log.addText(String("Build Stopped"));
        return;
    }
    StringBuffer line(64);
    line.append(m_strOutputName);
    line.append('.');
    line.append(getOutputExtension());
    line.append(" - ");
    line.append(m_errorCount);
    line.append(" error(s), ");
    line.append(m_warningCount);
    line.append(" warning(s)");
    m_log.addText(line.toString());
}

// Running a tool

bool CppBuildEngine::refuse(const ToolCommand& command) {
    // A refusal counts as an error, so the summary shows a failed step even though no tool ran.
    if (command.getRefusedPath().isEmpty()) return false;
    String message = String("Refused: the name holds a double quote: ") + command.getRefusedPath();
    m_log.add(makeObject<ToolFailureLogItem>(message).get());
    ++m_errorCount;
    return true;
}

bool CppBuildEngine::runTool(const ToolCommand& command, const String& folder, bool compilerOutput) {
    // The result is false for a stop, a refused path, a program that did not start and output with
    // errors. Only the stop leaves the error count as it was, because writeSummary reports it in
    // words of its own.
    if (isStopRequested() || refuse(command)) return false;
    ProcessPtr process = runCppTool(command.getArguments(), folder, m_pToolchain);
    String program = command.getArguments().empty() ? String() : command.getArguments().front();
    if (!process) {
        // A tool that never ran must not read as a step without errors.
        m_log.add(makeObject<ToolFailureLogItem>(describeStartFailure(program, folder)).get());
        ++m_errorCount;
        return false;
    }
    return readProcessOutput(process.get(), program, compilerOutput);
}

// A program that is nowhere to be found is mostly a toolchain that does not
// fit this computer: the line says which program and where to change it.
String CppBuildEngine::describeStartFailure(const String& program, const String& folder) const {
    // Two cases: the program is found but would not start, so its folders are not the trouble and
    // a short line is enough; or it is not found, and the line then tells where it was looked for
    // and where to change that.
    ProcessEnvironment environment = getToolEnvironment(m_pToolchain);
    if (isToolProgramFound(resolveToolProgram(program, environment, folder), environment, folder))
        return String("cannot start ") + program;
    StringBuffer line(256);
    line.append(program.isEmpty() ? String("The toolchain names no program for this step") : program + " not found");
    line.append(" (looked for in the folders of the toolchain \"");
    line.append(m_pToolchain ? m_pToolchain->m_strName : String());
    line.append("\" and on PATH): choose the toolchain and its programs under View > Settings..., page \"");
    line.append(kCppSettingsPageTitle);
    line.append('"');
    appendOtherToolchainHint(line);
    return line.toString();
}

// A project imported with Microsoft configurations only keeps them and
// builds them with the Microsoft tools, whichever toolchain is chosen: the
// line says so and how the chosen toolchain gets a target of its own.
void CppBuildEngine::appendOtherToolchainHint(StringBuffer& line) const {
    // Adds nothing unless useToolchainOfType put the chosen toolchain aside. The loop below names
    // the first configuration of the chosen toolchain's type and leaves the bracket out when there
    // is none.
    if (!m_pChosenToolchain || !m_pToolchain || !m_target) return;
    line.append(". The target \"");
    line.append(m_target->m_name);
    line.append("\" is of the configuration \"");
    line.append(m_target->getConfiguration());
    line.append("\", which the toolchain \"");
    line.append(m_pToolchain->m_strName);
    line.append("\" builds, not the chosen \"");
    line.append(m_pChosenToolchain->m_strName);
    line.append("\"; to build with \"");
    line.append(m_pChosenToolchain->m_strName);
    line.append("\", add a target of its configuration");
    SettingsCppCompiler* settings = getCppCompilerSettings();
    for (int i = 0; i < settings->getTargetCount(); ++i) {
        CppTarget* configuration = settings->getTarget(i);
        if (!configuration || configuration->m_compilerType != m_pChosenToolchain->m_compilerType) continue;
        line.append(" (\"");
        line.append(configuration->m_strName);
        line.append("\")");
        break;
    }
    line.append(" with \"Add Target...\" in the project's menu");
}

bool CppBuildEngine::readProcessOutput(Process* process, const String& program, bool compilerOutput) {
    if (!process) return false;
    std::unique_ptr<CppOutputParser> parser;
    if (m_toolchainKind == kCompilerTypeMicrosoft)
        parser = std::make_unique<MsOutputParser>();
    else
        parser = std::make_unique<GnuOutputParser>();
    // The error stream gets its turn when reading the standard output returned 0.
    try {
        if (parser->readToolOutput(process->getInputStream(), m_log, compilerOutput) == 0)
            parser->readToolOutput(process->getErrorStream(), m_log, compilerOutput);
    } catch (Throwable* e) {
        // A line the reader refuses ends the tool's output; the step fails.
        m_log.add(makeObject<ToolFailureLogItem>(e->getMessage()).get());
        Throwable::Delete(e);
        ++parser->m_errors;
    }
    // Reached after a reading error too, so the step is finished either way. The counts are taken
    // afterwards, so that whatever this call adds to them is included.
    parser->finishToolStep(process, program, m_log);
    m_errorCount += parser->m_errors;
    m_warningCount += parser->m_warnings;
    return parser->m_errors == 0;
}

// The build sequence

BuildTarget* findConfigurationTarget(BuildProject* project, const String& configuration) {
    // Compares configurations first and falls back to the project's own findTarget with the same
    // text. An empty configuration finds nothing, so a target without one is not picked by
    // accident.
    if (!project || configuration.isEmpty()) return nullptr;
    for (int i = 0; i < project->getTargetCount(); ++i) {
        BuildTarget* candidate = project->getTarget(i);
        if (candidate && candidate->getConfiguration().equals(configuration)) return candidate;
    }
    return project->findTarget(configuration);
}

void CppBuildEngine::build(BuildTarget* given, FileSet* givenFileSet) {
    if (!init(given, givenFileSet)) return;
    // init() may have bound a folder itself, for a project without groups, so the argument alone
    // cannot decide the route.
    if (givenFileSet || m_fileSet)
        buildSelection(m_fileSet.get());
    else
        buildTarget(m_target.get());
}

// Builds m_target whatever is passed, so init() must have succeeded on this engine before.
void CppBuildEngine::buildTarget(BuildTarget*) {
    if (m_buildDependencies) buildDependencyProjects();
    if (isStopRequested()) {
        writeSummary();
        return;
    }
    writeHeader();
    scanProject();
    if (!reportNoSources(hasCompilableSource())) return;
    // Gathered and checked before this project's first folder is made or its first tool runs, so a
    // refusal leaves its files as they were.
    std::vector<String> outputs = buildOutputs();
    if (!mayWriteOutputs(outputs)) {
        writeSummary();
        return;
    }
    // Set up before the tools run and finished after the last one; the returns above need no
    // finish, as none of this project's tools has run by then.
    BuildOutputWatch watch(outputOwner(), outputs);
    String intermediateDir = getIntermediateDir();
    ensureFolder(intermediateDir);
    // No resource script counts as success. A failure here or in compileTarget skips the link, so
    // no output is put together from objects left by an earlier build.
    bool compiled = m_strResourceScript.isEmpty() || compileResources(intermediateDir);
    if (compiled && compileTarget()) linkTarget();
    watch.finish();
    writeSummary();
}

bool CppBuildEngine::hasCompilableSource() const {
    for (int i = 0; i < m_project->getGroupCount(); ++i)
        if (hasCompilableSource(m_project->getGroup(i))) return true;
    return false;
}

// Asks the same question as the compile does, so a group whose sources are all excluded counts as
// having none. The search ends at the first hit.
bool CppBuildEngine::hasCompilableSource(BuildGroup* group) const {
    if (!group) return false;
    for (int i = 0; i < group->m_objects.size(); ++i)
        if (hasCompilableSource(asKind<BuildGroup>(group->m_objects.get(i)))) return true;
    for (int i = 0; i < group->getFileCount(); ++i)
        if (isCompilableSource(group->getFile(i))) return true;
    return false;
}

// Nothing to compile and no resource script: the build makes nothing and
// says so, counted as an error so that the summary does not read as a
// success.
bool CppBuildEngine::reportNoSources(bool hasSources) {
    // True means go on. After false the summary is already written and the caller just returns.
    if (hasSources || !m_strResourceScript.isEmpty()) return true;
    StringBuffer line(128);
    line.append("No C or C++ source files");
    if (m_fileSet) {
        line.append(" in ");
        line.append(CppBuildEngineLocal::normalizedPath(m_strProjectDir));
    }
    line.append(": nothing is built");
    m_log.add(makeObject<ToolFailureLogItem>(line.toString()).get());
    ++m_errorCount;
    writeSummary();
    return false;
}

// Each project is built once per run. The project that starts the run is
// on the list from the start, so a dependency that leads back to it ends
// there instead of building round and round.
void CppBuildEngine::buildDependencyProjects() {
    BuildWorkspace* workspace = m_project ? m_project->getWorkspace() : nullptr;
    if (!workspace || !m_target) return;
    String configuration = m_target->getConfiguration();
    // The outermost engine makes the list with its own project as the one entry, and the inner
    // engines get the same list through the shared pointer. If A needs B and C, and both need D,
    // then D is built along with B, and C's engine finds it on the list and passes over it.
    if (!m_builtTargets) m_builtTargets = std::make_shared<std::vector<String>>(1, m_project->m_name);
    for (int i = 0; i < m_project->getDependencyCount(); ++i) {
        BuildDependency* dependency = m_project->getDependency(i);
        BuildProject* other = dependency ? workspace->findProject(dependency->m_strProject) : nullptr;
        if (!other) continue;
        bool built = false;
        for (const String& name : *m_builtTargets) built |= name.equals(other->m_name);
        if (built) continue;
        // Noted before the build starts, not after it, or a cycle from B to C and back to B would
        // recurse without end. A project that lacks the configuration stays on the list too and is
        // not tried again.
        m_builtTargets->push_back(other->m_name);
        BuildTarget* otherTarget = findConfigurationTarget(other, configuration);
        if (!otherTarget) continue;
        CppBuildEngine engine;
        engine.setProject(other, m_log);
        engine.m_builtTargets = m_builtTargets;
        engine.setBuildDependencies(true);
        if (engine.init(otherTarget, nullptr)) engine.buildTarget(otherTarget);
        // A stop noted by the inner engine is carried outwards before the check, so that the
        // remaining dependencies are not started.
        if (engine.m_stopped) m_stopped = true;
        if (isStopRequested()) return;
    }
}

bool CppBuildEngine::compileTarget() {
    // Puts together what all sources have in common: the project's options, the target's on top,
    // and then defaults for what neither of them sets. Each source adds its own to a copy later.
    SmartObject<BuildCppParams> options = makeObject<BuildCppParams>(String("CPP"));
    options->applyProperties(m_project->m_properties, String("CPP"));
    String folder;
    if (m_target) {
        options->applyProperties(m_target->m_properties, String("CPP"));
        // Taken as written, so a relative folder stays relative in the commands; that works
        // because the tools run in the project's folder.
        folder = CppBuildEngineLocal::unquoted(m_target->getPropertyValue(String("Intermediate_Dir")));
        // Without the property the sources go where the link looks for them.
        if (folder.isEmpty()) folder = getIntermediateDir();
        // Every source is compiled on its own and linked afterwards.
        if (options->indexOf(String("c"), 0) < 0) options->addOption(String("c"));
        if (!m_strPchOption.isEmpty() && options->indexOf(m_strPchOption, 0) < 0)
            options->addParam(m_strPchOption, folder + "/" + m_strOutputName + ".pch");
        if (!m_strPdbOption.isEmpty() && options->indexOf(m_strPdbOption, 0) < 0) {
            StringBuffer pdb(64);
            // With the folder "Debug" this names "Debug/vc60.pdb"; cleanOutputs lists the same
            // file name.
            appendToolFileName(pdb, folder, 6, "pdb");
            options->addParam(m_strPdbOption, pdb.toString());
        }
    }
    // Other sources may use the header that this one creates, so it goes first, and its failure
    // ends the step.
    if (m_pchSource && !compileSourceFile(m_pchSource.get(), options.get(), folder)) return false;
    bool ok = true;
    for (int i = 0; i < m_project->getGroupCount(); ++i) {
        if (isStopRequested()) return false;
        // After the first failure nothing more is compiled; the loop merely goes on looking for a
        // stop. compileGroup works the same way.
        if (ok) ok = compileGroup(m_project->getGroup(i), options.get(), folder);
    }
    return ok;
}

bool CppBuildEngine::compileGroup(BuildGroup* group, const BuildCppParams* options, const String& folder) {
    if (!group) return true;
    bool ok = true;
    for (int i = 0; i < group->m_objects.size(); ++i) {
        BuildGroup* subgroup = asKind<BuildGroup>(group->m_objects.get(i));
        if (!subgroup) continue;
        if (isStopRequested()) return false;
        if (ok) ok = compileGroup(subgroup, options, folder);
    }
    for (int i = 0; i < group->getFileCount(); ++i) {
        BuildSourceFile* file = group->getFile(i);
        // The source of the precompiled header is passed over here because compileTarget has
        // compiled it already.
        if (!isCompilableSource(file) || file == m_pchSource.get()) continue;
        if (isStopRequested()) return false;
        if (ok) ok = compileSourceFile(file, options, folder);
    }
    return ok;
}

// The file's own object-file option replaces any that the project's lines
// carry, so each source gets an object of its own.
bool CppBuildEngine::compileSourceFile(BuildSourceFile* file, const BuildCppParams* options, const String& folder) {
    // A file that is no source, or is excluded, counts as success and does not hold up the others.
    if (!isCompilableSource(file)) return true;
    String source = resolvePath(file->m_name);
    // Works on a list of its own, since the one passed in serves every source. The layers go on in
    // this order: the common options, the file's own, and the file's for this configuration.
    SmartObject<BuildCppParams> own = makeObject<BuildCppParams>(String("CPP"));
    own->mergeParams(options);
    own->applyProperties(file->m_properties, String("CPP"));
    if (BuildTarget* configuration = findConfigurationNode(file))
        own->applyProperties(configuration->m_properties, String("CPP"));
    // A removal moves the later options down, so the search starts at 0 again until no object
    // option is left.
    for (int index; (index = own->indexOf(m_strObjectOption, 0)) >= 0;) own->m_params.remove(index);
    SmartObject<BuildParams> permitted = permittedOptions(own.get(), GnuTool::kCompiler);
    ToolCommand command;
    command.addProgram(resolvedProgram(m_pToolchain ? m_pToolchain->m_strCompiler : String()));
    if (permitted->size() > 0) {
        command.appendText(' ');
        command.addOptions(permitted.get(), m_optionSeparator);
    }
    // For "src/main.cpp" in the folder "Debug" the GNU form is -o "Debug/main.o".
    // appendGroupObjects and cleanGroup put the same name together by themselves and have to
    // follow any change made here.
    command.addSwitchPath(m_strObjectOption, m_optionSeparator,
                          folder + "/" + Path::getName(file->m_name) + "." + m_strObjectExtension);
    command.appendText(' ');
    command.addPath(source);
    m_log.addText(command.getText());
    return runTool(command, m_strProjectDir, true);
}

bool CppBuildEngine::compileResources(const String& intermediateDir) {
    SmartObject<BuildParams> options = effectiveOptions("RSC", false);
    // Put into the terms of windres before the filter, so that what is judged is what will be
    // passed.
    if (m_toolchainKind != kCompilerTypeMicrosoft) options = adaptToWindres(options.get());
    options = permittedOptions(options.get(), GnuTool::kResourceCompiler);
    ToolCommand command;
    command.addProgram(resolvedProgram(m_pToolchain ? m_pToolchain->m_strResourceCompiler : String()));
    command.appendText(' ');
    // windres hands its preprocessor one command text: through a shell
    // unless it reads the output from a file of its own.
    if (m_toolchainKind != kCompilerTypeMicrosoft) {
        command.addWord(String("--use-temp-file"));
        if (options->size() > 0) command.appendText(' ');
    }
    command.addOptions(options.get(), m_optionSeparator);
    StringBuffer object(128);
    appendResourceObject(object, intermediateDir);
    // Switch and path go in as two arguments for both kinds of toolchain, unlike in
    // compileSourceFile, where the Microsoft syntax joins them into one.
    command.appendText(String(" -") + m_strObjectOption + " ");
    command.addArgument(String("-") + m_strObjectOption);
    command.addPath(object.toString());
    // A command of its own, so that the log shows the script on a second line; its arguments join
    // the first command before that runs.
    ToolCommand script;
    script.addPath(m_strResourceScript);
    m_log.addText(command.getText());
    m_log.addText(script.getText());
    command.addArgumentsOf(script);
    return runTool(command, m_strProjectDir, true);
}

void CppBuildEngine::linkTarget() {
    bool library = m_outputKind == kStaticLibrary;
    // The GNU tools make a static library with ar, whose command line has another shape, so none
    // of the link options below apply.
    if (library && m_toolchainKind != kCompilerTypeMicrosoft) {
        archiveTarget();
        return;
    }
    SmartObject<BuildParams> options = effectiveOptions(library ? "LIB32" : "LINK32", true);
    String intermediateDir = getIntermediateDir();
    if (!library) addPdbOption(options.get(), intermediateDir);
    // The switches for the output and the import library leave the list before the filter, and
    // appendOwnOutputs writes them back once; left in, they would appear twice.
    OwnOutputs own = takeOwnOutputs(options.get(), true);
    options = permittedOptions(options.get(), linkTool());
    SmartObject<BuildParams> libraries(makeObject<BuildLinkParams>(options->m_name).get());
    adaptLinkOptions(options, libraries);
    ToolCommand objects;
    appendObjectList(intermediateDir, objects);
    if (libraries->size() > 0) {
        // Each source's object leaves a blank behind it but the compiled resource does not, so one
        // is added just where it is missing.
        if (!objects.getText().endsWith(String(" "))) objects.appendText(' ');
        objects.addOptions(libraries.get(), m_linkSeparator);
    }
    ToolCommand command;
    command.addProgram(linkerProgram(library));
    if (options->size() > 0) {
        command.appendText(' ');
        command.addOptions(options.get(), m_linkSeparator);
    }
    appendOwnOutputs(own, command);
    // The two lines together are the command as it runs.
    m_log.addText(command.getText());
    m_log.addText(objects.getText());
    m_log.addText(String(library ? "Creating library..." : "Linking..."));
    command.addArgumentsOf(objects);
    // The result is not needed: a failure is in the error count already, which the caller's
    // summary shows.
    runTool(command, m_strProjectDir, false);
    m_stopped = false;
}

void CppBuildEngine::archiveTarget() {
    String intermediateDir = getIntermediateDir();
    ToolCommand objects;
    // Only the objects of the sources go into the archive, not the libraries of other projects
    // that appendObjectList adds for a link.
    for (int i = 0; i < m_project->getGroupCount(); ++i) appendGroupObjects(m_project->getGroup(i), intermediateDir, objects);
    ToolCommand command = buildArchiveCommand(objects);
    m_log.addText(command.getText());
    m_log.addText(String("Creating library..."));
    runTool(command, m_strProjectDir, false);
    m_stopped = false;
}

// ar takes its operation letters, the archive and then the members: "r"
// adds or replaces, "c" creates without a word, "s" writes the index. The
// librarian set's switches are another librarian's; its bare inputs (more
// objects or archives) follow the objects.
ToolCommand CppBuildEngine::buildArchiveCommand(const ToolCommand& objects) {
    ToolCommand command;
    command.addProgram(linkerProgram(true));
    command.appendText(" rcs ");
    command.addArgument(String("rcs"));
    // getOutputPath gives the resolved path, so the folder made next is the one that ar writes
    // into.
    String library = getOutputPath();
    ensureFolder(Path::getPath(library));
    command.addPath(library);
    command.appendText(' ');
    command.appendText(objects.getText());
    command.addArgumentsOf(objects);
    SmartObject<BuildParams> options = effectiveOptions("LIB32", true);
    // Called for its effect on the list: the output is in the command already, as the archive, and
    // its switch must not come back among the members.
    takeOwnOutputs(options.get(), false);
    options = permittedOptions(options.get(), GnuTool::kLibrarian);
    for (int i = 0; i < options->size(); ++i) {
        command.appendText(' ');
        command.addPath(options->getParam(i)->m_value);
    }
    return command;
}

// The Microsoft tools are judged by no such list: they are the GNU
// configuration's options that reach a compiler driver here.
SmartObject<BuildParams> CppBuildEngine::permittedOptions(const BuildParams* options, GnuTool tool) {
    // Here the result is the very list passed in, not a copy, and the const is cast away; callers
    // therefore hand in lists that they made themselves. For the GNU tools the result comes from
    // withoutRefusedOptions and takes the place of the list.
    if (m_toolchainKind == kCompilerTypeMicrosoft) return SmartObject<BuildParams>(const_cast<BuildParams*>(options));
    std::vector<String> refused;
    SmartObject<BuildParams> permitted = withoutRefusedOptions(options, tool, refused);
    for (const String& option : refused) logRefusedOption(option);
    return permitted;
}

void CppBuildEngine::logRefusedOption(const String& option) {
    // The same common options come by again for every source compiled, so each refused one is
    // reported once per engine.
    for (const String& earlier : m_refusedOptions)
        if (earlier.equals(option)) return;
    m_refusedOptions.push_back(option);
    m_log.addText(String("Option refused: ") + option + " (not an option this build passes on)");
}

GnuTool CppBuildEngine::linkTool() const {
    // A compiler that links is judged by another list of options than a bare ld.
    return isCompilerDriver(linkerProgram(false)) ? GnuTool::kLinker : GnuTool::kBareLinker;
}

// The GNU link page writes the output's name as "out", the .dsp's GNU
// lines as "o".
bool CppBuildEngine::isOwnOptionName(const String& name, bool implib) const {
    if (implib) return name.equals(m_strImplibOption);
    return name.equals(m_strOutOption) || (m_toolchainKind != kCompilerTypeMicrosoft && name.equals(String("out")));
}

// The first option of the output's (or the import library's) name with a
// value that names a file: not empty and not a response file ("@x").
String CppBuildEngine::ownOptionValue(const BuildParams* options, bool implib) const {
    for (int i = 0; options && i < options->size(); ++i) {
        const BuildParam* option = options->getParam(i);
        if (!option || !isOwnOptionName(option->m_name, implib)) continue;
        if (!option->m_value.isEmpty() && option->m_value.charAt(0) != '@') return option->m_value;
    }
    return String();
}

// The project names where the output and the import library go; the
// build writes the switches itself, once each, after the project's
// options. Every other option of those names is refused.
CppBuildEngine::OwnOutputs CppBuildEngine::takeOwnOutputs(BuildParams* options, bool withImplib) {
    // With the GNU options "-o app" and "-o other" the output becomes "app": the first is removed
    // without a line, as appendOwnOutputs writes it again, and the second is removed and logged as
    // refused. If no option gives a usable value, the default output file is taken.
    OwnOutputs own;
    own.output = ownOptionValue(options, false);
    if (own.output.isEmpty()) {
        StringBuffer output(128);
        appendOutputFile(output);
        own.output = output.toString();
    }
    if (withImplib) own.implib = ownOptionValue(options, true);
    bool outputTaken = false, implibTaken = false;
    // i moves on only past an option that stays; after a removal the next option stands at the
    // same index.
    for (int i = 0; i < options->size();) {
        const BuildParam* option = options->getParam(i);
        bool isOutput = option && isOwnOptionName(option->m_name, false);
        bool isImplib = option && isOwnOptionName(option->m_name, true);
        if (!isOutput && !isImplib) {
            ++i;
            continue;
        }
        bool& taken = isOutput ? outputTaken : implibTaken;
        bool ownValue = option->m_value.equals(isOutput ? own.output : own.implib);
        bool judged = m_toolchainKind != kCompilerTypeMicrosoft;
        // Reported are a repeat, a value other than the one taken, and an import library where
        // none is made. For the Microsoft tools such options are removed without a line.
        if (judged && (taken || !ownValue || (isImplib && !withImplib))) {
            String shown = String("-") + option->m_name;
            logRefusedOption(option->m_value.isEmpty() ? shown : shown + " " + option->m_value);
        }
        taken = taken || ownValue;
        options->m_params.remove(i);
    }
    return own;
}

// The output switch, and the import library's when the project names one,
// each once; their folders are made.
void CppBuildEngine::appendOwnOutputs(const OwnOutputs& own, ToolCommand& command) {
    command.addSwitchPath(m_strOutOption, m_linkSeparator, own.output);
    // The switch keeps the path as written, because the tool runs in the project's folder; this
    // process may run elsewhere, so the folder to be made is resolved first.
    ensureFolder(Path::getPath(resolvePath(own.output)));
    if (own.implib.isEmpty()) return;
    appendImplibSwitch(own.implib, command);
    ensureFolder(Path::getPath(resolvePath(own.implib)));
}

void CppBuildEngine::appendImplibSwitch(const String& implib, ToolCommand& command) {
    // Relies on adaptLinkOptions having set the flag for this very link.
    if (!m_linkByDriver) {
        command.addSwitchPath(m_strImplibOption, m_linkSeparator, implib);
        return;
    }
    // The driver hands the import library's switch to its ld.
    for (const String& argument : linkerPassThrough(String("-") + m_strImplibOption, implib)) {
        command.appendText(' ');
        command.addWord(argument);
    }
}

// The program database is the Microsoft linker's alone.
void CppBuildEngine::addPdbOption(BuildParams* options, const String& intermediateDir) {
    // A "pdb" option that the project brings along is kept as it is.
    if (m_toolchainKind != kCompilerTypeMicrosoft || options->indexOf(String("pdb"), 0) >= 0) return;
    options->addParam(String("pdb"), intermediateDir + "/" + m_strOutputName + ".pdb");
}

// Folder builds

void CppBuildEngine::buildSelection(FileSet* selection) {
    if (m_buildDependencies) buildDependencyProjects();
    if (isStopRequested()) {
        writeSummary();
        return;
    }
    // All sources of the folder go to the compiler in one command, where buildTarget starts it for
    // each source. The scan comes before the header because its result also tells whether there is
    // anything to compile.
    ToolCommand files;
    scanFileSet(selection, files);
    String intermediateDir = getIntermediateDir();
    writeHeader();
    if (!reportNoSources(!files.getArguments().empty())) return;
    std::vector<String> outputs = buildOutputs();
    if (!mayWriteOutputs(outputs)) {
        writeSummary();
        return;
    }
    BuildOutputWatch watch(outputOwner(), outputs);
    // Has to come before compileSelection, which runs the compiler inside this folder.
    ensureFolder(intermediateDir);
    if ((!m_strResourceScript.isEmpty() && !compileResources(intermediateDir)) || !compileSelection(files, intermediateDir)) {
        // Finished after a failure too, since the tools may have written some of the outputs by
        // then.
        watch.finish();
        writeSummary();
        return;
    }
    ToolCommand objects;
    appendFileSetObjects(selection, objects, intermediateDir, m_strObjectExtension);
    // linkFileSet takes the objects ready made, so the compiled resource is added here; a static
    // library goes without it.
    if (m_outputKind != kStaticLibrary && !m_strResourceScript.isEmpty()) {
        StringBuffer object(128);
        appendResourceObject(object, intermediateDir);
        objects.addPath(object.toString());
    }
    linkFileSet(objects, intermediateDir);
    watch.finish();
    writeSummary();
}

void CppBuildEngine::scanFileSet(FileSet* selection, ToolCommand& files) {
    // The sources are collected as text and arguments in one go. Of several resource scripts or
    // definition files in the folder the last one counts.
    SmartObject<VectorObject> list = selection ? selection->copyFiles() : makeObject<VectorObject>();
    for (int i = 0; i < list->size(); ++i) {
        DataFile* file = asKind<DataFile>(static_cast<Object*>(list->get(i)));
        if (!file) continue;
        if (CppBuildEngineLocal::isCOrCpp(file->m_strFileName)) {
            files.addPath(file->getPath());
            files.appendText(' ');
        } else if (CppBuildEngineLocal::hasExtension(file->m_strFileName, "rc")) {
            m_strResourceScript = file->getPath();
        } else if (CppBuildEngineLocal::hasExtension(file->m_strFileName, "def")) {
            m_strDefFile = file->getPath();
        }
    }
}

void CppBuildEngine::appendFileSetObjects(FileSet* selection, ToolCommand& command, const String& folder,
                                          const String& extension) {
    SmartObject<VectorObject> list = selection ? selection->copyFiles() : makeObject<VectorObject>();
    for (int i = 0; i < list->size(); ++i) {
        DataFile* file = asKind<DataFile>(static_cast<Object*>(list->get(i)));
        if (!file || !CppBuildEngineLocal::isCOrCpp(file->m_strFileName)) continue;
        // With the extension "o", "main.cpp" becomes "main.o"; an empty extension keeps the
        // source's own name, and an empty folder leaves the name without a path.
        String name = extension.isEmpty() ? file->m_strFileName : Path::getName(file->m_strFileName) + "." + extension;
        command.addPath(folder.isEmpty() ? name : folder + "/" + name);
        command.appendText(' ');
    }
}

bool CppBuildEngine::compileSelection(const ToolCommand& files, const String& folder) {
    SmartObject<BuildParams> options = effectiveOptions("CPP", false);
    // The compiler runs in the intermediate folder, so that its objects land there without being
    // named. A relative include folder would then be searched from the wrong place, so it is
    // joined to the project's folder first. The option is replaced by a new one rather than
    // changed.
    for (int i = 0; i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option->m_name.equals(String("I")) || !isRelativePath(option->m_value)) continue;
        SmartObject<BuildParam> merged = makeObject<BuildParam>(option->m_name, Path::merge(m_strProjectDir, option->m_value));
        options->m_params.set(i, internParam(merged.get()).get());
    }
    if (options->indexOf(String("c"), 0) < 0) options->addOption(String("c"));
    options = permittedOptions(options.get(), GnuTool::kCompiler);
    ToolCommand command;
    command.addProgram(resolvedProgram(m_pToolchain ? m_pToolchain->m_strCompiler : String()));
    command.appendText(' ');
    command.addOptions(options.get(), m_optionSeparator);
    m_log.addText(command.getText());
    m_log.addText(files.getText());
    command.addArgumentsOf(files);
    return runTool(command, folder, true);
}

// Bare inputs (a library file), and for the GNU tools the "l" libraries,
// go behind the objects.
void CppBuildEngine::moveBareInputs(BuildParams* options, BuildParams* libraries) const {
    // The moved options keep their order, on which a GNU link depends. Of "-L x", "a.a" and "-l m"
    // the first stays and the other two move. Each is added to the second list before it leaves
    // the first, so one of them holds it throughout.
    for (int i = 0; i < options->size();) {
        BuildParam* option = options->getParam(i);
        bool gnuLibrary = m_toolchainKind != kCompilerTypeMicrosoft && option->m_name.equals(String("l"));
        if (!option->m_name.isEmpty() && !gnuLibrary) {
            ++i;
            continue;
        }
        libraries->add(option);
        options->m_params.remove(i);
    }
}

// The GNU tools get the toolchain's library folders (';' or blanks between).
void CppBuildEngine::appendToolchainLibPaths(ToolCommand& command) {
    if (m_toolchainKind == kCompilerTypeMicrosoft || !m_pToolchain) return;
    const String& folders = m_pToolchain->m_strLibPath;
    int start = 0;
    // The pass at the end closes the last folder. Empty pieces are skipped, so "a;;b" gives two
    // switches.
    for (int i = 0; i <= folders.length(); ++i) {
        if (i < folders.length() && folders.charAt(i) != ';' && !CppBuildEngineLocal::isBlank(folders.charAt(i))) continue;
        if (i > start) appendLibPathSwitch(command, folders.substring(start, i - 1));
        start = i + 1;
    }
}

// The counterpart of linkTarget for folder builds: it also passes the definition file, a default
// import library and the library folders, and the result is one command with one text. The order
// is options, objects, the project's libraries and last the libraries of its dependencies.
ToolCommand CppBuildEngine::buildLinkCommand(const ToolCommand& objects, const String& intermediateDir) {
    bool library = m_outputKind == kStaticLibrary;
    if (library && m_toolchainKind != kCompilerTypeMicrosoft) return buildArchiveCommand(objects);
    SmartObject<BuildParams> options = effectiveOptions(library ? "LIB32" : "LINK32", true);
    OwnOutputs own = takeOwnOutputs(options.get(), true);
    options = permittedOptions(options.get(), linkTool());
    SmartObject<BuildParams> libraries(makeObject<BuildLinkParams>(options->m_name).get());
    adaptLinkOptions(options, libraries);
    ToolCommand command;
    command.addProgram(linkerProgram(library));
    if (options->size() > 0) {
        command.appendText(' ');
        command.addOptions(options.get(), m_linkSeparator);
    }
    appendOwnOutputs(own, command);
    if (m_toolchainKind == kCompilerTypeMicrosoft && !library && options->indexOf(String("pdb"), 0) < 0)
        command.addSwitchPath(String("pdb"), m_linkSeparator, intermediateDir + "/" + m_strOutputName + ".pdb");
    appendDefAndImplib(options.get(), own, command);
    appendOutputLibPath(command);
    appendToolchainLibPaths(command);
    command.appendText(' ');
    command.appendText(objects.getText());
    command.addArgumentsOf(objects);
    if (libraries->size() > 0) {
        command.appendText(' ');
        command.addOptions(libraries.get(), m_linkSeparator);
    }
    appendDependencyLibraries(command);
    return command;
}

void CppBuildEngine::linkFileSet(const ToolCommand& objects, const String& intermediateDir) {
    ToolCommand command = buildLinkCommand(objects, intermediateDir);
    m_log.addText(command.getText());
    m_log.addText(String(m_outputKind == kStaticLibrary ? "Creating library..." : "Linking..."));
    runTool(command, m_strProjectDir, false);
}

// Texts

void CppBuildEngine::appendObjectList(const String& folder, ToolCommand& command) {
    appendDependencyLibraries(command);
    for (int i = 0; i < m_project->getGroupCount(); ++i) appendGroupObjects(m_project->getGroup(i), folder, command);
    if (m_outputKind != kStaticLibrary && !m_strResourceScript.isEmpty()) {
        StringBuffer object(128);
        appendResourceObject(object, folder);
        command.addPath(object.toString());
    }
}

void CppBuildEngine::appendGroupObjects(BuildGroup* group, const String& folder, ToolCommand& command) {
    if (!group) return;
    for (int i = 0; i < group->m_objects.size(); ++i)
        appendGroupObjects(asKind<BuildGroup>(group->m_objects.get(i)), folder, command);
    for (int i = 0; i < group->getFileCount(); ++i) {
        BuildSourceFile* file = group->getFile(i);
        // Passes over excluded files, which leave no object, but includes the source of the
        // precompiled header, which is compiled to an object like the others.
        if (!isCompilableSource(file)) continue;
        command.addPath(folder + "/" + Path::getName(file->m_name) + "." + m_strObjectExtension);
        command.appendText(' ');
    }
}

void CppBuildEngine::appendDependencyLibraries(ToolCommand& command) {
    BuildWorkspace* workspace = m_project->getWorkspace();
    for (int i = 0; i < m_project->getDependencyCount(); ++i) {
        BuildDependency* dependency = m_project->getDependency(i);
        if (!dependency) continue;
        // Without a workspace the other project cannot be looked up. A project that has a parent
        // then passes over its dependencies; one that stands alone names "x.lib" for a dependency
        // x and leaves finding it to the linker.
        if (!workspace) {
            if (m_project->getParent()) continue;
            String library = dependency->m_strProject + ".lib";
            command.appendText(library);
            command.appendText(' ');
            command.addArgument(library);
            continue;
        }
        BuildProject* other = workspace->findProject(dependency->m_strProject);
        if (!other) continue;
        String library = getProjectLibrary(other, m_target ? m_target->getConfiguration() : String());
        if (library.isEmpty()) continue;
        // A path such as "./Debug/util.lib" is meant from the other project's folder, while this
        // link runs in its own, so it is joined to that folder first.
        if (library.charAt(0) == '.') library = Path::merge(Path::getPath(other->getFileName()), library);
        command.addPath(library);
        command.appendText(' ');
    }
}

String CppBuildEngine::getProjectLibrary(BuildProject* other, const String& configuration) {
    // A target with "LINK32" options is linked through its import library and one with "LIB32"
    // options through its output; with neither there is nothing to link. If no option names the
    // file, it is the other project's name with ".lib" in the target's intermediate folder, and
    // empty when that folder is not set. The option names looked for are those of this engine's
    // own syntax.
    String wanted = configuration.isEmpty() ? other->getDefaultConfiguration() : configuration;
    BuildTarget* otherTarget = findConfigurationTarget(other, wanted);
    if (!otherTarget) return String();
    SmartObject<BuildParams> options(makeObject<BuildLinkParams>(String("LINK32")).get());
    options->applyProperties(otherTarget->m_properties, String("LINK32"));
    bool implib = true;
    if (options->size() == 0) {
        options->applyProperties(otherTarget->m_properties, String("LIB32"));
        if (options->size() == 0) return String();
        implib = false;
    }
    String named = ownOptionValue(options.get(), implib);
    if (!named.isEmpty()) return named;
    String folder = CppBuildEngineLocal::unquoted(otherTarget->getPropertyValue(String("Intermediate_Dir")));
    return folder.isEmpty() ? String() : folder + "/" + other->m_name + ".lib";
}

// The folders come resolved already: project folder "/p", output folder "Debug" and a program
// called "app" give "/p/Debug/app.exe". The result is the folder used, not the file.
String CppBuildEngine::appendOutputFile(StringBuffer& out) {
    String folder = m_outputKind == kStaticLibrary ? getOutputLibDir() : getOutputDir();
    if (!folder.isEmpty()) {
        out.append(folder);
        out.append('/');
    }
    out.append(m_strOutputName);
    out.append('.');
    out.append(getOutputExtension());
    return folder;
}

void CppBuildEngine::appendOutputLibPath(ToolCommand& command) {
    String folder = getOutputLibDir();
    if (folder.isEmpty()) return;
    appendLibPathSwitch(command, folder);
    ensureFolder(folder);
}

void CppBuildEngine::appendLibPathSwitch(ToolCommand& command, const String& folder) {
    command.addSwitchPath(m_strLibpathOption, m_linkSeparator, folder);
    command.appendText(' ');
}

void CppBuildEngine::appendLibraryFile(StringBuffer& out, const String& name) {
    String folder = getOutputLibDir();
    if (!folder.isEmpty()) {
        out.append(folder);
        out.append('/');
    }
    out.append(name);
    out.append(".lib");
}

// "app.rc" gives "app.res", and for the GNU tools "app.res.o", which stays apart from "app.o", the
// object of a source app.cpp. Compiling, linking and cleaning all take the name from here, so they
// agree on it.
void CppBuildEngine::appendResourceObject(StringBuffer& out, const String& folder) {
    out.append(folder);
    out.append('/');
    out.append(Path::getName(m_strResourceScript));
    out.append(".res");
    if (m_toolchainKind != kCompilerTypeMicrosoft) {
        out.append('.');
        out.append(m_strObjectExtension);
    }
}

// The version is followed by a fixed 0: version 6 and "pdb" put "/vc60.pdb" behind the folder.
void CppBuildEngine::appendToolFileName(StringBuffer& out, const String& folder, int version, const char* extension) {
    out.append(folder);
    out.append("/vc");
    out.append(version);
    out.append('0');
    out.append('.');
    out.append(extension);
}

void CppBuildEngine::appendDefAndImplib(const BuildParams* options, const OwnOutputs& own, ToolCommand& command) {
    // A definition file named by the options wins over the one the scan found. Only the Microsoft
    // linker gets it with a switch; for the GNU tools it is one more input.
    if (!m_strDefFile.isEmpty() && options->indexOf(m_strDefOption, 0) < 0) {
        if (m_toolchainKind == kCompilerTypeMicrosoft) {
            command.addSwitchPath(m_strDefOption, m_linkSeparator, m_strDefFile);
        } else {
            command.appendText(' ');
            command.addPath(m_strDefFile);
        }
    }
    // A dynamic library whose project names no import library gets one in the library folder,
    // under the output's name; cleanOutputs looks for it there.
    if (m_outputKind == kDynamicLibrary && own.implib.isEmpty()) {
        StringBuffer library(128);
        appendLibraryFile(library, m_strOutputName);
        appendImplibSwitch(library.toString(), command);
        command.appendText(' ');
    }
}

// Outputs and cleaning

String CppBuildEngine::getOutputPath() {
    if (!m_target) return String();
    // Finds the name by the same rule as takeOwnOutputs, so the answer is the place the link
    // writes to, but it removes and reports no options.
    SmartObject<BuildParams> options = effectiveOptions(m_outputKind == kStaticLibrary ? "LIB32" : "LINK32", true);
    String named = ownOptionValue(options.get(), false);
    if (!named.isEmpty()) return resolvePath(named);
    StringBuffer output(128);
    appendOutputFile(output);
    return output.toString();
}

void CppBuildEngine::clean(BuildTarget* given) {
    // cleanGroups comes first because it finds the resource script, whose object cleanOutputs then
    // deletes. The record is saved once at the end, after the deleted files have been struck from
    // it.
    if (!init(given, nullptr)) return;
    String intermediateDir = getIntermediateDir();
    cleanGroups(intermediateDir, m_strObjectExtension);
    cleanOutputs(intermediateDir);
    saveBuildOutputRecord();
}

std::vector<String> CppBuildEngine::collectCleanPaths() {
    // With m_collecting set, deleteFileAt notes each path and deletes nothing, so the flag has to
    // be off again before a real clean. The list is moved out at the end; it is cleared at the
    // start because a moved-from vector has no promised content.
    m_collected.clear();
    m_collecting = true;
    String intermediateDir = getIntermediateDir();
    cleanGroups(intermediateDir, m_strObjectExtension);
    cleanOutputs(intermediateDir);
    m_collecting = false;
    return std::move(m_collected);
}

std::vector<String> CppBuildEngine::buildOutputs() {
    std::vector<String> outputs;
    // Normalized, because cleaning asks the record about paths in that form; another spelling of
    // the same file would not be found there.
    for (const String& path : collectCleanPaths()) outputs.push_back(CppBuildEngineLocal::normalizedPath(path));
    // The cleaning walk covers the sources in groups, so the objects of a folder build are added
    // separately.
    if (m_fileSet) {
        ToolCommand objects;
        appendFileSetObjects(m_fileSet.get(), objects, getIntermediateDir(), m_strObjectExtension);
        for (const String& path : objects.getArguments()) outputs.push_back(CppBuildEngineLocal::normalizedPath(path));
    }
    return outputs;
}

// Inside the project's folder the project's outputs are the project's
// business, except the files it is made of and files of other kinds than a
// build writes (a project may name "notes.txt" as its program); outside it
// a build writes only where nothing is or over what a build of this target
// made and nobody changed since. A refused file stops the build before any tool runs, so a
// tool that deletes its output when it fails (GNU ld) cannot take it either.
bool CppBuildEngine::mayWriteOutputs(const std::vector<String>& outputs) {
    bool writable = true;
    std::vector<String> reported;
    for (const String& path : outputs) {
        // Tested before existence, since a check that follows links would report nothing there and
        // the path would pass as a new file.
        bool dangling = CppBuildEngineLocal::holdsDanglingLink(path);
        if (!dangling && !globalFileSystem()->exists(path)) continue;
        String message;
        // For files that exist: inside the project's folder "app.exe" passes without a record,
        // while "notes.txt" passes only with one; outside it a record is needed whatever the name.
        // A file of the project is refused even when it is on the record.
        bool recorded = !dangling && isRecordedBuildOutput(outputOwner(), path);
        if (dangling)
            message = String("Not written, outside the project's folder: ") + path;
        else if (isProjectFile(path))
            message = String("Not written, a file of the project: ") + path;
        else if (!isInsideBuildFolders(path) && !recorded)
            message = String("Not written, outside the project's folder: ") + path;
        else if (!recorded && !CppBuildEngineLocal::isOutputFileName(path))
            message = String("Not written, not made by a build of this target: ") + path;
        if (message.isEmpty()) continue;
        writable = false;
        bool shown = false;
        // The same path can be listed twice, so each message is logged and counted once. The loop
        // goes on after a refusal, so that the user sees all of them at one time.
        for (const String& line : reported) shown = shown || line.equals(message);
        if (shown) continue;
        reported.push_back(message);
        m_log.add(makeObject<ToolFailureLogItem>(message).get());
        ++m_errorCount;
    }
    return writable;
}

// The files of the project are gathered once per engine, by where they
// really lie (links followed).
bool CppBuildEngine::isProjectFile(const String& path) {
    if (!m_projectFilesKnown) {
        // Filled at the first question and then kept, so files added to the project later are not
        // seen by this engine. Both sides are compared by real location: an output that reaches a
        // source through a link still matches it.
        m_projectFilesKnown = true;
        auto add = [this](const String& file) {
            if (!file.isEmpty()) m_projectFiles.insert(CppBuildEngineLocal::key(CppBuildEngineLocal::realLocation(CppBuildEngineLocal::normalizedPath(file))));
        };
        if (m_project) {
            add(m_project->getFileName());
            if (DataFile* file = asKind<DataFile>(m_project->getParent())) add(absoluteFolder(file->getPath()));
            std::vector<BuildGroup*> groups;
            for (int i = 0; i < m_project->getGroupCount(); ++i) groups.push_back(m_project->getGroup(i));
            // Walks the groups with a list of its own instead of recursion; the order does not
            // matter, as the paths end in a set.
            while (!groups.empty()) {
                BuildGroup* group = groups.back();
                groups.pop_back();
                if (!group) continue;
                for (int i = 0; i < group->m_objects.size(); ++i)
                    if (BuildGroup* subgroup = asKind<BuildGroup>(group->m_objects.get(i))) groups.push_back(subgroup);
                for (int i = 0; i < group->getFileCount(); ++i)
                    if (BuildSourceFile* file = group->getFile(i)) add(resolvePath(file->m_name));
            }
        }
        if (m_fileSet) {
            SmartObject<VectorObject> list = m_fileSet->copyFiles();
            for (int i = 0; i < list->size(); ++i)
                if (DataFile* file = asKind<DataFile>(static_cast<Object*>(list->get(i)))) add(file->getPath());
        }
    }
    return m_projectFiles.count(CppBuildEngineLocal::key(CppBuildEngineLocal::realLocation(CppBuildEngineLocal::normalizedPath(path)))) > 0;
}

String CppBuildEngine::outputOwner() const {
    // The key under which outputs are recorded. Folder and target together keep two targets of one
    // project from claiming each other's files, and the line break parts the two. With another
    // form of the key, outputs recorded before would no longer be recognized.
    return CppBuildEngineLocal::normalizedPath(m_strProjectDir) + "\n" + (m_target ? m_target->m_name : String());
}

void CppBuildEngine::cleanGroups(const String& intermediateDir, const String& extension) {
    for (int i = 0; i < m_project->getGroupCount(); ++i) cleanGroup(m_project->getGroup(i), intermediateDir, extension);
}

void CppBuildEngine::cleanGroup(BuildGroup* group, const String& intermediateDir, const String& extension) {
    if (!group) return;
    for (int i = 0; i < group->m_objects.size(); ++i)
        cleanGroup(asKind<BuildGroup>(group->m_objects.get(i)), intermediateDir, extension);
    for (int i = 0; i < group->getFileCount(); ++i) {
        BuildSourceFile* file = group->getFile(i);
        if (!file) continue;
        // Excluded sources are included here, because they may have been compiled before they were
        // excluded.
        if (CppBuildEngineLocal::isCOrCpp(file->m_name)) {
            deleteFileAt(intermediateDir + "/" + Path::getName(file->m_name) + "." + extension);
            if (!m_pchSource && createsPrecompiledHeader(file)) m_pchSource = SmartObject<BuildSourceFile>(file);
        } else if (CppBuildEngineLocal::hasExtension(file->m_name, "rc")) {
            m_strResourceScript = file->m_name;
        }
    }
}

void CppBuildEngine::cleanOutputs(const String& intermediateDir) {
    if (!m_strResourceScript.isEmpty()) {
        StringBuffer object(128);
        appendResourceObject(object, intermediateDir);
        deleteFileAt(object.toString());
    }
    // The GNU tools write no program database, incremental-link state,
    // export file or precompiled header: the build looks only at the files
    // it writes, so their names are the Microsoft tools' alone.
    bool microsoft = m_toolchainKind == kCompilerTypeMicrosoft;
    if (microsoft) {
        for (const char* name : {"vc60.pdb", "vc60.idb", "vc70.pdb", "vc70.idb"})
            deleteFileAt(intermediateDir + "/" + name);
        deleteFileAt(intermediateDir + "/" + m_strOutputName + ".pch");
    }
    bool library = m_outputKind == kStaticLibrary;
    SmartObject<BuildParams> options = effectiveOptions(library ? "LIB32" : "LINK32", true);
    int pdb = options->indexOf(String("pdb"), 0);
    if (microsoft)
        deleteFileAt(pdb >= 0 ? resolvePath(options->getParam(pdb)->m_value)
                              : getOutputDir() + "/" + m_strOutputName + ".pdb");
    String output = getOutputPath();
    deleteFileAt(output);
    if (!library) {
        String stem = output.length() > 3 ? output.substring(0, output.length() - 4) : output;
        if (microsoft)
            for (const char* extension : {".pdb", ".ilk", ".lib", ".exp"}) deleteFileAt(stem + extension);
        String implib = ownOptionValue(options.get(), true);
        if (!implib.isEmpty()) {
            String file = resolvePath(implib);
            deleteFileAt(file);
            if (microsoft) deleteFileAt(Path::stripExtension(file) + ".exp");
        }
    }
    if (microsoft || m_outputKind == kDynamicLibrary) deleteFileAt(getOutputLibDir() + "/" + m_strOutputName + ".lib");
}

void CppBuildEngine::deleteFileAt(const String& path) {
    if (m_collecting) {
        if (!path.isEmpty()) m_collected.push_back(path);
        return;
    }
    m_buffer.setLength(0);
    m_buffer.append(path);
    deleteBufferedFile();
}

// An imported project's folder or output options may name any place: the
// build makes folders only inside the project's own folder, judged by where
// the path really leads (links followed), and writes files outside it only
// over nothing or over what a build of the target wrote there
// (BuildOutputRecord).
bool CppBuildEngine::isInsideBuildFolders(const String& path) {
    String root = CppBuildEngineLocal::normalizedPath(m_strProjectDir);
    // Under the root of the file system every absolute path would count as inside, and a relative
    // root gives nothing to compare real locations with, so neither is accepted.
    if (root.isEmpty() || root.equals(String("/")) || isRelativePath(root) || CppBuildEngineLocal::holdsDanglingLink(path)) return false;
    String real = CppBuildEngineLocal::realLocation(CppBuildEngineLocal::normalizedPath(path));
    String realRoot = CppBuildEngineLocal::realLocation(root);
    // The character behind the root must be a separator: for "/p/app" the path "/p/app2/x" also
    // starts with the root, but has '2' there and is outside. The length test asks for at least
    // one character after the separator, so the root itself is not inside.
    return real.length() > realRoot.length() + 1 && real.startsWith(realRoot) && real.charAt(realRoot.length()) == '/';
}

void CppBuildEngine::ensureFolder(const String& folder) {
    if (folder.isEmpty()) return;
    // The added "/x" lets the project's own folder pass: "/p/app" itself would fail the length
    // test, while "/p/app/x" is inside.
    if (isInsideBuildFolders(folder + "/x")) {
        CppBuildEngineLocal::createFolders(folder);
        return;
    }
    for (const String& reported : m_refusedFolders)
        if (reported.equals(folder)) return;
    // Noted even when the folder exists, so that a folder outside is dealt with once per engine.
    m_refusedFolders.push_back(folder);
    // An existing folder is used as it is; only making one is refused.
    if (!globalFileSystem()->exists(folder))
        m_log.addText(String("Not created, outside the project's folder: ") + CppBuildEngineLocal::normalizedPath(folder));
}

void CppBuildEngine::deleteBufferedFile() {
    String path = m_buffer.toString();
    if (path.isEmpty() || m_strProjectDir.isEmpty()) return;
    try {
        if (!globalFileSystem()->exists(path)) return;
        String shown = CppBuildEngineLocal::normalizedPath(path);
        if (isProjectFile(shown)) {
            m_log.addText(String("Not deleted, a file of the project: ") + shown);
            return;
        }
        // Lying inside the project's folder is not enough for a file to be deleted; it must be on
        // the record of this very target. The location only chooses the wording of the line.
        if (!isRecordedBuildOutput(outputOwner(), shown)) {
            m_log.addText(String(isInsideBuildFolders(path) ? "Not deleted, not made by a build of this target: "
                                                            : "Not deleted, outside the project's folder: ") +
                          shown);
            return;
        }
        globalFileSystem()->deleteFile(path);
        // Comes after the delete on purpose: if deleteFile throws, the entry stays on the record
        // and a later clean can try again.
        forgetBuildOutput(outputOwner(), shown);
        m_log.addText(String("Deleted ") + shown);
    } catch (Throwable* e) {
        // A locked or vanished file is left as it is.
        Throwable::Delete(e);
    }
}

// Questions of the run commands

String getTargetOutputPath(BuildTarget* target) {
    BuildProject* project = target ? asKind<BuildProject>(target->getParent()) : nullptr;
    if (!project) return String();
    // This engine serves init() and getOutputPath() only, and neither starts a tool. A target that
    // does not sit directly in a project, or a failed init(), gives the empty text.
    CppBuildEngine engine;
    engine.setProject(project, LogContext());
    return engine.init(target, nullptr) ? engine.getOutputPath() : String();
}

String getRunPath(Object* object, Object* fileSet) {
    // A file stands for itself, a target for its output, and a project for the output of its
    // target in the currently selected configuration.
    if (DataFile* file = asKind<DataFile>(object)) return file->getPath();
    if (BuildTarget* target = asKind<BuildTarget>(object)) return getTargetOutputPath(target);
    BuildProject* project = asKind<BuildProject>(object);
    if (!project) return String();
    // The folder counts only for a project without a parent; one that has a parent finds its
    // sources through its groups or the folder of its file.
    FileSet* folder = project->getParent() ? nullptr : asKind<FileSet>(fileSet);
    CppBuildEngine engine;
    engine.setProject(project, LogContext());
    return engine.init(nullptr, folder) ? engine.getOutputPath() : String();
}
