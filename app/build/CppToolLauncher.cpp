/*
 * Builds the environment and the command for a build tool and starts it without touching the
 * process's own environment. toolEnvironment copies the current environment, and
 * makeToolEnvironment puts the toolchain's folders and then the extra folders of the settings in
 * front of three variables. startCppTool passes one command line on as it is, while the runCppTool
 * that takes a vector first lets resolveToolProgram look for the program. That search uses the
 * same widened environment the child receives, so a program found here is looked up in the same
 * PATH at the start.
 */
#include "build/CppToolLauncher.h"

#include <unistd.h>

#include "build/CppCompilerSettings.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "lang/StringBuffer.h"

namespace {

// The stored list ("a;b") written with the separator.
void appendList(StringBuffer& out, const String& list, char separator) {
    // Only the stored list's ';' is translated. The previous value of the variable does not come
    // through here, since it is already in the form of its environment.
    for (int i = 0; i < list.length(); ++i) {
        char c = list.charAt(i);
        out.append(c == ';' ? separator : c);
    }
}

// Drops empty elements: no leading, trailing or doubled separator.
String withoutEmptyElements(const String& list, char separator) {
    StringBuffer out(list.length() + 1);
    int start = 0;
    // Runs one step past the last character, so that the end of the text closes the last element
    // just as a separator does. "/a::/b:" becomes "/a:/b".
    for (int i = 0; i <= list.length(); ++i) {
        if (i < list.length() && list.charAt(i) != separator) continue;
        if (i > start) {
            if (out.length() > 0) out.append(separator);
            // The second argument of substring is the last index taken, not one past it, hence i -
            // 1.
            out.append(list.substring(start, i - 1));
        }
        start = i + 1;
    }
    return out.toString();
}

}  // namespace

String getPathVariableName(int32_t compilerType) {
    // An unknown compiler type gives an empty name, which makeToolEnvironment takes as "leave this
    // variable out".
    return compilerType == kCompilerTypeMicrosoft || compilerType == kCompilerTypeGnu ? String("PATH") : String();
}

String getIncludeVariableName(int32_t compilerType) {
    if (compilerType == kCompilerTypeMicrosoft) return String("INCLUDE");
    return compilerType == kCompilerTypeGnu ? String("CPATH") : String();
}

String getLibVariableName(int32_t compilerType) {
    if (compilerType == kCompilerTypeMicrosoft) return String("LIB");
    return compilerType == kCompilerTypeGnu ? String("LIBRARY_PATH") : String();
}

String widenFolderList(const String& toolchainFolders, const String& extraFolders, const String& previous,
                       char separator) {
    // The 2 is room for the separators that may follow the two folder lists.
    StringBuffer out(toolchainFolders.length() + extraFolders.length() + previous.length() + 2);
    for (const String* list : {&toolchainFolders, &extraFolders}) {
        if (list->isEmpty()) continue;
        appendList(out, *list, separator);
        out.append(separator);
    }
    // Appended even when empty, which leaves a separator at the end: "/a;/b" with ':' and no
    // previous value gives "/a:/b:" here, and the cleaning below makes it "/a:/b".
    out.append(previous);
    String widened = out.toString();
    return separator == ';' ? widened : withoutEmptyElements(widened, separator);
}

ProcessEnvironment makeToolEnvironment(const ProcessEnvironment& base, const CppCompilerObject* toolchain,
                                       const SettingsCppCompiler* settings, char separator) {
    ProcessEnvironment environment = base;
    // Without a toolchain the copy goes back unchanged; the extra folders of the settings are not
    // added either, because the variable names depend on the compiler type.
    if (!toolchain) return environment;
    int32_t type = toolchain->m_compilerType;
    // The toolchain's list can be a reference because the toolchain outlives the call. The extra
    // list is held by value, as the conditional below yields a temporary when there are no
    // settings.
    struct Widening {
        String name;
        const String& toolchainFolders;
        String extraFolders;
    };
    const Widening widenings[] = {
        {getPathVariableName(type), toolchain->m_strBinPath, settings ? settings->m_strPath : String()},
        {getIncludeVariableName(type), toolchain->m_strIncludePath, settings ? settings->m_strIncludePath : String()},
        {getLibVariableName(type), toolchain->m_strLibPath, settings ? settings->m_strLibraryPath : String()},
    };
    for (const Widening& w : widenings) {
        if (w.name.isEmpty()) continue;
        environment.set(w.name, widenFolderList(w.toolchainFolders, w.extraFolders, base.get(w.name), separator));
    }
    return environment;
}

String makeToolCommandLine(const String& program, const String& arguments) {
    StringBuffer line(1024);
    line.append(program);
    line.append(' ');
    line.append(arguments);
    return line.toString();
}

namespace {

// Our own environment widened by the toolchain's folders (null: the
// current toolchain's).
ProcessEnvironment toolEnvironment(const CppCompilerObject* toolchain = nullptr) {
    // The settings are needed even when a toolchain is given, because the extra folders come from
    // them.
    SettingsCppCompiler* settings = getCppCompilerSettings();
    return makeToolEnvironment(ProcessEnvironment::current(), toolchain ? toolchain : settings->getCurrentCompiler(),
                               settings, kToolFolderSeparator);
}

}  // namespace

// Does not resolve the program: a toolchain name such as "gcc.exe" has to go through
// resolveToolProgramText before it comes here if its cross tool is wanted.
ProcessPtr startCppTool(const String& program, const String& arguments, const String& folder, bool console) {
    ProcessEnvironment environment = toolEnvironment();
    return Runtime::getRuntime()->exec(makeToolCommandLine(program, arguments), folder, console, environment);
}

ProcessPtr runCppTool(const String& program, const String& arguments, const String& folder) {
    return startCppTool(program, arguments, folder, false);
}

bool isToolProgramFound(const String& program, const ProcessEnvironment& environment, const String& folder) {
    if (program.isEmpty()) return false;
    std::string name = toOsPath(program);
    if (name.find('/') != std::string::npos) {
        // A relative name with a slash is joined to the working folder, because the check runs in
        // this process, whose own folder may be another one.
        std::string path = name[0] == '/' || folder.isEmpty() ? name : toOsPath(folder) + "/" + name;
        return ::access(path.c_str(), X_OK) == 0;
    }
    std::string folders = toOsPath(environment.get(String("PATH")));
    // Stands in when the environment has no PATH or an empty one.
    if (folders.empty()) folders = "/usr/local/bin:/usr/bin:/bin";
    // For "/usr/bin:/bin" the entries are cut at 0 to 8 and 9 to 13; start then becomes 14, past
    // the size of 13, and the loop ends.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(kToolFolderSeparator, start);
        if (end == std::string::npos) end = folders.size();
        std::string entry = folders.substr(start, end - start);
        // Only absolute folders are searched, as the start itself does.
        if (!entry.empty() && entry[0] == '/' && ::access((entry + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

namespace {

// The GNU programs a MinGW toolchain may name, by their bare names.
constexpr const char* kMinGWPrograms[] = {"gcc", "g++", "c++", "cpp", "ld", "ar", "ranlib", "windres", "as", "dlltool"};

// The name without a final ".exe" (any case), or an empty text.
String withoutExeSuffix(const String& program) {
    if (program.length() <= 4 || !Path::getExtension(program).equalsIgnoreCase(String("exe"))) return String();
    // Cuts four characters, the end index being inclusive: "gcc.exe" has 7 characters, so 0 to 2
    // remain, "gcc".
    return program.substring(0, program.length() - 5);
}

}  // namespace

String getCrossToolName(const String& program) {
    // A name with a folder, in either slash style, points at one certain program and is never
    // replaced by a cross tool.
    if (program.indexOf('/') >= 0 || program.indexOf('\\') >= 0) return String();
    String bare = withoutExeSuffix(program);
    // The names are compared without the suffix, so "gcc" and "gcc.exe" give the same cross tool.
    // The comparison minds case.
    if (bare.isEmpty()) bare = program;
    for (const char* name : kMinGWPrograms)
        if (bare.equals(String(name))) return String(kCrossToolPrefix) + bare;
    return String();
}

String resolveToolProgram(const String& program, const ProcessEnvironment& environment, const String& folder) {
    if (isToolProgramFound(program, environment, folder)) return program;
    String cross = getCrossToolName(program);
    // Returns here even when the cross tool is missing. Going on to the bare name would turn
    // "gcc.exe" into the host's "gcc", which makes objects for the wrong system.
    if (!cross.isEmpty()) return isToolProgramFound(cross, environment, folder) ? cross : program;
    String bare = withoutExeSuffix(program);
    return !bare.isEmpty() && isToolProgramFound(bare, environment, folder) ? bare : program;
}

String resolveToolProgramText(const String& text, const ProcessEnvironment& environment, const String& folder) {
    int start = 0;
    while (start < text.length() && (text.charAt(start) == ' ' || text.charAt(start) == '\t')) ++start;
    int end = start;
    while (end < text.length() && text.charAt(end) != ' ' && text.charAt(end) != '\t') ++end;
    // An empty or blank text has no program word and goes back as it came.
    if (end == start) return text;
    String program = text.substring(start, end - 1);
    String resolved = resolveToolProgram(program, environment, folder);
    // Returning the text itself keeps its blanks and arguments exactly as written when nothing was
    // replaced.
    if (resolved.equals(program)) return text;
    return text.substring(0, start - 1) + resolved + text.substring(end);
}

ProcessPtr runCppTool(const std::vector<String>& arguments, const String& folder,
                      const CppCompilerObject* toolchain) {
    ProcessEnvironment environment = toolEnvironment(toolchain);
    std::vector<String> resolved = arguments;
    // The copy is changed, not the caller's vector. An empty vector has no front element and must
    // skip this step.
    if (!resolved.empty()) resolved.front() = resolveToolProgram(resolved.front(), environment, folder);
    return Runtime::getRuntime()->exec(resolved, folder, &environment, false);
}

ProcessEnvironment getToolEnvironment(const CppCompilerObject* toolchain) {
    return toolEnvironment(toolchain);
}
