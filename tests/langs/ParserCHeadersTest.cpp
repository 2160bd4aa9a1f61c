// Real headers: the C library's (/usr/include) and MinGW's Windows headers
// with their STDMETHOD, PURE and DECLSPEC macro forms. Each parses into a
// root of its own (how the work grows with a file is judged by counts in
// the scale tests, not by the clock); and the resolution pass that tries
// only the records that can have changed binds exactly what a pass over
// every record binds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ParserTestSupport.h"
#include "archive/Archive.h"
#include "ArchiveBytes.h"
#include "codemodel/BlockC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/VariableC.h"
#include <functional>
#include <set>

namespace ParserCHeadersTestLocal {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> headersIn(const char* folder, size_t step) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".h") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> chosen;
    for (size_t i = 0; i < paths.size(); i += step) chosen.push_back(paths[i]);
    return chosen;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kWindowsHeaders[] = {"windows.h", "winbase.h", "winuser.h", "objbase.h", "unknwn.h",
                                       "oaidl.h",   "ocidl.h",   "objidl.h",  "winnt.h",   "commctrl.h"};

// The pool's records left unbound and its placeholder counts.
std::string poolSignature(ObjectPoolC* pool) {
    std::string signature = std::to_string(pool->m_unresolved.size()) + "/" +
                            std::to_string(pool->getNamespaceCount()) + "/" + std::to_string(pool->getMethodCount()) +
                            "/" + std::to_string(pool->getFieldCount());
    for (int i = 0; i < pool->m_unresolved.size(); i++) {
        auto* record = asKind<UnresolvedObjectC>(pool->m_unresolved.get(i));
        if (record && record->m_exp) signature += " " + langtest::str(record->m_exp->toString());
    }
    return signature;
}

void parseIntoAModel(const std::string& path) {
    std::string text = readFile(path);
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text, path.c_str());
    ASSERT_TRUE(p.file) << path;
    if (text.size() > 2000) { EXPECT_GT(p.file->getChildCount(), 1) << path; }
}

TEST(ParserCHeaders, CLibraryHeaders) {
    std::vector<std::string> headers = headersIn("/usr/include", 1);
    ASSERT_GT(headers.size(), 50u);
    for (const std::string& path : headers) parseIntoAModel(path);
}

TEST(ParserCHeaders, WindowsHeaders) {
    std::vector<std::string> headers = headersIn("/usr/share/mingw-w64/include", 10);
    for (const char* name : kWindowsHeaders) headers.push_back(std::string("/usr/share/mingw-w64/include/") + name);
    for (const std::string& path : headers) parseIntoAModel(path);
}

TEST(ParserCHeaders, ComInterfacesKeepTheirMethods) {
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp",
                                             readFile("/usr/share/mingw-w64/include/unknwn.h"), "unknwn.h");
    ASSERT_TRUE(p.file);
    // "virtual HRESULT STDMETHODCALLTYPE QueryInterface(...) = 0;" in a
    // DECLSPEC_UUID-decorated interface.
    int methods = 0;
    std::function<void(ObjectBlock*)> walk = [&](ObjectBlock* block) {
        for (int i = 0; i < block->getChildCount(); i++) {
            Object* child = block->getChild(i);
            if (auto* method = asKind<MethodC>(child))
                if (langtest::str(method->getName()) == "QueryInterface") ++methods;
            if (auto* inner = asKind<ObjectBlock>(child)) walk(inner);
            if (auto* directive = asKind<BlockPre>(child))
                if (directive->m_defBlock) walk(directive->m_defBlock);
        }
    };
    walk(p.file);
    EXPECT_GE(methods, 1);
}

TEST(ParserCHeaders, FastPassBindsWhatTheFullPassBinds) {
    std::vector<std::string> paths = headersIn("/usr/include", 5);
    for (const char* name : {"objbase.h", "oaidl.h", "winbase.h"})
        paths.push_back(std::string("/usr/share/mingw-w64/include/") + name);
    std::vector<std::pair<const char*, std::string>> sources;
    for (const std::string& path : paths) sources.push_back({"LineTokenizerCpp", readFile(path)});
    // Hundreds of structures with members of the same names, some declared
    // only inside conditional regions.
    sources.push_back({"LineTokenizerCpp", readFile("/usr/include/vulkan/vulkan_structs.hpp").substr(0, 200000)});
    sources.push_back({"LineTokenizerCpp",
                       "class A { void g() { this->f(); x = y; h(); } void f(); int x; };\nint y;\nvoid h();\n"
                       "void k() { A a; a.f(); a.x = 1; }\n"
                       "struct B { int g() { return x + this->y + z; }\n#if 1\n int z;\n#endif\n int y; };\n"
                       "struct C { int x; int y; int z; };\n"});
    // Records inside regions still open when later structures are added,
    // one region never closed: they wait for their region to be placed.
    sources.push_back({"LineTokenizerC",
                       "#ifndef H\n#define H\nstruct S { int a; };\nint f(struct S *s) { return s->a + g + h; }\n"
                       "#if X\nstruct T { int b; };\nint k() { return g + m; }\n#endif\nint g;\nstruct U { int c; };\n"
                       "#endif\nint h;\n#ifdef Y\nint n() { return h + g + m; }\nstruct V { int d; };\nint m;\n"});
    // A function still being read when structures inside it end: locals
    // declared in blocks off the way of a use and at file level once the
    // function is done.
    for (const char* tokenizer : {"LineTokenizerC", "LineTokenizerCpp"})
        sources.push_back({tokenizer,
                           "int g;\nvoid f(void) {\n  int total = 0;\n"
                           "  { int value = 1; struct S0 { int a; }; } total += value + later + g;\n"
                           "  { int value = 2; struct S1 { int a; }; value += total + later; }\n"
                           "  { struct S3 { int c; }; int later = 4; }\n  int y;\n}\nint value;\nint later;\n"});
    // FreeType's error table read as C opens a function that the headers
    // joined after it never close: their names are bound while the
    // function is still being read.
    sources.push_back({"LineTokenizerC", readFile("/usr/include/freetype2/freetype/fterrdef.h") + "\n" +
                                             readFile("/usr/include/gmock/gmock-matchers.h")});
    sources.push_back({"LineTokenizerJava",
                       "class T { void f() { Foo.bar(); u.v(); this.w(); } void w() { } }\n"
                       "class U { T t; void g() { t.f(); missing(); } }\n"});
    for (const auto& [tokenizer, text] : sources) {
        ParserHelperC::s_bTryEveryRecord = true;
        langtest::Parsed full = langtest::parseFile(tokenizer, text);
        ParserHelperC::s_bTryEveryRecord = false;
        langtest::Parsed fast = langtest::parseFile(tokenizer, text);
        ASSERT_TRUE(full.file && fast.file);
        EXPECT_EQ(poolSignature(fast.file->getObjectPool()), poolSignature(full.file->getObjectPool()))
            << text.substr(0, 200);
    }
}

}  // namespace

namespace {

// Every method of a tree, also those inside conditional regions.
void collectMethods(ObjectBlock* block, std::vector<MethodC*>& out) {
    for (int i = 0; i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        if (auto* method = asKind<MethodC>(child)) out.push_back(method);
        if (auto* inner = asKind<ObjectBlock>(child)) collectMethods(inner, out);
        if (auto* directive = asKind<BlockPre>(child))
            if (directive->m_defBlock) collectMethods(directive->m_defBlock, out);
    }
}

// zlib.h hides its prototypes' parameters from old compilers in a macro:
// "ZEXTERN int ZEXPORT deflate OF((z_streamp strm, int flush));". Each
// such declaration is a function of the word before the macro, answering
// the type between the linkage macros (words in capitals).
TEST(ParserCHeaders, MacroWrappedPrototypesKeepTheirNames) {
    std::string text = readFile("/usr/include/zlib.h");
    std::string code = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    std::regex prototype(R"(ZEXTERN\s+([^;()]*?)\s*\b(\w+)\s+(?:OF|Z_ARG)\s*\(\()");
    std::multimap<std::string, std::string> declared;  // name -> return type without blanks
    for (std::sregex_iterator it(code.begin(), code.end(), prototype), end; it != end; ++it) {
        std::string returns = std::regex_replace((*it)[1].str(), std::regex(R"(\b[A-Z][A-Z0-9_]+\b|\s)"), "");
        declared.emplace((*it)[2], returns);
    }
    ASSERT_GT(declared.size(), 95u);
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text, "zlib.h");
    ASSERT_TRUE(p.file);
    std::vector<MethodC*> methods;
    collectMethods(p.file, methods);
    std::multimap<std::string, std::string> parsed;
    for (MethodC* method : methods) {
        std::string returns = method->m_returnType ? langtest::str(method->m_returnType->toString()) : "";
        returns.erase(std::remove(returns.begin(), returns.end(), ' '), returns.end());
        parsed.emplace(langtest::str(method->getName()), returns);
    }
    for (const auto& entry : declared) {
        auto [first, last] = parsed.equal_range(entry.first);
        EXPECT_TRUE(std::find_if(first, last, [&](const auto& m) { return m.second == entry.second; }) != last)
            << entry.first << " answering " << entry.second;
    }
}

}  // namespace

namespace {

// Each variable of the tree named by where it is declared: "x@f" for the
// first x declared in f (a nested block counts as f), "x@f#2" for the
// second; "x@" at file level.
class VariableLabels {
public:
    explicit VariableLabels(ObjectBlock* root) { walk(root, ""); }

    std::string of(VariableC* variable) const {
        auto found = m_labels.find(variable);
        return found == m_labels.end() ? "?" + langtest::str(variable->m_name) : found->second;
    }

private:
    void label(VariableC* variable, const std::string& owner) {
        if (!variable || m_labels.count(variable)) return;
        std::string name = langtest::str(variable->m_name) + "@" + owner;
        int seen = ++m_seen[name];
        m_labels[variable] = seen == 1 ? name : name + "#" + std::to_string(seen);
    }

    void walk(ObjectBlock* block, const std::string& owner) {
        std::string inner = owner;
        if (asKind<MethodC>(block) || asKind<NamespaceC>(block))
            if (auto* named = asKind<ObjectNamedBlock>(block)) inner = langtest::str(named->getName());
        // A class keeps its members in its field table.
        if (auto* cls = asKind<ClassC>(block); cls && cls->m_fields)
            for (int i = 0; i < cls->m_fields->getFieldCount(); i++)
                label(asKind<VariableC>(cls->m_fields->getField(i)), inner);
        if (auto* loop = asKind<ForLoopC>(block))
            if (auto* init = asKind<VariableStatementC>(loop->m_initStatement)) label(init->m_var, inner);
        for (int i = 0; i < block->getChildCount(); i++) {
            Object* child = block->getChild(i);
            if (auto* variable = asKind<VariableC>(child)) label(variable, inner);
            if (auto* statement = asKind<VariableStatementC>(child)) label(statement->m_var, inner);
            if (auto* nested = asKind<ObjectBlock>(child)) walk(nested, inner);
            if (auto* directive = asKind<BlockPre>(child))
                if (directive->m_defBlock) walk(directive->m_defBlock, inner);
        }
    }

    std::map<VariableC*, std::string> m_labels;
    std::map<std::string, int> m_seen;
};

// The variables that some name of the file was bound to.
std::set<std::string> boundVariables(ObjectFileC* file) {
    VariableLabels labels(file);
    std::set<std::string> bound;
    HashTable* identifiers = file->getObjectPool()->m_fieldIdentifiers;
    if (!identifiers) return bound;
    for (__Position* pos = identifiers->getFirstAssoc(); pos;) {
        void* key = nullptr;
        identifiers->getNextAssoc(pos, &key, nullptr);
        bound.insert(labels.of(static_cast<VariableC*>(key)));
    }
    return bound;
}

std::string archived(ObjectFileC* file) {
    std::string bytes;
    {
        Archive ar(new BytesMedium(&bytes), String("file.obj"), 0);
        ar.writeObject(file);
    }
    return bytes;
}

struct BindingCase {
    const char* source;
    std::set<std::string> bound;  // the declarations the file's names were bound to
};

// Names bound across shadowing, namespaces, members and conditional
// regions: the pass that looks only at the records a declaration can bind
// binds each name to the declaration the pass trying every record binds it
// to, and both give the same model byte for byte.
TEST(ParserCHeaders, EachNameIsBoundToTheDeclarationItReaches) {
    const BindingCase cases[] = {
        // The same local names in every function; a global of the same name
        // used where no local hides it.
        {"int total;\n"
         "int f() { int total = 0; total = total + 1; return total; }\n"
         "int g() { int total = 2; return total; }\n"
         "int h() { total = 3; return total; }\n",
         {"total@", "total@f", "total@g"}},
        // An inner block shadows the function's local, and the local the
        // global; the global declared after the function that uses it.
        {"int k() { int x = 1; { int x = 2; x = 3; } return x; }\n"
         "int m();\nint x;\nint m() { x = 4; return x; }\n",
         {"x@k", "x@k#2", "x@"}},
        // A namespace member and a global of the same name.
        {"int v;\nnamespace N { int v; int get() { return v; } }\nint top() { return v; }\n",
         {"v@N", "v@"}},
        // A member named before its declaration in the class; a name the
        // file declares already keeps its first binding.
        {"int w;\nstruct S { int get() { return w + y; } int y; int w; };\nint use() { return w; }\n",
         {"w@", "y@S"}},
        // Loop variables of one function, the same name a local in the next.
        {"int a() { int s = 0; for (int i = 0; i < 3; i++) s = s + i; return s; }\n"
         "int b() { int i = 7; return i; }\n",
         {"s@a", "i@a", "i@b"}},
        // A name a class's method uses that its namespace, or the class
        // around it, declares only after the class: found once declared.
        {"namespace N { struct A { int get() { return z; } }; int z; }\n", {"z@N"}},
        {"struct B { struct A { int get() { return q; } }; int q; };\nint q;\n", {"q@B"}},
        // Declarations and uses inside conditional regions, and the same
        // name declared in a later region.
        {"#if 1\nint c;\nint d() { return c; }\n#endif\n"
         "#ifdef B\nint e() { int c = 1; return c; }\n#endif\n",
         {"c@", "c@e"}},
    };
    for (const BindingCase& binding : cases) {
        ParserHelperC::s_bTryEveryRecord = true;
        langtest::Parsed full = langtest::parseFile("LineTokenizerCpp", binding.source);
        ParserHelperC::s_bTryEveryRecord = false;
        langtest::Parsed fast = langtest::parseFile("LineTokenizerCpp", binding.source);
        ASSERT_TRUE(full.file && fast.file) << binding.source;
        EXPECT_EQ(boundVariables(fast.file), binding.bound) << binding.source;
        EXPECT_EQ(boundVariables(full.file), binding.bound) << binding.source;
        EXPECT_EQ(archived(fast.file), archived(full.file)) << binding.source;
    }
}

// A generated file far longer than any pass would scan cheaply: every
// function declares the same local names over a structure of its own, and
// the binding of the last functions is as exact as of the first.
TEST(ParserCHeaders, RepeatedLocalNamesBindInEveryFunction) {
    std::string text;
    for (int i = 0; i < 400; i++) {
        std::string n = std::to_string(i);
        text += "struct Node" + n + " { int value; struct Node" + n + " *next; };\n"
                "int walk" + n + "(struct Node" + n + " *node) { int total = 0; total = total + 1; return total; }\n";
    }
    ParserHelperC::s_bTryEveryRecord = true;
    langtest::Parsed full = langtest::parseFile("LineTokenizerC", text);
    ParserHelperC::s_bTryEveryRecord = false;
    langtest::Parsed fast = langtest::parseFile("LineTokenizerC", text);
    ASSERT_TRUE(full.file && fast.file);
    std::set<std::string> bound = boundVariables(fast.file);
    EXPECT_EQ(bound.size(), 400u);
    EXPECT_TRUE(bound.count("total@walk0") && bound.count("total@walk399"));
    EXPECT_EQ(bound, boundVariables(full.file));
    EXPECT_EQ(poolSignature(fast.file->getObjectPool()), poolSignature(full.file->getObjectPool()));
    EXPECT_EQ(archived(fast.file), archived(full.file));
}

}  // namespace

}  // namespace ParserCHeadersTestLocal
