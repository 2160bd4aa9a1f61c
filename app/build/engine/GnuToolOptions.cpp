#include "build/engine/GnuToolOptions.h"

#include <string>

#include "build/engine/GnuOptionLists.h"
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

SmartObject<BuildParams> adaptToLinkDriver(const BuildParams* options) {
    SmartObject<BuildParams> adapted(makeObject<BuildLinkParams>(options ? options->m_name : String()).get());
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        const String& name = option->m_name;
        if (name.isEmpty() && isStartFile(option->m_value)) {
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

std::string bytesOf(const String& text) { return text.c_str() ? text.c_str() : ""; }

// The arguments the option becomes: "-name" and its value as two (the GNU
// tools' separator is a blank), a nameless one as its value.
std::vector<std::string> wordsOf(const BuildParam* option) {
    std::string name = bytesOf(option->m_name), value = bytesOf(option->m_value);
    if (name.empty()) return {value};
    if (value.empty()) return {"-" + name};
    return {"-" + name, value};
}

// The list the option is judged by. An ld long option of a link set ("-subsystem",
// a name that carries its own dash) is handed to ld and judged as ld's.
GnuWordList wordListFor(const BuildParam* option, GnuTool tool) {
    switch (tool) {
        case GnuTool::kCompiler: return GnuWordList::kCompiler;
        case GnuTool::kLinker:
            return option->m_name.length() > 1 && option->m_name.charAt(0) == '-' ? GnuWordList::kLinker
                                                                                  : GnuWordList::kLinkDriver;
        case GnuTool::kBareLinker: return GnuWordList::kLinker;
        case GnuTool::kResourceCompiler: return GnuWordList::kResourceCompiler;
        case GnuTool::kLibrarian: return GnuWordList::kLibrarian;
    }
    return GnuWordList::kLibrarian;
}

// A refused option known to take the word after it as its argument
// ("-MF" "deps.d", "-Xlinker" "--output=x"): both go, in one line.
bool takesSeparateArgument(const std::string& word) {
    static const char* const kTaking[] = {
        "-wrapper", "-o", "-MF", "-MT", "-MQ", "-MJ", "-B", "--prefix", "-specs", "--specs", "-aux-info", "--aux-info",
        "-dumpdir", "--dumpdir", "-dumpbase", "--dumpbase", "-dumpbase-ext", "-T", "--output", "-Map", "--Map",
        "--script", "-plugin", "--plugin", "--out-implib", "--output-def", "--dependency-file", "-dT",
        "--default-script", "--preprocessor", "--preprocessor-arg", "-include", "-imacros", "-Xlinker", "-Xassembler",
        "-Xpreprocessor", "-Xclang", "-mllvm", "--for-linker", "--for-assembler", "-load"};
    for (const char* taking : kTaking)
        if (word == taking) return true;
    return false;
}

std::string joinedWords(const std::vector<std::string>& words) {
    std::string shown;
    for (const std::string& word : words) shown += (shown.empty() ? "" : " ") + word;
    return shown;
}

SmartObject<BuildParams> emptySetLike(const BuildParams* options, GnuTool tool) {
    String setName = options ? options->m_name : String();
    if (tool == GnuTool::kLinker || tool == GnuTool::kBareLinker || tool == GnuTool::kLibrarian)
        return SmartObject<BuildParams>(makeObject<BuildLinkParams>(setName).get());
    if (tool == GnuTool::kCompiler) return SmartObject<BuildParams>(makeObject<BuildCppParams>(setName).get());
    return makeObject<BuildParams>(setName);
}

}  // namespace

SmartObject<BuildParams> withoutRefusedOptions(const BuildParams* options, GnuTool tool, std::vector<String>& refused) {
    SmartObject<BuildParams> kept = emptySetLike(options, tool);
    bool linking = tool == GnuTool::kLinker || tool == GnuTool::kBareLinker;
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        // The link's own mark of a DLL: "-shared" to a driver, "--dll" to ld.
        if (linking && option->m_name.equals(String("dll")) && option->m_value.isEmpty()) {
            kept->add(option);
            continue;
        }
        std::vector<std::string> words = wordsOf(option);
        BuildParam* following = i + 1 < options->size() ? options->getParam(i + 1) : nullptr;
        bool bareNext = words.size() == 1 && following && following->m_name.isEmpty();
        GnuWordList list = wordListFor(option, tool);
        int length = allowedOptionLength(words, 0, list);
        if (length == static_cast<int>(words.size())) {
            kept->add(option);
            continue;
        }
        if (length < 0 && bareNext) {
            words.push_back(bytesOf(following->m_value));
            ++i;
            if (allowedOptionLength(words, 0, list) == 2) {
                // One option from here on: nothing that moves words of no
                // name (a link's inputs go behind the objects) can part
                // them.
                kept->addParam(String(words[0].c_str() + 1), following->m_value);
                continue;
            }
        } else if (bareNext && takesSeparateArgument(words[0])) {
            words.push_back(bytesOf(following->m_value));
            ++i;
        }
        refused.push_back(String(joinedWords(words).c_str()));
    }
    return kept;
}
