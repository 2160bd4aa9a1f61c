// Classes javac compiles here, made to hold the forms the jars seldom have:
// wide loads, stores and iinc, goto_w, invokedynamic (lambdas, method
// references, string concatenation, a record's methods), ldc_w, switches
// at every padding and on strings and enums, every newarray type,
// multianewarray, monitors, negative bipush and sipush, and long, float
// and double constants down to their last digits. The listing the program
// shows must agree with javap's on each method, constants included.
#include <gtest/gtest.h>

#include "ClassListing.h"
#include "PeerCache.h"

namespace JavacFixtureTestLocal {

namespace {

// Each long takes two slots, and in the static method that holds them n takes slot 0, so v0 sits
// in slot 1 and vN in slot 1 + 2N. v127 is in slot 255, the last a one-byte index reaches; v128,
// in slot 257, is the first that needs a wide store.
std::string manyLocals() {
    std::string text;
    for (int i = 0; i < 140; ++i) text += "    long v" + std::to_string(i) + " = " + std::to_string(i) + "L;\n";
    return text;
}

// Each distinct string takes a constant pool entry of its own, so 300 of them run past index 255,
// where ldc's one-byte index ends and ldc_w begins. The comma after the last element is legal in a
// Java array initializer.
std::string manyStrings() {
    std::string text = "  static final Object[] TEXTS = {";
    for (int i = 0; i < 300; ++i) text += "\"t" + std::to_string(i) + "\", ";
    return text + "};\n";
}

// A loop body longer than a 16-bit branch reaches makes javac use goto_w.
std::string longLoop() {
    std::string text = "  static int longLoop(int n) {\n    int s = 0;\n    for (int i = 0; i < n; i++) {\n";
    // One statement compiles to seven bytes (iload, bipush 31, imul, iload, iadd, istore), so 5200
    // of them make 36400: more than the 32767 a signed 16-bit branch spans, yet under the 65535
    // bytes a method's code may hold. A changed count must stay between the two.
    for (int i = 0; i < 5200; ++i) text += "      s = s * 31 + i;\n";
    return text + "    }\n    return s;\n  }\n";
}

std::string fixtureSource() {
    std::string text = "public class Fixture {\n  interface Call { int run(int x); }\n";
    text += manyStrings();
    // x follows the 140 longs, in slot 281, so each load, store and iinc of it is wide, x++
    // included; 200 and -1000 would also overflow iinc's signed byte. Reading v139 back gives a
    // wide long load from slot 279.
    text += "  static int wide(int n) {\n" + manyLocals() +
            "    int x = n; x += 200; x -= 1000; x++;\n"
            "    double d = x; float f = x; Object o = null;\n"
            "    return x + (int) d + (int) f + (o == null ? 1 : 0) + (int) v139;\n  }\n";
    text += longLoop();
    for (int pad = 0; pad < 4; ++pad) {
        text += "  static int switches" + std::to_string(pad) + "(int k) {\n";
        // An iinc is three bytes, so pads of 0 to 3 move the code by 0, 3, 6 and 9 bytes, which
        // modulo 4 are 0, 3, 2 and 1: all four alignments of a switch's operands.
        for (int i = 0; i < pad; ++i) text += "    k++;\n";  // moves the switch by the iinc's length
        // The sparse keys 1, 100 and 1000 give a lookupswitch, the run from -1 to 2 a tableswitch
        // with a negative low bound. The first switch breaks rather than returns, so the second
        // stays reachable.
        text += "    switch (k) { case 1: k = 5; break; case 100: k = 7; break; case 1000: k = 9; break; }\n"
                "    switch (k) { case -1: return 1; case 0: return 2; case 1: return 3; case 2: return 4; }\n"
                "    switch (k) { }\n"
                "    return k;\n  }\n";
    }
    // The eight primitive arrays use newarray, String[n] uses anewarray, and the last two use
    // multianewarray with three and two dimensions.
    text += "  static Object arrays(int n) {\n"
            "    Object[] all = { new boolean[n], new char[n], new float[n], new double[n], new byte[n],\n"
            "      new short[n], new int[n], new long[n], new String[n], new int[n][3][2], new String[n][n] };\n"
            "    return all;\n  }\n";
    // -100 fits bipush's signed byte, while -30000 and 30000 need sipush.
    text += "  static long numbers(long a, double d, float f) {\n"
            "    int b = -100; int s = -30000; int t = 30000; long big = 123456789012L; double q = 3.25;\n"
            "    return a * big + (long) (d / q) + (long) f + b + s + t + (a >>> 3) + (a << 2) + (~a) + (a % 7);\n"
            "  }\n";
    text += "  void monitor() { synchronized (this) { TEXTS[0] = this; } }\n";
    text += "  static Call lambda(int k) { return x -> x + k; }\n";
    text += "  static int call(Call c) { return c.run(3); }\n";
    // javac copies the finally block onto each way out of the try, the return in the catch
    // included.
    text += "  static Object casts(Object o) {\n"
            "    if (o instanceof String) return ((String) o).trim();\n"
            "    if (o == null) throw new IllegalStateException(\"none\");\n"
            "    try { return o.toString(); } catch (RuntimeException e) { return e; } finally { TEXTS[1] = o; }\n"
            "  }\n";
    text += "  static boolean compare(long a, long b, float c, double d, Object p, Object q) {\n"
            "    return a < b || c > 1.5f || d <= 2.5 || p == q || p != null || (int) a >= 4;\n  }\n";
    // "Aa" and "BB" share the hash code 2112 (65 * 31 + 97 and 66 * 31 + 66), so one arm of the
    // switch on hashCode must tell them apart with equals. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so a listing that passed longs through double would show a wrong last
    // digit. The divisions by zero are constant expressions, which javac folds to NaN and the
    // infinities.
    text += "  enum Color { RED, GREEN, BLUE }\n"
            "  record Point(int x, long y) {}\n"
            "  static String concat(int a, long b, Object o, char c) { return \"a=\" + a + \", b=\" + b + o + c; }\n"
            "  static int strings(String s) {\n"
            "    switch (s) { case \"alpha\": return 1; case \"beta\": return 2;\n"
            "      case \"Aa\": case \"BB\": return 3; }\n"
            "    return 0;\n  }\n"
            "  static int colors(Color c) {\n"
            "    switch (c) { case RED: return 1; case BLUE: return 3; default: return 0; }\n  }\n"
            "  static java.util.function.Supplier<String> references() { return String::new; }\n"
            "  static Runnable printer(String s) { return () -> System.out.println(s + \"!\"); }\n"
            "  static double constants(int i) {\n"
            "    float pi = 3.14159274f; double tiny = 1e-300; double e = 2.718281828459045;\n"
            "    long low = Long.MIN_VALUE; long high = 9007199254740993L; int wideInt = -2147483648;\n"
            "    double nan = 0.0 / 0.0; double inf = 1.0 / 0.0; float negInf = -1.0f / 0.0f;\n"
            "    String odd = \"tab\\there \\\"quoted\\\" caf\\u00e9\";\n"
            "    return pi + tiny + e + low + high + wideInt + nan + inf + negInf + odd.length() + i;\n  }\n";
    return text + "}\n";
}

// The fixture's classes in the order of their names, javac's and javap's
// work made once per build tree.
struct Fixture {
    std::vector<JarClass> classes;
    std::string javap;
    std::string javacOutput;
};

const Fixture& fixture() {
    static Fixture s_fixture;
    // An empty class list means nothing was loaded yet, so after a failed compile the next call
    // tries again.
    if (!s_fixture.classes.empty()) return s_fixture;
    const std::string source = fixtureSource();
    std::string folder = sharedPeerOutput(source, {"javac", "javap"}, [&](const std::string& dir) {
        TempDir::write(dir + "/Fixture.java", source);
        ProgramResult javac = runProgram({"javac", "-d", dir, dir + "/Fixture.java"}, ProgramErrors::merged);
        // Written before the result is checked, so a failed compile still leaves its messages in
        // the folder.
        TempDir::write(dir + "/javac.txt", javac.output);
        if (!javac.ok()) return false;
        // Without -p javap would leave out private methods, among them the ones javac makes for
        // lambda bodies.
        std::vector<std::string> args{"javap", "-c", "-p"};
        for (const std::string& name : TempDir::listNames(dir))
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0) args.push_back(dir + "/" + name);
        ProgramResult javap = runProgram(args);
        TempDir::write(dir + "/javap.txt", javap.output);
        return javap.ok();
    });
    s_fixture.javacOutput = TempDir::read(folder + "/javac.txt");
    s_fixture.javap = TempDir::read(folder + "/javap.txt");
    for (const std::string& name : TempDir::listNames(folder)) {
        if (name.size() < 7 || name.compare(name.size() - 6, 6, ".class") != 0) continue;
        JarClass cls{name, name.substr(0, name.size() - 6), {}};
        std::string bytes = TempDir::read(folder + "/" + name);
        cls.bytes.assign(bytes.begin(), bytes.end());
        s_fixture.classes.push_back(std::move(cls));
    }
    return s_fixture;
}

TEST(JavacFixture, ListingAgreesWithJavapOnEveryMethod) {
    const Fixture& compiled = fixture();
    // Fixture, Call, Color and Point give at least four class files. Fewer means the compile
    // failed, and the test stops here with javac's messages instead of comparing nothing.
    ASSERT_GE(compiled.classes.size(), 4u) << compiled.javacOutput;
    listing::Agreement result = listing::compareWithJavap(compiled.classes, compiled.javap);
    // An empty fault list proves little if few methods were compared, hence the lower bound.
    EXPECT_GE(result.methods, 30);
    for (const std::string& fault : result.faults) ADD_FAILURE() << fault;
    // The fixture holds what it was written for.
    for (const char* form : {"iload_w", "istore_w", "iinc_w", "lstore_w", "dload_w", "goto_w", "invokedynamic",
                             "ldc_w", "ldc2_w", "lookupswitch", "tableswitch", "multianewarray", "monitorenter",
                             "invokeinterface", "newarray", "bipush", "sipush"})
        EXPECT_TRUE(result.mnemonics.count(form)) << form;
    // These are looked for in javap's text, to show that the constants and call sites reached the
    // class files. The last one stops at "caf", so the encoding of the accented letter does not
    // matter.
    for (const char* javapText : {":makeConcatWithConstants:(IJLjava/lang/String;C)", ":toString:(LFixture$Point;)",
                                  "// float 3.1415927f", "// double NaNd", "// long -9223372036854775808l",
                                  "newarray       boolean", "bipush        -100", "sipush        -30000",
                                  "// String tab\\there \\\"quoted\\\" caf"})
        EXPECT_NE(compiled.javap.find(javapText), std::string::npos) << javapText;
}

}  // namespace

}  // namespace JavacFixtureTestLocal
