// Forms of javac's bytecode that the decompiler once wrote as Java javac
// refused, each a small program: javac compiles it, every class file it
// makes is decompiled, javac compiles the decompiled text with nothing
// else, and java runs both: the lines printed must be the same.
// - a local first stored in one branch of an if and read after it;
// - a local slot that two scopes reuse for values of different types
//   (int and boolean, byte and int, char and short, StringBuilder and
//   String).
// A package-info class file is written as its package declaration.
// An enum whose constants have bodies of their own is made by classes of
// their own, which the decompiler writes apart: the enum's text declares
// neither values() nor valueOf(String), which javac makes again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "DecompilerSupport.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"

using namespace decompiler;

namespace {

struct Fixture {
    const char* name;    // the class with main, in the package fx
    const char* source;  // its source, fx/<name>.java
};

const Fixture kFixtures[] = {
    {"Branches", R"(package fx;

public class Branches {
  static int count;

  static void note(int a, String s) {
    if (a > 0) count += a;
    else {
      int n = s.length();
      count += n * 2;
    }
  }

  static String label(int a, String s) {
    String r;
    if (a > 10) r = "big";
    else if (a > 5) {
      StringBuilder b = new StringBuilder("mid");
      b.append(a);
      r = b.toString();
    } else {
      String t = "small" + a + s;
      r = t.trim();
    }
    return r;
  }

  static int steps(int a) {
    int n = 0;
    if (a % 2 == 0) n = a / 2;
    else {
      int third = a / 3;
      if (third > 2) n = third * 7;
      else n = -a;
    }
    return n;
  }

  public static void main(String[] args) {
    note(3, "abc");
    note(-1, "abcd");
    System.out.println(count + " " + label(12, "") + " " + label(7, "") + " " + label(1, " x ") + " " + steps(8) + " " + steps(9) + " " + steps(7));
  }
}
)"},
    {"ReusedSlots", R"(package fx;

public class ReusedSlots {
  static int took;

  static void flag(boolean b) { if (b) took++; }
  static void small(byte b) { took += b; }
  static void letter(char c) { took += c; }

  static int mixed(int n) {
    {
      boolean b = n > 3;
      flag(b);
    }
    {
      int i = n * 2;
      n += i;
    }
    {
      byte k = (byte) n;
      small(k);
    }
    {
      char c = (char) ('a' + (n & 15));
      letter(c);
    }
    {
      short s = (short) (n * 3);
      n -= s / 2;
    }
    return n + took;
  }

  static boolean both(int a, int b) {
    boolean first;
    {
      int d = a - b;
      first = d > 0;
    }
    {
      boolean second = b > 2;
      flag(second);
      return first && second;
    }
  }

  public static void main(String[] args) {
    System.out.println(mixed(5) + " " + mixed(-7) + " " + both(3, 1) + " " + both(1, 3) + " " + took);
  }
}
)"},
};

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> classFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : TempDir::listNames(folder))
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0) names.push_back(name);
    return names;
}

class DecompiledForms : public testing::TestWithParam<Fixture> {};

TEST_P(DecompiledForms, CompileAndPrintWhatTheOriginalPrints) {
    const Fixture& fixture = GetParam();
    const std::string name = fixture.name;
    const std::string original = sharedPeerOutput(name + "\n" + fixture.source, {"javac", "java"},
                                                  [&](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/" + name + ".java", fixture.source);
        ProgramResult javac = runProgram({"javac", "--release", "8", "-nowarn", "-d", folder + "/classes",
                                          folder + "/src/fx/" + name + ".java"},
                                         ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        if (!javac.ok()) return false;
        ProgramResult java = runProgram({"java", "-cp", folder + "/classes", "fx." + name});
        EXPECT_TRUE(java.ok()) << java.output;
        TempDir::write(folder + "/expected.txt", java.output);
        return java.ok();
    });
    const std::vector<std::string> names = classFiles(original + "/classes/fx");
    ASSERT_FALSE(names.empty());
    TempDir again;
    runProgram({"mkdir", "-p", again / "src/fx"});
    std::vector<std::string> javac{"javac", "--release", "8", "-nowarn", "-encoding", "ISO-8859-1", "-d",
                                   again / "classes"};
    std::string texts;
    for (const std::string& file : names) {
        SmartObject<ObjectFileC> model = readModel(readBytes(original + "/classes/fx/" + file));
        ASSERT_TRUE(model) << file;
        const std::string text = formatJava(model.get());
        const std::string path = again / ("src/fx/" + file.substr(0, file.size() - 6) + ".java");
        TempDir::write(path, text);
        javac.push_back(path);
        texts += "----- " + file + "\n" + text;
    }
    ProgramResult compiled = runProgram(javac, ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output << "\n" << texts;
    ProgramResult java = runProgram({"java", "-cp", again / "classes", "fx." + name});
    ASSERT_TRUE(java.ok()) << java.output;
    EXPECT_EQ(java.output, TempDir::read(original + "/expected.txt")) << texts;
}

// javac's classes of an enum whose constants have bodies, and of one where
// only some have.
constexpr const char* kOperations = R"(package fx;

public class Operations {
  enum Op {
    PLUS("+") {
      int apply(int a, int b) { return a + b; }
    },
    TIMES("*") {
      int apply(int a, int b) { return a * b; }
    };

    final String sign;

    Op(String sign) { this.sign = sign; }

    abstract int apply(int a, int b);
  }

  enum Level {
    LOW, HIGH {
      String describe() { return "high!"; }
    };

    String describe() { return name().toLowerCase(); }
  }
}
)";

TEST(DecompiledForms, EnumWithConstantBodiesDeclaresNoValuesOrValueOf) {
    const std::string original = sharedPeerOutput(std::string("enum bodies\n") + kOperations, {"javac"},
                                                  [&](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/Operations.java", kOperations);
        ProgramResult javac = runProgram({"javac", "--release", "8", "-nowarn", "-d", folder + "/classes",
                                          folder + "/src/fx/Operations.java"},
                                         ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        return javac.ok();
    });
    TempDir again;
    runProgram({"mkdir", "-p", again / "src/fx"});
    // The enums alone, against javac's own classes of the rest.
    std::vector<std::string> javac{"javac", "--release", "8", "-nowarn", "-encoding", "ISO-8859-1", "-cp",
                                   original + "/classes", "-d", again / "classes"};
    std::string texts;
    for (const std::string name : {"Operations$Op", "Operations$Level"}) {
        SmartObject<ObjectFileC> model = readModel(readBytes(original + "/classes/fx/" + name + ".class"));
        ASSERT_TRUE(model) << name;
        const std::string text = formatJava(model.get());
        EXPECT_EQ(text.find(" values()"), std::string::npos) << text;
        EXPECT_EQ(text.find(" valueOf("), std::string::npos) << text;
        EXPECT_EQ(text.find("[] $values()"), std::string::npos) << text;
        EXPECT_NE(text.find("enum "), std::string::npos) << text;
        const std::string path = again / ("src/fx/" + name + ".java");
        TempDir::write(path, text);
        javac.push_back(path);
        texts += "----- " + name + "\n" + text;
    }
    ProgramResult compiled = runProgram(javac, ProgramErrors::merged);
    EXPECT_EQ(compiled.output.find("already defined"), std::string::npos) << compiled.output << "\n" << texts;
}

// A package's class file, package-info, is what its package declaration
// compiles to: written as that declaration alone, javac takes it back.
TEST(DecompiledForms, PackageInfoIsThePackageDeclaration) {
    constexpr const char* kPackageInfo = "/** The fixtures. */\n@Deprecated\npackage fx;\n";
    const std::string original = sharedPeerOutput(std::string("package-info\n") + kPackageInfo, {"javac"},
                                                  [&](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/package-info.java", kPackageInfo);
        ProgramResult javac = runProgram({"javac", "--release", "8", "-nowarn", "-Xpkginfo:always", "-d",
                                          folder + "/classes", folder + "/src/fx/package-info.java"},
                                         ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        return javac.ok();
    });
    SmartObject<ObjectFileC> model = readModel(readBytes(original + "/classes/fx/package-info.class"));
    ASSERT_TRUE(model);
    const std::string text = formatJava(model.get());
    EXPECT_NE(text.find("package fx;"), std::string::npos) << text;
    EXPECT_EQ(text.find("package-info"), std::string::npos) << text;
    TempDir again;
    runProgram({"mkdir", "-p", again / "src/fx"});
    TempDir::write(again / "src/fx/package-info.java", text);
    ProgramResult compiled = runProgram({"javac", "--release", "8", "-nowarn", "-Xpkginfo:always", "-d",
                                         again / "classes", again / "src/fx/package-info.java"},
                                        ProgramErrors::merged);
    EXPECT_TRUE(compiled.ok()) << compiled.output << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecompiledForms, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
