/*
 * Turns records in memory into lists of property nodes, with a field table saying how to read
 * them. Property requests end in appendFields, which lays a fixed or variable view over the data
 * and lets it fill the list. Bounds go along where the extent of the record is known, while a live
 * object is read without them. The classes that keep a byte array or an object hold a reference to
 * it until they replace it or are destroyed.
 */
#include "props/ObjectProperties.h"

#include "io/ByteArray.h"
#include "reflect/FixedObject.h"
#include "reflect/ObjectFields.h"
#include "reflect/VariableObject.h"

LARK_IMPLEMENT_CLASS(ObjectProperties, ObjectItem)
LARK_IMPLEMENT_CLASS(ObjectBinaryFile, ObjectProperties)
LARK_IMPLEMENT_CLASS(ObjectDataObject, ObjectItem)
LARK_IMPLEMENT_CLASS(ObjectByteArray, ObjectVector)

// ---------------------------------------------------------------------------
// ObjectProperties

namespace {

// A view over a record in this process's memory, or inside the byte array
// [base, base + length) when bounded.
template <class View>
View makeView(ObjectFields* fields, const void* data, bool swap, bool bounded, const void* base, int64_t length) {
    // Byte order and bounds are set before the view is handed out, so it reads nothing under the
    // wrong settings.
    View view(fields, data);
    view.m_bSwap = swap;
    if (bounded) view.setByteArray(base, length);
    return view;
}

int32_t appendFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap, bool bounded,
                     const void* base, int64_t length) {
    // A missing list or table counts as a record of size 0 and appends nothing; the data pointer
    // is not tested here.
    if (!list || !fields) return 0;
    if (!fields->hasFlag(ObjectFields::kVariableSize)) {
        makeView<FixedObject>(fields, data, swap, bounded, base, length).appendProperties(list);
        // The table knows the size of a fixed record; a variable one has to be asked through its
        // view, which is why that view is kept in a local below.
        return fields->m_size;
    }
    VariableObject view = makeView<VariableObject>(fields, data, swap, bounded, base, length);
    view.appendProperties(list);
    return view.getSize();
}

}  // namespace

int32_t ObjectProperties::appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap) {
    return appendFields(list, fields, data, swap, false, nullptr, 0);
}

// The bounds are those of the enclosing byte array, not of the record: data may lie anywhere
// inside it.
int32_t ObjectProperties::appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap,
                                             const void* base, int64_t length) {
    return appendFields(list, fields, data, swap, true, base, length);
}

String ObjectProperties::toString() const {
    // An own name wins over the table's name; with neither, the empty m_name is returned.
    if (!m_name.isEmpty() || !m_pFields) return m_name;
    return m_pFields->m_name;
}

// Without a field table there is nothing to list: an empty list.
SmartObject<VectorObject> ObjectProperties::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    if (m_bBounded)
        appendObjectFields(list.get(), m_pFields, m_pData, m_bSwap, m_pBase, m_nLength);
    else
        appendObjectFields(list.get(), m_pFields, m_pData, m_bSwap);
    return list;
}

// ---------------------------------------------------------------------------
// ObjectBinaryFile

ObjectBinaryFile::ObjectBinaryFile(const String& name, ObjectFields* fields, IByteArray* bytes)
    : ObjectProperties(fields, bytes ? bytes->getData() : nullptr), m_pByteArray(bytes) {
    m_name = name;
    if (!bytes) return;
    // Keeps the array alive for as long as the data pointer given to the base is in use; the
    // destructor gives the reference back.
    bytes->AddRef();
    // The record is the whole content, so it is bounded by it.
    setBounds(bytes->getData(), bytes->getLength());
}

ObjectBinaryFile::~ObjectBinaryFile() {
    if (m_pByteArray) m_pByteArray->Release();
}

// ---------------------------------------------------------------------------
// ObjectDataObject

ObjectDataObject::ObjectDataObject(Object* object) : m_pObject(object) {
    if (object) object->AddRef();
}

ObjectDataObject::~ObjectDataObject() {
    if (m_pObject) m_pObject->Release();
}

String ObjectDataObject::toString() const {
    // An own name hides the object's text, and without an object the name is returned even when
    // empty.
    if (!m_name.isEmpty() || !m_pObject) return m_name;
    return m_pObject->toString();
}

// The fields of the object's own class, not those of its bases.
SmartObject<VectorObject> ObjectDataObject::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    // The object itself is the record. It lives in this process in native byte order, so nothing
    // is swapped.
    if (m_pObject)
        ObjectProperties::appendObjectFields(list.get(), m_pObject->getClass()->getFields(), m_pObject, false);
    return list;
}

// ---------------------------------------------------------------------------
// ObjectByteArray

ObjectByteArray::~ObjectByteArray() {
    // The children may point into the bytes: they go first.
    clear();
    if (m_pByteArray) m_pByteArray->Release();
}

void ObjectByteArray::init(const String& name, IByteArray* bytes) {
    m_name = name;
    // The same array again changes the name alone and leaves the reference count as it was.
    if (bytes == m_pByteArray) return;
    // The new array is referenced before the old one is released, in case the old one was all that
    // kept it alive.
    if (bytes) bytes->AddRef();
    if (m_pByteArray) m_pByteArray->Release();
    m_pByteArray = bytes;
}

void ObjectByteArray::setWritable(bool writable) {
    if (!m_pByteArray) return;
    IMemMapFile* file = nullptr;
    // An array that is not a memory-mapped file is left as it is, without any report to the
    // caller.
    if (m_pByteArray->QueryInterface(IID_IMemMapFile, reinterpret_cast<void**>(&file)) != S_OK || !file) return;
    // The query's reference can go at once, as m_pByteArray still holds the object.
    file->Release();
    file->setWritable(writable);
    // Reached just when the mode was passed on to a file; the early returns skip it.
    updateBase();
}

void registerObjectPropertiesClasses() {
    ObjectByteArray::registerClass();
    ObjectProperties::registerClass();
    ObjectDataObject::registerClass();
}
