/*
 * Builds the pieces of a record declaration on top of the reflection classes. The record from
 * newRecord carries its namespace, which attachEnum then uses to find or add enumerations.
 */
#include "images/ImageRecords.h"

#include "reflect/Namespace.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"

namespace image_records {

SmartObject<ObjectFields> newRecord(const char* ns, const char* name, int32_t size) {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String(name);
    record->m_size = size;
    record->setNamespace(String(ns));
    return record;
}

void attachEnum(ObjectFields* record, const char* name, std::initializer_list<EnumValue> values) {
    // An enumeration already in the namespace under this name is reused, and the values passed are
    // then ignored.
    Enum* e = record->m_ns->getEnum(String(name));
    if (!e) {
        SmartObject<Enum> made = makeObject<Enum>();
        made->m_name = String(name);
        for (const EnumValue& v : values) made->addValue(String(v.name), v.value);
        record->m_ns->addEnum(made);
        e = made.get();
    }
    record->setEnum(String(), e);
}

void addCountedBytes(ObjectFields* record, const char* name, const char* countField, int32_t offset) {
    record->m_flags |= ObjectFields::kVariableSize;
    record->m_size = -1;
    SmartObject<TypeVarArray> bytes = makeObject<TypeVarArray>();
    bytes->setBaseType(TypeBase::getBasicType(String("byte")).get());
    // The count is referred to by field index, so its field must be added to the record before
    // this call.
    bytes->m_sizeIndex = static_cast<int16_t>(record->findFieldIndex(String(countField)));
    bytes->m_op = TypeVarArray::value;
    record->addField(String(name), bytes, offset);
}

}  // namespace image_records
