// The class-file records bound to a class javac made, against what javap -v
// says of the same file, and to small hand-made pools for the union's
// members and the constants array's departures.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "JarClasses.h"
#include "PropertyDump.h"
#include "java/JavaClassRecords.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "util/Vector.h"

namespace ClassRecordsTestLocal {

namespace {

typedef std::vector<std::string> Lines;
typedef std::vector<uint8_t> Bytes;

// What one binding leaves behind: the dumped text, and the bytes taken counted from where the
// record began, not from the start of the file. Callers therefore add their own offset to size to
// find where the next record starts.
struct Bound {
    Lines lines;
    int32_t size = 0;
};

// Binds one record at offset at and dumps the result. The record may start in the middle, but the
// buffer's start and full length go along too, so the end that limits reading is that of the whole
// file. The offset is not checked here and must lie within bytes. The lines own their text and
// outlive the list they were dumped from.
Bound bindRecord(ObjectFields* record, const Bytes& bytes, size_t at = 0) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    Bound bound;
    bound.size = ObjectProperties::appendObjectFields(list.get(), record, bytes.data() + at, true, bytes.data(),
                                                      static_cast<int64_t>(bytes.size()));
    bound.lines = dumpList(list.get());
    return bound;
}

// Compares whole lines, indentation included, so "magic = 0xcafebabe" matches only where the dump
// writes it without leading spaces. For text that may stand deeper, the tests search joined()
// instead.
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
    // Runs before every test in the fixture, so registration is repeated whenever several tests
    // share a process and must tolerate that.
    void SetUp() override { registerJavaClassRecords(); }
};

// The record pointer is taken before a second registration and compared after it: a registration
// that built the records anew would leave earlier holders with a different object.
TEST_F(ClassRecords, RegisteredOnceInTheirNamespace) {
    ObjectFields* header = JavaClassRecords::FileHeader.get();
    ASSERT_NE(header, nullptr);
    registerJavaClassRecords();
    EXPECT_EQ(JavaClassRecords::FileHeader.get(), header);
    Namespace* ns = Namespace::getNamespace(String("JavaClass"), false);
    ASSERT_NE(ns, nullptr);
    // The fixed sizes are sums of field widths, as in FileHeader: 4 for the magic, 2 each for the
    // minor version, major version and pool count, 10 in all. A size of -1 marks a record whose
    // length depends on its content, such as a Utf8 entry with its text.
    const std::pair<const char*, int32_t> sizes[] = {
        {"FileHeader", 10}, {"ClassHeader", 6},  {"ConstantPool_Info", 1}, {"CONSTANT_Class_info", 3},
        {"CONSTANT_Long_info", 9}, {"Code_attribute", 14}, {"JavaCode_Exception", 8}, {"Code_LocalVariable", 10},
        {"SourceFile_attribute", 8}, {"CONSTANT_MethodHandle_info", 4}, {"CONSTANT_MethodType_info", 3},
        {"CONSTANT_InvokeDynamic_info", 5}, {"CONSTANT_Dynamic_info", 5}, {"CONSTANT_Package_info", 3}, {"Class", -1}, {"JavaClass_File", -1}, {"CONSTANT_Utf8_info", -1},
        {"MethodInfoVar", -1}};
    for (const auto& [name, size] : sizes) {
        ObjectFields* record = ns->findRecord(String(name));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->m_size, size) << name;
    }
    // Seventeen is the number of tags in 1, 3 to 12 and 15 to 20: 1 + 10 + 6. Names are looked up
    // by value and not by position, which is why 18 is a valid argument with only 17 values.
    EXPECT_EQ(ns->getEnum(String("ConstantType"))->getValueCount(), 17);
    EXPECT_EQ(std::string(ns->getEnum(String("ConstantType"))->getName(18).c_str()), "CONSTANT_InvokeDynamic");
    EXPECT_EQ(std::string(ns->getEnum(String("AccessFlags"))->getName(0x0800).c_str()), "ACC_STRICT");
    EXPECT_EQ(std::string(ns->getEnum(String("ConstantType"))->getName(12).c_str()), "CONSTANT_NameAndType");
    // Field indexes count from zero, so method_count is the sixth field of Class.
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
    // Each entry holds exactly the bytes its member should take, so size equals the entry's length
    // in every row. For the first Utf8 row that is 1 for the tag, 2 for the length and 2 for "hi";
    // with length zero only 3 remain.
    const Case cases[] = {
        {{1, 0, 2, 'h', 'i'}, 5, "CONSTANT_Utf8_info"},
        {{1, 0, 0}, 3, "CONSTANT_Utf8_info"},
        {{3, 0, 0, 0, 7}, 5, "CONSTANT_Integer_info"},
        {{5, 0, 0, 0, 0, 0, 0, 0, 1}, 9, "CONSTANT_Long_info"},
        {{7, 0, 9}, 3, "CONSTANT_Class_info"},
        {{8, 0, 9}, 3, "CONSTANT_String_info"},
        {{9, 0, 1, 0, 2}, 5, "CONSTANT_Fieldref_info"},
        {{12, 0, 1, 0, 2}, 5, "CONSTANT_NameAndType_info"},
        {{15, 6, 0, 8}, 4, "CONSTANT_MethodHandle_info"},
        {{16, 0, 12}, 3, "CONSTANT_MethodType_info"},
        {{17, 0, 0, 0, 13}, 5, "CONSTANT_Dynamic_info"},
        {{18, 0, 1, 0, 13}, 5, "CONSTANT_InvokeDynamic_info"},
        {{19, 0, 7}, 3, "CONSTANT_Module_info"},
        {{20, 0, 12}, 3, "CONSTANT_Package_info"},
        {{0, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{2, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{13, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{14, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
        {{21, 1, 2, 3, 4}, 5, "CONSTANT_Integer_info"},
    };
    for (const Case& c : cases) {
        Bound bound = bindRecord(JavaClassRecords::ConstantPool_Object.get(), c.entry);
        EXPECT_EQ(bound.size, c.size) << joined(bound.lines);
        // The member's name may stand anywhere in the dump at any depth, so it is searched for in
        // the joined text.
        EXPECT_NE(joined(bound.lines).find(c.member), std::string::npos) << c.member << "\n" << joined(bound.lines);
    }
}

// Builds a ten-byte header and puts the entries behind it. The count is written high byte first
// and taken as given, never worked out from the entries, so a test can claim more elements than
// the bytes hold.
Bytes fileWithPool(uint16_t count, const Bytes& entries) {
    Bytes bytes = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 52, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    bytes.insert(bytes.end(), entries.begin(), entries.end());
    return bytes;
}

TEST_F(ClassRecords, ConstantsCountEightByteEntriesOnce) {
    // Count 3 without 8-byte entries: two elements, ending with the pool.
    Bytes plain = fileWithPool(3, {1, 0, 1, 'a', 7, 0, 1});
    // 10 for the header, 4 for the one-letter Utf8 and 3 for the Class entry make 17.
    EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), plain).size, 17);
    // A Long takes two slots of the count but is one element: the array
    // reads one element more, out of the bytes after the pool.
    Bytes withLong = fileWithPool(4, {5, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0, 1, 3, 0, 0, 0, 9});
    // Count 4 means three elements: the Long (9 bytes), the Class (3) and then the Integer (5),
    // giving 10 + 17 = 27. By slots the pool would already end after the Class, at 22. Code that
    // needs the real end of such a pool cannot use this size.
    EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), withLong).size, 27);
    // A count of 1 stands for an empty pool, and 0 must not turn into a huge or negative number of
    // elements when one is subtracted. Both leave just the header.
    for (uint16_t count : {0, 1}) EXPECT_EQ(bindRecord(JavaClassRecords::JavaClass_File.get(), fileWithPool(count, {})).size, 10);
    // Cut short, the view stays inside the bytes.
    Bytes cut = fileWithPool(200, {1, 0, 50, 'x'});
    // The count claims 199 elements and the Utf8 entry claims 50 bytes where one follows. The
    // result is dropped on purpose: the call only has to return.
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
    // Release 8 fixes the major version at 52 whichever JDK runs the test; the checks for "major
    // version: 52" and 0x34 depend on it.
    ASSERT_TRUE(runProgram({"javac", "--release", "8", "-d", dir.path(), dir / "Sample.java"}).ok());
    std::string data = TempDir::read(dir / "Sample.class");
    Bytes bytes(data.begin(), data.end());
    ProgramResult javap = runProgram({"javap", "-v", "-p", dir / "Sample.class"});
    ASSERT_TRUE(javap.ok());

    Bound file = bindRecord(JavaClassRecords::JavaClass_File.get(), bytes);
    // More than 10 shows that pool elements were read after the header, and less than the file's
    // length that something is left for the Class record.
    ASSERT_GT(file.size, 10);
    ASSERT_LT(static_cast<size_t>(file.size), bytes.size());
    EXPECT_TRUE(has(file.lines, "magic = 0xcafebabe")) << joined(file.lines);
    EXPECT_NE(javap.output.find("major version: 52"), std::string::npos);
    EXPECT_TRUE(has(file.lines, "major_version = 0x34")) << joined(file.lines);

    // The first record's size can serve as the start of the class part only because Sample has no
    // long or double constant; with one, the constants array would run past the pool.
    Bound cls = bindRecord(JavaClassRecords::Class.get(), bytes, static_cast<size_t>(file.size));
    // The two parts must meet the end of the file exactly, so a wrong length anywhere in the
    // fields, methods or attributes shows up here.
    EXPECT_EQ(static_cast<size_t>(file.size + cls.size), bytes.size()) << joined(cls.lines);
    // The third method is the constructor javac adds to run and get, and the one attribute is
    // SourceFile. Changing the sample source means changing these counts, both here and in the
    // hexadecimal lines below.
    EXPECT_NE(javap.output.find("interfaces: 1, fields: 2, methods: 3, attributes: 1"), std::string::npos);
    for (const char* line : {"interfaces_count = 0x1", "field_count = 0x2", "method_count = 0x3", "attributes_count = 0x1"})
        EXPECT_TRUE(has(cls.lines, line)) << line << "\n" << joined(cls.lines);
    EXPECT_NE(javap.output.find("flags: (0x0031) ACC_PUBLIC, ACC_FINAL, ACC_SUPER"), std::string::npos);
    const std::string text = joined(cls.lines);
    // The first three flags are the class's own, 0x0001 + 0x0010 + 0x0020 = 0x0031. The others
    // come from the members: count is private and static, name is protected.
    for (const char* flag : {"ACC_PUBLIC", "ACC_FINAL", "ACC_SUPER", "ACC_PRIVATE", "ACC_STATIC", "ACC_PROTECTED"})
        EXPECT_NE(text.find(flag), std::string::npos) << flag << "\n" << text;
}

// One pool entry as javap -v writes it: "#7 = MethodHandle 6:#8".
struct PoolEntry {
    // The slot number in the pool, counted from 1; it jumps by two after a Long or Double.
    int index = 0;
    std::string tag;    // "MethodHandle"
    std::string value;  // "6:#8"
};

// Collects the lines between "Constant pool:" and the first later line without " = ". The heading
// lacks " = " as well, but it takes the first branch, so it does not end the loop and is merely
// skipped by the check that follows.
std::vector<PoolEntry> javapPool(const std::string& output) {
    std::vector<PoolEntry> pool;
    std::istringstream in(output);
    std::string line;
    bool inPool = false;
    while (std::getline(in, line)) {
        if (line == "Constant pool:") inPool = true;
        else if (inPool && line.find(" = ") == std::string::npos) break;
        if (!inPool || line.find(" = ") == std::string::npos) continue;
        PoolEntry entry;
        std::istringstream fields(line);
        std::string number, equals;
        fields >> number >> equals >> entry.tag;
        // Steps over the "#" in front of the number.
        entry.index = std::atoi(number.c_str() + 1);
        std::getline(fields, entry.value);
        entry.value.erase(0, entry.value.find_first_not_of(' '));
        // Cuts off the padding and the explanation javap adds, so "#2.#3   // text" becomes
        // "#2.#3". Utf8 text may contain spaces itself and is kept whole.
        if (entry.tag != "Utf8") entry.value = entry.value.substr(0, entry.value.find(' '));
        pool.push_back(entry);
    }
    return pool;
}

// The fields of one bound element, "name_index = 0x7" read as name to number
// (the Utf8 text kept as written).
struct BoundEntry {
    std::string record;  // "CONSTANT_Module_info"
    std::map<std::string, std::string> fields;
    // Base 0 lets strtoul accept the dump's "0x" prefix. A missing field yields 0xFFFFFFFF instead
    // of zero, so it appears as "#4294967295" in a failed comparison and cannot pass for a real
    // index.
    uint32_t number(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? 0xFFFFFFFFu : static_cast<uint32_t>(std::strtoul(it->second.c_str(), nullptr, 0));
    }
};

// Works from indentation alone: two spaces and "[" open an element, four spaces add a field to the
// last one opened. Lines before the first element are skipped, and the first other line after it
// ends the scan. A change in the dump's layout has to be followed here.
std::vector<BoundEntry> boundConstants(const Lines& lines) {
    std::vector<BoundEntry> entries;
    for (const std::string& line : lines) {
        if (line.rfind("  [", 0) == 0) {
            // Takes the word after "] = ", so "  [0] = CONSTANT_Class_info" gives
            // "CONSTANT_Class_info".
            size_t at = line.find("] = ") + 4;
            entries.push_back(BoundEntry{line.substr(at, line.find(' ', at) - at), {}});
        } else if (line.rfind("    ", 0) == 0 && !entries.empty()) {
            // Splits at the first " = ", so Utf8 text that contains the same characters stays
            // whole. In "    name_index = 0x7" it is found at 14: the name is the 10 characters
            // from 4, the value starts at 17.
            size_t at = line.find(" = ");
            if (at != std::string::npos) entries.back().fields[line.substr(4, at - 4)] = line.substr(at + 3);
        } else if (!entries.empty()) {
            break;  // past the constants
        }
    }
    return entries;
}

// Our element in javap's words: the tag's name and its values.
PoolEntry asJavap(const BoundEntry& e) {
    auto ref = [&](const char* field) { return "#" + std::to_string(e.number(field)); };
    // 9 is the length of "CONSTANT_" and 5 that of "_info": from the 19 characters of
    // "CONSTANT_Class_info" the 5 of "Class" remain. The record name must have this shape. The
    // index is not set in this function, since an element does not know its slot; the caller fills
    // it in.
    std::string name = e.record.substr(9, e.record.size() - 9 - 5);  // CONSTANT_..._info
    PoolEntry p;
    p.tag = name;
    if (name == "Utf8") p.value = e.fields.count("bytes") ? e.fields.at("bytes") : "";
    else if (name == "Class" || name == "String" || name == "MethodType" || name == "Module" || name == "Package")
        p.value = ref(name == "Class" || name == "Module" || name == "Package" ? "name_index"
                      : name == "String"                                   ? "string_index"
                                                                           : "descriptor_index");
    else if (name == "Fieldref" || name == "Methodref" || name == "InterfaceMethodref")
        p.value = ref("class_index") + "." + ref("name_and_type_index");
    else if (name == "NameAndType") p.value = ref("name_index") + ":" + ref("descriptor_index");
    else if (name == "MethodHandle") p.value = std::to_string(e.number("reference_kind")) + ":" + ref("reference_index");
    else if (name == "InvokeDynamic" || name == "Dynamic")
        p.value = std::to_string(e.number("bootstrap_method_attr_index")) + ":" + ref("name_and_type_index");
    else if (name == "Integer") p.value = std::to_string(static_cast<int32_t>(e.number("bytes")));
    else if (name == "Float") p.value = std::to_string(std::bit_cast<float>(e.number("bytes")));
    else if (name == "Long" || name == "Double") {
        // The high word is widened before the shift, or its bits would be lost. For 1234567890123
        // the words are 287 and 1912276171, and 287 * 4294967296 + 1912276171 gives the number
        // back.
        uint64_t bits = (uint64_t(e.number("high_bytes")) << 32) | e.number("low_bytes");
        p.value = name == "Long" ? std::to_string(static_cast<int64_t>(bits)) : std::to_string(std::bit_cast<double>(bits));
    }
    return p;
}

// javap's spelling of numbers and dynamic call sites, brought to ours.
std::string normalised(const PoolEntry& p) {
    std::string value = p.value;
    // Drops the type letter javap puts after a long. For floats and doubles stof and stod stop at
    // the letter, and to_string then writes six decimals just as asJavap does: "0.25f" becomes
    // "0.250000".
    if (p.tag == "Long") value = value.substr(0, value.size() - 1);
    if (p.tag == "Float") value = std::to_string(std::stof(value));
    if (p.tag == "Double") value = std::to_string(std::stod(value));
    // javap writes the bootstrap method's number with a "#", as in "#0:#45", while asJavap gives
    // "0:#45".
    if (p.tag == "InvokeDynamic" || p.tag == "Dynamic") value = value.substr(1);
    return value;
}

// Classes javac made with lambdas, method references, string concatenation
// and a record (invokedynamic call sites, method handles and method types),
// 8-byte constants, and a module descriptor (module and package entries):
// every pool entry the records show has the index, the tag and the values
// that javap -v gives it, and the class part bound after the pool fits the
// file exactly.
TEST_F(ClassRecords, PoolsJavacMadeAgreeWithJavap) {
    TempDir dir;
    std::filesystem::create_directories(dir / "src/demo/lib");
    // The constants are chosen for the comparison: 0.5 and 0.25 are exact in binary and in six
    // decimals, and -77777 is negative, so it agrees only if the four bytes are read as signed;
    // unsigned they would be 4294889519.
    TempDir::write(dir / "src/demo/lib/Sample.java",
                   "package demo.lib;\nimport java.util.function.Supplier;\n"
                   "public final class Sample {\n"
                   "  public record Point(int x, long y, String name) {}\n"
                   "  static final long BIG = 1234567890123L;\n  static final double HALF = 0.5d;\n"
                   "  static final float THIRD = 0.25f;\n  static final int ODD = -77777;\n"
                   "  public static String describe(Point p, int n) {\n"
                   "    Supplier<String> s = () -> p.name() + \":\" + n + \"/\" + BIG;\n"
                   "    Runnable r = Sample::touch;\n    r.run();\n"
                   "    return s.get() + HALF + THIRD + ODD;\n  }\n"
                   "  static void touch() {}\n}\n");
    TempDir::write(dir / "src/module-info.java", "module demo.mod {\n  requires java.base;\n  exports demo.lib;\n}\n");
    ASSERT_TRUE(runProgram({"javac", "--release", "17", "-d", dir / "out", dir / "src/module-info.java",
                            dir / "src/demo/lib/Sample.java"})
                    .ok());
    // Gathers the tags met over all three files, since no single one holds them all: the module
    // descriptor supplies Module and Package, the Sample classes the rest.
    std::set<std::string> tagsSeen;
    for (const char* name : {"module-info.class", "demo/lib/Sample.class", "demo/lib/Sample$Point.class"}) {
        const std::string path = dir / (std::string("out/") + name);
        std::string data = TempDir::read(path);
        Bytes bytes(data.begin(), data.end());
        ProgramResult javap = runProgram({"javap", "-v", "-p", path});
        ASSERT_TRUE(javap.ok()) << name;
        std::vector<PoolEntry> expected = javapPool(javap.output);
        // With an empty list the comparison loop would not run at all and would pass without
        // having checked anything.
        ASSERT_FALSE(expected.empty()) << name;

        Bound file = bindRecord(JavaClassRecords::JavaClass_File.get(), bytes);
        std::vector<BoundEntry> ours = boundConstants(file.lines);
        size_t at = 0;
        // The slot the next element should have. The bound array has no gaps, so the numbering is
        // rebuilt: after a Long in slot 7 the next element gets 9, and must match the number javap
        // prints.
        int index = 1;
        for (const PoolEntry& want : expected) {
            // Guards the access that follows. Elements left over in ours are no error, because the
            // array reads one too many for each 8-byte constant.
            ASSERT_LT(at, ours.size()) << name << " #" << want.index;
            PoolEntry got = asJavap(ours[at++]);
            got.index = index;
            index += got.tag == "Long" || got.tag == "Double" ? 2 : 1;
            EXPECT_EQ(got.index, want.index) << name;
            EXPECT_EQ(got.tag, want.tag) << name << " #" << want.index;
            // javap writes some characters as backslash escapes while the dump keeps its own form,
            // so the text of such entries is not compared; their index and tag still are.
            if (want.tag != "Utf8" || want.value.find('\\') == std::string::npos) {
                EXPECT_EQ(got.value, normalised(want)) << name << " #" << want.index << " " << want.tag;
            }
            tagsSeen.insert(want.tag);
        }
        // The pool ends where javap's does; the class part then covers the
        // rest of the file.
        size_t poolEnd = 10;
        // Walks the pool entry by entry from the end of the header, adding up each size. The size
        // of the whole file record would not do, as these pools hold 8-byte constants and the
        // array overruns them. javap lists such a constant once, so the number of its entries is
        // the right number of steps.
        for (size_t i = 0; i < expected.size(); ++i)
            poolEnd += static_cast<size_t>(
                bindRecord(JavaClassRecords::ConstantPool_Object.get(), bytes, poolEnd).size);
        Bound cls = bindRecord(JavaClassRecords::Class.get(), bytes, poolEnd);
        EXPECT_EQ(poolEnd + static_cast<size_t>(cls.size), bytes.size()) << name;
    }
    // Makes sure the sample sources still produce these kinds of entry. Without it, a compiler
    // that translated them differently could leave a tag untested while every comparison passed.
    for (const char* tag : {"MethodHandle", "MethodType", "InvokeDynamic", "Module", "Package", "Long", "Double",
                            "Float", "Integer", "String", "InterfaceMethodref", "Fieldref"})
        EXPECT_TRUE(tagsSeen.count(tag)) << tag;
}

}  // namespace

}  // namespace ClassRecordsTestLocal
