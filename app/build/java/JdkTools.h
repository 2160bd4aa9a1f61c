// The command lines of the JDK programs, built from the JDK settings and
// started without a shell: one argument per option and per path, so a path
// with blanks or a leading '-' stays one argument. Standard output and
// standard error arrive through one pipe. The class path reaches javac and
// java on their command line, and the applet viewer and jdb through
// CLASSPATH in the child's own environment; the workbench's environment is
// never changed.
//
// The program is the settings' folder, "/" and the program name. When no
// such file exists (the default folder names a Windows JDK) the program
// name alone is looked up on PATH, and the folder is the working folder
// only when it exists.
#pragma once

#include <vector>

#include "lang/Runtime.h"

class SettingsJavaCompile;
class SettingsJavaRun;

// One start of a JDK program.
struct JdkCommand {
    std::vector<String> arguments;  // the program first
    String folder;                  // the working folder the settings name
    bool setsClassPath = false;     // CLASSPATH of the child is classPath
    String classPath;
    // False when a name would reach the program as an option.
    bool valid = true;

    // The arguments joined by blanks, as a person reads the command.
    String toString() const;
};

// Makes the folder of the user's classes the command's class path. A
// class path splits at ':', so a folder whose name holds one is named as
// "." and the program runs in that folder.
void useClassFolder(JdkCommand& command, const String& folder);
// Whether a class path or source path would split the path in two.
bool holdsPathSeparator(const String& path);

JdkCommand makeJavaCompilerCommand(const SettingsJavaCompile* settings, const String& sourcePath);
JdkCommand makeJavaRunCommand(const SettingsJavaRun* settings, const String& className);
JdkCommand makeAppletViewerCommand(const SettingsJavaRun* settings, const String& page, const String& folder);
JdkCommand makeJavaDebuggerCommand(const SettingsJavaCompile* settings, const String& className,
                                   const String& sourcePath);

// The program to start: the path when such a file exists, else the name
// after the last '/' for a lookup on PATH.
String resolveJdkProgram(const String& program);
// Starts the command; null when it is not valid or could not be started.
ProcessPtr startJdkCommand(const JdkCommand& command);

// The commands with the process-wide settings, started. The compiler
// first makes the class-path folder when it does not exist.
ProcessPtr execJavaCompiler(const String& sourcePath);
ProcessPtr execJavaRun(const String& className);
ProcessPtr execAppletViewer(const String& page, const String& folder);
ProcessPtr execJavaDebugger(const String& className, const String& sourcePath);
