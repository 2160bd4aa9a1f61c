// Java forms that real sources use, each in a small class: written back by
// the Java formatter, javac still takes it, and the class javac makes from
// it holds the same code as the class made from the source as it stands
// (javap -p -c -constants reads the same members, instructions and
// constants from both). A form that compiles but means something else,
// such as a lost pair of parentheses that turns a sum into a cast or a
// return type read as void, shows as a difference in the code.
#include <string>

#include "CompilerRun.h"
#include "PeerCache.h"
#include "ParserTestSupport.h"
#include "WriteBackSupport.h"

namespace JavaFormsTestLocal {

namespace {

// One row of kForms and the parameter of one test. It holds bare pointers, so a copy of it stays
// usable only while the text behind them lives: string literals do for the whole run, and the one
// generated source is kept in kLongStringChain for that reason.
struct Form {
    // Serves three ends: the suffix of the test's name, the file name before ".java", and the
    // class that javap looks up. So it must equal the name of the source's top-level type, and be
    // unique in the table.
    const char* name;    // the case's name and the class's
    // A whole compilation unit with its imports, since it is written to a file and given to javac
    // with nothing added. The test asserts that it compiles before it looks at the written text.
    const char* source;  // compiles as it stands
};

// A string, then more string literals than javac passes to one
// concatenation call: javac joins adjacent literals of a chain without
// parentheses before it counts them, not those of "((v + "0") + "1")".
std::string longStringChain() {
    // The chain opens with the parameter v and not with a literal: an expression of literals alone
    // is a constant to javac, which would fold it into a single string and leave no concatenation
    // to compare.
    std::string source = "class StringChainAfterOperand {\n  static String f(String v) {\n    return v";
    // Both ends count: i from 0 to 200 appends 201 literals, + "0" up to + "200". That is one more
    // than the 200 operands a single concatenation call can take, so parentheses put around each
    // step would split the chain into several calls and change the listing.
    for (int i = 0; i <= 200; ++i) source += " + \"" + std::to_string(i) + "\"";
    return source + ";\n  }\n}\n";
}

// Has to stand above kForms. Objects at namespace scope in one source file are initialised in the
// order they are defined, and kForms takes this string's c_str(); the other way round it would
// read a string not yet built. Being const, the text never moves its buffer afterwards.
const std::string kLongStringChain = longStringChain();

// Each entry becomes a test of its own. To add a form, give it a name equal to its top-level type
// and put the code of interest in that type's own members: javap is asked for this one class,
// while nested types are compiled to class files of their own, which the listing does not print.
const Form kForms[] = {
    {"Strictfp", "class Strictfp { strictfp double a() { return 1.5; } }\n"},
    {"AssertParenthesised",
     "class AssertParenthesised {\n"
     "  void f(boolean x) { assert (x) : \"m\"; int y = 1; }\n"
     "  void g(int n) { assert (n > 0); assert n < 9 : (\"n \" + n); }\n"
     "}\n"},
    {"ConditionalArrays",
     "class ConditionalArrays {\n"
     "  int[] f(boolean c) { return (c) ? (new int[1]) : new int[2]; }\n"
     "  Object g(boolean c) { return c ? (new String[] {\"a\"}) : (new int[3][]); }\n"
     "  int[] h(boolean c) { return (c) ? (new int[1]) : (new int[2]); }\n"
     "}\n"},
    {"ConstructorReferences",
     "import java.util.*;\n"
     "import java.util.function.*;\n"
     "class ConstructorReferences {\n"
     "  static <C> C g(Supplier<C> make, BiConsumer<C, String> add) { C c = make.get(); add.accept(c, \"x\"); return c; }\n"
     "  int h() { ArrayList<String> l = g(ArrayList::new, List::add); int n = l.size(); return n; }\n"
     "  int k() { g(ArrayList::new, List::add); return 2; }\n"
     "}\n"},
    {"ArrayConstructorReference",
     "import java.util.*;\n"
     "class ArrayConstructorReference {\n"
     "  int f(List<Integer> l) { l.toArray(Integer[]::new); int n = 1; return n; }\n"
     "  Integer[] g(List<Integer> l) { Integer[] a = l.toArray(Integer[]::new); return a; }\n"
     "  int[][] h(java.util.stream.Stream<int[]> s) { return s.toArray(int[][]::new); }\n"
     "}\n"},
    {"ParenthesisedOperandNotACast",
     "class ParenthesisedOperandNotACast {\n"
     "  int f(byte[] addr, int i) { return ((addr[i]) & 0x0f); }\n"
     "  int g(int a, int b) { return (a) - b + (a) * (b); }\n"
     "  long h(int[] x) { return (long) (x[0]) << 3; }\n"
     "}\n"},
    {"ParenthesisedConditional",
     "class ParenthesisedConditional {\n"
     "  static int f(int year) { return (year < 1 ? 1 - year : year); }\n"
     "  static long e(int year) { switch (year) { case 0: return (year < 1 ? 1 - year : year); default: return year < 1 ? 1 : year; } }\n"
     "  static double d(int n, long k) { double x = (n > 0 ? n : k); x += n > 1 ? n : k; return Math.max((n < 0 ? n : 2), x); }\n"
     "  static long g(int year, long k) { return (year < 1 ? 1 - year : year) * k; }\n"
     "  static String h(Object o) { return \"\" + (o == null ? \"null\" : o.toString()); }\n"
     "}\n"},
    {"MemberAfterEnum",
     "import java.util.concurrent.Flow;\n"
     "class MemberAfterEnum {\n"
     "  public enum Action { CONTINUE, RETURN }\n"
     "  volatile Flow.Subscription subscription;\n"
     "  private enum State { READY, DONE }\n"
     "  StringBuilder table = new StringBuilder();\n"
     "  StringBuilder getTable() { return table; }\n"
     "  enum Last { A };\n"
     "  int after() { return 1; }\n"
     "}\n"},
    {"LoneDeclarationInBody",
     "class LoneDeclarationInBody {\n"
     "  static boolean g(Object o) { return o != null; }\n"
     "  void f(Object o, int n) {\n"
     "    if (o != null) { boolean unused = g(o); }\n"
     "    else { int[] a = new int[n]; }\n"
     "    for (int i = 0; i < n; i++) { String s = \"\" + i; }\n"
     "    while (n-- > 0) { class Local { } }\n"
     "    switch (n) {\n"
     "      case 1: int x = n * 2; int y = x + 1; n += y; break;\n"
     "      case 2: x = 3; n -= x; break;\n"
     "      default:\n"
     "    }\n"
     "  }\n"
     "}\n"},
    {"RecordImplementsAndStaticMembers",
     "class RecordImplementsAndStaticMembers {\n"
     "  record Point(int x, int y) implements Comparable<Point>, java.io.Serializable {\n"
     "    static int count = 0;\n"
     "    public static final Point ORIGIN = new Point(0, 0);\n"
     "    Point { count++; }\n"
     "    public int compareTo(Point p) { return Integer.compare(x, p.x); }\n"
     "  }\n"
     "  int f() { return Point.count + Point.ORIGIN.compareTo(new Point(1, 2)); }\n"
     "}\n"},
    // A record's ordinary constructors: the canonical one with its access
    // and annotation, others that call it, one with a throws clause, in a
    // generic record and in a nested one.
    {"RecordConstructors",
     "record RecordConstructors<T>(T t, int n) {\n"
     "  @Deprecated\n"
     "  public RecordConstructors(T t, int n) { this.t = t; this.n = n + 1; }\n"
     "  RecordConstructors(T t) throws IllegalStateException { this(t, 0); }\n"
     "  @SuppressWarnings(\"unchecked\") RecordConstructors() { this((T) \"x\"); }\n"
     "  int twice() { return n * 2; }\n"
     "  record P(int x) { P(int x) { this.x = x; } P() { this(3); } }\n"
     "  int f() { return new P().x() + new RecordConstructors<String>(\"s\").n(); }\n"
     "}\n"},
    {"ArrayVarargs",
     "class ArrayVarargs {\n"
     "  record Pair<A>(A a, byte[]... rest) {}\n"
     "  static int f(byte[]... data) { return data.length; }\n"
     "  static int g(int k, String[][]... data) { return k + data.length; }\n"
     "  int h() { return f(new byte[1], new byte[2]) + g(1) + new Pair<>(\"a\").rest().length; }\n"
     "}\n"},
    {"DollarInNames",
     "class DollarInNames {\n"
     "  enum K { SHA_512$224, A$B$C, $x, y$ }\n"
     "  static int $v = 1, a$ = 2, b$c = 3;\n"
     "  int f() { return $v + a$ + b$c + K.SHA_512$224.ordinal() + K.$x.ordinal(); }\n"
     "}\n"},
    {"StringChainAfterOperand", kLongStringChain.c_str()},
    {"CreationInLambdaBody",
     "import java.util.*;\n"
     "import java.util.function.*;\n"
     "class CreationInLambdaBody {\n"
     "  Iterable<Integer> f(List<Integer> l) {\n"
     "    return () -> new Iterator<Integer>() {\n"
     "      final Iterator<Integer> it = l.iterator();\n"
     "      public boolean hasNext() { return it.hasNext(); }\n"
     "      public Integer next() { return it.next() + 1; }\n"
     "    };\n"
     "  }\n"
     "  Object g(Map<String, Object> m) { return m.computeIfAbsent(\"k\", k -> new Object() { public String toString() { return k; } }); }\n"
     "  Supplier<int[]> h() { return () -> new int[] {1, 2, 3}; }\n"
     "}\n"},
    {"SignedAndUnsignedAreNames",
     "class SignedAndUnsignedAreNames {\n"
     "  private final boolean unsigned;\n"
     "  SignedAndUnsignedAreNames(boolean unsigned) { this.unsigned = unsigned; }\n"
     "  int f(Object o, int signed) { boolean unsigned = o instanceof String; return unsigned ? signed : -signed; }\n"
     "}\n"},
    {"SwitchYield",
     "class SwitchYield {\n"
     "  enum Day { MON, TUE, SAT }\n"
     "  static int f(Day d, int k) {\n"
     "    int n = switch (d) {\n"
     "      case MON, TUE -> k + 1;\n"
     "      case SAT -> {\n"
     "        int t = k * 2;\n"
     "        yield t - 1;\n"
     "      }\n"
     "    };\n"
     "    return n;\n"
     "  }\n"
     "  static String g(int k) {\n"
     "    return switch (k) {\n"
     "      case 1: yield \"one\";\n"
     "      case 2: { String s = \"tw\"; yield s + \"o\"; }\n"
     "      default: yield \"many\";\n"
     "    };\n"
     "  }\n"
     "  static int h(Object o) {\n"
     "    switch (o.hashCode() % 3) {\n"
     "      case 0 -> { return 1; }\n"
     "      case 1 -> System.out.println(\"x\");\n"
     "      default -> throw new IllegalStateException();\n"
     "    }\n"
     "    int yield = 4;\n"
     "    return yield;\n"
     "  }\n"
     "}\n"},
    {"SwitchInParenthesesAndLambdas",
     "import java.util.function.*;\n"
     "class SwitchInParenthesesAndLambdas {\n"
     "  enum K { A, B, C }\n"
     "  static String s = (switch (K.A) { case A -> \"a\"; default -> \"b\"; }).trim();\n"
     "  static int f(K k) { return Math.abs((switch (k) { case A -> \"a\"; default -> \"bc\"; }).length()); }\n"
     "  static int g(K k) { return 1 + (switch (k) { case A -> 1; default -> 2; }) * 2; }\n"
     "  static Predicate<K> h() { return t -> switch (t) { case A, B -> true; default -> false; }; }\n"
     "  static Object i(K k) {\n"
     "    Function<K, Integer> f = t -> switch (t) { case A -> 1; default -> 2; };\n"
     "    return f.apply(k);\n"
     "  }\n"
     "}\n"},
    {"SealedAndPermits",
     "class SealedAndPermits {\n"
     "  sealed interface Shape extends java.io.Serializable permits Circle, Square, Node, Open {}\n"
     "  static final class Circle implements Shape {}\n"
     "  static non-sealed class Square implements Shape {}\n"
     "  public static sealed abstract class Node<T> extends Object implements Shape permits Leaf, Branch { abstract int size(); }\n"
     "  static final class Leaf<T> extends Node<T> { int size() { return 1; } }\n"
     "  static non-sealed class Branch<T> extends Node<T> { int size() { return 2; } }\n"
     "  non-sealed interface Open extends Shape {}\n"
     "  static int non = 5, sealed = 1;\n"
     "  int f(Shape s) { int permits = 2; non -= sealed; return s instanceof Circle ? non - sealed : permits; }\n"
     "}\n"},
    {"EmptyArrayDefault",
     "import java.lang.annotation.*;\n"
     "class EmptyArrayDefault {\n"
     "  @Retention(RetentionPolicy.RUNTIME)\n"
     "  @interface Names { String[] names() default {}; int[] codes() default {1, 2}; Class<?>[] kinds() default {}; }\n"
     "  @Names(codes = {}) int f() { return 1; }\n"
     "}\n"},
    {"ConstructorTypeArguments",
     "import java.util.function.Supplier;\n"
     "class ConstructorTypeArguments {\n"
     "  static class Outer {\n"
     "    static class Nested<T> { <S> Nested(Supplier<S> s) {} }\n"
     "    class Inner<U> { <V> Inner(Supplier<V> v) {} }\n"
     "  }\n"
     "  Object f() { return new <Number>Outer.Nested<Integer>(() -> 1); }\n"
     "  Object g(Outer outer) { return outer.new <Object>Inner<Integer>(() -> \"y\"); }\n"
     "  <T> Object h(Outer outer, Supplier<T> t) { Object o = outer.new <T>Inner<String>(t); return o; }\n"
     "  Object k() { return new <Number>Outer.Nested<String>(() -> 2) { int n; }; }\n"
     "}\n"},
    // An escaped quote before '"""' leaves the text block open; an escaped
    // backslash before it does not.
    {"TextBlockQuotes", R"java(class TextBlockQuotes {
  static String f() {
    String s = """
        a \""" inside
        b \\""";
    String t = """
        c \\\""" still inside
        """;
    return s + t + """
        \"""\""" d""";
  }
  int g() { return f().length(); }
}
)java"},
    {"CommentOpenerInLineComment",
     "class CommentOpenerInLineComment {\n"
     "  int f() {\n"
     "    int a = 1; // see /* here\n"
     "    a += 2;\n"
     "    int b = a; // and /**/ there\n"
     "    b += 3;\n"
     "    String s = \"x\"; // a text block \"\"\" opens nothing\n"
     "    b += s.length();\n"
     "    return a + b; // closing */ too\n"
     "  }\n"
     "}\n"},
    // A method may take its class's or interface's name: only the
    // missing return type makes a constructor.
    {"InterfaceMethodLikeItsName",
     "interface InterfaceMethodLikeItsName {\n"
     "  void InterfaceMethodLikeItsName();\n"
     "  long InterfaceMethodLikeItsName(int n);\n"
     "  default void InterfaceMethodLikeItsName(String s) { InterfaceMethodLikeItsName(s.length()); }\n"
     "  static void InterfaceMethodLikeItsName(long n) {}\n"
     "}\n"},
    {"MethodLikeItsClass",
     "class MethodLikeItsClass {\n"
     "  int v;\n"
     "  MethodLikeItsClass() { v = 2; }\n"
     "  protected MethodLikeItsClass(int n) { this(); v += n; }\n"
     "  int MethodLikeItsClass() { return v + 1; }\n"
     "  void MethodLikeItsClass(long n) { v = (int) n; }\n"
     "  static final synchronized void MethodLikeItsClass(String s) {}\n"
     "  static class Member { Member() {} void Member(int n) {} Member Member() { return this; } }\n"
     "}\n"},
    {"GenericMethodLikeItsClass",
     "class GenericMethodLikeItsClass {\n"
     "  <T> GenericMethodLikeItsClass(T t) {}\n"
     "  <T> T GenericMethodLikeItsClass(T t) { return t; }\n"
     "  static <T extends Number> void GenericMethodLikeItsClass(T t, int n) {}\n"
     "}\n"},
};

// javap -p -c -constants of the class the source makes, once per build
// tree and text; an empty answer when javac refuses the source, its
// messages then in the error.
struct Listing {
    // What javap printed, compared as one string. Empty means there is no class to compare, which
    // the test takes as a failure for either source.
    std::string code;
    // What javac printed, filled whether or not it succeeded, so text here alone does not mean
    // that the source was refused; the empty code does.
    std::string errors;
};

// The lambda does the work in the folder it is handed and leaves two files there, "code" and
// "errors"; the answer is then read back from the folder that sharedPeerOutput returns. Every path
// through the lambda writes both files, so the reading at the end needs no cases.
Listing listingOf(const std::string& name, const std::string& source) {
    // The key holds all that decides the result: the javap options, the class name and the source.
    // When the options of the commands below change, this text has to change with them, or
    // listings made with the old options would be taken for new ones.
    std::string folder = sharedPeerOutput("javap -p -c -constants\n" + name + "\n" + source, {"javac", "javap"},
                                          [&](const std::string& dir) {
        // The file is named after the class, as javac demands for a public top-level type. The
        // name also reaches the listing, since javap prints the source file a class was compiled
        // from.
        TempDir::write(dir + "/" + name + ".java", source);
        // The classes go to a folder of their own, which is then all that javap gets as its class
        // path.
        CommandResult built = runCommand({"javac", "-nowarn", "-d", dir + "/classes", dir + "/" + name + ".java"});
        // Written before the outcome is looked at, so that the file is there for a refused source
        // as well as for an accepted one.
        TempDir::write(dir + "/errors", built.output);
        if (built.ok()) {
            // No -l among the options: line number tables stay out of the listing, so code that
            // the formatter lays out on other lines still lists alike. The -p brings in private
            // members, which would otherwise go unseen.
            CommandResult listed = runCommand({"javap", "-p", "-c", "-constants", "-cp", dir + "/classes", name});
            // A failing javap says nothing about the source. The code is left empty and the lambda
            // returns false, so this is not reported as a finished result.
            TempDir::write(dir + "/code", listed.ok() ? listed.output : std::string());
            return listed.ok();
        }
        // A refusal by javac is a finished result, as the same text would be refused again. Hence
        // true with empty code, unlike the javap failure above, and the messages stay at hand in
        // "errors".
        TempDir::write(dir + "/code", std::string());
        return true;
    });
    // Reads below the returned folder and not below dir, which exists only inside the lambda: when
    // the listing was made earlier, the lambda does not run at all.
    return {TempDir::read(folder + "/code"), TempDir::read(folder + "/errors")};
}

// Carries the Form to the test through GetParam() and has no state of its own; the test and the
// instantiation below are tied together by its name.
class JavaForms : public testing::TestWithParam<Form> {};

// Lists the class of the source, writes the source back through the model, lists the class of the
// written text, and compares the two listings. Both are made under the same class name, because
// that name appears throughout what javap prints and a second name would itself be a difference.
TEST_P(JavaForms, WrittenBackCompilesToTheSameCode) {
    const Form& form = GetParam();
    // The same file name that listingOf gives the source on disk, here handed to the parser along
    // with the text.
    const std::string file = std::string(form.name) + ".java";
    Listing original = listingOf(form.name, form.source);
    // Guards the comparison at the end: two sources that javac refuses would both list as empty
    // and so count as equal. It also tells a form that never compiled from one that the formatter
    // spoilt.
    ASSERT_FALSE(original.code.empty()) << "as it stands:\n" << original.errors;
    std::string written = writeback::writtenBack("LineTokenizerJava", form.source, file);
    // An empty text is stopped here because javac accepts an empty file and makes no class from
    // it; the failure would then surface later, as a class javap cannot find.
    ASSERT_FALSE(written.empty());
    // The written text is part of the key, so it gets a listing of its own. Only where the
    // formatter gives back the source character for character do both calls share one key.
    Listing after = listingOf(form.name, written);
    // Shows the written text before javac's messages, since the lines they name are lines of that
    // text and not of the form in the table.
    ASSERT_FALSE(after.code.empty()) << written << "\n" << after.errors;
    // Strict on purpose: order of members counts too, as javap lists them in class file order.
    // What compiling alone would miss shows here. In ParenthesisedConditional, (year < 1 ? 1 -
    // year : year) * k gives 5 for year 0 and k 5; without its parentheses it would multiply only
    // the last branch and give 1, and the multiplication would move in the listing.
    EXPECT_EQ(after.code, original.code) << written;
}

// Names each test by its form instead of its index, as in
// Forms/JavaForms.WrittenBackCompilesToTheSameCode/Strictfp, so a filter can pick one form and
// adding a row renames no other. GoogleTest wants these names unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, JavaForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace JavaFormsTestLocal
