// A tree node over a hash table: its title and entry count as text, and
// the table's object values (and, for tables keyed by objects, the keys
// too) as children. The object browser shows the caches of a source file's
// object pool through it. The class record serves allocation only; the
// class is not entered in the class registry.
#pragma once

#include "props/ObjectCollection.h"

class HashTableHelper;

class ObjectHashTable : public ObjectCollectionValue {
    LARK_DECLARE_CLASS(ObjectHashTable)
public:
    // An empty node: no title, no table.
    ObjectHashTable();
    // Keys are not listed.
    ObjectHashTable(const String& name, HashTableHelper* table);
    // Keys are listed when the table's key type is "Object" and checkKeys is set.
    ObjectHashTable(const String& name, HashTableHelper* table, bool checkKeys);
    ~ObjectHashTable() override;

    // The title, then " (count)" when the table holds entries.
    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;

    String m_strName;
    HashTableHelper* m_pTable;  // one reference held, or none
    bool m_bListKeys;
};

// Fills the class record (32 objects per block).
void initObjectHashTableClass();
