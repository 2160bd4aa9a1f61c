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

template <class View>
View boundedView(ObjectFields* fields, const void* data, bool swap, const void* base, int64_t length) {
    View view(fields, data);
    view.m_bSwap = swap;
    if (base) {
        const uint8_t* start = static_cast<const uint8_t*>(base);
        view.setBounds(start, start + (length > 0 ? length : 0));
    }
    return view;
}

}  // namespace

int32_t ObjectProperties::appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap) {
    return appendObjectFields(list, fields, data, swap, nullptr, 0);
}

int32_t ObjectProperties::appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap,
                                             const void* base, int64_t length) {
    if (!list || !fields) return 0;
    if (!fields->hasFlag(ObjectFields::kVariableSize)) {
        boundedView<FixedObject>(fields, data, swap, base, length).appendProperties(list);
        return fields->m_size;
    }
    VariableObject view = boundedView<VariableObject>(fields, data, swap, base, length);
    view.appendProperties(list);
    return view.getSize();
}

String ObjectProperties::toString() const {
    if (!m_name.isEmpty() || !m_pFields) return m_name;
    return m_pFields->m_name;
}

// Without a field table there is nothing to list: an empty list.
SmartObject<VectorObject> ObjectProperties::getProperties() {
    SmartObject<VectorObject> list = SmartObject<VectorObject>::adopt(new VectorObject());
    appendObjectFields(list.get(), m_pFields, m_pData, m_bSwap, m_pBase, m_nLength);
    return list;
}

// ---------------------------------------------------------------------------
// ObjectBinaryFile

ObjectBinaryFile::ObjectBinaryFile(const String& name, ObjectFields* fields, IByteArray* bytes)
    : ObjectProperties(fields, bytes ? bytes->getData() : nullptr), m_pByteArray(bytes) {
    m_name = name;
    if (!bytes) return;
    bytes->AddRef();
    // The record is the whole content, so it is bounded by it.
    static const uint8_t s_noBytes = 0;
    setBounds(bytes->getData() ? bytes->getData() : &s_noBytes, bytes->getLength());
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
    if (!m_name.isEmpty() || !m_pObject) return m_name;
    return m_pObject->toString();
}

// The fields of the object's own class, not those of its bases.
SmartObject<VectorObject> ObjectDataObject::getProperties() {
    SmartObject<VectorObject> list = SmartObject<VectorObject>::adopt(new VectorObject());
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
    if (bytes == m_pByteArray) return;
    if (bytes) bytes->AddRef();
    if (m_pByteArray) m_pByteArray->Release();
    m_pByteArray = bytes;
}

void ObjectByteArray::setWritable(bool writable) {
    if (!m_pByteArray) return;
    IMemMapFile* file = nullptr;
    if (m_pByteArray->QueryInterface(IID_IMemMapFile, reinterpret_cast<void**>(&file)) != S_OK || !file) return;
    file->Release();
    file->setWritable(writable);
    updateBase();
}

void registerObjectPropertiesClasses() {
    ObjectByteArray::registerClass();
    ObjectProperties::registerClass();
    ObjectDataObject::registerClass();
}
