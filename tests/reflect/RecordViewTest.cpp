// Record views listing the fields of records in memory and in outside
// bytes, and the tree nodes built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DataObjectSupport.h"
#include "PropertyDump.h"
#include "TempDir.h"
#include "SystemZip.h"
#include "archive/Archive.h"
#include "io/MemMapFile.h"
#include "io/MemoryFile.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "reflect/VariableObject.h"

namespace RecordViewTestLocal {

namespace {

using Lines = std::vector<std::string>;

TypeBase* basicRecordView(const char* name) { return TypeBase::getBasicType(String(name)).get(); }

SmartObject<ObjectFields> record(const char* name = "") {
    SmartObject<ObjectFields> r = makeObject<ObjectFields>();
    r->m_flags |= ObjectFields::kVariableSize;
    r->m_name = String(name);
    return r;
}

SmartObject<TypeRecord> recordType(ObjectFields* def) {
    SmartObject<TypeRecord> t = makeObject<TypeRecord>();
    t->setDefinition(def);
    t->m_size = def->hasFlag(ObjectFields::kVariableSize) ? TypeBase::kVariableSize : def->m_size;
    return t;
}

SmartObject<TypeVarArray> counted(TypeBase* element, int16_t sizeIndex, int16_t op = 0) {
    SmartObject<TypeVarArray> a = makeObject<TypeVarArray>();
    a->setBaseType(element);
    a->m_sizeIndex = sizeIndex;
    a->m_op = op;
    return a;
}

// Lists a record inside the bytes and answers its size.
int32_t listRecord(ObjectFields* fields, const std::vector<uint8_t>& bytes, Lines& lines, bool swap = false) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    int32_t size = ObjectProperties::appendObjectFields(list.get(), fields, bytes.data(), swap, bytes.data(),
                                                        static_cast<int64_t>(bytes.size()));
    lines = dumpList(list.get());
    return size;
}

// A counted array is listed as its byte range; with a count of 0 it is not
// listed at all and the next field moves up.
TEST(RecordViewTest, CountedArrayFollowsItsCount) {
    SmartObject<ObjectFields> r = record();
    r->addDword(String("n"), -1);
    r->addField(String("words"), counted(basicRecordView("word"), 0), -1);
    r->addByte(String("tail"), -1);
    Lines lines;
    EXPECT_EQ(listRecord(r, {3, 0, 0, 0, 1, 0, 2, 0, 0x41, 0, 9}, lines), 11);
    EXPECT_EQ(lines, (Lines{"n = 0x3", "words = 0x4 - 0xa   6", "  0x0004  01 00 02 00 41 00  ....A.", "tail = 0x9"}));
    EXPECT_EQ(listRecord(r, {0, 0, 0, 0, 9}, lines), 5);
    EXPECT_EQ(lines, (Lines{"n = 0x0", "tail = 0x9"}));
    // A count far beyond the bytes shows the bytes there are; the size stays
    // what the count says, and the field past the end is not shown.
    EXPECT_EQ(listRecord(r, {0xFF, 0xFF, 0, 0, 1, 0}, lines), 4 + 2 * 0xFFFF + 1);
    EXPECT_EQ(lines, (Lines{"n = 0xffff", "words = 0x4 - 0x6   2", "  0x0004  01 00  .."}));
}

// Empty bytes (which may come without an address) hold no field at all.
TEST(RecordViewTest, EmptyBytesListNothing) {
    SmartObject<ObjectFields> r = record();
    r->addByte(String("tag"), -1);
    r->addField(String("name"), makeObject<TypeCString>(), -1);
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    EXPECT_EQ(ObjectProperties::appendObjectFields(list.get(), r, nullptr, false, nullptr, 0), 1);
    EXPECT_EQ(dumpList(list.get()), Lines{});
}

// Terminated texts take their terminator; padding aligns to the start of
// the bytes; an explicit offset places its field while listing too.
TEST(RecordViewTest, TextsPaddingAndExplicitOffsets) {
    SmartObject<ObjectFields> r = record();
    r->addField(String("name"), makeObject<TypeCString>(), -1);
    SmartObject<TypePadding> pad = makeObject<TypePadding>();
    pad->m_padding = 4;
    r->addField(String("pad"), pad, -1);
    r->addField(String("wide"), makeObject<TypeWString>(), -1);
    r->addDword(String("at16"), 16);
    std::vector<uint8_t> bytes = {'a', 'b', 'c', 0, 'h', 0, 'i', 0, 0, 0};
    bytes.resize(16);
    for (uint8_t b : {0x44, 0x33, 0x22, 0x11}) bytes.push_back(b);
    Lines lines;
    EXPECT_EQ(listRecord(r, bytes, lines), 20);
    EXPECT_EQ(lines, (Lines{"name = abc", "wide = hi", "at16 = 0x11223344"}));

    // "ab" takes 3 bytes, so one padding byte follows.
    std::vector<uint8_t> padded = {'a', 'b', 0, '-', 'h', 0, 'i', 0, 0, 0};
    padded.resize(16);
    for (uint8_t b : {0x44, 0x33, 0x22, 0x11}) padded.push_back(b);
    EXPECT_EQ(listRecord(r, padded, lines), 20);
    EXPECT_EQ(lines, (Lines{"name = ab", "pad = -", "wide = hi", "at16 = 0x11223344"}));

    VariableObject view(r, bytes.data(), bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(view.getOffset(2), 4);
    EXPECT_EQ(view.getOffset(3), 16);
}

// A union chosen by an earlier field shows the chosen member under its
// type's name.
TEST(RecordViewTest, UnionShowsTheChosenMember) {
    SmartObject<ObjectFields> point = makeObject<ObjectFields>();
    point->m_name = String("Point");
    point->addByte(String("x"), 0);
    point->addByte(String("y"), 1);
    point->m_size = 2;
    SmartObject<ObjectFields> members = makeObject<ObjectFields>();
    members->m_flags |= ObjectFields::kUnionFields;
    members->addWord(String("small"), 0);
    members->addField(String("point"), recordType(point), 0);
    SmartObject<TypeUnion> body = makeObject<TypeUnion>();
    body->setDefinition(members);
    body->m_size = TypeBase::kVariableSize;
    body->m_selectorIndex = 0;
    body->addSelectorValue(1, 0);
    body->addSelectorValue(2, 1);

    SmartObject<ObjectFields> r = record();
    r->addByte(String("tag"), -1);
    r->addField(String("body"), body, -1);
    r->addByte(String("end"), -1);
    Lines lines;
    EXPECT_EQ(listRecord(r, {2, 5, 6, 9}, lines), 4);
    EXPECT_EQ(lines, (Lines{"tag = 0x2", "Point (2)", "  x = 0x5", "  y = 0x6", "end = 0x9"}));
    EXPECT_EQ(listRecord(r, {1, 5, 6, 9}, lines), 4);
    EXPECT_EQ(lines, (Lines{"tag = 0x1", "word = 0x605", "end = 0x9"}));
    // No member for the selector: the union is not shown and takes no room.
    EXPECT_EQ(listRecord(r, {7, 9}, lines), 2);
    EXPECT_EQ(lines, (Lines{"tag = 0x7", "end = 0x9"}));
}

// Arrays of records: a one-field record shows that field, any other is a
// node named after the record that lists the element's fields.
TEST(RecordViewTest, ArraysOfRecords) {
    SmartObject<ObjectFields> name = record("Name");
    name->addField(String("text"), makeObject<TypeCString>(), -1);
    SmartObject<ObjectFields> entry = record("Entry");
    entry->addByte(String("id"), -1);
    entry->addField(String("label"), makeObject<TypeCString>(), -1);

    SmartObject<ObjectFields> r = record();
    r->addByte(String("n"), -1);
    r->addField(String("names"), counted(recordType(name), 0), -1);
    r->addField(String("entries"), counted(recordType(entry), 0), -1);
    r->addByte(String("end"), -1);
    Lines lines;
    int vectors = ObjectVector::s_class.getObjectCount();
    int texts = ObjectPropString::s_class.getObjectCount();
    int nodes = ObjectProperties::s_class.getObjectCount();
    EXPECT_EQ(listRecord(r, {2, 'a', 'b', 0, 'c', 0, 7, 'x', 0, 8, 0, 9}, lines), 12);
    // Every node made for the listing went with it.
    EXPECT_EQ(ObjectVector::s_class.getObjectCount(), vectors);
    EXPECT_EQ(ObjectPropString::s_class.getObjectCount(), texts);
    EXPECT_EQ(ObjectProperties::s_class.getObjectCount(), nodes);
    EXPECT_EQ(lines, (Lines{"n = 0x2", "names (2)", "  text = ab", "  text = c", "entries (2)", "  Entry",
                            "    id = 0x7", "    label = x", "  Entry", "    id = 0x8", "    label = ", "end = 0x9"}));
}

// Enums attached to fields show their names; flags show every name whose
// bits are set; an unnamed value stays a number.
TEST(RecordViewTest, EnumNamesReplaceNumbers) {
    SmartObject<Enum> kind = makeObject<Enum>();
    kind->addValue(String("File"), 1);
    kind->addValue(String("Folder"), 2);
    SmartObject<Enum> access = makeObject<Enum>();
    access->addValue(String("Read"), 1);
    access->addValue(String("Write"), 2);
    access->addValue(String("Run"), 4);
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("byte"));

    SmartObject<ObjectFields> r = makeObject<ObjectFields>();
    r->addWord(String("kind"), 0);
    r->setEnum(String("kind"), kind);
    r->addField(String("access"), flags, 2);
    r->setEnum(String("access"), access);
    r->m_size = 4;
    Lines lines;
    EXPECT_EQ(listRecord(r, {2, 0, 5, 0xEE}, lines), 4);
    EXPECT_EQ(lines, (Lines{"kind = Folder", "access = Read | Run"}));
    listRecord(r, {0, 1, 0, 0}, lines, true);
    EXPECT_EQ(lines, (Lines{"kind = File", "access = 0"}));
    listRecord(r, {9, 0, 0, 0}, lines);
    EXPECT_EQ(lines[0], "kind = 9");
}

// A data object lists every field of its class chain in memory, following
// its strings, dates and objects.
TEST(RecordViewTest, DataObjectListsItsFields) {
    registerTestDataObjects();
    SmartObject<AllKinds> object = makeObject<AllKinds>();
    object->m_word = 0x1234;
    object->m_int = -5;
    object->m_str = String("text");
    object->m_strName = String("widget");
    object->m_pObject = new Widget();
    static_cast<Widget*>(object->m_pObject)->m_strName = String("inner");
    SmartObject<VectorObject> list = object->getProperties();
    Lines lines = dumpList(list.get());
    auto has = [&](const char* text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    for (const char* text : {"m_word = 0x1234", "m_int = -5", "m_str = text", "m_pDate = ", "m_strName = widget",
                             "m_nSize = 0", "m_pWeak = null"})
        EXPECT_TRUE(has(text)) << text;
    EXPECT_EQ(dumpList(object->getProperties(1).get()), lines);

    // The node over a data object lists its own class's fields only.
    SmartObject<ObjectDataObject> node = makeObject<ObjectDataObject>(object.get());
    Lines own = dumpList(node->getProperties().get());
    EXPECT_NE(std::find(own.begin(), own.end(), "m_word = 0x1234"), own.end());
    EXPECT_EQ(std::find(own.begin(), own.end(), "m_strName = widget"), own.end());
    node->m_name = String("shown");
    EXPECT_STREQ(node->toString().c_str(), "shown");
}

// A view positioned on one field of an object, and the view writing the
// object's own fields to an archive as the object itself would.
TEST(RecordViewTest, FixedViewOverAnObject) {
    registerTestDataObjects();
    SmartObject<Keyed> keyed = makeObject<Keyed>();
    keyed->m_nId = 300;
    keyed->m_nOther = -2;
    EXPECT_STREQ(FixedObject(keyed.get(), 1).getProp()->toString().c_str(), "m_nOther = -2");
    EXPECT_STREQ(FixedObject(keyed.get(), String("m_nId")).getProp()->toString().c_str(), "m_nId = 300");
    EXPECT_TRUE(FixedObject(keyed.get(), String("missing")).getProp().isNull());

    auto archived = [&](auto write) {
        SmartObject<StreamByteArray> out = makeObject<StreamByteArray>();
        {
            Archive ar(static_cast<OutputStream*>(out.get()), String("mem"), 0);
            write(ar);
        }
        return std::vector<uint8_t>(out->getData(), out->getData() + out->getLength());
    };
    std::vector<uint8_t> byView = archived([&](Archive& ar) { FixedObject(keyed.get()).serialize(ar); });
    std::vector<uint8_t> byObject = archived([&](Archive& ar) { keyed->serializeClass(ar, &Keyed::s_class); });
    EXPECT_FALSE(byView.empty());
    EXPECT_EQ(byView, byObject);
}

TEST(RecordViewTest, RecordNodesShowTheirNameAndSize) {
    SmartObject<ObjectFields> header = makeObject<ObjectFields>();
    header->m_name = String("Header");
    header->addWord(String("magic"), 0);
    header->m_size = 8;  // more than the fields cover
    uint8_t bytes[8] = {0x4D, 0x5A};
    SmartObject<ObjectProperties> node = makeObject<ObjectProperties>(header, bytes);
    EXPECT_EQ(dumpProperties(node.get()), (Lines{"Header", "  magic = 0x5a4d"}));
    node->m_name = String("MZ header");
    EXPECT_STREQ(node->toString().c_str(), "MZ header");
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    EXPECT_EQ(ObjectProperties::appendObjectFields(list.get(), header, bytes, false), 8);
}

// Bytes that note how many byte-range nodes are alive when they go.
int g_nRangesAliveAtRelease = -1;
class WatchedBytes : public StreamByteArray {
public:
    ~WatchedBytes() override { g_nRangesAliveAtRelease = ObjectBinaryVector::s_class.getObjectCount(); }
};

// A format that counts how often its bytes moved.
class CountingFormat : public ObjectByteArray {
public:
    void updateBase() override { ++m_nUpdates; }
    int m_nUpdates = 0;
};

// The nodes pointing into the bytes go before the bytes do.
TEST(RecordViewTest, ByteArrayNodeReleasesChildrenFirst) {
    int before = ObjectBinaryVector::s_class.getObjectCount();
    WatchedBytes* bytes = new WatchedBytes();
    const uint8_t data[20] = {};
    bytes->write(data, 0, sizeof(data));
    ObjectByteArray* node = new ObjectByteArray();
    node->init(String("file.bin"), static_cast<IByteArray*>(bytes));
    bytes->Release();
    SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(static_cast<IByteArray*>(bytes)->getData(), 0, 20);
    node->addObject(range.get());
    range = nullptr;
    node->Release();
    EXPECT_EQ(g_nRangesAliveAtRelease, before);
}

// Editing in place reopens a mapped file for writing and lets the format
// take its pointers again.
TEST(RecordViewTest, SetWritableReopensMappedFiles) {
    TempDir dir;
    std::string path = dir / "data.bin";
    { std::FILE* f = std::fopen(path.c_str(), "wb"); std::fputs("abcd", f); std::fclose(f); }
    SmartObject<MemMapFileImpl> file = makeObject<MemMapFileImpl>();
    ASSERT_TRUE(file->open(String(path.c_str()), kOpenRead));
    ASSERT_FALSE(file->isWritable());
    SmartObject<CountingFormat> format = makeObject<CountingFormat>();
    format->init(String("data.bin"), static_cast<IByteArray*>(file.get()));
    format->setWritable(true);
    EXPECT_TRUE(file->isWritable());
    EXPECT_EQ(format->m_nUpdates, 1);
}

// A byte array format node holds its bytes once, however often bound.
TEST(RecordViewTest, ByteArrayNodeHoldsItsBytes) {
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    const uint8_t data[40] = {1, 2, 3};
    bytes->write(data, 0, sizeof(data));
    IByteArray* array = static_cast<IByteArray*>(bytes.get());
    ObjectByteArray* node = new ObjectByteArray();
    node->init(String("file.bin"), array);
    node->init(String("file.bin"), array);
    EXPECT_EQ(bytes->AddRef(), 3u);  // ours, the node's and this one
    bytes->Release();
    SmartObject<ObjectBinaryVector> range =
        makeObject<ObjectBinaryVector>(array->getData(), 0, array->getLength());
    node->addObject(range.get());
    EXPECT_STREQ(node->toString().c_str(), "file.bin (1)");
    EXPECT_FALSE(node->hasProperties());
    node->setWritable(true);  // not a mapped file: nothing happens
    node->Release();
    EXPECT_EQ(bytes->AddRef(), 2u);
    bytes->Release();
}

// The local header of a ZIP file made by Python's zipfile, declared as a
// record: the name follows its length field, and the file node over the
// real bytes shows the values.
TEST(RecordViewTest, ZipHeaderFromRealBytes) {
    std::vector<uint8_t> zip = zipMadeBySystemTools();
    ASSERT_GT(zip.size(), 30u);
    SmartObject<ObjectFields> header = record("LocalFileHeader");
    header->addDword(String("signature"), -1);
    header->addWord(String("version"), -1);
    header->addWord(String("flags"), -1);
    header->addWord(String("method"), -1);
    header->addDword(String("time"), -1);
    header->addDword(String("crc"), -1);
    header->addDword(String("compressedSize"), -1);
    header->addDword(String("size"), -1);
    header->addWord(String("nameLength"), -1);
    header->addWord(String("extraLength"), -1);
    SmartObject<TypeVarString> name = makeObject<TypeVarString>();
    name->m_sizeIndex = 8;
    header->addField(String("name"), name, -1);
    header->addField(String("extra"), counted(basicRecordView("byte"), 9), -1);

    VariableObject view(header, zip.data(), zip.data(), static_cast<int64_t>(zip.size()));
    int32_t extraLength = DataValue(zip.data() + view.getOffset(9), basicRecordView("word")).getInt();
    EXPECT_EQ(view.getOffset(10), 30);
    EXPECT_EQ(view.getSize(), 30 + 9 + extraLength);

    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    bytes->write(zip.data(), 0, static_cast<int>(zip.size()));
    SmartObject<ObjectBinaryFile> file = makeObject<ObjectBinaryFile>(String("hello.zip"), header, static_cast<IByteArray*>(bytes.get()));
    Lines lines = dumpProperties(file.get());
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "hello.zip");
    EXPECT_EQ(lines[1], "  signature = 0x4034b50");
    EXPECT_EQ(lines[4], "  method = 0x8");  // deflated
    EXPECT_EQ(lines[8], "  size = 0x11");
    EXPECT_EQ(lines[9], "  nameLength = 0x9");
    EXPECT_EQ(lines[11], "  name = hello.txt");
}

}  // namespace

}  // namespace RecordViewTestLocal
