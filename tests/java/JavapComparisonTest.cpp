// Our listing of every method of real class files against javap's: both
// are brought to (pc, mnemonic, operands) and must agree line by line.
#include <gtest/gtest.h>

#include "ClassFileCode.h"
#include "JarClasses.h"
#include "ListingCompare.h"

namespace {

struct Comparison {
    int methods = 0;
    int instructions = 0;
    std::vector<std::string> faults;
};

void compareMethod(const std::string& where, const std::vector<std::string>& ours,
                   const std::vector<std::string>& theirs, Comparison& result) {
    ++result.methods;
    result.instructions += static_cast<int>(theirs.size());
    const size_t common = std::min(ours.size(), theirs.size());
    for (size_t i = 0; i < common; ++i) {
        if (ours[i] != theirs[i]) {
            result.faults.push_back(where + ": ours \"" + ours[i] + "\", javap \"" + theirs[i] + "\"");
            return;
        }
    }
    if (ours.size() != theirs.size())
        result.faults.push_back(where + ": " + std::to_string(ours.size()) + " lines, javap " +
                                std::to_string(theirs.size()));
}

// Every Code block of javap's output belongs, in order, to the next method
// with a Code attribute of the next class.
Comparison compareClasses(const std::vector<JarClass>& classes, const std::string& javapOutput) {
    Comparison result;
    std::vector<std::vector<std::string>> theirs = listing::parseJavap(javapOutput);
    size_t next = 0;
    for (const JarClass& cls : classes) {
        ClassFileCode file(cls.bytes);
        if (!file.ok()) result.faults.push_back(cls.path + ": not read");
        for (const MethodCode& method : file.methods()) {
            const std::string where = cls.name + "." + method.name + method.descriptor;
            if (next >= theirs.size()) {
                result.faults.push_back(where + ": javap has no more methods");
                return result;
            }
            compareMethod(where, listing::normaliseOurs(listing::listCode(method.code)), theirs[next++], result);
        }
    }
    if (next != theirs.size()) result.faults.push_back("javap lists more methods than the class files hold");
    return result;
}

void expectSameAsJavap(const std::string& jar, int atLeastMethods) {
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar, dir);
    ASSERT_FALSE(classes.empty()) << jar << " is missing or unreadable (scripts/setup.sh installs it)";
    ProgramResult javap = javapClasses(jar, classes);
    ASSERT_TRUE(javap.ok()) << "javap failed on " << jar;
    Comparison result = compareClasses(classes, javap.output);
    EXPECT_GE(result.methods, atLeastMethods);
    EXPECT_TRUE(result.faults.empty()) << result.faults.size() << " methods differ; first: " << result.faults[0];
    for (size_t i = 0; i < result.faults.size() && i < 20; ++i) ADD_FAILURE() << result.faults[i];
}

TEST(JavapComparison, EveryMethodOfCommonsCli) { expectSameAsJavap("/usr/share/java/commons-cli.jar", 200); }

TEST(JavapComparison, EveryMethodOfJansi) { expectSameAsJavap("/usr/share/java/jansi.jar", 200); }

}  // namespace
