// Tables of fixed-layout records kept without a database, in the binary
// archive:
//
//   ArchivedTable  = description (an ObjectFields, as an object)
//                    count      (archive count)
//                    record*    (each record's serializable fields in
//                                description order)
//   ArchivedTables = count (archive count), then each table as an object
//
// A loaded description is laid out with an alignment of 4; every record is
// a block of its record size from the global heap. An archive that cannot
// be a table (no description, a layout whose slots do not hold their
// values, a count of records that hold no stored field) is refused with
// EArchive; a record cut short ends the loading, keeping the records read
// before it.
#pragma once

#include "props/ObjectCollection.h"

class ObjectFields;

class ArchivedTable : public ObjectCollection {
    LARK_DECLARE_CLASS(ArchivedTable)
public:
    // The largest record a loaded description may describe.
    static constexpr int32_t kMaxRecordSize = 1 << 20;

    ArchivedTable() : m_pFields(nullptr), m_pRecords(nullptr) {}
    ~ArchivedTable() override;

    void serialize(Archive& ar) override;
    bool hasChildren() override { return m_pFields != nullptr; }
    SmartObject<VectorObject> getChildren() override;

    // Replaces the description (laid out as given) and drops every record.
    void setDescription(ObjectFields* fields);
    // A new record with its fields' initial values, owned by the table;
    // null when the description's layout cannot hold its values.
    void* addRecord();
    int getRecordCount() const;
    void* getRecord(int index) const;
    ObjectFields* getDescription() const { return m_pFields; }

private:
    void store(Archive& ar);
    void load(Archive& ar);
    void freeRecords();
    void* newRecord();
    void freeRecord(void* record);

    ObjectFields* m_pFields;  // owned reference
    Vector* m_pRecords;       // owned; blocks of the record size, owned
};

class ArchivedTables : public ObjectCollection {
    LARK_DECLARE_CLASS(ArchivedTables)
public:
    ArchivedTables() : m_pTables(nullptr) {}
    ~ArchivedTables() override;

    void serialize(Archive& ar) override;
    bool hasChildren() override { return m_pTables != nullptr; }
    SmartObject<VectorObject> getChildren() override;

    void addTable(ArchivedTable* table);
    VectorObject* getTables() const { return m_pTables; }

private:
    VectorObject* m_pTables;  // owned
};

void registerArchivedTableClasses();
