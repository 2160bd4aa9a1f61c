// The demangler against llvm-undname on names clang made for 32-bit
// Windows (data/demangled-names.txt, made by tools/make-demangled-names.sh
// from the sources in data/demangle). Every name the demangler accepts
// must agree with the peer's reading in its structure: name, scope,
// access, static and virtual, constness, calling convention, and the
// return and parameter types under this system's type names. Every name it
// rejects must show, in the peer's reading, something outside the grammar
// it reads.
#include "DemanglerTestSupport.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"

namespace DemanglerPeerTestLocal {

using namespace demanglertest;

namespace {

// One fixture line: the decorated name before the tab and the peer's reading after it.
struct FixtureName {
    std::string decorated;
    std::string reading;  // "!" when the peer rejects the name
};

std::vector<FixtureName> loadFixture() {
    std::vector<FixtureName> names;
    // The data directory is a macro that must expand to a string literal. If the file can't be
    // opened, the first getline fails and the list stays empty, which the size check in the test
    // reports.
    std::ifstream in(std::string(MIROVEX_WINBIN_DATA) + "/demangled-names.txt");
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and "#" comments are skipped, and so is a line without a tab. The split is
        // at the first tab, so anything after it belongs to the reading.
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        names.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return names;
}

// ---------------------------------------------------------------------------
// The peer's text as a structure

std::string trim(const std::string& text) {
    // Only spaces are cut. For "  int " the first is 2 and the last 4, so 4 - 2 + 1 = 3 characters
    // remain; text of spaces alone gives an empty string.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
    // The length test must come first: for a shorter text the subtraction would wrap around and
    // compare would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Splits at the separator where no bracket of any kind is open.
std::vector<std::string> splitTopLevel(const std::string& text, char separator) {
    // Separators are dropped but empty parts are kept, and empty text gives one empty part.
    // "Pair<A,B>,int" split at commas gives "Pair<A,B>" and "int".
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : text) {
        if (c == '<' || c == '(') depth++;
        if (c == '>' || c == ')') depth--;
        if (c == separator && depth == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// The position of a word outside every bracket, or npos.
size_t findTopLevelWord(const std::string& text, const std::string& word) {
    // In "void __cdecl f(void (__cdecl *)(int))" this finds the convention at 5 and passes over
    // the one inside the parameter list. The space or end required on both sides keeps it from
    // matching part of a longer word.
    int depth = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '<' || c == '(') depth++;
        if (c == '>' || c == ')') depth--;
        if (depth == 0 && text.compare(i, word.size(), word) == 0 && (i == 0 || text[i - 1] == ' ') &&
            (i + word.size() == text.size() || text[i + word.size()] == ' '))
            return i;
    }
    return std::string::npos;
}

// The type names this system gives the peer's basic types.
const std::map<std::string, std::string> kBasicNames = {
    {"char", "char"},         {"unsigned char", "byte"}, {"short", "short"},  {"unsigned short", "word"},
    {"int", "int"},           {"unsigned int", "dword"}, {"long", "int"},     {"unsigned long", "dword"},
    {"__int64", "long"},      {"unsigned __int64", "long"}, {"float", "float"}, {"double", "double"},
    {"void", "void"},
};

// Declared ahead because template arguments are types and types can have template arguments, so
// the two functions call each other. Each round works on a shorter piece of text, which ends the
// recursion.
TypeShape parsePeerType(const std::string& text);

std::string render(const TypeShape& shape) {
    return shape.base + std::string(shape.pointers, '*') + (shape.reference ? "&" : "");
}

// "Pair<struct Box<int>, unsigned int>" as "Pair<Box<int>,dword>".
std::string mapTemplateArguments(const std::string& name) {
    // For "Box<int>" the bracket is at 3 and the size is 8, so the arguments are the 8 - 3 - 2 = 3
    // characters "int". A name that doesn't end in ">" is returned as it is.
    size_t open = name.find('<');
    if (open == std::string::npos || name.back() != '>') return name;
    std::string result = name.substr(0, open + 1);
    std::vector<std::string> arguments = splitTopLevel(name.substr(open + 1, name.size() - open - 2), ',');
    for (size_t i = 0; i < arguments.size(); i++) {
        if (i > 0) result += ",";
        // Each argument goes through the full type reading, which trims it, drops "struct" and the
        // like and changes basic names, so the result can be compared with the demangler's own
        // template text.
        result += render(parsePeerType(arguments[i]));
    }
    return result + ">";
}

TypeShape parsePeerType(const std::string& raw) {
    std::string text = trim(raw);
    TypeShape shape;
    // A function pointer: "void (__cdecl *)(int)" keeps only its pointer levels.
    size_t paren = text.find('(');
    // A "(" after a "<" belongs to a template argument, so that text is still read as a class
    // name. With no "<" at all, find gives npos, which is larger than any position.
    if (paren != std::string::npos && text.find('<') > paren) {
        size_t close = text.find(')', paren);
        // Only the stars in the first pair of brackets count, so "(__cdecl **)" gives 2. The base
        // stays empty because the demangler keeps no type for a function pointer either.
        for (size_t i = paren; i < close; i++) shape.pointers += text[i] == '*';
        return shape;
    }
    std::vector<std::string> words;
    // Splitting at top level keeps "Pair<int, char>" in one piece despite its space. "enum" isn't
    // among the dropped words, since the demangler's enum types carry it in their name.
    for (const std::string& word : splitTopLevel(text, ' ')) {
        if (word.empty() || word == "const" || word == "volatile" || word == "class" || word == "struct" ||
            word == "union")
            continue;
        // A word may hold several marks, as in "*&", so it is read character by character and
        // anything other than a star or ampersand is ignored.
        if (word[0] == '*' || word[0] == '&') {
            for (char c : word) {
                shape.pointers += c == '*';
                shape.reference = shape.reference || c == '&';
            }
            continue;
        }
        words.push_back(word);
    }
    std::string base;
    // Words are joined again with single spaces, so "const unsigned int *" becomes the base
    // "unsigned int", which the table turns into "dword", plus one pointer level.
    for (const std::string& word : words) base += (base.empty() ? "" : " ") + word;
    auto basic = kBasicNames.find(base);
    shape.base = basic != kBasicNames.end() ? basic->second : mapTemplateArguments(base);
    return shape;
}

// The peer's reading in the form compare() needs. The -1 in callType means no convention has been
// read, and the scope order matches that of scopeNames so the two lists can be compared directly.
struct PeerSymbol {
    bool data = false;
    std::string access;
    bool isStatic = false;
    bool isVirtual = false;
    bool isConst = false;
    int callType = -1;
    std::vector<std::string> scope;  // innermost first
    std::string name;
    bool constructor = false;
    bool destructor = false;
    bool isOperator = false;
    bool hasType = false;  // a return type, or a data symbol's type
    TypeShape type;
    std::vector<TypeShape> parameters;
};

// __vectorcall is recognised by parsePeer but has no entry here, so it falls back to callOther,
// the value the demangler gives a convention it has no number for.
const std::map<std::string, int> kCallingConventions = {
    {"__stdcall", CppDemangler::callStdcall},
    {"__cdecl", CppDemangler::callCdecl},
    {"__fastcall", CppDemangler::callFastcall},
    {"__thiscall", CppDemangler::callThiscall},
};

// Names the peer spells out that the demangler keeps as their code.
const std::map<std::string, std::string> kSpecialNames = {
    {"`vftable'", "vftable"},
    {"`scalar deleting dtor'", "_G"},
    {"`vector deleting dtor'", "_E"},
};

void readQualifiedName(const std::string& qualified, PeerSymbol* symbol) {
    std::vector<std::string> parts;
    size_t start = 0;
    int depth = 0;
    // The "::" inside template arguments must not split the name: "N::Box<A::B>::f" gives N,
    // Box<A::B> and f. The bound i + 1 leaves room for the two characters compared and holds for
    // empty text too.
    for (size_t i = 0; i + 1 < qualified.size(); i++) {
        if (qualified[i] == '<') depth++;
        if (qualified[i] == '>') depth--;
        if (depth == 0 && qualified.compare(i, 2, "::") == 0) {
            parts.push_back(qualified.substr(start, i - start));
            start = i + 2;
            i++;
        }
    }
    std::string name = qualified.substr(start);
    for (size_t i = parts.size(); i-- > 0;) symbol->scope.push_back(mapTemplateArguments(parts[i]));
    // The owner keeps the peer's spelling, unlike the scope entries above, because the constructor
    // test below compares it with a name that is also in that spelling.
    std::string owner = parts.empty() ? std::string() : parts.back();
    auto special = kSpecialNames.find(name);
    if (special != kSpecialNames.end()) {
        symbol->name = special->second;
        symbol->isOperator = true;
    } else if (startsWith(name, "operator")) {
        std::string what = trim(name.substr(8));
        symbol->isOperator = true;
        // A letter after "operator" means a conversion, unless it starts new or delete. The
        // demangler names every conversion "()", so "operator int" becomes "()" while "operator
        // new[]" keeps "new[]". The cast is needed because isalpha is undefined for negative
        // values.
        bool conversion = std::isalpha(static_cast<unsigned char>(what[0])) && !startsWith(what, "new") &&
                          !startsWith(what, "delete");
        symbol->name = conversion ? "()" : what;
    } else if (name[0] == '~') {
        // The "~" is dropped because the demangler stores the bare class name and marks the
        // destructor with a flag.
        symbol->destructor = true;
        symbol->name = name.substr(1);
    } else {
        // Without a scope there is no owner, so a free function can't be taken for a constructor.
        symbol->constructor = !owner.empty() && name == owner;
        symbol->name = name;
    }
}

bool readPeerFunction(std::string text, size_t conventionAt, const std::string& convention, PeerSymbol* symbol) {
    symbol->callType = kCallingConventions.count(convention) ? kCallingConventions.at(convention)
                                                              : static_cast<int>(CppDemangler::callOther);
    // What stands before the convention is the return type. Constructors and destructors have
    // nothing there, so hasType stays false and matches the demangler's null return type.
    std::string returned = trim(text.substr(0, conventionAt));
    if (!returned.empty()) {
        symbol->hasType = true;
        symbol->type = parsePeerType(returned);
    }
    std::string rest = text.substr(conventionAt + convention.size() + 1);
    // The suffix of six characters is removed first, because the search for the parameter list
    // expects the text to end in ")".
    if (endsWith(rest, " const")) {
        symbol->isConst = true;
        rest.resize(rest.size() - 6);
    }
    if (rest.empty() || rest.back() != ')') return false;
    int depth = 0;
    size_t open = rest.size();
    // The list's opening bracket is found by walking back from the last ")" until the brackets
    // balance. In "A::operator()(int)" that stops at 13, so the brackets in the name stay with the
    // name.
    while (open-- > 0) {
        depth += rest[open] == ')';
        depth -= rest[open] == '(';
        if (depth == 0) break;
    }
    readQualifiedName(rest.substr(0, open), symbol);
    std::string list = rest.substr(open + 1, rest.size() - open - 2);
    // A lone "void" means no parameters; parsing it would add one of type void and upset the
    // count.
    if (list == "void") return true;
    for (const std::string& parameter : splitTopLevel(list, ',')) {
        TypeShape shape;
        // The ellipsis counts as a parameter, as it does in the demangler: "int, ..." gives two.
        shape.base = trim(parameter) == "..." ? "..." : "";
        symbol->parameters.push_back(shape.base.empty() ? parsePeerType(parameter) : shape);
    }
    return true;
}

// "int x", "class A *A::p", "const A::`vftable'".
bool readPeerData(const std::string& text, PeerSymbol* symbol) {
    symbol->data = true;
    symbol->callType = CppDemangler::callData;
    // A virtual table has no type to read, so the text after the first space is its qualified name
    // and hasType stays false.
    if (endsWith(text, "`vftable'")) {
        readQualifiedName(text.substr(text.find(' ') + 1), symbol);
        return true;
    }
    // The name starts after the last space, star or ampersand. In "class A *A::p" that is the star
    // at 8, and split + 1 leaves it with the type "class A *".
    size_t split = text.find_last_of(" *&");
    if (split == std::string::npos) return false;
    symbol->hasType = true;
    symbol->type = parsePeerType(text.substr(0, split + 1));
    readQualifiedName(text.substr(split + 1), symbol);
    return true;
}

// The text is taken by value because each prefix is cut off once it is read. Access, static and
// virtual are tried in the order in which the peer writes them.
bool parsePeer(std::string text, PeerSymbol* symbol) {
    for (const char* access : {"public: ", "protected: ", "private: "})
        if (startsWith(text, access)) {
            // The last two characters, the colon and the space, are left off, so keywordOf gets
            // the bare word "public".
            symbol->access = std::string(access, strlen(access) - 2);
            text = text.substr(strlen(access));
        }
    if (startsWith(text, "static ")) {
        symbol->isStatic = true;
        text = text.substr(7);
    }
    if (startsWith(text, "virtual ")) {
        symbol->isVirtual = true;
        text = text.substr(8);
    }
    for (const char* convention : {"__cdecl", "__stdcall", "__fastcall", "__thiscall", "__vectorcall"}) {
        size_t at = findTopLevelWord(text, convention);
        if (at != std::string::npos) return readPeerFunction(text, at, convention, symbol);
    }
    // With no convention outside brackets the symbol is data. A convention inside brackets, as in
    // a function pointer's type, doesn't make it a function.
    return readPeerData(text, symbol);
}

// ---------------------------------------------------------------------------
// The comparison

Token keywordOf(const std::string& access) {
    int id = access == "public" ? KeywordId::kPublic
             : access == "protected" ? KeywordId::kProtected
             : access == "private" ? KeywordId::kPrivate
                                   : -1;
    // A free function has no access text and gets an empty token, which scopeFromKeyword turns
    // into the value compared with the method's own.
    return id < 0 ? Token() : Token(static_cast<uint32_t>(id), tokenKeyword);
}

void compareType(const std::string& what, const TypeShape& peer, const TypeBase* ours,
                 std::vector<std::string>* differences) {
    TypeShape shape = shapeOf(ours);
    // Constness is not part of a shape, so a pointer to const and a plain pointer count as equal
    // here.
    if (shape.base != peer.base || shape.pointers != peer.pointers || shape.reference != peer.reference)
        differences->push_back(what + ": " + describe(shape) + " vs " + render(peer));
}

std::vector<std::string> compare(const CppDemangler& demangler, const MethodC* method, const PeerSymbol& peer) {
    std::vector<std::string> differences;
    // Differences are collected rather than ending the comparison, so one failure shows everything
    // that is wrong with a name.
    auto expect = [&](bool same, const std::string& what) {
        if (!same) differences.push_back(what);
    };
    expect(method->m_callType == peer.callType, "calling convention " + std::to_string(method->m_callType));
    expect(tokenText(method, method->m_name) == peer.name, "name " + tokenText(method, method->m_name));
    expect(scopeNames(demangler, method) == peer.scope, "scope");
    // The double negation turns the flag fields into plain bools before they are compared.
    expect(!!method->m_operator == peer.isOperator, "operator");
    expect(!!method->m_constructor == peer.constructor, "constructor");
    expect(!!method->m_destructor == peer.destructor, "destructor");
    // Access, static, virtual and const are compared for functions only; a data symbol is checked
    // by its name, scope and type.
    if (!peer.data) {
        expect(method->m_scope == scopeFromKeyword(keywordOf(peer.access)), "access");
        expect(!!method->m_static == peer.isStatic, "static");
        expect(!!method->m_virtual == peer.isVirtual, "virtual");
        expect(!!method->m_const == peer.isConst, "const");
    }
    expect((method->m_returnType != nullptr) == peer.hasType, "has a type");
    // Both sides must have a type before the two are compared. If just one has, the line above has
    // already reported it.
    if (method->m_returnType && peer.hasType) compareType("type", peer.type, method->m_returnType, &differences);
    expect(method->getParameterCount() == static_cast<int>(peer.parameters.size()), "parameter count");
    // The loop stops at the shorter list, so differing counts are reported once and the parameters
    // both sides have are still compared.
    for (int i = 0; i < method->getParameterCount() && i < static_cast<int>(peer.parameters.size()); i++)
        compareType("parameter " + std::to_string(i + 1), peer.parameters[i], method->m_params->getParameter(i)->m_type,
                    &differences);
    return differences;
}

// Why the grammar that is read leaves a name out, as the peer's reading
// shows it; empty when nothing does.
std::string rejectionReason(const FixtureName& name) {
    if (name.reading == "!") return "not a decorated C++ name";
    static const char* const kMarkers[] = {"bool",   "wchar_t",  "signed char", "long double", "&&",
                                           "volatile", "`RTTI", "\"",          "Fixed<4>"};
    // The markers are sought anywhere in the reading, since one unsupported parameter is enough to
    // reject the whole symbol.
    for (const char* marker : kMarkers)
        if (name.reading.find(marker) != std::string::npos) return marker;
    PeerSymbol peer;
    // Template arguments in the symbol's own name mark a function template, as in "maxOf<int>".
    // Those of a class end up in the scope and don't count.
    if (parsePeer(name.reading, &peer) && peer.name.find('<') != std::string::npos) return "function template";
    return std::string();
}

TEST(DemanglerPeerTest, AcceptedNamesAgreeWithThePeer) {
    std::vector<FixtureName> names = loadFixture();
    // An empty list would let the loop below pass without checking anything, so a missing or
    // shortened fixture has to fail here.
    ASSERT_GT(names.size(), 100u) << "the fixture is missing";
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    int accepted = 0;
    int rejected = 0;
    for (const FixtureName& name : names) {
        // Each name gets its own demangler, while the dictionary is shared by the whole run.
        CppDemangler demangler;
        SmartObject<MethodC> method = demangler.createMethod(String(name.decorated.c_str()), dictionary);
        if (!method) {
            rejected++;
            // A rejection is fine only if the peer's reading gives a reason for it; an empty
            // reason means the demangler turned down a name it should read.
            EXPECT_NE("", rejectionReason(name)) << "rejected: " << name.decorated << "  (" << name.reading << ")";
            continue;
        }
        accepted++;
        PeerSymbol peer;
        // This also fails when the demangler accepts a name that the peer rejects, and it stops
        // the test because there is nothing to compare with.
        ASSERT_TRUE(name.reading != "!" && parsePeer(name.reading, &peer)) << name.decorated;
        std::vector<std::string> differences = compare(demangler, method, peer);
        std::string listed;
        for (const std::string& difference : differences) listed += "\n  " + difference;
        EXPECT_TRUE(differences.empty()) << name.decorated << "\n  " << name.reading << listed;
    }
    std::cout << "[ demangler ] " << accepted << " names agree with llvm-undname, " << rejected
              << " are outside the grammar" << std::endl;
    // More than three quarters must be accepted: of 400 names, 301 against 99 passes and 300
    // against 100 fails. This catches a demangler that rejects too much even where each rejection
    // has a reason.
    EXPECT_GT(accepted, 3 * rejected);
}

}  // namespace

}  // namespace DemanglerPeerTestLocal
