/*
 * Registers the file-set classes once for the whole test program. Before the first test gtest runs
 * the environment's SetUp, which calls the shared function; a static flag, set before the work
 * begins, makes further calls from test suites return at once.
 */
#include "FileSetTestSupport.h"

#include <gtest/gtest.h>

#include "filesets/FileLists.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "filesets/ReadOnlyFileSetType.h"

namespace {

class FileSetEnvironment : public testing::Environment {
public:
    void SetUp() override { registerFileSetTestClasses(); }
};

const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new FileSetEnvironment);

}  // namespace

void registerFileSetTestClasses() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerArchiveFileSetTypeClasses();
    registerMemFileSetClasses();
    registerReadOnlyFileSetTypeClasses();
    registerFileListClasses();
}
