// Test programs run in the C locale and UTC, whatever the machine says, and
// message boxes answer their default button without blocking.
#include <gtest/gtest.h>

#include "IsolatedConfig.h"
#include "ParamName.h"

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    IsolatedConfig config;
    testing::InitGoogleTest(&argc, argv);
    if (!parameterisedCasesAreNamed()) return 1;
    return RUN_ALL_TESTS();
}
