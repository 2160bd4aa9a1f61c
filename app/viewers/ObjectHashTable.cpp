/*
 * Presents a hash table as a tree node: the text is a name with the entry count, and the children
 * are the objects found in the table's slots, collected afresh on each request. The node shares
 * the table by holding a reference to it, and a null table acts as an empty one.
 */
#include "ObjectHashTable.h"

#include "reflect/Type.h"
#include "reflect/TypeMethods.h"
#include "util/HashTable.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ObjectHashTable, ObjectCollectionValue)

ObjectHashTable::ObjectHashTable() : m_pTable(nullptr), m_bListKeys(false) {}

ObjectHashTable::ObjectHashTable(const String& name, HashTableHelper* table)
    : m_strName(name), m_pTable(table), m_bListKeys(false) {
    // Paired with the Release in the destructor; the delegating constructor below gets its
    // reference here too.
    if (m_pTable) m_pTable->AddRef();
}

// Keys are objects when the key type carries the object type's name.
ObjectHashTable::ObjectHashTable(const String& name, HashTableHelper* table, bool checkKeys)
    : ObjectHashTable(name, table) {
    ITypeMethods* keys = m_pTable ? m_pTable->getKeyType() : nullptr;
    m_bListKeys = checkKeys && keys && keys->getName().equals(TypeObject::s_name);
}

ObjectHashTable::~ObjectHashTable() {
    if (m_pTable) m_pTable->Release();
}

String ObjectHashTable::toString() const {
    int count = m_pTable ? m_pTable->size() : 0;
    if (count <= 0) return m_strName;
    // A table named "Cache" with 3 entries reads "Cache (3)"; an empty one reads just "Cache".
    return m_strName + " (" + String::valueOf(count) + ")";
}

bool ObjectHashTable::hasChildren() { return m_pTable && m_pTable->size() > 0; }

// Only slots that hold objects are listed: the key and value slots of an
// object type hold an Object pointer, anything else is skipped.
SmartObject<VectorObject> ObjectHashTable::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (!m_pTable) return children;
    const HashTableImpl& table = m_pTable->getImpl();
    ITypeMethods* values = table.getValueType();
    bool valuesAreObjects = values && values->getName().equals(TypeObject::s_name);
    // getNextAssoc moves pos on, so the loop has no step of its own.
    for (__Position* pos = table.getFirstAssoc(); pos;) {
        void* key = nullptr;
        void* value = nullptr;
        table.getNextAssoc(pos, &key, &value);
        // key is the address of the slot, hence the extra dereference to reach the object; a null
        // object is skipped.
        Object* keyObject = m_bListKeys && key ? *static_cast<Object**>(key) : nullptr;
        if (keyObject) children->add(keyObject);
        Object* valueObject = valuesAreObjects && value ? *static_cast<Object**>(value) : nullptr;
        // An entry can add two children, its key first and then its value.
        if (valueObject && Object::s_class.isKindOf(valueObject)) children->add(valueObject);
    }
    return children;
}

void initObjectHashTableClass() {
    ObjectHashTable::initClass();
    ObjectHashTable::s_class.setElementsPerBlock(32);
}
