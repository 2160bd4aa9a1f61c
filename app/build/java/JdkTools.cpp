/*
 * Turns the JDK settings into argument lists for the compiler, the java launcher, the applet
 * viewer and the debugger, and starts them as child processes. The make functions only fill a
 * JdkCommand and touch neither disk nor environment, so a command can still be shown as text or
 * given another class folder before it runs. startJdkCommand then settles what depends on the
 * machine: where the program is, whether the working folder exists and which CLASSPATH the child
 * sees. The exec functions join both halves, using the process-wide settings.
 */
#include "build/java/JdkTools.h"

#include <sys/stat.h>

#include "build/JavaSettings.h"
#include "io/FileSystem.h"
#include "io/Path.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

namespace JdkToolsLocal {
namespace {

// SettingsJavaCompile::getDebugInfo() is used directly as the index, so the order here is tied to
// the setting's values 0 to 3, and a new value needs its own entry.
const char* const kDebugInfoOptions[] = {"-g", "-g:lines", "-g:vars", "-g:source"};

String programPath(const String& folder, const String& program) { return folder + "/" + program; }

bool isOptionLike(const String& name) { return name.startsWith(String("-")); }

// A relative file name that starts with '-' is read from the current
// folder, so that no program takes it for an option.
String asFileArgument(const String& path) { return isOptionLike(path) ? "./" + path : path; }

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path and a
// failing stat both answer false.
bool isFolder(const String& path) {
    struct stat info;
    return !path.isEmpty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const String& path) {
    struct stat info;
    return !path.isEmpty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The compiler writes its classes into the class path, which it makes first.
void makeClassFolder(const String& classPath) {
    // With an empty class path the compiler command carries no -d, so there is no folder to make.
    if (classPath.isEmpty() || globalFileSystem()->exists(classPath)) return;
    try {
        globalFileSystem()->createDirectories(classPath);
    } catch (Throwable* e) {
        // The exception arrives as a pointer that the catcher has to release. It goes no further,
        // so the compiler is started even when the folder could not be made.
        Throwable::Delete(e);  // javac reports the missing folder itself
    }
}

}  // namespace
}  // namespace JdkToolsLocal

bool holdsPathSeparator(const String& path) { return path.indexOf(':') >= 0; }

// For "/home/a:b" the command runs in "/home/a:b" with class path "."; for "/home/ab" the class
// path is the folder itself and the working folder stays as it was. Only the CLASSPATH fields
// change: a -cp or -classpath already among the arguments still takes precedence over them.
void useClassFolder(JdkCommand& command, const String& folder) {
    command.setsClassPath = true;
    command.classPath = folder;
    if (!holdsPathSeparator(folder)) return;
    command.folder = folder;
    command.classPath = String(".");
}

// Blanks inside an argument are not quoted, so the text cannot be split back into the same
// arguments.
String JdkCommand::toString() const {
    StringBuffer text(128);
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) text.append(' ');
        text.append(arguments[i]);
    }
    return text.toString();
}

JdkCommand makeJavaCompilerCommand(const SettingsJavaCompile* settings, const String& sourcePath) {
    JdkCommand command;
    command.folder = settings->m_strRootDir;
    command.arguments.push_back(JdkToolsLocal::programPath(settings->m_strRootDir, settings->m_strCompiler));
    if (settings->hasFlag(kJavaCompileDeprecation)) command.arguments.push_back(String("-deprecation"));
    if (settings->hasFlag(kJavaCompileNoWarnings)) command.arguments.push_back(String("-nowarn"));
    if (settings->hasFlag(kJavaCompileOptimize)) command.arguments.push_back(String("-O"));
    if (settings->hasFlag(kJavaCompileVerbose)) command.arguments.push_back(String("-verbose"));
    // One -g option goes in whatever the settings are, since each value of the setting has an
    // entry in the table.
    command.arguments.push_back(String(JdkToolsLocal::kDebugInfoOptions[settings->getDebugInfo()]));
    if (!settings->m_strClassPath.isEmpty()) {
        // The same path serves as the output folder and as the place to look up classes, so a
        // source can refer to classes compiled earlier.
        for (const char* option : {"-d", "-classpath"}) {
            command.arguments.push_back(String(option));
            command.arguments.push_back(settings->m_strClassPath);
        }
    }
    command.arguments.push_back(JdkToolsLocal::asFileArgument(sourcePath));
    return command;
}

JdkCommand makeJavaRunCommand(const SettingsJavaRun* settings, const String& className) {
    JdkCommand command;
    command.folder = settings->m_strRootDir;
    command.arguments.push_back(JdkToolsLocal::programPath(settings->m_strRootDir, settings->m_strJava));
    if (!settings->m_strClassPath.isEmpty()) {
        command.arguments.push_back(String("-cp"));
        command.arguments.push_back(settings->m_strClassPath);
    }
    // The name goes in even when it looks like an option: the command can then still be shown,
    // while valid keeps startJdkCommand from running it.
    command.arguments.push_back(className);
    // No class name starts with '-'; java would read it as an option.
    command.valid = !JdkToolsLocal::isOptionLike(className);
    return command;
}

// The program comes from the settings' folder but runs in the given one, so a relative page name
// is looked up there; "-a.html" is passed as "./-a.html".
JdkCommand makeAppletViewerCommand(const SettingsJavaRun* settings, const String& page, const String& folder) {
    JdkCommand command;
    command.folder = folder;
    command.arguments.push_back(JdkToolsLocal::programPath(settings->m_strRootDir, settings->m_strAppletViewer));
    command.arguments.push_back(JdkToolsLocal::asFileArgument(page));
    // With an empty class path the flag stays false, and the child keeps a nonempty CLASSPATH it
    // inherits.
    command.setsClassPath = !settings->m_strClassPath.isEmpty();
    command.classPath = settings->m_strClassPath;
    return command;
}

JdkCommand makeJavaDebuggerCommand(const SettingsJavaCompile* settings, const String& className,
                                   const String& sourcePath) {
    JdkCommand command;
    command.folder = settings->m_strRootDir;
    command.arguments.push_back(JdkToolsLocal::programPath(settings->m_strRootDir, settings->m_strDebugger));
    if (!sourcePath.isEmpty()) {
        command.arguments.push_back(String("-sourcepath"));
        command.arguments.push_back(sourcePath);
    }
    // The class name has to follow the options, because jdb hands whatever comes after it to the
    // debugged program.
    command.arguments.push_back(className);
    command.setsClassPath = !settings->m_strClassPath.isEmpty();
    command.classPath = settings->m_strClassPath;
    command.valid = !JdkToolsLocal::isOptionLike(className);
    return command;
}

String resolveJdkProgram(const String& program) {
    if (JdkToolsLocal::isFile(program)) return program;
    return Path::getFileName(program);
}

ProcessPtr startJdkCommand(const JdkCommand& command) {
    if (!command.valid || command.arguments.empty()) return ProcessPtr();
    std::vector<String> arguments = command.arguments;
    // Only the local copy is changed, so the caller's command keeps the full path for display.
    arguments[0] = resolveJdkProgram(arguments[0]);
    if (arguments[0].isEmpty()) return ProcessPtr();
    // A missing folder becomes an empty string, so a settings folder that is not on this machine
    // does not stop a program found on PATH.
    String folder = JdkToolsLocal::isFolder(command.folder) ? command.folder : String();
    // An empty CLASSPATH names the working folder to the JDK's tools, which
    // is never where the user's classes are: none is passed on.
    ProcessEnvironment environment = ProcessEnvironment::current();
    String classPathName("CLASSPATH");
    if (environment.has(classPathName) && environment.get(classPathName).isEmpty()) environment.remove(classPathName);
    // This comes after the removal above, so the command's own class path takes the place of an
    // inherited one, empty or not.
    if (command.setsClassPath && !command.classPath.isEmpty()) environment.set(classPathName, command.classPath);
    return Runtime::getRuntime()->exec(arguments, folder, &environment, false);
}

ProcessPtr execJavaCompiler(const String& sourcePath) {
    SettingsJavaCompile* settings = getJavaCompileSettings();
    JdkToolsLocal::makeClassFolder(settings->m_strClassPath);
    return startJdkCommand(makeJavaCompilerCommand(settings, sourcePath));
}

ProcessPtr execJavaRun(const String& className) {
    return startJdkCommand(makeJavaRunCommand(getJavaRunSettings(), className));
}

ProcessPtr execAppletViewer(const String& page, const String& folder) {
    return startJdkCommand(makeAppletViewerCommand(getJavaRunSettings(), page, folder));
}

ProcessPtr execJavaDebugger(const String& className, const String& sourcePath) {
    // The debugger takes the compile settings, not the run settings, so its class path is the one
    // the compiler wrote the classes to.
    return startJdkCommand(makeJavaDebuggerCommand(getJavaCompileSettings(), className, sourcePath));
}
