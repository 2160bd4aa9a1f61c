// Small real programs parsed into the model and written back by the
// formatter of their language must still be accepted by the compilers:
// g++ checks the C++ text, javac compiles the Java text.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "ArchiveBytes.h"
#include "CaptureStream.h"
#include "CompilerRun.h"
#include "ParserTestSupport.h"
#include "TokenStream.h"
#include "WriteBackSupport.h"
#include "archive/Archive.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"

namespace ParserCRoundTripTestLocal {

namespace {

std::string formatFile(const char* formaterClass, Object* root) {
    static const bool s_registered = (registerFormaterCppClasses(), registerFormaterJavaClasses(), true);
    (void)s_registered;
    SmartObject<Object> object = globalRuntime()->createObject(String(formaterClass));
    auto* formater = static_cast<FormaterCode*>(object.get());
    CaptureStream out;
    EXPECT_TRUE(formater->format(root, &out));
    formater->getWriter().setOutput(nullptr);
    return out.take() + langtest::str(formater->getWriter().getLine()) + "\n";
}

struct Program {
    const char* name;
    const char* source;
};

// Each compiles as it stands; the test checks that first.
const Program kCppPrograms[] = {
    {"arith.cpp",
     "int add(int a, int b) { return a + b * 2 - (a - b); }\n"
     "int main() { int x = 3, y; y = add(x, 4); if (x > y) { y = -5; } else y = x; return y; }\n"},
    {"loops.cpp",
     "int sum(int n) {\n  int total = 0;\n  for (int i = 0; i < n; i++) total += i;\n  while (n > 0) { n--; }\n"
     "  do { total = total - 1; } while (total > 100);\n  return total;\n}\n"},
    {"switch.cpp",
     "int pick(int k) {\n  int r = 0;\n  switch (k) {\n  case 1: r = 10; break;\n  case 2: r = 20; break;\n"
     "  default: r = 0;\n  }\n  return r;\n}\n"},
    {"pointers.cpp",
     "struct Node { int value; Node *next; };\n"
     "int length(Node *p) { int n = 0; while (p) { n = n + 1; p = p->next; } return n; }\n"
     "int first(Node *p) { return p ? p->value : 0; }\n"},
    {"classes.cpp",
     "class Counter {\npublic:\n  Counter() : m_count(0) {}\n  void add(int n) { m_count += n; }\n"
     "  int get() { return m_count; }\nprivate:\n  int m_count;\n};\n"
     "int use() { Counter c; c.add(2); return c.get(); }\n"},
    {"enums.cpp",
     "enum Color { Red = 1, Green, Blue = Red + 2 };\nenum Mask { Low = Green << 1, High = Low | Blue };\ntypedef enum tagShape { Round, Square } Shape;\n"
     "int value(Color c, Shape s) { if (c == Green) return 1; return s == Square ? 2 : 0; }\n"},
    {"casts.cpp",
     "double half(int n) { return (double) n / 2; }\nint flags(unsigned int v) { return (v & 3) | (v >> 4); }\n"
     "char at(const char *s, int i) { return s[i]; }\n"},
    // Without the word "friend" the class would get members of those names:
    // "twice" could no longer be called on its own, nor reach the secret.
    {"friends.cpp",
     "class Vault {\n  int secret;\n  friend class Keeper;\n  friend int peek(Vault &v);\n"
     "  friend int twice(const Vault &v) { return v.secret * 2; }\npublic:\n  Vault() : secret(7) {}\n};\n"
     "class Keeper {\npublic:\n  int open(Vault &v) { return v.secret; }\n};\n"
     "int peek(Vault &v) { return v.secret + 1; }\nint use() { Vault v; return twice(v) + peek(v); }\n"},
    // Template arguments and dependent names keep the blanks between
    // their words.
    {"templates.cpp",
     "#include <memory>\ntemplate <typename T, typename A> struct Holder {\n"
     "  typedef typename std::allocator_traits<A>::template rebind_alloc<T> other_type;\n  T value;\n};\n"
     "template <typename T> class Box {\npublic:\n  T item;\n};\n"
     "typedef Box<int> IntBox;\nint use(IntBox &b) { b.item = 2; return b.item; }\n"},
    {"locals.cpp",
     "template <typename T> class Box {\npublic:\n  T item;\n};\nstruct Point { int x; };\n"
     "int local() { Box<int> b; Point p; b.item = 3; p.x = 1; if (p.x) { Box<char> c; c.item = 0; return c.item; } return b.item; }\n"},
    // A const member defined in and out of its class, a member with its
    // initializer, and a function answering a pointer to const.
    {"consts.cpp",
     "class Box {\npublic:\n  Box() : m_size(3) {}\n  int size() const { return m_size; }\n  int twice() const;\n"
     "  static const char *name() { return \"box\"; }\nprivate:\n  int m_size;\n  int m_limit = 10;\n};\n"
     "int Box::twice() const { return m_size * 2 + m_limit; }\n"
     "int use(const Box &b) { return b.size() + b.twice() + Box::name()[0]; }\n"},
};

const Program kJavaPrograms[] = {
    {"Arith.java",
     "public class Arith {\n  static int add(int a, int b) { return a + b * 2 - (a - b); }\n"
     "  public static void main(String[] args) { int x = 3; int y = add(x, 4); if (x > y) { y = -5; } else { y = x; } }\n}\n"},
    {"Loops.java",
     "public class Loops {\n  int sum(int n) {\n    int total = 0;\n    for (int i = 0; i < n; i++) { total += i; }\n"
     "    while (n > 0) { n--; }\n    return total;\n  }\n}\n"},
    {"Fields.java",
     "public class Fields {\n  private int count;\n  private int max = 100;\n  private int half = max / 2;\n"
     "  static final String NAME = \"fields\";\n  private final int[] marks = { 1, 2 };\n"
     "  private java.util.List<String> names = new java.util.ArrayList<>();\n  void clear() { names.clear(); }\n"
     "  private static int made = 0, kept;\n  private String label = NAME + half;\n"
     "  private char mark = 'x';\n  private char[] line = new char[80];\n  private static final long ID = 868345258112L;\n"
     "  double rate = 1.5e3;\n  boolean done = !true;\n  private static final Object[] EMPTY = {};\n"
     "  public void add(int n) { count = count + n; if (count > max) { count = max; } }\n"
     "  public int get() { return this.count; }\n}\n"},
    {"Generics.java",
     "import java.util.ArrayList;\nimport java.util.HashMap;\nimport java.util.List;\nimport java.util.Map;\n"
     "public class Generics<T extends Comparable<T>> {\n"
     "  static <E> E first(List<E> xs) { return xs.get(0); }\n"
     "  int count(Map<String, List<Integer>> m) {\n"
     "    List<Integer> a = new ArrayList<Integer>();\n    Map<String, Integer> b = new HashMap<>();\n"
     "    return m.size() + a.size() + b.size();\n  }\n"
     "  boolean less(T x, T y) { return x.compareTo(y) < 0; }\n}\n"},
    {"Annotated.java",
     "public class Annotated {\n  @Override\n  public String toString() { return \"x\"; }\n"
     "  @SuppressWarnings(\"unchecked\")\n  @Deprecated\n  void old() { }\n"
     "  @FunctionalInterface\n  interface Op { int apply(int a); }\n}\n"},
    {"Strings.java",
     "public class Strings {\n  String greet(String name) { return \"Hello \" + name; }\n"
     "  int len(String s) { return s.length(); }\n}\n"},
};

void checkProgram(const char* tokenizer, const char* formater, const Program& program, bool java) {
    CommandResult before = compiledAsWritten(program.name, program.source, java);
    ASSERT_EQ(before.status, 0) << program.name << " as written:\n" << before.output;
    langtest::Parsed p = langtest::parseFile(tokenizer, program.source, program.name);
    ASSERT_TRUE(p.file) << program.name;
    std::string text = formatFile(formater, p.file);
    TempDir dir;
    CommandResult after = java ? compileJava(dir, program.name, text) : checkCppSyntax(dir, program.name, text);
    EXPECT_EQ(after.status, 0) << program.name << " written back:\n" << text << "\n" << after.output;
}

TEST(ParserCRoundTrip, CppProgramsCompileAfterWriteBack) {
    for (const Program& program : kCppPrograms) checkProgram("LineTokenizerCpp", "FormaterCpp", program, false);
}

TEST(ParserCRoundTrip, JavaProgramsCompileAfterWriteBack) {
    for (const Program& program : kJavaPrograms) checkProgram("LineTokenizerJava", "FormaterJava", program, true);
}

}  // namespace

namespace {

SmartObject<ObjectFileC> readBack(ObjectFileC* file) {
    std::string bytes;
    {
        Archive ar(new BytesMedium(&bytes), String("file.obj"), 0);
        ar.writeObject(file);
    }
    Archive ar(new BytesMedium(&bytes), String("file.obj"), Archive::kLoading);
    return SmartObject<ObjectFileC>::adopt(static_cast<ObjectFileC*>(ar.readObject(&ObjectFileC::s_class)));
}

// A parsed file kept in the result cache is read back from its archive
// before it is shown: written from there it is still the program, friends
// with their names included (fields read back stand first in their class).
TEST(ParserCRoundTrip, ProgramsReadBackFromTheArchiveStillCompile) {
    for (const Program& program : kCppPrograms) {
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", program.source, program.name);
        ASSERT_TRUE(p.file) << program.name;
        SmartObject<ObjectFileC> loaded = readBack(p.file);
        ASSERT_TRUE(loaded) << program.name;
        std::string text = formatFile("FormaterCpp", loaded);
        TempDir dir;
        CommandResult after = checkCppSyntax(dir, program.name, text);
        EXPECT_EQ(after.status, 0) << program.name << " read back:\n" << text << "\n" << after.output;
    }
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool accessLabel = !line.empty() && line.back() == ':' && line.find(' ') == std::string::npos;
        if (!accessLabel) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Compiling is not enough: "Blue = + 2" compiles too. What is read back
// from the archive writes the lines the parsed file's model writes (a
// class's fields may come back in another place among its members, under
// one more access label). A declaration the parsed file keeps as its
// source (a template, one its model would write otherwise) is written
// from the file's tokens, which no archive holds: the model is compared
// here without them, and what is read back is compiled, above.
TEST(ParserCRoundTrip, ProgramsReadBackWriteWhatWasParsed) {
    int compared = 0;
    for (const Program& program : kCppPrograms) {
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", program.source, program.name);
        ASSERT_TRUE(p.file) << program.name;
        SmartObject<ObjectFileC> loaded = readBack(p.file);
        ASSERT_TRUE(loaded) << program.name;
        p.file->setSourceTokens(nullptr);
        ++compared;
        std::string parsed = formatFile("FormaterCpp", p.file);
        EXPECT_EQ(sortedLines(formatFile("FormaterCpp", loaded)), sortedLines(parsed)) << program.name;
    }
    EXPECT_GE(compared, 8);
}



// Compiling is not enough either: "(c ? a : x) == p" and an "else" moved
// to another "if" compile too. g++ builds the program as written, as the
// parsed file writes it and as its archive writes it; all three print the
// same.
const char* const kBehaviourProgram =
    "#include <cstdio>\n"
    "#include <map>\n"
    "#include <memory>\n"
    "#include <vector>\n"
    "template <typename T, typename A = std::allocator<T> > class Holder {\n"
    "public:\n"
    "  T value;\n"
    "};\n"
    "template <typename T> class Box {\n"
    "public:\n"
    "  T item;\n"
    "};\n"
    "class List {\n"
    "public:\n"
    "  template <typename E> class Inner {\n"
    "  public:\n"
    "    E e;\n"
    "  };\n"
    "  class Plain {\n"
    "  public:\n"
    "    int p;\n"
    "  };\n"
    "  Inner<int> wrap(int v) { Inner<int> i; i.e = v; return i; }\n"
    "  Plain *plain() { return 0; }\n"
    "};\n"
    "enum Color { Red = 1, Green, Blue = Red + 2 };\n"
    "enum Mask { Low = Green << 1, High = Low | Blue };\n"
    "int pick(int c, int a, int x, int p) { return c ? a : x == p; }\n"
    "int chain(int c, int a, int x, int p) { int r = c ? a : x + p * 2, s = 1; s = c ? s : a ? x : p; return r * 10 + s; }\n"
    "int sum(int a, int b) { return a + b; }\n"
    "int call(int c, int a, int x) { return sum(c ? a : x, a); }\n"
    "int nest(int a, int b) { int r = 0; if (a) if (b) r = 1; else r = 2; else r = 3; return r; }\n"
    "int nest2(int a, int b, int x) { if (a) while (b) b--; else x = 3; if (a) if (b) x = 1; else if (x) x = 2; else x = 4; else x = 5; return x; }\n"
    "int local(int v) {\n"
    "  Box<int> b; b.item = v;\n"
    "  Holder<int, std::allocator<int> > h; h.value = b.item * 2;\n"
    "  std::map<int, std::vector<int> > m; m[1].push_back(h.value);\n"
    "  Box<Box<int>> bb; bb.item.item = 3;\n"
    "  return m[1][0] + bb.item.item;\n"
    "}\n"
    "int main() {\n"
    "  List l;\n"
    "  for (int i = 0; i < 4; i++)\n"
    "    printf(\"%d %d %d %d %d %d %d\\n\", pick(i & 1, 5, i, 2), chain(i & 1, 3, i, 2), call(i & 2, 4, i), nest(i & 1, i & 2),\n"
    "           nest2(i & 1, i & 2, i), local(i), l.wrap(i).e);\n"
    "  printf(\"%d %d %d %d\\n\", Blue, Low, High, l.plain() == 0);\n"
    "  return 0;\n"
    "}\n";

std::string buildAndRun(const std::string& source) {
    TempDir dir;
    TempDir::write(dir / "program.cpp", source);
    CommandResult built = runCommand({"g++", "-std=c++17", "-o", dir / "program", dir / "program.cpp"});
    EXPECT_EQ(built.status, 0) << source << "\n" << built.output;
    if (built.status != 0) return std::string();
    CommandResult run = runCommand({dir / "program"});
    EXPECT_EQ(run.status, 0) << source;
    return run.output;
}

TEST(ParserCRoundTrip, ProgramPrintsAlikeAfterWriteBack) {
    std::string expected = buildAndRun(kBehaviourProgram);
    ASSERT_FALSE(expected.empty());
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", kBehaviourProgram, "program.cpp");
    ASSERT_TRUE(p.file);
    EXPECT_EQ(buildAndRun(formatFile("FormaterCpp", p.file)), expected);
    SmartObject<ObjectFileC> loaded = readBack(p.file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(buildAndRun(formatFile("FormaterCpp", loaded)), expected);
}

}  // namespace

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of('\t'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// zlib.h from its callback typedefs to its first prototypes: the stream
// structure in its typedef form with a comment behind every member, the
// macro-wrapped prototypes and a macro with a comment. Written back it is
// the declarations it was: g++ takes it, the structure keeps its tag and
// name, every type keeps its words, each comment stays with its member,
// and no prototype loses a macro's word.
TEST(ParserCRoundTrip, ZlibHeaderWritesBackAsDeclared) {
    std::string header = readFile("/usr/include/zlib.h");
    size_t from = header.find("typedef voidpf (*alloc_func)");
    size_t to = header.find("\n", header.find("ZEXTERN int ZEXPORT deflateEnd OF((z_streamp strm));"));
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    Program program{"zlib-cut.cpp", nullptr};
    std::string source = "#include \"zconf.h\"\n" + header.substr(from, to + 1 - from);
    program.source = source.c_str();
    checkProgram("LineTokenizerCpp", "FormaterCpp", program, false);

    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", source, program.name);
    ASSERT_TRUE(p.file);
    std::vector<std::string> lines = linesOf(formatFile("FormaterCpp", p.file));
    auto lineOf = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) - lines.begin();
    };
    // The prototypes keep their macros ("ZEXTERN" may stand for more than
    // "extern"), so they are written as they read.
    for (const char* line : {"typedef struct z_stream_s", "} z_stream;", "struct internal_state FAR* state;",
                             "z_const Bytef* next_in;", "ZEXTERN int ZEXPORT deflate OF((z_streamp strm, int flush));",
                             "ZEXTERN const char * ZEXPORT zlibVersion OF((void));", "#define Z_NULL 0"})
        EXPECT_LT(lineOf(line), static_cast<long>(lines.size())) << line;
    const std::pair<const char*, const char*> commented[] = {
        {"z_const Bytef* next_in;", "/* next input byte */"},
        {"uInt avail_in;", "/* number of bytes available at next_in */"},
        {"struct internal_state FAR* state;", "/* not visible by applications */"},
        {"uLong reserved;", "/* reserved for future use */"},
        {"#define Z_NULL 0", "/* for initializing zalloc, zfree, opaque */"},
    };
    for (const auto& [member, comment] : commented) EXPECT_EQ(lineOf(comment), lineOf(member) + 1) << member;
}

}  // namespace

namespace {

// Declaration forms of C headers, each of which a write-back has got
// wrong: gcc takes each as it stands and written back, all in one run.
const Program kCForms[] = {
    {"long.c", "extern long inflateMark(int strm);\nlong total;\nunsigned long long big(void);\n"},
    {"far.c", "#define FAR\nint inflateBack(int s, void FAR *in_desc, void FAR *out_desc);\n"},
    {"tag.c", "typedef struct gzFile_s *gzFile;\nstruct gzFile_s { int have; };\ngzFile open_it(void);\n"
              "typedef struct { int quot; } div_t, *pdiv_t;\ntypedef enum { A, B } Kind;\nKind k;\n"},
    {"variadic.c", "int gzprintf(int file, const char *format, ...);\n"},
    {"macros.c", "#define deflateInit(strm, level) \\\n  deflateInit_((strm), (level), \"1.2\", (int)sizeof(int))\n"
                 "#define F() 1\n#define G (x)\nint f(void) { int x = 2; return F() + G; }\n"},
    {"linkage.c", "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(int);\n#ifdef __cplusplus\n}\n#endif\n"},
    {"arrays.c", "char name[16];\ntypedef char buf_t[16];\nextern char *tmpnam(char[20]);\nint grid[2][3];\n"
                 "struct ar { char ar_name[16]; char ar_uid[6], ar_gid[6]; };\n"},
    {"pointers.c", "extern char *p, q[10];\nchar *const *cp;\nvoid *memcpy(void *__restrict d, const void *__restrict s, unsigned long n);\n"
                   "struct o { struct o *(*chunkfun)(void *, unsigned long); int (*fp)(int); };\n"},
    {"fields.c", "struct bits { unsigned a : 3, b : 2; int c : 1; };\n"
                 "typedef struct { int d_tag; union { int d_val; long d_ptr; } d_un; } Dyn;\n"
                 "struct { int f; } var2, *pv;\n"},
    {"enums.c", "enum\n{\n  FP_NAN =\n# define FP_NAN 0\n    FP_NAN,\n  FP_ZERO =\n# define FP_ZERO 2\n    FP_ZERO\n};\n"
                "enum s { S_OK = 1\n#define S_OK S_OK\n};\nint z = FP_ZERO + S_OK;\n"},
    {"attributes.c", "extern int f(const char *s) __attribute__((__nonnull__(1))) __attribute__((__pure__));\nint g(void);\n"
                     "extern void stop(void) __attribute__((__noreturn__));\n"},
    {"asm.c", "static unsigned char inb(unsigned short port) {\n  unsigned char v;\n"
              "  __asm__ __volatile__ (\"inb %w1,%0\" : \"=a\" (v) : \"Nd\" (port));\n"
              "  asm volatile (\"\" ::: \"memory\");\n  return v;\n}\n"},
    {"fnpointers.c", "typedef long ssize_t;\nstatic ssize_t (*g1)(int fd, void *buf) = 0;\n"
                     "int f(int fd) {\n  static ssize_t (*read2)(int fd, void *buf) = 0;\n  ssize_t (*b)(int fd) = 0;\n"
                     "  void (*handlers[4])(int);\n  int (*d)(void), e;\n  handlers[3] = 0;\n  e = fd;\n"
                     "  return e + (read2 == 0) + (b == 0) + (d == 0) + (g1 == 0);\n}\n"},
    {"blocks.c", "int g(int);\nint h(void) {\n  g(1);\n  {\n    int a = 1;\n    g(a);\n  }\n  {\n    int a = 2;\n    g(a);\n  }\n"
                 "  return 0;\n}\n"},
    {"calls.c", "#define W(n) n\nint g(int a, int b);\nstruct S { int (*fn)(int, int); };\n"
                "int f(struct S *p, int a, int b) {\n  int r = W(g) (a, b);\n  r += (g)(a, b);\n  r += (p->fn)(a, b);\n"
                "  r += (*p->fn)(a, b);\n  W(g)(a, b);\n  r += (a++, b);\n  r = (long)(a, b);\n"
                "  return W(g) (r, b);\n}\n"},
    {"operands.c", "unsigned long f(int num, short *p) {\n  float k = 2, A[2] = {1, 2};\n  k = (k)*A[0] - (k) * A[1] + 0.f + 1.e-3 + 2.E+4f;\n"
                   "  return (sizeof(short) * num + 1) + sizeof *p + (unsigned long)k;\n}\n"},
    {"regionmacro.c", "#define EXTERN_INLINE static inline\n#if 1\nEXTERN_INLINE\n#endif\nint fits(int z)\n{\n  return z > 0;\n}\n"},
    {"macronamed.c", "#define TRANS(x) _X##x\ntypedef int ConnInfo;\nint TRANS(Disconnect)(\n    ConnInfo /* ciptr */\n);\n"
                     "int TRANS(Read)(ConnInfo, char *, int);\n"},
    // A "/*" in a line comment opens nothing: the lines after it are code.
    {"linecomment.c", "struct s {\n  int m; // see /* here\n  int n;\n};\n"
                      "int f(struct s *p) {\n  int q = p->n; // a /* b\n  return q + 1;\n}\n"},
    // Read as "extern;" and "int v;", the second "static int v;" would
    // follow a declaration that is not static.
    {"storageword.c", "#ifdef X\nextern\n#else\nstatic\n#endif\nint v;\nstatic int v;\n"},
    // A parameter list that its region's "#endif" or "#else" ends unclosed
    // (a C++ member a C compiler never reads): the directive stays.
    {"closed_in_branches.c", "int f(int a,\n#if FPU\n  int b)\n#else\n  long b)\n#endif\n{ return a; }\nint g(void);\n"},
    // A name whose whole parameter list stands in a region.
    {"list_in_region.c", "int f\n#ifdef D\n(long x)\n#else\n(int x)\n#endif\n{ return x; }\nint g(void);\n"},
    {"unclosed.c", "struct env {\n  int a;\n#ifdef __cplusplus\n  int f(int x,\n    return x;\n  }\n#endif\n};\n"
                   "#if 0\nint g(int a,\n#else\nint g(int a);\n#endif\nint h(void);\n"},
};

TEST(ParserCRoundTrip, CDeclarationFormsAreAcceptedWrittenBack) {
    std::vector<writeback::SourceFile> originals, written;
    std::vector<std::string> names;
    for (const Program& program : kCForms) {
        originals.push_back({program.name, program.source});
        written.push_back({program.name, writeback::writtenBack("LineTokenizerCpp", program.source, program.name)});
        names.push_back(program.name);
    }
    auto gcc = [](const std::string&, const std::vector<std::string>& paths) {
        std::vector<std::string> command{"gcc", "-fsyntax-only", "-Werror=implicit-int"};
        command.insert(command.end(), paths.begin(), paths.end());
        return command;
    };
    writeback::Verdict before = writeback::compileBatch("C forms as they stand", "gcc", originals, names, gcc);
    ASSERT_EQ(before.status, 0) << before.output;
    writeback::Verdict after = writeback::compileBatch("C forms written back", "gcc", written, names, gcc);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(std::count(after.failed.begin(), after.failed.end(), names[i]), 0)
            << names[i] << " written back:\n" << written[i].text << writeback::messagesAbout(after, names[i]);
}

}  // namespace

namespace {

// C++ forms a write-back has got wrong, each as small as shows it. Every
// one g++ takes as it stands; written back g++ must take it too, and its
// preprocessed tokens must be the source's: a copy that compiles while
// meaning something else is the worst a formatter can write.
const Program kCppForms[] = {
    {"default_argument.cpp", "void g(int a = 1);\nint use() { g(); return 0; }\n"},
    {"member_body.h", "struct I { int g() { return 1; } };\n"},
    {"private_base.cpp", "#include <type_traits>\nclass B { public: int b; };\nclass D : private B { int d; public: int e; };\n"
                         "static_assert(!std::is_convertible_v<D*, B*>, \"the base stays private\");\n"},
    {"deleted_template.cpp", "template <typename T>\nclass W {\npublic:\n  template <typename U>\n"
                             "    W&\n    operator=(const W<U>&)\n    = delete;\n  template <typename U,\n"
                             "            typename V>\n    void put(U, V) = delete;\n};\n"},
    {"empty_braces.cpp", "struct P { int a; };\nclass C {\npublic:\n  P make() { return {}; }\n"
                         "  P two() const { return { 2 }; }\n};\n"},
    {"initializer_list.cpp", "class K {\npublic:\n  K(int x, int y)\n  : a(x), i(y)\n  { }\n"
                             "  K(const K& o) : a(o.a),\n    i{o.i} {}\nprivate:\n  int a;\n  int i;\n};\n"},
    {"macro_lines.h", "#ifndef MACRO_LINES_H\n#define MACRO_LINES_H 1\n#define BEGIN_NS namespace n {\n"
                      "#define END_NS }\n#define DECL(x) int x();\nBEGIN_NS\nDECL(f)\nDECL(g)\nEND_NS\n"
                      "#if __cplusplus >= 201103L\nBEGIN_NS\nint h();\nEND_NS\n#endif\n#endif\n"},
    // A macro alone on its line before "# ifdef", before its block's "}"
    // after "inline", and one with arguments before "template".
    {"spaced_directive.h", "#define BEGIN_V namespace v {\n#define END_V }\nnamespace s\n{\nBEGIN_V\n  namespace a { }\n"
                           "END_V\n\n  // the debug mode's\n# ifdef DEBUG_MODE\n  inline namespace d { }\n# endif\n}\n"
                           "namespace g\n{\ninline BEGIN_V\nEND_V\n}\n"},
    {"line_comment.h", "struct s {\n  int m; // see /* here\n  int n;\n};\n"
                       "int f(s *p) {\n  int q = p->n; // a /* b\n  return q + 1;\n}\n"},
    // Blocks opened in one region and closed in another: in the first
    // branch, in an "#else", and two opened apart closed together.
    {"linkage.h", "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint f(void);\n#ifdef __cplusplus\n}\n#endif\nint g(void);\n"},
    {"linkage_else.h", "#ifndef __cplusplus\nint h0(void);\n#else\nextern \"C\" {\n#endif\nint f(void);\n"
                       "#ifndef __cplusplus\nint h1(void);\n#else\n}\n#endif\nint g(void);\n"},
    {"namespace_else.h", "#ifdef NO_NS\nint h0(void);\n#else\nnamespace n {\n#endif\nint f(void);\n"
                         "#ifdef NO_NS\nint h1(void);\n#else\n}\n#endif\nint g(void);\n"},
    {"namespaces_nested.h", "#ifndef NO_NS\nnamespace a {\n#endif\nint f(void);\n#ifndef NO_NS\nnamespace b {\n#endif\n"
                            "int k(void);\n#ifndef NO_NS\n}\n}\n#endif\nint g(void);\n"},
    // A namespace and a block in it opened together in one region, closed
    // together by a later region or by braces after the region.
    {"opened_together.h", "#ifdef __cplusplus\nnamespace n {\n  extern \"C\" {\n#endif\nint f(void);\n#ifdef __cplusplus\n  }\n}\n"
                          "#endif\nint g(void);\n"},
    {"opened_together_braces.h", "#if 1\nnamespace n {\n  namespace m {\n#endif\nint f(void);\n  }\nint h(void);\n}\nint g(void);\n"},
    // A member's parameter list in each branch of a region, its body after
    // "#endif", two namespaces deep in a region.
    {"list_in_branches_deep.h", "#if 1\nnamespace a {\nnamespace b {\nstruct S { int operator()(int); };\nint S::operator()\n"
                                "#ifdef D\n  (int x)\n#else\n  (int)\n#endif\n{ return 0; }\n}\n}\n#endif\n"},
    // A storage word alone in each branch begins the declaration after
    // "#endif".
    {"storage_word.h", "#ifdef X\nstatic\n#else\nextern\n#endif\nint v;\nint w;\n"},
    {"macro_before_template.h", "#define SPEC(a, b) template<> struct a<b> { };\ntemplate<typename> struct h { };\n"
                                "  SPEC(h, void)\n  SPEC(h, int)\n\n  template<typename T> struct k { };\n"
                                "#define CMP(op) inline bool f##op();\nnamespace n {\n  CMP(1)\n\n"
                                "  template<typename T> inline bool q();\n}\n"},
    // A parameter list closed in each branch of a region it opened.
    {"closed_in_branches.h", "class R {\n  static unsigned\n  down(unsigned long x,\n#if FPU\n    unsigned long /*s*/, double r)\n"
                             "#else\n    unsigned long s, double /*r*/)\n#endif\n  {\n#if FPU\n    return x * r;\n#else\n"
                             "    return x % s;\n#endif\n  }\npublic:\n  int m;\n};\n"
                             "int f(int a,\n#if FPU\n  int b)\n#else\n  long b)\n#endif\n{ return a; }\n"},
    // Members initialised with braces by a constructor defined outside
    // its class.
    {"braced_initializers.h", "struct Y {\n  int y, m;\n  constexpr Y(int a) noexcept;\n  Y(long a);\n};\n"
                              "constexpr Y::Y(int a) noexcept : y{a}, m{a} { }\nY::Y(long a) : y{1}, m{2} { }\n"
                              "struct Z : Y {\n  Z();\n};\nZ::Z() : Y{3} { }\n"},
    // A name whose whole parameter list stands in a region.
    {"list_in_region.h", "int f\n#if 1\n(int)\n#endif\n{ return 0; }\nint g(void);\n"},
    // An unnamed enumeration with its type, and a class whose bases stand
    // in a region.
    {"unnamed_based_enum.h", "enum : unsigned char { A = 1, B };\nstruct Q { enum : unsigned { C = 2 }; };\nint u = A + Q::C;\n"},
    {"bases_in_region.h", "class B { };\n#define EXPORT\nclass EXPORT C\n#ifndef NO_BASE\n  : public B\n#endif\n{\npublic:\n"
                          "  int c;\n};\nB *up(C *c) { return c; }\n"},
    // A macro whose argument is a qualified name, alone on its line before
    // another and the "#endif" of its region.
    {"qualified_macro_line.h", "#define QT_END\n#define Q_DECL(F) int f(F);\nstruct W { typedef int Flags; };\n#if 1\n"
                               "Q_DECL(W::Flags)\nQT_END\n#endif // c\nint g(void);\n"},
    // A constexpr declarator list, a comment between its declarators.
    {"constexpr_list.h", "namespace n {\nconstexpr double e = 2.5, // e\n  g = .5;\n}\nstatic constexpr int a = 1, b = 2;\n"
                         "static_assert(n::g < n::e && a < b, \"\");\n"},
    // A constructor defined after its class, whose declaration there says
    // "explicit", and a member whose return type the class names.
    {"defined_after_class.h", "class O {\npublic:\n  struct K { int k; };\n  explicit O(int p);\n  K get(K e);\n};\n"
                              "inline O::O(int p) {\n  (void)p;\n}\ninline O::K O::get(K e) {\n  return e;\n}\n"},
    // A class with an export macro that is final.
    {"export_final.h", "#define EXPORT\nclass B { public: virtual ~B(); };\nclass EXPORT X final : public B\n{\npublic:\n"
                       "  X(int a = 0) noexcept;\n  ~X() noexcept override;\n};\nclass Y final { int y; };\n"},
    // Constructors defined outside their class with "noexcept" and member
    // initialisers.
    {"noexcept_initializers.h", "struct Y {\n  int y, z;\n  Y(int a) noexcept;\n  Y(Y &&o) noexcept;\n};\n"
                                "inline Y::Y(int a) noexcept\n    : y(a),\n      z(a && a)\n{}\n"
                                "Y::Y(Y &&o) noexcept\n  : y(o.y), z{o.z}\n{\n  o.y = 0;\n}\n"},
    // Functions that give an rvalue reference, and a named cast in a
    // function's body.
    {"rvalue_result.h", "#include <utility>\nstruct S { };\nnamespace p {\ninline S &&as(S &&s) { return std::move(s); }\n}\n"
                        "S &&bs(S &&s);\nS &&cs(S &&s) { return std::move(s); }\nbool both(int a, int b) { return a && b; }\n"},
    {"named_cast.h", "long *data();\nunsigned g(const unsigned short *p);\nunsigned f()\n{\n"
                     "  return g(reinterpret_cast<const unsigned short *>(data()));\n}\n"},
    // A name whose initializer stands in each branch of a region.
    {"initializer_in_region.h", "extern int x\n#if 1\n= 1;\n#else\n= 2;\n#endif\nint y;\n"},
    // A member's template head alone in a region of its class: read with
    // the region's "#endif" as one declaration, the region never ended and
    // the class ran to the end of the file, losing its friend and the
    // "const" of its typedef.
    {"head_in_class_region.h", "class V\n{\n  typedef const char value_type;\n  int m;\npublic:\n#ifdef DOC\n"
                               "  template <typename B>\n#endif\n  short toShort(bool *ok = nullptr) const\n"
                               "  { return ok ? 1 : 0; }\n  int compare(V a) const noexcept;\n"
                               "  friend inline bool operator==(V a, V b) noexcept\n  { return a.compare(b) == 0; }\n"
                               "private:\n  value_type *m_data;\n};\ninline int V::compare(V a) const noexcept\n{\n"
                               "  return a.m_data == m_data ? 0 : 1;\n}\ntypedef const char CV;\n"},
    // An export macro and a macro with arguments before a class's name
    // begin its head; read as an object of class EXPORT, the class lost
    // its members.
    {"macro_before_class_name.h", "#define EXPORT\n#define DEPRECATED(m) __attribute__((deprecated(m)))\nclass B { };\n"
                                  "class EXPORT DEPRECATED(\"x\") CSVReporter : public B {\n public:\n  int r;\n};\n"
                                  "class EXPORT DEPRECATED(\"y\") F final { };\n"},
    // A body whose operands the writer would group otherwise ("m_o &&
    // (!m_inhibited)"): the source's parentheses stay, none are added.
    {"source_grouping.h", "struct B {\n  bool m_o, m_i;\n  int n;\n  ~B();\n  void g();\n};\n"
                          "B::~B()\n{\n  if (m_o && !m_i)\n    g();\n}\n"
                          "int f(int a, int b) { if (a) for (; b; --b) a += b * 2 - (a - b); return !a && b ? -a : ~b; }\n"},
    {"unclosed_region.h", "struct E {\n  int a;\n#ifdef UNUSED_API\n  int f(int x,\n    return x;\n  }\n#endif\n"
                          "  int b() { return a; }\n};\n#if 0\nint g(int a,\n#else\nint g(int a);\n#endif\nint h(void);\n"},
};

std::vector<std::string> cppTokens(const std::string& path) {
    tokenstream::Preprocessed out = tokenstream::preprocess("g++", {"-std=c++17", "-x", "c++"}, path);
    EXPECT_TRUE(out.ok) << path;
    return out.tokens;
}

TEST(ParserCRoundTrip, CppFormsMeanWhatTheyMeantWrittenBack) {
    for (const Program& form : kCppForms) {
        TempDir dir;
        std::string written = writeback::writtenBack("LineTokenizerCpp", form.source, form.name);
        TempDir::write(dir / "source", form.source);
        TempDir::write(dir / "written", written);
        CommandResult before = runCommand({"g++", "-std=c++17", "-fsyntax-only", "-x", "c++", dir / "source"});
        ASSERT_EQ(before.status, 0) << form.name << " as it stands:\n" << before.output;
        CommandResult after = runCommand({"g++", "-std=c++17", "-fsyntax-only", "-x", "c++", dir / "written"});
        EXPECT_EQ(after.status, 0) << form.name << " written back:\n" << written << after.output;
        EXPECT_EQ(tokenstream::firstDifference(cppTokens(dir / "source"), cppTokens(dir / "written")), "")
            << form.name << " written back:\n" << written;
    }
}

// A member defined in its class is inline: two units including the
// header written back link into one program.
TEST(ParserCRoundTrip, ClassMemberBodyWrittenBackLinksFromTwoUnits) {
    const char* header = "struct I {\n  int g() { return 1; }\n  static int h() { return 2; }\n};\n";
    TempDir dir;
    TempDir::write(dir / "i.h", writeback::writtenBack("LineTokenizerCpp", header, "i.h"));
    TempDir::write(dir / "a.cpp", "#include \"i.h\"\nint a() { return I().g() + I::h(); }\n");
    TempDir::write(dir / "b.cpp", "#include \"i.h\"\nint a();\nint main() { return a() - I().g() - I::h(); }\n");
    CommandResult built = runCommand({"g++", "-std=c++17", "-o", dir / "program", dir / "a.cpp", dir / "b.cpp"});
    EXPECT_EQ(built.status, 0) << writeback::readFile(dir / "i.h") << built.output;
    EXPECT_EQ(runCommand({dir / "program"}).status, 0);
}

}  // namespace

}  // namespace ParserCRoundTripTestLocal
