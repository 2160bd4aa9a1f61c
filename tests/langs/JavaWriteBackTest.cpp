// Java sources parsed into the model and written back by the Java formatter
// must still be Java: javac compiles the text written for the JDK's own
// ArrayList.java, for its class alone, and for small programs of the forms
// that real sources use (annotations with qualified names, member classes,
// initialised and final fields, generic casts as arguments, array creation
// with computed sizes, labelled blocks, static initialisers, throws
// clauses, one-statement bodies holding an if before an else). A program
// of for-each loops, lambdas, method references and package-private,
// doc-commented members keeps each member's access (javap reads the same
// members from both classes), order and comment; expressions of mixed
// precedence compute what they computed.
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "CaptureStream.h"
#include "CompilerRun.h"
#include "PeerCache.h"
#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ModelHelpers.h"
#include "WriteBackSupport.h"

namespace JavaWriteBackTestLocal {

namespace {

// Entries in this archive start with their module, hence "java.base/" before the package path
// where it is unpacked. The source taken from it is compiled as part of the java.base of whichever
// javac runs, so the two have to fit each other.
const char* const kSourceArchive = "/usr/lib/jvm/openjdk-17/lib/src.zip";

// Binary, so that line ends reach the parser as they are in the file. A file that cannot be opened
// gives an empty string, not an error; the test of the whole file asserts that the text is not
// empty.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes any node of the model, not only a file: the class-alone test passes single statements and
// a class. Each call makes a new formatter, so nothing carries over from one text to the next.
std::string formatJava(Object* root) {
    // The comma expression makes the registration part of a static's initialisation, so it runs
    // once, at the first call, and before createObject asks for the class by its name.
    static const bool s_registered = (registerFormaterJavaClasses(), true);
    (void)s_registered;
    // The formatter pointer below is only a typed view of this object, which therefore has to stay
    // in scope until the text is complete.
    SmartObject<Object> object = globalRuntime()->createObject(String("FormaterJava"));
    // The cast is not checked at run time: it relies on the class registered as "FormaterJava"
    // deriving from FormaterCode.
    auto* formater = static_cast<FormaterCode*>(object.get());
    CaptureStream out;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string does not allow. The text written so far is still returned after a failure.
    EXPECT_TRUE(formater->format(root, &out));
    // The stream is declared after the object and so destroyed before it. Taking it from the
    // writer here keeps the formatter from holding a pointer to a stream that is gone.
    formater->getWriter().setOutput(nullptr);
    // The stream has only what the writer passed on; the line still being built is fetched from
    // the writer and closed with a newline. Without it the end of the text would be missing.
    return out.take() + langtest::str(formater->getWriter().getLine()) + "\n";
}

// A source of the java.util package compiled in place of the JDK's own.
CommandResult compileInJavaBase(const std::string& root, const std::string& source) {
    // The folders below root repeat the package java.util, and root itself is what the module
    // patch names.
    std::string folder = root + "/java/util";
    // With -p both levels are made in one call, and levels already there are no error.
    runCommand({"mkdir", "-p", folder});
    TempDir::write(folder + "/ArrayList.java", source);
    // The patch makes javac treat the file as part of java.base. Compiled as ordinary code it
    // would be refused, since java.util belongs to that module, and it could not reach the
    // module's internal packages. The classes go below root, so the JDK itself is not touched.
    return runCommand({"javac", "-nowarn", "-Xmaxerrs", "20", "--patch-module", "java.base=" + root, "-d",
                       root + "/classes", folder + "/ArrayList.java"});
}

// The JDK's ArrayList.java, compiled as it stands first.
struct ArrayListSource {
    // Also the mark that loading is done: arrayList() loads when it is empty.
    std::string text;
    // Kept beside the text so that both ArrayList tests format the same parse; the nodes they walk
    // are reached through its file.
    langtest::Parsed parsed;
};

// Unpacks, checks and parses on the first call and returns the same object afterwards. If
// unpacking fails, the text stays empty, the failure is reported, and the next call tries again.
const ArrayListSource& arrayList() {
    static ArrayListSource s_source;
    if (!s_source.text.empty()) return s_source;
    TempDir unpacked;
    // Names the one entry wanted, so the rest of the archive stays packed. The entry keeps its
    // path below the temporary folder, which is removed once the text has been read.
    CommandResult unzip = runCommand({"unzip", "-q", kSourceArchive, "java.base/java/util/ArrayList.java", "-d", unpacked.path()});
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    s_source.text = readText(unpacked / "java.base/java/util/ArrayList.java");
    // As it stands it compiles: checked once per build tree; a failure
    // shows in the process that compiled, and nothing is kept then.
    sharedPeerOutput(s_source.text, {"javac"}, [](const std::string& folder) {
        // The lambda captures nothing: s_source is a static local and can be used without it. The
        // text must be filled in before this point, as it is the key as well as the source.
        CommandResult before = compileInJavaBase(folder, s_source.text);
        EXPECT_EQ(before.status, 0) << before.output;
        return before.ok();
    });
    // The text is parsed after the check by javac, so a failure of the source itself is reported
    // ahead of failures in what the parser made of it.
    s_source.parsed = langtest::parseFile("LineTokenizerJava", s_source.text, "ArrayList.java");
    return s_source;
}

TEST(JavaWriteBack, ArrayListCompilesAfterWriteBack) {
    const ArrayListSource& source = arrayList();
    ASSERT_FALSE(source.text.empty());
    // Fatal, because the file is used as a pointer in the next line; a parse without a file would
    // crash the test instead of failing it.
    ASSERT_TRUE(source.parsed.file);
    std::string text = formatJava(source.parsed.file);
    // A new folder holds only the written text and its classes, apart from those of the JDK's own
    // source.
    TempDir dir;
    CommandResult after = compileInJavaBase(dir.path(), text);
    EXPECT_EQ(after.status, 0) << after.output;
}

// What "View Formatted" of the class shows: with the file's package and
// imports before it, javac takes it.
TEST(JavaWriteBack, ArrayListClassAloneCompiles) {
    const ArrayListSource& source = arrayList();
    ASSERT_TRUE(source.parsed.file);
    // Package and imports are collected in heading and the class in body, so that the checks for
    // foreign spellings look at the class alone.
    std::string heading, body;
    ClassC* cls = nullptr;
    for (int i = 0; i < source.parsed.file->getChildCount(); ++i) {
        Object* child = source.parsed.file->getChild(i);
        // A later class would replace an earlier one, so this counts on a single top-level class.
        // Statements at this level become the heading in their order; children of other kinds,
        // being no part of what the class needs to compile, are left out.
        if (ClassC* found = codemodel::asKind<ClassC>(child)) cls = found;
        else if (codemodel::asKind<StatementC>(child)) heading += formatJava(child);
    }
    // Ends the test when the parser found no class at the top level, before a null node would be
    // formatted.
    ASSERT_NE(cls, nullptr);
    body = formatJava(cls);
    // Spellings of C++ that must not reach Java text: "::" between scopes, "const " before a type,
    // and below them a body shortened to "{...}". Looking for them directly gives a plainer
    // failure than javac's messages would.
    EXPECT_EQ(body.find("::"), std::string::npos);
    EXPECT_EQ(body.find("const "), std::string::npos);
    EXPECT_EQ(body.find("{...}"), std::string::npos);
    TempDir dir;
    // The order matters: Java wants the package first, then the imports, then the class.
    CommandResult after = compileInJavaBase(dir.path(), heading + body);
    EXPECT_EQ(after.status, 0) << after.output << heading + body;
}

struct Program {
    // A file name with its ".java", unlike a form's bare class name. The part before the dot must
    // be the public class in the source, or javac refuses the file.
    const char* name;
    const char* source;
};

// Each compiles as it stands; the test checks that first.
const Program kPrograms[] = {
    {"Members.java",
     "import java.util.List;\n"
     "public class Members<E> {\n"
     "  @java.lang.Deprecated\n  private static final long ID = 8683452581122892189L;\n"
     "  private static final Object[] EMPTY = {};\n  private final int base;\n"
     "  static int made;\n  static { made = 1; }\n"
     "  private static class Inner<E> { final E item; Inner(E item) { this.item = item; } }\n"
     "  @Override\n  public int hashCode() { return base; }\n"
     "  public Members(final int base) { this.base = base; }\n"
     "  Object wrap(E e) { return new Inner<>(e); }\n"
     "  static boolean same(Object o, Object p) {\n"
     "    return o instanceof List ? equalLists((List<?>) o, (List<?>) p) : (o == p);\n  }\n"
     "  static boolean equalLists(List<?> a, List<?> b) { return a.size() == b.size(); }\n"
     "  long[] bits(int n) { return new long[((n - 1) >> 6) + 1]; }\n"
     "  Object[] grown(int n) { return new Object[Math.max(n, EMPTY.length)]; }\n"
     "  void read(java.io.InputStream in) throws java.io.IOException, InterruptedException {\n"
     "    in.read(); Thread.sleep(0);\n  }\n"
     "}\n"},
    {"Flow.java",
     "public class Flow {\n"
     "  static int find(Object o, Object[] es) {\n"
     "    int i = 0;\n"
     "    found: {\n"
     "      if (o == null) {\n        for (; i < es.length; i++) if (es[i] == null) break found;\n"
     "      } else {\n        for (; i < es.length; i++) if (o.equals(es[i])) break found;\n      }\n"
     "      return -1;\n    }\n"
     "    return i;\n  }\n"
     "  static int index(Object o, Object[] es) {\n"
     "    if (o == null) {\n      for (int i = 0; i < es.length; i++) if (es[i] == null) return i;\n"
     "    } else {\n      for (int i = 0; i < es.length; i++) if (o.equals(es[i])) return i;\n    }\n"
     "    return -1;\n  }\n"
     "  static int labelled(Object[] es, Object[] current) {\n"
     "    int i = 0;\n"
     "    if (es != current) scan: {\n"
     "      for (; i < es.length; i++) if (es[i] == null) break scan;\n"
     "      return -1;\n    }\n"
     "    return i;\n  }\n"
     "}\n"},
    {"Forms.java",
     "import java.lang.annotation.*;\n"
     "public class Forms {\n"
     "  @Retention(RetentionPolicy.RUNTIME)\n"
     "  public @interface Since { String value() default \"\"; boolean removed() default false; }\n"
     "  @Since\n  public interface Chars { public default int count() { return 1; } int size(); }\n"
     "  @Target(ElementType.TYPE_USE) @interface Stable {}\n"
     "  private static @Stable int allowed;\n"
     "  private static volatile @Stable String text;\n"
     "  public enum Mode { A, B }\n"
     "  public final native int hash();\n"
     "  static <T extends Throwable> void rethrow(Throwable t) throws T { throw (T) t; }\n"
     "  static final int BIT = 1;\n"
     "  static void report(int s) { Forms.<RuntimeException>rethrow((s & BIT) != 0 ? new Error() : null); }\n"
     "  static int pick(int k) {\n"
     "    switch (k) {\n"
     "      case 1: return 1;\n"
     "      default:\n"
     "        try { return Integer.parseInt(\"2\"); } catch (NumberFormatException e) { return 3; }\n"
     "    }\n"
     "  }\n"
     "}\n"},
};

// All programs run in one test. An ASSERT ends it at once, as the program itself or its parse is
// then unusable; the last EXPECT lets the remaining programs be tried after one that was written
// back wrongly.
TEST(JavaWriteBack, ProgramsCompileAfterWriteBack) {
    for (const Program& program : kPrograms) {
        // Shows that javac takes the source before the formatter is judged, so that a failure
        // further down can be put down to the written text.
        CommandResult before = compiledAsWritten(program.name, program.source, true);
        ASSERT_EQ(before.status, 0) << program.name << " as written:\n" << before.output;
        langtest::Parsed p = langtest::parseFile("LineTokenizerJava", program.source, program.name);
        ASSERT_TRUE(p.file) << program.name;
        std::string text = formatJava(p.file);
        TempDir dir;
        // Compiled in an empty folder, where no class made from the original source could stand in
        // for one missing from the written text.
        CommandResult after = compileJava(dir, program.name, text);
        EXPECT_EQ(after.status, 0) << program.name << " written back:\n" << text << "\n" << after.output;
    }
}

// The test reads the line before each declaration as its comment, so every member here has a doc
// comment of exactly one line directly above it. A member added here should also be added to the
// list of names in the test.
const char* const kCounter =
    "import java.util.ArrayList;\n"
    "import java.util.List;\n"
    "import java.util.function.Supplier;\n"
    "\n"
    "/** Counts names and reports them. */\n"
    "public class Counter {\n"
    "    /** The names counted so far. */\n"
    "    private final List<String> names = new ArrayList<>();\n"
    "\n"
    "    /** Prints a greeting. */\n"
    "    void greet() {\n"
    "        Runnable hello = () -> System.out.println(\"hello\");\n"
    "        hello.run();\n"
    "    }\n"
    "\n"
    "    /** How many names start with the prefix. */\n"
    "    int count(String prefix) {\n"
    "        int n = 0;\n"
    "        for (String name : names) {\n"
    "            if (name.startsWith(prefix)) n++;\n"
    "        }\n"
    "        return n;\n"
    "    }\n"
    "\n"
    "    /** Prints every name. */\n"
    "    protected void printAll() {\n"
    "        names.forEach(System.out::println);\n"
    "    }\n"
    "\n"
    "    /** Supplies the count of all names. */\n"
    "    static Supplier<Integer> total = () -> 0;\n"
    "\n"
    "    /** No names at first. */\n"
    "    static final String[] NONE = {};\n"
    "\n"
    "    /** Adds the names. */\n"
    "    public void add(String... more) {\n"
    "        for (String name : more) names.add(name);\n"
    "    }\n"
    "\n"
    "    /** The lengths of the names, shortest first. */\n"
    "    private int[] lengths() {\n"
    "        return names.stream().mapToInt(String::length).sorted().toArray();\n"
    "    }\n"
    "}\n";

// The class's members as javap reads them from the compiled class: name,
// access, static, final and type of each.
std::string membersOf(const std::string& source) {
    // The first words of the key keep this result apart from others made for the same source.
    // Without -c, javap prints declarations only, so bodies may be laid out or compiled
    // differently without a difference here.
    std::string folder = sharedPeerOutput("Counter members\n" + source, {"javac", "javap"}, [&](const std::string& dir) {
        TempDir::write(dir + "/Counter.java", source);
        CommandResult built = runCommand({"javac", "-nowarn", "-d", dir, dir + "/Counter.java"});
        EXPECT_EQ(built.status, 0) << built.output << source;
        // False says that there is no result to keep; the expectation above has already reported
        // javac's messages.
        if (!built.ok()) return false;
        CommandResult listed = runCommand({"javap", "-p", "-cp", dir, "Counter"});
        TempDir::write(dir + "/members", listed.output);
        return listed.ok();
    });
    return writeback::readFile(folder + "/members");
}

struct Declared {
    std::string comment;  // the doc comment on the line before
    // An index into the lines left after blank ones are dropped, not a line number of the file. It
    // serves only to put the members in order.
    int line;
};

// Each member name's declaring line and the comment right before it.
std::vector<std::pair<std::string, Declared>> declarations(const std::string& text, const std::vector<std::string>& names) {
    // Indentation, line ends and blank lines are taken off first, so that the source and the
    // written text can be compared whatever their layout.
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // For a line of blanks only, the search gives npos and erase then clears the whole line,
        // which the next test drops.
        line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty()) lines.push_back(line);
    }
    std::vector<std::pair<std::string, Declared>> found;
    for (const std::string& name : names) {
        // The name must be followed by "(", "=" or ";", with neither "(" nor "=" before it. So
        // "private final List<String> names = ..." declares names, while "for (String name :
        // names) {" does not, for the "(" before it, nor does "names.forEach(...)", for the dot
        // after it.
        std::regex declaring("^[^(=]*\\b" + name + "\\s*(\\(|=|;)");
        // Starts at 1 so that a line before always exists. A line such as "return total;" would
        // fit the pattern too, hence the extra test for "return".
        for (size_t i = 1; i < lines.size(); ++i)
            if (std::regex_search(lines[i], declaring) && lines[i].rfind("return", 0) != 0) {
                // The first fitting line counts and the search stops there. A name without one is
                // left out, which the caller notices by the size of the result.
                found.push_back({name, Declared{lines[i - 1], static_cast<int>(i)}});
                break;
            }
    }
    // Turns the order of names asked for into the order of the text, so that entry i of two
    // results can be compared directly.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second.line < b.second.line; });
    return found;
}

TEST(JavaWriteBack, MembersKeepTheirAccessOrderAndComments) {
    CommandResult before = compiledAsWritten("Counter.java", kCounter, true);
    ASSERT_EQ(before.status, 0) << before.output;
    langtest::Parsed p = langtest::parseFile("LineTokenizerJava", kCounter, "Counter.java");
    ASSERT_TRUE(p.file);
    std::string text = formatJava(p.file);
    TempDir dir;
    CommandResult after = compileJava(dir, "Counter.java", text);
    ASSERT_EQ(after.status, 0) << text << "\n" << after.output;
    // Package-private stays package-private, nothing becomes public.
    EXPECT_EQ(membersOf(text), membersOf(kCounter)) << text;
    // The order of this list does not matter, as declarations() sorts by line; only the names and
    // their number do.
    const std::vector<std::string> names = {"names", "greet", "count", "printAll", "total", "NONE", "add", "lengths"};
    auto written = declarations(text, names);
    auto read = declarations(kCounter, names);
    // Both sizes are asserted before the loop, which uses one index for both results and would
    // otherwise run past the shorter one.
    ASSERT_EQ(written.size(), names.size()) << text;
    ASSERT_EQ(read.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // A member that moved shows as two different names at the same place, and the comparison
        // of comments then belongs to different members as well.
        EXPECT_EQ(written[i].first, read[i].first) << "member " << i << " of\n" << text;
        EXPECT_EQ(written[i].second.comment, read[i].second.comment) << written[i].first << " in\n" << text;
    }
}

// Operators of mixed precedence, assignments, conditionals and casts: the
// program written back prints what the program prints.
const char* const kExpressions =
    "public class Mixed {\n"
    "  public static void main(String[] args) {\n"
    "    int a = 7, b = 3, c = 2; boolean p = true, q = false;\n"
    "    System.out.println(a - b - c);\n"
    "    System.out.println(a + b * c - a / b);\n"
    "    System.out.println(a << b + c);\n"
    "    System.out.println(a & b | c ^ a);\n"
    "    System.out.println(!p && a < b == (b > c) || q);\n"
    "    System.out.println(p ? a : q ? b : c);\n"
    "    System.out.println(q ? a : b + 1);\n"
    "    int[] arr = {1, 2, 3};\n"
    "    System.out.println(-arr[1] * b + c++ - --a);\n"
    "    System.out.println((double) a / b + (int) 2.9 * c);\n"
    "    a += b -= c *= 2;\n"
    "    System.out.println(a + \" \" + b + \" \" + c);\n"
    "    System.out.println(a > b ? \"more\" : \"less\");\n"
    "    int n = 5;\n"
    "    System.out.println((n) + 1000_000_000);\n"
    "    System.out.println((n) - 1 + (int) -2.5);\n"
    "    System.out.println(0200 + \" \" + 0x1.fffffffffffffP+1023 + \" \" + 0.3333333333333333 + \" \" + -0.0 + \" \" + 0x1.8p-3);\n"
    "    Object o = new byte[] {4, 5};\n"
    "    if (o instanceof byte[] bytes) System.out.println(bytes.length);\n"
    "    cells()[0] = 8;\n"
    "    System.out.println(cells[0]);\n"
    "    synchronized (LOCK) { count++; }\n"
    "    if (count < 0) count = 0; else try { count += Integer.parseInt(\"x\"); } catch (NumberFormatException e) { count += 100; }\n"
    "    System.out.println(count);\n"
    "    System.out.print(\"\"\"\n"
    "        one\n"
    "\n"
    "          two\n"
    "        \"\"\");\n"
    "  }\n"
    "  static final Object LOCK = new Object();\n"
    "  static int count;\n"
    "  static int[] cells = {0};\n"
    "  static int[] cells() { return cells; }\n"
    "}\n";

// Compiles and runs in a folder of its own. An empty string stands for a source that does not
// compile; when the program starts but fails, the status is reported and what it printed is still
// returned.
std::string runJava(const std::string& source) {
    TempDir dir;
    CommandResult built = compileJava(dir, "Mixed.java", source);
    EXPECT_EQ(built.status, 0) << source << built.output;
    if (!built.ok()) return std::string();
    CommandResult run = runCommand({"java", "-cp", dir.path(), "Mixed"});
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// Compiling is not enough here, as a regrouped expression compiles as well: with a 7, b 3 and c 2,
// a - b - c prints 2 while a - (b - c) would print 6, and a << b + c prints 224 while (a << b) + c
// would print 58.
TEST(JavaWriteBack, ExpressionsComputeAlikeAfterWriteBack) {
    // Only the output of the original program is shared; the written program is compiled and run
    // each time.
    std::string folder = sharedPeerOutput(std::string("Mixed output\n") + kExpressions, {"javac", "java"}, [](const std::string& dir) {
        std::string output = runJava(kExpressions);
        TempDir::write(dir + "/output", output);
        // The program always prints something, so empty output means that it failed and is not to
        // be kept.
        return !output.empty();
    });
    std::string expected = writeback::readFile(folder + "/output");
    // Without this, a failure to run on both sides would compare two empty strings and look like
    // agreement.
    ASSERT_FALSE(expected.empty());
    langtest::Parsed p = langtest::parseFile("LineTokenizerJava", kExpressions, "Mixed.java");
    ASSERT_TRUE(p.file);
    EXPECT_EQ(runJava(formatJava(p.file)), expected);
}

}  // namespace

}  // namespace JavaWriteBackTestLocal
