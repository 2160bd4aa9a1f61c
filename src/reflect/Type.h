// Type descriptors: what one value is (name, type id, size, method set and,
// for some kinds, a range, a length, a class, an element type or a record
// definition). One shared object stands for each basic type name, and equal
// descriptors in field tables are interned, so they compare by identity.
#pragma once

#include "reflect/DataObject.h"
#include "reflect/TypeMethods.h"

class HashTableString;
class Vector;
class Namespace;

class LARKOBJ_API TypeBase : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TypeBase)
public:
    static constexpr uint32_t kVariableSize = 0xFFFFFFFFu;

    ~TypeBase() override;

    String toString() const override { return m_name; }

    // The shared type of a name, made on first request from the type class
    // of that name; with makePlaceholder an unknown name gets a zero-size
    // binary type of its own. Null for an unknown name otherwise.
    static SmartObject<TypeBase> getBasicType(const String& name, unsigned char makePlaceholder = false);
    static void addType(const String& name, TypeBase* type);
    static SmartObject<TypeBase> create(const String& name);
    static SmartObject<TypeBase> create(int id);
    static IClass* getTypeClass(const String& name);
    static IClass* getTypeClass(int id);
    // Enters a further type class under a name at the next id; answers the id.
    static int registerType(IClass* cls, const String& name);

    // A new descriptor of the same class with every field copied.
    SmartObject<TypeBase> clone() const;

    bool isVariableSize() const { return m_size == kVariableSize; }
    void setMethods(ITypeMethods* methods);

    String m_name;
    int32_t m_id;
    uint32_t m_size;            // kVariableSize: variable or unknown
    ITypeMethods* m_methods;    // one reference held; null when the library does not handle the values

    static HashTableString* s_basicTypes;   // name to shared type, owned values
    static HashTableString* s_typeClasses;  // name to IClass
    static Vector* s_typeClassIds;          // IClass by id

    // Releases the shared types and the look-up tables.
    static void releaseTables();

protected:
    TypeBase();
    void init(const String& name, int32_t id, uint32_t size, ITypeMethods* methods);
};

// Whether a type record is of the type class or one derived from it; a
// null type is of none.
inline bool isTypeOf(ClassHelper& cls, const TypeBase* type) { return cls.isKindOf(static_cast<const Object*>(type)); }

class LARKOBJ_API TypeBasic : public TypeBase {
    LARK_DECLARE_CLASS(TypeBasic)
public:
    TypeBasic() {}
};

class LARKOBJ_API TypeNumber : public TypeBasic {
    LARK_DECLARE_CLASS(TypeNumber)
public:
    TypeNumber() {}
};

// The number types: each holds the range of its values at its own width,
// as its first own fields.
template <class T>
class TypeRange : public TypeNumber {
public:
    T m_min;
    T m_max;

protected:
    TypeRange(T min, T max) : m_min(min), m_max(max) {}
};

class LARKOBJ_API TypeByte : public TypeRange<uint8_t> {
    LARK_DECLARE_DATA_OBJECT(TypeByte)
public:
    TypeByte();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeWord : public TypeRange<uint16_t> {
    LARK_DECLARE_DATA_OBJECT(TypeWord)
public:
    TypeWord();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeDword : public TypeRange<uint32_t> {
    LARK_DECLARE_DATA_OBJECT(TypeDword)
public:
    TypeDword();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeTiny : public TypeRange<int8_t> {
    LARK_DECLARE_DATA_OBJECT(TypeTiny)
public:
    TypeTiny();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeShort : public TypeRange<int16_t> {
    LARK_DECLARE_DATA_OBJECT(TypeShort)
public:
    TypeShort();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeInteger : public TypeRange<int32_t> {
    LARK_DECLARE_DATA_OBJECT(TypeInteger)
public:
    TypeInteger();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeLong : public TypeRange<int64_t> {
    LARK_DECLARE_DATA_OBJECT(TypeLong)
public:
    TypeLong();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeFloat : public TypeRange<float> {
    LARK_DECLARE_DATA_OBJECT(TypeFloat)
public:
    TypeFloat();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeDouble : public TypeRange<double> {
    LARK_DECLARE_DATA_OBJECT(TypeDouble)
public:
    TypeDouble();
    static String s_name;
    static ITypeMethods* methods();
};

// An 8-bit character: "char" by name everywhere a type is found by name.
class LARKOBJ_API TypeAsciiChar : public TypeTiny {
    LARK_DECLARE_CLASS(TypeAsciiChar)
public:
    TypeAsciiChar();
    static String s_name;
    static ITypeMethods* methods();
};

// A 16-bit character.
class LARKOBJ_API TypeChar : public TypeShort {
    LARK_DECLARE_CLASS(TypeChar)
public:
    TypeChar();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeBoolean : public TypeBasic {
    LARK_DECLARE_CLASS(TypeBoolean)
public:
    TypeBoolean();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeVoid : public TypeBasic {
    LARK_DECLARE_CLASS(TypeVoid)
public:
    TypeVoid();
    static String s_name;
    static ITypeMethods* methods();
};

// A decimal number kept as text.
class LARKOBJ_API TypeNumeric : public TypeBase {
    LARK_DECLARE_DATA_OBJECT(TypeNumeric)
public:
    TypeNumeric();
    static String s_name;
    static ITypeMethods* methods();
    int32_t m_precision;
    int32_t m_scale;
};

class LARKOBJ_API TypeDecimal : public TypeNumeric {
    LARK_DECLARE_CLASS(TypeDecimal)
public:
    TypeDecimal();
    static String s_name;
};

// A String, or a text of m_length bytes in a record.
class LARKOBJ_API TypeString : public TypeBasic {
    LARK_DECLARE_DATA_OBJECT(TypeString)
public:
    TypeString();
    static String s_name;
    static ITypeMethods* methods();
    int32_t m_length;
};

// A reference to a Date object.
class LARKOBJ_API TypeDate : public TypeBasic {
    LARK_DECLARE_DATA_OBJECT(TypeDate)
public:
    TypeDate();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeTime : public TypeBasic {
    LARK_DECLARE_DATA_OBJECT(TypeTime)
public:
    TypeTime();
    static String s_name;
    static ITypeMethods* methods();
    int32_t m_precision;
};

class LARKOBJ_API TypeTimestamp : public TypeTime {
    LARK_DECLARE_DATA_OBJECT(TypeTimestamp)
public:
    TypeTimestamp();
    static String s_name;
};

// A pointer-sized reference, owning (strong) or not.
class LARKOBJ_API TypeReference : public TypeBase {
    LARK_DECLARE_DATA_OBJECT(TypeReference)
public:
    TypeReference();
    static String s_name;
    static ITypeMethods* methods();
    bool m_strong;
};

// A reference to an object of a class, named by m_name.
class LARKOBJ_API TypeObject : public TypeReference {
    LARK_DECLARE_DATA_OBJECT(TypeObject)
public:
    // A loaded namespace that is no namespace is refused.
    void serialize(Archive& ar) override;
    TypeObject();
    ~TypeObject() override;
    static String s_name;
    static ITypeMethods* methods();

    // Binds to the registered class of that name, if any.
    void setClassName(const String& name);
    void setDefinition(IClass* cls);
    bool isObject() const;

    IClass* m_rt;       // one reference held
    Namespace* m_ns;    // not owned; compared by identity
};

class LARKOBJ_API TypeInterface : public TypeReference {
    LARK_DECLARE_DATA_OBJECT(TypeInterface)
public:
    TypeInterface();
    static String s_name;
    static ITypeMethods* methods();
    void setInterfaceName(const String& name) { m_name = name; }
};

class LARKOBJ_API TypeCollection : public TypeObject {
    LARK_DECLARE_DATA_OBJECT(TypeCollection)
public:
    TypeCollection();
    String m_elementName;
};

class LARKOBJ_API TypeVector : public TypeCollection {
    LARK_DECLARE_CLASS(TypeVector)
public:
    TypeVector();
    static String s_name;
    static ITypeMethods* methods();
};

class LARKOBJ_API TypeList : public TypeCollection {
    LARK_DECLARE_CLASS(TypeList)
public:
    TypeList();
    static String s_name;
    static ITypeMethods* methods();
};

// Bytes of a named kind the library does not interpret.
class LARKOBJ_API TypeBinary : public TypeBasic {
    LARK_DECLARE_DATA_OBJECT(TypeBinary)
public:
    TypeBinary();
    static String s_name;
    static ITypeMethods* methods();
    // The name and the byte count: a 16-byte "GUID" field must never be
    // shared with a zero-size placeholder of that name.
    bool equals(const Object* other) const override;
    void setClass(const String& name, uint32_t size) {
        m_name = name;
        m_size = size;
    }
};

// A record described by a field table, which the type does not own.
class LARKOBJ_API TypeRecord : public TypeBase {
    LARK_DECLARE_DATA_OBJECT(TypeRecord)
public:
    // A loaded definition that is no field table is refused.
    void serialize(Archive& ar) override;
    TypeRecord();
    static String s_name;
    static ITypeMethods* methods();
    String toString() const override;
    void setDefinition(ObjectFields* def);
    ObjectFields* m_def;  // not owned; compared by identity
};

// Types built over another: pointers and arrays.
class LARKOBJ_API TypeIndirect : public TypeBase {
    LARK_DECLARE_DATA_OBJECT(TypeIndirect)
public:
    // A loaded base type that is no type is refused.
    void serialize(Archive& ar) override;
    TypeIndirect();
    ~TypeIndirect() override;
    static String s_name;
    static ITypeMethods* methods();
    void setBaseType(TypeBase* type);
    String baseText() const;
    TypeBase* m_baseType;  // one reference held
};

class LARKOBJ_API TypePointer : public TypeIndirect {
    LARK_DECLARE_DATA_OBJECT(TypePointer)
public:
    TypePointer();
    static String s_name;
    static ITypeMethods* methods();
    String toString() const override;
    int32_t m_pointerCount;
};

class LARKOBJ_API TypeArray : public TypeIndirect {
    LARK_DECLARE_DATA_OBJECT(TypeArray)
public:
    TypeArray();
    static String s_name;
    static ITypeMethods* methods();
    String toString() const override;
    int32_t m_arraySize;

protected:
    // "[n]", or "[]" for 0.
    static String dimension(int32_t n);
};

class LARKOBJ_API TypeMatrix : public TypeArray {
    LARK_DECLARE_DATA_OBJECT(TypeMatrix)
public:
    TypeMatrix();
    static String s_name;
    static ITypeMethods* methods();
    String toString() const override;
    int32_t m_secondDim;
};

class LARKOBJ_API TypeCube : public TypeMatrix {
    LARK_DECLARE_DATA_OBJECT(TypeCube)
public:
    TypeCube();
    static String s_name;
    static ITypeMethods* methods();
    String toString() const override;
    int32_t m_thirdDim;
};

// Registers the type classes with their field tables in their fixed order;
// the exit list detaches and releases them with the shared types.
LARKOBJ_API void registerTypeClasses();
LARKOBJ_API void deregisterTypeClasses();
