/*
 * Walks a record through its field table and hands on one typed value at a time. initField moves
 * the view: it sets the current index, the type and the address that getProp, construct and
 * serialize then work on. The whole-record methods move this same view and leave it on the last
 * field they visited, so a position set before such a call is lost.
 */
#include "reflect/FixedObject.h"

#include "props/ObjectValue.h"
#include "reflect/DataObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeMethods.h"
#include "util/Vector.h"

SmartObject<Object> BaseObject::getProp() const {
    // Without a placed current field the result is an empty reference, which appendProperties
    // leaves out of its list.
    if (!m_pType || !m_pFields || m_nField < 0 || m_nField >= m_pFields->getFieldCount()) return SmartObject<Object>();
    const String& name = m_pFields->getField(m_nField)->m_name;
    Enum* names = m_pFields->getEnum(name);
    // A value cut off by the end of the bytes is shown as the bytes there are.
    if (!names || m_pType->isVariableSize() || available() < m_pType->m_size) return toProp(name);
    int32_t v;
    String text;
    if (isTypeOf(TypeFlags::s_class, m_pType)) {
        // A flags type wraps the integer type its bits are stored in, so the number is read
        // through that inner type.
        v = at(m_pValue, static_cast<TypeFlags*>(m_pType)->m_flagsType).getInt();
        text = names->getFlags(v);
    } else {
        v = getInt();
        text = names->getName(v);
    }
    // When no name fits, the text is empty and the plain number is shown: a flags value of 0 names
    // no bits, so it comes out as an integer property of 0.
    if (!text.isEmpty()) return SmartObject<Object>(makeObject<ObjectPropString>(name, text));
    return SmartObject<Object>(makeObject<ObjectPropInt>(name, v));
}

FixedObject::FixedObject(Object* object)
    : BaseObject(object ? object->getClass()->getFields() : nullptr, object) {}

FixedObject::FixedObject(DataObject* object, int i) : FixedObject(static_cast<Object*>(object)) { initField(i); }

FixedObject::FixedObject(DataObject* object, const String& name) : FixedObject(static_cast<Object*>(object)) {
    initField(name);
}

// A field without a fixed place has no value in a fixed record.
void FixedObject::initField(int i) {
    m_nField = i;
    ClassFieldInfo* field = m_pFields && i >= 0 && i < m_pFields->getFieldCount() ? m_pFields->getField(i) : nullptr;
    bool placed = field && field->m_offset != -1;
    m_pType = placed ? field->m_type : nullptr;
    m_pValue = placed ? const_cast<uint8_t*>(m_pData) + field->m_offset : nullptr;
}

void FixedObject::initField(const String& name) {
    int i = m_pFields ? m_pFields->findFieldIndex(name) : -1;
    // In a view just constructed, a missing name leaves the index at -1, so getProp gives nothing.
    if (i >= 0) initField(i);
}

void FixedObject::construct() {
    for (int i = 0; m_pFields && i < m_pFields->getFieldCount(); ++i) {
        initField(i);
        if (m_pType && m_pType->m_methods) m_pType->m_methods->construct(m_pValue);
    }
}

void FixedObject::serialize(Archive& ar) {
    for (int i = 0; m_pFields && i < m_pFields->getFieldCount(); ++i) {
        initField(i);
        if (m_pType && m_pType->m_methods && m_pFields->getField(i)->hasFlag(ClassFieldInfo::kSerializable))
            m_pType->m_methods->serialize(m_pValue, ar);
    }
}

void FixedObject::appendProperties(VectorObject* list) {
    for (int i = 0; m_pFields && i < m_pFields->getFieldCount(); ++i) {
        initField(i);
        SmartObject<Object> prop = getProp();
        if (prop) list->add(prop.get());
    }
}

SmartObject<Object> FixedObject::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    appendProperties(list.get());
    return list;
}
