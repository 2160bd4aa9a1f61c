/*
 * Keeps records as raw memory blocks whose layout is known only from an ObjectFields description,
 * and moves them to and from an archive. Every step on a record, from construction through reading
 * and writing to destruction, goes through that description, so it has to be in place before the
 * first record and stay until the last is freed. Loading checks the description before any record
 * is allocated from it. A second class holds a list of such tables and archives each as an object.
 */
#include "ArchivedTables.h"

#include <cstring>

#include "archive/Archive.h"
#include "memory/Memory.h"
#include "props/ObjectProperties.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "util/HashTable.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeMethods.h"

LARK_IMPLEMENT_CLASS(ArchivedTable, ObjectCollection)
LARK_IMPLEMENT_CLASS(ArchivedTables, ObjectCollection)

namespace {

// Whether a record of the description stores at least one field, so that
// reading one record takes at least one byte of the archive.
bool storesAField(ObjectFields* fields) {
    // One serializable field is enough. With none, a large count could make load allocate record
    // after record without ever using up the archive.
    for (int i = 0; i < fields->getFieldCount(); ++i)
        if (fields->getField(i)->hasFlag(ClassFieldInfo::kSerializable)) return true;
    return false;
}

// Whether every field's value fits in the slot the layout gives it and the
// slot within the record, so that no value overlaps a neighbour or the end.
bool layoutFits(ObjectFields* fields) {
    if (fields->m_size < 0 || fields->m_size > ArchivedTable::kMaxRecordSize) return false;
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        ClassFieldInfo* field = fields->getField(i);
        TypeBase* type = field->m_type;
        if (!type || !type->m_methods) continue;
        // Widened to 64 bits so that offset plus size cannot overflow. A 4-byte value at offset 12
        // needs a record size of at least 16. Fields without a type or type methods are passed
        // over, as they are in destructFields.
        int64_t needed = type->m_methods->size();
        if (field->m_offset < 0 || needed > static_cast<int64_t>(type->m_size) ||
            field->m_offset + needed > fields->m_size)
            return false;
    }
    return true;
}

// Whether the description's own references are of the kinds its readers
// take them for: a namespace, and a table of enums by field name.
bool referencesAreSound(ObjectFields* fields) {
    if (fields->m_ns && !Namespace::s_class.isKindOf(fields->m_ns)) return false;
    if (!fields->m_enums) return true;
    // Read as a plain object: the slot may hold any class.
    if (!HashTableString::s_class.isKindOf(reinterpret_cast<Object*>(fields->m_enums))) return false;
    // Walks the whole table, with getNextAssoc moving pos on until it is null. A null value is
    // accepted; any other must be an Enum.
    __Position* pos = fields->m_enums->getFirstAssoc();
    while (pos) {
        String name;
        void* value = nullptr;
        fields->m_enums->getNextAssoc(pos, &name, &value);
        if (value && !Enum::s_class.isKindOf(static_cast<Object*>(value))) return false;
    }
    return true;
}

// Gives back what the fields of a record hold (texts, object references).
void destructFields(ObjectFields* fields, void* record) {
    // The view is a cursor over the record: initField points it at field i, and its type and value
    // members then describe that field. The block itself is not freed here.
    FixedObject view(fields, record);
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        view.initField(i);
        if (view.m_pType && view.m_pType->m_methods && view.m_pValue) view.m_pType->m_methods->destruct(view.m_pValue);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// ArchivedTable

ArchivedTable::~ArchivedTable() {
    // Has to come before the description is released, because destroying a record needs its field
    // types and size.
    freeRecords();
    if (m_pRecords) m_pRecords->Release();
    if (m_pFields) m_pFields->Release();
}

void* ArchivedTable::newRecord() {
    size_t size = static_cast<size_t>(m_pFields->m_size);
    void* record = globalAllocObject(size);
    // Clears the whole block before the fields are constructed, so padding and fields that
    // construct leaves alone hold zeros.
    std::memset(record, 0, size);
    FixedObject(m_pFields, record).construct();
    return record;
}

void ArchivedTable::freeRecord(void* record) {
    destructFields(m_pFields, record);
    // The size must equal the one newRecord allocated with, so m_size may not change while records
    // exist.
    globalFreeObject(record, static_cast<size_t>(m_pFields->m_size));
}

void ArchivedTable::freeRecords() {
    if (!m_pRecords || !m_pFields) return;
    for (int i = 0; i < m_pRecords->size(); ++i) freeRecord(m_pRecords->get(i));
    m_pRecords->Release();
    m_pRecords = nullptr;
}

void ArchivedTable::setDescription(ObjectFields* fields) {
    // The old records go first, while m_pFields still describes them; under the new description
    // they would be destructed and freed with the wrong layout.
    freeRecords();
    holdReference(m_pFields, fields);
}

void* ArchivedTable::addRecord() {
    // Checked on every call because setDescription takes a layout as given. A size of 0 is turned
    // down too.
    if (!m_pFields || m_pFields->m_size <= 0 || !layoutFits(m_pFields)) return nullptr;
    if (!m_pRecords) m_pRecords = new Vector;
    void* record = newRecord();
    m_pRecords->add(record);
    return record;
}

int ArchivedTable::getRecordCount() const { return m_pRecords ? m_pRecords->size() : 0; }

void* ArchivedTable::getRecord(int index) const {
    return (index >= 0 && index < getRecordCount()) ? m_pRecords->get(index) : nullptr;
}

void ArchivedTable::serialize(Archive& ar) {
    if (ar.IsStoring())
        store(ar);
    else
        load(ar);
}

void ArchivedTable::store(Archive& ar) {
    ar.writeObject(m_pFields);
    // Without a description the count is written as 0, as no record could be laid out.
    int count = m_pFields ? getRecordCount() : 0;
    ar.writeCount(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) FixedObject(m_pFields, m_pRecords->get(i)).serialize(ar);
}

void ArchivedTable::load(Archive& ar) {
    SmartObject<ObjectFields> fields;
    fields.attach(static_cast<ObjectFields*>(ar.readOwnedObject(&ObjectFields::s_class)));
    if (fields.isNull()) throw new EArchive(EArchive::kBadFormat, ar.getName());
    // The offsets are set before layoutFits runs, so the check covers the very layout the records
    // will use. Up to the setDescription call a refused archive leaves the table's former contents
    // untouched.
    fields->packFields(4);
    if (!layoutFits(fields) || !referencesAreSound(fields)) throw new EArchive(EArchive::kBadFormat, ar.getName());
    setDescription(fields);
    // Nothing is lost by this assignment, since setDescription has already released the former
    // vector and set the pointer to null.
    m_pRecords = new Vector;
    uint32_t count = ar.readCount();
    if (count > 0 && (fields->m_size == 0 || !storesAField(fields)))
        throw new EArchive(EArchive::kBadFormat, ar.getName());
    for (uint32_t i = 0; i < count; ++i) {
        void* record = newRecord();
        // The record joins the vector only once it is read in full, so until then it is freed here
        // and the destructor never sees it. With a count of 5 and a failure in the third record,
        // load returns normally with two.
        try {
            FixedObject(m_pFields, record).serialize(ar);
        } catch (Throwable* e) {
            // A record cut short ends the table; the ones before it stay.
            freeRecord(record);
            Throwable::Delete(e);
            return;
        }
        m_pRecords->add(record);
    }
}

SmartObject<VectorObject> ArchivedTable::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (!m_pFields) return children;
    children->add(m_pFields);
    for (int i = 0; i < getRecordCount(); ++i) {
        SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(m_pFields, m_pRecords->get(i));
        // Gives the wrapper the start and length of the block it stands for. The block still
        // belongs to the table, so it goes away when the records are freed.
        record->setBounds(m_pRecords->get(i), m_pFields->m_size);
        children->add(record.get());
    }
    return children;
}

// ---------------------------------------------------------------------------
// ArchivedTables

ArchivedTables::~ArchivedTables() {
    if (m_pTables) m_pTables->Release();
}

void ArchivedTables::addTable(ArchivedTable* table) {
    if (!m_pTables) m_pTables = new VectorObject;
    m_pTables->add(table);
}

void ArchivedTables::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        int count = m_pTables ? m_pTables->size() : 0;
        ar.writeCount(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) ar.writeObject(static_cast<Object*>(m_pTables->get(i)));
        return;
    }
    uint32_t count = ar.readCount();
    // Loading adds to the tables already held rather than replacing them.
    if (!m_pTables) m_pTables = new VectorObject;
    for (uint32_t i = 0; i < count; ++i) {
        SmartObject<Object> table;
        // The reference that came with the object is held by the local pointer and given up at the
        // end of each pass, leaving the vector's own.
        table.attach(ar.readOwnedObject());
        m_pTables->add(table.get());
    }
}

// Hands out the table list itself, not a copy, and a null pointer while there is none.
// ArchivedTable::getChildren instead builds a new list at each call.
SmartObject<VectorObject> ArchivedTables::getChildren() { return SmartObject<VectorObject>(m_pTables); }

void registerArchivedTableClasses() {
    ArchivedTable::s_class.setElementsPerBlock(32);
    ArchivedTables::s_class.setElementsPerBlock(32);
    ArchivedTable::registerClass();
    ArchivedTables::registerClass();
}
