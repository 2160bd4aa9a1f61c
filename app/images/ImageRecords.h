// Helpers shared by the image formats' record declarations: one record of
// a namespace, registered once, with enums and byte arrays counted by a
// field of the same record.
#pragma once

#include <initializer_list>

#include "reflect/ObjectFields.h"

namespace image_records {

struct EnumValue {
    const char* name;
    int32_t value;
};

// A new record of the namespace with its name and size (-1: variable).
SmartObject<ObjectFields> newRecord(const char* ns, const char* name, int32_t size);
// An enumeration of the record's namespace, attached to the field added last.
void attachEnum(ObjectFields* record, const char* name, std::initializer_list<EnumValue> values);
// Bytes counted by the value of an earlier field; marks the record variable.
void addCountedBytes(ObjectFields* record, const char* name, const char* countField, int32_t offset);

}  // namespace image_records
