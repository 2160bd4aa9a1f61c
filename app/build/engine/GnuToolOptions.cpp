#include "build/engine/GnuToolOptions.h"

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
