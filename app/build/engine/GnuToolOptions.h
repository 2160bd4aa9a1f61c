// The option sets of a GNU target given to the programs that run them here.
//
// A MinGW toolchain links with a bare ld, and its link sets carry what a
// bare ld needs: a start file (/mingw/lib/crt2.o), the runtime libraries
// (-lmingw32, -lgcc) and ld's own long options ("-subsystem" windows, whose
// name holds its second dash). When a compiler driver links instead, it
// hands its ld the start files and libraries of its own tree, and the sets
// are given to it in its own terms, each option keeping its meaning:
//
//   a start file (crt1.o, crt2.o, dllcrt1.o, dllcrt2.o)  left out: the
//                                                         driver links its
//                                                         own, a program's
//                                                         or a DLL's
//   "dll"                                                "-shared"
//   an ld long option with its value                     "-Wl,--subsystem,windows"
//                                                         (-Xlinker pairs when
//                                                         a part holds a comma)
//   anything else                                        as it is
//
// windres knows a define only as -D: the "d" of a resource set becomes "D".
#pragma once

#include <vector>

#include "build/BuildProperties.h"

// Whether the program (a path or a name, with a target prefix such as
// "i686-w64-mingw32-" and a version such as "-12") is a compiler driver:
// gcc, g++, c++, cc, clang or clang++.
bool isCompilerDriver(const String& program);

// Whether the path names a start file of the MinGW runtime.
bool isStartFile(const String& path);

// A new set with the options of a link set as a compiler driver takes
// them.
SmartObject<BuildParams> adaptToLinkDriver(const BuildParams* options);

// The argument or arguments that hand one ld option through a compiler
// driver: "-Wl," and the parts joined by commas, or "-Xlinker" before each
// part when one holds a comma.
std::vector<String> linkerPassThrough(const String& option, const String& value);

// A new set with the options of a resource set as windres takes them.
SmartObject<BuildParams> adaptToWindres(const BuildParams* options);

// The tool a GNU option set is given to: the compiler, a link run by the
// compiler driver or by a bare ld, windres, or ar.
enum class GnuTool { kCompiler, kLinker, kBareLinker, kResourceCompiler, kLibrarian };

// A new set with only the options the tool may get (GnuOptionLists): the
// text of each other option, as the tool would have got it, is appended to
// refused. A valueless option takes the nameless one after it as its
// value when it needs one: the two become one named option ("-D" and
// "_DEBUG" become "D" with "_DEBUG"). The set holds neither the program nor a step's
// output: those are the build's own and never judged here.
SmartObject<BuildParams> withoutRefusedOptions(const BuildParams* options, GnuTool tool, std::vector<String>& refused);
