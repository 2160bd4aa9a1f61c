/*
 * Implements the type descriptors that table fields point to: a name, an id, a size and optional
 * methods, to which subclasses add parameters such as a range, a precision or a base type.
 * Constructors run from base to derived, and the last init call decides the identity. Shared
 * tables lead from names and ids to classes, and from names to instances that getBasicType hands
 * out repeatedly. The class tables are built on first use and extended by registerType.
 * registerTypeClasses must enter base classes first; deregisterTypeClasses ends by dropping the
 * tables.
 */
#include "reflect/Type.h"

#include "archive/Archive.h"
#include "archive/LoadedKinds.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "util/HashTable.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// TypeBase

LARK_IMPLEMENT_ABSTRACT_DATA_OBJECT(TypeBase, DataObject)

HashTableString* TypeBase::s_basicTypes = nullptr;
// From type name to IClass. Reach it through typeClasses(), which builds it when it is null.
HashTableString* TypeBase::s_typeClasses = nullptr;
// The position in this vector is the type id, so entries may be appended but not moved or removed.
Vector* TypeBase::s_typeClassIds = nullptr;

// Leaves a descriptor without identity: empty name, id 0, no methods. Subclasses that never call
// init, such as TypeIndirect and those built on it, keep these values.
TypeBase::TypeBase() : m_id(0), m_size(0), m_methods(nullptr) {}

TypeBase::~TypeBase() {
    if (m_methods) m_methods->Release();
}

// May run several times on one object. For a TypeVector, TypeReference first sets id 0, then
// TypeObject sets 20, then TypeVector sets 22. Every subclass constructor that wants its own
// identity must therefore call init itself, or it keeps its base's.
void TypeBase::init(const String& name, int32_t id, uint32_t size, ITypeMethods* methods) {
    m_name = name;
    m_id = id;
    m_size = size;
    setMethods(methods);
}

// The destructor releases m_methods, so the field must hold a counted reference; passing null is
// allowed and is what types without methods do.
void TypeBase::setMethods(ITypeMethods* methods) { holdReference(m_methods, methods); }

// Identity and size are the class's; only the subclasses' own fields make
// two descriptors differ.
void TypeBase::getFields(ObjectFields* table) {
    // The three transient fields are skipped by equals and copy. clone still gets them right for
    // built-in identities, because the new object's constructor sets them again through init.
    FieldTable<TypeBase>(table)
        .addString("m_name", &TypeBase::m_name).setTransient()
        .addInteger("m_id", &TypeBase::m_id).setTransient()
        .addDword("m_size", &TypeBase::m_size).setTransient()
        .addInterface("m_methods", "ITypeMethods", &TypeBase::m_methods);
}

SmartObject<TypeBase> TypeBase::clone() const {
    // Creation goes by the runtime class, so cloning through a TypeBase pointer still yields the
    // subclass, into which copy then brings the field values. When nothing could be created, the
    // result is empty and the caller has to test it.
    void* storage = getClass()->createObject();
    if (!storage) return SmartObject<TypeBase>();
    SmartObject<TypeBase> result = SmartObject<TypeBase>::adopt(static_cast<TypeBase*>(static_cast<Object*>(storage)));
    copy(result);
    return result;
}

// ---------------------------------------------------------------------------
// The type tables

namespace {

// The basic type classes by name; "char" ends as TypeAsciiChar.
void fillTypeClasses(HashTableString* table);

// Built on first use, and built again on the first use after releaseTables. The rebuilt table has
// the basic types but not the names added by registerType, which would have to be registered
// again.
HashTableString* typeClasses() {
    if (!TypeBase::s_typeClasses) {
        TypeBase::s_typeClasses = new HashTableString;
        fillTypeClasses(TypeBase::s_typeClasses);
    }
    return TypeBase::s_typeClasses;
}

// The order of the array below is the id assignment and must agree with the ids passed to init:
// TypeByte stands at 1, TypeString at 16, TypeBinary at 24. Record, array and pointer stand at 25
// to 27, though their descriptors carry id 0, so those three cannot be found again from their own
// m_id. Entry 0 is null, which makes id 0 mean no class.
Vector* typeClassIds() {
    if (!TypeBase::s_typeClassIds) {
        static ClassHelper* const classes[] = {
            nullptr,
            &TypeByte::s_class,
            &TypeWord::s_class,
            &TypeDword::s_class,
            &TypeTiny::s_class,
            &TypeShort::s_class,
            &TypeInteger::s_class,
            &TypeLong::s_class,
            &TypeAsciiChar::s_class,
            &TypeChar::s_class,
            &TypeBoolean::s_class,
            &TypeVoid::s_class,
            &TypeFloat::s_class,
            &TypeDouble::s_class,
            &TypeNumeric::s_class,
            &TypeDecimal::s_class,
            &TypeString::s_class,
            &TypeDate::s_class,
            &TypeTime::s_class,
            &TypeTimestamp::s_class,
            &TypeObject::s_class,
            &TypeInterface::s_class,
            &TypeVector::s_class,
            &TypeList::s_class,
            &TypeBinary::s_class,
            &TypeRecord::s_class,
            &TypeArray::s_class,
            &TypePointer::s_class,
        };
        Vector* ids = new Vector;
        // Room for the null entry and the 27 classes; keep it in step with the array.
        ids->ensureCapacity(28);
        // The cast settles on the IClass base, the same type getTypeClass casts back to.
        for (ClassHelper* cls : classes) ids->add(static_cast<IClass*>(cls));
        TypeBase::s_typeClassIds = ids;
    }
    return TypeBase::s_typeClassIds;
}

// Covers the types that a bare name describes fully. Object, Interface, Vector, List, Binary,
// Record, Array and Pointer are absent, so without a registerType call they are created by id or
// directly. The order matters for one pair: TypeTiny and TypeAsciiChar are both named "char", and
// the later put replaces the earlier, so create("char") gives id 8 and not 4.
void fillTypeClasses(HashTableString* table) {
    const struct {
        const String& name;
        ClassHelper& cls;
    } basics[] = {
        {TypeString::s_name, TypeString::s_class},       {TypeBoolean::s_name, TypeBoolean::s_class},
        {TypeVoid::s_name, TypeVoid::s_class},           {TypeInteger::s_name, TypeInteger::s_class},
        {TypeShort::s_name, TypeShort::s_class},         {TypeTiny::s_name, TypeTiny::s_class},
        {TypeLong::s_name, TypeLong::s_class},           {TypeByte::s_name, TypeByte::s_class},
        {TypeWord::s_name, TypeWord::s_class},           {TypeDword::s_name, TypeDword::s_class},
        {TypeAsciiChar::s_name, TypeAsciiChar::s_class}, {TypeChar::s_name, TypeChar::s_class},
        {TypeFloat::s_name, TypeFloat::s_class},         {TypeDouble::s_name, TypeDouble::s_class},
        {TypeDecimal::s_name, TypeDecimal::s_class},     {TypeNumeric::s_name, TypeNumeric::s_class},
        {TypeDate::s_name, TypeDate::s_class},           {TypeTime::s_name, TypeTime::s_class},
        {TypeTimestamp::s_name, TypeTimestamp::s_class},
    };
    for (const auto& basic : basics) table->put(basic.name, static_cast<IClass*>(&basic.cls));
}

// The common end of both create methods. A null class, which is how an unknown name or id arrives,
// gives an empty result rather than an error.
SmartObject<TypeBase> createOfClass(IClass* cls) {
    if (!cls) return SmartObject<TypeBase>();
    void* storage = cls->createObject();
    if (!storage) return SmartObject<TypeBase>();
    return SmartObject<TypeBase>::adopt(static_cast<TypeBase*>(static_cast<Object*>(storage)));
}

}  // namespace

// Answers a shared descriptor, so a change made to it shows in every field that uses it; use
// create or clone for one with its own parameters. Suppose "FOO" is unknown: with makePlaceholder
// 0 the result is empty and nothing is stored. With 1, a TypeBinary of that name and size 0 is
// stored, and from then on a call with 0 finds it too.
SmartObject<TypeBase> TypeBase::getBasicType(const String& name, unsigned char makePlaceholder) {
    if (s_basicTypes)
        if (TypeBase* shared = static_cast<TypeBase*>(s_basicTypes->get(name))) return SmartObject<TypeBase>(shared);
    SmartObject<TypeBase> type = create(name);
    if (!type && makePlaceholder) {
        TypeBinary* binary = new TypeBinary;
        // The class tables did not know the name, so the placeholder keeps it and takes 0 as its
        // size.
        binary->setClass(name, 0);
        type = SmartObject<TypeBase>::adopt(binary);
    }
    // An empty result is not stored, so a name that fails now can still succeed after a later
    // registerType.
    if (type) addType(name, type);
    return type;
}

// Entering a name again replaces the shared descriptor for later look-ups. Fields that already
// hold the old one, perhaps a placeholder, keep it.
void TypeBase::addType(const String& name, TypeBase* type) {
    if (!s_basicTypes) {
        s_basicTypes = new HashTableString;
        s_basicTypes->setType(0);
    }
    s_basicTypes->put(name, type);
    // Every struct or class name a parsed header uses becomes a placeholder
    // here: more buckets as the names outnumber them keep the chains short
    // (fourfold, so the relinking stays linear overall).
    uint32_t buckets = s_basicTypes->getHashTableSize();
    // The test runs after the put. With 100 buckets, the 201st name is the first to exceed 2 *
    // 100, and the table grows to 401; the next growth then waits until there are more than 802
    // names.
    if (static_cast<uint32_t>(s_basicTypes->size()) > 2 * buckets) s_basicTypes->setHashSize(buckets * 4 + 1);
}

// Makes a new descriptor on each call, unlike getBasicType, so the caller may change it freely.
SmartObject<TypeBase> TypeBase::create(const String& name) { return createOfClass(getTypeClass(name)); }
SmartObject<TypeBase> TypeBase::create(int id) { return createOfClass(getTypeClass(id)); }

IClass* TypeBase::getTypeClass(const String& name) { return static_cast<IClass*>(typeClasses()->get(name)); }

IClass* TypeBase::getTypeClass(int id) {
    Vector* ids = typeClassIds();
    // Ids can come from outside the tables, so both ends are checked. Id 0 passes the check and
    // yields the null entry.
    if (id < 0 || id >= ids->size()) return nullptr;
    return static_cast<IClass*>(ids->get(id));
}

// Gives the class the next free id. Because typeClassIds() fills in the built-in classes first,
// the first registration gets 28. Ids thus depend on the order of registration. An instance
// already shared under the same name is not replaced: getBasicType keeps answering it.
int TypeBase::registerType(IClass* cls, const String& name) {
    typeClasses()->put(name, cls);
    Vector* ids = typeClassIds();
    ids->add(cls);
    return ids->size() - 1;
}

void TypeBase::releaseTables() {
    if (s_basicTypes) s_basicTypes->Release();
    if (s_typeClasses) s_typeClasses->Release();
    if (s_typeClassIds) s_typeClassIds->Release();
    // The null values matter as much as the releases: the builders test for null, and would
    // otherwise go on using a released table.
    s_basicTypes = nullptr;
    s_typeClasses = nullptr;
    s_typeClassIds = nullptr;
}

// ---------------------------------------------------------------------------
// Basic and number types

LARK_IMPLEMENT_CLASS(TypeBasic, TypeBase)
LARK_IMPLEMENT_CLASS(TypeNumber, TypeBasic)

LARK_IMPLEMENT_DATA_OBJECT(TypeByte, TypeNumber)
String TypeByte::s_name("byte");
ITypeMethods* TypeByte::methods() { return getByteMethods(); }
// The pattern of the number types: the full range of the value type as the starting bounds, then
// name, id and size in bytes. The id must equal the class's position in typeClassIds().
TypeByte::TypeByte() : TypeRange(Byte::MIN_VALUE, Byte::MAX_VALUE) { init(s_name, 1, 1, methods()); }
void TypeByte::getFields(ObjectFields* table) {
    // The bounds are not transient, so they take part in equals and copy: two byte types limited
    // to different ranges count as different types.
    FieldTable<TypeByte>(table).addByte("m_min", &TypeByte::m_min).addByte("m_max", &TypeByte::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeWord, TypeNumber)
String TypeWord::s_name("word");
ITypeMethods* TypeWord::methods() { return getWordMethods(); }
TypeWord::TypeWord() : TypeRange(0, 0xFFFF) { init(s_name, 2, 2, methods()); }
void TypeWord::getFields(ObjectFields* table) {
    FieldTable<TypeWord>(table).addWord("m_min", &TypeWord::m_min).addWord("m_max", &TypeWord::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeDword, TypeNumber)
String TypeDword::s_name("dword");
ITypeMethods* TypeDword::methods() { return getDwordMethods(); }
TypeDword::TypeDword() : TypeRange(0, 0xFFFFFFFFu) { init(s_name, 3, 4, methods()); }
void TypeDword::getFields(ObjectFields* table) {
    FieldTable<TypeDword>(table).addDword("m_min", &TypeDword::m_min).addDword("m_max", &TypeDword::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeTiny, TypeNumber)
String TypeTiny::s_name("char");
ITypeMethods* TypeTiny::methods() { return getTinyMethods(); }
// Shares the name "char" with TypeAsciiChar. A look-up by name finds the other class, so this one
// is reached by id 4 or directly.
TypeTiny::TypeTiny() : TypeRange(-128, 127) { init(s_name, 4, 1, methods()); }
void TypeTiny::getFields(ObjectFields* table) {
    FieldTable<TypeTiny>(table).addTiny("m_min", &TypeTiny::m_min).addTiny("m_max", &TypeTiny::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeShort, TypeNumber)
String TypeShort::s_name("short");
ITypeMethods* TypeShort::methods() { return getShortMethods(); }
TypeShort::TypeShort() : TypeRange(Short::MIN_VALUE, Short::MAX_VALUE) { init(s_name, 5, 2, methods()); }
void TypeShort::getFields(ObjectFields* table) {
    FieldTable<TypeShort>(table).addShort("m_min", &TypeShort::m_min).addShort("m_max", &TypeShort::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeInteger, TypeNumber)
String TypeInteger::s_name("int");
ITypeMethods* TypeInteger::methods() { return getIntMethods(); }
TypeInteger::TypeInteger() : TypeRange(Integer::MIN_VALUE, Integer::MAX_VALUE) { init(s_name, 6, 4, methods()); }
void TypeInteger::getFields(ObjectFields* table) {
    FieldTable<TypeInteger>(table).addInteger("m_min", &TypeInteger::m_min).addInteger("m_max", &TypeInteger::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeLong, TypeNumber)
String TypeLong::s_name("long");
ITypeMethods* TypeLong::methods() { return getLongMethods(); }
TypeLong::TypeLong() : TypeRange(Long::MIN_VALUE, Long::MAX_VALUE) { init(s_name, 7, 8, methods()); }
void TypeLong::getFields(ObjectFields* table) {
    FieldTable<TypeLong>(table).addLong("m_min", &TypeLong::m_min).addLong("m_max", &TypeLong::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeFloat, TypeNumber)
String TypeFloat::s_name("float");
ITypeMethods* TypeFloat::methods() { return getFloatMethods(); }
TypeFloat::TypeFloat() : TypeRange(Float::MIN_VALUE, Float::MAX_VALUE) { init(s_name, 12, 4, methods()); }
void TypeFloat::getFields(ObjectFields* table) {
    FieldTable<TypeFloat>(table).addFloat("m_min", &TypeFloat::m_min).addFloat("m_max", &TypeFloat::m_max);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeDouble, TypeNumber)
String TypeDouble::s_name("double");
ITypeMethods* TypeDouble::methods() { return getDoubleMethods(); }
TypeDouble::TypeDouble() : TypeRange(Double::MIN_VALUE, Double::MAX_VALUE) { init(s_name, 13, 8, methods()); }
void TypeDouble::getFields(ObjectFields* table) {
    FieldTable<TypeDouble>(table).addDouble("m_min", &TypeDouble::m_min).addDouble("m_max", &TypeDouble::m_max);
}

LARK_IMPLEMENT_CLASS(TypeAsciiChar, TypeTiny)
String TypeAsciiChar::s_name("char");
ITypeMethods* TypeAsciiChar::methods() { return getTinyMethods(); }
// TypeTiny's constructor has already run, so the object held id 4 for a moment; this call makes it
// 8 and leaves the range of -128 to 127 in place.
TypeAsciiChar::TypeAsciiChar() { init(s_name, 8, 1, methods()); }

LARK_IMPLEMENT_CLASS(TypeChar, TypeShort)
String TypeChar::s_name("jchar");
ITypeMethods* TypeChar::methods() { return getShortMethods(); }
TypeChar::TypeChar() { init(s_name, 9, 2, methods()); }

LARK_IMPLEMENT_CLASS(TypeBoolean, TypeBasic)
String TypeBoolean::s_name("boolean");
ITypeMethods* TypeBoolean::methods() { return getBooleanMethods(); }
TypeBoolean::TypeBoolean() { init(s_name, 10, 1, methods()); }

LARK_IMPLEMENT_CLASS(TypeVoid, TypeBasic)
String TypeVoid::s_name("void");
ITypeMethods* TypeVoid::methods() { return nullptr; }
// Size 0 and no methods. Code that takes the methods of a type has to expect null here, as it does
// for binaries, records, arrays and pointers.
TypeVoid::TypeVoid() { init(s_name, 11, 0, methods()); }

// ---------------------------------------------------------------------------
// Texts, dates and times

// Record slots of the values this process holds in a record: a String (one
// buffer pointer) or an object pointer. The size is in-memory only and never
// archived.
namespace {
constexpr uint32_t kTextSlot = sizeof(String);
constexpr uint32_t kReferenceSlot = sizeof(void*);
}  // namespace

// Made directly: never attached to the class, whose descriptor stays out of
// the registry.
LARK_IMPLEMENT_DATA_OBJECT(TypeNumeric, TypeBase)
String TypeNumeric::s_name("Numeric");
ITypeMethods* TypeNumeric::methods() { return getStringMethods(); }
// The value is kept as a String, so the slot is one pointer wide and the string methods apply
// whatever the precision. A scale of 2 changes the descriptor, not the layout.
TypeNumeric::TypeNumeric() : m_precision(0), m_scale(0) { init(s_name, 14, kTextSlot, methods()); }
void TypeNumeric::getFields(ObjectFields* table) {
    FieldTable<TypeNumeric>(table)
        .addInteger("m_precision", &TypeNumeric::m_precision)
        .addInteger("m_scale", &TypeNumeric::m_scale);
}

LARK_IMPLEMENT_CLASS(TypeDecimal, TypeNumeric)
String TypeDecimal::s_name("Decimal");
TypeDecimal::TypeDecimal() { init(s_name, 15, kTextSlot, methods()); }

LARK_IMPLEMENT_DATA_OBJECT(TypeString, TypeBasic)
String TypeString::s_name("String");
ITypeMethods* TypeString::methods() { return getStringMethods(); }
// A length of 0 is the starting value, and also what the shorter FieldTable::addString passes. The
// size stays that of a String object whatever m_length says.
TypeString::TypeString() : m_length(0) { init(s_name, 16, kTextSlot, methods()); }
void TypeString::getFields(ObjectFields* table) {
    FieldTable<TypeString>(table).addInteger("m_length", &TypeString::m_length);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeDate, TypeBasic)
String TypeDate::s_name("Date");
ITypeMethods* TypeDate::methods() { return getObjectMethods(); }
TypeDate::TypeDate() { init(s_name, 17, kReferenceSlot, methods()); }
void TypeDate::getFields(ObjectFields*) {}

LARK_IMPLEMENT_DATA_OBJECT(TypeTime, TypeBasic)
String TypeTime::s_name("Time");
ITypeMethods* TypeTime::methods() { return getObjectMethods(); }
TypeTime::TypeTime() : m_precision(0) { init(s_name, 18, kReferenceSlot, methods()); }
void TypeTime::getFields(ObjectFields* table) {
    FieldTable<TypeTime>(table).addInteger("m_precision", &TypeTime::m_precision);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeTimestamp, TypeTime)
String TypeTimestamp::s_name("Timestamp");
TypeTimestamp::TypeTimestamp() { init(s_name, 19, kReferenceSlot, methods()); }
// Nothing of its own to declare: the precision is inherited and already stands in TypeTime's
// table.
void TypeTimestamp::getFields(ObjectFields*) {}

// ---------------------------------------------------------------------------
// References

LARK_IMPLEMENT_DATA_OBJECT(TypeReference, TypeBase)
String TypeReference::s_name("Ref");
ITypeMethods* TypeReference::methods() { return getReferenceMethods(); }
// References start out strong. Id 0 leads to no class, so this general type cannot be made through
// create(int).
TypeReference::TypeReference() : m_strong(true) { init(s_name, 0, kReferenceSlot, methods()); }
void TypeReference::getFields(ObjectFields* table) {
    FieldTable<TypeReference>(table).addBoolean("m_strong", &TypeReference::m_strong);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeObject, TypeReference)
String TypeObject::s_name("Object");
ITypeMethods* TypeObject::methods() { return getObjectMethods(); }
TypeObject::TypeObject() : m_rt(nullptr), m_ns(nullptr) { init(s_name, 20, kReferenceSlot, methods()); }

TypeObject::~TypeObject() {
    // m_ns is not released, since the type holds no reference to it; the namespace has to outlive
    // its use here.
    if (m_rt) m_rt->Release();
}

// The name is declared again so that it is archived and compared.
void TypeObject::getFields(ObjectFields* table) {
    // TypeBase marks m_name transient because for most types the class fixes it. Here it names the
    // class referred to, so without this second entry references to two different classes could
    // compare equal. The namespace is compared by identity and not by content.
    FieldTable<TypeObject>(table)
        .addString("m_name", &TypeObject::m_name)
        .addInterface("m_rt", "IClass", &TypeObject::m_rt)
        .addObject("m_ns", "Namespace", &TypeObject::m_ns).setWeakReference().setUniqueReference();
}

void TypeObject::serialize(Archive& ar) {
    TypeReference::serialize(ar);
    if (!ar.IsLoading()) return;
    // The loaded pointer has to pass keepWeak before the next line uses it. After that,
    // liveNamespace decides which namespace the type refers to, so the loaded one may be
    // exchanged.
    refuseDropped(ar, keepWeak(m_ns));
    m_ns = Namespace::liveNamespace(m_ns);
}

// The name is stored whatever findClass answers. If it answers null, the type still prints and
// compares by name, and isObject is false until a class is set.
void TypeObject::setClassName(const String& name) {
    holdReference(m_rt, globalRuntime()->findClass(name));
    m_name = name;
}

void TypeObject::setDefinition(IClass* cls) {
    holdReference(m_rt, cls);
    // A null class clears m_rt but leaves the previous name, so the descriptor can still say what
    // it referred to.
    if (cls) m_name = cls->getClassName();
}

bool TypeObject::isObject() const { return m_rt && m_rt->isObject(); }

LARK_IMPLEMENT_DATA_OBJECT(TypeInterface, TypeReference)
String TypeInterface::s_name("Interface");
ITypeMethods* TypeInterface::methods() { return getInterfaceMethods(); }
TypeInterface::TypeInterface() { init(s_name, 21, kReferenceSlot, methods()); }
void TypeInterface::getFields(ObjectFields* table) {
    // Declared again for the same reason as in TypeObject: the name is what tells one interface
    // type from another.
    FieldTable<TypeInterface>(table).addString("m_name", &TypeInterface::m_name);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeCollection, TypeObject)
TypeCollection::TypeCollection() {}
void TypeCollection::getFields(ObjectFields* table) {
    // Makes collections of different element classes different types. It is a name only, and
    // nothing here resolves it to a class.
    FieldTable<TypeCollection>(table).addString("m_elementName", &TypeCollection::m_elementName);
}

LARK_IMPLEMENT_CLASS(TypeVector, TypeCollection)
String TypeVector::s_name("Vector");
ITypeMethods* TypeVector::methods() { return getObjectMethods(); }
TypeVector::TypeVector() { init(s_name, 22, kReferenceSlot, methods()); }

LARK_IMPLEMENT_CLASS(TypeList, TypeCollection)
String TypeList::s_name("List");
ITypeMethods* TypeList::methods() { return getObjectMethods(); }
TypeList::TypeList() { init(s_name, 23, kReferenceSlot, methods()); }

// ---------------------------------------------------------------------------
// Binaries and records

LARK_IMPLEMENT_DATA_OBJECT(TypeBinary, TypeBasic)
String TypeBinary::s_name("Binary");
ITypeMethods* TypeBinary::methods() { return nullptr; }
// Starts with the general name and a variable size; setClass gives it a particular name and size,
// as getBasicType does for placeholders.
TypeBinary::TypeBinary() { init(s_name, 24, kVariableSize, methods()); }
void TypeBinary::getFields(ObjectFields* table) {
    FieldTable<TypeBinary>(table).addString("m_name", &TypeBinary::m_name);
}

bool TypeBinary::equals(const Object* other) const {
    // TypeBase declares m_size transient, so the field comparison passes over it, yet two binaries
    // of one name and different sizes have different layouts. The cast comes second because it
    // relies on DataObject::equals having turned down objects of other classes.
    return DataObject::equals(other) && static_cast<const TypeBinary*>(other)->m_size == m_size;
}

LARK_IMPLEMENT_DATA_OBJECT(TypeRecord, TypeBase)
String TypeRecord::s_name("Record");
ITypeMethods* TypeRecord::methods() { return nullptr; }
TypeRecord::TypeRecord() : m_def(nullptr) { init(s_name, 0, kVariableSize, methods()); }
void TypeRecord::getFields(ObjectFields* table) {
    FieldTable<TypeRecord>(table)
        .addObject("m_def", "ObjectFields", &TypeRecord::m_def).setWeakReference().setUniqueReference();
}

void TypeRecord::serialize(Archive& ar) {
    TypeBase::serialize(ar);
    if (!ar.IsLoading()) return;
    refuseDropped(ar, keepWeak(m_def));
}

void TypeRecord::setDefinition(ObjectFields* def) {
    m_def = def;
    // Takes a copy, so finish the table before calling this; later growth is not seen. A variable
    // table's -1 becomes 0xFFFFFFFF in the unsigned field. A null definition leaves the earlier
    // size standing.
    if (def) m_size = static_cast<uint32_t>(def->m_size);
}

String TypeRecord::toString() const {
    // Prefers the definition's name. A record without one falls back to m_name, which init has set
    // to "Record".
    if (m_def && !m_def->m_name.isEmpty()) return m_def->m_name;
    return m_name;
}

// ---------------------------------------------------------------------------
// Pointers and arrays

LARK_IMPLEMENT_DATA_OBJECT(TypeIndirect, TypeBase)
String TypeIndirect::s_name("Indirect");
ITypeMethods* TypeIndirect::methods() { return nullptr; }
TypeIndirect::TypeIndirect() : m_baseType(nullptr) {}

TypeIndirect::~TypeIndirect() {
    if (m_baseType) m_baseType->Release();
}

void TypeIndirect::getFields(ObjectFields* table) {
    FieldTable<TypeIndirect>(table).addObject("m_baseType", "TypeBase", &TypeIndirect::m_baseType);
}

// A file may name the type itself, or a type built over it, as its base:
// such a loop is refused, or the type's text would never end.
void TypeIndirect::serialize(Archive& ar) {
    TypeBase::serialize(ar);
    if (!ar.IsLoading()) return;
    bool kept = keepOwned(m_baseType);
    // Walks down from the base: each pointer or array leads to its own base, and any other type
    // ends the walk with null. A pointer over an array whose base is that same pointer comes back
    // to this and fails. The &= does not short-circuit, so this test runs even when keepOwned has
    // failed.
    kept &= keepNoLoopTo(this, m_baseType, [](const TypeBase* base) -> const TypeBase* {
        const TypeIndirect* indirect = asKind<TypeIndirect>(base);
        return indirect ? indirect->m_baseType : nullptr;
    });
    refuseDropped(ar, kept);
}

// The loop test is part of loading only. Callers must not pass the type itself or one built over
// it, since baseText would then call itself without end.
void TypeIndirect::setBaseType(TypeBase* type) { holdReference(m_baseType, type); }

// Without a base the text is empty, so an unfinished pointer prints as "*" and an unfinished array
// as "[]".
String TypeIndirect::baseText() const { return m_baseType ? m_baseType->toString() : String(); }

LARK_IMPLEMENT_DATA_OBJECT(TypePointer, TypeIndirect)
String TypePointer::s_name("Pointer");
ITypeMethods* TypePointer::methods() { return nullptr; }
// The size is a fixed 4, not sizeof(void*) as in kReferenceSlot, so a record with pointer fields
// has the same layout in 32-bit and 64-bit builds.
TypePointer::TypePointer() : m_pointerCount(1) { m_size = 4; }
void TypePointer::getFields(ObjectFields* table) {
    FieldTable<TypePointer>(table).addInteger("m_pointerCount", &TypePointer::m_pointerCount);
}

String TypePointer::toString() const {
    StringBuffer text(baseText());
    // A base of "int" with a count of 2 gives "int**"; a count of 0 or below adds nothing.
    for (int32_t i = 0; i < m_pointerCount; ++i) text.append('*');
    return text.toString();
}

LARK_IMPLEMENT_DATA_OBJECT(TypeArray, TypeIndirect)
String TypeArray::s_name("Array");
ITypeMethods* TypeArray::methods() { return nullptr; }
// Variable until the owner sets a size; a base type and count alone do not update m_size here.
TypeArray::TypeArray() : m_arraySize(0) { m_size = kVariableSize; }
void TypeArray::getFields(ObjectFields* table) {
    FieldTable<TypeArray>(table).addInteger("m_arraySize", &TypeArray::m_arraySize);
}

String TypeArray::dimension(int32_t n) {
    // 0 stands for an open dimension and prints as "[]", while 16 prints as "[16]".
    if (n == 0) return String("[]");
    return "[" + String::valueOf(n) + "]";
}

// The base's text comes first, so for nested arrays the outer count stands last: an array of 3
// over an array of 4 ints prints "int[4]" + "[3]" = "int[4][3]". TypeMatrix instead keeps both
// counts in one object and prints its own first.
String TypeArray::toString() const { return baseText() + dimension(m_arraySize); }

// Made directly; their own fields are never attached to their classes.
LARK_IMPLEMENT_DATA_OBJECT(TypeMatrix, TypeArray)
String TypeMatrix::s_name("Matrix");
ITypeMethods* TypeMatrix::methods() { return nullptr; }
TypeMatrix::TypeMatrix() : m_secondDim(0) {}
void TypeMatrix::getFields(ObjectFields* table) {
    FieldTable<TypeMatrix>(table).addInteger("m_secondDim", &TypeMatrix::m_secondDim);
}

// With m_arraySize 3 and m_secondDim 4 over "int", the array part gives "int[3]" and this adds
// "[4]".
String TypeMatrix::toString() const { return TypeArray::toString() + dimension(m_secondDim); }

LARK_IMPLEMENT_DATA_OBJECT(TypeCube, TypeMatrix)
String TypeCube::s_name("Matrix");
ITypeMethods* TypeCube::methods() { return nullptr; }
TypeCube::TypeCube() : m_thirdDim(0) {}
void TypeCube::getFields(ObjectFields* table) {
    FieldTable<TypeCube>(table).addInteger("m_thirdDim", &TypeCube::m_thirdDim);
}

// Each level appends one dimension, so counts of 2, 3 and 4 give "int[2][3][4]".
String TypeCube::toString() const { return TypeMatrix::toString() + dimension(m_thirdDim); }

// ---------------------------------------------------------------------------
// Registration

void registerTypeClasses() {
    // Bases go before the classes built on them, and the lines below keep to that: TypeTiny before
    // TypeAsciiChar, TypeTime before TypeTimestamp, TypeObject before TypeCollection. A new type
    // belongs somewhere after its base. Classes without a field table of their own use
    // registerClass.
    TypeBase::registerDataObject();
    TypeBasic::registerClass();
    TypeNumber::registerClass();
    TypeByte::registerDataObject();
    TypeWord::registerDataObject();
    TypeDword::registerDataObject();
    TypeTiny::registerDataObject();
    TypeShort::registerDataObject();
    TypeInteger::registerDataObject();
    TypeLong::registerDataObject();
    TypeAsciiChar::registerClass();
    TypeChar::registerClass();
    TypeFloat::registerDataObject();
    TypeDouble::registerDataObject();
    // Entered without field tables: class tests on decimal descriptors need
    // the class chain, which only the registry links.
    TypeNumeric::registerClass();
    TypeDecimal::registerClass();
    TypeBoolean::registerClass();
    TypeVoid::registerClass();
    TypeString::registerDataObject();
    TypeDate::registerDataObject();
    TypeTime::registerDataObject();
    TypeTimestamp::registerDataObject();
    TypeBinary::registerDataObject();
    TypeReference::registerDataObject();
    TypeObject::registerDataObject();
    TypeInterface::registerDataObject();
    TypeCollection::registerDataObject();
    TypeVector::registerClass();
    TypeList::registerClass();
    TypeRecord::registerDataObject();
    TypeIndirect::registerDataObject();
    TypePointer::registerDataObject();
    TypeArray::registerDataObject();
}

void deregisterTypeClasses() {
    // Has one line for each registerDataObject call above; classes entered with registerClass need
    // none here. A type added there with a field table needs its line here as well.
    TypePointer::deregisterDataObject();
    TypeArray::deregisterDataObject();
    TypeIndirect::deregisterDataObject();
    TypeRecord::deregisterDataObject();
    TypeCollection::deregisterDataObject();
    TypeObject::deregisterDataObject();
    TypeInterface::deregisterDataObject();
    TypeReference::deregisterDataObject();
    TypeBinary::deregisterDataObject();
    TypeString::deregisterDataObject();
    TypeDate::deregisterDataObject();
    TypeTime::deregisterDataObject();
    TypeTimestamp::deregisterDataObject();
    TypeByte::deregisterDataObject();
    TypeWord::deregisterDataObject();
    TypeDword::deregisterDataObject();
    TypeTiny::deregisterDataObject();
    TypeShort::deregisterDataObject();
    TypeInteger::deregisterDataObject();
    TypeLong::deregisterDataObject();
    TypeFloat::deregisterDataObject();
    TypeDouble::deregisterDataObject();
    TypeBase::deregisterDataObject();
    // Comes last because it ends the use of the tables: a type look-up after this point would
    // quietly build new ones that nothing here releases.
    TypeBase::releaseTables();
}
