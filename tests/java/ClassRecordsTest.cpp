// The class-file records bound to a class javac made, against what javap -v
// says of the same file, and to small hand-made pools for the union's
// members and the constants array's departures.
#include <gtest/gtest.h>

#include "JarClasses.h"
#include "PropertyDump.h"
#include "java/JavaClassRecords.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "util/Vector.h"

namespace {

typedef std::vector<std::string> Lines;
typedef std::vector<uint8_t> Bytes;

struct Bound {
    Lines lines;
    int32_t size = 0;
};

Bound bindRecord(ObjectFields* record, const Bytes& bytes, size_t at = 0) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    Bound bound;
    bound.size = ObjectProperties::appendObjectFields(list.get(), record, bytes.data() + at, true, bytes.data(),
                                                      static_cast<int64_t>(bytes.size()));
    bound.lines = dumpList(list.get());
    return bound;
}

bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ClassRecords : public testing::Test {
protected:
    void SetUp() override { registerJavaClassRecords(); }
};

TEST_F(ClassRecords, RegisteredOnceInTheirNamespace) {
    ObjectFields* header = JavaClassRecords::FileHeader.get();
    ASSERT_NE(header, nullptr);
    registerJavaClassRecords();
    EXPECT_EQ(JavaClassRecords::FileHeader.get(), header);
    Namespace* ns = Namespace::getNamespace(String("JavaClass"), false);
    ASSERT_NE(ns, nullptr);
    const std::pair<const char*, int32_t> sizes[] = {
        {"FileHeader", 10}, {"ClassHeader", 6},  {"ConstantPool_Info", 1}, {"CONSTANT_Class_info", 3},
        {"CONSTANT_Long_info", 9}, {"Code_attribute", 14}, {"JavaCode_Exception", 8}, {"Code_LocalVariable", 10},
        {"SourceFile_attribute", 8}, {"Class", -1}, {"JavaClass_File", -1}, {"CONSTANT_Utf8_info", -1},
        {"MethodInfoVar", -1}};
    for (const auto& [name, size] : sizes) {
        ObjectFields* record = ns->findRecord(String(name));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->m_size, size) << name;
    }
    EXPECT_EQ(ns->getEnum(String("ConstantType"))->getValueCount(), 11);
    EXPECT_EQ(std::string(ns->getEnum(String("AccessFlags"))->getName(0x0800).c_str()), "ACC_STRICT");
    EXPECT_EQ(std::string(ns->getEnum(String("ConstantType"))->getName(12).c_str()), "CONSTANT_NameAndType");
    EXPECT_EQ(JavaClassRecords::Class->findFieldIndex(String("method_count")), 5);
    EXPECT_EQ(JavaClassRecords::Methods->findFieldIndex(String("methods_count")), 0);
}

// Each tag reads as its member; unknown tags as a 5-byte integer_const.
TEST_F(ClassRecords, PoolEntriesReadThroughTheirTag) {
    struct Case {
        Bytes entry;
        int32_t size;
        const char* member;  // the record the union chose
    };
    const Case cases[] = {
        {{1, 0, 2, 'h', 'i'}, 5, "CONSTANT_Utf8_info"},
        {{1, 0, 0}, 3, "CONSTANT_Utf8_info"},
        {{3, 0, 0, 0, 7}, 5, "CONSTANT_Integer_info"},
        {{5, 0, 0, 0, 0, 0, 0, 0, 1}, 9, "CONSTANT_Long_info"},
        {{7, 0, 9}, 3, "CONSTANT_Class_info"},
        {{8, 0, 9}, 3, "CONSTANT_String_info"},
        {{9, 0, 1, 0, 2}, 5, "CONSTANT_Fieldref_info"},
        {{12, 0, 1, 0, 2}, 5, "CONSTANT_NameAndType_info"},
        {{0, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{2, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{13, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
    };
    for (const Case& c : cases) {
        Bound bound = bindRecord(JavaClassRecords::ConstantPool_Object.get(), c.entry);
        EXPECT_EQ(bound.size, c.size) << joined(bound.lines);
        EXPECT_NE(joined(bound.lines).find(c.member), std::string::npos) << c.member << "\n" << joined(bound.lines);
    }
}

Bytes fileWithPool(uint16_t count, const Bytes& entries) {
    Bytes bytes = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return bytes;
}

TEST_F(ClassRecords, ConstantsCountEightByteEntriesOnce) {
    // Count 3 without 8-byte entries: two elements, ending with the pool.
    Bytes plain = fileWithPool(3, {1, 0, 1, 'a', 7, 0, 1});
    EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), plain).size, 17);
    // A Long takes two slots of the count but is one element: the array
    // reads one element more, out of the bytes after the pool.
    Bytes withLong = fileWithPool(4, {5, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0, 1, 3, 0, 0, 0, 9});
    EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), withLong).size, 27);
    for (uint16_t count : {0, 1}) EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), fileWithPool(count, {})).size, 10);
    // Cut short, the view stays inside the bytes.
    Bytes cut = fileWithPool(200, {1, 0, 50, 'x'});
    bindRecord(JavaClassRecords::JavaClass_File.get(), cut);
}

// A class javac made, bound from its first byte and, after the pool, as a
// Class: the header and the counts agree with javap -v.
TEST_F(ClassRecords, ClassJavacMadeAgreesWithJavap) {
    TempDir dir;
    TempDir::write(dir / "Sample.java",
                   "public final class Sample implements Runnable {\n"
                   "  private static int count;\n  protected String name = \"n\";\n"
                   "  public void run() { count++; }\n  static synchronized int get() { return count; }\n}\n");
    ASSERT_TRUE(runProgram({"javac", "--release", "8", "-d", dir.path(), dir / "Sample.java"}).ok());
    std::string data = TempDir::read(dir / "Sample.class");
    Bytes bytes(data.begin(), data.end());
    ProgramResult javap = runProgram({"javap", "-v", "-p", dir / "Sample.class"});
    ASSERT_TRUE(javap.ok());

    Bound file = bindRecord(JavaClassRecords::JavaClass_File.get(), bytes);
    ASSERT_GT(file.size, 10);
    ASSERT_LT(static_cast<size_t>(file.size), bytes.size());
    EXPECT_TRUE(has(file.lines, "magic = 0xcafebabe")) << joined(file.lines);
    EXPECT_NE(javap.output.find("major version: 52"), std::string::npos);
    EXPECT_TRUE(has(file.lines, "major_version = 0x34")) << joined(file.lines);

    Bound cls = bindRecord(JavaClassRecords::Class.get(), bytes, static_cast<size_t>(file.size));
    EXPECT_EQ(static_cast<size_t>(file.size + cls.size), bytes.size()) << joined(cls.lines);
    EXPECT_NE(javap.output.find("interfaces: 1, fields: 2, methods: 3, attributes: 1"), std::string::npos);
    for (const char* line : {"interfaces_count = 0x1", "field_count = 0x2", "method_count = 0x3", "attributes_count = 0x1"})
        EXPECT_TRUE(has(cls.lines, line)) << line << "\n" << joined(cls.lines);
    EXPECT_NE(javap.output.find("flags: (0x0031) ACC_PUBLIC, ACC_FINAL, ACC_SUPER"), std::string::npos);
    const std::string text = joined(cls.lines);
    for (const char* flag : {"ACC_PUBLIC", "ACC_FINAL", "ACC_SUPER", "ACC_PRIVATE", "ACC_STATIC", "ACC_PROTECTED"})
        EXPECT_NE(text.find(flag), std::string::npos) << flag << "\n" << text;
}

}  // namespace
