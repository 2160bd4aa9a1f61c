#include "build/engine/GnuToolOptions.h"

#include <initializer_list>
#include <string>

#include "io/Path.h"

namespace {

constexpr const char* kDriverNames[] = {"gcc", "g++", "c++", "cc", "clang", "clang++"};
constexpr const char* kStartFiles[] = {"crt1.o", "crt2.o", "dllcrt1.o", "dllcrt2.o"};

bool isDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// "i686-w64-mingw32-gcc-12.exe" gives "gcc": the file name without ".exe",
// a version after the last '-', and a target prefix up to that '-'.
String driverStem(const String& program) {
    String name = Path::getFileName(program);
    if (name.length() > 4 && Path::getExtension(name).equalsIgnoreCase(String("exe")))
        name = name.substring(0, name.length() - 5);
    int dash = name.lastIndexOf('-');
    if (dash > 0 && dash + 1 < name.length()) {
        bool version = true;
        for (int i = dash + 1; i < name.length(); ++i) version = version && isDigitOrDot(name.charAt(i));
        if (version) name = name.substring(0, dash - 1);
    }
    dash = name.lastIndexOf('-');
    return dash >= 0 ? name.substring(dash + 1) : name;
}

// The first word of a program text ("gcc -m32" gives "gcc").
String firstWord(const String& text) {
    String trimmed = text.trim();
    int blank = trimmed.indexOfFirstOf(String(" \t"));
    return blank < 0 ? trimmed : trimmed.substring(0, blank - 1);
}

}  // namespace

bool isCompilerDriver(const String& program) {
    String stem = driverStem(firstWord(program));
    for (const char* name : kDriverNames)
        if (stem.equals(String(name))) return true;
    return false;
}

bool isStartFile(const String& path) {
    String name = Path::getFileName(path);
    for (const char* start : kStartFiles)
        if (name.equals(String(start))) return true;
    return false;
}

std::vector<String> linkerPassThrough(const String& option, const String& value) {
    bool comma = option.indexOf(',') >= 0 || value.indexOf(',') >= 0;
    if (!comma) return {String("-Wl,") + option + (value.isEmpty() ? String() : String(",") + value)};
    std::vector<String> out = {String("-Xlinker"), option};
    if (!value.isEmpty()) {
        out.push_back(String("-Xlinker"));
        out.push_back(value);
    }
    return out;
}

SmartObject<BuildParams> adaptToLinkDriver(const BuildParams* options, bool firstIsProgram) {
    SmartObject<BuildParams> adapted(makeObject<BuildLinkParams>(options ? options->m_name : String()).get());
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        const String& name = option->m_name;
        if (i == 0 && firstIsProgram && name.isEmpty()) {
            adapted->add(option);
        } else if (name.isEmpty() && isStartFile(option->m_value)) {
            continue;
        } else if (name.equals(String("dll"))) {
            adapted->addOption(String("shared"));
        } else if (name.length() > 1 && name.charAt(0) == '-') {
            for (const String& argument : linkerPassThrough(String("-") + name, option->m_value))
                adapted->addParam(String(), argument);
        } else {
            adapted->add(option);
        }
    }
    return adapted;
}

SmartObject<BuildParams> adaptToWindres(const BuildParams* options) {
    SmartObject<BuildParams> adapted = makeObject<BuildParams>(options ? options->m_name : String());
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        if (option->m_name.equals(String("d")))
            adapted->addParam(String("D"), option->m_value);
        else
            adapted->add(option);
    }
    return adapted;
}

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool isAnyOf(const std::string& text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (text == name) return true;
    return false;
}

// The option's name without its dashes and any "=value".
std::string bareOptionName(const std::string& argument) {
    size_t start = argument.find_first_not_of('-');
    std::string name = start == std::string::npos ? std::string() : argument.substr(start);
    size_t equals = name.find('=');
    return equals == std::string::npos ? name : name.substr(0, equals);
}

// The comma-separated parts of a pass-through ("-Wl,-o,x" gives "-o", "x").
std::vector<std::string> passThroughParts(const std::string& argument) {
    std::vector<std::string> parts;
    size_t start = argument.find(',');
    while (start != std::string::npos) {
        size_t end = argument.find(',', start + 1);
        parts.push_back(argument.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    return parts;
}

bool isRefusedLinker(const std::string& argument) {
    if (startsWith(argument, "@")) return true;
    if (!startsWith(argument, "-")) return false;
    bool single = !startsWith(argument, "--");
    std::string name = bareOptionName(argument);
    // ld reads a single-dash option that begins with 'o' as -o and its file.
    if (single && startsWith(name, "o")) return true;
    if (isAnyOf(name, {"output", "Map", "out-implib", "output-def", "plugin", "script", "dT", "default-script",
                       "dependency-file", "pdb", "T"}))
        return true;
    // -T<script> names a script (which may name the output); -Ttext=... and
    // the like only place sections.
    return single && startsWith(name, "T") &&
           !isAnyOf(name, {"Ttext", "Tdata", "Tbss", "Ttext-segment", "Trodata-segment", "Tldata-segment"});
}

bool isRefusedAssembler(const std::string& argument) {
    if (startsWith(argument, "@")) return true;
    std::string name = bareOptionName(argument);
    if (!startsWith(argument, "-")) return false;
    // -a[cdghlmns]=file writes a listing.
    return startsWith(argument, "-o") || name == "MD" || (startsWith(argument, "-a") && argument.find('=') != std::string::npos);
}

bool isRefusedDriver(const std::string& argument) {
    if (startsWith(argument, "@")) return true;
    if (!startsWith(argument, "-")) return false;
    if (startsWith(argument, "-Wl,")) {
        for (const std::string& part : passThroughParts(argument))
            if (isRefusedLinker(part)) return true;
        return false;
    }
    if (startsWith(argument, "-Wa,")) {
        for (const std::string& part : passThroughParts(argument))
            if (isRefusedAssembler(part)) return true;
        return false;
    }
    if (startsWith(argument, "-Wp,")) {
        for (const std::string& part : passThroughParts(argument))
            if (isRefusedDriver(part)) return true;
        return false;
    }
    // Programs the driver would start, and what can bring in any option.
    for (const char* prefix : {"-wrapper", "-B", "--prefix", "-specs", "--specs", "-fplugin", "-iplugindir", "-fuse-ld",
                               "--ld-path", "-no-integrated-as", "-fno-integrated-as"})
        if (startsWith(argument, prefix)) return true;
    // Files the driver or its programs would write beside the known ones.
    for (const char* prefix : {"-o", "--output", "-save-temps", "--save-temps", "-dumpdir", "-dumpbase", "-aux-info",
                               "--aux-info", "-MF", "-MD", "-MMD", "-fdump-", "-fstack-usage", "-fcallgraph-info",
                               "-gsplit-dwarf", "-ftest-coverage", "--coverage", "-fprofile-arcs",
                               "-fprofile-generate", "-fprofile-dir", "-fprofile-note", "-fcompare-debug"})
        if (startsWith(argument, prefix)) return true;
    if (startsWith(argument, "-fopt-info") && argument.find('=') != std::string::npos) return true;
    if (startsWith(argument, "-fdiagnostics-format=") && argument.size() > 5 &&
        argument.compare(argument.size() - 5, 5, "-file") == 0)
        return true;
    // -d<letters> writes the compiler's dumps; -dD, -dM, -dN, -dI and -dU
    // only change the preprocessed text, -dumpversion and the like print.
    if (startsWith(argument, "-dump"))
        return !isAnyOf(argument, {"-dumpversion", "-dumpfullversion", "-dumpmachine", "-dumpspecs"});
    if (startsWith(argument, "-d") && argument.size() > 2)
        return !isAnyOf(argument, {"-dD", "-dM", "-dN", "-dI", "-dU"});
    // A linker script names what ld writes.
    if (startsWith(argument, "-T")) return isRefusedLinker(argument);
    return false;
}

bool isRefusedResourceCompiler(const std::string& argument) {
    if (startsWith(argument, "@")) return true;
    if (!startsWith(argument, "-")) return false;
    std::string name = bareOptionName(argument);
    // windres starts its preprocessor (gcc by default) with these.
    return startsWith(argument, "-o") || isAnyOf(name, {"output", "preprocessor", "preprocessor-arg"});
}

bool isRefusedArgument(const std::string& argument, GnuTool tool) {
    switch (tool) {
        case GnuTool::kCompiler: return isRefusedDriver(argument);
        case GnuTool::kLinker: return isRefusedDriver(argument) || (startsWith(argument, "--") && isRefusedLinker(argument));
        case GnuTool::kResourceCompiler: return isRefusedResourceCompiler(argument);
    }
    return true;
}

// A refused option written without its value ("-wrapper" "/bin/sh,...",
// "-MF" "deps.d"; a GNU project's options are nameless words) takes the
// nameless option after it as its argument: both go.
bool takesSeparateArgument(const std::string& argument) {
    return isAnyOf(argument, {"-wrapper", "-o", "-MF", "-MT", "-MQ", "-B", "--prefix", "-specs", "--specs", "-aux-info",
                              "--aux-info", "-dumpdir", "-dumpbase", "-dumpbase-ext", "-T", "--output", "-Map",
                              "--Map", "--script", "-plugin", "--plugin", "--out-implib", "--output-def",
                              "--dependency-file", "-dT", "--default-script", "--preprocessor",
                              "--preprocessor-arg", "-include", "-imacros"});
}

// The driver hands the argument after each of these to another program.
bool handsOnNext(const std::string& argument, GnuTool tool, bool (**check)(const std::string&)) {
    if (tool == GnuTool::kResourceCompiler) return false;
    if (argument == "-Xlinker") *check = isRefusedLinker;
    else if (argument == "-Xassembler") *check = isRefusedAssembler;
    else if (argument == "-Xpreprocessor") *check = isRefusedDriver;
    else return false;
    return true;
}

}  // namespace

bool isRefusedDriverArgument(const String& argument) { return isRefusedDriver(argument.c_str() ? argument.c_str() : ""); }

bool isRefusedLinkerArgument(const String& argument) { return isRefusedLinker(argument.c_str() ? argument.c_str() : ""); }

// Each option is judged by the arguments it becomes: "-name" and its value
// as two (the GNU tools' separator is a blank), a nameless one as its value.
// An ld long option of a link set ("-subsystem", a name that carries its own
// dash) is handed to ld and judged as ld's.
SmartObject<BuildParams> withoutRefusedOptions(const BuildParams* options, GnuTool tool, bool firstIsProgram,
                                               std::vector<String>& refused, const String& outputName,
                                               const String& implibName) {
    String setName = options ? options->m_name : String();
    SmartObject<BuildParams> kept(tool == GnuTool::kLinker     ? makeObject<BuildLinkParams>(setName).get()
                                  : tool == GnuTool::kCompiler ? makeObject<BuildCppParams>(setName).get()
                                                               : makeObject<BuildParams>(setName).get());
    bool outputSeen = false, implibSeen = false;
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        std::string name = option->m_name.c_str() ? option->m_name.c_str() : "";
        std::string value = option->m_value.c_str() ? option->m_value.c_str() : "";
        if (i == 0 && firstIsProgram && name.empty()) {
            kept->add(option);
            continue;
        }
        if (tool == GnuTool::kLinker && !outputSeen && !outputName.isEmpty() && option->m_name.equals(outputName)) {
            outputSeen = true;
            kept->add(option);
            continue;
        }
        if (tool == GnuTool::kLinker && !implibSeen && !implibName.isEmpty() && option->m_name.equals(implibName)) {
            implibSeen = true;
            kept->add(option);
            continue;
        }
        std::vector<std::string> arguments;
        if (name.empty()) {
            arguments.push_back(value);
        } else {
            arguments.push_back("-" + name);
            if (!value.empty()) arguments.push_back(value);
        }
        // A valueless option may take the nameless one after it as its
        // argument.
        BuildParam* following = i + 1 < options->size() ? options->getParam(i + 1) : nullptr;
        bool bareNext = arguments.size() == 1 && following && following->m_name.isEmpty();
        std::string nextValue = bareNext && following->m_value.c_str() ? following->m_value.c_str() : "";
        bool refuse = false;
        bool takesNext = false;
        bool (*next)(const std::string&) = nullptr;
        if (tool == GnuTool::kLinker && name == "dll") {
            refuse = false;  // the link's own mark of a DLL: "-shared" to a driver
        } else if (tool == GnuTool::kLinker && startsWith(name, "-")) {
            refuse = isRefusedLinker(arguments[0]);
            takesNext = refuse && bareNext &&
                        (takesSeparateArgument(arguments[0]) || takesSeparateArgument(arguments[0].substr(1)));
        } else if (handsOnNext(arguments[0], tool, &next)) {
            // Its argument is its value or the nameless option after it;
            // with neither it would hand on an option unjudged.
            if (arguments.size() > 1) {
                refuse = next(arguments[1]);
            } else {
                refuse = !bareNext || next(nextValue);
                takesNext = bareNext;
            }
            if (!refuse && takesNext) {
                kept->add(option);
                kept->add(following);
                ++i;
                continue;
            }
        } else {
            refuse = isRefusedArgument(arguments[0], tool);
            takesNext = refuse && bareNext && takesSeparateArgument(arguments[0]);
        }
        for (size_t a = 1; a < arguments.size() && !refuse; ++a) refuse = startsWith(arguments[a], "@");
        if (!refuse) {
            kept->add(option);
            continue;
        }
        if (takesNext) {
            arguments.push_back(nextValue);
            ++i;
        }
        std::string shown;
        for (const std::string& argument : arguments) shown += (shown.empty() ? "" : " ") + argument;
        refused.push_back(String(shown.c_str()));
    }
    return kept;
}
