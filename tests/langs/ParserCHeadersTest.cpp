// Real headers: the C library's (/usr/include) and MinGW's Windows headers
// with their STDMETHOD, PURE and DECLSPEC macro forms. Each parses into a
// root of its own within a few seconds; and the resolution pass that tries
// only the records that can have changed binds exactly what a pass over
// every record binds.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include <functional>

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

void parseWithinLimit(const std::string& path) {
    std::string text = readFile(path);
    auto start = std::chrono::steady_clock::now();
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text, path.c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(p.file) << path;
    EXPECT_LT(seconds, 5.0) << path;
    if (text.size() > 2000) { EXPECT_GT(p.file->getChildCount(), 1) << path; }
}

TEST(ParserCHeaders, CLibraryHeaders) {
    std::vector<std::string> headers = headersIn("/usr/include", 1);
    ASSERT_GT(headers.size(), 50u);
    for (const std::string& path : headers) parseWithinLimit(path);
}

TEST(ParserCHeaders, WindowsHeaders) {
    std::vector<std::string> headers = headersIn("/usr/share/mingw-w64/include", 10);
    for (const char* name : kWindowsHeaders) headers.push_back(std::string("/usr/share/mingw-w64/include/") + name);
    for (const std::string& path : headers) parseWithinLimit(path);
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
    sources.push_back({"LineTokenizerCpp",
                       "class A { void g() { this->f(); x = y; h(); } void f(); int x; };\nint y;\nvoid h();\n"
                       "void k() { A a; a.f(); a.x = 1; }\n"});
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
