/*
 * Turns a set of compiler options into fields and the fields back into options, with a small
 * quoted text for what no field holds. load() offers the options to the parse functions, which
 * choose a rule by the length and first letter of the name. settleOptimization() then decides
 * about the optimization letters once the whole set has been seen, and joinOptions() makes text of
 * the rest. writeTo() runs the write functions and then has addCustomOptions() read that text back
 * through CustomTextReader. The codes set while parsing are positions in the write functions' name
 * tables, so both sides must change together.
 */
#include "build/CppOptionRecord.h"

#include <vector>

#include "build/CppCompilerSettings.h"
#include "lang/StringBuffer.h"

namespace {

constexpr int kAlignmentCount = 5;
// m_structAlignment holds a position in this table, not a byte count. The kAlignments names in
// writeGroupZ() follow the same order.
constexpr int kAlignmentBytes[kAlignmentCount] = {1, 2, 4, 8, 16};
constexpr uint8_t kDefaultAlignment = 3;  // 8 bytes
// Each letter here must have a case in customOptimizationFlag(): the loops over this text use the
// returned member pointer without a null test. The order is also the order in which the flags are
// written.
constexpr char kCustomOptimizations[] = "awgipstyx";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text as a decimal number; -1 unless it is digits alone.
int decimalValue(const String& digits) {
    // At most four digits keep the value below 10000, so the sum cannot overflow. The -1 for other
    // text equals no entry of kAlignmentBytes, so "Zpx" is refused.
    if (digits.isEmpty() || digits.length() > 4) return -1;
    int value = 0;
    for (int i = 0; i < digits.length(); ++i) {
        if (!isDigit(digits.charAt(i))) return -1;
        value = value * 10 + (digits.charAt(i) - '0');
    }
    return value;
}

// List entries are joined by ",": a value holding one would come back as
// two entries, so such a value is not taken into a list.
bool fitsList(const String& value) { return !value.isEmpty() && value.indexOf(',') < 0; }

// An option without a value is stored with an empty value, which is how load() and joinOptions()
// recognize one.
void addOption(BuildParams* options, const char* name) { options->addParam(String(name), String()); }
void addOption(BuildParams* options, const char* name, const String& value) { options->addParam(String(name), value); }

}  // namespace

// Lists

void addListEntry(String& list, const String& entry) {
    if (list.isEmpty())
        list = entry;
    else
        list = list + "," + entry;
}

// Splits at the commas and trims blanks around an entry. "A,,B" gives A and B, as the empty piece
// between the commas is skipped.
void writeList(BuildParams* options, const char* name, const String& list) {
    int start = 0;
    // Runs one step past the last character so that the end of the text closes the last entry as a
    // comma would.
    for (int i = 0; i <= list.length(); ++i) {
        if (i < list.length() && list.charAt(i) != ',') continue;
        // The second argument of substring() is the last position taken, not the one after it,
        // hence i - 1.
        String entry = list.substring(start, i - 1).trim();
        if (!entry.isEmpty()) addOption(options, name, entry);
        start = i + 1;
    }
}

// Custom options text

namespace {

// Line breaks count as blanks, so a custom text spread over several lines reads like a single
// line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool holdsBlankOrQuote(const String& text) {
    for (int i = 0; i < text.length(); ++i)
        if (isBlank(text.charAt(i)) || text.charAt(i) == '"') return true;
    return false;
}

// A value beginning with a switch character would read as an option.
bool needsQuotes(const String& value) {
    // Looks at the first character, so the value must not be empty; joinOptions() passes none that
    // is.
    return value.charAt(0) == '-' || value.charAt(0) == '/' || holdsBlankOrQuote(value);
}

void appendQuoted(StringBuffer& text, const String& value) {
    text.append('"');
    for (int i = 0; i < value.length(); ++i) {
        // Doubling a quote is what readValue() undoes: a "b" is written as "a ""b""" and comes
        // back unchanged.
        if (value.charAt(i) == '"') text.append('"');
        text.append(value.charAt(i));
    }
    text.append('"');
}

void appendValue(StringBuffer& text, const String& value) {
    if (!needsQuotes(value)) {
        text.append(value);
        return;
    }
    appendQuoted(text, value);
}

// Reads the words of a custom options text.
class CustomTextReader {
public:
    explicit CustomTextReader(const String& text) : m_text(text), m_pos(0) {}

    // One word as next() found it, before it is known whether a bare word is the value of the
    // option ahead of it; addCustomOptions() decides that.
    struct Word {
        bool option;  // began with '-' or '/'
        String name;  // of an option
        bool hasValue;  // an option whose value followed its name at once
        String value;   // of an option so, or the word of a bare input
        bool quoted;
    };

    // Fills in the next word and moves past it; false at the end of the text. The word starts at a
    // character that is not blank, so a successful call always moves forward.
    bool next(Word& word) {
        while (m_pos < m_text.length() && isBlank(m_text.charAt(m_pos))) ++m_pos;
        if (m_pos >= m_text.length()) return false;
        // Clears what the previous call left. readValue() sets quoted to true but never back to
        // false.
        word = Word{false, String(), false, String(), false};
        char first = m_text.charAt(m_pos);
        // A switch character followed by a blank or by the end of the text names nothing and is
        // read below as a bare word.
        bool named = m_pos + 1 < m_text.length() && !isBlank(m_text.charAt(m_pos + 1));
        if ((first == '-' || first == '/') && named) {
            word.option = true;
            ++m_pos;
            // A name between quotes holds blanks or quotes of its own.
            if (m_text.charAt(m_pos) == '"') {
                word.name = readValue(word.quoted);
                return true;
            }
            int start = m_pos;
            while (m_pos < m_text.length() && !isBlank(m_text.charAt(m_pos)) && m_text.charAt(m_pos) != '"') ++m_pos;
            // The name has at least one character here, because a blank or a quote after the
            // switch character was handled before.
            word.name = m_text.substring(start, m_pos - 1);
            // A quote touching the name starts the value: -D"WIN32" gives the name D and the value
            // WIN32 in a single word, so the next word is not taken as the value.
            if (m_pos < m_text.length() && m_text.charAt(m_pos) == '"') {
                word.hasValue = true;
                word.value = readValue(word.quoted);
            }
            return true;
        }
        word.value = readValue(word.quoted);
        return true;
    }

private:
    // Up to the next blank outside quotes; quotes group, a doubled quote
    // inside them is one quote.
    String readValue(bool& quoted) {
        // Quotes may open and close within a word, so a"b c"d reads as ab cd. A quote left open
        // runs to the end of the text.
        StringBuffer value(32);
        bool inQuotes = false;
        for (; m_pos < m_text.length(); ++m_pos) {
            char c = m_text.charAt(m_pos);
            if (c == '"') {
                quoted = true;
                // A doubled quote counts as a character inside quotes alone. Outside them the
                // first quote opens and the second closes, which is how "" becomes an empty word.
                if (inQuotes && m_pos + 1 < m_text.length() && m_text.charAt(m_pos + 1) == '"') {
                    value.append('"');
                    ++m_pos;
                } else {
                    inQuotes = !inQuotes;
                }
                continue;
            }
            // Leaves the position on the blank, which the next call skips.
            if (!inQuotes && isBlank(c)) break;
            value.append(c);
        }
        return value.toString();
    }

    String m_text;
    int m_pos;
};

}  // namespace

String joinOptions(const ObjectGroup& options, char prefix, char separator) {
    StringBuffer text(128);
    // Needed because the text does not mark where an option without a value ends: the reader takes
    // the next bare word as its value.
    bool openOption = false;  // the last item was an option without a value
    for (int i = 0; i < options.size(); ++i) {
        const BuildParam* option = asKind<BuildParam>(options.get(i));
        // Skips objects of another kind and options with neither name nor value, before a
        // separating blank is added for them.
        if (!option || (option->m_name.isEmpty() && option->m_value.isEmpty())) continue;
        if (text.length() > 0) text.append(' ');
        if (option->m_name.isEmpty()) {
            // A bare input right after an option without a value would
            // become that option's value: the empty word ends the option.
            if (openOption) text.append("\"\" ");
            // For the option c followed by the input a.obj the text is -c "" a.obj. The reader
            // gives c the empty value, and a.obj stays an input of its own.
            appendValue(text, option->m_value);
            openOption = false;
            continue;
        }
        text.append(prefix);
        // A name beginning with '-' or '/' needs no quotes, unlike a value: the prefix stands
        // before it, and the reader takes the rest as the name.
        if (holdsBlankOrQuote(option->m_name))
            appendQuoted(text, option->m_name);
        else
            text.append(option->m_name);
        openOption = option->m_value.isEmpty();
        if (!openOption) {
            text.append(separator);
            appendValue(text, option->m_value);
        }
    }
    return text.toString();
}

void addCustomOptions(BuildParams* options, const String& text) {
    struct Pending {
        String name;
        String value;
    };
    // Options are collected first because the value of an option may arrive with the word after
    // it.
    std::vector<Pending> found;
    bool current = false;  // the last option found still waits for its value
    CustomTextReader reader(text);
    CustomTextReader::Word word;
    while (reader.next(word)) {
        if (word.option) {
            if (word.name.isEmpty()) continue;  // an empty quoted name names nothing
            found.push_back({word.name, word.value});
            // In -D WIN32 a.lib the word D waits, WIN32 becomes its value, and a.lib, with nothing
            // waiting, becomes an input.
            current = !word.hasValue;
            continue;
        }
        if (current) {
            // An empty word ends the wait too and leaves the option without a value, matching what
            // joinOptions() writes.
            found.back().value = word.value;
            current = false;
            continue;
        }
        if (word.value.isEmpty()) continue;  // a quoted empty word alone says nothing
        found.push_back({String(), word.value});
    }
    // Each option is interned whole, so an equal option that other sets
    // share never changes under them.
    for (const Pending& option : found) options->addParam(option.name, option.value);
}

namespace {

// The custom optimization flag of the letter after "O", or null.
bool CppOptionRecord::*customOptimizationFlag(char letter) {
    // Parsing, clearing and writing all find the flags through this switch. A new letter also
    // belongs in kCustomOptimizations and its flag in anyCustomOptimization() and reset().
    switch (letter) {
        case 'a': return &CppOptionRecord::m_optNoAliasing;
        case 'w': return &CppOptionRecord::m_optAliasingAcrossCalls;
        case 'g': return &CppOptionRecord::m_optGlobal;
        case 'i': return &CppOptionRecord::m_optIntrinsics;
        case 'p': return &CppOptionRecord::m_optFloatConsistency;
        case 's': return &CppOptionRecord::m_optFavorSmall;
        case 't': return &CppOptionRecord::m_optFavorFast;
        case 'y': return &CppOptionRecord::m_optFramePointerOmission;
        case 'x': return &CppOptionRecord::m_optFull;
        default: return nullptr;
    }
}

}  // namespace

// CppOptionRecord

CppOptionRecord::CppOptionRecord() { reset(); }

// Each value set here is one for which the write functions add nothing, so a new record with empty
// texts writes an empty set.
void CppOptionRecord::reset() {
    m_processor = 0;
    m_runtimeLibrary = 0;
    m_callingConvention = 0;
    m_structAlignment = kDefaultAlignment;
    m_exceptionHandling = false;
    m_rtti = false;
    m_noConstructionDisplacements = false;
    // Level 1 stands for no warning option: writeWarnings() starts at "W2".
    m_warningLevel = 1;
    m_warningsAsErrors = false;
    m_noLanguageExtensions = false;
    m_functionLevelLinking = false;
    m_eliminateDuplicateStrings = false;
    m_minimalRebuild = false;
    m_incrementalCompilation = false;
    m_noLogo = false;
    m_browseInfo = false;
    m_listingType = 0;
    m_undefineAll = false;
    m_ignoreStandardIncludes = false;
    m_pchMode = 0;
    m_inlineExpansion = 0;
    m_debugInfo = 0;
    m_optimization = kOptimizeDefault;
    m_optNoAliasing = m_optAliasingAcrossCalls = m_optGlobal = m_optIntrinsics = false;
    m_optFloatConsistency = m_optFavorSmall = m_optFavorFast = m_optFramePointerOmission = m_optFull = false;
    m_compileOnly = false;
}

// Adds to what the record holds: lists grow and m_notTaken is not emptied, so it expects a new
// record. A null set leaves the fields as they are.
void CppOptionRecord::load(const BuildParams* options, int32_t compilerType) {
    // Runs parallel to the set, one entry per position, including null options, so that
    // settleOptimization() can give back an option by its index.
    std::vector<bool> taken;
    for (int i = 0; options && i < options->size(); ++i) {
        const BuildParam* option = options->getParam(i);
        bool took = false;
        // An option with a value is parsed for both compiler types; the type matters for plain
        // switches alone.
        if (option && !option->m_value.isEmpty())
            took = parseValuedSwitch(option);
        else if (option && compilerType == kCompilerTypeMicrosoft)
            took = parseSwitch(option->m_name);
        taken.push_back(took);
    }
    // Has to come after the whole set is parsed, since the mode may stand behind the letters, and
    // before the list below is made, since it can still change what was taken.
    settleOptimization(options, taken);
    for (int i = 0; options && i < options->size(); ++i)
        if (!taken[i] && options->getParam(i)) m_notTaken.add(options->getParam(i));
    m_strCustomOptions = joinOptions(m_notTaken, '-', ' ');
}

// Custom optimization flags are written in the custom mode alone: with
// them and no other mode the options ask for that mode; beside another
// mode they stay as they were written, in the custom text.
void CppOptionRecord::settleOptimization(const BuildParams* options, std::vector<bool>& taken) {
    if (!anyCustomOptimization()) return;
    // "Og" and "Oy" without a mode end here: both flags stay set and the mode becomes custom, so
    // both are written again.
    if (m_optimization == kOptimizeDefault) {
        m_optimization = kOptimizeCustom;
        return;
    }
    if (m_optimization == kOptimizeCustom) return;
    // With "Og" and "O2" the mode is 3. "Og" is marked as not taken and goes to the custom text,
    // while "O2" stays taken because '2' is no flag letter.
    for (int i = 0; i < static_cast<int>(taken.size()); ++i) {
        const BuildParam* option = options->getParam(i);
        const String& name = option->m_name;
        if (taken[i] && option->m_value.isEmpty() && name.length() == 2 && name.charAt(0) == 'O' &&
            customOptimizationFlag(name.charAt(1)))
            taken[i] = false;
    }
    // The flags must go once their options are in the custom text; otherwise choosing the custom
    // mode later would write them twice.
    for (const char* letter = kCustomOptimizations; *letter; ++letter) this->*customOptimizationFlag(*letter) = false;
}

bool CppOptionRecord::anyCustomOptimization() const {
    return m_optNoAliasing || m_optAliasingAcrossCalls || m_optGlobal || m_optIntrinsics || m_optFloatConsistency ||
           m_optFavorSmall || m_optFavorFast || m_optFramePointerOmission || m_optFull;
}

// Handles names without a value. Where an option is given several times, the last one decides
// fields such as the processor or the warning level.
bool CppOptionRecord::parseSwitch(const String& name) {
    if (name.length() == 1) return parseLetter(name.charAt(0));
    if (name.length() > 2) return parseLongSwitch(name);
    // Just the empty name, that of a bare input, gets here with a length other than two.
    if (name.length() != 2) return false;
    char second = name.charAt(1);
    switch (name.charAt(0)) {
        case 'G': return parseGroupG(second);
        case 'W': return parseGroupW(second);
        case 'M': return parseGroupM(second);
        case 'Z': return parseGroupZ(second);
        case 'O': return parseGroupO(second);
        // The F and Y groups are shared with parseValuedSwitch(), so this path passes an empty
        // value.
        case 'F': return parseGroupF(second, String());
        case 'Y': return parseGroupY(second, String());
        default: return false;
    }
}

bool CppOptionRecord::parseLongSwitch(const String& name) {
    // Must be tested here, as parseGroupO() sees two-letter names alone. "Ob0" is refused by
    // parseInline() and stays in the custom text.
    if (name.startsWith("Ob")) return name.length() == 3 && parseInline(name.charAt(2));
    if (name.startsWith("Zp")) {
        // "Zp16" gives 16, found at position 4. "Zp8" gives position 3, the default, and is
        // therefore taken but not written again.
        int bytes = decimalValue(name.substring(2));
        for (int i = 0; i < kAlignmentCount; ++i) {
            if (kAlignmentBytes[i] != bytes) continue;
            m_structAlignment = static_cast<uint8_t>(i);
            return true;
        }
        return false;
    }
    if (name.startsWith("M")) {
        // The order of the tests matters: parseGroupM() changes the field, so the length and the
        // final 'd' are checked first and a refused name leaves it alone.
        if (name.length() != 3 || name.charAt(2) != 'd' || !parseGroupM(name.charAt(1))) return false;
        // The debug libraries follow the plain ones in the same order: "MDd" sets 3 for "MD" and
        // ends at 6, the last name in writeRuntime().
        m_runtimeLibrary += 3;
        return true;
    }
    if (name.startsWith("FA")) {
        String rest = name.substring(2);
        uint8_t type = rest.equals("c") ? 2 : rest.equals("s") ? 3 : rest.equals("sc") ? 4 : 0;
        if (type == 0) return false;
        m_listingType = type;
        return true;
    }
    // "vd0" switches construction displacements off; "vd1", the
    // compiler's own default, stays as it was written.
    if (name.startsWith("vd")) {
        if (!name.equals("vd0")) return false;
        m_noConstructionDisplacements = true;
        return true;
    }
    if (name.equals("nologo")) {
        m_noLogo = true;
        return true;
    }
    return false;
}

bool CppOptionRecord::parseValuedSwitch(const BuildParam* option) {
    const String& name = option->m_name;
    const String& value = option->m_value;
    if (name.equals("D") || name.equals("I") || name.equals("U")) {
        // A refused value goes to the custom text whole, where a comma has no special meaning.
        if (!fitsList(value)) return false;
        if (name.equals("D")) addDefine(value);
        if (name.equals("I")) addIncludeDir(value);
        if (name.equals("U")) addUndefine(value);
        return true;
    }
    if (name.length() != 2) return false;
    if (name.charAt(0) == 'F') return parseGroupF(name.charAt(1), value);
    if (name.charAt(0) == 'Y') return parseGroupY(name.charAt(1), value);
    return false;
}

bool CppOptionRecord::parseLetter(char letter) {
    switch (letter) {
        case 'c': m_compileOnly = true; return true;
        case 'u': m_undefineAll = true; return true;
        case 'X': m_ignoreStandardIncludes = true; return true;
        default: return false;
    }
}

// The position in kProcessors is the code: 'B' gives 0, which is not written, and '6' gives 4,
// which writeGroupG() turns into "G6".
bool CppOptionRecord::parseGroupG(char letter) {
    static constexpr char kProcessors[] = "B34567";
    for (int i = 0; kProcessors[i]; ++i) {
        if (kProcessors[i] != letter) continue;
        m_processor = static_cast<uint8_t>(i);
        return true;
    }
    switch (letter) {
        // Gd is the default convention, so it is taken but not written again; its use is to undo
        // an earlier Gr or Gz.
        case 'd': m_callingConvention = 0; return true;
        case 'r': m_callingConvention = 1; return true;
        case 'z': m_callingConvention = 2; return true;
        case 'X': m_exceptionHandling = true; return true;
        case 'R': m_rtti = true; return true;
        case 'y': m_functionLevelLinking = true; return true;
        case 'f': m_eliminateDuplicateStrings = true; return true;
        case 'm': m_minimalRebuild = true; return true;
        case 'i': m_incrementalCompilation = true; return true;
        default: return false;
    }
}

bool CppOptionRecord::parseGroupW(char letter) {
    // The level is the digit itself. "W0" is outside the range and stays in the custom text.
    if (letter >= '1' && letter <= '5') {
        m_warningLevel = letter - '0';
        return true;
    }
    if (letter != 'X') return false;
    m_warningsAsErrors = true;
    return true;
}

bool CppOptionRecord::parseGroupM(char letter) {
    switch (letter) {
        case 'L': m_runtimeLibrary = 1; return true;
        case 'T': m_runtimeLibrary = 2; return true;
        case 'D': m_runtimeLibrary = 3; return true;
        default: return false;
    }
}

bool CppOptionRecord::parseGroupZ(char letter) {
    switch (letter) {
        case 'd': m_debugInfo = 1; return true;
        case '7': m_debugInfo = 2; return true;
        case 'i': m_debugInfo = 3; return true;
        case 'I': m_debugInfo = 4; return true;
        case 'a': m_noLanguageExtensions = true; return true;
        default: return false;
    }
}

// A mode sets m_optimization, and a letter sets its flag without touching the mode;
// settleOptimization() brings the two together afterwards.
bool CppOptionRecord::parseGroupO(char letter) {
    switch (letter) {
        case 'd': m_optimization = 1; return true;
        case '1': m_optimization = 2; return true;
        case '2': m_optimization = 3; return true;
        default: break;
    }
    bool CppOptionRecord::*flag = customOptimizationFlag(letter);
    if (!flag) return false;
    this->*flag = true;
    return true;
}

// An object-file name, a debug-file name or a browse-file name given with
// a value is not kept by the pages, so it stays in the custom text as it
// was written rather than being dropped.
bool CppOptionRecord::parseGroupF(char letter, const String& value) {
    switch (letter) {
        case 'p': m_strPchFile = value; return true;
        case 'a': m_strListingFile = value; return true;
        case 'm': m_strMapFile = value; return true;
        case 'D': m_strFileDependencies = value; return true;
        case 'R':
            m_browseInfo = true;
            m_strBrowseInfoFile = value;
            return true;
        case 'A': m_listingType = 1; return true;
        case 'd':
        case 'r': return value.isEmpty();
        default: return false;
    }
}

bool CppOptionRecord::parseGroupY(char letter, const String& value) {
    // The codes are one more than the position in the kModes table of writeGroupY(); 0 marks a
    // letter the group does not know.
    uint8_t mode = letter == 'c' ? 3 : letter == 'u' ? 2 : letter == 'X' ? 1 : 0;
    if (mode == 0) return false;
    // The mode and the header are set together, so a later Y option without a value also clears
    // the header of an earlier one.
    m_pchMode = mode;
    m_strPchThroughHeader = value;
    return true;
}

bool CppOptionRecord::parseInline(char letter) {
    if (letter != '1' && letter != '2') return false;
    m_inlineExpansion = static_cast<uint8_t>(letter - '0');
    return true;
}

// Commas are not checked in these three: an entry holding one is written back as two.
// parseValuedSwitch() tests with fitsList() before it calls them.
void CppOptionRecord::addDefine(const String& entry) { addListEntry(m_strDefines, entry); }
void CppOptionRecord::addUndefine(const String& entry) { addListEntry(m_strUndefines, entry); }
void CppOptionRecord::addIncludeDir(const String& entry) { addListEntry(m_strIncludeDirs, entry); }

// Writing

void CppOptionRecord::writeTo(BuildParams* options) const {
    // The order of these calls is the order of the options in the set.
    writeGeneral(options);
    writeWarnings(options);
    writeGroupG(options);
    writeGroupZ(options);
    writeGroupF(options);
    writeGroupY(options);
    writeRuntime(options);
    writeGroupO(options);
    writeDefines(options);
    writeUndefines(options);
    writeIncludeDirs(options);
    // Comes last, so bare inputs and options unknown to the record follow those made from fields.
    addCustomOptions(options, m_strCustomOptions);
}

void CppOptionRecord::writeGeneral(BuildParams* options) const {
    if (m_noLogo) addOption(options, "nologo");
    if (m_compileOnly) addOption(options, "c");
    if (m_undefineAll) addOption(options, "u");
    if (m_ignoreStandardIncludes) addOption(options, "X");
    if (m_noConstructionDisplacements) addOption(options, "vd0");
}

void CppOptionRecord::writeWarnings(BuildParams* options) const {
    static const char* const kLevels[] = {"W2", "W3", "W4", "W5"};
    // Level 3 takes position 1, "W3". The range test guards the table, since the field is public
    // and can hold any number; the other tables are guarded likewise.
    if (m_warningLevel >= 2 && m_warningLevel <= 5) addOption(options, kLevels[m_warningLevel - 2]);
    if (m_warningsAsErrors) addOption(options, "WX");
}

void CppOptionRecord::writeGroupG(BuildParams* options) const {
    static const char* const kProcessors[] = {"G3", "G4", "G5", "G6", "G7"};
    if (m_processor >= 1 && m_processor <= 5) addOption(options, kProcessors[m_processor - 1]);
    if (m_callingConvention == 1) addOption(options, "Gr");
    if (m_callingConvention == 2) addOption(options, "Gz");
    if (m_exceptionHandling) addOption(options, "GX");
    if (m_rtti) addOption(options, "GR");
    if (m_functionLevelLinking) addOption(options, "Gy");
    if (m_eliminateDuplicateStrings) addOption(options, "Gf");
    if (m_minimalRebuild) addOption(options, "Gm");
    if (m_incrementalCompilation) addOption(options, "Gi");
}

void CppOptionRecord::writeGroupZ(BuildParams* options) const {
    // The null keeps the positions in step with kAlignmentBytes while leaving the 8 byte default
    // unwritten.
    static const char* const kAlignments[] = {"Zp1", "Zp2", "Zp4", nullptr, "Zp16"};
    static const char* const kDebugInfo[] = {"Zd", "Z7", "Zi", "ZI"};
    if (m_structAlignment < kAlignmentCount && kAlignments[m_structAlignment])
        addOption(options, kAlignments[m_structAlignment]);
    if (m_debugInfo >= 1 && m_debugInfo <= 4) addOption(options, kDebugInfo[m_debugInfo - 1]);
    if (m_noLanguageExtensions) addOption(options, "Za");
}

void CppOptionRecord::writeGroupF(BuildParams* options) const {
    static const char* const kListings[] = {"FA", "FAc", "FAs", "FAsc"};
    if (m_listingType >= 1 && m_listingType <= 4) addOption(options, kListings[m_listingType - 1]);
    // An empty file name gives plain "FR", so the choice is kept even when no file is named.
    if (m_browseInfo) addOption(options, "FR", m_strBrowseInfoFile);
    if (m_debugInfo != 0) addOption(options, "FD", m_strFileDependencies);
    if (!m_strPchFile.isEmpty()) addOption(options, "Fp", m_strPchFile);
    if (!m_strListingFile.isEmpty()) addOption(options, "Fa", m_strListingFile);
    if (!m_strMapFile.isEmpty()) addOption(options, "Fm", m_strMapFile);
}

void CppOptionRecord::writeGroupY(BuildParams* options) const {
    static const char* const kModes[] = {"YX", "Yu", "Yc"};
    if (m_pchMode >= 1 && m_pchMode <= 3) addOption(options, kModes[m_pchMode - 1], m_strPchThroughHeader);
}

void CppOptionRecord::writeRuntime(BuildParams* options) const {
    // The second three are the debug forms in the same order as the first three, which the + 3 in
    // parseLongSwitch() relies on.
    static const char* const kLibraries[] = {"ML", "MT", "MD", "MLd", "MTd", "MDd"};
    if (m_runtimeLibrary >= 1 && m_runtimeLibrary <= 6) addOption(options, kLibraries[m_runtimeLibrary - 1]);
}

void CppOptionRecord::writeGroupO(BuildParams* options) const {
    static const char* const kModes[] = {"Od", "O1", "O2"};
    if (m_optimization >= 1 && m_optimization <= 3) addOption(options, kModes[m_optimization - 1]);
    // Flags are written in this mode alone. Under "O1" or "O2" a flag that is set has no effect on
    // the output.
    if (m_optimization == kOptimizeCustom) {
        for (const char* letter = kCustomOptimizations; *letter; ++letter) {
            if (!(this->*customOptimizationFlag(*letter))) continue;
            // Builds the two-letter name with its closing zero, for example "Og" for the letter g.
            const char name[] = {'O', *letter, '\0'};
            addOption(options, name);
        }
    }
    // Inline expansion is independent of the mode and is written beside any of them; 0 writes
    // nothing.
    if (m_inlineExpansion == 1) addOption(options, "Ob1");
    if (m_inlineExpansion == 2) addOption(options, "Ob2");
}

void CppOptionRecord::writeDefines(BuildParams* options) const { writeList(options, "D", m_strDefines); }
void CppOptionRecord::writeUndefines(BuildParams* options) const { writeList(options, "U", m_strUndefines); }
void CppOptionRecord::writeIncludeDirs(BuildParams* options) const { writeList(options, "I", m_strIncludeDirs); }
