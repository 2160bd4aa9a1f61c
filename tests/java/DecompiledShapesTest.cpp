// The shapes of classes that javac writes beside what the source says:
// bridges, the stores of a nested class's outer object and captured values
// before its base constructor, an interface's class initialiser, enums with
// constructor arguments, a string literal with a backslash as a call's
// object, and classes of one short name from two packages. javac compiles
// the fixture, every class file of it is decompiled, javac compiles the
// decompiled text with nothing else, and java runs both: the lines printed
// must be the same.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "DecompilerSupport.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace DecompiledShapesTestLocal {

using namespace decompiler;

namespace {

// fx/Date.java: a class with the short name of a class it extends.
constexpr const char* kDate = R"(package fx;

public class Date extends java.util.Date {
  public Date(long time) { super(time); }
  public String day() { return "day" + (getTime() / 86400000L); }
}
)";

// fx/Shapes.java; main prints one line per shape.
constexpr const char* kShapes = R"(package fx;

import java.util.function.Supplier;

public class Shapes {
  interface Named {
    String ROLE = Shapes.class.getName().toUpperCase();
    int SIZE = ROLE.length() * 2;
    String name();
  }

  enum Size {
    SMALL(1, "s"), LARGE(10, "l"), NONE(0, null);
    final int weight;
    final String tag;
    Size(int weight, String tag) { this.weight = weight; this.tag = tag; }
    int twice() { return weight * 2; }
  }

  enum Plain { A, B }

  static class Box implements Comparable<Box>, Supplier<String> {
    final int v;
    Box(int v) { this.v = v; }
    public int compareTo(Box o) { return v - o.v; }
    public String get() { return "box" + v; }
  }

  static class Builder {
    int n;
    Builder add(int k) { n += k; return this; }
  }

  static class CountingBuilder extends Builder {
    CountingBuilder add(int k) { n += 2 * k; return this; }
  }

  class Inner {
    final int extra;
    Inner(int extra) { this.extra = extra; }
    int read() { return base + extra; }
  }

  int base = 41;

  static boolean glob(char c) { return "\\*?[{".indexOf(c) != -1; }

  static int both(java.awt.List awt, java.util.List<String> util) { return util.size(); }

  Supplier<String> captured(final String prefix, final int count) {
    return new Supplier<String>() {
      public String get() { return prefix + count + base; }
    };
  }

  public static void main(String[] args) {
    Shapes s = new Shapes();
    System.out.println("named=" + Named.ROLE + " " + Named.SIZE);
    System.out.println("enum=" + Size.LARGE.twice() + " " + Size.SMALL.tag + " " + Size.valueOf("NONE").ordinal()
                       + " " + Size.values().length + " " + Plain.B.name() + " " + Plain.valueOf("A").ordinal());
    Box one = new Box(1), two = new Box(2);
    Comparable<Box> raw = one;
    Supplier<String> supplier = two;
    System.out.println("bridge=" + raw.compareTo(two) + " " + supplier.get() + " " + one.get());
    Builder builder = new CountingBuilder();
    System.out.println("covariant=" + builder.add(3).add(1).n);
    System.out.println("inner=" + s.new Inner(2).read() + " " + s.captured("p", 7).get());
    System.out.println("glob=" + glob('*') + " " + glob('\\') + " " + glob('a'));
    System.out.println("clash=" + both(null, java.util.Arrays.asList("a", "b")) + " " + new Date(172800000L).day());
  }
}
)";

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The class files javac wrote into the package folder, by name.
std::vector<std::string> classFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : TempDir::listNames(folder))
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0) names.push_back(name);
    return names;
}

TEST(DecompiledShapes, DecompiledFixtureCompilesAndPrintsWhatTheOriginalPrints) {
    const std::string original = sharedPeerOutput(std::string(kDate) + kShapes, {"javac", "java"},
                                                  [](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/Date.java", kDate);
        TempDir::write(folder + "/src/fx/Shapes.java", kShapes);
        ProgramResult javac = runProgram({"javac", "--release", "8", "-nowarn", "-d", folder + "/classes",
                                          folder + "/src/fx/Date.java", folder + "/src/fx/Shapes.java"},
                                         ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        if (!javac.ok()) return false;
        ProgramResult java = runProgram({"java", "-cp", folder + "/classes", "fx.Shapes"});
        EXPECT_TRUE(java.ok()) << java.output;
        TempDir::write(folder + "/expected.txt", java.output);
        return java.ok();
    });
    const std::vector<std::string> names = classFiles(original + "/classes/fx");
    ASSERT_GE(names.size(), 10u);
    TempDir again;
    runProgram({"mkdir", "-p", again / "src/fx"});
    std::vector<std::string> javac{"javac", "--release", "8", "-nowarn", "-encoding", "ISO-8859-1", "-d",
                                   again / "classes"};
    std::string texts;
    for (const std::string& name : names) {
        SmartObject<ObjectFileC> file = readModel(readBytes(original + "/classes/fx/" + name));
        ASSERT_TRUE(file) << name;
        const std::string text = formatJava(file.get());
        const std::string path = again / ("src/fx/" + name.substr(0, name.size() - 6) + ".java");
        TempDir::write(path, text);
        javac.push_back(path);
        texts += "----- " + name + "\n" + text;
    }
    ProgramResult compiled = runProgram(javac, ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output << "\n" << texts;
    ProgramResult java = runProgram({"java", "-cp", again / "classes", "fx.Shapes"});
    ASSERT_TRUE(java.ok()) << java.output;
    EXPECT_EQ(java.output, TempDir::read(original + "/expected.txt"));
    // What the compiler makes again is not written beside what it comes from.
    EXPECT_EQ(texts.find("$VALUES"), std::string::npos);
    EXPECT_EQ(texts.find("extends Enum"), std::string::npos);
    EXPECT_EQ(texts.find("static\n\t{"), std::string::npos) << "an interface or enum initialiser block";
}

}  // namespace

}  // namespace DecompiledShapesTestLocal
