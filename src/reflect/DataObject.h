// Data objects: classes that describe their own members in a field table,
// so that equality, copying, cloning and archiving work field by field
// without hand-written code. Every class of the chain contributes its own
// table; the generic operations walk from the most derived class up.
#pragma once

#include <bit>

#include "core/Class.h"

class ObjectFields;
class ClassFieldInfo;
class VectorObject;

// The offset of a data member: the ABI represents a pointer to a data member
// as the member's offset.
template <class M, class X>
inline int32_t memberOffset(M X::*member) {
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "a data-member pointer is an offset");
    return static_cast<int32_t>(std::bit_cast<ptrdiff_t>(member));
}

// Points a counted slot at p: p is taken before the old target goes.
template <class T>
inline void holdReference(T*& slot, T* p) {
    if (p == slot) return;
    if (p) p->AddRef();
    T* old = slot;
    slot = p;
    if (old) old->Release();
}

class LARKOBJ_API DataObject : public ObjectRefCount {
    LARK_DECLARE_CLASS(DataObject)
public:
    DataObject() {}
    DataObject(const DataObject&) : ObjectRefCount() {}
    DataObject& operator=(const DataObject&) { return *this; }
    ~DataObject() override;

    // By the field tables: a class with a primary key compares its key
    // fields only; otherwise every non-transient field of every class.
    bool equals(const Object* other) const override;
    void serialize(Archive& ar) override;

    // Copies every non-transient field into a target of the same layout.
    void copy(Object* target) const;
    // A new object of this class with every field copied; null when the
    // class cannot be created by its descriptor.
    SmartObject<Object> clone() const;
    // Archives the fields of the class and of its bases, most derived first.
    void serialize(Archive& ar, IClass* cls);
    // Archives the fields of one class's own table.
    void serializeClass(Archive& ar, IClass* cls);
    // A live object of this class equal to this one, else this one; either
    // way with a reference for the caller.
    SmartObject<Object> getUnique();
    // Gives every non-transient field of every class its constructed value,
    // letting go of the references it held.
    void clear();

    // The property objects of every field of every class of the chain,
    // most derived class first. The argument changes nothing.
    SmartObject<VectorObject> getProperties(unsigned char all = 0);

    // A field of the most derived class's table by position, or the first
    // field of that name along the class chain.
    ClassFieldInfo* getField(int index) const;
    ClassFieldInfo* getField(const String& name) const;

    // Declared searches: no search is defined over a single object.
    SmartObject<Object> findFirst(const String& fieldName, const String& value);
    SmartObject<Object> findFirst(const String& fieldName, int value);
    SmartObject<VectorObject> findAll(const String& fieldName, const String& value);
    SmartObject<VectorObject> findAll(const String& fieldName, int value);

    // One archive holding one object reference. The file is written beside
    // the target and renamed over it once complete, so a failed save leaves
    // the previous file as it was; failures show "DataObject::saveObject
    // failed" and answer false.
    static bool saveObject(Object* object, const String& fileName);
    // The object stored in the file, of the expected class or one derived
    // from it (null accepts any); failures show "DataObject::loadObject
    // failed" and answer null.
    static SmartObject<Object> loadObject(IClass* expected, const String& fileName);

    // The visit of the generic operations: the class and each base, stopping
    // before ObjectRefCount unless the whole chain is asked for.
    template <class Visit>
    static void forEachClass(IClass* cls, bool wholeChain, Visit visit) {
        for (; cls; cls = cls->getBaseClass()) {
            if (!wholeChain && cls == &ObjectRefCount::s_class) return;
            visit(cls);
        }
    }
};

// An object whose class never archives anything, whatever its fields say.
class LARKOBJ_API TransientObject : public DataObject {
    LARK_DECLARE_CLASS(TransientObject)
public:
    TransientObject() {}
    void serialize(Archive& ar) override;
};

// A data-object class adds to its body
//     LARK_DECLARE_DATA_OBJECT(Foo)
// and lists its members in its source file:
//     LARK_IMPLEMENT_DATA_OBJECT(Foo, Base)
//     void Foo::getFields(ObjectFields* table) {
//         FieldTable<Foo>(table)
//             .addString("m_strName", &Foo::m_strName)
//             .addInteger("m_nCount", &Foo::m_nCount).setTransient();
//     }
// Its registration function then calls Foo::registerDataObject().
#define LARK_DECLARE_DATA_OBJECT(X)                 \
    LARK_DECLARE_CLASS(X)                           \
public:                                             \
    static SmartObject<ObjectFields> s_fields;      \
    static void getFields(ObjectFields* table);     \
    static void registerDataObject();               \
    static void deregisterDataObject();

// The table part alone, for classes whose descriptor is declared otherwise.
#define LARK_IMPLEMENT_FIELDS(X)                                                            \
    SmartObject<ObjectFields> X::s_fields;                                                  \
    void X::registerDataObject() {                                                          \
        registerClassFields(&X::registerClass, s_class, s_fields, sizeof(X), &X::getFields); \
    }                                                                                       \
    void X::deregisterDataObject() { deregisterClassFields(s_class, s_fields); }

#define LARK_IMPLEMENT_DATA_OBJECT(X, Base) \
    LARK_IMPLEMENT_CLASS(X, Base)           \
    LARK_IMPLEMENT_FIELDS(X)

#define LARK_IMPLEMENT_ABSTRACT_DATA_OBJECT(X, Base) \
    LARK_IMPLEMENT_ABSTRACT_CLASS(X, Base)           \
    LARK_IMPLEMENT_FIELDS(X)

// A plain structure without a descriptor describes its layout as a record
// type of the global namespace, named after the structure:
//     LARK_DECLARE_RECORD_FIELDS()      in the body, where it may stay public
//     LARK_IMPLEMENT_RECORD_FIELDS(Foo) in the source file, with Foo::getFields
#define LARK_DECLARE_RECORD_FIELDS()            \
public:                                         \
    static SmartObject<ObjectFields> s_fields;  \
    static void getFields(ObjectFields* table); \
    static void registerDataObject();           \
    static void deregisterDataObject();

#define LARK_IMPLEMENT_RECORD_FIELDS(X)                                                                   \
    SmartObject<ObjectFields> X::s_fields;                                                                \
    void X::registerDataObject() { registerRecordFields(s_fields, #X, sizeof(X), &X::getFields); }        \
    void X::deregisterDataObject() { s_fields = nullptr; }

// Builds a class's table once: registers the class, fills a new table of
// the object size, shares its types and hands it to the descriptor. A second
// call finds the table and does nothing.
LARKOBJ_API void registerClassFields(bool (*registerClass)(), ClassHelper& cls, SmartObject<ObjectFields>& fields,
                                     int objectSize, void (*getFields)(ObjectFields*));
// The same without registering the class.
LARKOBJ_API void buildClassFields(ClassHelper& cls, SmartObject<ObjectFields>& fields, int objectSize,
                                  void (*getFields)(ObjectFields*));
LARKOBJ_API void deregisterClassFields(ClassHelper& cls, SmartObject<ObjectFields>& fields);

// The layout of a plain structure as a record type of the global namespace.
LARKOBJ_API void registerRecordFields(SmartObject<ObjectFields>& fields, const char* name, int size,
                                      void (*getFields)(ObjectFields*));

// The reflection core: root classes, the global namespace, the type
// classes, the field tables of the library's own classes, the collections
// and Date, in that order; the exit list releases them again.
LARKOBJ_API void registerDataObjectClasses();
LARKOBJ_API void deregisterDataObjectClasses();
