// Classes javac compiles here, made to hold the forms the jars seldom have:
// wide loads, stores and iinc, goto_w, invokedynamic, ldc_w, switches at
// every padding, every newarray type, multianewarray, monitors, negative
// bipush and sipush. Our listing must agree with javap's on each method.
#include <gtest/gtest.h>

#include <dirent.h>

#include "ClassFileCode.h"
#include "JarClasses.h"
#include "ListingCompare.h"

namespace {

std::string manyLocals() {
    std::string text;
    for (int i = 0; i < 140; ++i) text += "    long v" + std::to_string(i) + " = " + std::to_string(i) + "L;\n";
    return text;
}

std::string manyStrings() {
    std::string text = "  static final Object[] TEXTS = {";
    for (int i = 0; i < 300; ++i) text += "\"t" + std::to_string(i) + "\", ";
    return text + "};\n";
}

// A loop body longer than a 16-bit branch reaches makes javac use goto_w.
std::string longLoop() {
    std::string text = "  static int longLoop(int n) {\n    int s = 0;\n    for (int i = 0; i < n; i++) {\n";
    for (int i = 0; i < 5200; ++i) text += "      s = s * 31 + i;\n";
    return text + "    }\n    return s;\n  }\n";
}

std::string fixtureSource() {
    std::string text = "public class Fixture {\n  interface Call { int run(int x); }\n";
    text += manyStrings();
    text += "  static int wide(int n) {\n" + manyLocals() +
            "    int x = n; x += 200; x -= 1000; x++;\n"
            "    double d = x; float f = x; Object o = null;\n"
            "    return x + (int) d + (int) f + (o == null ? 1 : 0) + (int) v139;\n  }\n";
    text += longLoop();
    for (int pad = 0; pad < 4; ++pad) {
        text += "  static int switches" + std::to_string(pad) + "(int k) {\n";
        for (int i = 0; i < pad; ++i) text += "    k++;\n";  // moves the switch by the iinc's length
        text += "    switch (k) { case 1: k = 5; break; case 100: k = 7; break; case 1000: k = 9; break; }\n"
                "    switch (k) { case -1: return 1; case 0: return 2; case 1: return 3; case 2: return 4; }\n"
                "    switch (k) { }\n"
                "    return k;\n  }\n";
    }
    text += "  static Object arrays(int n) {\n"
            "    Object[] all = { new boolean[n], new char[n], new float[n], new double[n], new byte[n],\n"
            "      new short[n], new int[n], new long[n], new String[n], new int[n][3][2], new String[n][n] };\n"
            "    return all;\n  }\n";
    text += "  static long numbers(long a, double d, float f) {\n"
            "    int b = -100; int s = -30000; int t = 30000; long big = 123456789012L; double q = 3.25;\n"
            "    return a * big + (long) (d / q) + (long) f + b + s + t + (a >>> 3) + (a << 2) + (~a) + (a % 7);\n"
            "  }\n";
    text += "  void monitor() { synchronized (this) { TEXTS[0] = this; } }\n";
    text += "  static Call lambda(int k) { return x -> x + k; }\n";
    text += "  static int call(Call c) { return c.run(3); }\n";
    text += "  static Object casts(Object o) {\n"
            "    if (o instanceof String) return ((String) o).trim();\n"
            "    if (o == null) throw new IllegalStateException(\"none\");\n"
            "    try { return o.toString(); } catch (RuntimeException e) { return e; } finally { TEXTS[1] = o; }\n"
            "  }\n";
    text += "  static boolean compare(long a, long b, float c, double d, Object p, Object q) {\n"
            "    return a < b || c > 1.5f || d <= 2.5 || p == q || p != null || (int) a >= 4;\n  }\n";
    return text + "}\n";
}

std::vector<JarClass> compiledClasses(const TempDir& dir) {
    std::vector<JarClass> classes;
    DIR* folder = opendir(dir.path().c_str());
    if (!folder) return classes;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name.size() < 7 || name.compare(name.size() - 6, 6, ".class") != 0) continue;
        JarClass cls{name, name.substr(0, name.size() - 6), {}};
        std::string bytes = TempDir::read(dir / name);
        cls.bytes.assign(bytes.begin(), bytes.end());
        classes.push_back(std::move(cls));
    }
    closedir(folder);
    return classes;
}

TEST(JavacFixture, ListingAgreesWithJavapOnEveryMethod) {
    TempDir dir;
    TempDir::write(dir / "Fixture.java", fixtureSource());
    ProgramResult javac = runProgram({"javac", "--release", "8", "-d", dir.path(), dir / "Fixture.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    std::vector<JarClass> classes = compiledClasses(dir);
    ASSERT_GE(classes.size(), 2u);
    ProgramResult javap = javapClasses(dir.path(), classes);
    ASSERT_TRUE(javap.ok());
    std::vector<std::vector<std::string>> theirs = listing::parseJavap(javap.output);

    size_t next = 0;
    std::string allOurs;
    for (const JarClass& cls : classes) {
        ClassFileCode file(cls.bytes);
        ASSERT_TRUE(file.ok()) << cls.path;
        for (const MethodCode& method : file.methods()) {
            ASSERT_LT(next, theirs.size());
            std::vector<std::string> ours = listing::normaliseOurs(listing::listCode(method.code));
            EXPECT_EQ(ours, theirs[next++]) << cls.name << "." << method.name;
            for (const std::string& line : ours) allOurs += line + "\n";
        }
    }
    EXPECT_EQ(next, theirs.size());
    // The fixture holds what it was written for.
    for (const char* form : {" iload_w ", " istore_w ", " iinc_w ", " lstore_w ", " goto_w ", " invokedynamic",
                             " ldc_w ", " ldc2_w ", " lookupswitch ", " tableswitch ", " multianewarray",
                             " monitorenter", " invokeinterface ", " newarray boolean", " newarray long",
                             " bipush -100", " sipush -30000"})
        EXPECT_NE(allOurs.find(form), std::string::npos) << form;
}

}  // namespace
