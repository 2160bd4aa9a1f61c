#include "props/ObjectCollection.h"

#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(ObjectItem, DataObject)
LARK_IMPLEMENT_CLASS(ObjectCollection, ObjectItem)
LARK_IMPLEMENT_CLASS(ObjectValue, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ObjectString, ObjectValue)

void ObjectString::getFields(ObjectFields* table) {
    FieldTable<ObjectString>(table).addString("m_string", &ObjectString::m_string);
}

void registerPropertyObjectClasses() {
    ObjectItem::registerClass();
    ObjectCollection::registerClass();
    ObjectValue::registerClass();
    ObjectString::registerDataObject();
}

void deregisterPropertyObjectClasses() { ObjectString::deregisterDataObject(); }
