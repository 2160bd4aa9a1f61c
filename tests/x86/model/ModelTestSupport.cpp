/*
 * Registers the classes the tests need, once for the whole process; the call comes from a gtest
 * environment before the first test and again from the SmallImage constructor, where it returns at
 * once.
 */
#include "ModelTestSupport.h"

#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenizerCode.h"
#include "winbin/PERecords.h"

namespace {

class ModelEnvironment : public testing::Environment {
public:
    void SetUp() override { registerModelTestClasses(); }
};

// gtest takes ownership of the environment and deletes it.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new ModelEnvironment);

}  // namespace

void registerModelTestClasses() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerPEModelClasses();
    PERecords::registerAll();
}
