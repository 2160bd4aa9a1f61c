// The linker, resource compiler and interface compiler options of a target
// as one field per option, for the option pages: loaded from the target's
// "LINK32", "RSC" and "MTL" sets and written back. Options a record does
// not take stay in its not-taken list (the linker's also in its custom
// options text), so opening the options and confirming them loses nothing.
// Linker option names are compared ignoring case.
#pragma once

#include "build/CppOptionRecord.h"

class BuildC;

// The linker's machine and subsystem values, by index; index 0 is the
// default. -1 for a value not in the list.
constexpr int kLinkMachineCount = 16;
constexpr int kLinkSubsystemCount = 9;
const char* linkMachineName(int index);
const char* linkSubsystemName(int index);
int indexOfLinkMachine(const String& value);
int indexOfLinkSubsystem(const String& value);

// The resource languages: index, language identifier, name shown.
struct ResourceLanguage {
    int32_t index;
    int32_t identifier;
    const char* name;
};
constexpr int kResourceLanguageCount = 5;
const ResourceLanguage& resourceLanguage(int index);

class LinkOptionRecord : public DataObject {
public:
    LinkOptionRecord();

    // Values of m_outputType.
    static constexpr uint8_t kOutputExe = 0;
    static constexpr uint8_t kOutputDll = 1;
    static constexpr uint8_t kOutputVxd = 2;
    static constexpr uint8_t kOutputLib = 3;

    // Offers each option of the set to the parse rule of the toolchain
    // (Microsoft: compiler type 0) and makes the custom options text from
    // the options not taken.
    void load(const BuildParams* options, int32_t compilerType);

    bool parseItem(const BuildParam* option);
    bool parseGnuItem(const BuildParam* option);

    void writeTo(BuildParams* options) const;
    void writeGeneral(BuildParams* options) const;
    void writeInput(BuildParams* options) const;
    void writeOutput(BuildParams* options) const;

    // The four folders between the record and the target's properties. A
    // folder whose property the target lacks is stored in a new property
    // unless it is empty; each change is made on the target alone.
    void loadDirectories(const BuildC* target);
    void saveDirectories(BuildC* target) const;

    String m_strOutFile;
    String m_strModules;
    bool m_debug;
    bool m_incremental;
    bool m_profile;
    bool m_map;
    String m_strIgnoreLibs;
    bool m_ignoreAllDefaultLibs;
    String m_strForceSymbols;
    String m_strLibPath;
    uint8_t m_outputType;
    uint8_t m_machine;
    uint8_t m_subsystem;
    String m_strBaseAddress;
    String m_strEntryPoint;
    String m_strStackReserve;
    String m_strStackCommit;
    String m_strVersionMajor;
    String m_strVersionMinor;
    bool m_noLogo;
    String m_strOutputDir;
    String m_strOutputLibDir;
    String m_strIntermediateDir;
    String m_strIncludePath;
    String m_strCustomOptions;
    ObjectGroup m_notTaken;

private:
    bool parseFlag(const String& name);
    bool parseListItem(const String& name, const String& value);
    bool parseValueItem(const String& name, const String& value);
};

class ResourceOptionRecord : public DataObject {
public:
    ResourceOptionRecord();

    // Takes the compiler type and offers each option of the set to its
    // parse rule.
    void load(const BuildParams* options, int32_t compilerType);

    bool parseItem(const BuildParam* option);
    bool parseGnuItem(const BuildParam* option);
    // A hexadecimal language identifier, "0x" allowed. One the table lacks
    // leaves the record without a language (-1), and its option is not
    // taken: it is written back as it came.
    bool parseLanguage(const String& value);

    // The write rule in its order, then the options not taken.
    void writeTo(BuildParams* options) const;
    void writeFlags(BuildParams* options) const;
    void writeLanguage(BuildParams* options) const;
    void writeDefines(BuildParams* options) const;
    void writeUndefines(BuildParams* options) const;
    void writeIncludeDirs(BuildParams* options) const;

    void addDefine(const String& entry);
    void addUndefine(const String& entry);
    void addIncludeDir(const String& entry);

    int32_t m_compilerType;
    int32_t m_language;
    String m_strDefines;
    String m_strUndefines;
    String m_strIncludeDirs;
    bool m_undefineAll;
    bool m_ignoreStandardIncludes;
    bool m_flagV;
    bool m_flagW;
    bool m_flagN;
    ObjectGroup m_notTaken;

private:
    bool isGnu() const { return m_compilerType != 0; }
    bool parseListItem(char letter, const String& value);
};

class MidlOptionRecord : public DataObject {
public:
    MidlOptionRecord();

    // Each option of the set: without a value to parseSwitch, with one to
    // parseValuedItem.
    void load(const BuildParams* options);

    bool parseSwitch(const String& name);
    bool parseValuedItem(const BuildParam* option);

    // "nologo", the proxy switch, "mktyplib203", "no_def_idir", "u" (all
    // symbols undefined), "env" (the target environment), the defines,
    // undefined symbols and include folders, the output files, then the
    // options not taken.
    void writeTo(BuildParams* options) const;

    void addDefine(const String& entry);
    void addUndefine(const String& entry);
    void addIncludeDir(const String& entry);

    int32_t m_environment;
    bool m_stubsOicf;
    bool m_typeLib;
    String m_strDefines;
    String m_strUndefines;
    String m_strIncludeDirs;
    bool m_undefineAll;
    bool m_ignoreStandardIncludes;
    String m_strHeader;
    String m_strClientStub;
    String m_strServerStub;
    String m_strIid;
    String m_strProxy;
    String m_strTypeLibFile;
    String m_strDllData;
    bool m_noLogo;
    ObjectGroup m_notTaken;

    // The names that the proxy switch and the header file were given
    // with ("Oicf" or "Oif", "h" or "header"), so they are written back so.
    String m_strStubsSwitch;
    String m_strHeaderSwitch;
    // The set named the target environment ("env"), so it is written back
    // even when it is the default.
    bool m_environmentGiven;

private:
    String* outputFileField(const String& name);
    // "win32" or "powermac" (any case); another value is not taken.
    bool parseEnvironment(const String& value);
};
