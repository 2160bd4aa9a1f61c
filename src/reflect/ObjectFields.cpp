/*
 * Builds and finishes the field tables that describe a record or class: each entry pairs a name
 * with a type, flags and a byte offset. The add methods append fields, the modifiers then change a
 * field picked by name or, given an empty name, the last one added, and compact,
 * registerTypeRecord or packFields finish the table. Modifiers that write into a type object
 * belong before compact, which swaps equal types for one shared object. getField by name goes
 * through m_fieldNames, an index that is rebuilt from m_fields when their counts differ.
 */
#include "reflect/ObjectFields.h"

#include <initializer_list>

#include "archive/Archive.h"
#include "archive/LoadedKinds.h"
#include "memory/FixedMemory.h"
#include "reflect/Namespace.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "util/HashTable.h"

// ---------------------------------------------------------------------------
// ClassFieldInfo

LARK_IMPLEMENT_DATA_OBJECT(ClassFieldInfo, DataObject)

ClassFieldInfo::ClassFieldInfo() : m_type(nullptr), m_flags(kNewFieldFlags), m_offset(0) {}

ClassFieldInfo::~ClassFieldInfo() {
    if (m_type) m_type->Release();
}

String ClassFieldInfo::toString() const {
    if (!m_type) return m_name;
    return m_type->toString() + " " + m_name;
}

void ClassFieldInfo::serialize(Archive& ar) {
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    // Dropped before the refusal, so nothing reads it as a type afterwards
    // (the leak report at exit does).
    refuseDropped(ar, keepOwned(m_type));
}

void ClassFieldInfo::setType(TypeBase* type) { holdReference(m_type, type); }

ITypeMethods* ClassFieldInfo::getMethods() const { return m_type ? m_type->m_methods : nullptr; }

// The flags archive as one dword cut into its named bits.
static TypeFlags* newFlagsType(const char* basicType, std::initializer_list<const char*> bits) {
    TypeFlags* flags = new TypeFlags;
    flags->setType(String(basicType));
    // Each name gets one bit in list order, so moving a name within a list would tie it to a
    // different bit.
    for (const char* bit : bits) flags->addBitfield(String(bit), 1);
    return flags;
}

static void addFlagsField(ObjectFields* table, const char* name, TypeFlags* flags, int32_t offset) {
    table->addField(String(name), flags, offset);
    flags->Release();
}

void ClassFieldInfo::getFields(ObjectFields* table) {
    FieldTable<ClassFieldInfo>(table)
        .addString("m_name", &ClassFieldInfo::m_name)
        .addObject("m_type", "TypeBase", &ClassFieldInfo::m_type);
    // Declared outside the builder chain because its type is made by hand; the chain is taken up
    // again below so that the fields keep their order.
    addFlagsField(table, "m_flags",
                  newFlagsType("dword", {"m_notNull", "m_unique", "m_transient", "m_serializable", "m_parent",
                                         "m_primaryKey", "m_index", "m_ascending", "m_uniqueReference"}),
                  memberOffset(&ClassFieldInfo::m_flags));
    FieldTable<ClassFieldInfo>(table).addInteger("m_offset", &ClassFieldInfo::m_offset).setTransient();
}

// ---------------------------------------------------------------------------
// ObjectFields: construction and naming

LARK_IMPLEMENT_DATA_OBJECT(ObjectFields, DataObject)

ObjectFields::ObjectFields()
    : m_ns(Namespace::s_global),
      m_enums(nullptr),
      m_packing(0),
      m_flags(0),
      m_fieldNames(nullptr),
      m_runtimeClass(nullptr),
      m_size(0) {}

// Record types name their table without holding it (a table's fields may
// be of its own record type). The live record types of a class that still
// name this table forget it, so none is left pointing at freed storage.
static void forgetTableInRecordTypes(IClass* cls, const ObjectFields* table) {
    FixedMemory* pool = cls->getAllocator();
    if (!pool) return;
    int n = pool->getBlockSize();
    size_t stride = static_cast<size_t>(pool->getElementSize());
    PoolWalk walk(pool);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        for (int i = block->getFirstIndex(n); i >= 0; i = block->getNextIndex(n, i)) {
            TypeRecord* type = static_cast<TypeRecord*>(static_cast<Object*>(block->getElement(n, i, stride)));
            if (type->m_def == table) type->m_def = nullptr;
        }
}

ObjectFields::~ObjectFields() {
    // Each class is asked for its own pool, so unions need a second walk. A further record type
    // class with its own pool would need a call here as well, or its types would keep a pointer to
    // this table after it is freed.
    forgetTableInRecordTypes(&TypeRecord::s_class, this);
    forgetTableInRecordTypes(&TypeUnion::s_class, this);
    if (m_enums) m_enums->Release();
    if (m_fieldNames) m_fieldNames->Release();
}

void ObjectFields::getFields(ObjectFields* table) {
    FieldTable<ObjectFields>(table)
        .addString("m_name", &ObjectFields::m_name)
        .addObject("m_ns", "Namespace", &ObjectFields::m_ns).setWeakReference().setUniqueReference()
        .addObject("m_fields", "Object", &ObjectFields::m_fields).setUniqueReference()
        .addObject("m_enums", "HashTableString", &ObjectFields::m_enums).setUniqueReference()
        .addByte("m_packing", &ObjectFields::m_packing);
    addFlagsField(table, "m_flags",
                  newFlagsType("byte", {"m_primaryKey", "m_transient", "m_uniqueReference", "m_variableSize",
                                        "m_unionFields"}),
                  memberOffset(&ObjectFields::m_flags));
    FieldTable<ObjectFields>(table)
        .addObject("m_fieldNames", "HashTableString", &ObjectFields::m_fieldNames).setTransient()
        .addInterface("m_runtimeClass", "IClass", &ObjectFields::m_runtimeClass)
        .addInteger("m_size", &ObjectFields::m_size).setTransient();
}

void ObjectFields::serialize(Archive& ar) {
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    // Both calls run before the results are joined, since a short-circuit would leave m_enums
    // unexamined when m_ns fails.
    const bool ns = keepWeak(m_ns), enums = keepOwned(m_enums);
    refuseDropped(ar, ns && enums);
    m_ns = Namespace::liveNamespace(m_ns);
    // m_fields is declared as holding plain Objects, so a file could put something else into it.
    // getField casts without a check, which is why a wrong element ends the load here.
    for (int i = 0; i < m_fields.size(); ++i)
        if (!ClassFieldInfo::s_class.isKindOf(m_fields.get(i))) throwArchiveException(EArchive::kBadFormat, ar.getName());
}

void ObjectFields::setNamespace(const String& name) { m_ns = Namespace::getNamespace(name, true); }

void ObjectFields::setObjectClass(IClass* cls) {
    // Passing null forgets the class, and getObjectClass then searches by name again.
    m_runtimeClass = cls;
    if (cls && m_name.isEmpty()) m_name = cls->getClassName();
}

IClass* ObjectFields::getObjectClass() {
    // A search that finds nothing is not remembered, so a class registered later is still found by
    // a later call.
    if (!m_runtimeClass) m_runtimeClass = globalRuntime()->findClass(m_name);
    return m_runtimeClass;
}

// ---------------------------------------------------------------------------
// Builders

ClassFieldInfo* ObjectFields::addField(const String& name, TypeBase* type, int32_t offset) {
    ClassFieldInfo* field = new ClassFieldInfo;
    field->setType(type);
    field->m_name = name;
    field->m_offset = offset;
    m_fields.add(field);
    field->Release();
    discardNameIndex();
    return field;
}

ClassFieldInfo* ObjectFields::addField(ClassFieldInfo* field) {
    if (!field) return nullptr;
    m_fields.add(field);
    discardNameIndex();
    return field;
}

// A field of a type made for it alone; the field keeps the only reference.
ClassFieldInfo* ObjectFields::appendNew(const String& name, TypeBase* type, int32_t offset) {
    ClassFieldInfo* field = addField(name, type, offset);
    type->Release();
    return field;
}

ClassFieldInfo* ObjectFields::appendShared(const String& name, const char* typeName, int32_t offset) {
    // Looks up the type object known by that name; the field adds a reference to it instead of
    // owning a copy.
    SmartObject<TypeBase> type = TypeBase::getBasicType(String::borrowConstant(typeName));
    return addField(name, type, offset);
}

ClassFieldInfo* ObjectFields::addByte(const String& name, int32_t offset) { return appendShared(name, "byte", offset); }
ClassFieldInfo* ObjectFields::addTiny(const String& name, int32_t offset) { return appendShared(name, "char", offset); }
ClassFieldInfo* ObjectFields::addAsciiChar(const String& name, int32_t offset) {
    return appendShared(name, "char", offset);
}
ClassFieldInfo* ObjectFields::addWord(const String& name, int32_t offset) { return appendShared(name, "word", offset); }
ClassFieldInfo* ObjectFields::addShort(const String& name, int32_t offset) { return appendShared(name, "short", offset); }
ClassFieldInfo* ObjectFields::addChar(const String& name, int32_t offset) { return appendShared(name, "jchar", offset); }
ClassFieldInfo* ObjectFields::addDword(const String& name, int32_t offset) { return appendShared(name, "dword", offset); }
ClassFieldInfo* ObjectFields::addInteger(const String& name, int32_t offset) { return appendShared(name, "int", offset); }
ClassFieldInfo* ObjectFields::addLong(const String& name, int32_t offset) { return appendShared(name, "long", offset); }
ClassFieldInfo* ObjectFields::addFloat(const String& name, int32_t offset) { return appendShared(name, "float", offset); }
ClassFieldInfo* ObjectFields::addDouble(const String& name, int32_t offset) {
    return appendShared(name, "double", offset);
}
ClassFieldInfo* ObjectFields::addBoolean(const String& name, int32_t offset) {
    return appendShared(name, "boolean", offset);
}
ClassFieldInfo* ObjectFields::addDate(const String& name, int32_t offset) { return appendShared(name, "Date", offset); }

ClassFieldInfo* ObjectFields::addString(const String& name, int32_t length, int32_t offset) {
    // The length is stored in the type object, so a given length needs a type of its own, while 0
    // can use the shared String type.
    if (length == 0) return appendShared(name, "String", offset);
    TypeString* type = new TypeString;
    type->m_length = length;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addDecimal(const String& name, int32_t precision, int32_t scale, int32_t offset) {
    TypeDecimal* type = new TypeDecimal;
    type->m_precision = precision;
    type->m_scale = scale;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addNumeric(const String& name, int32_t precision, int32_t scale, int32_t offset) {
    TypeNumeric* type = new TypeNumeric;
    type->m_precision = precision;
    type->m_scale = scale;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addTime(const String& name, int32_t precision, int32_t offset) {
    TypeTime* type = new TypeTime;
    type->m_precision = precision;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addTimestamp(const String& name, int32_t precision, int32_t offset) {
    TypeTimestamp* type = new TypeTimestamp;
    type->m_precision = precision;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addObject(const String& name, const String& className, int32_t offset) {
    TypeObject* type = new TypeObject;
    // A class that is not registered yet is recorded by name alone, so a table can refer to it
    // before it is known to the runtime.
    if (IClass* cls = globalRuntime()->findClass(className))
        type->setDefinition(cls);
    else
        type->setClassName(className);
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addObject(const String& name, IClass* cls, int32_t offset) {
    TypeObject* type = new TypeObject;
    type->setDefinition(cls);
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addVector(const String& name, const String& elementClass, int32_t offset) {
    TypeVector* type = new TypeVector;
    type->m_elementName = elementClass;
    ClassFieldInfo* field = appendNew(name, type, offset);
    field->setFlag(ClassFieldInfo::kUniqueReference, true);
    return field;
}

ClassFieldInfo* ObjectFields::addList(const String& name, const String& elementClass, int32_t offset) {
    TypeList* type = new TypeList;
    type->m_elementName = elementClass;
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addInterface(const String& name, const String& interfaceName, int32_t offset) {
    TypeInterface* type = new TypeInterface;
    type->setInterfaceName(interfaceName);
    ClassFieldInfo* field = appendNew(name, type, offset);
    // Interface fields stay out of the archive: FixedObject::serialize tests kSerializable, so
    // that flag is cleared along with setting kTransient.
    field->setFlag(ClassFieldInfo::kTransient, true);
    field->setFlag(ClassFieldInfo::kSerializable, false);
    return field;
}

// The binary type also becomes the shared type of its name, so later
// look-ups of the name find it.
ClassFieldInfo* ObjectFields::addBinary(const String& name, const String& typeName, int32_t size, int32_t offset) {
    TypeBinary* type = new TypeBinary;
    type->setClass(typeName, static_cast<uint32_t>(size));
    TypeBase::addType(typeName, type);
    return appendNew(name, type, offset);
}

ClassFieldInfo* ObjectFields::addRecord(const String& name, ObjectFields* record, int32_t offset) {
    TypeRecord* type = new TypeRecord;
    // The type names the record without holding it. When the record table is destroyed first, its
    // destructor sets m_def to null in this type.
    type->setDefinition(record);
    return appendNew(name, type, offset);
}

// A basic type, else a record of this table's namespace, else a zero-size
// binary placeholder of that name, so an unknown element name still yields
// a type.
TypeBase* ObjectFields::resolveElementType(const String& name) {
    SmartObject<TypeBase> type = TypeBase::getBasicType(name);
    // Every path hands the caller one counted reference: the two smart pointers are detached, and
    // the record type, which the namespace keeps, gets an AddRef. The callers adopt the result for
    // that reason.
    if (type) return type.detach();
    if (m_ns)
        if (TypeRecord* record = m_ns->findType(name)) {
            record->AddRef();
            return record;
        }
    return TypeBase::getBasicType(name, true).detach();
}

// The record type shared with every equal one.
static TypeBase* sharedRecordType(ObjectFields* element) {
    SmartObject<TypeRecord> record = makeObject<TypeRecord>();
    record->setDefinition(element);
    SmartObject<Object> unique = record->getUnique();
    return static_cast<TypeBase*>(unique.detach());
}

// In a namespace of this file's own: the library's sources are compiled
// together, and another of them has a helper of this name.
namespace ObjectFieldsLocal {
namespace {
TypeArray* newArray(TypeBase* element, int32_t count) {
    TypeArray* type = new TypeArray;
    type->setBaseType(element);
    type->m_arraySize = count;
    // A count of -1 leaves the total size as the constructor set it, since cast to unsigned it
    // would multiply as 4294967295. Otherwise 4 elements of 2 bytes give 8. Elements of variable
    // size have no fixed width to multiply.
    if (count != -1 && !element->isVariableSize())
        type->m_size = static_cast<uint32_t>(count) * element->m_size;
    return type;
}
}  // namespace
}  // namespace ObjectFieldsLocal

static TypePointer* newPointer(TypeBase* element, int32_t pointerCount) {
    TypePointer* type = new TypePointer;
    type->setBaseType(element);
    type->m_pointerCount = pointerCount;
    return type;
}

ClassFieldInfo* ObjectFields::addArray(const String& name, const String& elementType, int32_t count, int32_t offset) {
    // The resolved type arrives with a reference owned here; adopt takes it over without adding
    // one, and it is released at the end, once the array holds the element itself.
    SmartObject<TypeBase> element = SmartObject<TypeBase>::adopt(resolveElementType(elementType));
    return appendNew(name, ObjectFieldsLocal::newArray(element, count), offset);
}

ClassFieldInfo* ObjectFields::addArray(const String& name, ObjectFields* element, int32_t count, int32_t offset) {
    SmartObject<TypeBase> record = SmartObject<TypeBase>::adopt(sharedRecordType(element));
    return appendNew(name, ObjectFieldsLocal::newArray(record, count), offset);
}

ClassFieldInfo* ObjectFields::addPointer(const String& name, const String& elementType, int32_t pointerCount,
                                         int32_t offset) {
    SmartObject<TypeBase> element = SmartObject<TypeBase>::adopt(resolveElementType(elementType));
    return appendNew(name, newPointer(element, pointerCount), offset);
}

ClassFieldInfo* ObjectFields::addPointer(const String& name, ObjectFields* element, int32_t pointerCount,
                                         int32_t offset) {
    SmartObject<TypeBase> record = SmartObject<TypeBase>::adopt(sharedRecordType(element));
    return appendNew(name, newPointer(record, pointerCount), offset);
}

// The base record's fields follow this table's last field: their offsets
// shift by where it ends, or become -1 when that is not known.
// A counted array copied behind n fields counts from a field n further on;
// the base's own type stays as it is.
static SmartObject<TypeBase> shiftedType(TypeBase* type, int n) {
    // In a base whose field 0 gives the length of an array, m_sizeIndex is 0. Copied behind 3
    // fields, the counting field becomes number 3, and the cloned type gets 0 + 3. With n at 0, or
    // for another type, the original object is shared.
    TypeVarArray* array = dynamic_cast<TypeVarArray*>(type);
    if (n == 0 || !array) return SmartObject<TypeBase>(type);
    SmartObject<TypeBase> copy = type->clone();
    static_cast<TypeVarArray*>(copy.get())->m_sizeIndex = static_cast<int16_t>(array->m_sizeIndex + n);
    return copy;
}

void ObjectFields::addAllFields(ObjectFields* base) {
    // Adding a table to itself would not end, because the loop below asks for the field count on
    // each turn while addField raises it.
    if (!base || base == this) return;
    int n = getFieldCount();
    int32_t start = 0;
    if (n > 0) {
        ClassFieldInfo* last = getField(n - 1);
        // The end of the last field is known when it has a fixed place and a type of fixed size.
        // With the last field at 8 and 4 bytes wide, start is 12, and a base field at 4 lands at
        // 16.
        bool known = last->m_offset != -1 && last->m_type && !last->m_type->isVariableSize();
        start = known ? last->m_offset + static_cast<int32_t>(last->m_type->m_size) : -1;
    }
    for (int i = 0; i < base->getFieldCount(); ++i) {
        ClassFieldInfo* from = base->getField(i);
        // One unknown part is enough to make the result -1, which FixedObject::initField takes to
        // mean that the field has no place.
        int32_t offset = (start != -1 && from->m_offset != -1) ? start + from->m_offset : -1;
        ClassFieldInfo* field = addField(from->m_name, shiftedType(from->m_type, n).get(), offset);
        field->m_flags = from->m_flags;
    }
    if (!base->m_enums) return;
    for (__Position* pos = base->m_enums->getFirstAssoc(); pos;) {
        String fieldName;
        void* e;
        base->m_enums->getNextAssoc(pos, &fieldName, &e);
        // Enumerations are filed by field name, not by index, so they need no shift. One already
        // set here for the same name is replaced.
        setEnum(fieldName, static_cast<Enum*>(e));
    }
}

// ---------------------------------------------------------------------------
// Modifiers

void ObjectFields::addPrimaryKey(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) {
        field->setFlag(ClassFieldInfo::kPrimaryKey, true);
        // Marked on the table as well as on the field. Several fields may carry the flag;
        // getPrimaryKey returns the first.
        m_flags |= kPrimaryKey;
    }
}

void ObjectFields::addIndex(const String& name, unsigned char ascending) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) {
        field->setFlag(ClassFieldInfo::kIndex, true);
        field->setFlag(ClassFieldInfo::kAscending, ascending != 0);
    }
}

void ObjectFields::setDescending(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) field->setFlag(ClassFieldInfo::kAscending, false);
}

void ObjectFields::setNotNull(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) field->setFlag(ClassFieldInfo::kNotNull, true);
}

void ObjectFields::setUnique(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) field->setFlag(ClassFieldInfo::kUnique, true);
}

void ObjectFields::setTransient(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) {
        field->setFlag(ClassFieldInfo::kTransient, true);
        field->setFlag(ClassFieldInfo::kSerializable, false);
    }
}

void ObjectFields::setSerializable(const String& name, unsigned char on) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) field->setFlag(ClassFieldInfo::kSerializable, on != 0);
}

void ObjectFields::setUniqueReference(const String& name) {
    if (ClassFieldInfo* field = getFieldDefaultToLast(name)) field->setFlag(ClassFieldInfo::kUniqueReference, true);
}

// Changes the type object in place: declarations call it on types made for
// the field, before compact shares them.
void ObjectFields::setWeakReference(const String& name) {
    TypeBase* type = getFieldTypeDefaultToLast(name);
    if (!type || !TypeReference::s_class.isKindOf(type)) return;
    static_cast<TypeReference*>(type)->m_strong = false;
    // The method table changes along with the flag, since construction and serialization go
    // through the type's methods. A reference type that is neither an object nor an interface gets
    // the flag alone.
    if (TypeObject::s_class.isKindOf(type))
        type->setMethods(getObjectWeakRefMethods());
    else if (TypeInterface::s_class.isKindOf(type))
        type->setMethods(getInterfaceWeakRefMethods());
}

void ObjectFields::setParent(const String& name) {
    ClassFieldInfo* field = getFieldDefaultToLast(name);
    if (!field) return;
    field->setFlag(ClassFieldInfo::kParent, true);
    // A parent commonly holds its children, so a counted reference back to it would form a cycle
    // whose counts never reach zero.
    setWeakReference(name);
}

void ObjectFields::setEnum(const String& name, Enum* e) {
    // Works on a copy because an empty name is replaced by that of the last field. A given name is
    // not checked against the table, so an enumeration can be set before its field is added.
    // FixedObject::getProp finds it by the field's m_name.
    String key = name;
    if (key.isEmpty()) {
        int n = getFieldCount();
        if (n == 0) return;
        key = getField(n - 1)->m_name;
    }
    if (!m_enums) {
        // The table holds its enums, so that an archived table carries them
        // and a loaded one keeps them: a plain pointer would be archived as
        // a number.
        m_enums = new HashTableString;
        m_enums->setType(0);
    }
    m_enums->put(key, e);
}

void ObjectFields::setEnum(const String& name, const String& enumName) {
    if (!m_ns) return;
    // An enumeration unknown to the namespace changes nothing, so addEnum has to come before this
    // call.
    if (Enum* e = m_ns->getEnum(enumName)) setEnum(name, e);
}

// Each form writes the bounds of the number types whose bounds are as wide
// as its arguments.
template <class Type, class T>
static bool writeRange(TypeBase* type, T min, T max) {
    // False means the type is of another kind, which lets the || in the callers try the next
    // candidate. The check has to come first, as the cast itself tests nothing.
    if (!Type::s_class.isKindOf(type)) return false;
    Type* number = static_cast<Type*>(type);
    number->m_min = static_cast<decltype(number->m_min)>(min);
    number->m_max = static_cast<decltype(number->m_max)>(max);
    return true;
}

// The type of the bounds picks the overload and with it the field types tried. When none of them
// fits, for example a string field given int bounds, nothing is written and nothing is reported.
void ObjectFields::setRange(const String& name, int32_t min, int32_t max) {
    if (TypeBase* type = getFieldTypeDefaultToLast(name))
        writeRange<TypeInteger>(type, min, max) || writeRange<TypeDword>(type, min, max);
}

void ObjectFields::setRange(const String& name, int16_t min, int16_t max) {
    if (TypeBase* type = getFieldTypeDefaultToLast(name))
        writeRange<TypeShort>(type, min, max) || writeRange<TypeWord>(type, min, max);
}

void ObjectFields::setRange(const String& name, unsigned char min, unsigned char max) {
    if (TypeBase* type = getFieldTypeDefaultToLast(name))
        writeRange<TypeByte>(type, min, max) || writeRange<TypeTiny>(type, min, max);
}

void ObjectFields::setRange(const String& name, double min, double max) {
    if (TypeBase* type = getFieldTypeDefaultToLast(name)) writeRange<TypeDouble>(type, min, max);
}

// ---------------------------------------------------------------------------
// Look-ups

ClassFieldInfo* ObjectFields::getField(int index) const { return static_cast<ClassFieldInfo*>(m_fields.get(index)); }

String ObjectFields::getFieldName(int index) const {
    ClassFieldInfo* field = getField(index);
    return field ? field->m_name : String();
}

int32_t ObjectFields::getFieldOffset(int index) const {
    ClassFieldInfo* field = getField(index);
    return field ? field->m_offset : -1;
}

TypeBase* ObjectFields::getFieldType(int index) const {
    ClassFieldInfo* field = getField(index);
    return field ? field->m_type : nullptr;
}

ClassFieldInfo* ObjectFields::getField(const String& name) {
    mapNames();
    return static_cast<ClassFieldInfo*>(m_fieldNames->get(name));
}

TypeBase* ObjectFields::getFieldType(const String& name) {
    ClassFieldInfo* field = getField(name);
    return field ? field->m_type : nullptr;
}

// Ignores case and walks m_fields itself, so among duplicates the first wins. For fields a, b, a
// the name a gives index 0, whereas getField by name gives the third field.
int ObjectFields::findFieldIndex(const String& name) const {
    for (int i = 0; i < getFieldCount(); ++i)
        if (getField(i)->m_name.equalsIgnoreCase(name)) return i;
    return -1;
}

ClassFieldInfo* ObjectFields::getPrimaryKey() const {
    for (int i = 0; i < getFieldCount(); ++i)
        if (getField(i)->hasFlag(ClassFieldInfo::kPrimaryKey)) return getField(i);
    return nullptr;
}

Enum* ObjectFields::getEnum(const String& fieldName) const {
    return m_enums ? static_cast<Enum*>(m_enums->get(fieldName)) : nullptr;
}

ClassFieldInfo* ObjectFields::getFieldDefaultToLast(const String& name) {
    // An empty name means the field added last, which lets a modifier directly follow its add
    // call.
    if (name.isEmpty()) return getFieldCount() > 0 ? getField(getFieldCount() - 1) : nullptr;
    return getField(name);
}

TypeBase* ObjectFields::getFieldTypeDefaultToLast(const String& name) {
    ClassFieldInfo* field = getFieldDefaultToLast(name);
    return field ? field->m_type : nullptr;
}

// A later field replaces an earlier one of the same name.
void ObjectFields::mapNames() {
    // The counts serve as the test for freshness. With duplicate names, as in a, b, a, the index
    // holds 2 entries for 3 fields, so the test fails and each look-up by name builds it again.
    if (m_fieldNames && m_fieldNames->size() == getFieldCount()) return;
    if (m_fieldNames)
        m_fieldNames->clear();
    else
        m_fieldNames = new HashTableString;
    for (int i = 0; i < getFieldCount(); ++i) m_fieldNames->put(getField(i)->m_name, getField(i));
}

void ObjectFields::discardNameIndex() {
    if (m_fieldNames) m_fieldNames->clear();
}

void ObjectFields::clear() {
    m_fields.clear();
    // Needed because the test in mapNames compares counts: after refilling the table with as many
    // fields as before, the old entries would pass as current.
    discardNameIndex();
}

// ---------------------------------------------------------------------------
// Finishing

void ObjectFields::compact() {
    for (int i = 0; i < getFieldCount(); ++i) {
        ClassFieldInfo* field = getField(i);
        if (!field->m_type) continue;
        // An equal type known already takes the place of the field's own. setType adds the field's
        // reference before the smart pointer gives up its own. From here on, a change made inside
        // the type object shows in every field that shares it.
        SmartObject<Object> unique = field->m_type->getUnique();
        field->setType(static_cast<TypeBase*>(unique.get()));
    }
    m_fields.compact();
    // A variable-size record has no fixed total, and -1 says so; packFields then sees a size other
    // than 0 and returns early for the same packing.
    if (hasFlag(kVariableSize)) m_size = -1;
}

void ObjectFields::registerTypeRecord() {
    // Compacted first, so that the table is in its shared form when it becomes findable. If the
    // namespace already has a member of that name, addRecord keeps the old one and this table
    // stays unregistered.
    compact();
    if (m_ns) m_ns->addRecord(this);
}

// Lays the fields out from 0 in declaration order, aligning each field at
// least as wide as the packing to a multiple of it.
void ObjectFields::packFields(unsigned char packing) {
    // A size other than 0 with the same packing counts as laid out already. Fields therefore have
    // to be added before the first call: one added later keeps the offset it was given.
    if (m_size != 0 && m_packing == packing) return;
    m_packing = packing;
    uint32_t offset = 0;
    for (int i = 0; i < getFieldCount(); ++i) {
        ClassFieldInfo* field = getField(i);
        uint32_t size = field->m_type ? field->m_type->m_size : 0;
        // With packing 4 and sizes 1, 4, 2, the first field is at 0, the second is moved from 1 to
        // 4, and the third, narrower than the packing, goes straight to 8. The total is 10, with
        // no padding at the end. The test for 0 also keeps the modulo from dividing by zero.
        if (packing != 0 && size >= packing && offset % packing != 0) offset += packing - offset % packing;
        field->m_offset = static_cast<int32_t>(offset);
        offset += size;
    }
    m_size = static_cast<int32_t>(offset);
}
