// Namespaces group the record types and enumerations of one binary format
// by name, so formats can reuse record names; enumerations name the values
// and bits of integer fields.
#pragma once

#include "reflect/DataObject.h"

class HashTableString;
class HashTableMapString;
class VectorObject;
class TypeRecord;
class TypeBase;
class Enum;

class LARKOBJ_API Namespace : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Namespace)
public:
    Namespace();
    ~Namespace() override;

    String toString() const override { return m_name; }

    // The namespace of that name, made when asked to; a plain pointer (the
    // namespace table keeps it).
    static Namespace* getNamespace(const String& name, unsigned char create);
    // The live namespace a loaded weak member stands for: the copy an archive
    // made goes with the archive, so a member keeps the namespace of that
    // name instead (the global one for an empty name). Null stays null.
    static Namespace* liveNamespace(const Namespace* loaded);
    // Declared look-up by type name across namespaces: none is defined.
    static TypeBase* getType(const String& name);
    void setNamespace(const String& name);

    // The first record registered under a name stays.
    void addRecord(ObjectFields* record);
    void addNamespace(Namespace* ns);
    // Replaces an enumeration of the same name.
    void addEnum(Enum* e);

    TypeRecord* findType(const String& name) const;
    ObjectFields* findRecord(const String& name) const;
    Namespace* findNamespace(const String& name) const;
    Enum* getEnum(const String& name) const;

    String m_name;
    Namespace* m_ns;             // enclosing namespace, not owned
    VectorObject* m_objects;     // record types and nested namespaces, owned
    HashTableString* m_index;    // member name to member, owned
    HashTableString* m_enumTable;  // enum name to Enum, owned values; made on first addEnum

    // The global namespace (one reference held) and the table of named ones.
    static Namespace* s_global;
    static HashTableString* s_namespaces;
    static void setGlobal(Namespace* ns);
    // Releases the namespace table and the global namespace.
    static void releaseAll();

private:
    Object* findMember(const String& name) const;
};

class LARKOBJ_API Enum : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Enum)
public:
    Enum();
    ~Enum() override;

    String toString() const override { return m_name; }
    void serialize(Archive& ar) override;

    void addValue(const String& name, int32_t value);
    int getValueCount() const;
    // -1 when there are no values at all, 0 for an unknown name otherwise.
    int32_t getValue(const String& name) const;
    String getName(int32_t value) const;
    // The names of the values sharing a bit with the argument, joined by " | ".
    String getFlags(int32_t bits) const;
    // Declared form with a separator: none is defined.
    String getFlags(int32_t bits, const String& separator) const;
    void setNamespace(const String& name);

    String m_name;
    Namespace* m_ns;                    // not owned
    HashTableString* m_enumValues;      // name to value; owned, made on the first addValue
    HashTableMapString* m_enumNames;    // value to name; owned, made with m_enumValues
};
