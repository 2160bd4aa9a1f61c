// Type libraries for the tests, compiled by widl from the tests' own IDL
// (data/) against our own description of the standard OLE library, which
// is compiled first into the same folder so that importlib finds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "codemodel/ObjectFileC.h"
#include "filesets/ParserByteArray.h"
#include "text/TokenizerCode.h"
#include "token/TokenDictionary.h"

constexpr const char* kWidl = "i686-w64-mingw32-widl";

inline void registerTlbTestClasses() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerBinaryParserClasses();
}

class CompiledLibraries {
public:
    CompiledLibraries() {
        m_ready = compile(std::string(MIROVEX_TYPELIB_IDL) + "/stdole2.idl", "stdole2.tlb");
    }

    // The path of the compiled library, or empty when widl failed.
    std::string compileData(const std::string& idlName) {
        std::string out = idlName.substr(0, idlName.rfind('.')) + ".tlb";
        if (!m_ready || !compile(std::string(MIROVEX_TYPELIB_DATA) + "/" + idlName, out)) return std::string();
        return m_dir / out;
    }

    std::string standardLibrary() const { return m_dir / "stdole2.tlb"; }
    const TempDir& dir() const { return m_dir; }

private:
    bool compile(const std::string& idl, const std::string& out) {
        ProgramResult result = runProgram({kWidl, "-t", "-I", MIROVEX_TYPELIB_IDL, "-I", MIROVEX_TYPELIB_DATA, "-L",
                                           m_dir.path(), "-o", m_dir / out, idl},
                                          ProgramErrors::merged);
        EXPECT_TRUE(result.ok()) << result.output;
        return result.ok();
    }

    TempDir m_dir;
    bool m_ready = false;
};

inline std::string text(const String& value) { return std::string(value.c_str(), static_cast<size_t>(value.length())); }
inline std::string text(const Object* object) { return object ? text(object->toString()) : std::string("<none>"); }

// The children of a property node, as the viewers see them.
inline std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectCollection::s_class.isKindOf(node)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; list && i < list->size(); ++i) out.push_back(static_cast<Object*>(list->get(i)));
    return out;
}

inline ObjectVector* groupNamed(Object* parent, const std::string& name, int occurrence = 0) {
    for (Object* child : childrenOf(parent)) {
        auto* group = dynamic_cast<ObjectVector*>(child);
        if (group && text(group->m_name) == name && occurrence-- == 0) return group;
    }
    return nullptr;
}

// The texts of a node's children ("name = value" for properties).
inline std::vector<std::string> childTexts(Object* node) {
    std::vector<std::string> out;
    for (Object* child : childrenOf(node)) out.push_back(text(child));
    return out;
}
