// Starting the outside programs of a C++ build (compiler, linker,
// librarian, resource and interface compiler). The program text and the
// argument text make one command line, which is cut into arguments (blanks
// separate, double quotes group) and started without a shell. The child
// gets an environment of its own: the program's environment with the
// folders of the current toolchain and the extra folders of the C++
// settings put in front of PATH, INCLUDE and LIB (GNU tools: PATH, CPATH
// and LIBRARY_PATH). The program's own environment is never changed.
#pragma once

#include <vector>

#include "lang/Runtime.h"

class CppCompilerObject;
class SettingsCppCompiler;

// The variables that a tool start widens, by compiler type; empty texts
// for an unknown type.
String getPathVariableName(int32_t compilerType);
String getIncludeVariableName(int32_t compilerType);
String getLibVariableName(int32_t compilerType);

// The separator of folder lists in the environment of a Linux tool; the
// settings store their lists with ';'.
constexpr char kToolFolderSeparator = ':';

// The widened value of one variable: the toolchain's folders, then the
// extra folders, then the previous value, each list (stored with ';')
// written with the separator. With ';' each non-empty part is followed by
// the separator ("a;b", "c", "d" give "a;b;c;d"; "a", "", "" give "a;").
// With any other separator no empty element is left: on Linux an empty
// element means the current folder.
String widenFolderList(const String& toolchainFolders, const String& extraFolders, const String& previous,
                       char separator);

// The environment of a tool started with the toolchain: a copy of base
// with the three variables widened.
ProcessEnvironment makeToolEnvironment(const ProcessEnvironment& base, const CppCompilerObject* toolchain,
                                       const SettingsCppCompiler* settings, char separator);

// The program text, one blank and the argument text ("link.exe -lib" and
// "-out:x.lib a.obj" give "link.exe -lib -out:x.lib a.obj").
String makeToolCommandLine(const String& program, const String& arguments);

// Starts the tool with the current toolchain of the C++ settings in the
// working folder (empty: the program's own). Always gives a process, one
// reference for the caller; one that could not be started says so
// (Process::isStarted) and its output ends at once.
ProcessPtr startCppTool(const String& program, const String& arguments, const String& folder, bool console);
// startCppTool without a console.
ProcessPtr runCppTool(const String& program, const String& arguments, const String& folder);
// The same for an argument vector (the program first), each element handed
// to the tool as it is; standard error joins the output stream. The program
// is resolved first (resolveToolProgram). The environment is widened by the
// given toolchain (null: the current one). Null when the tool could not be
// started.
ProcessPtr runCppTool(const std::vector<String>& arguments, const String& folder,
                      const CppCompilerObject* toolchain = nullptr);

// Whether the program exists and may be run: a name with a separator as it
// is (relative to the working folder), a bare name in the environment's
// PATH, whose absolute folders alone are searched.
bool isToolProgramFound(const String& program, const ProcessEnvironment& environment, const String& folder);
// The MinGW programs a toolchain names ("gcc.exe", "ld.exe", "ar.exe",
// "windres.exe", ...) are Windows programs. Here the same tools are the
// cross tools of that prefix, which make Windows objects and programs; the
// host's own "gcc" or "ld" would make Linux ones.
constexpr const char* kCrossToolPrefix = "i686-w64-mingw32-";

// The cross tool that stands in for a MinGW program name without a folder
// ("gcc.exe" gives "i686-w64-mingw32-gcc"); an empty text for any other.
String getCrossToolName(const String& program);

// The program that runs for a toolchain's program name: the name itself
// when it is found; else, for a MinGW name, its cross tool (never the
// host's tool of that name); else, for a name ending in ".exe", the name
// without it when that one is found ("cl.exe" runs "cl"). A name that
// none of these finds stays as it is, so the start says it is missing.
String resolveToolProgram(const String& program, const ProcessEnvironment& environment, const String& folder);
// The same for a program text that may carry fixed arguments ("link.exe
// -lib"): its first word is resolved, the rest kept.
String resolveToolProgramText(const String& text, const ProcessEnvironment& environment, const String& folder);
// The environment a tool of the toolchain gets (null: the current one).
ProcessEnvironment getToolEnvironment(const CppCompilerObject* toolchain);
