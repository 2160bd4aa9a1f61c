/*
 * Gives the nodes of the property-object tree their text, field tables and children. An aggregate
 * passes on the text of the object it points to, while a list wraps a plain value in a new child
 * node that its group then holds. A byte range stores no children: it cuts itself into hex-dump
 * lines afresh at each request. The two functions at the end enter the classes into the class
 * system and take the data-object classes out again.
 */
#include "props/ObjectCollection.h"

#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "props/HexInteger.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"

// The second name is the direct base and must agree with the class declaration. The classes of the
// DATA_OBJECT kind here have their getFields below.
LARK_IMPLEMENT_CLASS(ObjectItem, DataObject)
LARK_IMPLEMENT_CLASS(ObjectCollection, ObjectItem)
LARK_IMPLEMENT_CLASS(ObjectCollectionValue, ObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectAggregate, ObjectCollectionValue)
LARK_IMPLEMENT_DATA_OBJECT(ObjectAggregateWeak, ObjectAggregate)
LARK_IMPLEMENT_DATA_OBJECT(ObjectAggregateStrong, ObjectAggregate)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropObject, ObjectAggregateStrong)
LARK_IMPLEMENT_DATA_OBJECT(ObjectVector, ObjectCollectionValue)
LARK_IMPLEMENT_DATA_OBJECT(FilterVector, ObjectCollectionValue)
LARK_IMPLEMENT_DATA_OBJECT(ObjectBinaryVector, ObjectCollection)

namespace {

// Bytes per hex-dump line of a byte range.
constexpr int32_t kBytesPerLine = 16;

// The text of an aggregated object; a node standing for nothing has none.
String aggregateText(const Object* object) { return object ? object->toString() : String(); }

// Appends a child made with its creation reference; the list keeps the only one.
void addNew(ObjectGroup& group, Object* child) { group.add(SmartObject<Object>::adopt(child).get()); }

}  // namespace

// ---------------------------------------------------------------------------
// Field tables

void ObjectAggregateWeak::getFields(ObjectFields* table) {
    // The weak mark matches the destructor-less class: the pointer carries no reference, so code
    // working from the table must not treat it as an owned one.
    FieldTable<ObjectAggregateWeak>(table).addObject("m_object", "Object", &ObjectAggregateWeak::m_object)
        .setWeakReference();
}

// The same member as in the weak aggregate but without the weak mark, since this class does hold a
// reference.
void ObjectAggregateStrong::getFields(ObjectFields* table) {
    FieldTable<ObjectAggregateStrong>(table).addObject("m_object", "Object", &ObjectAggregateStrong::m_object);
}

// Lists just the member this class adds; m_object stands in the table of its base.
void ObjectPropObject::getFields(ObjectFields* table) {
    FieldTable<ObjectPropObject>(table).addString("m_name", &ObjectPropObject::m_name);
}

void ObjectVector::getFields(ObjectFields* table) {
    FieldTable<ObjectVector>(table)
        .addString("m_name", &ObjectVector::m_name)
        .addObject("m_objects", "Object", &ObjectVector::m_objects);
}

// The count alone is described; a new member that should be archived needs an entry here.
void FilterVector::getFields(ObjectFields* table) {
    FieldTable<FilterVector>(table).addInteger("m_count", &FilterVector::m_count);
}

void ObjectBinaryVector::getFields(ObjectFields* table) {
    FieldTable<ObjectBinaryVector>(table)
        .addArray("m_base", "byte", -1, &ObjectBinaryVector::m_base)
        .addDword("m_offset", &ObjectBinaryVector::m_offset)
        .addInteger("m_size", &ObjectBinaryVector::m_size)
        .addString("m_name", &ObjectBinaryVector::m_name);
}

// ---------------------------------------------------------------------------
// Aggregates

String ObjectAggregateWeak::toString() const { return aggregateText(m_object); }

// Takes a reference of its own, so the caller keeps and later releases its own one. Null is
// allowed and stands for nothing.
ObjectAggregateStrong::ObjectAggregateStrong(Object* object) : m_object(object) {
    if (m_object) m_object->AddRef();
}

// Releases whatever m_object points to by now. The member is public, so code that replaces it
// directly must also move the reference.
ObjectAggregateStrong::~ObjectAggregateStrong() {
    if (m_object) m_object->Release();
}

String ObjectAggregateStrong::toString() const { return aggregateText(m_object); }

String ObjectPropObject::toString() const {
    StringBuffer text(128);
    // A missing object is spelled out as "null" here, whereas the plain aggregates show empty text
    // for it.
    text.append(m_name).append(" = ").append(m_object ? m_object->toString() : String("null"));
    return text.toString();
}

// ---------------------------------------------------------------------------
// Lists

void ObjectVector::addString(const String& text) { addNew(m_objects, new ObjectString(text)); }
// The new object's creation reference is adopted by a temporary that ends with the statement, so
// the group's own reference is the one left.
void ObjectVector::addInteger(int32_t value) { addNew(m_objects, new Integer(value)); }
// The cast keeps all 32 bits: 0x80000000 is stored as a negative number, and HexInteger::toString
// turns it back to unsigned and shows 80000000.
void ObjectVector::addDword(uint32_t value) { addNew(m_objects, new HexInteger(static_cast<int32_t>(value))); }

// The name belongs to the new child; the list's own m_name is untouched.
void ObjectVector::addStringProp(const String& name, const String& value) {
    addNew(m_objects, new ObjectPropString(name, value));
}

void ObjectVector::addIntegerProp(const String& name, int32_t value) {
    addNew(m_objects, new ObjectPropInt(name, value));
}

void ObjectVector::addDwordProp(const String& name, uint32_t value) {
    addNew(m_objects, new ObjectPropDword(name, value));
}

String FilterVector::toString() const {
    // An empty filter shows its bare name without "(0)"; with a count of 3 the name is followed by
    // " (3)".
    if (m_count == 0) return m_name;
    StringBuffer text(128);
    text.append(m_name).append(" (").append(static_cast<int>(m_count)).append(")");
    return text.toString();
}

// ---------------------------------------------------------------------------
// Byte ranges

String ObjectBinaryVector::toString() const {
    StringBuffer text(128);
    if (!m_name.isEmpty()) text.append(m_name).append(" = ");
    // The second figure is the offset just past the last byte: offset 0x100 and size 40 give
    // "0x100 - 0x128   40". The sum is unsigned, so it wraps instead of overflowing a signed
    // number.
    text.append("0x").append(Integer::toHexString(m_offset));
    text.append(" - 0x").append(Integer::toHexString(m_offset + static_cast<uint32_t>(m_size)));
    text.append("   ").append(static_cast<int>(m_size));
    return text.toString();
}

// Builds new line objects on every call, so a caller that needs the same lines twice must keep the
// list. The lines point into the bytes without owning them, and the bytes must outlive them.
SmartObject<VectorObject> ObjectBinaryVector::getChildren() {
    SmartObject<VectorObject> lines = makeObject<VectorObject>();
    // A size of zero or less skips the loop and gives an empty list, in step with hasChildren.
    for (int32_t done = 0; done < m_size; done += kBytesPerLine) {
        // The last line takes what is left: a size of 40 gives lines of 16, 16 and 8 bytes.
        int32_t count = m_size - done < kBytesPerLine ? m_size - done : kBytesPerLine;
        // Set member by member: an offset past 2 GB must not move the pointer backwards.
        uint32_t offset = m_offset + static_cast<uint32_t>(done);
        SmartObject<ObjectBinaryWithOffset> line =
            makeObject<ObjectBinaryWithOffset>();
        // A range without its bytes (one read back from an archive, which
        // keeps none) has lines over no bytes.
        line->m_p = m_base ? m_base + offset : nullptr;
        line->m_size = count;
        // Counted from m_base, not from the start of the range: a range at 0x100 has its second
        // line at 0x110.
        line->m_offset = static_cast<int32_t>(offset);
        lines->add(line.get());
    }
    // The list is the caller's; this node keeps no pointer to it.
    return lines;
}

// ---------------------------------------------------------------------------
// Registration

void registerPropertyObjectClasses() {
    // Among the classes declared in this module's header, a base comes before those derived from
    // it, as ObjectAggregateStrong does before ObjectPropObject. Keep that when adding one.
    ObjectItem::registerClass();
    ObjectCollection::registerClass();
    ObjectValue::registerClass();
    ObjectCollectionValue::registerClass();
    ObjectString::registerDataObject();
    ObjectStringLiteral::registerClass();
    ObjectReference::registerDataObject();
    ObjectBinary::registerDataObject();
    ObjectBinaryWithOffset::registerDataObject();
    ObjectProp::registerDataObject();
    ObjectPropString::registerDataObject();
    ObjectPropDword::registerDataObject();
    ObjectPropInt::registerDataObject();
    ObjectPropLong::registerDataObject();
    ObjectPropDate::registerDataObject();
    ObjectPropFloat::registerDataObject();
    ObjectPropDouble::registerDataObject();
    ObjectAggregate::registerClass();
    ObjectAggregateWeak::registerDataObject();
    ObjectAggregateStrong::registerDataObject();
    ObjectPropObject::registerDataObject();
    ObjectVector::registerDataObject();
    FilterVector::registerDataObject();
    ObjectBinaryVector::registerDataObject();
}

// Undoes the registerDataObject calls above, one for one and in the same order. Classes entered
// with registerClass have no counterpart here, so a new data-object class needs a line in both
// functions.
void deregisterPropertyObjectClasses() {
    ObjectString::deregisterDataObject();
    ObjectReference::deregisterDataObject();
    ObjectBinary::deregisterDataObject();
    ObjectBinaryWithOffset::deregisterDataObject();
    ObjectProp::deregisterDataObject();
    ObjectPropString::deregisterDataObject();
    ObjectPropDword::deregisterDataObject();
    ObjectPropInt::deregisterDataObject();
    ObjectPropLong::deregisterDataObject();
    ObjectPropDate::deregisterDataObject();
    ObjectPropFloat::deregisterDataObject();
    ObjectPropDouble::deregisterDataObject();
    ObjectAggregateWeak::deregisterDataObject();
    ObjectAggregateStrong::deregisterDataObject();
    ObjectPropObject::deregisterDataObject();
    ObjectVector::deregisterDataObject();
    FilterVector::deregisterDataObject();
    ObjectBinaryVector::deregisterDataObject();
}
