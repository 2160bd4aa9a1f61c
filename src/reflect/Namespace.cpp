/*
 * Keeps the registry in which record types and enumerations are found by name. Named namespaces
 * live in one static table, made on demand by getNamespace and dropped by releaseAll. Within a
 * namespace, records and nested namespaces go both into m_objects, the declared member list, and
 * into m_index for look-up, while enumerations have a table of their own. An Enum holds its pairs
 * in two tables, name to value and value to name, so that getValue and getName are both plain
 * look-ups.
 */
#include "reflect/Namespace.h"

#include "archive/Archive.h"
#include "archive/LoadedKinds.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "util/HashTable.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// Namespace

LARK_IMPLEMENT_DATA_OBJECT(Namespace, DataObject)

Namespace* Namespace::s_global = nullptr;
HashTableString* Namespace::s_namespaces = nullptr;

Namespace::Namespace() : m_ns(nullptr), m_objects(new VectorObject), m_index(new HashTableString), m_enumTable(nullptr) {}

Namespace::~Namespace() {
    if (m_enumTable) m_enumTable->Release();
    m_index->Release();
    // A file may hold a namespace whose member list is null.
    if (m_objects) m_objects->Release();
}

void Namespace::getFields(ObjectFields* table) {
    FieldTable<Namespace>(table)
        .addString("m_name", &Namespace::m_name)
        .addObject("m_ns", "Namespace", &Namespace::m_ns).setParent().setUniqueReference()
        .addVector("m_objects", "Object", &Namespace::m_objects);
}

Namespace* Namespace::getNamespace(const String& name, unsigned char create) {
    if (s_namespaces)
        if (Namespace* found = static_cast<Namespace*>(s_namespaces->get(name))) return found;
    if (!create) return nullptr;
    if (!s_namespaces) {
        s_namespaces = new HashTableString;
        s_namespaces->setType(0);
    }
    Namespace* made = new Namespace;
    made->m_name = name;
    s_namespaces->put(name, made);
    // The table holds its own reference, so the creator's is given up here and the caller gets a
    // pointer it must not release.
    made->Release();
    return made;
}

Namespace* Namespace::liveNamespace(const Namespace* loaded) {
    if (!loaded) return nullptr;
    // An empty name is answered with s_global and not looked up, so no nameless entry is made in
    // the table.
    if (loaded->m_name.isEmpty()) return s_global;
    return getNamespace(loaded->m_name, true);
}

TypeBase* Namespace::getType(const String&) { return nullptr; }

void Namespace::setNamespace(const String& name) { m_ns = getNamespace(name, true); }

void Namespace::setGlobal(Namespace* ns) { holdReference(s_global, ns); }

void Namespace::releaseAll() {
    if (s_namespaces) s_namespaces->Release();
    s_namespaces = nullptr;
    setGlobal(nullptr);
}

// The type record refers to the table without a reference: the declaring
// code keeps the table alive.
void Namespace::addRecord(ObjectFields* record) {
    // Records and nested namespaces share one set of names: a record called A is dropped without
    // notice when a namespace A is already a member, and the other way round.
    if (!record || findMember(record->m_name)) return;
    TypeRecord* type = new TypeRecord;
    type->setDefinition(record);
    if (!m_objects) m_objects = new VectorObject;
    m_objects->add(type);
    // findMember reads the slot back as an Object pointer, so the pointer is stored as one.
    m_index->put(record->m_name, static_cast<Object*>(type));
    type->Release();
}

void Namespace::addNamespace(Namespace* ns) {
    if (!ns || findMember(ns->m_name)) return;
    if (!m_objects) m_objects = new VectorObject;
    m_objects->add(ns);
    m_index->put(ns->m_name, static_cast<Object*>(ns));
}

void Namespace::addEnum(Enum* e) {
    if (!e) return;
    if (!m_enumTable) {
        m_enumTable = new HashTableString;
        m_enumTable->setType(0);
    }
    m_enumTable->put(e->m_name, e);
}

Object* Namespace::findMember(const String& name) const { return static_cast<Object*>(m_index->get(name)); }

TypeRecord* Namespace::findType(const String& name) const {
    Object* member = findMember(name);
    // A member of another kind under that name counts as not found.
    return TypeRecord::s_class.isKindOf(member) ? static_cast<TypeRecord*>(member) : nullptr;
}

ObjectFields* Namespace::findRecord(const String& name) const {
    TypeRecord* type = findType(name);
    return type ? type->m_def : nullptr;
}

Namespace* Namespace::findNamespace(const String& name) const {
    Object* member = findMember(name);
    return Namespace::s_class.isKindOf(member) ? static_cast<Namespace*>(member) : nullptr;
}

// Looked up apart from m_index, so an enumeration may carry the same name as a record.
Enum* Namespace::getEnum(const String& name) const {
    return m_enumTable ? static_cast<Enum*>(m_enumTable->get(name)) : nullptr;
}

// ---------------------------------------------------------------------------
// Enum

// Declared under TypeNumber, so that an enumeration stands where a number
// type is expected.
LARK_IMPLEMENT_DATA_OBJECT(Enum, TypeNumber)

Enum::Enum() : m_ns(nullptr), m_enumValues(nullptr), m_enumNames(nullptr) {}

Enum::~Enum() {
    if (m_enumNames) m_enumNames->Release();
    if (m_enumValues) m_enumValues->Release();
}

// The name is the key: enumerations of one name are equal.
void Enum::serialize(Archive& ar) {
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    // Every field is kept or dropped on its own, then the read is judged.
    const bool ns = keepWeak(m_ns), values = keepOwned(m_enumValues), names = keepOwned(m_enumNames);
    refuseDropped(ar, ns && values && names);
    m_ns = Namespace::liveNamespace(m_ns);
}

void Enum::getFields(ObjectFields* table) {
    FieldTable<Enum>(table)
        .addString("m_name", &Enum::m_name).addPrimaryKey()
        .addObject("m_ns", "Namespace", &Enum::m_ns).setWeakReference().setUniqueReference()
        .addObject("m_enumValues", "HashTableString", &Enum::m_enumValues)
        .addObject("m_enumNames", "HashTableMapString", &Enum::m_enumNames);
}

// Values travel in pointer-sized slots as their 32 bits.
static void* valueSlot(int32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(value))); }
// Undoes valueSlot. The cast through uint32_t there keeps sign bits out of the upper half of a
// wider slot: -1 is stored as 0xFFFFFFFF and comes back as -1.
static int32_t slotValue(void* slot) { return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot))); }

void Enum::addValue(const String& name, int32_t value) {
    if (!m_enumValues) {
        m_enumValues = new HashTableString;
        m_enumNames = new HashTableMapString;
    }
    m_enumValues->put(name, valueSlot(value));
    m_enumNames->put(valueSlot(value), name);
}

int Enum::getValueCount() const { return m_enumValues ? m_enumValues->size() : 0; }

int32_t Enum::getValue(const String& name) const {
    if (!m_enumValues || m_enumValues->isEmpty()) return -1;
    // An unknown name yields a null slot, which reads as 0, so a caller cannot tell it from a name
    // whose value is 0.
    return slotValue(m_enumValues->get(name));
}

String Enum::getName(int32_t value) const { return m_enumNames ? m_enumNames->get(valueSlot(value)) : String(); }

// Tests for shared bits, not for full containment. With A = 1, B = 2, C = 4 and M = 6, the
// argument 5 names A, C and M, since 6 & 5 is 4. An entry of value 0 is never listed, bits without
// a name are left out silently, and the order is that of the table walk.
String Enum::getFlags(int32_t bits) const {
    if (!m_enumNames || m_enumNames->isEmpty() || bits == 0) return String();
    StringBuffer text(128);
    for (__Position* pos = m_enumNames->getFirstAssoc(); pos;) {
        void* value;
        String name;
        m_enumNames->getNextAssoc(pos, &value, &name);
        if ((slotValue(value) & bits) == 0) continue;
        if (text.length() > 0) text.append(" | ");
        text.append(name);
    }
    return text.toString();
}

String Enum::getFlags(int32_t, const String&) const { return String(); }

void Enum::setNamespace(const String& name) { m_ns = Namespace::getNamespace(name, true); }
