// The listing the program shows for every method of real jars against
// javap's: every class is read by the class-file parser, and each method's
// listing must agree with javap -c -p instruction by instruction, with the
// constants its pool operands name. javap's output is made once per build
// tree.
#include <gtest/gtest.h>

#include <cctype>

#include "ClassListing.h"
#include "PeerCache.h"

namespace JavapComparisonTestLocal {

namespace {

struct JarCase {
    const char* path;
    int atLeastMethods;
};

// javap over the jar's class files by their paths, so that classes the JDK
// holds too (jrt-fs.jar's) are read from the jar's own bytes.
std::string javapOfJar(const std::string& jar) {
    const std::string inputs = "javap -c -p of the classes of " + jar;
    std::string folder = sharedPeerOutput(inputs, {"javap", jar}, [&](const std::string& dir) {
        TempDir unpacked;
        std::vector<JarClass> classes = readJarClasses(jar, unpacked);
        std::vector<std::string> args{"javap", "-c", "-p"};
        for (const JarClass& cls : classes) args.push_back(unpacked / cls.path);
        ProgramResult javap = runProgram(args);
        EXPECT_TRUE(javap.ok()) << "javap failed on " << jar;
        TempDir::write(dir + "/javap.txt", javap.output);
        return !classes.empty() && javap.ok();
    });
    return TempDir::read(folder + "/javap.txt");
}

class JarListing : public testing::TestWithParam<JarCase> {};

TEST_P(JarListing, EveryMethodAgreesWithJavap) {
    const JarCase& jar = GetParam();
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar.path, dir);
    ASSERT_FALSE(classes.empty()) << jar.path << " is missing or unreadable (scripts/setup.sh installs it)";
    const std::string javap = javapOfJar(jar.path);
    ASSERT_NE(javap.find("Code:"), std::string::npos) << jar.path;
    listing::Agreement result = listing::compareWithJavap(classes, javap);
    EXPECT_GE(result.methods, jar.atLeastMethods);
    EXPECT_TRUE(result.faults.empty()) << result.faults.size() << " methods differ; first: " << result.faults[0];
    for (size_t i = 0; i < result.faults.size() && i < 20; ++i) ADD_FAILURE() << result.faults[i];
}

INSTANTIATE_TEST_SUITE_P(RealJars, JarListing,
                         testing::Values(JarCase{"/usr/share/java/commons-cli.jar", 200},
                                         JarCase{"/usr/share/java/jansi.jar", 200},
                                         JarCase{"/usr/lib/jvm/java-17-openjdk-amd64/lib/jrt-fs.jar", 400},
                                         JarCase{"/usr/share/java/maven-core-3.x.jar", 2500}),
                         [](const testing::TestParamInfo<JarCase>& info) {
                             std::string name = info.param.path;
                             name = name.substr(name.rfind('/') + 1);
                             std::string out;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             return out;
                         });

}  // namespace

}  // namespace JavapComparisonTestLocal
