// Java sources parsed into the model and written back by the Java formatter
// must still be Java: javac compiles the text written for the JDK's own
// ArrayList.java, for its class alone, and for small programs of the forms
// that real sources use (annotations with qualified names, member classes,
// initialised and final fields, generic casts as arguments, array creation
// with computed sizes, labelled blocks, static initialisers, throws
// clauses, one-statement bodies holding an if before an else).
#include <fstream>
#include <iterator>

#include "CaptureStream.h"
#include "CompilerRun.h"
#include "PeerCache.h"
#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ModelHelpers.h"

namespace {

const char* const kSourceArchive = "/usr/lib/jvm/openjdk-17/lib/src.zip";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string formatJava(Object* root) {
    static const bool s_registered = (registerFormaterJavaClasses(), true);
    (void)s_registered;
    SmartObject<Object> object = globalRuntime()->createObject(String("FormaterJava"));
    auto* formater = static_cast<FormaterCode*>(object.get());
    CaptureStream out;
    EXPECT_TRUE(formater->format(root, &out));
    formater->getWriter().setOutput(nullptr);
    return out.take() + langtest::str(formater->getWriter().getLine()) + "\n";
}

// A source of the java.util package compiled in place of the JDK's own.
CommandResult compileInJavaBase(const std::string& root, const std::string& source) {
    std::string folder = root + "/java/util";
    runCommand({"mkdir", "-p", folder});
    TempDir::write(folder + "/ArrayList.java", source);
    return runCommand({"javac", "-nowarn", "-Xmaxerrs", "20", "--patch-module", "java.base=" + root, "-d",
                       root + "/classes", folder + "/ArrayList.java"});
}

// The JDK's ArrayList.java, compiled as it stands first.
struct ArrayListSource {
    std::string text;
    langtest::Parsed parsed;
};

const ArrayListSource& arrayList() {
    static ArrayListSource s_source;
    if (!s_source.text.empty()) return s_source;
    TempDir unpacked;
    CommandResult unzip = runCommand({"unzip", "-q", kSourceArchive, "java.base/java/util/ArrayList.java", "-d", unpacked.path()});
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    s_source.text = readText(unpacked / "java.base/java/util/ArrayList.java");
    // As it stands it compiles: checked once per build tree; a failure
    // shows in the process that compiled, and nothing is kept then.
    sharedPeerOutput(s_source.text, {"javac"}, [](const std::string& folder) {
        CommandResult before = compileInJavaBase(folder, s_source.text);
        EXPECT_EQ(before.status, 0) << before.output;
        return before.ok();
    });
    s_source.parsed = langtest::parseFile("LineTokenizerJava", s_source.text, "ArrayList.java");
    return s_source;
}

TEST(JavaWriteBack, ArrayListCompilesAfterWriteBack) {
    const ArrayListSource& source = arrayList();
    ASSERT_FALSE(source.text.empty());
    ASSERT_TRUE(source.parsed.file);
    std::string text = formatJava(source.parsed.file);
    TempDir dir;
    CommandResult after = compileInJavaBase(dir.path(), text);
    EXPECT_EQ(after.status, 0) << after.output;
}

// What "View Formatted" of the class shows: with the file's package and
// imports before it, javac takes it.
TEST(JavaWriteBack, ArrayListClassAloneCompiles) {
    const ArrayListSource& source = arrayList();
    ASSERT_TRUE(source.parsed.file);
    std::string heading, body;
    ClassC* cls = nullptr;
    for (int i = 0; i < source.parsed.file->getChildCount(); ++i) {
        Object* child = source.parsed.file->getChild(i);
        if (ClassC* found = codemodel::asKind<ClassC>(child)) cls = found;
        else if (codemodel::asKind<StatementC>(child)) heading += formatJava(child);
    }
    ASSERT_NE(cls, nullptr);
    body = formatJava(cls);
    EXPECT_EQ(body.find("::"), std::string::npos);
    EXPECT_EQ(body.find("const "), std::string::npos);
    EXPECT_EQ(body.find("{...}"), std::string::npos);
    TempDir dir;
    CommandResult after = compileInJavaBase(dir.path(), heading + body);
    EXPECT_EQ(after.status, 0) << after.output << heading + body;
}

struct Program {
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
     "}\n"},
};

TEST(JavaWriteBack, ProgramsCompileAfterWriteBack) {
    for (const Program& program : kPrograms) {
        CommandResult before = compiledAsWritten(program.name, program.source, true);
        ASSERT_EQ(before.status, 0) << program.name << " as written:\n" << before.output;
        langtest::Parsed p = langtest::parseFile("LineTokenizerJava", program.source, program.name);
        ASSERT_TRUE(p.file) << program.name;
        std::string text = formatJava(p.file);
        TempDir dir;
        CommandResult after = compileJava(dir, program.name, text);
        EXPECT_EQ(after.status, 0) << program.name << " written back:\n" << text << "\n" << after.output;
    }
}

}  // namespace
