/*
 * Runs the generic operations of data objects by walking the class descriptors from the most
 * derived class upward and applying each field's method set at that field's offset. Equality,
 * copying, archiving and clearing share this path through forEachClass and forEachField and differ
 * in the flags they test. Saving and loading put one object through an Archive and turn a thrown
 * failure into a message and a plain answer. The remaining code builds and releases the tables
 * those walks read, so registration has to come before the generic operations.
 */
#include "reflect/DataObject.h"

#include "archive/Archive.h"
#include "Library.h"
#include "io/ReplacementFile.h"
#include "lang/CharArray.h"
#include "memory/FixedMemory.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/VariableObject.h"
#include "util/Collection.h"
#include "util/Date.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DataObject, ObjectRefCount)
LARK_IMPLEMENT_CLASS(TransientObject, DataObject)

DataObject::~DataObject() {}

void TransientObject::serialize(Archive&) {}

namespace {

// The offset counts from the Object pointer, so a described class must start at the same address
// as its Object base. Const is cast away for the method sets; const callers must write only
// through the target's fields.
char* fieldAt(const Object* object, const ClassFieldInfo* field) {
    return const_cast<char*>(reinterpret_cast<const char*>(object)) + field->m_offset;
}

// Calls visit(field, methods) for each field of a class's own table that has
// a method set and a place in the object.
template <class Visit>
void forEachField(IClass* cls, Visit visit) {
    ObjectFields* table = cls->getFields();
    if (!table) return;
    for (int i = 0; i < table->getFieldCount(); ++i) {
        ClassFieldInfo* field = table->getField(i);
        ITypeMethods* methods = field->getMethods();
        if (methods && field->m_offset >= 0) visit(field, methods);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Equality, copying, cloning

bool DataObject::equals(const Object* other) const {
    // The exact class must match, which also makes one set of offsets valid in both objects.
    if (!other || other->getClass() != getClass()) return false;
    // Starts true, so two objects of one class whose tables offer no field to compare count as
    // equal.
    bool equal = true;
    // forEachClass cannot be stopped from inside a visit, so this flag turns the remaining visits
    // into no-ops.
    bool decided = false;
    forEachClass(getClass(), false, [&](IClass* cls) {
        ObjectFields* table = cls->getFields();
        if (decided || !table) return;
        bool keyOnly = table->hasFlag(ObjectFields::kPrimaryKey);
        forEachField(cls, [&](ClassFieldInfo* field, ITypeMethods* methods) {
            // The result is overwritten per field, so after a mismatch the rest must be skipped or
            // a later match would hide it.
            if (!equal || field->hasFlag(ClassFieldInfo::kTransient)) return;
            if (keyOnly && !field->hasFlag(ClassFieldInfo::kPrimaryKey)) return;
            const char* theirs = fieldAt(other, field);
            const char* ours = fieldAt(this, field);
            equal = field->hasFlag(ClassFieldInfo::kUniqueReference) ? methods->isSame(theirs, ours)
                                                                       : methods->equals(theirs, ours);
        });
        // A primary key decides alone: the base classes are not compared.
        if (!equal || keyOnly) decided = true;
    });
    return equal;
}

void DataObject::copy(Object* target) const {
    // The target's class is not checked. Offsets come from this object's class, so the target must
    // be of that class or derived from it.
    if (!target || target == this) return;
    forEachClass(getClass(), false, [&](IClass* cls) {
        forEachField(cls, [&](ClassFieldInfo* field, ITypeMethods* methods) {
            if (!field->hasFlag(ClassFieldInfo::kTransient)) methods->assign(fieldAt(target, field), fieldAt(this, field));
        });
    });
}

SmartObject<Object> DataObject::clone() const {
    void* storage = getClass()->createObject();
    if (!storage) return SmartObject<Object>();
    // Adopted before copying, so the smart pointer already owns the new object if an assignment
    // throws. Transient fields are not copied and keep what construction gave them.
    SmartObject<Object> result = SmartObject<Object>::adopt(static_cast<Object*>(storage));
    copy(result);
    return result;
}

// ---------------------------------------------------------------------------
// Archiving

void DataObject::serialize(Archive& ar) { serialize(ar, getClass()); }

void DataObject::serialize(Archive& ar, IClass* cls) {
    // The tables' order is the archive's order, and fields carry no name here, so reordering or
    // inserting a serializable field changes the layout that earlier archives rely on.
    forEachClass(cls, false, [&](IClass* c) { serializeClass(ar, c); });
}

void DataObject::serializeClass(Archive& ar, IClass* cls) {
    if (!cls) return;
    forEachField(cls, [&](ClassFieldInfo* field, ITypeMethods* methods) {
        // kSerializable alone decides here, whereas copy and equals test kTransient.
        if (field->hasFlag(ClassFieldInfo::kSerializable)) methods->serialize(fieldAt(this, field), ar);
    });
}

// ---------------------------------------------------------------------------
// Sharing, clearing, look-ups

// Every live object of the class sits in the class's pool; the first one
// equal to this object is the shared one.
SmartObject<Object> DataObject::getUnique() {
    // The search is linear over the pool's live objects, comparing field by field; without a pool
    // the object answers for itself.
    FixedMemory* pool = getClass()->getAllocator();
    if (pool) {
        int n = pool->getBlockSize();
        size_t stride = static_cast<size_t>(pool->getElementSize());
        PoolWalk walk(pool);
        for (MemoryBlock* block = walk.first(); block; block = block->getNext())
            for (int i = block->getFirstIndex(n); i >= 0; i = block->getNextIndex(n, i)) {
                Object* candidate = static_cast<Object*>(block->getElement(n, i, stride));
                if (candidate != this && equals(candidate)) return SmartObject<Object>(candidate);
            }
    }
    return SmartObject<Object>(this);
}

// Each value is replaced by a freshly constructed one through the field's
// method set, so the references the old values held are given back. The
// transient members (reference counts, method sets, caches) are left alone.
void DataObject::clear() {
    // The whole chain includes ObjectRefCount; its live count is left alone because its root table
    // marks it transient.
    forEachClass(getClass(), true, [&](IClass* cls) {
        forEachField(cls, [&](ClassFieldInfo* field, ITypeMethods* methods) {
            if (field->hasFlag(ClassFieldInfo::kTransient)) return;
            // The method set builds its value in this buffer, so a field type reached here must
            // fit 16 bytes and that alignment.
            alignas(16) char fresh[16] = {};
            methods->construct(fresh);
            methods->assign(fieldAt(this, field), fresh);
            // Must follow assign: the temporary is given up only after the field has taken its
            // value.
            if (methods->getType() & kMethodsReferences) methods->remove(fresh);
            methods->destruct(fresh);
        });
    });
}

SmartObject<VectorObject> DataObject::getProperties(unsigned char) {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    forEachClass(getClass(), true, [&](IClass* cls) {
        ObjectFields* table = cls->getFields();
        if (!table) return;
        if (table->hasFlag(ObjectFields::kVariableSize))
            VariableObject(table, this).appendProperties(list.get());
        else
            FixedObject(table, this).appendProperties(list.get());
    });
    return list;
}

ClassFieldInfo* DataObject::getField(int index) const {
    ObjectFields* table = getClass()->getFields();
    if (!table || index < 0 || index >= table->getFieldCount()) return nullptr;
    return table->getField(index);
}

ClassFieldInfo* DataObject::getField(const String& name) const {
    // The nearest class wins, so a derived field hides a base field of the same name. A class
    // without a table is passed over and does not end the search.
    for (IClass* cls = getClass(); cls; cls = cls->getBaseClass()) {
        ObjectFields* table = cls->getFields();
        if (!table) continue;
        for (int i = 0; i < table->getFieldCount(); ++i)
            if (table->getField(i)->m_name.equals(name)) return table->getField(i);
    }
    return nullptr;
}

SmartObject<Object> DataObject::findFirst(const String&, const String&) { return SmartObject<Object>(); }
SmartObject<Object> DataObject::findFirst(const String&, int) { return SmartObject<Object>(); }
// The answer is a null pointer, not an empty list, so callers must test it before use.
SmartObject<VectorObject> DataObject::findAll(const String&, const String&) { return SmartObject<VectorObject>(); }
SmartObject<VectorObject> DataObject::findAll(const String&, int) { return SmartObject<VectorObject>(); }

// ---------------------------------------------------------------------------
// Files of one object

namespace {

// "Cannot save <file>: <cause>", the cause as the failure words it, or its
// class when it says nothing.
void showFileFailure(const char* doing, const String& fileName, Throwable* e) {
    String cause = e->getMessage();
    if (cause.isEmpty()) cause = e->getClass()->getClassName();
    libraryModule().messageBox(String(doing) + String(" ") + fileName + String(": ") + cause);
}

}  // namespace

// The archive is written to a file beside the target and takes the target's
// place only once complete, so a failure leaves the previous file as it was.
bool DataObject::saveObject(Object* object, const String& fileName) {
    try {
        replaceFile(fileName, [&](OutputStream* out) {
            // Lives only inside the callback, so the archive is destroyed before replaceFile goes
            // on to put the file in place.
            Archive ar(out, fileName, 0);
            ar.setStoreParams(2053, 4096);
            ar.writeObject(object);
        });
        return true;
    } catch (Throwable* e) {
        showFileFailure("Cannot save", fileName, e);
        Throwable::Delete(e);
        return false;
    }
}

SmartObject<Object> DataObject::loadObject(IClass* expected, const String& fileName) {
    try {
        // Declared before the archive, so the archive is destroyed first, while the stream it
        // reads still exists.
        InputStreamPtr in = globalFileSystem()->openInputStream(fileName);
        Archive ar(in.get(), fileName, 1);
        ar.setLoadParams(4096);
        return SmartObject<Object>::adopt(ar.readObject(expected));
    } catch (Throwable* e) {
        showFileFailure("Cannot load", fileName, e);
        Throwable::Delete(e);
        return SmartObject<Object>();
    }
}

// ---------------------------------------------------------------------------
// Declaring tables

// A table built ahead of its class's registration still lets the class be
// registered once.
void registerClassFields(bool (*registerClass)(), ClassHelper& cls, SmartObject<ObjectFields>& fields,
                         int objectSize, void (*getFields)(ObjectFields*)) {
    if (globalRuntime()->findClass(cls.getClassName()) != &cls) registerClass();
    buildClassFields(cls, fields, objectSize, getFields);
}

void buildClassFields(ClassHelper& cls, SmartObject<ObjectFields>& fields, int objectSize,
                      void (*getFields)(ObjectFields*)) {
    if (fields) return;
    // Filled as a local and published only when complete: if getFields throws, the slot stays
    // empty and a later call can try again.
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->m_size = objectSize;
    getFields(table);
    table->compact();
    fields = table;
    cls.setFields(table);
}

void deregisterClassFields(ClassHelper& cls, SmartObject<ObjectFields>& fields) {
    if (!fields) return;
    // The descriptor lets go before the slot does, so it is not left pointing at a released table.
    cls.setFields(nullptr);
    fields = nullptr;
}

void registerRecordFields(SmartObject<ObjectFields>& fields, const char* name, int size,
                          void (*getFields)(ObjectFields*)) {
    if (fields) return;
    // The slot is set before getFields runs, unlike in buildClassFields, so a nested call for the
    // same record returns at the test above. The record type is registered only once its fields
    // are filled.
    fields = makeObject<ObjectFields>();
    fields->m_name = String(name);
    fields->m_size = size;
    getFields(fields);
    fields->registerTypeRecord();
}

// ---------------------------------------------------------------------------
// The root classes' tables, kept here since their classes come before the
// reflection layer.

namespace {

// Reaches the protected counts of the root classes.
struct RootLayout : ObjectRefCount {
    static int32_t refCountOffset() { return memberOffset(&RootLayout::m_nRefCount); }
};

// Adds no members, so offsets taken through it fit ConstCharArray. Look-ups by name must use the
// table's names, such as m_dwRef for m_nRefCount.
struct CharArrayLayout : ConstCharArray {
    static void getFields(ObjectFields* table) {
        FieldTable<CharArrayLayout>(table)
            .addInterface("v-table", "ICharArray", 0)
            .addInteger("m_dwRef", &CharArrayLayout::m_nRefCount)
            .addArray("m_chars", "tchar", 0, &CharArrayLayout::m_pData)
            .addInteger("m_dataLength", &CharArrayLayout::m_nLength);
    }
};

// Ties a root class's descriptor to the function that fills its table and the slot that keeps the
// table alive; an empty slot means not built.
struct RootTable {
    ClassHelper* cls;
    void (*getFields)(ObjectFields*);
    SmartObject<ObjectFields> table;
};

RootTable s_rootTables[] = {
    {&Object::s_class, [](ObjectFields* t) { FieldTable<>(t).addInterface("v-table", "IObject", 0); }, {}},
    {&ObjectRefCount::s_class,
     [](ObjectFields* t) { FieldTable<>(t).addInteger("m_dwRef", RootLayout::refCountOffset()).setTransient(); }, {}},
    {&ConstCharArray::s_class, &CharArrayLayout::getFields, {}},
};

void buildRootTables() {
    for (RootTable& root : s_rootTables) {
        if (root.table) continue;
        root.table = makeObject<ObjectFields>();
        root.table->m_size = root.cls->getObjectSize();
        root.getFields(root.table);
        root.table->compact();
        root.cls->setFields(root.table);
    }
}

void releaseRootTables() {
    for (RootTable& root : s_rootTables) deregisterClassFields(*root.cls, root.table);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void registerDataObjectClasses() {
    registerCoreClasses();
    SmartObject<Namespace> global = makeObject<Namespace>();
    // Set before the type classes and tables are registered, since record types are entered in the
    // global namespace.
    Namespace::setGlobal(global);
    registerTypeClasses();
    // The tables below describe their flags with bit fields.
    buildTypeExTables();
    ClassFieldInfo::registerDataObject();
    ObjectFields::registerDataObject();
    Namespace::registerDataObject();
    Enum::registerDataObject();
    DataObject::registerClass();
    buildRootTables();
    registerCollectionClasses();
    Date::registerDataObject();
}

void deregisterDataObjectClasses() {
    // Namespaces let go of what they hold first, while the classes' tables are still attached.
    Namespace::releaseAll();
    Enum::deregisterDataObject();
    Namespace::deregisterDataObject();
    ClassFieldInfo::deregisterDataObject();
    ObjectFields::deregisterDataObject();
    Date::deregisterDataObject();
    deregisterCollectionClasses();
    deregisterTypeClasses();
    // Class chains end at the roots, so these tables outlast those of the classes derived from
    // them.
    releaseRootTables();
}
