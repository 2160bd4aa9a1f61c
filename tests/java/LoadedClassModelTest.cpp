// The model the class-file reader makes of classes javac compiles here
// (fields, interfaces, exceptions, loops, switches, calls, arrays and
// object creation in the decompiled bodies) is saved to an archive and
// read back: every member holds a kind the load accepts, and the tree has
// the same nodes afterwards. For a class whose bodies decompile to
// statements throughout, the Java text printed from the loaded model is
// the text printed before saving.
#include <gtest/gtest.h>

#include "DecompilerSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "ArchiveBytes.h"
#include "archive/Archive.h"
#include "filesets/ParserByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace LoadedClassModelTestLocal {

namespace {

const char* kSource = R"(import java.util.List;
public class Kinds implements Runnable, Comparable<Kinds> {
  int count; String name; static int shared; Kinds next; int[] cells = new int[4];
  public Kinds(int c) { count = c; }
  public void run() { for (int i = 0; i < count; i++) cells[i % 4] += i; }
  public int compareTo(Kinds other) { return count < other.count ? -1 : count == other.count ? 0 : 1; }
  int pick(int k) { switch (k) { case 1: return 10; case 500: return 20; default: return shared; } }
  Object make(List<String> names) throws Exception {
    try { return new Kinds(names.size()).name.trim(); }
    catch (RuntimeException e) { throw new Exception(e); }
  }
  synchronized long total(long a, int[][] grid) { long t = a; for (int[] row : grid) t += row.length; return t; }
  static boolean test(Object o) { return o instanceof Kinds && ((Kinds) o).next != null; }
}
)";

// Constants of every width, strings, calls of other classes' methods,
// fields, and arrays made, filled and read.
const char* kTextsSource = R"(import java.util.List;
public class Texts {
  int count; String name; Texts next; Object[] cells;
  Texts(String n) { name = n; count = -7; }
  String label(List<String> names, long big, double ratio, float part, char mark) {
    int zero = 0; long wide = 1234567890123L; String text = "cells: " + names.get(zero);
    StringBuilder out = new StringBuilder(text);
    out.append(big * 3 + wide).append(ratio / 2.5).append(part + 0.5f).append(mark);
    String[] parts = { "a", "b", name };
    cells = new Object[3];
    cells[1] = names.isEmpty() ? null : names.subList(0, 1);
    next = new Texts(parts[2].trim());
    next.count = names.size() + Math.max(count, -7) + Integer.MAX_VALUE;
    return out.toString().trim() + parts[1] + String.valueOf(count) + Long.valueOf(100000L);
  }
}
)";

// Lambdas capturing locals and this, references of every kind (a bound
// one written as a lambda), a serializable lambda, and a lambda capturing
// a local of a slot with more locals than names (through a copy).
const char* kLambdasSource = R"(import java.io.Serializable;
import java.util.ArrayList;
import java.util.List;
import java.util.function.*;
public class Lambdas {
  int base = 10;
  int twice(int x) { return 2 * x; }
  String make(String k) {
    int local = k.length();
    Function<Integer, Integer> add = x -> x + base + local;
    IntUnaryOperator ref = this::twice;
    Function<String, Integer> len = String::length;
    IntBinaryOperator max = Math::max;
    Supplier<List<String>> list = ArrayList::new;
    StringBuilder sb = new StringBuilder(k);
    Function<String, StringBuilder> append = sb::append;
    Runnable ser = (Runnable & Serializable) () -> System.out.println(local);
    return "" + add.apply(1) + ref.applyAsInt(2) + len.apply(k) + max.applyAsInt(3, 4) + list.get() + append.apply("!") + ser;
  }
  static String slots(String k) {
    String all = "";
    { String x = k + 0; all += x; } { String x = k + 1; all += x; } { String x = k + 2; all += x; }
    { String x = k + 3; all += x; } { String x = k + 4; all += x; } { String x = k + 5; all += x; }
    { String x = k + 6; all += x; } { String x = k + 7; all += x; } { String x = k + 8; all += x; }
    { String x = k + 9; all += x; } { String x = k + 10; all += x; } { String x = k + 11; all += x; }
    { String x = k + 12; all += x; } { String x = k + 13; all += x; } { String x = k + 14; all += x; }
    { String x = k + 15; all += x; } { String x = k + 16; all += x; } { String x = k + 17; all += x; }
    { String x = k + 18; all += x; } { String x = k + 19; all += x; } { String x = k + 20; all += x; }
    { String x = k + 21; all += x; } { String x = k + 22; all += x; } { String x = k + 23; all += x; }
    { String x = k + 24; all += x; } { String x = k + 25; all += x; } { String x = k + 26; all += x; }
    { String x = k + 27; Supplier<String> s = () -> x; all += s.get(); }
    return all;
  }
}
)";

// The model the reader makes of the class javac compiles from the source.
SmartObject<ObjectFileC> compiledModel(const TempDir& dir, const char* className, const char* source) {
    std::string javaFile = dir / (std::string(className) + ".java");
    TempDir::write(javaFile, source);
    ProgramResult javac = runProgram(withFirstTierJit({"javac", "--release", "8", "-d", dir.path(), javaFile}), ProgramErrors::merged);
    EXPECT_TRUE(javac.ok()) << javac.output;
    std::string bytes = TempDir::read(dir / (std::string(className) + ".class"));
    return decompiler::readModel(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string saveBytes(Object* root) { return archiveBytes(root, "Kinds.src"); }

SmartObject<Object> loadBytes(const std::string& bytes, std::string& failure,
                              IClass* expected = &ObjectFileC::s_class) {
    InputStreamPtr in = archiveInput(bytes);
    try {
        Archive ar(in.get(), String("Kinds.src"), Archive::kLoading);
        return SmartObject<Object>::adopt(ar.readObject(expected));
    } catch (Throwable* e) {
        failure = decompiler::text(e->getMessage());
        Throwable::Delete(e);
        return SmartObject<Object>();
    }
}

// Every node depth first: its class, indented by depth.
void describe(Object* node, int depth, std::vector<std::string>& lines) {
    if (!node) return;
    lines.push_back(std::string(depth, ' ') + decompiler::text(node->getClass()->getClassName()));
    ObjectCollection* collection = codemodel::asKind<ObjectCollection>(node);
    if (!collection || !collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; i < children->size(); i++) describe(static_cast<Object*>(children->get(i)), depth + 2, lines);
}

std::vector<std::string> describeTree(Object* root) {
    std::vector<std::string> lines;
    describe(root, 0, lines);
    return lines;
}

TEST(LoadedClassModel, JavacClassReadsBackWithTheSameTree) {
    // The program registers the byte views a method's code is shown in.
    static const bool s_registered = (registerBinaryParserClasses(), true);
    (void)s_registered;
    TempDir dir;
    TempDir::write(dir / "Kinds.java", kSource);
    ProgramResult javac = runProgram({"javac", "--release", "8", "-d", dir.path(), dir / "Kinds.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    std::string bytes = TempDir::read(dir / "Kinds.class");
    SmartObject<ObjectFileC> file = decompiler::readModel(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(file);
    std::string java = decompiler::formatJava(file);
    ASSERT_NE(java.find("implements"), std::string::npos) << java;
    ASSERT_NE(java.find("instanceof"), std::string::npos) << java;

    std::string failure;
    SmartObject<Object> loaded = loadBytes(saveBytes(file), failure);
    ASSERT_TRUE(loaded) << failure;
    std::vector<std::string> before = describeTree(file), after = describeTree(loaded);
    EXPECT_GT(before.size(), 100u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], before[i]) << "node " << i;
}

TEST(LoadedClassModel, JavacClassReadsBackWithTheSameJavaText) {
    static const bool s_registered = (registerBinaryParserClasses(), true);
    (void)s_registered;
    TempDir dir;
    SmartObject<ObjectFileC> file = compiledModel(dir, "Texts", kTextsSource);
    ASSERT_TRUE(file);
    std::string java = decompiler::formatJava(file);
    // What the archive must keep is in the text before saving.
    for (const char* shown : {"= 0;", "1234567890123", "2.5", "\"cells: \"", "\"b\"", "2147483647", "100000",
                              "size()", "subList(0, 1)", "trim()", "this.count", "this.cells = new Object[3]"})
        EXPECT_NE(java.find(shown), std::string::npos) << shown << "\n" << java;

    std::string failure;
    SmartObject<Object> loaded = loadBytes(saveBytes(file), failure);
    ASSERT_TRUE(loaded) << failure;
    EXPECT_EQ(decompiler::formatJava(loaded), java);
}

// Each lambda and reference is written as it was before saving.
TEST(LoadedClassModel, LambdasReadBackWithTheirForms) {
    static const bool s_registered = (registerBinaryParserClasses(), true);
    (void)s_registered;
    TempDir dir;
    SmartObject<ObjectFileC> file = compiledModel(dir, "Lambdas", kLambdasSource);
    ASSERT_TRUE(file);
    std::string java = decompiler::formatJava(file);
    for (const char* shown : {"Math::max", "ArrayList::new", "this::twice", ").length()", ".append(( String) arg_", "& Serializable", "_copy1 = var_"})
        EXPECT_NE(java.find(shown), std::string::npos) << shown << "\n" << java;

    std::string failure;
    SmartObject<Object> loaded = loadBytes(saveBytes(file), failure);
    ASSERT_TRUE(loaded) << failure;
    EXPECT_EQ(decompiler::formatJava(loaded), java);
}

// Archives of the first schema kept a lambda as its call site's call: they
// still load, and write it so.
TEST(LoadedClassModel, LambdasOfTheFirstSchemaReadBackAsCalls) {
    static const bool s_registered = (registerBinaryParserClasses(), true);
    (void)s_registered;
    TempDir dir;
    SmartObject<ObjectFileC> file = compiledModel(dir, "Lambdas", kLambdasSource);
    ASSERT_TRUE(file);
    const uint32_t schema = LambdaC::s_class.getSchema();
    LambdaC::s_class.setSchema(0);
    std::string first = saveBytes(file);
    LambdaC::s_class.setSchema(schema);

    std::string failure;
    SmartObject<Object> loaded = loadBytes(first, failure);
    ASSERT_TRUE(loaded) << failure;
    std::string java = decompiler::formatJava(loaded);
    EXPECT_EQ(java.find("->"), std::string::npos) << java;
    EXPECT_EQ(java.find("::"), std::string::npos) << java;
    EXPECT_NE(java.find("class Lambdas"), std::string::npos) << java;
}

}  // namespace

namespace {

SmartObject<JavaExpressionC> wrapping(Object* object) {
    SmartObject<JavaExpressionC> wrapper = makeObject<JavaExpressionC>();
    wrapper->setObject(object);
    return wrapper;
}

// Archives of the first schema have no place for the wrapped object: they
// still load, with none. A wrapped expression is refused as damage.
TEST(LoadedClassModel, WrappedValuesOfEveryArchiveSchema) {
    decompiler::readModel({});  // registers the node classes
    SmartObject<Integer> value = makeObject<Integer>(42);
    std::string failure;

    SmartObject<Object> current = loadBytes(saveBytes(wrapping(value)), failure, &JavaExpressionC::s_class);
    ASSERT_TRUE(current) << failure;
    EXPECT_EQ(decompiler::text(current->toString()), "42");

    const uint32_t schema = JavaExpressionC::s_class.getSchema();
    JavaExpressionC::s_class.setSchema(0);
    std::string first = saveBytes(wrapping(value));
    JavaExpressionC::s_class.setSchema(schema);
    SmartObject<Object> older = loadBytes(first, failure, &JavaExpressionC::s_class);
    ASSERT_TRUE(older) << failure;
    EXPECT_EQ(decompiler::text(older->toString()), "null");

    SmartObject<Object> refused = loadBytes(saveBytes(wrapping(wrapping(value))), failure, &JavaExpressionC::s_class);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(failure.empty());
}

}  // namespace

namespace {

// The program's registration of the class-file reader is what lets a saved
// model load: every node class it writes is found by its name.
TEST(LoadedClassModel, ProgramRegistrationFindsTheNodeClasses) {
    registerClassFileParser();
    for (const char* name : {"ObjectPropIndex", "JavaExpressionC", "JavaConditionalC", "JavaAsmBlockC"})
        EXPECT_NE(globalRuntime()->findClass(String(name)), nullptr) << name;
}

}  // namespace

}  // namespace LoadedClassModelTestLocal
