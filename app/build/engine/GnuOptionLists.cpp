/*
 * Judges the words of a GNU tool's command line against fixed tables of permitted options, so a
 * word that matches nothing is refused. allowedOptionLength picks the matcher for the tool; the
 * matcher compares the word at an index with its table rows, and fits judges the value behind the
 * spelling. The answer is the number of words the option takes, 1 or 2, or 0 when it is not
 * permitted and -1 when its value is missing at the end of the list. areAllowedWords steps through
 * a whole list by these lengths. Linker words wrapped in a compiler driver's option come back
 * through the same two functions with the linker's list. The tables are constant and no state is
 * kept between calls.
 */
#include "build/engine/GnuOptionLists.h"

#include <cstring>

namespace GnuOptionListsLocal {
namespace {

// What may follow a spelling.
enum class Value {
    // Goes with kExact rows, for which matchSpelling returns before any value is looked at.
    kNone,
    kDefine,     // NAME or NAME=text
    kMacro,      // NAME
    kPath,       // a folder or file: not empty, no leading '-' or '@'
    kLibrary,    // a library name: letters, digits, "_.+-", a leading ':'
    kWarning,    // a warning name, "no-" and "=value" included
    kWord,       // a standard, a target name, a switch value
    kNumber,     // decimal or hexadecimal
    kNumbers,    // one or two numbers, a comma between
    kSubsystem,  // a subsystem name and an optional ":major.minor"
    kSymbol,     // an entry point
    kResource,   // a windres value
    kUndef,      // exactly "-undef"
};

// How the value is written.
enum class Form {
    kExact,              // the spelling alone
    kJoined,             // the spelling and the value in one word
    kSeparate,           // the spelling, then the value as the next word
    kJoinedOrSeparate,   // either
    kEqualsOrSeparate,   // "spelling=value" or the value as the next word
};

// One table row. A kJoined spelling carries its own '=' where the option has one, since everything
// behind the spelling is the value: "-std=" leaves "c++17" of "-std=c++17". A kEqualsOrSeparate
// spelling is written without the '=', which matchSpelling looks for itself.
struct Allowed {
    const char* spelling;
    Form form;
    Value value;
};

// ASCII ranges rather than the C library's isalpha, so the result does not depend on the locale
// and a byte of an accented letter is refused.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Passes when nothing is left from the start index on. That lets the library name "m" through once
// fits has tested its first character, so a caller that needs a character there must test it
// itself.
bool allOf(const std::string& text, size_t from, const char* extra) {
    for (size_t i = from; i < text.size(); ++i)
        if (!isAlnum(text[i]) && !std::strchr(extra, text[i])) return false;
    return true;
}

// Looks at the half-open range up to end, so a macro name can be judged without its text: for
// "SIZE=10" end is 4 and "10" is not examined. An empty range, as in "=10", is no name.
bool isName(const std::string& text, size_t from, size_t end) {
    if (from >= end || !(isLetter(text[from]) || text[from] == '_')) return false;
    for (size_t i = from; i < end; ++i)
        if (!isAlnum(text[i]) && text[i] != '_') return false;
    return true;
}

// Checks the digits without computing the value, so there is no limit on size. A sign is refused.
bool isNumber(const std::string& text) {
    if (text.empty() || !isDigit(text[0])) return false;
    // The start index doubles as the flag for hexadecimal: "0x1F" is read from index 2 with
    // hexadecimal digits. "0x" alone is too short for that, is read as decimal and fails at the
    // 'x'.
    size_t start = text.size() > 2 && text[1] == 'x' ? 2 : 0;
    for (size_t i = start; i < text.size(); ++i)
        if (!(start ? isHexDigit(text[i]) : isDigit(text[i]))) return false;
    return true;
}

// For "windows:6.0" the colon is at 7, the name is "windows" and the version "6.0" splits into "6"
// and "0". The name takes lower-case letters and underscores. "windows:" fails because an empty
// text is no number, and "6.0.1" fails because "0.1" is none.
bool isSubsystem(const std::string& text) {
    size_t colon = text.find(':');
    size_t end = colon == std::string::npos ? text.size() : colon;
    if (end == 0) return false;
    for (size_t i = 0; i < end; ++i)
        if (!(text[i] >= 'a' && text[i] <= 'z') && text[i] != '_') return false;
    if (colon == std::string::npos) return true;
    std::string version = text.substr(colon + 1);
    size_t dot = version.find('.');
    return isNumber(version.substr(0, dot)) && (dot == std::string::npos || isNumber(version.substr(dot + 1)));
}

// Judges a value already separated from its spelling. An empty value is refused for every kind
// that expects one, which the cases below rely on when they look at the first character.
bool fits(const std::string& value, Value kind) {
    if (value.empty()) return kind == Value::kNone;
    // GNU tools replace an argument that begins with '@' by the words of the file it names, and
    // those words would not have passed through these tables.
    if (value[0] == '@') return false;
    switch (kind) {
        case Value::kNone: return false;
        case Value::kDefine: {
            // The text after the first '=' is left free, blanks and quotes included; the name
            // before it must be an identifier.
            size_t equals = value.find('=');
            return isName(value, 0, equals == std::string::npos ? value.size() : equals);
        }
        case Value::kMacro: return isName(value, 0, value.size());
        case Value::kPath: return value[0] != '-';
        // A slash is not in the set, so a library name cannot carry a folder. ld takes a name
        // behind a leading ':' as the literal file name, as in "-l:libfoo.a".
        case Value::kLibrary: return (isAlnum(value[0]) || value[0] == ':' || value[0] == '_') && allOf(value, 1, "_.+-");
        // The comma is missing from the set on purpose of the "-W" row: "-Wl,x" would otherwise
        // pass there as a warning named "l,x". Adding it would let words for the assembler,
        // preprocessor and linker bypass isAllowedPassThrough.
        case Value::kWarning: return isAlnum(value[0]) && allOf(value, 1, "_.+=-");
        case Value::kWord: return isAlnum(value[0]) && allOf(value, 1, "_.+=-");
        case Value::kNumber: return isNumber(value);
        case Value::kNumbers: {
            // "0x100000,0x1000" is cut at index 8 and both halves are judged. Without a comma the
            // first substr takes the whole text. A second comma stays in the second half and fails
            // as a digit.
            size_t comma = value.find(',');
            return isNumber(value.substr(0, comma)) && (comma == std::string::npos || isNumber(value.substr(comma + 1)));
        }
        case Value::kSubsystem: return isSubsystem(value);
        // '@' is accepted after the first character for decorated names such as "_WinMain@16".
        case Value::kSymbol: return (isLetter(value[0]) || value[0] == '_') && allOf(value, 1, "_@?$.");
        // windres passes such values on in the command line of the preprocessor it starts, so
        // blanks and quotes are kept out. The backslash is not in the set either: "C:/inc" passes,
        // "C:\inc" does not.
        case Value::kResource: return value[0] != '-' && allOf(value, 0, "_.+=:/,-");
        case Value::kUndef: return value == "-undef";
    }
    return false;
}

// Tried before the code options when a compile's word is judged. "-o" has no row here or in the
// code options, so an option set cannot name the output file. Exact rows do not match longer
// words, which is why "-nostdinc" and "-nostdinc++" each need one.
constexpr Allowed kCompilerOptions[] = {
    {"-c", Form::kExact, Value::kNone},
    {"-D", Form::kJoinedOrSeparate, Value::kDefine},
    {"-U", Form::kJoinedOrSeparate, Value::kMacro},
    {"-I", Form::kJoinedOrSeparate, Value::kPath},
    {"-isystem", Form::kJoinedOrSeparate, Value::kPath},
    {"-iquote", Form::kJoinedOrSeparate, Value::kPath},
    {"-idirafter", Form::kJoinedOrSeparate, Value::kPath},
    {"-nostdinc", Form::kExact, Value::kNone},
    {"-nostdinc++", Form::kExact, Value::kNone},
    {"-undef", Form::kExact, Value::kNone},
    {"-trigraphs", Form::kExact, Value::kNone},
};

// Code generation, warnings and dialect: the compiler's and, at a link by
// the compiler, the link's.
constexpr Allowed kCodeOptions[] = {
    {"-w", Form::kExact, Value::kNone},
    {"-W", Form::kJoined, Value::kWarning},
    {"-O", Form::kExact, Value::kNone},
    {"-O0", Form::kExact, Value::kNone},
    {"-O1", Form::kExact, Value::kNone},
    {"-O2", Form::kExact, Value::kNone},
    {"-O3", Form::kExact, Value::kNone},
    {"-Os", Form::kExact, Value::kNone},
    {"-Og", Form::kExact, Value::kNone},
    {"-Ofast", Form::kExact, Value::kNone},
    {"-g", Form::kExact, Value::kNone},
    {"-g0", Form::kExact, Value::kNone},
    {"-g1", Form::kExact, Value::kNone},
    {"-g2", Form::kExact, Value::kNone},
    {"-g3", Form::kExact, Value::kNone},
    {"-ggdb", Form::kExact, Value::kNone},
    {"-ggdb1", Form::kExact, Value::kNone},
    {"-ggdb2", Form::kExact, Value::kNone},
    {"-ggdb3", Form::kExact, Value::kNone},
    {"-gdwarf", Form::kExact, Value::kNone},
    {"-gdwarf-2", Form::kExact, Value::kNone},
    {"-gdwarf-3", Form::kExact, Value::kNone},
    {"-gdwarf-4", Form::kExact, Value::kNone},
    {"-gdwarf-5", Form::kExact, Value::kNone},
    {"-std=", Form::kJoined, Value::kWord},
    {"-ansi", Form::kExact, Value::kNone},
    {"-pedantic", Form::kExact, Value::kNone},
    {"-pedantic-errors", Form::kExact, Value::kNone},
    {"-pthread", Form::kExact, Value::kNone},
    {"-pipe", Form::kExact, Value::kNone},
    {"-m", Form::kJoined, Value::kWord},
    {"-fvisibility=", Form::kJoined, Value::kWord},
    {"-fdiagnostics-color=", Form::kJoined, Value::kWord},
    {"-finput-charset=", Form::kJoined, Value::kWord},
    {"-fexec-charset=", Form::kJoined, Value::kWord},
    {"-fwide-exec-charset=", Form::kJoined, Value::kWord},
    {"-fmessage-length=", Form::kJoined, Value::kNumber},
    {"-fmax-errors=", Form::kJoined, Value::kNumber},
    {"-ftemplate-depth=", Form::kJoined, Value::kNumber},
    {"-fconstexpr-depth=", Form::kJoined, Value::kNumber},
    {"-fpack-struct=", Form::kJoined, Value::kNumber},
    {"-ftabstop=", Form::kJoined, Value::kNumber},
    {"-fabi-version=", Form::kJoined, Value::kNumber},
};

// -f switches that change only the code or the language accepted; each
// also as "-fno-".
constexpr const char* kCodeSwitches[] = {
    "exceptions", "rtti", "permissive", "ms-extensions", "short-wchar", "signed-char", "unsigned-char",
    "strict-aliasing", "omit-frame-pointer", "PIC", "pic", "PIE", "pie", "common", "builtin", "stack-protector",
    "stack-protector-strong", "stack-protector-all", "inline", "inline-functions", "unroll-loops", "data-sections",
    "function-sections", "wrapv", "trapv", "threadsafe-statics", "fast-math", "math-errno", "ident", "short-enums",
    "operator-names", "asynchronous-unwind-tables", "unwind-tables", "pack-struct", "dollars-in-identifiers",
    "diagnostics-color", "keep-inline-functions", "elide-constructors", "implicit-templates", "asm", "gnu89-inline",
    "strict-overflow", "delete-null-pointer-checks", "non-call-exceptions", "openmp", "sized-deallocation",
    "char8_t", "show-column", "leading-underscore", "defer-pop", "keep-static-consts", "verbose-asm",
    "enforce-eh-specs", "nonansi-builtins", "freestanding", "hosted", "signed-bitfields", "unsigned-bitfields",
    "merge-constants", "optimize-sibling-calls", "strict-enums", "tree-vectorize", "peel-loops"};

// Tried for a link run by the compiler driver, ahead of the code options. ld's own words are not
// repeated here; they reach ld inside "-Wl," or after "-Xlinker" and are judged by ld's table.
constexpr Allowed kLinkOptions[] = {
    {"-l", Form::kJoinedOrSeparate, Value::kLibrary},
    {"-L", Form::kJoinedOrSeparate, Value::kPath},
    {"-static", Form::kExact, Value::kNone},
    {"-shared", Form::kExact, Value::kNone},
    {"-s", Form::kExact, Value::kNone},
    {"-static-libgcc", Form::kExact, Value::kNone},
    {"-static-libstdc++", Form::kExact, Value::kNone},
    {"-nostdlib", Form::kExact, Value::kNone},
    {"-nostartfiles", Form::kExact, Value::kNone},
    {"-nodefaultlibs", Form::kExact, Value::kNone},
};

// ld's words. A long option is also taken with one dash ("-subsystem"),
// as ld reads it; never shortened.
constexpr Allowed kLdOptions[] = {
    {"-l", Form::kJoinedOrSeparate, Value::kLibrary},
    {"-L", Form::kJoinedOrSeparate, Value::kPath},
    {"--subsystem", Form::kEqualsOrSeparate, Value::kSubsystem},
    {"--entry", Form::kEqualsOrSeparate, Value::kSymbol},
    {"-e", Form::kSeparate, Value::kSymbol},
    {"--stack", Form::kEqualsOrSeparate, Value::kNumbers},
    {"--heap", Form::kEqualsOrSeparate, Value::kNumbers},
    {"--image-base", Form::kEqualsOrSeparate, Value::kNumber},
    {"--file-alignment", Form::kEqualsOrSeparate, Value::kNumber},
    {"--section-alignment", Form::kEqualsOrSeparate, Value::kNumber},
    {"--major-subsystem-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"--minor-subsystem-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"--major-os-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"--minor-os-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"--major-image-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"--minor-image-version", Form::kEqualsOrSeparate, Value::kNumber},
    {"-s", Form::kExact, Value::kNone},
    {"-S", Form::kExact, Value::kNone},
    {"--strip-all", Form::kExact, Value::kNone},
    {"--strip-debug", Form::kExact, Value::kNone},
    {"-static", Form::kExact, Value::kNone},
    {"-Bstatic", Form::kExact, Value::kNone},
    {"-Bdynamic", Form::kExact, Value::kNone},
    {"-Bsymbolic", Form::kExact, Value::kNone},
    {"--shared", Form::kExact, Value::kNone},
    {"--dll", Form::kExact, Value::kNone},
    {"--enable-auto-import", Form::kExact, Value::kNone},
    {"--disable-auto-import", Form::kExact, Value::kNone},
    {"--enable-runtime-pseudo-reloc", Form::kExact, Value::kNone},
    {"--disable-runtime-pseudo-reloc", Form::kExact, Value::kNone},
    {"--enable-stdcall-fixup", Form::kExact, Value::kNone},
    {"--disable-stdcall-fixup", Form::kExact, Value::kNone},
    {"--enable-auto-image-base", Form::kExact, Value::kNone},
    {"--disable-auto-image-base", Form::kExact, Value::kNone},
    {"--kill-at", Form::kExact, Value::kNone},
    {"--add-stdcall-alias", Form::kExact, Value::kNone},
    {"--export-all-symbols", Form::kExact, Value::kNone},
    {"--exclude-all-symbols", Form::kExact, Value::kNone},
    {"--large-address-aware", Form::kExact, Value::kNone},
    {"--nxcompat", Form::kExact, Value::kNone},
    {"--dynamicbase", Form::kExact, Value::kNone},
    {"--high-entropy-va", Form::kExact, Value::kNone},
    {"--tsaware", Form::kExact, Value::kNone},
    {"--no-seh", Form::kExact, Value::kNone},
    {"--no-insert-timestamp", Form::kExact, Value::kNone},
    {"--insert-timestamp", Form::kExact, Value::kNone},
    {"--gc-sections", Form::kExact, Value::kNone},
    {"--no-gc-sections", Form::kExact, Value::kNone},
    {"--as-needed", Form::kExact, Value::kNone},
    {"--no-as-needed", Form::kExact, Value::kNone},
    {"--whole-archive", Form::kExact, Value::kNone},
    {"--no-whole-archive", Form::kExact, Value::kNone},
    {"--start-group", Form::kExact, Value::kNone},
    {"--end-group", Form::kExact, Value::kNone},
    {"--no-undefined", Form::kExact, Value::kNone},
    {"--allow-multiple-definition", Form::kExact, Value::kNone},
};

// The same spelling can mean something else to another tool, so the tables must not be merged:
// "-c" and "-l" take a number here, while "-c" stands alone for the compiler and "-l" names a
// library for a link. "-D" is also stricter than the compiler's, as its text after the '=' is
// judged too.
constexpr Allowed kWindresOptions[] = {
    {"-D", Form::kJoinedOrSeparate, Value::kResource},
    {"-U", Form::kJoinedOrSeparate, Value::kResource},
    {"-I", Form::kJoinedOrSeparate, Value::kResource},
    {"--define", Form::kEqualsOrSeparate, Value::kResource},
    {"--undefine", Form::kEqualsOrSeparate, Value::kResource},
    {"--include-dir", Form::kEqualsOrSeparate, Value::kResource},
    {"--language", Form::kEqualsOrSeparate, Value::kNumber},
    {"-l", Form::kSeparate, Value::kNumber},
    {"--codepage", Form::kEqualsOrSeparate, Value::kNumber},
    {"-c", Form::kSeparate, Value::kNumber},
    {"-v", Form::kExact, Value::kNone},
    {"--verbose", Form::kExact, Value::kNone},
    {"--preprocessor-arg", Form::kEqualsOrSeparate, Value::kUndef},
};

// Takes the length from the array's type, so a row can be added to a table without a count to keep
// in step. It must be given the array itself, not a pointer to it.
template <size_t N>
constexpr size_t countOf(const Allowed (&)[N]) {
    return N;
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The separate value's word, judged: the option's length, or 0 or -1.
int separateValue(const std::vector<std::string>& words, size_t at, Value value) {
    // A missing next word gives -1, while a next word that does not fit gives 0. The caller can
    // thus tell an unfinished option from a refused one.
    if (at + 1 >= words.size()) return -1;
    return fits(words[at + 1], value) ? 2 : 0;
}

// One spelling against the word at `at` (and the next for a separate
// value); a long ld option also as ld reads it with one dash.
int matchSpelling(const std::vector<std::string>& words, size_t at, const Allowed& allowed, const char* spelling) {
    // With "--stack=0x100000" the spelling has 7 characters, the '=' stands at index 7 and the
    // value starts at 8, giving 1. "--stack" followed by "4096" is an exact match and gives 2.
    // "--stackx" has no '=' at index 7 and gives 0.
    const std::string& word = words[at];
    size_t length = std::strlen(spelling);
    bool exact = word == spelling;
    switch (allowed.form) {
        case Form::kExact: return exact ? 1 : 0;
        case Form::kJoined: return !exact && startsWith(word, spelling) && fits(word.substr(length), allowed.value) ? 1 : 0;
        case Form::kSeparate: return exact ? separateValue(words, at, allowed.value) : 0;
        case Form::kJoinedOrSeparate:
            // An exact match is settled here, so "-L" followed by "lib" gives 2 and does not go on
            // to the joined form, where its value would be empty. "-Llib" gives 1 below.
            if (exact) return separateValue(words, at, allowed.value);
            return startsWith(word, spelling) && fits(word.substr(length), allowed.value) ? 1 : 0;
        case Form::kEqualsOrSeparate:
            if (exact) return separateValue(words, at, allowed.value);
            return startsWith(word, spelling) && word.size() > length && word[length] == '=' &&
                           fits(word.substr(length + 1), allowed.value)
                       ? 1
                       : 0;
    }
    return 0;
}

// The best of the table's matches: a whole option before a missing value.
int matchTable(const std::vector<std::string>& words, size_t at, const Allowed* table, size_t count, bool oneDash) {
    int best = 0;
    for (size_t i = 0; i < count; ++i) {
        int length = matchSpelling(words, at, table[i], table[i].spelling);
        // Skipping the first character of "--subsystem" leaves "-subsystem". This second attempt
        // is made when the row's own spelling gave 0, so a missing value found with two dashes is
        // kept.
        if (length == 0 && oneDash && startsWith(std::string(table[i].spelling), "--"))
            length = matchSpelling(words, at, table[i], table[i].spelling + 1);
        if (length > 0) return length;
        // A missing value does not end the search, because a later row may still match the word
        // completely; it is returned if none does.
        if (length < 0) best = length;
    }
    return best;
}

// One "no-" is removed before the comparison, so "-fno-rtti" is looked up as "rtti" but
// "-fno-no-rtti" as "no-rtti", which is not listed. Names are compared whole: "-fpack-struct" is
// found here, "-fpack-struct=8" by its row in kCodeOptions.
bool isCodeSwitch(const std::string& word) {
    if (!startsWith(word, "-f")) return false;
    std::string name = word.substr(2);
    if (startsWith(name, "no-")) name = name.substr(3);
    for (const char* known : kCodeSwitches)
        if (name == known) return true;
    return false;
}

int matchCode(const std::vector<std::string>& words, size_t at) {
    if (isCodeSwitch(words[at])) return 1;
    // clang hands the next word to its back end's own option reader.
    if (words[at] == "-mllvm") return 0;
    // The "-m" row would accept "-mllvm" with the value "llvm", so the test above has to stay
    // ahead of this lookup.
    return matchTable(words, at, kCodeOptions, countOf(kCodeOptions), false);
}

// A bare word is an input a link reads: an object, an archive or library,
// a compiled resource or a module definition. A compile takes none but the
// build's own source.
bool isBareInput(const std::string& word, bool archive) {
    if (word.empty() || word[0] == '-' || word[0] == '@') return false;
    // The last dot counts, so "libfoo.dll.a" is judged as "a" and "libfoo.so.1" as "1", which is
    // refused. A dot followed by a slash belongs to a folder: "out.dir/main" has no extension.
    size_t dot = word.rfind('.');
    if (dot == std::string::npos || word.find('/', dot) != std::string::npos) return false;
    std::string extension;
    // Lowers ASCII letters so that "MAIN.OBJ" is found as "obj".
    for (size_t i = dot + 1; i < word.size(); ++i)
        extension += static_cast<char>(word[i] >= 'A' && word[i] <= 'Z' ? word[i] - 'A' + 'a' : word[i]);
    for (const char* known : {"o", "obj", "a", "lib"})
        if (extension == known) return true;
    // A librarian takes objects and archives; resources, module definitions and shared libraries
    // are inputs for a link alone.
    if (archive) return false;
    for (const char* known : {"res", "def", "dll", "so"})
        if (extension == known) return true;
    return false;
}

// "-Wl," and its parts, each an ld word or an input.
bool isAllowedPassThrough(const std::string& word) {
    if (!startsWith(word, "-Wl,")) return false;
    std::vector<std::string> parts;
    // Index 3 is the comma of "-Wl,". For "-Wl,--stack,4096" the next comma is at 11, which gives
    // "--stack", then "4096" up to the end. The driver cuts at the same commas, so the parts
    // judged are the words ld receives; "--stack=1,2" therefore falls into "--stack=1" and "2" and
    // is refused.
    size_t start = 3;
    while (start != std::string::npos) {
        size_t end = word.find(',', start + 1);
        parts.push_back(word.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    // The parts must be complete by themselves. "-Wl,-e" is refused even when a second "-Wl," word
    // brings the value, and an empty part, as in "-Wl,-s,", refuses the whole word.
    return areAllowedWords(parts, GnuWordList::kLinker);
}

int matchLinkDriver(const std::vector<std::string>& words, size_t at) {
    const std::string& word = words[at];
    if (isBareInput(word, false)) return 1;
    if (isAllowedPassThrough(word)) return 1;
    if (word == "-Xlinker") {
        if (at + 1 >= words.size()) return -1;
        // The next word is judged as a list of one, so an ld option that needs a further word
        // gives -1 there and is refused. "-Xlinker" with "--stack=4096" gives 2, with "--stack"
        // alone 0.
        return allowedOptionLength({words[at + 1]}, 0, GnuWordList::kLinker) == 1 ? 2 : 0;
    }
    int length = matchTable(words, at, kLinkOptions, countOf(kLinkOptions), false);
    // A missing value, -1, is returned as it is; the code options are tried when the link table
    // knows nothing of the word.
    return length != 0 ? length : matchCode(words, at);
}

// The one matcher that accepts long options with a single dash, since its words go to ld itself.
// Code options are not tried, as ld does not generate code.
int matchLinker(const std::vector<std::string>& words, size_t at) {
    if (isBareInput(words[at], false)) return 1;
    return matchTable(words, at, kLdOptions, countOf(kLdOptions), true);
}

}  // namespace
}  // namespace GnuOptionListsLocal

// An index past the end, an empty word and a response file give 0 for every list. A result of 2
// means that the next word exists and was judged as this option's value, so the caller must step
// over it.
int allowedOptionLength(const std::vector<std::string>& words, size_t at, GnuWordList list) {
    if (at >= words.size() || words[at].empty() || words[at][0] == '@') return 0;
    switch (list) {
        case GnuWordList::kCompiler: {
            int length = GnuOptionListsLocal::matchTable(words, at, GnuOptionListsLocal::kCompilerOptions, GnuOptionListsLocal::countOf(GnuOptionListsLocal::kCompilerOptions), false);
            return length != 0 ? length : GnuOptionListsLocal::matchCode(words, at);
        }
        case GnuWordList::kLinkDriver: return GnuOptionListsLocal::matchLinkDriver(words, at);
        case GnuWordList::kLinker: return GnuOptionListsLocal::matchLinker(words, at);
        case GnuWordList::kResourceCompiler:
            return GnuOptionListsLocal::matchTable(words, at, GnuOptionListsLocal::kWindresOptions, GnuOptionListsLocal::countOf(GnuOptionListsLocal::kWindresOptions), false);
        // No option is permitted for the librarian, so any word that begins with '-' gives 0.
        case GnuWordList::kLibrarian: return GnuOptionListsLocal::isBareInput(words[at], true) ? 1 : 0;
    }
    return 0;
}

// An empty list is refused, and so is one whose last option lacks its value. For a link driver,
// "-L", "lib", "-s" is read as 2 words and then 1; "lib" is not judged again as an option of its
// own.
bool areAllowedWords(const std::vector<std::string>& words, GnuWordList list) {
    if (words.empty()) return false;
    for (size_t at = 0; at < words.size();) {
        int length = allowedOptionLength(words, at, list);
        // Catching 0 and -1 here also keeps the loop moving forward and the conversion to size_t
        // free of negative numbers.
        if (length <= 0) return false;
        at += static_cast<size_t>(length);
    }
    return true;
}

// Gives callers outside this unit the same test the windres rows use, for a value that does not
// come from an option list. "res/app.rc" passes; an empty text, "my app.rc" with its blank and a
// leading '-' or '@' do not.
bool isPlainResourceValue(const std::string& value) { return GnuOptionListsLocal::fits(value, GnuOptionListsLocal::Value::kResource); }
