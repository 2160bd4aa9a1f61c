// The leaves of the property-object tree: objects that only have a text.
#pragma once

#include "reflect/DataObject.h"

class LARKOBJ_API ObjectValue : public DataObject {
    LARK_DECLARE_CLASS(ObjectValue)
public:
    ObjectValue() {}
};

// One text, shown as it is.
class LARKOBJ_API ObjectString : public ObjectValue {
    LARK_DECLARE_DATA_OBJECT(ObjectString)
public:
    ObjectString() {}
    explicit ObjectString(const String& text) : m_string(text) {}

    String toString() const override { return m_string; }
    void append(const String& text) { m_string += text; }

    String m_string;
};
