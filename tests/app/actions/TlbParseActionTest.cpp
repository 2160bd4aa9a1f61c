// The "parse" action of type libraries through a data file of a memory
// folder: it applies to files of the type-library type only and answers the
// parser's tree, here over the loader's built-in standard library.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingRegistry.h"
#include "actions/ObjectActionContext.h"
#include "codemodel/ObjectFileC.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"
#include "text/TokenizerCode.h"
#include "winbin/typelib/ParserTlb.h"
#include "winbin/typelib/TypeLibrary.h"

namespace TlbParseActionTestLocal {

namespace {

}  // namespace

// Registers the type-library "parse" action, checks how the shared action object behaves, then
// runs it on files written to a temporary directory. A memory folder with the same path leads the
// action from a node to its file. The same library bytes are stored under each name, so the name
// alone decides whether the action applies.
TEST(TlbParseActionTest, ParsesTypeLibraryFiles) {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    recording_registry::RecordingRegistry registry;
    registerTlbParser(&registry);
    // The action is a static object, so its registry may have been set earlier in the process. The
    // test reads the current value instead of expecting its own registry.
    IActionRegistry* first = TlbParseAction::s_action->m_registry;
    ASSERT_NE(first, nullptr);
    recording_registry::RecordingRegistry other;
    registerTlbParser(&other);
    EXPECT_EQ(TlbParseAction::s_action->m_registry, first) << "kept from the first registration";
    registerTlbParser(&registry);
    // Two registrations with this registry file the same object twice; the one in between went to
    // the other registry.
    ASSERT_EQ(registry.m_actions.size(), 2u);
    EXPECT_EQ(registry.m_actions[0], registry.m_actions[1]);
    IObjectAction* action = registry.m_actions[0];
    EXPECT_EQ(std::string(action->getName().c_str()), "parse");
    // Starts as a non-null value so that the clearing done by the refused query can be seen.
    void* out = &registry;
    EXPECT_EQ(action->QueryInterface(IID_IObjectAction, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(action->AddRef(), 1u);
    EXPECT_TRUE(action->isCacheable(nullptr));

    // mkdtemp writes the final name into this array, so it must be writable, and dir points into
    // it.
    char pattern[] = "/tmp/mirovex-tlbaction-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(String(dir), nullptr);
    // The explicit size keeps zero bytes, at which a plain C string would stop.
    const std::string library(reinterpret_cast<const char*>(kStdOleLibrary), kStdOleLibrarySize);
    struct Case {
        const char* name;
        bool applies;
    } cases[] = {{"stdole2.tlb", true}, {"upper.TLB", true}, {"stdole2.dll", false}, {"stdole2", false}};
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before perform reads them.
        std::ofstream(std::string(dir) + "/" + c.name, std::ios::binary) << library;
        SmartObject<MemDataFile> file = makeObject<MemDataFile>(String(c.name));
        root->addFile(file);
        ObjectActionContext ctx(file.get(), nullptr);
        EXPECT_EQ(action->appliesTo(&ctx) != 0, c.applies) << c.name;
        if (!c.applies) continue;
        SmartObject<Object> result;
        action->perform(result, &ctx);
        auto* top = dynamic_cast<ObjectVector*>(result.get());
        ASSERT_TRUE(top) << c.name;
        EXPECT_NE(std::string(top->m_name.c_str()).find(c.name), std::string::npos);
        // Guards the two indexed reads below: entry 0 is the model and entry 1 the library's name
        // line.
        ASSERT_GE(top->size(), 3);
        auto* model = dynamic_cast<ObjectFileC*>(top->getObject(0));
        ASSERT_TRUE(model);
        EXPECT_EQ(std::string(model->getName().c_str()), "stdole");
        EXPECT_EQ(std::string(top->getObject(1)->toString().c_str()), "Name = stdole");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace TlbParseActionTestLocal
