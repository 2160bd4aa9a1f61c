// The "parse" action of executables through a data file of a memory
// folder: the file's type, from its extension, picks the walker.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingRegistry.h"
#include "actions/ObjectActionContext.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"
#include "winbin/pe/ParserPE.h"
#include "x86/model/ObjectFilePE.h"

namespace PEParseActionTestLocal {

namespace {

// A COFF object with one symbol "x" and an empty string table.
std::string smallObject() {
    std::string bytes(20, '\0');
    bytes[0] = 0x4C;
    bytes[1] = 0x01;
    bytes[8] = 20;   // symbol table right after the header
    bytes[12] = 1;   // one symbol
    std::string symbol(18, '\0');
    symbol[0] = 'x';
    symbol[16] = 2;
    return bytes + symbol + std::string("\4\0\0\0", 4);
}

ObjectVector* childNamed(ObjectVector* parent, const char* name) {
    for (int i = 0; parent && i < parent->size(); ++i) {
        auto* child = dynamic_cast<ObjectVector*>(parent->getObject(i));
        if (child && child->m_name.equals(String(name))) return child;
    }
    return nullptr;
}

}  // namespace

TEST(PEParseActionTest, TypeFromExtensionPicksTheWalker) {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerPEModelClasses();
    recording_registry::RecordingRegistry registry;
    registerPEParser(&registry);
    registerPEParser(&registry);
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_EQ(registry.m_actions[0], registry.m_actions[1]);
    IObjectAction* action = registry.m_actions[0];
    EXPECT_EQ(std::string(action->getName().c_str()), "parse");

    // Files on disk, reached through their paths: a folder without a driver
    // gives no stream of its own.
    char pattern[] = "/tmp/mirovex-peaction-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(dir), nullptr);
    std::string object = smallObject();
    struct Case {
        const char* name;
        const std::string bytes;
        bool applies, parsed;
    };
    const Case cases[] = {
        {"a.obj", object, true, true},  {"noextension", object, true, true}, {"a.tlb", object, false, false},
        {"empty.obj", "", true, false}, {"a.exe", object, true, false},
    };
    for (const Case& c : cases) {
        std::ofstream(std::string(dir) + "/" + c.name, std::ios::binary) << c.bytes;
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(c.name));
        root->addFile(file);
        ObjectActionContext ctx(file.get(), nullptr);
        EXPECT_EQ(action->appliesTo(&ctx) != 0, c.applies) << c.name;
        if (!c.applies) continue;
        SmartObject<Object> result;
        action->perform(result, &ctx);
        ObjectExe* tree = dynamic_cast<ObjectExe*>(result.get());
        EXPECT_EQ(tree != nullptr, c.parsed) << c.name;
        if (tree) {
            EXPECT_NE(childNamed(tree, "Symbols"), nullptr) << c.name;
            EXPECT_NE(std::string(tree->m_name.c_str()).find(c.name), std::string::npos) << c.name;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace PEParseActionTestLocal
