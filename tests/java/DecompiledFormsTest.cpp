// Forms of javac's bytecode that the decompiler once wrote as Java javac
// refused, each a small program: javac compiles it, every class file it
// makes is decompiled, javac compiles the decompiled text with nothing
// else, and java runs both: the lines printed must be the same.
// - a local first stored in one branch of an if and read after it;
// - a local slot that two scopes reuse for values of different types
//   (int and boolean, byte and int, char and short, StringBuilder and
//   String, long, double and float), in blocks or in an if chain's parts;
// - an if inside a then-part whose parts jump straight past the else
//   after it;
// - a local assigned and tested in a later operand of && or ||;
// - an else-if part that returns, followed by code of the else part;
// - an if in a then-part whose parts jump past the else after it, where
//   no goto ends that then-part (its last part returns);
// - a char local stored from a choice of constants, and char arrays in
//   casts, instanceof tests and new arrays of arrays;
// - a local stored from another local that a reused slot was split into;
// - an enum whose constants have bodies, each a class of its own: read
//   from there, each body is written with its constant, and javac makes
//   the enum and the bodies' classes again with the members they had;
// - an enum with assert statements, whose initialiser sets their flag
//   before it makes the constants;
// - boolean &, | and ^ of comparisons, and chains of "x &= a < b" on a
//   boolean local that is then returned, passed, stored or printed;
// - arrays of every basic type at two and three ranks;
// - member classes of another library, named through their outer class
//   (Map.Entry), beside the fixture's own, named by their binary names;
// - strings joined with invokedynamic (Java 9 on), with arguments of every
//   type: written with "+", never as a call of the call site's name;
// - lambdas (nested, capturing locals and this) and method references,
//   whose lambda$ methods are written within them, never beside them;
// - lambdas and a bound reference capturing locals of a slot with more
//   locals than names, which share one variable: in a call, in an if and
//   an else-if condition and part, and stored before they are called;
// - loops: for, while with break and continue, do, for (;;) and
//   while (true) left by return or break, nested loops, loops over a list
//   and an array, a local carried round a loop, and slots that the locals
//   of one loop and the next reuse with other types;
// - try with one catch, several catches, a catch of two classes, a try
//   inside another's body and inside an if part, and a catch that throws.
// - a switch in a loop whose cases break, continue and return, a loop
//   left from within its switch, a break and a continue of the loop
//   around a loop, and a catch in a loop that goes on to the loop's step;
// - a catch in a loop that ends in "if (...) break;", loops in else parts,
//   break and continue of an outer loop from an inner one;
// - enum constants whose bodies hold an initialiser block or an anonymous
//   class (which the enum's text holds, naming the body as the enum);
// - synchronized blocks, nested, in sequence, around and inside a try,
//   left by a return or a throw.
// - try and finally: the finally part after a body that ends, returns a
//   value, returns early or throws, nested, and around a try and catch.
// A package-info class file is written as its package declaration.
// The enum's text declares neither values() nor valueOf(String), which
// javac makes again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "DecompilerSupport.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace DecompiledFormsTestLocal {

using namespace decompiler;

namespace {

struct Fixture {
    const char* name;         // the class with main, in the package fx
    const char* source;       // its source, fx/<name>.java
    const char* release = "8";  // javac's --release for the source and the text decompiled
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
    // An if inside a then-part whose parts jump straight past the else
    // that follows (javac sends them where the then-part's own goto goes).
    {"NestedParts", R"(package fx;

public class NestedParts {
  static int took;
  static void use(int v) { took += v; }
  static String name(int a) { return a > 2 ? null : "n" + a; }

  static int split(int a) {
    if (a > 0) {
      if (a > 10) { int q = a / 10; use(q); }
      else { char c = (char) ('a' + a); use(c); }
    } else {
      float f = a * 1.5f;
      use((int) f);
    }
    return took;
  }

  static int guarded(int a) {
    String s;
    if (a > 0) {
      s = name(a);
      if (s != null) use(s.length());
    } else {
      long l = a;
      use((int) (l * 3));
    }
    return took;
  }

  static int chain(int a) {
    if (a > 0) {
      if (a > 10) { int q = a / 10; use(q); }
      else if (a > 5) { String s = name(1); use(s.length()); }
      else { char c = (char) ('a' + a); use(c); }
    } else if (a < -10) {
      long f = a * 3L;
      use((int) f);
    } else {
      boolean z = a == 0;
      use(z ? 1 : 0);
    }
    return took;
  }

  public static void main(String[] args) {
    System.out.println(split(12) + " " + split(4) + " " + split(-2) + " " + guarded(1) + " " + guarded(5) + " " + guarded(-4));
    System.out.println(chain(12) + " " + chain(7) + " " + chain(3) + " " + chain(-20) + " " + chain(0) + " " + chain(-3));
  }
}
)"},
    // One slot reused by locals of other types in the parts of an if chain
    // and in blocks one after another: each keeps its own type (long,
    // double, float, String, char ...), not the slot's first.
    {"SlotKinds", R"(package fx;

public class SlotKinds {
  static int took;
  static int next = 5;
  static int read() { return next--; }
  static void use(int v) { took += v; }
  static void text(String s) { took += s.length(); }

  static int parts(int a) {
    if (a > 0) { int x = a * 2; use(x); }
    else if (a < -5) { String s = "n" + a; text(s); }
    else { boolean b = a == 0; use(b ? 3 : 4); }
    if (a > 3) { long l = a * 100L; use((int) l); } else { double d = a / 2.0; use((int) d); }
    return took;
  }

  static String built(int a) {
    String out;
    if (a % 3 == 0) out = "three";
    else if (a % 3 == 1) { StringBuilder b = new StringBuilder(); b.append(a); out = b.toString(); }
    else { int h = a / 2; out = "h" + h; }
    return out;
  }

  static int blocks(int n) {
    { long l = n * 3L; use((int) l); }
    { int i = n + 1; boolean b = i > 2; use(b ? i : -i); }
    { double d = n / 4.0; use((int) (d * 8)); }
    { float f = n; String s = "x" + f; text(s); }
    return took;
  }

  static int reads(int a) {
    if (a == 1) { int x = read(); use(x); }
    else if (a == 2) { long y = read() * 2L; use((int) y); }
    else if (a == 3) { String z = "z" + read(); text(z); }
    else { double w = read() / 2.0; use((int) w); }
    return took;
  }

  public static void main(String[] args) {
    System.out.println(parts(3) + " " + parts(-7) + " " + parts(0) + " " + parts(5) + " " + built(3) + built(4) + built(5));
    System.out.println(blocks(5) + " " + blocks(-2) + " " + reads(1) + " " + reads(2) + " " + reads(3) + " " + reads(4));
  }
}
)"},
    // Constants with bodies of their own: with fields, overriding an
    // abstract method and one the enum defines, beside plain constants.
    {"Operations", R"(package fx;

public class Operations {
  enum Op {
    PLUS("+") {
      int apply(int a, int b) { return a + b; }
    },
    TIMES("*") {
      int apply(int a, int b) { return a * b; }
      String describe() { return "times " + sign; }
    },
    NEG("-") {
      int count;
      int apply(int a, int b) { count++; return -a - count * b; }
    };

    final String sign;

    Op(String sign) { this.sign = sign; }

    abstract int apply(int a, int b);

    String describe() { return name().toLowerCase() + " " + sign; }
  }

  enum Level {
    LOW, HIGH {
      String describe() { return "high!"; }
    }, MID;

    String describe() { return name().toLowerCase(); }
  }

  public static void main(String[] args) {
    StringBuilder out = new StringBuilder();
    show(out, Op.PLUS);
    show(out, Op.values()[1]);
    show(out, Op.valueOf("NEG"));
    show(out, Op.NEG);
    level(out, Level.LOW);
    level(out, Level.values()[1]);
    level(out, Level.valueOf("MID"));
    System.out.print(out.append(Op.values().length).append(Level.values().length));
  }

  static void show(StringBuilder out, Op op) {
    out.append(op.describe()).append('=').append(op.apply(6, 7)).append(' ').append(op.apply(1, 2)).append(' ')
       .append(op.ordinal()).append(op.getClass() == Op.class).append(op.getDeclaringClass().getName()).append('\n');
  }

  static void level(StringBuilder out, Level level) {
    out.append(level.describe()).append(Level.valueOf(level.name()) == level).append(level.getClass() == Level.class)
       .append('\n');
  }
}
)"},
    // A top-level enum whose every constant has a body.
    {"Shapes", R"(package fx;

public enum Shapes {
  SQUARE {
    int corners() { return 4; }
  },
  TRIANGLE {
    int corners() { return 3; }
  };

  abstract int corners();

  public static void main(String[] args) {
    Shapes[] all = values();
    int sum = all[0].corners() * 10 + all[1].corners();
    System.out.println(sum + " " + valueOf("TRIANGLE").corners() + " " + SQUARE.compareTo(TRIANGLE) + " " + all.length);
  }
}
)"},
    // A local assigned inside a later operand of && or || and tested there
    // ("(x = f()) != null", an int against -1, a long against 0, instanceof,
    // a reference against another): one condition, no jump.
    {"AssignedTests", R"(package fx;

public class AssignedTests {
  static int calls;
  static String name(int a) { calls++; return a > 2 ? null : "n" + a; }
  static int code(int a) { calls++; return a - 2; }
  static long wide(int a) { calls++; return a * 3L - 6; }
  static Object thing(int a) { calls++; return a % 2 == 0 ? (Object) ("t" + a) : (Object) Integer.valueOf(a); }

  static int second(String s, int a) {
    String x;
    if (s != null && (x = name(a)) != null) return x.length();
    return -1;
  }

  static int withElse(String s, int a) {
    String x;
    int n;
    if (s != null && (x = name(a)) != null && x.length() > 1) n = x.length(); else n = 5;
    return n;
  }

  static int either(String s, int a) {
    String x;
    if (s == null || (x = name(a)) == null) return 0;
    return x.length() * 10;
  }

  static int numbers(boolean go, int a) {
    int c;
    long l;
    int r = 0;
    if (go && (c = code(a)) != -1) r += c;
    if (go && (l = wide(a)) != 0L) r += (int) l * 100;
    return r;
  }

  static String kinds(int a, String other) {
    Object o;
    if (a > 0 && (o = thing(a)) instanceof String) return "s" + o;
    String t;
    if (a > 1 && (t = name(a - 1)) == other) return "same";
    return "none";
  }

  public static void main(String[] args) {
    System.out.println(second(null, 1) + " " + second("", 1) + " " + second("", 5) + " " + withElse("", 1) + " " + withElse("", 7));
    System.out.println(either(null, 1) + " " + either("", 1) + " " + either("", 4) + " " + numbers(false, 1) + " " + numbers(true, 1) + " " + numbers(true, 2) + " " + numbers(true, 5));
    System.out.println(kinds(0, null) + " " + kinds(2, null) + " " + kinds(3, null) + " " + kinds(5, null) + " " + calls);
  }
}
)"},
    // An else part that begins with an if whose then-part returns, and goes
    // on after it: the code after that if stays in the else part.
    {"ElseChains", R"(package fx;

public class ElseChains {
  String root = "", path = "";
  int dec;

  void place(ElseChains parent, String name) {
    if (parent == null) {
      if (!name.isEmpty()) return;
      path = "/";
      root = "r";
    } else {
      if (name.indexOf('/') != -1) return;
      if (name.isEmpty()) {
        path = "empty";
        return;
      }
      root = parent.root + "+";
      path = parent.path + name;
    }
  }

  String pick(int a, String s) {
    if (a == 1) dec = 1;
    else if (a == 2) dec = 2;
    else if (a == 3) return "three";
    else return "other " + s;
    dec += 10;
    return "" + dec;
  }

  static String placed(ElseChains parent, String name) {
    ElseChains made = new ElseChains();
    made.place(parent, name);
    return made.root + made.path;
  }

  public static void main(String[] args) {
    ElseChains top = new ElseChains();
    top.place(null, "");
    System.out.println(placed(null, "x") + " " + placed(top, "a/b") + " " + placed(top, "") + " " + placed(top, "leaf") + " " + placed(null, ""));
    System.out.println(top.pick(1, "s") + " " + top.pick(2, "s") + " " + top.pick(3, "s") + " " + top.pick(4, "s") + " " + top.dec);
  }
}
)"},
    // A char local stored from a choice of constants, a cast to char[] and
    // an instanceof test against char[][]: written as Java's char.
    {"CharChoices", R"(package fx;

public class CharChoices {
  static String show(String s, char sep, boolean b) { return s + sep + b; }

  static String pick(String s, boolean unix) {
    char sep = unix ? '/' : '\\';
    return show(s, sep, true);
  }

  static char[] letters(Object o) { return (char[]) o; }

  static boolean grid(Object o) { return o instanceof char[][]; }

  public static void main(String[] args) {
    Object held = new char[] {'q', 'r'};
    System.out.println(pick("a", true) + " " + pick("b", false) + " " + letters(held)[1] + " " + grid(held) + " " + grid(new char[2][2]));
  }
}
)"},
    // An enum whose methods assert: javac sets the flag the asserts read
    // before the constants, which are still written as constants.
    {"Checked", R"(package fx;

public enum Checked {
  LOW(1), HIGH(5) {
    int twice(int a) { return a * 3; }
  }, MID(3);

  final int level;

  Checked(int level) { this.level = level; }

  int twice(int a) {
    assert a >= 0 : "negative";
    return a * 2 + level;
  }

  public static void main(String[] args) {
    System.out.println(LOW.twice(3) + " " + LOW.twice(-1) + " " + HIGH.twice(4) + " " + values().length + " " + valueOf("HIGH").level);
  }
}
)"},
    // A local stored from a local that a reused slot was split into: typed
    // from the other's type however the two are ordered in memory.
    {"CopiedLocals", R"(package fx;

public class CopiedLocals {
  static int took;
  static void use(int v) { took += v; }
  static StringBuilder find(boolean again, int a) { return a > 3 ? null : new StringBuilder("f").append(a).append(again); }

  static String connect(int a, boolean secure, int version) {
    StringBuilder found = null;
    if (!secure) {
      found = find(false, a);
      if (found != null && found.length() > 1) {
        final StringBuilder seen = found;
        if (a > 0) use(seen.length());
        return found.toString();
      }
      return "plain";
    }
    if (version != 2) found = find(true, a);
    if (found != null && found.length() > 0) {
      final StringBuilder seen = found;
      if (a > 1) use(seen.length() * 10);
      return found.toString();
    }
    String[] names = null;
    if (a < 0) names = new String[] {"n", "m"};
    return names == null ? "none" : names[1];
  }

  public static void main(String[] args) {
    System.out.println(connect(1, false, 1) + " " + connect(5, false, 1) + " " + connect(2, true, 1) + " " + connect(2, true, 2) + " " + connect(-1, true, 2) + " " + took);
  }
}
)"},
    // An if in a then-part whose own then-part jumps straight past the
    // else after it, where its else part returns and so no goto ends the
    // then-part around it.
    {"JumpPastElse", R"(package fx;

public class JumpPastElse {
  boolean done, chunked;
  long length = -1L;
  String header;
  int count;

  boolean chunked() {
    if (done) return chunked;
    if (length == -1L) {
      String s = header == null ? "" : header;
      if (!s.isEmpty()) {
        if (s.equalsIgnoreCase("chunked")) chunked = true;
        else return false;
      } else chunked = false;
    }
    done = true;
    return chunked;
  }

  int steps(int a) {
    if (a > 0) {
      if (a > 10) count += 10;
      else if (a > 5) count += 5;
      else return -a;
    } else count -= 1;
    count *= 2;
    return count;
  }

  static String run(String header, long length) {
    JumpPastElse on = new JumpPastElse();
    on.header = header;
    on.length = length;
    boolean first = on.chunked();
    return first + "/" + on.done + "/" + on.chunked();
  }

  public static void main(String[] args) {
    JumpPastElse on = new JumpPastElse();
    System.out.println(run("Chunked", -1L) + " " + run("other", -1L) + " " + run(null, -1L) + " " + run("chunked", 4L));
    System.out.println(on.steps(12) + " " + on.steps(7) + " " + on.steps(3) + " " + on.steps(-2) + " " + on.count);
  }
}
)"},
    // &, | and ^ of comparisons and booleans, stored, returned, passed,
    // tested, and kept in ints: Java's boolean operators where a boolean
    // is wanted, and an int beside a boolean written as one.
    {"BooleanOperators", R"(package fx;

public class BooleanOperators {
  static boolean flag;
  static int took;
  static void use(boolean b) { if (b) took++; }

  static boolean both(int a, int b, int c, int d) {
    boolean r = (a < b) & (c > d);
    return r;
  }
  static boolean either(int a, int b) { return (a < b) | (a == 3); }
  static boolean differ(int a, int b) { return (a > 0) ^ (b > 0); }
  static int count(int a, int b) {
    boolean x = a > b;
    x &= b > 0;
    x |= a == 7;
    x ^= a < -5;
    flag = (a != b) & (b != 0);
    use((a > 1) | (b > 1));
    if ((a > 2) ^ (b > 2)) took += 10;
    boolean y = flag & (a < b);
    boolean z = (a < b) | flag | x;
    return (x ? 1 : 0) + (y ? 2 : 0) + (z ? 4 : 0);
  }
  public static void main(String[] args) {
    System.out.println(both(1, 2, 4, 3) + " " + both(2, 1, 4, 3) + " " + either(5, 1) + " " + either(3, 1) + " " + differ(1, -1) + " " + differ(1, 1));
    System.out.println(count(3, 1) + " " + count(7, 9) + " " + count(-7, 2) + " " + flag + " " + took);
  }
}
)"},
    // "x &= ..." and "x |= ..." on a boolean local: each store is a local
    // of its own, and the last one goes where a boolean is wanted (a
    // result, an argument, a field, a string's part); a chain whose
    // value is only tested or turned into an int may stay an int.
    {"BooleanChains", R"(package fx;

public class BooleanChains {
  static boolean flag;
  static void use(boolean b) { flag ^= b; }
  static boolean kept(int a, int b) {
    boolean ok = a > 1;
    ok &= b > 0;
    ok |= a < b;
    return ok;
  }
  static void passed(int a, int b) {
    boolean ok = a > 1;
    ok &= b > 0;
    use(ok);
    ok |= a < b;
    flag = ok;
  }
  static String printed(int a, int b) {
    boolean ok = a == b;
    ok |= a < b;
    ok ^= b == 4;
    return "" + ok;
  }
  static int counted(int a, int b, int c) {
    boolean x = a > 0;
    x &= b > 0;
    x |= b < c;
    return x ? 1 : 0;
  }
  static int tested(int a, int b) {
    boolean ok = true;
    ok &= a < b;
    ok &= b > 2;
    if (ok) return 5;
    return 6;
  }
  public static void main(String[] args) {
    passed(1, 2);
    System.out.println(kept(1, 0) + " " + kept(3, 1) + " " + kept(0, -1) + " " + flag + " " + printed(1, 2) + " " + printed(2, 1) + " " + printed(3, 4));
    passed(3, 0);
    System.out.println(flag + " " + counted(1, 2, 3) + " " + counted(-1, 2, 3) + " " + counted(1, -2, -3) + " " + tested(1, 3) + " " + tested(3, 1));
  }
}
)"},
    // Arrays of every basic type at two and three ranks: made with all
    // their lengths or the first alone, held in locals, fields, parameters
    // and results, their elements stored and read, cast and tested.
    {"ArrayRanks", R"(package fx;

public class ArrayRanks {
  static char[][] grid = new char[2][3];
  static boolean[][] marks;

  static char[][] rows(int n) { return new char[n][]; }
  static String first(char[][] g) { return new String(g[0]); }

  static int sizes(int n) {
    char[][] c = new char[n][n + 1];
    boolean[][] z = new boolean[2][n];
    byte[][][] b = new byte[1][2][n];
    short[][] s = new short[n][];
    long[][] l = {{1L, 2L}, {3L}};
    double[][] d = new double[1][1];
    float[][] f = new float[2][];
    int[][] i = new int[3][];
    char[][][] cc = new char[1][][];
    char[][] r = rows(n);
    c[1][n] = 'x';
    z[1][0] = true;
    marks = z;
    cc[0] = c;
    return c.length + c[0].length + z[1].length + b[0][1].length + s.length + l[0].length + d.length + f.length
        + i.length + cc[0][1].length + r.length + (z[1][0] ? 1 : 0) + c[1][n];
  }

  static void mark(boolean[][] z) {
    z[1][0] = true;
    marks[0][1] = !marks[1][0];
  }

  static Object kinds(Object o) { return o instanceof char[][] ? (char[][]) o : null; }
  static Object more(Object o) { return o instanceof byte[][][] ? (byte[][][]) o : o instanceof int[][] ? (int[][]) o : null; }

  public static void main(String[] args) {
    grid[1][2] = 'q';
    System.out.println(sizes(3) + " " + first(grid).length() + " " + (kinds(grid) != null) + " " + (more(new int[1][1]) != null) + " " + (more(new byte[1][1][1]) != null) + " " + marks[1][0]);
    mark(new boolean[2][2]);
    System.out.println(marks[0][1] + " " + grid[1][2] + " " + rows(4).length);
  }
}
)"},
    // Member classes of the JDK (Map.Entry, AbstractMap.SimpleEntry,
    // Thread.State, Character.UnicodeBlock) in locals, casts, results and
    // static calls, beside a member class of the fixture's own.
    {"ForeignMembers", R"(package fx;

import java.util.AbstractMap;
import java.util.Map;
import java.util.TreeMap;

public class ForeignMembers {
  static class Own { int n = 3; }

  static String entries() {
    Map<String, Integer> m = new TreeMap<>();
    m.put("a", 1);
    Map.Entry<String, Integer> e = m.entrySet().iterator().next();
    AbstractMap.SimpleEntry<String, Integer> s = new AbstractMap.SimpleEntry<>("b", 2);
    Object o = s;
    Map.Entry<?, ?> back = (Map.Entry<?, ?>) o;
    return e.getKey() + e.getValue() + s.getKey() + s.getValue() + back.getKey();
  }

  static Thread.State state() { return Thread.State.NEW; }
  static Character.UnicodeBlock block(char c) { return Character.UnicodeBlock.of(c); }

  public static void main(String[] args) {
    System.out.println(entries() + " " + state() + " " + block('a') + " " + new Own().n);
  }
}
)"},
    // Since Java 9 javac joins strings with invokedynamic: texts with
    // arguments of every type (a boolean from a comparison, a char, a
    // short, a long, a double, a null String, an object), numbers added
    // before a string joins in, two arguments alone, one argument alone,
    // a constant holding the recipe's own marks, a join inside a join, and
    // a join stored in a local and used as a String.
    // Since Java 11 the classes of a nest reach each other's private
    // members directly: an inner class, a static one with a private
    // constructor and an anonymous class, written within their outer
    // class; a member class named as an imported class is, so the other
    // is written with its package.
    {"Nestmates", R"(package fx;

public class Nestmates {
  private int count = 3;
  private static String tag = "t";

  private int twice() { return count * 2; }

  class Inner {
    private int seen;
    int read() { count = count + 1; seen = twice(); return seen + count; }
  }

  static class Made {
    private final String text;
    private Made(String text) { this.text = text; }
  }

  static class List {
    private int id = 7;
  }

  interface Shown { String show(); }

  String run() {
    Inner inner = new Inner();
    int value = inner.read() + inner.seen;
    Made made = new Made(tag + value);
    Shown shown = new Shown() {
      public String show() { return made.text + count + twice(); }
    };
    java.util.List<String> list = new java.util.ArrayList<>();
    list.add(shown.show());
    return list.toString() + new List().id;
  }

  public static void main(String[] args) {
    System.out.println(new Nestmates().run());
  }
}
)", "17"},
    // A member class a class inherits hides an imported class of its
    // simple name within the class: that one is written with its package.
    {"InheritedNames", R"(package fx;

interface Leveled {
  class Level {
    static String name() { return "inner"; }
  }
}

public class InheritedNames implements Leveled {
  static String describe(java.util.logging.Level level) { return level.getName() + "/" + Level.name(); }

  public static void main(String[] args) {
    System.out.println(describe(java.util.logging.Level.INFO));
  }
}
)"},
    {"Concatenations", R"(package fx;

public class Concatenations {
  static String field = "f";

  public String toString() { return "obj"; }

  static String mixed(int i, int j, char c, short h, long l, double d, String n, boolean b, Object o) {
    return "i=" + i + ", c=" + c + ", h=" + h + ", l=" + l + ", d=" + d + ", n=" + n + ", b=" + b + ", o=" + o
        + ", lt=" + (i < j) + ", sum=" + (i + j);
  }

  static String numbersFirst(int i, int j, String s) { return i + j + s; }
  static String twoAlone(int i, int j) { return "" + i + j; }
  static String twoStrings(String s, String t) { return s + t; }
  static String alone(char c) { return "" + c; }
  static String marks(int i) { return "a\u0001b" + i + "\u0002" + field; }
  static int inner(String s) { return ("[" + s + "]").length() + ("<" + s.length() + ">").length(); }

  static String stored(int k) {
    String r = "k" + k;
    String q = r + r.length();
    return q.toUpperCase();
  }

  public static void main(String[] args) {
    System.out.println(mixed(3, 4, 'x', (short) -2, 1234567890123L, 2.5, null, true, new Concatenations()));
    System.out.println(numbersFirst(2, 3, "!") + " " + twoAlone(2, 3) + " " + twoStrings("p", null) + " " + alone('z'));
    System.out.println(marks(7).length() + " " + (int) marks(7).charAt(1) + " " + (int) marks(7).charAt(4) + " " + inner("ab") + " " + stored(12));
  }
}
)", "17"},
    // Lambdas and method references: capturing locals, this or nothing,
    // static and instance, returning values or not, nested, passed where
    // an overload takes another type, serializable; references to
    // String::length, this::twice, ArrayList::new, int[]::new, Math::max,
    // and a bound local's method.
    {"Lambdas", R"(package fx;

import java.io.Serializable;
import java.util.ArrayList;
import java.util.List;
import java.util.function.*;

public class Lambdas {
  int base = 10;

  int twice(int x) { return 2 * x; }

  static String show(Object o) { return "obj:" + o; }
  static String show(Runnable r) { r.run(); return "run"; }
  static int apply(IntBinaryOperator op, int a, int b) { return op.applyAsInt(a, b); }

  String instance(int k) {
    int local = k + 1;
    Function<Integer, Integer> add = x -> x + base + local;
    IntUnaryOperator ref = this::twice;
    Supplier<String> s = () -> "base=" + base;
    return add.apply(5) + " " + ref.applyAsInt(4) + " " + s.get();
  }

  public static void main(String[] args) {
    Runnable hello = () -> System.out.println("hello");
    hello.run();
    String prefix = args.length == 0 ? "p" : "q";
    int n = 3;
    BiFunction<String, Integer, String> join = (a, b) -> prefix + a + b + n;
    System.out.println(join.apply("x", 7));
    Function<String, Integer> len = String::length;
    Supplier<List<String>> make = ArrayList::new;
    List<String> list = make.get();
    list.add("a");
    IntFunction<int[]> arrays = int[]::new;
    System.out.println(len.apply("four") + " " + list + " " + arrays.apply(4).length);
    System.out.println(apply((a, b) -> a * b + n, 6, 7) + " " + show(() -> System.out.println("ran")));
    Function<Integer, Function<Integer, Integer>> adder = a -> b -> a + b + n;
    System.out.println(adder.apply(1).apply(2));
    StringBuilder sb = new StringBuilder("y");
    Consumer<String> append = sb::append;
    append.accept("z");
    Runnable ser = (Runnable & Serializable) () -> System.out.println("ser " + (n + 1));
    ser.run();
    BinaryOperator<Integer> max = Math::max;
    Predicate<String> empty = String::isEmpty;
    System.out.println(sb + " " + new Lambdas().instance(2) + " " + max.apply(3, 9) + " " + empty.test("")
        + " " + (ser instanceof Serializable));
  }
}
)"},
    // The same at Java 17: lambdas three deep, strings joined within
    // lambdas, and an instance lambda capturing this and two locals.
    {"LambdasAt17", R"(package fx;

import java.util.function.*;

public class LambdasAt17 {
  String name = "n";

  Supplier<String> greeter(String who) {
    int times = who.length();
    return () -> name + ":" + who + times;
  }

  public static void main(String[] args) {
    Function<Integer, Function<Integer, Function<Integer, Integer>>> f = a -> b -> c -> a * 100 + b * 10 + c;
    UnaryOperator<String> up = String::toUpperCase;
    ToIntFunction<String> len = String::length;
    Supplier<StringBuilder> sb = StringBuilder::new;
    System.out.println(new LambdasAt17().greeter("abc").get() + " " + f.apply(1).apply(2).apply(3) + " "
        + up.apply("x") + " " + len.applyAsInt("four") + " " + sb.get().append("s"));
  }
}
)", "17"},
    // The locals of slot 1 past its 26 names share one variable, stored
    // once for each: what a lambda captures is the value when it is made.
    {"Captures", R"(package fx;

import java.util.ArrayList;
import java.util.List;
import java.util.function.*;

public class Captures {
  static List<Supplier<String>> made = new ArrayList<>();

  static void a(Supplier<String> s) { made.add(s); }
  static void a(Supplier<String> s, Supplier<String> t) { made.add(s); made.add(t); }
  static boolean test(BooleanSupplier b) { return b.getAsBoolean(); }

  static void slots(String k) {
    { String x = k + 0; a(() -> x); } { String x = k + 1; a(() -> x); } { String x = k + 2; a(() -> x); }
    { String x = k + 3; a(() -> x); } { String x = k + 4; a(() -> x); } { String x = k + 5; a(() -> x); }
    { String x = k + 6; a(() -> x); } { String x = k + 7; a(() -> x); } { String x = k + 8; a(() -> x); }
    { String x = k + 9; a(() -> x); } { String x = k + 10; a(() -> x); } { String x = k + 11; a(() -> x); }
    { String x = k + 12; a(() -> x); } { String x = k + 13; a(() -> x); } { String x = k + 14; a(() -> x); }
    { String x = k + 15; a(() -> x); } { String x = k + 16; a(() -> x); } { String x = k + 17; a(() -> x); }
    { String x = k + 18; a(() -> x); } { String x = k + 19; a(() -> x); } { String x = k + 20; a(() -> x); }
    { String x = k + 21; a(() -> x); } { String x = k + 22; a(() -> x); } { String x = k + 23; a(() -> x); }
    { String x = k + 24; a(() -> x); } { String x = k + 25; a(() -> x); }
    { String x = k + 26; a(() -> x + "!", () -> x + "?"); }
    { String x = k + "27"; Function<String, Integer> f = x::indexOf; a(() -> "at" + f.apply("7")); }
    { String x = k + 28; if (k.isEmpty()) a(() -> "none"); else if (test(() -> x.endsWith("8"))) a(() -> "ends " + x); }
    { String x = k + 29; Supplier<String> s = () -> x + x; a(s); }
  }

  public static void main(String[] args) {
    slots("k");
    StringBuilder out = new StringBuilder();
    made.forEach(s -> out.append(s.get()).append(' '));
    System.out.println(out);
  }
}
)"},
    {"Loops", R"(package fx;

import java.util.ArrayList;
import java.util.List;

public class Loops {
  static int sum(int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += i * i;
    return s;
  }

  static int skipAndStop(int[] values, int limit) {
    int s = 0;
    int i = 0;
    while (i < values.length) {
      int v = values[i++];
      if (v < 0) continue;
      if (s + v > limit) break;
      s += v;
    }
    return s * 100 + i;
  }

  static int digits(int n) {
    int count = 0;
    do {
      count++;
      n /= 10;
    } while (n != 0);
    return count;
  }

  static int firstRepeat(int seed) {
    int x = seed;
    int steps = 0;
    while (true) {
      x = (x * 7 + 3) % 31;
      steps++;
      if (x == seed || steps > 40) return steps * 1000 + x;
    }
  }

  static int untilFound(String text, char wanted) {
    int at = 0;
    for (;;) {
      if (at >= text.length()) break;
      if (text.charAt(at) == wanted) return at;
      at++;
    }
    return -1;
  }

  static int table(int rows, int cols) {
    int total = 0;
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < cols; c++) {
        if ((r + c) % 3 == 0) continue;
        total += r * c;
      }
      total++;
    }
    return total;
  }

  static int both(int a, int b) {
    int n = 0;
    while (a > 0 && b > 0 || a == -5) {
      if (a == -5) a = 3;
      a--;
      b -= 2;
      n++;
    }
    return n;
  }

  static String joined(List<String> words) {
    StringBuilder b = new StringBuilder();
    for (String w : words) b.append(w).append(',');
    return b.toString();
  }

  static int lengths(String[] words) {
    int n = 0;
    for (String w : words) {
      if (w.isEmpty()) continue;
      n = n * 10 + w.length();
    }
    return n;
  }

  static String mixed(List<String> words, String[] more) {
    StringBuilder b = new StringBuilder();
    for (String w : words) b.append(w).append(',');
    for (String m : more) {
      if (m.isEmpty()) continue;
      b.append(m.length());
    }
    return b.toString();
  }

  static int carried(int[] a) {
    int prev = -1;
    int runs = 0;
    for (int i = 0; i < a.length; i++) {
      if (a[i] != prev) runs++;
      prev = a[i];
    }
    for (int k = 0; k < 3; k++) {
      boolean odd = (runs + k) % 2 == 1;
      if (odd) runs += 10;
    }
    String s = "";
    for (int j = 0; j < 3; j++) {
      String t = s + j;
      s = t + prev;
    }
    return runs * 1000 + s.length();
  }

  static double halve(double x) {
    while (x > 1.0) x /= 2;
    return x;
  }

  public static void main(String[] args) {
    List<String> words = new ArrayList<>();
    words.add("a");
    words.add("bc");
    System.out.println(sum(0) + " " + sum(7));
    System.out.println(skipAndStop(new int[] {3, -1, 4, 1, -5, 9, 2, 6}, 12) + " " + skipAndStop(new int[0], 5));
    System.out.println(digits(0) + " " + digits(123456) + " " + digits(-77));
    System.out.println(firstRepeat(5) + " " + firstRepeat(0));
    System.out.println(untilFound("hello", 'l') + " " + untilFound("hello", 'z'));
    System.out.println(table(4, 5) + " " + table(0, 3));
    System.out.println(both(5, 20) + " " + both(-5, 7) + " " + both(0, 0));
    System.out.println(joined(words) + " " + lengths(new String[] {"xyz", "", "q"}));
    System.out.println(mixed(words, new String[] {"xyz", "", "q"}) + " " + carried(new int[] {1, 1, 2, 2, 2, 7}));
    System.out.println(halve(37.5) + " " + halve(-2));
  }
}
)"},
    {"LoopJumps", R"(package fx;

public class LoopJumps {
  static int switched(int[] a) {
    int r = 0;
    for (int i = 0; i < a.length; i++) {
      switch (a[i]) {
        case 1: r += 10; break;
        case 2: r *= 2; continue;
        case 3: return r + 1000;
        default: r++;
      }
      r += 3;
    }
    return r;
  }

  static int leftFromSwitch(int[] a) {
    int r = 0;
    int i = 0;
    while (i < a.length) {
      switch (a[i++]) {
        case 0: r--; break;
        case 9: r += 50; break;
        default:
          if (r > 100) return r;
          r += 7;
      }
    }
    return r;
  }

  static int labelled(int[][] grid) {
    int r = 0;
    outer:
    for (int i = 0; i < grid.length; i++) {
      for (int j = 0; j < grid[i].length; j++) {
        if (grid[i][j] < 0) continue outer;
        if (grid[i][j] == 99) break outer;
        r += grid[i][j];
      }
      r *= 2;
    }
    return r;
  }

  static int caught(String[] s) {
    int r = 0;
    for (int i = 0; i < s.length; i++) {
      try {
        r += Integer.parseInt(s[i]);
      } catch (NumberFormatException e) {
        r--;
        continue;
      }
      r *= 2;
    }
    return r;
  }

  public static void main(String[] args) {
    System.out.println(switched(new int[] {1, 2, 4, 2, 1}) + " " + switched(new int[] {1, 3, 2}));
    System.out.println(leftFromSwitch(new int[] {9, 0, 9, 5, 9, 9, 1}) + " " + leftFromSwitch(new int[] {0, 4}));
    System.out.println(labelled(new int[][] {{1, 2}, {3, -1, 4}, {5}}) + " " + labelled(new int[][] {{1}, {99, 2}, {7}}));
    System.out.println(caught(new String[] {"1", "x", "3"}) + " " + caught(new String[] {"y", "2"}));
  }
}
)"},
    {"TryCatch", R"(package fx;

public class TryCatch {
  static int took;

  static int parse(String s) {
    try {
      return Integer.parseInt(s);
    } catch (NumberFormatException e) {
      took += e.getMessage().length();
      return -1;
    }
  }

  static String live(String s, int a) {
    String r = "start";
    int n = a * 2;
    try {
      n = Integer.parseInt(s);
      r = "parsed";
    } catch (IllegalArgumentException e) {
      r = e.getClass().getSimpleName() + n;
    }
    return r + n;
  }

  static int either(Object o) {
    try {
      String s = (String) o;
      return s.length();
    } catch (ClassCastException | NullPointerException e) {
      return e instanceof NullPointerException ? -1 : -2;
    }
  }

  static int ordered(String s, int[] a) {
    int r = 0;
    try {
      r = Integer.parseInt(s) + a[r];
    } catch (NumberFormatException e) {
      r = 1;
    } catch (ArrayIndexOutOfBoundsException e) {
      r = 2;
    } catch (RuntimeException e) {
      r = 3;
    }
    return r;
  }

  static void nested(String s) {
    try {
      try {
        took += Integer.parseInt(s);
      } catch (NumberFormatException e) {
        took--;
      }
      took += s.length();
    } catch (NullPointerException e) {
      took -= 100;
    }
  }

  static int inIf(String s, boolean b) {
    int r = 5;
    if (b) {
      try {
        r = Integer.parseInt(s);
      } catch (NumberFormatException e) {
        r = -r;
      }
    }
    return r * 3;
  }

  static int rethrown(String s) {
    try {
      return Integer.parseInt(s);
    } catch (NumberFormatException e) {
      throw new IllegalStateException("bad " + s, e);
    }
  }

  public static void main(String[] args) {
    System.out.println(parse("12") + " " + parse("x") + " " + took);
    System.out.println(live("7", 2) + " " + live("q", 3));
    System.out.println(either("abc") + " " + either(5) + " " + either(null));
    System.out.println(ordered("0", new int[] {4}) + " " + ordered("z", null) + " " + ordered("3", new int[1]) + " " + ordered("0", null));
    nested("4");
    nested("w");
    nested(null);
    System.out.println(took);
    System.out.println(inIf("8", true) + " " + inIf("u", true) + " " + inIf("8", false));
    try {
      System.out.println(rethrown("9"));
      rethrown("n");
    } catch (IllegalStateException e) {
      System.out.println(e.getMessage() + " " + e.getCause().getClass().getSimpleName());
    }
  }
}
)"},
    // A catch that ends in "if (...) break;" in a loop (the code after the
    // if is the loop's step, which the try's body jumps to as well), beside
    // a catch ending in an if and else, and loops in an else part.
    {"CatchJumps", R"(package fx;

public class CatchJumps {
  static int parse(String[] xs) {
    int n = 0;
    for (int i = 0; i < xs.length; i++) {
      try {
        n += Integer.parseInt(xs[i]);
      } catch (NumberFormatException e) {
        if (n > 3) break;
      }
    }
    return n;
  }

  static String chosen(String[] xs) {
    StringBuilder b = new StringBuilder();
    for (String x : xs) {
      try {
        b.append(Integer.parseInt(x));
      } catch (NumberFormatException e) {
        if (x.length() > 1) b.append('L');
        else b.append('s');
      }
    }
    return b.toString();
  }

  static int ifElse(int a, int b) {
    int n = 0;
    if (a > 2) {
      n = 5;
    } else {
      while (b > 0) { n += b; b--; }
    }
    if (a > 4) {
      n += 1;
    } else {
      do { n += 2; b++; } while (b < 3);
    }
    return n;
  }

  public static void main(String[] args) {
    String[] xs = {"1", "x", "5", "yy", "2"};
    System.out.println(parse(xs) + " " + parse(new String[] {"a", "1"}) + " " + chosen(xs));
    System.out.println(ifElse(3, 2) + " " + ifElse(1, 3) + " " + ifElse(5, 0));
  }
}
)"},
    // break and continue of an outer loop from an inner one, beside a plain
    // break of the one loop.
    {"OuterJumps", R"(package fx;

public class OuterJumps {
  static int find(int[][] grid, int want) {
    int found = -1;
    outer:
    for (int i = 0; i < grid.length; i++) {
      for (int j = 0; j < grid[i].length; j++) {
        if (grid[i][j] == want) {
          found = i * 10 + j;
          break outer;
        }
      }
    }
    return found;
  }

  static int skipRows(int[][] grid) {
    int sum = 0;
    rows:
    for (int i = 0; i < grid.length; i++) {
      for (int j = 0; j < grid[i].length; j++) {
        if (grid[i][j] < 0) continue rows;
        sum += grid[i][j];
      }
      sum += 100;
    }
    return sum;
  }

  static int waits(int n) {
    int steps = 0;
    int i = 0;
    outer:
    while (i < n) {
      int j = 0;
      while (j < n) {
        steps++;
        if (i * j > 6) break outer;
        j++;
      }
      i++;
    }
    return steps * 100 + i;
  }

  static int first(int[] row, int want) {
    int at = -1;
    for (int j = 0; j < row.length; j++) {
      if (row[j] == want) {
        at = j;
        break;
      }
    }
    return at;
  }

  public static void main(String[] args) {
    int[][] g = {{1, 2}, {3, -4, 5}, {6}};
    System.out.println(find(g, 3) + " " + find(g, 9) + " " + skipRows(g) + " " + waits(3) + " " + waits(5));
    System.out.println(first(new int[] {4, 5, 6}, 5) + " " + first(new int[] {4}, 5));
  }
}
)"},
    // Enum constants whose bodies hold an initialiser block (with field
    // values around it) and an anonymous class, beside a body with field
    // values alone and a constant without a body.
    {"BodyClasses", R"(package fx;

public enum BodyClasses {
  SEEDED {
    int seed;
    { seed = 7; System.out.println("init " + name() + " " + seed); }
    int f() { return seed; }
  },
  COUNTED {
    int before = 3;
    int after;
    { after = before * 2; }
    int f() { return before + after; }
  },
  RUNNER {
    int f() {
      Runnable r = new Runnable() { public void run() { System.out.println("run " + name() + " " + g()); } };
      r.run();
      return 2;
    }
  },
  PLAIN {
    final int extra = 4;
    int f() { return extra; }
  },
  NONE;

  int f() { return 0; }
  String g() { return "g" + ordinal(); }

  public static void main(String[] args) {
    for (BodyClasses b : values()) System.out.println(b + " " + b.f());
  }
}
)"},
    // Synchronized blocks: on a field, a parameter, a local and a static
    // field; nested, with a return out of both, one after another in one
    // slot, around a try and inside one, and one left by a throw.
    {"Locks", R"(package fx;

import java.util.ArrayList;
import java.util.List;

public class Locks {
  static int took;
  static final Object GLOBAL = new Object();
  final List<String> seen = new ArrayList<>();

  void add(String s) {
    synchronized (seen) {
      seen.add(s);
    }
  }

  static int twice(Object a, Object b, int n) {
    synchronized (a) {
      took += n;
      synchronized (b) {
        if (n > 5) return took * 2;
        took++;
      }
      took += 3;
    }
    synchronized (GLOBAL) {
      took -= 1;
    }
    return took;
  }

  static int guarded(String s) {
    Object lock = new Object();
    int r = 0;
    synchronized (lock) {
      try {
        r = Integer.parseInt(s);
      } catch (NumberFormatException e) {
        r = -1;
      }
    }
    try {
      synchronized (GLOBAL) {
        r += Integer.parseInt(s + "1");
      }
    } catch (NumberFormatException e) {
      r -= 10;
    }
    return r;
  }

  static void thrown(Object o, int n) {
    synchronized (o) {
      if (n < 0) throw new IllegalArgumentException("negative " + n);
      took += n;
    }
  }

  synchronized int whole(int n) {
    return n + took;
  }

  static int inside(Object o, int n) {
    synchronized (o) {
      return took + n;
    }
  }

  public static void main(String[] args) {
    Locks l = new Locks();
    l.add("a");
    l.add("b");
    System.out.println(l.seen + " " + twice(l, GLOBAL, 2) + " " + twice(GLOBAL, l, 9) + " " + took);
    System.out.println(guarded("7") + " " + guarded("x"));
    thrown(l, 4);
    try {
      thrown(l, -3);
    } catch (IllegalArgumentException e) {
      System.out.println(e.getMessage() + " " + took + " " + l.whole(1) + " " + inside(l, 2));
    }
  }
}
)"},
    // Finally parts: after a body that ends, returns a value, returns
    // early or throws; a try with a finally part inside another's body,
    // and one around a try and catch.
    {"Finals", R"(package fx;

public class Finals {
  static int took;
  static StringBuilder log = new StringBuilder();

  static int counted(String s) {
    try {
      took += Integer.parseInt(s);
    } finally {
      took++;
    }
    return took;
  }

  static int returned(String s) {
    try {
      return Integer.parseInt(s) * 2;
    } finally {
      log.append('r');
    }
  }

  static void early(int n) {
    try {
      if (n < 0) return;
      took += n;
    } finally {
      log.append('e');
    }
    took *= 2;
  }

  static int thrown(int n) {
    try {
      if (n > 5) throw new IllegalStateException("big " + n);
      took -= n;
    } finally {
      log.append('t');
    }
    return took;
  }

  static int nested(String a, String b) {
    int r = 0;
    try {
      try {
        r = Integer.parseInt(a);
      } finally {
        log.append('i');
      }
      r += Integer.parseInt(b);
    } finally {
      log.append('o');
    }
    return r;
  }

  static int caughtInside(String s) {
    int r;
    try {
      try {
        r = Integer.parseInt(s);
      } catch (NumberFormatException e) {
        r = -1;
      }
    } finally {
      log.append('c');
    }
    return r;
  }

  static String attempt(int which, String s) {
    String r;
    try {
      int v = which == 0 ? counted(s) : which == 1 ? returned(s) : which == 2 ? thrown(s.length()) : nested(s, "1");
      r = "" + v;
    } catch (RuntimeException e) {
      r = e.getClass().getSimpleName() + " " + took + " " + log;
    }
    return r;
  }

  public static void main(String[] args) {
    System.out.println(counted("4") + " " + returned("5") + " " + took);
    System.out.println(attempt(0, "q") + " " + attempt(1, "z"));
    early(-1);
    early(3);
    System.out.println(took + " " + log + " " + thrown(2) + " " + attempt(2, "123456789"));
    System.out.println(nested("3", "4") + " " + caughtInside("8") + " " + caughtInside("w") + " " + log);
    System.out.println(attempt(3, "x") + " " + attempt(3, "5"));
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

// The class files beside the one read, by internal name.
ParserCLASS::ClassBytes classesIn(const std::string& folder) {
    return [folder](const std::string& internalName) { return readBytes(folder + "/" + internalName + ".class"); };
}

// Every class file of the package fx in classes, decompiled into
// again/src/fx: the javac command line that compiles them into
// again/classes, and the texts written (for messages). A class whose
// members another's text holds (the body of an enum's constant) has no
// source of its own.
struct Decompiled {
    std::vector<std::string> javac;
    std::string texts;
};

// The classes javac makes of one source of the package fx, made once per
// build tree: the folder holds src/fx/<file> and classes/.
std::string javacFixture(const std::string& label, const std::string& file, const char* source,
                         const std::vector<std::string>& options = {}) {
    return sharedPeerOutput(label + "\n" + source, {"javac"}, [&](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/" + file, source);
        std::vector<std::string> javac{"javac", "--release", "8", "-nowarn"};
        javac.insert(javac.end(), options.begin(), options.end());
        javac.insert(javac.end(), {"-d", folder + "/classes", folder + "/src/fx/" + file});
        ProgramResult compiled = runProgram(javac, ProgramErrors::merged);
        EXPECT_TRUE(compiled.ok()) << compiled.output;
        return compiled.ok();
    });
}

// kept: a class of the package whose class files (its own and its nested
// classes') stay as javac made them, beside the texts compiled again.
bool isKept(const std::string& file, const std::string& kept) {
    return !kept.empty() && (file == kept + ".class" || file.rfind(kept + "$", 0) == 0);
}

Decompiled decompileFolder(const std::string& classes, const TempDir& again, const std::string& release = "8",
                           const std::string& kept = "") {
    Decompiled out;
    out.javac = {"javac", "--release", release, "-nowarn", "-encoding", "ISO-8859-1", "-d", again / "classes"};
    runProgram({"mkdir", "-p", again / "src/fx"});
    const std::vector<std::string> names = classFiles(classes + "/fx");
    EXPECT_FALSE(names.empty()) << classes;
    std::vector<SmartObject<ObjectFileC>> models;
    std::set<std::string> carried;
    for (const std::string& file : names) {
        models.push_back(readModel(readBytes(classes + "/fx/" + file), classesIn(classes)));
        EXPECT_TRUE(models.back()) << file;
        if (!models.back()) continue;
        for (const std::string& body : bodiesWritten(models.back().get())) carried.insert(body + ".class");
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (carried.count(names[i]) || !models[i] || isKept(names[i], kept)) continue;
        const std::string text = formatJava(models[i].get());
        const std::string path = again / ("src/fx/" + names[i].substr(0, names[i].size() - 6) + ".java");
        TempDir::write(path, text);
        out.javac.push_back(path);
        out.texts += "----- " + names[i] + "\n" + text;
    }
    return out;
}

// The peer folder where javac compiled the source of fx.<name> into
// "classes" and "expected.txt" holds what java printed running it.
std::string compiledAndRun(const std::string& name, const std::string& release, const std::string& source) {
    return sharedPeerOutput(name + "\n" + release + "\n" + source, {"javac", "java"}, [&](const std::string& folder) {
        runProgram({"mkdir", "-p", folder + "/src/fx"});
        TempDir::write(folder + "/src/fx/" + name + ".java", source);
        ProgramResult javac = runProgram(withFirstTierJit({"javac", "--release", release, "-nowarn", "-d",
                                                           folder + "/classes", folder + "/src/fx/" + name + ".java"}),
                                         ProgramErrors::merged);
        EXPECT_TRUE(javac.ok()) << javac.output;
        if (!javac.ok()) return false;
        ProgramResult java = runProgram(withFirstTierJit({"java", "-cp", folder + "/classes", "fx." + name}));
        EXPECT_TRUE(java.ok()) << java.output;
        TempDir::write(folder + "/expected.txt", java.output);
        return java.ok();
    });
}

class DecompiledForms : public testing::TestWithParam<Fixture> {};

TEST_P(DecompiledForms, CompileAndPrintWhatTheOriginalPrints) {
    const Fixture& fixture = GetParam();
    const std::string name = fixture.name;
    const std::string original = compiledAndRun(name, fixture.release, fixture.source);
    TempDir again;
    const Decompiled decompiled = decompileFolder(original + "/classes", again, fixture.release);
    const std::string& texts = decompiled.texts;
    // A string join is Java's "+", never a call of the call site's name.
    EXPECT_EQ(texts.find("makeConcat"), std::string::npos) << texts;
    // A lambda's method is written within the lambda, never beside it.
    EXPECT_EQ(texts.find("lambda$"), std::string::npos) << texts;
    ProgramResult compiled = runProgram(withFirstTierJit(decompiled.javac), ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output << "\n" << texts;
    ProgramResult java = runProgram(withFirstTierJit({"java", "-cp", again / "classes", "fx." + name}));
    ASSERT_TRUE(java.ok()) << java.output;
    EXPECT_EQ(java.output, TempDir::read(original + "/expected.txt")) << texts;
}

// The forms the fixtures above are written in where a shape was taken: a
// catch ending in a break is a try, an outer loop is left by a break
// naming its label, and a constant's body holds its initialiser block
// (one that only gives fields their values keeps them as field values);
// no goto and no store of nothing is left.
TEST(DecompiledForms, ShapesTakenAreWrittenAsJava) {
    const struct {
        const char* fixture;
        std::vector<const char*> present;
    } cases[] = {
        {"CatchJumps", {"catch \\(NumberFormatException caught_\\d+\\)", "\\)\\s*break;"}},
        {"OuterJumps", {"loop_\\d+ :\\s*while", "break loop_\\d+;"}},
        {"BodyClasses", {"SEEDED\\(\\)\\s*\\{[^;]*int seed;", "\\{\\s*this\\.seed = 7;", "static class BodyClasses\\$3\\$1",
                          // Field values alone stay field values.
                          "int after = this\\.before \\* 2;", "final int extra = 4;"}},
    };
    for (const auto& c : cases) {
        const Fixture* fixture = nullptr;
        for (const Fixture& candidate : kFixtures)
            if (std::string(candidate.name) == c.fixture) fixture = &candidate;
        ASSERT_NE(fixture, nullptr) << c.fixture;
        const std::string original = compiledAndRun(fixture->name, fixture->release, fixture->source);
        TempDir again;
        const std::string texts = decompileFolder(original + "/classes", again, fixture->release).texts;
        for (const char* form : c.present) EXPECT_TRUE(std::regex_search(texts, std::regex(form))) << form << "\n" << texts;
        EXPECT_FALSE(std::regex_search(texts, std::regex("goto \\d+|= ;"))) << texts;
    }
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

// What javap -p shows of a class but the source file it names. The class
// javac passes to the constructor it makes for the bodies is one it picks
// by where the enum is nested ("fx.Operations$1" in Operations, the first
// body's class in a top-level enum), so it is shown as "tag".
std::string declarations(const std::string& javap) {
    static const std::regex tag(", fx\\.[\\w$]+\\$\\d+\\);$");
    std::istringstream lines(javap);
    std::string line, out;
    while (std::getline(lines, line))
        if (line.rfind("Compiled from ", 0) != 0) out += std::regex_replace(line, tag, ", tag);") + "\n";
    return out;
}

TEST(DecompiledForms, EnumWithConstantBodiesDeclaresNoValuesOrValueOf) {
    const std::string original = javacFixture("enum bodies", "Operations.java", kOperations);
    TempDir again;
    for (const std::string name : {"Operations$Op", "Operations$Level"}) {
        SmartObject<ObjectFileC> model =
            readModel(readBytes(original + "/classes/fx/" + name + ".class"), classesIn(original + "/classes"));
        ASSERT_TRUE(model) << name;
        const std::string text = formatJava(model.get());
        EXPECT_EQ(text.find(" values()"), std::string::npos) << text;
        EXPECT_EQ(text.find(" valueOf("), std::string::npos) << text;
        EXPECT_EQ(text.find("[] $values()"), std::string::npos) << text;
        EXPECT_NE(text.find("enum "), std::string::npos) << text;
    }
    const Decompiled decompiled = decompileFolder(original + "/classes", again);
    ProgramResult compiled = runProgram(decompiled.javac, ProgramErrors::merged);
    EXPECT_EQ(compiled.output.find("already defined"), std::string::npos) << compiled.output << "\n" << decompiled.texts;
    ASSERT_TRUE(compiled.ok()) << compiled.output << "\n" << decompiled.texts;
    // javac makes the classes of the enums and of their constants' bodies
    // again, each with the members of the original.
    for (const char* name : {"Operations$Op", "Operations$Op$1", "Operations$Op$2", "Operations$Level",
                             "Operations$Level$1"}) {
        ProgramResult before = runProgram({"javap", "-p", original + "/classes/fx/" + name + ".class"});
        ProgramResult after = runProgram({"javap", "-p", again / ("classes/fx/" + std::string(name) + ".class")});
        ASSERT_TRUE(before.ok()) << before.output;
        EXPECT_EQ(declarations(after.output), declarations(before.output)) << decompiled.texts;
    }
}

// A body is taken only from the class file of its own name that reads as
// a body of this enum; otherwise the constants stay as the class file
// makes them, and no class but the enum's own is read.
TEST(DecompiledForms, ConstantBodiesComeOnlyFromTheirOwnClassFiles) {
    const std::string original = javacFixture("enum bodies", "Operations.java", kOperations);
    const std::string classes = original + "/classes/fx/";
    const std::vector<uint8_t> op = readBytes(classes + "Operations$Op.class");
    std::vector<std::string> asked;
    auto answering = [&](const std::string& file) -> ParserCLASS::ClassBytes {
        return [&asked, file, classes](const std::string& internalName) {
            asked.push_back(internalName);
            return file.empty() ? std::vector<uint8_t>() : readBytes(classes + file);
        };
    };
    const struct {
        const char* what;
        ParserCLASS::ClassBytes source;
        size_t bodies;
    } cases[] = {
        {"no class source", ParserCLASS::ClassBytes(), 0},
        {"no such class", answering(""), 0},
        {"another enum's body", answering("Operations$Level$1.class"), 0},
        {"the enum itself", answering("Operations$Op.class"), 0},
        {"a class that is no body", answering("Operations.class"), 0},
        {"its own bodies", classesIn(original + "/classes"), 2},
    };
    for (const auto& c : cases) {
        asked.clear();
        SmartObject<ObjectFileC> model = readModel(op, c.source);
        ASSERT_TRUE(model) << c.what;
        EXPECT_EQ(bodiesWritten(model.get()).size(), c.bodies) << c.what;
        const std::string text = formatJava(model.get());
        const bool made = text.find("new Operations$Op$1(") != std::string::npos;
        EXPECT_EQ(made, c.bodies == 0) << c.what << "\n" << text;
        EXPECT_EQ(text.find("PLUS(\"+\")") != std::string::npos, c.bodies > 0) << c.what << "\n" << text;
        // The constants' classes are the enum's own anonymous classes: when
        // no body is taken, they are read as the classes it holds.
        for (const std::string& name : asked)
            EXPECT_TRUE(name == "fx/Operations$Op$1" || name == "fx/Operations$Op$2") << c.what << ": " << name;
    }
}

// The class files of nested classes are read within one budget per
// outermost class: once a file does not fit it is spent, and no further
// file is read however many classes the class names.
TEST(DecompiledForms, NestedClassFilesAreReadUntilOneDoesNotFitTheBudget) {
    std::string source = "package fx;\n\npublic class Many {\n  Runnable[] all = {\n";
    for (int i = 0; i < 40; ++i) source += "    new Runnable() { public void run() {} },\n";
    source += "  };\n}\n";
    const std::string original = javacFixture("forty anonymous classes", "Many.java", source.c_str());
    const std::vector<uint8_t> many = readBytes(original + "/classes/fx/Many.class");
    int asked = 0;
    auto counting = [&asked](size_t bytes, const std::string& classes) -> ParserCLASS::ClassBytes {
        return [&asked, bytes, classes](const std::string& internalName) {
            ++asked;
            return bytes ? std::vector<uint8_t>(bytes) : readBytes(classes + "/" + internalName + ".class");
        };
    };
    const struct {
        const char* what;
        ParserCLASS::ClassBytes source;
        int asked;
    } cases[] = {
        {"its own class files", counting(0, original + "/classes"), 40},
        {"12 MB for each", counting(12u << 20, std::string()), 3},
        {"20 MB for each", counting(20u << 20, std::string()), 2},
    };
    for (const auto& c : cases) {
        asked = 0;
        SmartObject<ObjectFileC> model = readModel(many, c.source);
        ASSERT_TRUE(model) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

// Handlers that use the exception they catch, locals stored before them,
// and a finally part, which catches any.
constexpr const char* kHandlers = R"(package fx;

public class Handlers {
  static int took;

  static int parse(String s) {
    try {
      return Integer.parseInt(s);
    } catch (NumberFormatException e) {
      took += e.getMessage().length();
      return -1;
    }
  }

  static String live(String s, int a) {
    String r = "start";
    int n = a * 2;
    try {
      n = Integer.parseInt(s);
      r = "parsed";
    } catch (IllegalArgumentException e) {
      r = e.getClass().getSimpleName() + n + e.getCause();
    }
    return r + n;
  }

  static int divide(int a, int b) {
    try {
      return a / b;
    } catch (ArithmeticException e) {
      return e.getStackTrace().length;
    } finally {
      took++;
    }
  }
}
)";

// javac's handlers take the exception caught into a local at their entry.
// A finally part is written as no try, so javac refuses the text there;
// carried on past those errors, it finds every local the handlers use,
// declared with the class each handler catches (Throwable where it
// catches any).
TEST(DecompiledForms, LocalsStoredAtHandlersAreDeclaredWithTheClassCaught) {
    const std::string original = javacFixture("handlers", "Handlers.java", kHandlers);
    TempDir again;
    Decompiled decompiled = decompileFolder(original + "/classes", again);
    for (const char* caught : {"NumberFormatException", "IllegalArgumentException", "ArithmeticException", "Throwable"})
        EXPECT_TRUE(std::regex_search(decompiled.texts, std::regex(std::string("\\b") + caught + " var_\\w+;")))
            << caught << "\n" << decompiled.texts;
    std::vector<std::string> javac = decompiled.javac;
    javac.insert(javac.begin() + 1, {"-XDshould-stop.ifError=FLOW", "-Xmaxerrs", "1000"});
    ProgramResult compiled = runProgram(javac, ProgramErrors::merged);
    ASSERT_FALSE(compiled.output.empty()) << decompiled.texts;
    for (const char* refused : {"cannot find symbol", "incompatible types", "might not have been initialized"})
        EXPECT_EQ(compiled.output.find(refused), std::string::npos) << compiled.output << "\n" << decompiled.texts;
}

// A method with jumps keeps one variable per slot: the locals of a switch's
// cases, and one stored in a loop, are stored several times.
constexpr const char* kJumpCaptures = R"(package fx;

import java.util.ArrayList;
import java.util.List;
import java.util.function.*;

public class JumpCaptures {
  static List<Supplier<String>> made = new ArrayList<>();

  static void cases(int k) {
    switch (k) {
      case 1: { String a = "one"; made.add(() -> a + k); break; }
      case 7: { String b = "seven"; Function<String, Integer> f = b::indexOf; made.add(() -> b + f.apply("v")); break; }
      default: { String c = "many"; made.add(() -> c + c); }
    }
  }

  static void loop(int n) {
    for (int i = 0; i < n; i++) {
      int j = i * 2;
      if (j > 2) made.add(() -> "big" + j);
      else made.add(() -> "" + j);
    }
  }
}
)";

// javac, carried on past the jumps it refuses, finds every captured local
// effectively final.
TEST(DecompiledForms, LambdasInMethodsWithJumpsCaptureEffectivelyFinalLocals) {
    const std::string original = javacFixture("jump captures", "JumpCaptures.java", kJumpCaptures);
    TempDir again;
    Decompiled decompiled = decompileFolder(original + "/classes", again);
    EXPECT_NE(decompiled.texts.find("goto"), std::string::npos) << decompiled.texts;
    std::vector<std::string> javac = decompiled.javac;
    javac.insert(javac.begin() + 1, {"-XDshould-stop.ifError=FLOW", "-Xmaxerrs", "1000"});
    ProgramResult compiled = runProgram(withFirstTierJit(javac), ProgramErrors::merged);
    EXPECT_EQ(compiled.output.find("effectively final"), std::string::npos) << compiled.output << "\n" << decompiled.texts;
    EXPECT_EQ(compiled.output.find("cannot find symbol"), std::string::npos) << compiled.output << "\n" << decompiled.texts;
}

// An if part whose one statement is a jump that stays a goto (a break out
// of a loop), or the monitorexit of a synchronized block, before an else.
constexpr const char* kLoneParts = R"(package fx;

public class LoneParts {
  static int took;

  static int drain(int[] q, int n, boolean timed) {
    int active = 1, got = 0;
    rounds:
    for (int round = 0; round < 3; round++) {
      while (got < 100) {
        int f = q[n % q.length];
        if (f == 0) {
          if (n > 0) {
            n--;
            active++;
          } else if (active == 0) {
            break rounds;
          } else if (timed) {
            got += 2;
            active--;
          } else {
            got++;
            active--;
          }
        } else {
          got += f;
        }
      }
      got -= 50;
    }
    return got;
  }

  static int locked(Object o, int[] a) {
    int i = 0;
    while (i < a.length) {
      synchronized (o) {
        if (a[i] < 0) break;
        else took += a[i];
      }
      i++;
    }
    return took;
  }
}
)";

// javac refuses a listing line; a part of one alone is written in braces,
// so that javac's recovery from it leaves the else that follows with its
// if. A loop left for the loop around it is left by a break naming that
// loop's label, which stands alone as an if part before its else.
TEST(DecompiledForms, AnElseKeepsItsIfAfterALoneJumpOrListingLine) {
    const std::string original = javacFixture("lone parts", "LoneParts.java", kLoneParts);
    TempDir again;
    const Decompiled decompiled = decompileFolder(original + "/classes", again);
    for (const char* lone : {"\\)\\s*break loop_\\d+;\\s*else", "\\{\\s*\\d+\\s+monitorexit\\s*\\}\\s*else"})
        EXPECT_TRUE(std::regex_search(decompiled.texts, std::regex(lone))) << lone << "\n" << decompiled.texts;
    ProgramResult compiled = runProgram(decompiled.javac, ProgramErrors::merged);
    ASSERT_FALSE(compiled.output.empty()) << decompiled.texts;
    EXPECT_EQ(compiled.output.find("without 'if'"), std::string::npos) << compiled.output << "\n" << decompiled.texts;
}

// A package's class file, package-info, is what its package declaration
// compiles to: written as that declaration alone, javac takes it back.
TEST(DecompiledForms, PackageInfoIsThePackageDeclaration) {
    constexpr const char* kPackageInfo = "/** The fixtures. */\n@Deprecated\npackage fx;\n";
    const std::string original = javacFixture("package-info", "package-info.java", kPackageInfo, {"-Xpkginfo:always"});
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

// Enums whose constants have bodies, each body a class of its own that is
// written within its constant: bodies that override an abstract method,
// that declare fields with initial values, that take their constant's
// constructor arguments, that call a lambda; an enum nested in a class
// and one that implements interfaces; an enum a switch of another class
// reads through the array javac makes for it ($SwitchMap$). javac
// compiles the source, every class file is decompiled, javac compiles the
// texts and java runs both: the lines printed must be the same, and javac
// makes every class it made from the source again from the texts.
struct EnumForm {
    const char* name;         // the class with main, in the package fx
    const char* source;       // fx/<name>.java
    const char* release;
    // A class whose text the decompiler cannot yet write as Java (a switch
    // is written with gotos): its class files from javac run beside the
    // classes compiled from the other texts.
    const char* kept = "";
};

constexpr const char* kFieldedBodies = R"(package fx;

public enum Fielded {
  ONE(1) {
    int extra = 5;
    final String label = "one" + extra;
    long[] seen = { extra, base };
    int next() { return extra++ + base; }
    String show() { return label + ":" + next() + ":" + seen.length; }
  },
  TWO(2, "deux") {
    int next() { return base * 2; }
  },
  THREE(3);

  final int base;
  final String alias;

  Fielded(int base) { this(base, "none"); }
  Fielded(int base, String alias) { this.base = base; this.alias = alias; }

  int next() { return base; }
  String show() { return name() + "/" + alias + ":" + next(); }

  public static void main(String[] args) {
    System.out.println(ONE.show() + " " + ONE.show() + " " + TWO.show() + " " + THREE.show());
    System.out.println(valueOf("TWO").ordinal() + " " + values().length + " " + (ONE.getDeclaringClass() == Fielded.class));
  }
}
)";

constexpr const char* kTaskBodies = R"(package fx;

import java.util.function.IntUnaryOperator;

public class Tasks {
  interface Named { String title(); }

  enum Task implements Runnable, Named {
    FIRST("a") {
      public void run() { System.out.println("first " + tag); }
    },
    SECOND("bb") {
      final IntUnaryOperator twice = x -> x * 2;
      public void run() { System.out.println("second " + twice.applyAsInt(tag.length())); }
      public String title() { return "Second"; }
    },
    THIRD("c") {
      public void run() { Runnable later = () -> System.out.println("third " + title()); later.run(); }
    };

    final String tag;
    Task(String tag) { this.tag = tag; }
    public String title() { return name().toLowerCase(); }
  }

  static void runAll(Runnable... all) {
    if (all.length > 0) all[0].run();
    if (all.length > 1) all[1].run();
    if (all.length > 2) all[2].run();
  }

  public static void main(String[] args) {
    runAll(Task.values());
    Named named = Task.SECOND;
    System.out.println(named.title() + " " + Task.FIRST.title() + " " + Task.valueOf("THIRD").compareTo(Task.FIRST));
  }
}
)";

constexpr const char* kSwitchedBodies = R"(package fx;

public class Switching {
  static String name(Signal s) {
    switch (s) {
      case STOP: return "stop";
      case GO: return "go";
      default: return "other";
    }
  }

  public static void main(String[] args) {
    System.out.println(name(Signal.STOP) + " " + name(Signal.GO) + " " + name(Signal.WAIT) + " "
        + Signal.GO.wait(3) + " " + Signal.WAIT.wait(3) + " " + Signal.STOP.wait(3));
  }
}

enum Signal {
  STOP { int wait(int n) { return n * 10; } },
  WAIT,
  GO { int wait(int n) { return 0; } };

  int wait(int n) { return n; }
}
)";

const EnumForm kEnumForms[] = {
    {"Fielded", kFieldedBodies, "8"},
    {"Fielded", kFieldedBodies, "17"},
    {"Tasks", kTaskBodies, "8"},
    {"Tasks", kTaskBodies, "17"},
    {"Switching", kSwitchedBodies, "8", "Switching"},
    {"Switching", kSwitchedBodies, "17", "Switching"},
};

// The class files of the package fx in the folder that are no kept class's.
std::set<std::string> classesMade(const std::string& classes, const std::string& kept) {
    std::set<std::string> made;
    for (const std::string& name : classFiles(classes + "/fx"))
        if (!isKept(name, kept)) made.insert(name);
    return made;
}

class DecompiledEnumForms : public testing::TestWithParam<EnumForm> {};

TEST_P(DecompiledEnumForms, CompileAndPrintWhatTheOriginalPrints) {
    const EnumForm& form = GetParam();
    const std::string name = form.name;
    const std::string original = compiledAndRun(name, form.release, form.source);
    TempDir again;
    Decompiled decompiled = decompileFolder(original + "/classes", again, form.release, form.kept);
    // The texts compile and run against the kept classes alone.
    std::string classPath = again / "classes";
    if (*form.kept) {
        decompiled.javac.insert(decompiled.javac.begin() + 1, {"-cp", original + "/classes"});
        classPath += ":" + original + "/classes";
    }
    ProgramResult compiled = runProgram(withFirstTierJit(decompiled.javac), ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output << "\n" << decompiled.texts;
    // Every class javac made it makes again: the bodies' classes by their
    // numbers, as bodies of their constants.
    const std::set<std::string> made = classesMade(again / "classes", form.kept);
    for (const std::string& cls : classesMade(original + "/classes", form.kept))
        EXPECT_EQ(made.count(cls), 1u) << cls << "\n" << decompiled.texts;
    ProgramResult java = runProgram(
        withFirstTierJit({"java", "-cp", classPath, "fx." + name}));
    ASSERT_TRUE(java.ok()) << java.output;
    EXPECT_EQ(java.output, TempDir::read(original + "/expected.txt")) << decompiled.texts;
}

INSTANTIATE_TEST_SUITE_P(Forms, DecompiledEnumForms, testing::ValuesIn(kEnumForms),
                         [](const testing::TestParamInfo<EnumForm>& info) {
                             return std::string(info.param.name) + "At" + info.param.release;
                         });

INSTANTIATE_TEST_SUITE_P(Fixtures, DecompiledForms, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace DecompiledFormsTestLocal
