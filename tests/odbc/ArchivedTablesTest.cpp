// Tables of fixed records in the binary archive: round trips, the tree
// they show, and damaged archives.
#include <gtest/gtest.h>

#include <string>

#include "ArchiveBytes.h"
#include "OdbcTestSupport.h"
#include "odbc/ArchivedTables.h"
#include "props/ObjectProperties.h"
#include "reflect/ObjectFields.h"

namespace ArchivedTablesTestLocal {

namespace {

// The static is initialised by running the lambda, which C++ does once however often the function
// is called. Each test calls it first, so a test can run alone or in any order and still find the
// classes registered before an archive is read.
void registerOnce() {
    static bool s_done = [] {
        registerOdbcClassesOnce();
        registerArchivedTableClasses();
        return true;
    }();
    (void)s_done;
}

// All three fields are added with 0, so their places in the record come from packFields(4). It
// must run before a record is made, or the fields would share one place. Numbering follows the
// order of adding: 0 is id, 1 is code, 2 is weight.
SmartObject<ObjectFields> personRecord() {
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = "PersonRecord";
    fields->addInteger("id", 0);
    fields->addShort("code", 0);
    fields->addDouble("weight", 0);
    fields->packFields(4);
    return fields;
}

// Gives a reference into the record's own bytes, so assigning to it changes the table. Record and
// field both count from 0 and neither is checked here. T must be the type the field was declared
// with, since the cast takes the caller's word for it.
template <class T>
T& at(ArchivedTable* table, int record, int field) {
    uint8_t* bytes = static_cast<uint8_t*>(table->getRecord(record));
    return *reinterpret_cast<T*>(bytes + table->getDescription()->getFieldOffset(field));
}

// The description is set before the first record, because a record's layout comes from it. Values
// differ by record and field so that a mix-up shows: record 2 holds 12, -14 and 52.5.
SmartObject<ArchivedTable> threePeople() {
    SmartObject<ArchivedTable> table = makeObject<ArchivedTable>();
    table->setDescription(personRecord());
    for (int i = 0; i < 3; ++i) {
        table->addRecord();
        at<int32_t>(table, i, 0) = 10 + i;
        at<int16_t>(table, i, 1) = static_cast<int16_t>(-7 * i);
        at<double>(table, i, 2) = 50.5 + i;
    }
    return table;
}

using Loaded = LoadedArchive;

// The name matches the one the tests give archiveBytes. A cause of 0 means the archive was read;
// otherwise cause holds the reason for the refusal.
Loaded load(const std::string& bytes) { return loadArchive(bytes, "tables.obj"); }

TEST(ArchivedTables, TableOfThreeRecordsComesBackWithItsValues) {
    registerOnce();
    SmartObject<ArchivedTable> table = threePeople();
    Loaded loaded = load(archiveBytes(table, "tables.obj"));
    ASSERT_EQ(loaded.cause, 0);
    // The class is checked before the static_cast, which would accept any object. The count after
    // it is an ASSERT too, since the loop reads records 0 to 2 without a check of its own.
    ASSERT_TRUE(ArchivedTable::s_class.isKindOf(loaded.object.get()));
    ArchivedTable* back = static_cast<ArchivedTable*>(loaded.object.get());
    ASSERT_EQ(back->getRecordCount(), 3);
    EXPECT_EQ(odbcText(back->getDescription()->m_name), "PersonRecord");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at<int32_t>(back, i, 0), 10 + i);
        EXPECT_EQ(at<int16_t>(back, i, 1), -7 * i);
        EXPECT_EQ(at<double>(back, i, 2), 50.5 + i);
    }
}

// Three records give 4 children: the description at index 0, then record i at index i + 1.
TEST(ArchivedTables, TreeShowsTheDescriptionAndOneNodePerRecord) {
    registerOnce();
    SmartObject<ArchivedTable> table = threePeople();
    EXPECT_TRUE(table->hasChildren());
    SmartObject<VectorObject> children = table->getChildren();
    ASSERT_EQ(children->size(), 4);
    // Compares pointers, so the tree must show the table's own description and not a copy.
    EXPECT_EQ(children->get(0), table->getDescription());
    for (int i = 1; i < 4; ++i) {
        Object* node = static_cast<Object*>(children->get(i));
        ASSERT_TRUE(ObjectProperties::s_class.isKindOf(node));
        SmartObject<VectorObject> properties = static_cast<ObjectProperties*>(node)->getProperties();
        ASSERT_FALSE(properties.isNull());
        // One property for each of the three fields of the record.
        EXPECT_EQ(properties->size(), 3);
    }
    // With neither a description nor a record there is nothing to show.
    EXPECT_FALSE(makeObject<ArchivedTable>()->hasChildren());
}

TEST(ArchivedTables, EmptyTableStoresACountOfZero) {
    registerOnce();
    SmartObject<ArchivedTable> table = makeObject<ArchivedTable>();
    table->setDescription(personRecord());
    Loaded loaded = load(archiveBytes(table, "tables.obj"));
    ASSERT_EQ(loaded.cause, 0);
    ArchivedTable* back = static_cast<ArchivedTable*>(loaded.object.get());
    EXPECT_EQ(back->getRecordCount(), 0);
    // The description alone counts as a child, so a table without records still has one node.
    EXPECT_TRUE(back->hasChildren());
    EXPECT_EQ(back->getChildren()->size(), 1);
}

TEST(ArchivedTables, CollectionOfTwoTablesComesBackWhole) {
    registerOnce();
    SmartObject<ArchivedTables> tables = makeObject<ArchivedTables>();
    // A collection without tables has no children, unlike a table without records, which still
    // shows its description.
    EXPECT_FALSE(tables->hasChildren());
    tables->addTable(threePeople());
    SmartObject<ArchivedTable> empty = makeObject<ArchivedTable>();
    empty->setDescription(personRecord());
    tables->addTable(empty);
    Loaded loaded = load(archiveBytes(tables, "tables.obj"));
    ASSERT_EQ(loaded.cause, 0);
    ArchivedTables* back = static_cast<ArchivedTables*>(loaded.object.get());
    SmartObject<VectorObject> children = back->getChildren();
    ASSERT_EQ(children->size(), 2);
    // Order is kept: the table of three records was added first and the empty one second.
    EXPECT_EQ(static_cast<ArchivedTable*>(children->get(0))->getRecordCount(), 3);
    EXPECT_EQ(static_cast<ArchivedTable*>(children->get(1))->getRecordCount(), 0);
}

// A collection listing itself among its tables, as a writer stores the
// cycle: the read is refused and leaves no collection alive.
TEST(ArchivedTables, ACollectionHoldingItselfIsRefusedAndFreed) {
    registerOnce();
    SmartObject<ArchivedTables> tables = makeObject<ArchivedTables>();
    tables->addTable(threePeople());
    // Adds to the list directly, past addTable, because the entry is the collection itself and not
    // a table.
    tables->getTables()->add(tables.get());
    std::string bytes = archiveBytes(tables, "tables.obj");
    // Cutting the list back to its first entry breaks the cycle in the original. It comes after
    // the bytes are taken, so the archive still holds the cycle while the original can be freed.
    tables->getTables()->setSize(1);
    // The original is still alive and is counted here. The temporary result of the load is gone by
    // the end of its own statement, so an equal count afterwards means the refused read left
    // nothing behind.
    int before = ArchivedTables::s_class.getObjectCount();
    EXPECT_EQ(load(bytes).cause, EArchive::kBadFormat);
    EXPECT_EQ(ArchivedTables::s_class.getObjectCount(), before);
}

// Dropping 4 bytes leaves half of the last double. The read still succeeds with cause 0, and the
// table ends after records 0 and 1 instead of holding a half-filled third.
TEST(ArchivedTables, RecordCutShortKeepsTheRecordsBeforeIt) {
    registerOnce();
    std::string bytes = archiveBytes(threePeople(), "tables.obj");
    // Cut inside the last record (its double is the last 8 bytes).
    Loaded loaded = load(bytes.substr(0, bytes.size() - 4));
    ASSERT_EQ(loaded.cause, 0);
    EXPECT_EQ(static_cast<ArchivedTable*>(loaded.object.get())->getRecordCount(), 2);
}

// Nothing is expected of the single results. The test passes when each load returns, whether it
// refuses the bytes or reads them.
TEST(ArchivedTables, EveryTruncationAndByteFlipIsRefusedOrRead) {
    registerOnce();
    SmartObject<ArchivedTables> tables = makeObject<ArchivedTables>();
    tables->addTable(threePeople());
    tables->addTable(threePeople());
    std::string bytes = archiveBytes(tables, "tables.obj");
    // Starts with an archive of no bytes at all and ends with one that lacks only its last byte.
    for (size_t cut = 0; cut < bytes.size(); ++cut) load(bytes.substr(0, cut));
    for (size_t i = 0; i < bytes.size(); ++i)
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            // The three masks change the lowest bit, the highest bit and all bits: a byte 0x41
            // becomes 0x40, 0xC1 and 0xBE.
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            Loaded loaded = load(damaged);
            // A changed byte can still give a readable archive, perhaps of another class, so the
            // kind is checked before the cast. Building the children then walks what was read from
            // the damaged bytes.
            if (loaded.cause == 0 && loaded.object && ArchivedTables::s_class.isKindOf(loaded.object.get()))
                static_cast<ArchivedTables*>(loaded.object.get())->getChildren();
        }
}

TEST(ArchivedTables, RecordWithATextBesideNumbersComesBackWhole) {
    registerOnce();
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = "Named";
    fields->addString("name", 0, 0);
    fields->addInteger("id", 0);
    fields->packFields(4);
    SmartObject<ArchivedTable> table = makeObject<ArchivedTable>();
    table->setDescription(fields);
    ASSERT_NE(table->addRecord(), nullptr);
    // Assigning needs a String that already lives in the slot, so this comes after addRecord has
    // made the record.
    at<String>(table, 0, 0) = String("a name long enough to need a buffer of its own");
    at<int32_t>(table, 0, 1) = 0x12345678;
    Loaded loaded = load(archiveBytes(table, "tables.obj"));
    ASSERT_EQ(loaded.cause, 0);
    ArchivedTable* back = static_cast<ArchivedTable*>(loaded.object.get());
    ASSERT_EQ(back->getRecordCount(), 1);
    EXPECT_EQ(odbcText(at<String>(back, 0, 0)), "a name long enough to need a buffer of its own");
    // The four bytes of this number all differ, so a swapped or shifted byte would show.
    EXPECT_EQ(at<int32_t>(back, 0, 1), 0x12345678);
    EXPECT_EQ(back->getChildren()->size(), 2);
}

TEST(ArchivedTables, DescriptionWhoseSlotsCannotHoldTheirValuesMakesNoRecord) {
    registerOnce();
    // The text's slot runs past the end of the record the description declares.
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    fields->m_name = "Cramped";
    fields->addInteger("id", 0);
    fields->addString("name", 0, 4);
    // The size is set by hand and packFields is not called. With the text at offset 4, a record of
    // 8 bytes leaves it only 4.
    fields->m_size = 8;
    SmartObject<ArchivedTable> table = makeObject<ArchivedTable>();
    table->setDescription(fields);
    // The refusal is a null result and not an exception, so callers of addRecord must test what
    // they get.
    EXPECT_EQ(table->addRecord(), nullptr);
}

TEST(ArchivedTables, TableWithoutDescriptionIsRefused) {
    registerOnce();
    // The refusal is expected from the read: the bytes are made first and the cause comes from
    // loading them.
    Loaded loaded = load(archiveBytes(makeObject<ArchivedTable>(), "tables.obj"));
    EXPECT_EQ(loaded.cause, EArchive::kBadFormat);
}

}  // namespace

namespace {

// A description read back from an archive stores again, and the second
// archive reads back to the same records.
TEST(ArchivedTables, ALoadedTableSavesAndLoadsAgain) {
    registerOnce();
    Loaded first = load(archiveBytes(threePeople(), "tables.obj"));
    ASSERT_EQ(first.cause, 0);
    // Writes the object the first load made, so the description being stored is one that was
    // itself read.
    Loaded second = load(archiveBytes(first.object, "tables.obj"));
    ASSERT_EQ(second.cause, 0);
    ArchivedTable* back = static_cast<ArchivedTable*>(second.object.get());
    ASSERT_EQ(back->getRecordCount(), 3);
    EXPECT_EQ(odbcText(back->getDescription()->m_name), "PersonRecord");
    // The last field of the last record, 50.5 + 2, which is right only if everything before it was
    // read at the proper length.
    EXPECT_EQ(at<double>(back, 2, 2), 52.5);
}

// The description's enumeration table refers back to the table itself:
// the field declares a string table, so the archive is refused rather than
// the table being used as one.
TEST(ArchivedTables, AnObjectFieldHoldingAnotherClassIsRefused) {
    registerOnce();
    SmartObject<ArchivedTable> table = threePeople();
    ObjectFields* description = table->getDescription();
    // The cast only gets the pointer past the compiler; the object behind it remains an
    // ArchivedTable. The bytes must be made while it is in place.
    description->m_enums = reinterpret_cast<HashTableString*>(table.get());
    std::string bytes = archiveBytes(table, "tables.obj");
    // Put back to null once the bytes are taken, so that the table does not go on holding itself
    // as its own string table when it is released.
    description->m_enums = nullptr;
    Loaded loaded = load(bytes);
    EXPECT_EQ(loaded.cause, EArchive::kBadFormat);
    EXPECT_FALSE(loaded.object);
}

}  // namespace

}  // namespace ArchivedTablesTestLocal
