/*
 * Turns the option sets of the linker, the resource compiler and the interface compiler into
 * records of plain fields, and the records back into options. Each load walks a set once and
 * offers its options to the parse methods; a false answer puts the option into m_notTaken, so
 * nothing the record cannot express is lost. Each writeTo adds options in its own fixed order, not
 * the order they were read in, with the untaken ones last. A load does not clear the record first,
 * so a second one adds to the first. The linker record carries its untaken options as text, the
 * other two as objects.
 */
#include "build/ToolOptionRecords.h"

#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "lang/StringBuffer.h"

namespace ToolOptionRecordsLocal {
namespace {

// The position in this list is the value of m_machine, so the order is part of the record's
// meaning. Entry 0 is the default, which writeOutput leaves out.
const char* const kMachines[kLinkMachineCount] = {"x86",   "ia64",     "am33",       "arm",       "ebc",  "m32r",
                                                   "mips",  "mips16",   "mipsfpu",    "mipsfpu16", "mipsr41xx",
                                                   "sh3",   "sh3dsp",   "sh4",        "sh5",       "thumb"};
// Position is the value of m_subsystem, as with the machines: "windows" is 3, and "console" at 0
// is the default that is not written.
const char* const kSubsystems[kLinkSubsystemCount] = {
    "console", "native", "posix", "windows", "windowsce", "efi_application", "efi_boot_service_driver", "efi_rom",
    "efi_runtime_driver"};
// The first number of each entry must equal its position: parseLanguage stores that number in
// m_language, and writeLanguage uses it to index this array.
const ResourceLanguage kLanguages[kResourceLanguageCount] = {
    {0, 0x409, "English (US)"}, {1, 0x40C, "French"}, {2, 0x407, "German"}, {3, 0x419, "Russian"}, {4, 0x40A, "Spanish"}};

// The folders of the General page, in the order they are read and stored.
const char* const kDirectoryProperties[] = {"Intermediate_Dir", "OutputLib_Dir", "Output_Dir", "Include_Path"};

// Compares exactly, so "X86" is not "x86". The -1 lets callers leave an unknown value as it was
// written.
int indexIn(const char* const* list, int count, const String& value) {
    for (int i = 0; i < count; ++i)
        if (value.equals(String(list[i]))) return i;
    return -1;
}

// A value that is empty or holds a comma is refused as a single list entry. The option then stays
// untaken and is written back whole instead of being mixed into a list field.
bool fitsList(const String& value) { return !value.isEmpty() && value.indexOf(',') < 0; }

// The GNU resource compiler hands this option's value to its preprocessor.
const char* const kGnuPreprocessorArgument = "-preprocessor-arg";
const char* const kGnuUndefineAll = "-undef";
// The values of the interface compiler's "env" switch, by m_environment.
const char* const kMidlEnvironments[] = {"win32", "powermac"};

void addOption(BuildParams* options, const char* name) { options->addParam(String(name), String()); }
void addOption(BuildParams* options, const char* name, const String& value) { options->addParam(String(name), value); }

// "stack" and "version" give two numbers as "first,second".
void splitPair(const String& value, String& first, String& second) {
    // Splits at the first comma only: "0x100000,0x1000" has it at 8, so characters 0 to 7 and
    // those from 9 on are the two numbers.
    int comma = value.indexOf(',');
    if (comma < 0) {
        first = value;
        // Clears the second number, so that a later option with one number does not keep the
        // second one of an earlier option.
        second = String();
        return;
    }
    first = value.substring(0, comma - 1);
    second = value.substring(comma + 1);
}

void writePair(BuildParams* options, const char* name, const String& first, const String& second) {
    // With only a second number the comma is still written (",5"), which keeps the 5 in second
    // place.
    if (first.isEmpty() && second.isEmpty()) return;
    addOption(options, name, second.isEmpty() ? first : first + "," + second);
}

// Hands on the option objects themselves rather than building new ones from name and value.
void appendAll(BuildParams* options, const ObjectGroup& group) {
    for (int i = 0; i < group.size(); ++i)
        if (BuildParam* option = asKind<BuildParam>(group.get(i))) options->add(option);
}

// A hexadecimal number with an optional "0x"; 0 for anything else.
int32_t hexValue(const String& text) {
    String digits = text.trim();
    if (digits.startsWith("0x") || digits.startsWith("0X")) digits = digits.substring(2);
    // Seven hexadecimal digits give at most 0xFFFFFFF, which fits into int32_t; with eight the sum
    // below could overflow.
    if (digits.isEmpty() || digits.length() > 7) return 0;
    int32_t value = 0;
    for (int i = 0; i < digits.length(); ++i) {
        char c = digits.charAt(i);
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // One wrong character makes the whole text count as 0. No entry of kLanguages has that
        // identifier, so such a text matches no language.
        if (digit < 0) return 0;
        // "409" runs through 4, 64 and 1033, which is 0x409.
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace
}  // namespace ToolOptionRecordsLocal

// An index outside the list gives an empty text rather than null, so the result can be used as a
// string without a test.
const char* linkMachineName(int index) { return index >= 0 && index < kLinkMachineCount ? ToolOptionRecordsLocal::kMachines[index] : ""; }
const char* linkSubsystemName(int index) {
    return index >= 0 && index < kLinkSubsystemCount ? ToolOptionRecordsLocal::kSubsystems[index] : "";
}
int indexOfLinkMachine(const String& value) { return ToolOptionRecordsLocal::indexIn(ToolOptionRecordsLocal::kMachines, kLinkMachineCount, value); }
int indexOfLinkSubsystem(const String& value) { return ToolOptionRecordsLocal::indexIn(ToolOptionRecordsLocal::kSubsystems, kLinkSubsystemCount, value); }
const ResourceLanguage& resourceLanguage(int index) {
    // An index outside the list, such as the -1 that parseLanguage stores for an unknown language,
    // shows the first entry.
    return ToolOptionRecordsLocal::kLanguages[index >= 0 && index < kResourceLanguageCount ? index : 0];
}

// LinkOptionRecord

LinkOptionRecord::LinkOptionRecord()
    : m_debug(false),
      m_incremental(false),
      m_profile(false),
      m_map(false),
      m_ignoreAllDefaultLibs(false),
      m_outputType(kOutputExe),
      m_machine(0),
      m_subsystem(0),
      m_noLogo(false) {}

// A null set is treated as an empty one. A compiler type other than Microsoft is read by the GNU
// rules.
void LinkOptionRecord::load(const BuildParams* options, int32_t compilerType) {
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        bool taken = compilerType == kCompilerTypeMicrosoft ? parseItem(option) : parseGnuItem(option);
        if (!taken) m_notTaken.add(option);
    }
    // Has to follow the loop, since the text is built from the complete list of untaken options.
    // It is this text that writeTo turns back into options.
    m_strCustomOptions = joinOptions(m_notTaken, '-', ' ');
}

// Sorts an option by its shape: no name means a module, no value means a switch, and the rest goes
// to the list and value parsers. Names match in any case, because they are lowered first, while
// values keep their case.
bool LinkOptionRecord::parseItem(const BuildParam* option) {
    String name = option->m_name.toLowerCase();
    const String& value = option->m_value;
    if (name.isEmpty()) {
        if (!ToolOptionRecordsLocal::fitsList(value)) return false;
        addListEntry(m_strModules, value);
        return true;
    }
    if (value.isEmpty()) {
        // The name has two meanings. Alone it drops every default library; with a value it names
        // one library to ignore, which parseListItem handles.
        if (name.equals("nodefaultlib")) {
            m_ignoreAllDefaultLibs = true;
            return true;
        }
        return parseFlag(name);
    }
    // Only "yes" is what the flag says; any other value stays as written.
    if (name.equals("incremental")) {
        if (!value.equalsIgnoreCase(String("yes"))) return false;
        m_incremental = true;
        return true;
    }
    // The two parsers know different names, so a list value refused for its comma is refused by
    // the second as well and the option stays untaken.
    return parseListItem(name, value) || parseValueItem(name, value);
}

// "dll", "vxd" and "lib" share one field, so the last of them in the set decides. A name that is
// not listed, such as "out" without its value, is refused.
bool LinkOptionRecord::parseFlag(const String& name) {
    if (name.equals("debug")) m_debug = true;
    else if (name.equals("profile")) m_profile = true;
    else if (name.equals("map")) m_map = true;
    else if (name.equals("nologo")) m_noLogo = true;
    else if (name.equals("dll")) m_outputType = kOutputDll;
    else if (name.equals("vxd")) m_outputType = kOutputVxd;
    else if (name.equals("lib")) m_outputType = kOutputLib;
    else return false;
    return true;
}

bool LinkOptionRecord::parseListItem(const String& name, const String& value) {
    // Picks the field by name, so the check and the append below are written once for the three
    // lists. Repeated options add further entries instead of replacing the first.
    String* list = name.equals("nodefaultlib") ? &m_strIgnoreLibs
                   : name.equals("force")      ? &m_strForceSymbols
                   : name.equals("libpath")    ? &m_strLibPath
                                               : nullptr;
    if (!list || !ToolOptionRecordsLocal::fitsList(value)) return false;
    addListEntry(*list, value);
    return true;
}

// A machine or subsystem the list lacks stays as written rather than
// falling back to the default.
bool LinkOptionRecord::parseValueItem(const String& name, const String& value) {
    // Single values replace each other: of two "out" options the later one stays.
    if (name.equals("out")) m_strOutFile = value;
    else if (name.equals("base")) m_strBaseAddress = value;
    else if (name.equals("entry")) m_strEntryPoint = value;
    else if (name.equals("stack")) ToolOptionRecordsLocal::splitPair(value, m_strStackReserve, m_strStackCommit);
    else if (name.equals("version")) ToolOptionRecordsLocal::splitPair(value, m_strVersionMajor, m_strVersionMinor);
    else if (name.equals("machine")) {
        int index = indexOfLinkMachine(value);
        // Must be tested before the cast, which would turn -1 into 255.
        if (index < 0) return false;
        m_machine = static_cast<uint8_t>(index);
    } else if (name.equals("subsystem")) {
        int index = indexOfLinkSubsystem(value);
        if (index < 0) return false;
        m_subsystem = static_cast<uint8_t>(index);
    } else {
        return false;
    }
    return true;
}

// Takes just the modules and the output file. An option such as "-subsystem" with "windows" stays
// untaken and comes back through the custom options, while an unnamed "-lgcc" becomes a module.
bool LinkOptionRecord::parseGnuItem(const BuildParam* option) {
    if (option->m_name.isEmpty()) {
        if (!ToolOptionRecordsLocal::fitsList(option->m_value)) return false;
        addListEntry(m_strModules, option->m_value);
        return true;
    }
    if (!option->m_name.equalsIgnoreCase(String("out")) || option->m_value.isEmpty()) return false;
    m_strOutFile = option->m_value;
    return true;
}

void LinkOptionRecord::writeTo(BuildParams* options) const {
    if (m_noLogo) ToolOptionRecordsLocal::addOption(options, "nologo");
    writeGeneral(options);
    writeInput(options);
    writeOutput(options);
    // Comes last, so the options the record does not know follow those made from its fields.
    addCustomOptions(options, m_strCustomOptions);
}

void LinkOptionRecord::writeGeneral(BuildParams* options) const {
    if (m_debug) ToolOptionRecordsLocal::addOption(options, "debug");
    if (m_incremental) ToolOptionRecordsLocal::addOption(options, "incremental", String("yes"));
    if (m_profile) ToolOptionRecordsLocal::addOption(options, "profile");
    if (m_map) ToolOptionRecordsLocal::addOption(options, "map");
    if (!m_strOutFile.isEmpty()) ToolOptionRecordsLocal::addOption(options, "out", m_strOutFile);
    // Modules are written with an empty name, the form in which parseItem and parseGnuItem
    // recognise them.
    writeList(options, "", m_strModules);
}

void LinkOptionRecord::writeInput(BuildParams* options) const {
    // The bare switch covers every default library, so the list of single libraries is not written
    // beside it, though the field keeps it.
    if (m_ignoreAllDefaultLibs)
        ToolOptionRecordsLocal::addOption(options, "nodefaultlib");
    else
        writeList(options, "nodefaultlib", m_strIgnoreLibs);
    writeList(options, "force", m_strForceSymbols);
    writeList(options, "libpath", m_strLibPath);
}

void LinkOptionRecord::writeOutput(BuildParams* options) const {
    static const char* const kKinds[] = {"dll", "vxd", "lib"};
    // An executable needs no switch and is skipped. The index relies on the three kinds being
    // numbered 1 to 3 in the order of kKinds.
    if (m_outputType >= kOutputDll && m_outputType <= kOutputLib) ToolOptionRecordsLocal::addOption(options, kKinds[m_outputType - 1]);
    // The default at 0 is left out, so a set that named "x86" itself comes back without a machine
    // option. The upper bound protects the table from a field value beyond its end.
    if (m_machine != 0 && m_machine < kLinkMachineCount) ToolOptionRecordsLocal::addOption(options, "machine", String(ToolOptionRecordsLocal::kMachines[m_machine]));
    if (m_subsystem != 0 && m_subsystem < kLinkSubsystemCount)
        ToolOptionRecordsLocal::addOption(options, "subsystem", String(ToolOptionRecordsLocal::kSubsystems[m_subsystem]));
    if (!m_strBaseAddress.isEmpty()) ToolOptionRecordsLocal::addOption(options, "base", m_strBaseAddress);
    if (!m_strEntryPoint.isEmpty()) ToolOptionRecordsLocal::addOption(options, "entry", m_strEntryPoint);
    ToolOptionRecordsLocal::writePair(options, "stack", m_strStackReserve, m_strStackCommit);
    ToolOptionRecordsLocal::writePair(options, "version", m_strVersionMajor, m_strVersionMinor);
}

void LinkOptionRecord::loadDirectories(const BuildC* target) {
    // The order must match kDirectoryProperties, because the two arrays are walked with one index.
    // saveDirectories repeats the same order.
    String* fields[] = {&m_strIntermediateDir, &m_strOutputLibDir, &m_strOutputDir, &m_strIncludePath};
    for (int i = 0; i < 4; ++i) *fields[i] = target->getPropertyValue(String(ToolOptionRecordsLocal::kDirectoryProperties[i]));
}

// A folder typed for a property the target lacks gets the property, so
// nothing typed is lost; an empty folder adds none.
void LinkOptionRecord::saveDirectories(BuildC* target) const {
    const String* fields[] = {&m_strIntermediateDir, &m_strOutputLibDir, &m_strOutputDir, &m_strIncludePath};
    for (int i = 0; i < 4; ++i) {
        String name(ToolOptionRecordsLocal::kDirectoryProperties[i]);
        // A property that took the value needs nothing more. An existing property is thus set even
        // to an empty folder; only the creation of a new one is skipped for it.
        if (target->setPropertyValue(name, *fields[i]) || fields[i]->isEmpty()) continue;
        SmartObject<BuildProperty> property = makeObject<BuildProperty>(name, *fields[i]);
        target->addProperty(property.get());
    }
}

// ResourceOptionRecord

ResourceOptionRecord::ResourceOptionRecord()
    : m_compilerType(kCompilerTypeMicrosoft),
      m_language(0),
      m_undefineAll(false),
      m_ignoreStandardIncludes(false),
      m_flagV(false),
      m_flagW(false),
      m_flagN(false) {}

void ResourceOptionRecord::load(const BuildParams* options, int32_t compilerType) {
    // Stored before the loop, so that isGnu() picks the right parser here, and kept so that
    // writeTo later uses the switch names of the same compiler.
    m_compilerType = compilerType;
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        bool taken = isGnu() ? parseGnuItem(option) : parseItem(option);
        if (!taken) m_notTaken.add(option);
    }
}

// Both compiler dialects come here for their lists. Either case of the letter is accepted, and the
// write methods use the capital.
bool ResourceOptionRecord::parseListItem(char letter, const String& value) {
    if (!ToolOptionRecordsLocal::fitsList(value)) return false;
    switch (letter) {
        case 'D': case 'd': addDefine(value); return true;
        case 'I': case 'i': addIncludeDir(value); return true;
        case 'U': case 'u': addUndefine(value); return true;
        default: return false;
    }
}

bool ResourceOptionRecord::parseItem(const BuildParam* option) {
    const String& name = option->m_name;
    const String& value = option->m_value;
    // The switches known here have one letter. A longer name stays untaken, as written.
    if (name.length() != 1) return false;
    char letter = name.charAt(0);
    // Whether a value is present decides the meaning: "u" with a value undefines one name, and
    // without one it undefines all of them. The language letter is taken in lower case only.
    if (!value.isEmpty()) return letter == 'l' ? parseLanguage(value) : parseListItem(letter, value);
    switch (letter) {
        case 'u': m_undefineAll = true; return true;
        case 'n': m_flagN = true; return true;
        case 'v': m_flagV = true; return true;
        case 'w': m_flagW = true; return true;
        case 'x': m_ignoreStandardIncludes = true; return true;
        default: return false;
    }
}

bool ResourceOptionRecord::parseGnuItem(const BuildParam* option) {
    const String& name = option->m_name;
    const String& value = option->m_value;
    // Passes a fixed 'D', as both spellings mean a define here.
    if (name.equals("D") || name.equals("d")) return parseListItem('D', value);
    if (name.equals("v")) {
        // The switch carries no value. One that has a value is something else and is kept as
        // written.
        if (!value.isEmpty()) return false;
        m_flagV = true;
        return true;
    }
    // The test for an empty value comes first because parseLanguage changes m_language even when
    // it fails.
    if (name.equals("-language")) return !value.isEmpty() && parseLanguage(value);
    // Name and value must both match: the same switch with another argument for the preprocessor
    // is kept untaken.
    if (name.equals(ToolOptionRecordsLocal::kGnuPreprocessorArgument) && value.equals(ToolOptionRecordsLocal::kGnuUndefineAll)) {
        m_undefineAll = true;
        return true;
    }
    // windres knows only "--include-dir"; sets written with an underscore
    // are still read.
    if (name.equals("-include-dir") || name.equals("-include_dir")) return parseListItem('I', value);
    return false;
}

bool ResourceOptionRecord::parseLanguage(const String& value) {
    int32_t identifier = ToolOptionRecordsLocal::hexValue(value);
    for (const ResourceLanguage& language : ToolOptionRecordsLocal::kLanguages) {
        if (language.identifier != identifier) continue;
        m_language = language.index;
        return true;
    }
    // Two steps work together here. The -1 keeps writeLanguage from writing a language, and the
    // false answer keeps the option in m_notTaken, so an unknown language comes back once and
    // unchanged.
    m_language = -1;
    return false;
}

void ResourceOptionRecord::writeTo(BuildParams* options) const {
    writeFlags(options);
    writeLanguage(options);
    writeDefines(options);
    writeUndefines(options);
    writeIncludeDirs(options);
    // Here the untaken options go back as objects, without the detour through text that the linker
    // record makes.
    ToolOptionRecordsLocal::appendAll(options, m_notTaken);
}

// windres has no switch of its own for it: its preprocessor gets "-undef".
void ResourceOptionRecord::writeFlags(BuildParams* options) const {
    if (m_flagV) ToolOptionRecordsLocal::addOption(options, "v");
    if (isGnu()) {
        if (m_undefineAll) ToolOptionRecordsLocal::addOption(options, ToolOptionRecordsLocal::kGnuPreprocessorArgument, String(ToolOptionRecordsLocal::kGnuUndefineAll));
        // Leaves out "n", "w" and "x", which parseGnuItem never sets, so that these switches do
        // not reach windres.
        return;
    }
    if (m_undefineAll) ToolOptionRecordsLocal::addOption(options, "u");
    if (m_flagN) ToolOptionRecordsLocal::addOption(options, "n");
    if (m_flagW) ToolOptionRecordsLocal::addOption(options, "w");
    if (m_ignoreStandardIncludes) ToolOptionRecordsLocal::addOption(options, "x");
}

void ResourceOptionRecord::writeLanguage(BuildParams* options) const {
    // Covers the -1 of an unknown language as well as an index past the table.
    if (m_language < 0 || m_language >= kResourceLanguageCount) return;
    static const char kHex[] = "0123456789abcdef";
    char digits[16];
    int count = 0;
    // Collects the digits from the lowest up, so 0x409 is stored as 9, 0, 4 and read backwards
    // below. The test on count makes an identifier of 0 give one digit rather than none.
    for (uint32_t id = static_cast<uint32_t>(ToolOptionRecordsLocal::kLanguages[m_language].identifier); id != 0 || count == 0; id >>= 4)
        digits[count++] = kHex[id & 15];
    StringBuffer value(12);
    value.append("0x");
    while (count > 0) value.append(digits[--count]);
    // The result is in lower case, so an option read as "0x40C" is written as "0x40c"; hexValue
    // reads both.
    ToolOptionRecordsLocal::addOption(options, isGnu() ? "-language" : "l", value.toString());
}

void ResourceOptionRecord::writeDefines(BuildParams* options) const { writeList(options, "D", m_strDefines); }
void ResourceOptionRecord::writeUndefines(BuildParams* options) const { writeList(options, "U", m_strUndefines); }
void ResourceOptionRecord::writeIncludeDirs(BuildParams* options) const {
    // Writes the spelling with a hyphen for windres even if the set was read with the underscore.
    writeList(options, isGnu() ? "-include-dir" : "I", m_strIncludeDirs);
}

void ResourceOptionRecord::addDefine(const String& entry) { addListEntry(m_strDefines, entry); }
void ResourceOptionRecord::addUndefine(const String& entry) { addListEntry(m_strUndefines, entry); }
void ResourceOptionRecord::addIncludeDir(const String& entry) { addListEntry(m_strIncludeDirs, entry); }

// MidlOptionRecord

MidlOptionRecord::MidlOptionRecord()
    : m_environment(0),
      m_stubsOicf(false),
      m_typeLib(false),
      m_undefineAll(false),
      m_ignoreStandardIncludes(false),
      m_noLogo(false),
      m_strStubsSwitch("Oicf"),
      m_strHeaderSwitch("h"),
      m_environmentGiven(false) {}

// An empty value marks a switch, anything else a valued option. Names are compared with their case
// here, unlike in the linker record.
void MidlOptionRecord::load(const BuildParams* options) {
    for (int i = 0; options && i < options->size(); ++i) {
        BuildParam* option = options->getParam(i);
        if (!option) continue;
        bool taken = option->m_value.isEmpty() ? parseSwitch(option->m_name) : parseValuedItem(option);
        if (!taken) m_notTaken.add(option);
    }
}

// Names the record does not know stay as they were written.
bool MidlOptionRecord::parseSwitch(const String& name) {
    // Tested ahead of the length check, which turns away names of one or two letters.
    if (name.equals("u")) {
        m_undefineAll = true;
        return true;
    }
    if (name.length() <= 2) return false;
    if (name.startsWith("Oicf") || name.startsWith("Oif")) {
        m_stubsOicf = true;
        // Keeps the full spelling, so a longer form such as "Oicfs" is written back as it was and
        // not cut to the default "Oicf".
        m_strStubsSwitch = name;
    } else if (name.equals("nologo")) {
        m_noLogo = true;
    } else if (name.equals("no_def_idir")) {
        m_ignoreStandardIncludes = true;
    } else if (name.equals("mktyplib203")) {
        m_typeLib = true;
    } else if (name.equals("u")) {
        m_undefineAll = true;
    } else {
        return false;
    }
    return true;
}

// Gives the address of the field, so that parseValuedItem can store into it and also tell which
// one it was. Null means the name is not an output file.
String* MidlOptionRecord::outputFileField(const String& name) {
    if (name.equals("h") || name.equals("header")) return &m_strHeader;
    if (name.equals("cstub")) return &m_strClientStub;
    if (name.equals("sstub")) return &m_strServerStub;
    if (name.equals("iid")) return &m_strIid;
    if (name.equals("proxy")) return &m_strProxy;
    if (name.equals("tlb")) return &m_strTypeLibFile;
    if (name.equals("dlldata")) return &m_strDllData;
    return nullptr;
}

bool MidlOptionRecord::parseValuedItem(const BuildParam* option) {
    const String& name = option->m_name;
    const String& value = option->m_value;
    // "h" is one letter long but names the header file, so it must pass by the list letters and
    // reach outputFileField.
    if (name.length() == 1 && name.charAt(0) != 'h') {
        if (!ToolOptionRecordsLocal::fitsList(value)) return false;
        switch (name.charAt(0)) {
            case 'D': case 'd': addDefine(value); return true;
            case 'I': case 'i': addIncludeDir(value); return true;
            case 'U': case 'u': addUndefine(value); return true;
            default: return false;
        }
    }
    if (name.equals("env")) return parseEnvironment(value);
    String* field = outputFileField(name);
    if (!field) return false;
    *field = value;
    // "h" and "header" fill the same field, so the spelling is remembered and writeTo can use it
    // again.
    if (field == &m_strHeader) m_strHeaderSwitch = name;
    return true;
}

void MidlOptionRecord::writeTo(BuildParams* options) const {
    if (m_noLogo) ToolOptionRecordsLocal::addOption(options, "nologo");
    // Writes the remembered spelling, which is "Oicf" when the flag was set without a switch
    // having been read.
    if (m_stubsOicf) options->addParam(m_strStubsSwitch, String());
    if (m_typeLib) ToolOptionRecordsLocal::addOption(options, "mktyplib203");
    if (m_ignoreStandardIncludes) ToolOptionRecordsLocal::addOption(options, "no_def_idir");
    if (m_undefineAll) ToolOptionRecordsLocal::addOption(options, "u");
    // The default target is written only when the set named it.
    if (m_environment != 0 || m_environmentGiven) ToolOptionRecordsLocal::addOption(options, "env", String(ToolOptionRecordsLocal::kMidlEnvironments[m_environment == 0 ? 0 : 1]));
    writeList(options, "D", m_strDefines);
    writeList(options, "U", m_strUndefines);
    writeList(options, "I", m_strIncludeDirs);
    // Pairs each switch with its field in the order of writing. The names must be ones that
    // outputFileField knows, or the next load would leave the option untaken.
    const std::pair<String, const String*> files[] = {
        {m_strHeaderSwitch, &m_strHeader}, {String("cstub"), &m_strClientStub}, {String("sstub"), &m_strServerStub},
        {String("iid"), &m_strIid},        {String("proxy"), &m_strProxy},      {String("tlb"), &m_strTypeLibFile},
        {String("dlldata"), &m_strDllData}};
    for (const auto& [name, value] : files)
        if (!value->isEmpty()) options->addParam(name, *value);
    ToolOptionRecordsLocal::appendAll(options, m_notTaken);
}

bool MidlOptionRecord::parseEnvironment(const String& value) {
    for (int i = 0; i < 2; ++i) {
        // The environment name matches in any case, but is written back in the lower-case spelling
        // of the table.
        if (!value.equalsIgnoreCase(String(ToolOptionRecordsLocal::kMidlEnvironments[i]))) continue;
        m_environment = i;
        // Tells a set that named "win32" from one that named nothing, since both leave
        // m_environment at 0. writeTo writes the option in the first case and omits it in the
        // second.
        m_environmentGiven = true;
        return true;
    }
    return false;
}

void MidlOptionRecord::addDefine(const String& entry) { addListEntry(m_strDefines, entry); }
void MidlOptionRecord::addUndefine(const String& entry) { addListEntry(m_strUndefines, entry); }
void MidlOptionRecord::addIncludeDir(const String& entry) { addListEntry(m_strIncludeDirs, entry); }
