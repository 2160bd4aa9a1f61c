// The C++ compiler options of a target as one field per option, for the
// option pages: loaded from the target's "CPP" set, written back into an
// emptied set in a fixed order. Every option the record does not take is
// kept in the custom options text, which is written back after all the
// others, so opening the options and confirming them loses nothing.
//
// The custom options text is a line of switches: a word that begins with
// '-' or '/' names an option, the next word is its value, a word with no
// option before it (or after an option that already has its value) is a
// bare input. Double quotes group a value that holds blanks or begins
// with '-' or '/'; inside them a doubled quote stands for one quote; a
// quoted empty word ends an option without a value. A quote right after a
// name starts that option's value ("-D"WIN32""); a quote right after the
// switch character starts a name that holds blanks or quotes. A switch
// character alone is a bare input.
#pragma once

#include <vector>

#include "build/BuildProperties.h"

class CppOptionRecord : public DataObject {
public:
    CppOptionRecord();

    // Every byte, flag and integer field back to its default; texts and
    // the not-taken list stay.
    void reset();

    // Offers each option of the set in order, keeps the ones not taken and
    // makes the custom options text from them. With a GNU toolchain an
    // option without a value is never taken.
    void load(const BuildParams* options, int32_t compilerType);

    // The parse rules; true when the option is taken.
    bool parseSwitch(const String& name);
    bool parseValuedSwitch(const BuildParam* option);
    bool parseLetter(char letter);
    bool parseGroupG(char letter);
    bool parseGroupW(char letter);
    bool parseGroupM(char letter);
    bool parseGroupZ(char letter);
    bool parseGroupO(char letter);
    bool parseGroupF(char letter, const String& value);
    bool parseGroupY(char letter, const String& value);
    bool parseInline(char letter);

    // Append an entry to a list (entries joined by ",").
    void addDefine(const String& entry);
    void addUndefine(const String& entry);
    void addIncludeDir(const String& entry);

    // Appends the record's options to the set, then the custom options.
    void writeTo(BuildParams* options) const;
    void writeGeneral(BuildParams* options) const;
    void writeWarnings(BuildParams* options) const;
    void writeGroupG(BuildParams* options) const;
    void writeGroupZ(BuildParams* options) const;
    void writeGroupF(BuildParams* options) const;
    void writeGroupY(BuildParams* options) const;
    void writeRuntime(BuildParams* options) const;
    void writeGroupO(BuildParams* options) const;
    void writeDefines(BuildParams* options) const;
    void writeUndefines(BuildParams* options) const;
    void writeIncludeDirs(BuildParams* options) const;

    // Values of m_optimization.
    static constexpr uint8_t kOptimizeDefault = 0;
    static constexpr uint8_t kOptimizeCustom = 4;

    uint8_t m_processor;
    uint8_t m_runtimeLibrary;
    uint8_t m_callingConvention;
    uint8_t m_structAlignment;  // index into 1, 2, 4, 8, 16 bytes
    bool m_exceptionHandling;
    bool m_rtti;
    bool m_noConstructionDisplacements;  // "vd0"
    int32_t m_warningLevel;
    bool m_warningsAsErrors;
    bool m_noLanguageExtensions;
    bool m_functionLevelLinking;
    bool m_eliminateDuplicateStrings;
    bool m_minimalRebuild;
    bool m_incrementalCompilation;
    bool m_noLogo;
    bool m_browseInfo;
    String m_strBrowseInfoFile;
    uint8_t m_listingType;
    String m_strListingFile;
    String m_strMapFile;
    String m_strDefines;
    String m_strUndefines;
    String m_strIncludeDirs;
    bool m_undefineAll;
    bool m_ignoreStandardIncludes;
    uint8_t m_pchMode;
    String m_strPchThroughHeader;
    String m_strPchFile;
    uint8_t m_inlineExpansion;
    uint8_t m_debugInfo;
    uint8_t m_optimization;
    bool m_optNoAliasing;
    bool m_optAliasingAcrossCalls;
    bool m_optGlobal;
    bool m_optIntrinsics;
    bool m_optFloatConsistency;
    bool m_optFavorSmall;
    bool m_optFavorFast;
    bool m_optFramePointerOmission;
    bool m_optFull;
    String m_strFileDependencies;
    bool m_compileOnly;
    String m_strCustomOptions;
    ObjectGroup m_notTaken;  // the set's own options, in set order

private:
    bool parseLongSwitch(const String& name);
    bool anyCustomOptimization() const;
    void settleOptimization(const BuildParams* options, std::vector<bool>& taken);
};

// Appends an entry to a list of entries joined by ",".
void addListEntry(String& list, const String& entry);
// Appends one option of the name per entry of the list, the entry being
// its value; empty entries write nothing.
void writeList(BuildParams* options, const char* name, const String& list);

// The custom options text of the options: the prefix and the name, the
// separator and the value; values that the text could not read back as
// they are (blanks, quotes, a leading '-' or '/') are quoted.
String joinOptions(const ObjectGroup& options, char prefix, char separator);
// Appends the options of a custom options text to the set.
void addCustomOptions(BuildParams* options, const String& text);
