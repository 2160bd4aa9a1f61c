// Field tables: the one description of a layout, used both for the members
// of data-object classes and for the records of binary file formats. A
// table is a list of field descriptors (name, shared type descriptor, flags,
// byte offset), filled with the builders below and finished with compact
// (class tables) or registerTypeRecord (record types).
#pragma once

#include <type_traits>
#include <utility>

#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

class TypeBase;
class Namespace;
class Enum;
class HashTableString;
class Date;

// One row of a table. It is a DataObject itself, so it can be archived along with the table that
// holds it. The type is a counted reference, while name, flags and offset are plain values.
class LARKOBJ_API ClassFieldInfo : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ClassFieldInfo)
public:
    // Field flags, from bit 0 up.
    static constexpr uint32_t kNotNull = 0x001;
    static constexpr uint32_t kUnique = 0x002;
    static constexpr uint32_t kTransient = 0x004;      // skipped by equals and copy
    static constexpr uint32_t kSerializable = 0x008;   // archived
    static constexpr uint32_t kParent = 0x010;         // a back-link to the owner
    static constexpr uint32_t kPrimaryKey = 0x020;
    static constexpr uint32_t kIndex = 0x040;
    static constexpr uint32_t kAscending = 0x080;
    static constexpr uint32_t kUniqueReference = 0x100;  // compared by identity
    // 0x008 | 0x080 = 0x088: archived and ascending. Not-null, unique, key, index and the
    // reference flags are outside this mask.
    static constexpr uint32_t kNewFieldFlags = kSerializable | kAscending;

    ClassFieldInfo();
    ~ClassFieldInfo() override;

    // The type's text, a blank and the name; the name alone without a type.
    String toString() const override;
    // A loaded field whose type is no type is refused.
    void serialize(Archive& ar) override;

    // True when at least one bit of the mask is set: with m_flags at 0x080,
    // hasFlag(kNewFieldFlags) answers true although kSerializable is off. Test one bit at a time
    // where both matter.
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    // Touches just the bits of the mask. From 0x088, setFlag(kAscending, false) gives 0x088 &
    // ~0x080 = 0x008, and repeating the call changes nothing.
    void setFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // Go through this rather than assigning m_type: the field stands for one counted reference,
    // and a bare assignment would leave the counts of the old and the new type wrong.
    void setType(TypeBase* type);
    ITypeMethods* getMethods() const;

    String m_name;
    TypeBase* m_type;  // one reference held
    uint32_t m_flags;
    int32_t m_offset;  // -1: right after the previous field
};

// The table as an object: the ordered rows plus what belongs to the layout as a whole, such as
// packing and total size. Row order counts, because an offset of -1 places a field right after the
// one before it, and because a modifier called with an empty name goes to the last row.
class LARKOBJ_API ObjectFields : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ObjectFields)
public:
    // Table flags, from bit 0 up.
    static constexpr uint8_t kPrimaryKey = 0x01;
    // Not the bit of the same name in ClassFieldInfo: kTransient is 0x02 here and 0x004 there.
    // Both sets are plain integers, so mixing them up compiles and tests another property:
    // ClassFieldInfo::kTransient on a table reads kUniqueReference.
    static constexpr uint8_t kTransient = 0x02;
    static constexpr uint8_t kUniqueReference = 0x04;
    static constexpr uint8_t kVariableSize = 0x08;
    static constexpr uint8_t kUnionFields = 0x10;

    ObjectFields();
    ~ObjectFields() override;

    // A table read from an archive holds field descriptors only; any other
    // entry makes the archive damaged (EArchive).
    void serialize(Archive& ar) override;

    void setNamespace(const String& name);
    void setObjectClass(IClass* cls);
    IClass* getObjectClass();

    // Builders: each appends one field and answers it (the table holds it).
    ClassFieldInfo* addByte(const String& name, int32_t offset);
    ClassFieldInfo* addTiny(const String& name, int32_t offset);
    ClassFieldInfo* addAsciiChar(const String& name, int32_t offset);
    ClassFieldInfo* addWord(const String& name, int32_t offset);
    ClassFieldInfo* addShort(const String& name, int32_t offset);
    ClassFieldInfo* addChar(const String& name, int32_t offset);
    ClassFieldInfo* addDword(const String& name, int32_t offset);
    ClassFieldInfo* addInteger(const String& name, int32_t offset);
    ClassFieldInfo* addLong(const String& name, int32_t offset);
    ClassFieldInfo* addFloat(const String& name, int32_t offset);
    ClassFieldInfo* addDouble(const String& name, int32_t offset);
    ClassFieldInfo* addBoolean(const String& name, int32_t offset);
    ClassFieldInfo* addDate(const String& name, int32_t offset);
    ClassFieldInfo* addString(const String& name, int32_t length, int32_t offset);
    ClassFieldInfo* addDecimal(const String& name, int32_t precision, int32_t scale, int32_t offset);
    ClassFieldInfo* addNumeric(const String& name, int32_t precision, int32_t scale, int32_t offset);
    ClassFieldInfo* addTime(const String& name, int32_t precision, int32_t offset);
    ClassFieldInfo* addTimestamp(const String& name, int32_t precision, int32_t offset);
    ClassFieldInfo* addObject(const String& name, const String& className, int32_t offset);
    ClassFieldInfo* addObject(const String& name, IClass* cls, int32_t offset);
    ClassFieldInfo* addVector(const String& name, const String& elementClass, int32_t offset);
    ClassFieldInfo* addList(const String& name, const String& elementClass, int32_t offset);
    ClassFieldInfo* addInterface(const String& name, const String& interfaceName, int32_t offset);
    ClassFieldInfo* addBinary(const String& name, const String& typeName, int32_t size, int32_t offset);
    ClassFieldInfo* addRecord(const String& name, ObjectFields* record, int32_t offset);
    ClassFieldInfo* addArray(const String& name, const String& elementType, int32_t count, int32_t offset);
    ClassFieldInfo* addArray(const String& name, ObjectFields* element, int32_t count, int32_t offset);
    ClassFieldInfo* addPointer(const String& name, const String& elementType, int32_t pointerCount, int32_t offset);
    ClassFieldInfo* addPointer(const String& name, ObjectFields* element, int32_t pointerCount, int32_t offset);
    ClassFieldInfo* addField(const String& name, TypeBase* type, int32_t offset);
    ClassFieldInfo* addField(ClassFieldInfo* field);
    // Copies of the base record's fields, placed after this table's last field.
    void addAllFields(ObjectFields* base);

    // Modifiers: an empty name means the last field added; an unknown name
    // changes nothing.
    void addPrimaryKey(const String& name);
    void addIndex(const String& name, unsigned char ascending);
    void setDescending(const String& name);
    void setNotNull(const String& name);
    void setUnique(const String& name);
    void setTransient(const String& name);
    void setSerializable(const String& name, unsigned char on);
    void setUniqueReference(const String& name);
    // Meant for pointers held without a count. Type.cpp sets it on TypeObject::m_ns and
    // TypeRecord::m_def, which their classes never release.
    void setWeakReference(const String& name);
    void setParent(const String& name);
    void setEnum(const String& name, Enum* e);
    void setEnum(const String& name, const String& enumName);
    // The argument type picks the overload. int literals and uint16_t values land here, the latter
    // by promotion; float goes to the double version. int64_t and uint32_t convert equally well to
    // several overloads, so such a call is ambiguous and does not compile without a cast.
    void setRange(const String& name, int32_t min, int32_t max);
    void setRange(const String& name, int16_t min, int16_t max);
    void setRange(const String& name, unsigned char min, unsigned char max);
    void setRange(const String& name, double min, double max);

    // Look-ups.
    int getFieldCount() const { return m_fields.size(); }
    ClassFieldInfo* getField(int index) const;
    String getFieldName(int index) const;
    int32_t getFieldOffset(int index) const;
    TypeBase* getFieldType(int index) const;
    // On a non-const table a literal 0 would name the look-ups by name too.
    ClassFieldInfo* getField(int index) { return std::as_const(*this).getField(index); }
    TypeBase* getFieldType(int index) { return std::as_const(*this).getFieldType(index); }
    ClassFieldInfo* getField(const String& name);
    TypeBase* getFieldType(const String& name);
    int findFieldIndex(const String& name) const;
    ClassFieldInfo* getPrimaryKey() const;
    Enum* getEnum(const String& fieldName) const;
    ClassFieldInfo* getFieldDefaultToLast(const String& name);
    TypeBase* getFieldTypeDefaultToLast(const String& name);
    void mapNames();
    void clear();

    // Finishing.
    void compact();
    void registerTypeRecord();
    void packFields(unsigned char packing);

    // Takes the table flags above. The parameter is eight bits wide, so a field flag such as
    // ClassFieldInfo::kUniqueReference (0x100) would be cut to 0 and always answer false.
    bool hasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }

    String m_name;
    Namespace* m_ns;                // not owned
    ObjectGroup m_fields;           // of ClassFieldInfo
    HashTableString* m_enums;       // field name to Enum, held; owned, made on first use
    uint8_t m_packing;
    uint8_t m_flags;
    HashTableString* m_fieldNames;  // field name to ClassFieldInfo; owned
    IClass* m_runtimeClass;         // not owned
    // TypeRecord::setDefinition copies this value at the moment a type is given the table, so a
    // size that changes afterwards does not reach that type.
    int32_t m_size;                 // -1: variable

private:
    ClassFieldInfo* appendNew(const String& name, TypeBase* type, int32_t offset);
    ClassFieldInfo* appendShared(const String& name, const char* typeName, int32_t offset);
    TypeBase* resolveElementType(const String& name);
    void discardNameIndex();
};

// The match is exact: SmartObject<T> itself is recognized by the specialization, while a class
// derived from it, or a const-qualified one, falls back to this template and counts as no smart
// pointer.
template <class T>
struct IsSmartObject : std::false_type {};
template <class T>
struct IsSmartObject<SmartObject<T>> : std::true_type {};

// Which member types each builder takes.
namespace field_kinds {
template <class... T>
struct OneOf {
    // is_same allows no conversions: OneOf<int8_t, char> takes signed char and plain char but
    // refuses unsigned char, although the three have the same size. That strictness lets a wrong
    // builder fail at compile time instead of reading a member with the wrong methods.
    template <class M>
    static constexpr bool accepts = (std::is_same_v<M, T> || ...);
};
// A word holding an object: a pointer, a smart pointer or a group.
struct ObjectSlot {
    // Any raw pointer passes, whatever it points to, so the check shows that the member has the
    // form of an object slot, not that it refers to the class named in the builder call.
    // ObjectGroup must match exactly; a class derived from it is refused.
    template <class M>
    static constexpr bool accepts = std::is_pointer_v<M> || IsSmartObject<M>::value || std::is_same_v<M, ObjectGroup>;
};
// Stricter than ObjectSlot: smart pointers and groups are refused. addInterface uses it.
struct Pointer {
    template <class M>
    static constexpr bool accepts = std::is_pointer_v<M>;
};
// Switches the member check off. The builders using it get their layout from a type name, a table,
// a count or a size, and nothing here compares those with the member, so the caller has to keep
// them in step.
struct Any {
    template <class M>
    static constexpr bool accepts = true;
};
}  // namespace field_kinds

// Declares the fields of a class X by its members, checking each member's
// C++ type against the builder, or those of a record (X = void) by byte
// offsets. Modifiers apply to the field added last.
//     FieldTable<Foo>(table).addString("m_strName", &Foo::m_strName).setTransient();
//     FieldTable<>(record).addDword("magic", 0).addWord("minor_version", 4);
template <class X = void>
class FieldTable {
    // The kinds handed to at. Where more than one C++ type fits a builder, the kind lists them:
    // bool and uint8_t for addBoolean, char16_t and uint16_t for addChar.
    template <class T>
    using Is = field_kinds::OneOf<T>;
    using Char8 = field_kinds::OneOf<int8_t, char>;
    using Bool = field_kinds::OneOf<bool, uint8_t>;
    using Char16 = field_kinds::OneOf<char16_t, uint16_t>;
    using ObjectSlot = field_kinds::ObjectSlot;
    using Any = field_kinds::Any;

public:
    // Borrows the table and takes no reference. The wrapper is usually a temporary that lives for
    // one chain of calls, and the table must outlast it.
    explicit FieldTable(ObjectFields* table) : m_pTable(table) {}
    ObjectFields* get() const { return m_pTable; }

    // The pattern of the builders: W is deduced as a member pointer or as an integer, at checks it
    // and turns it into a byte offset, the table appends the field, and put hands back the wrapper
    // for the next call. The Kind named here must stay in step with the type the builder stands
    // for.
    template <class W> FieldTable& addByte(const char* n, W w) { return put(m_pTable->addByte(n, at<Is<uint8_t>>(w))); }
    template <class W> FieldTable& addTiny(const char* n, W w) { return put(m_pTable->addTiny(n, at<Char8>(w))); }
    template <class W> FieldTable& addAsciiChar(const char* n, W w) { return put(m_pTable->addAsciiChar(n, at<Char8>(w))); }
    template <class W> FieldTable& addWord(const char* n, W w) { return put(m_pTable->addWord(n, at<Is<uint16_t>>(w))); }
    template <class W> FieldTable& addShort(const char* n, W w) { return put(m_pTable->addShort(n, at<Is<int16_t>>(w))); }
    template <class W> FieldTable& addChar(const char* n, W w) { return put(m_pTable->addChar(n, at<Char16>(w))); }
    template <class W> FieldTable& addDword(const char* n, W w) { return put(m_pTable->addDword(n, at<Is<uint32_t>>(w))); }
    template <class W> FieldTable& addInteger(const char* n, W w) { return put(m_pTable->addInteger(n, at<Is<int32_t>>(w))); }
    template <class W> FieldTable& addLong(const char* n, W w) { return put(m_pTable->addLong(n, at<Is<int64_t>>(w))); }
    template <class W> FieldTable& addFloat(const char* n, W w) { return put(m_pTable->addFloat(n, at<Is<float>>(w))); }
    template <class W> FieldTable& addDouble(const char* n, W w) { return put(m_pTable->addDouble(n, at<Is<double>>(w))); }
    template <class W> FieldTable& addBoolean(const char* n, W w) { return put(m_pTable->addBoolean(n, at<Bool>(w))); }
    template <class W> FieldTable& addDate(const char* n, W w) { return put(m_pTable->addDate(n, at<ObjectSlot>(w))); }
    // Passes a length of 0. For records, mind the number of arguments: addString("s", 16) puts the
    // field at offset 16, while addString("s", 16, 4) gives it length 16 at offset 4.
    template <class W> FieldTable& addString(const char* n, W w) { return addString(n, 0, w); }
    template <class W> FieldTable& addString(const char* n, int32_t length, W w) {
        return put(m_pTable->addString(n, length, at<Is<String>>(w)));
    }
    // Decimal and numeric values are kept as text, hence a String member; precision and scale go
    // into the type and do not change the slot.
    template <class W> FieldTable& addDecimal(const char* n, int32_t precision, int32_t scale, W w) {
        return put(m_pTable->addDecimal(n, precision, scale, at<Is<String>>(w)));
    }
    template <class W> FieldTable& addNumeric(const char* n, int32_t precision, int32_t scale, W w) {
        return put(m_pTable->addNumeric(n, precision, scale, at<Is<String>>(w)));
    }
    template <class W> FieldTable& addTime(const char* n, int32_t precision, W w) {
        return put(m_pTable->addTime(n, precision, at<ObjectSlot>(w)));
    }
    template <class W> FieldTable& addTimestamp(const char* n, int32_t precision, W w) {
        return put(m_pTable->addTimestamp(n, precision, at<ObjectSlot>(w)));
    }
    template <class W> FieldTable& addObject(const char* n, const char* className, W w) {
        return put(m_pTable->addObject(n, String(className), at<ObjectSlot>(w)));
    }
    template <class W> FieldTable& addVector(const char* n, const char* elementClass, W w) {
        return put(m_pTable->addVector(n, String(elementClass), at<ObjectSlot>(w)));
    }
    template <class W> FieldTable& addList(const char* n, const char* elementClass, W w) {
        return put(m_pTable->addList(n, String(elementClass), at<ObjectSlot>(w)));
    }
    // The member must be a raw pointer, as with TypeBase::m_methods; a SmartObject member does not
    // compile here and needs addObject.
    template <class W> FieldTable& addInterface(const char* n, const char* interfaceName, W w) {
        return put(m_pTable->addInterface(n, String(interfaceName), at<field_kinds::Pointer>(w)));
    }
    template <class W> FieldTable& addBinary(const char* n, const char* typeName, int32_t size, W w) {
        return put(m_pTable->addBinary(n, String(typeName), size, at<Any>(w)));
    }
    template <class W> FieldTable& addRecord(const char* n, ObjectFields* record, W w) {
        return put(m_pTable->addRecord(n, record, at<Any>(w)));
    }
    template <class W> FieldTable& addArray(const char* n, const char* elementType, int32_t count, W w) {
        return put(m_pTable->addArray(n, String(elementType), count, at<Any>(w)));
    }
    template <class W> FieldTable& addArray(const char* n, ObjectFields* element, int32_t count, W w) {
        return put(m_pTable->addArray(n, element, count, at<Any>(w)));
    }
    template <class W> FieldTable& addPointer(const char* n, const char* elementType, int32_t pointerCount, W w) {
        return put(m_pTable->addPointer(n, String(elementType), pointerCount, at<Any>(w)));
    }
    template <class W> FieldTable& addPointer(const char* n, ObjectFields* element, int32_t pointerCount, W w) {
        return put(m_pTable->addPointer(n, element, pointerCount, at<Any>(w)));
    }
    template <class W> FieldTable& addField(const char* n, TypeBase* type, W w) {
        return put(m_pTable->addField(n, type, at<Any>(w)));
    }

    // From here on, the empty String stands for the last field added, so a modifier belongs right
    // behind its builder: in addWord("a", 0).addWord("b", 2).setUnique() only b is marked.
    FieldTable& addPrimaryKey() { m_pTable->addPrimaryKey(String()); return *this; }
    FieldTable& addIndex(bool ascending) { m_pTable->addIndex(String(), ascending); return *this; }
    FieldTable& setDescending() { m_pTable->setDescending(String()); return *this; }
    FieldTable& setNotNull() { m_pTable->setNotNull(String()); return *this; }
    FieldTable& setUnique() { m_pTable->setUnique(String()); return *this; }
    FieldTable& setTransient() { m_pTable->setTransient(String()); return *this; }
    FieldTable& setSerializable(bool on) { m_pTable->setSerializable(String(), on); return *this; }
    FieldTable& setUniqueReference() { m_pTable->setUniqueReference(String()); return *this; }
    FieldTable& setWeakReference() { m_pTable->setWeakReference(String()); return *this; }
    FieldTable& setParent() { m_pTable->setParent(String()); return *this; }
    FieldTable& setEnum(Enum* e) { m_pTable->setEnum(String(), e); return *this; }
    FieldTable& setEnum(const char* enumName) { m_pTable->setEnum(String(), String(enumName)); return *this; }
    // Both bounds must deduce to the same T, so setRange(0, 1.5) does not compile. T then chooses
    // among the table's four overloads.
    template <class T>
    FieldTable& setRange(T min, T max) { m_pTable->setRange(String(), min, max); return *this; }

private:
    // The field may be ignored here because the table already holds it; the method exists to turn
    // each builder call into a link of the chain.
    FieldTable& put(ClassFieldInfo*) { return *this; }

    // Taken for integer arguments. Kind is unused, so nothing is checked, and a class table
    // accepts a plain offset here too. An offset of -1 passes through and means right after the
    // previous field.
    template <class Kind>
    static int32_t at(int32_t offset) {
        return offset;
    }
    // Y is deduced apart from X because the address of an inherited member names the base class:
    // &TypeObject::m_name is a String TypeBase::*. With X in the signature, deduction would
    // conflict for inherited members.
    template <class Kind, class M, class Y>
    static int32_t at(M Y::*member) {
        static_assert(!std::is_void_v<X>, "a record's fields are placed by byte offsets");
        static_assert(Kind::template accepts<M>, "the builder does not match the member's type");
        // Converts the pointer from base Y to X, so that the offset counts from the start of X
        // even if Y is not its first base. A member of an unrelated class fails to compile at this
        // line.
        M X::*own = member;
        return memberOffset(own);
    }

    ObjectFields* m_pTable;
};
