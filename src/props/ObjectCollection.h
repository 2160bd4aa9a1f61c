// The nodes of the property-object tree: a viewer asks each node for its
// text, its properties and its children without knowing its class.
// Properties belong to items, children to collections; a caller tests the
// class before it asks.
#pragma once

#include "reflect/DataObject.h"
#include "util/Vector.h"

class LARKOBJ_API ObjectItem : public DataObject {
    LARK_DECLARE_CLASS(ObjectItem)
public:
    ObjectItem() {}

    virtual bool hasProperties() { return false; }
    // A new list for the caller, or null.
    virtual SmartObject<VectorObject> getProperties() { return SmartObject<VectorObject>(); }
};

class LARKOBJ_API ObjectCollection : public ObjectItem {
    LARK_DECLARE_CLASS(ObjectCollection)
public:
    ObjectCollection() {}

    virtual bool hasChildren() { return false; }
    // A list holding the children for the caller, or null.
    virtual SmartObject<VectorObject> getChildren() { return SmartObject<VectorObject>(); }
};

// Registers the property-object classes in their fixed order.
LARKOBJ_API void registerPropertyObjectClasses();
LARKOBJ_API void deregisterPropertyObjectClasses();
