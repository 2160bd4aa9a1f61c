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
// them; a nameless first option that is the program stays first.
SmartObject<BuildParams> adaptToLinkDriver(const BuildParams* options, bool firstIsProgram);

// The argument or arguments that hand one ld option through a compiler
// driver: "-Wl," and the parts joined by commas, or "-Xlinker" before each
// part when one holds a comma.
std::vector<String> linkerPassThrough(const String& option, const String& value);

// A new set with the options of a resource set as windres takes them.
SmartObject<BuildParams> adaptToWindres(const BuildParams* options);

// Options a project's GNU option sets may not hand the tools: those that
// make a tool start another program (-wrapper, -B, -fplugin=, -specs=,
// -fuse-ld=, a response file "@file" that could hold any of them) or write
// a file the build does not account for (-o beyond the link's own output,
// -Wl,-o,..., -Wl,-Map,..., -MF, -save-temps, -fdump-..., windres's
// --preprocessor and -o, ...). A build checks only the outputs it knows of
// against the user's files, so an option that names another is refused.
enum class GnuTool { kCompiler, kLinker, kResourceCompiler };

// A new set without the refused options. The text of each refused option,
// as the tool would have got it, is appended to refused. A nameless first
// option is the program when firstIsProgram. For the linker, the first
// option named outputName (the link's output) and the first named
// implibName (its import library) are the build's own and kept.
SmartObject<BuildParams> withoutRefusedOptions(const BuildParams* options, GnuTool tool, bool firstIsProgram,
                                               std::vector<String>& refused, const String& outputName = String(),
                                               const String& implibName = String());

// Whether one argument, as the compiler driver gets it, starts another
// program or names a file to write.
bool isRefusedDriverArgument(const String& argument);
// The same for one argument handed to ld (a part of -Wl, an -Xlinker value).
bool isRefusedLinkerArgument(const String& argument);
