#include "DataObjectActions.h"

#include <charconv>
#include <cstring>

#include "ComponentEx.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "codemodel/CodeWriter.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "io/Path.h"
#include "lang/Number.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Toolkit.h"
#include "memory/FixedMemory.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/FixedObject.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeMethods.h"
#include "util/HashTable.h"
#include "util/Vector.h"

namespace DataObjectActionsLocal {
namespace {

constexpr int kImageClosed = 0;
constexpr int kImageOpen = 1;
constexpr int kImageFieldTable = 25;
constexpr int kImageField = 20;

constexpr int kStateEnabled = 1;
constexpr int kStateDisabled = 3;

// The field flags shown in a field's text.
constexpr uint32_t kFlagNotNull = 0x01;
constexpr uint32_t kFlagUnique = 0x02;
constexpr uint32_t kFlagTransient = 0x04;
constexpr uint32_t kFlagParent = 0x10;
constexpr uint32_t kFlagPrimary = 0x20;

PropertiesDialog s_propertiesDialog = nullptr;

String decimalText(uint64_t value) {
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    return String(text, static_cast<int>(end - text));
}

// A pool that records the file and line of every allocation.
FixedMemory* trackingPool(IClass* cls) {
    FixedMemory* pool = cls ? cls->getAllocator() : nullptr;
    return pool && pool->isTracking() ? pool : nullptr;
}

void addTrackingValues(VectorObject* values, Object* object) {
    FixedMemory* pool = trackingPool(object->getClass());
    if (!pool || !pool->isElement(object)) return;
    MemoryTrackData* track = pool->getTrackData(object);
    String file = track && track->file ? Path::getFileName(String(track->file)) : String();
    values->add(makeObject<ObjectString>(file).get());
    values->add(makeObject<Integer>(track ? track->line : 0).get());
    values->add(makeObject<ObjectReference>(static_cast<void*>(object)).get());
}

bool isWeakReference(TypeBase* type) {
    return TypeReference::s_class.isKindOf(type) && !static_cast<TypeReference*>(type)->m_strong;
}

// A weak reference is shown as its address and never followed: nothing
// keeps its target alive (an object loaded from a file may hold one to an
// object that went with the archive).
SmartObject<Object> fieldValue(const FixedObject& view) {
    if (!view.m_pType || !view.m_pValue) return SmartObject<Object>();
    if (!isWeakReference(view.m_pType)) return view.toObject();
    void* target = nullptr;
    std::memcpy(&target, view.m_pValue, sizeof target);
    if (!target) return SmartObject<Object>();
    return SmartObject<Object>(makeObject<ObjectReference>(target).get());
}

// A field is a table column when its value reads as text: a number, a
// text, a date, an owned object (by its text) or a collection (by its
// count). A field that holds an address (an interface such as every
// object's v-table, a pointer, a reference that owns nothing) or memory
// laid out inside the object (an array, a record, a binary) has no text
// of its own: in a cell it would show an address or the object's raw bytes.
bool readsAsText(TypeBase* type) {
    if (!type) return false;
    if (TypeBinary::s_class.isKindOf(type) || TypeVoid::s_class.isKindOf(type)) return false;
    if (TypeBasic::s_class.isKindOf(type) || TypeNumeric::s_class.isKindOf(type)) return true;
    return TypeObject::s_class.isKindOf(type) && static_cast<TypeReference*>(type)->m_strong;
}

bool isChosen(TypeBase* type, DataObjectActions::FieldChoice choice) {
    return choice == DataObjectActions::FieldChoice::all || readsAsText(type);
}

// The chosen fields a class declares itself, read from the object in their
// order.
void addDeclaredValues(VectorObject* values, Object* object, ObjectFields* fields, DataObjectActions::FieldChoice choice) {
    FixedObject view(fields, object);
    for (int i = 0; i < fields->getFieldCount(); ++i) {
        if (!isChosen(fields->getFieldType(i), choice)) continue;
        view.initField(i);
        values->add(fieldValue(view).get());
    }
}

// A context for asking about the object again, with the flags cleared.
ObjectActionContext freshContext(ObjectActionContext* ctx) { return ObjectActionContext(ctx->m_pObject, *ctx); }

String childName(ObjectActionContext* ctx, Object* child) {
    ObjectActionContext childCtx(child, ctx->actions());
    childCtx.m_pParent = ctx->m_pObject;
    return ctx->actions()->getDisplayName(&childCtx);
}

void writeNames(CodeWriter& writer, ObjectActionContext* ctx, VectorObject* objects) {
    for (int i = 0; objects && i < objects->size(); ++i) writer.writeLine(childName(ctx, static_cast<Object*>(objects->get(i))));
}

// Delete and Copy Project are the container's to carry out: the state is the
// parent's, asked with the object as its child, and 3 without a parent.
int parentState(ObjectActionContext* ctx, const String& command) {
    if (!ctx->m_pParent || ctx->m_pChild) return kStateDisabled;
    return getParentCommandState(ctx, command) == kStateEnabled ? kStateEnabled : kStateDisabled;
}

}  // namespace
}  // namespace DataObjectActionsLocal

void setDataObjectPropertiesDialog(PropertiesDialog dialog) { DataObjectActionsLocal::s_propertiesDialog = dialog; }

// ---------------------------------------------------------------------------
// Fields and values

SmartObject<VectorObject> DataObjectActions::getPropertyNames(IClass* cls, FieldChoice choice) {
    SmartObject<VectorObject> names = makeObject<VectorObject>();
    if (!cls) return names;
    SmartObject<ObjectFields> all = SmartObject<ObjectFields>::adopt(cls->getAllFields());
    for (int i = 0; all && i < all->getFieldCount(); ++i)
        if (DataObjectActionsLocal::isChosen(all->getFieldType(i), choice)) names->add(makeObject<ObjectString>(all->getFieldName(i)).get());
    if (DataObjectActionsLocal::trackingPool(cls)) {
        for (const char* column : {kTrackFileName, kTrackLine, kTrackPointer})
            names->add(makeObject<ObjectString>(String(column)).get());
    }
    return names;
}

SmartObject<VectorObject> DataObjectActions::getFieldValues(Object* object, FieldChoice choice) {
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    if (!object) return values;
    for (IClass* cls = object->getClass(); cls; cls = cls->getBaseClass()) {
        if (ObjectFields* fields = cls->getFields()) DataObjectActionsLocal::addDeclaredValues(values, object, fields, choice);
    }
    DataObjectActionsLocal::addTrackingValues(values, object);
    return values;
}

void DataObjectActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    properties = getFieldValues(ctx->m_pObject);
}

// A table asks with a context holding only the dispatcher: without a row
// there is no class to name the columns of. A table shows text only.
void DataObjectActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext* ctx) {
    if (ctx->m_pObject) names = getPropertyNames(ctx->m_pObject->getClass(), FieldChoice::text);
}

void DataObjectActions::getRow(SmartObject<Object>& row, ObjectActionContext* ctx) {
    if (!ctx->m_pObject) return;
    SmartObject<VectorObject> values = getFieldValues(ctx->m_pObject, FieldChoice::text);
    row = SmartObject<Object>(values.get());
}

// ---------------------------------------------------------------------------
// Menu, states and commands

void DataObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    addStandardMenuItems(helper.getMenu(), 0);
    updateMenuStates(helper.getMenu(), ctx);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

int DataObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    switch (parseCommandId(command)) {
    case kCommandProperties:
        return DataObjectActionsLocal::s_propertiesDialog ? DataObjectActionsLocal::kStateEnabled : DataObjectActionsLocal::kStateDisabled;
    case kCommandViewAsText:
    case kCommandViewDetached:
    case kCommandSaveObject:
    case kCommandCopy:
        return DataObjectActionsLocal::kStateEnabled;
    case kCommandDelete:
    case kCommandCopyProject:
        return DataObjectActionsLocal::parentState(ctx, command);
    default:
        return 0;
    }
}

void DataObjectActions::getImageIndex(int& index, ObjectActionContext*, int extra) {
    index = extra ? DataObjectActionsLocal::kImageOpen : DataObjectActionsLocal::kImageClosed;
}

void DataObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    switch (command) {
    case kCommandProperties: showProperties(ctx); break;
    case kCommandViewAsText: viewAsText(ctx); break;
    case kCommandViewDetached: viewDetached(ctx); break;
    case kCommandDelete:
    case kCommandCopyProject: performParentCommand(ctx, command); break;
    case kCommandSaveObject: saveAsObjectFile(ctx); break;
    case kCommandCopy: copyName(ctx); break;
    default: return;
    }
    ctx->setConsumed();
}

// The Delete key deletes the selection through its parent, as the menu
// command would.
void DataObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || event->getID() != KeyEvent::KEY_PRESSED || event->getKeyCode() != KeyEvent::VK_DELETE) return;
    Object* source = ctx->m_pOwner ? CodeObject::objectPtr(ctx->m_pOwner) : nullptr;
    SmartObject<ActionEvent> command =
        makeObject<ActionEvent>(source, static_cast<int>(ActionEvent::ACTION_PERFORMED), String::valueOf(kCommandDelete));
    ctx->actions()->actionPerformed(ctx, command.get());
    ctx->setConsumed();
}

void DataObjectActions::showProperties(ObjectActionContext* ctx) {
    DataObject* object = dynamic_cast<DataObject*>(ctx->m_pObject);
    if (object && DataObjectActionsLocal::s_propertiesDialog) DataObjectActionsLocal::s_propertiesDialog(object, ctx->m_pOwner);
}

// One level only: the name, the properties' names, the children's names.
// Nothing is followed further, so a graph with cycles writes once.
void DataObjectActions::writeAsText(ObjectActionContext* ctx, OutputStream* out) {
    ObjectActions* actions = ctx->actions();
    CodeWriter writer;
    writer.setOutput(out);
    ObjectActionContext ask = DataObjectActionsLocal::freshContext(ctx);
    writer.writeLine(actions->getDisplayName(&ask));
    writer.newLine();
    writer.indent();
    ask = DataObjectActionsLocal::freshContext(ctx);
    if (SmartObject<VectorObject> properties = actions->getProperties(&ask)) {
        DataObjectActionsLocal::writeNames(writer, ctx, properties);
        writer.newLine();
    }
    ask = DataObjectActionsLocal::freshContext(ctx);
    if (SmartObject<VectorObject> children = actions->getChildren(&ask)) DataObjectActionsLocal::writeNames(writer, ctx, children);
    writer.unindent();
}

void DataObjectActions::viewAsText(ObjectActionContext* ctx) {
    OutputStreamPtr out = newByteArrayStream();
    writeAsText(ctx, out.get());
    InputStreamPtr text(static_cast<IUnknown*>(out.get()));
    if (text) ctx->actions()->viewStream(ctx, text.get(), true);
}

// The new viewer takes the font of the view the command came from.
void DataObjectActions::viewDetached(ObjectActionContext* ctx) {
    Object* object = ctx->m_pObject;
    SmartObject<Object> viewer = ctx->actions()->showObject(object, object->toString());
    Font* font = ctx->m_pOwner ? ctx->m_pOwner->getFont() : nullptr;
    Component* component = queryInterfaceOf<Component>(viewer, IID_Component);
    if (font && component) component->setFont(font);
}

// A failed save has been reported by saveObject itself.
void DataObjectActions::saveAsObjectFile(ObjectActionContext* ctx) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    prompt->setFilter(String(kObjectFileFilter));
    prompt->setFile(ctx->m_pObject->toString());
    prompt->setOwner(ctx->m_pOwner);
    prompt->show();
    String path = prompt->getPath();
    if (!path.isEmpty()) DataObject::saveObject(ctx->m_pObject, path);
}

void DataObjectActions::copyName(ObjectActionContext* ctx) {
    ObjectActionContext ask = DataObjectActionsLocal::freshContext(ctx);
    String name = ctx->actions()->getDisplayName(&ask);
    if (!name.isEmpty()) getDefaultToolkit()->setClipboardText(name);
}

// ---------------------------------------------------------------------------
// Hash tables

namespace DataObjectActionsLocal {
namespace {

// The bucket array and its length, read by field name from the table.
struct Buckets {
    HashTableImpl::Assoc** array = nullptr;
    int32_t count = 0;
};

Buckets readBuckets(HashTableHelper* table) {
    Buckets buckets;
    // The fields are declared by a base class: look them up among all of them.
    SmartObject<ObjectFields> fields = SmartObject<ObjectFields>::adopt(table->getClass()->getAllFields());
    FixedObject size(fields, table);
    size.initField(String("m_nHashTableSize"));
    FixedObject array(fields, table);
    array.initField(String("m_pHashTable"));
    if (!size.m_pType || !array.m_pValue) return buckets;
    buckets.count = size.getInt();
    std::memcpy(&buckets.array, array.m_pValue, sizeof buckets.array);
    // The reflected length must be the table's own, or no bucket is read.
    if (buckets.count < 0 || static_cast<uint32_t>(buckets.count) != table->getHashTableSize()) buckets.count = 0;
    return buckets;
}

String slotText(ITypeMethods* type, const void* slot) { return type ? type->toString(slot) : String(); }

SmartObject<Object> bucketNode(HashTableHelper* table, int index, HashTableImpl::Assoc* first) {
    String label = "[" + String::valueOf(index) + "]";
    if (!first) return SmartObject<Object>(makeObject<ObjectPropInt>(label, 0).get());
    SmartObject<ObjectVector> chain = makeObject<ObjectVector>(label + " = " + decimalText(first->hash));
    for (HashTableImpl::Assoc* e = first; e; e = e->next)
        chain->addStringProp(slotText(table->getKeyType(), &e->key), slotText(table->getValueType(), &e->value));
    return SmartObject<Object>(chain.get());
}

}  // namespace
}  // namespace DataObjectActionsLocal

SmartObject<VectorObject> HashTableActions::getBuckets(HashTableHelper* table) {
    SmartObject<VectorObject> entries = makeObject<VectorObject>();
    if (!table) return entries;
    SmartObject<VectorObject> names = getPropertyNames(table->getClass());
    SmartObject<VectorObject> values = getFieldValues(table);
    for (int i = 0; i < values->size() && i < names->size(); ++i) {
        Object* value = static_cast<Object*>(values->get(i));
        String name = static_cast<Object*>(names->get(i))->toString();
        entries->add(makeObject<ObjectPropString>(name, value ? value->toString() : String()).get());
    }
    DataObjectActionsLocal::Buckets buckets = DataObjectActionsLocal::readBuckets(table);
    for (int i = 0; i < buckets.count; ++i)
        entries->add(DataObjectActionsLocal::bucketNode(table, i, buckets.array ? buckets.array[i] : nullptr).get());
    return entries;
}

void HashTableActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    children = getBuckets(dynamic_cast<HashTableHelper*>(ctx->m_pObject));
}

// ---------------------------------------------------------------------------
// Field tables and fields

void ObjectFieldsActions::getName(String& name, ObjectActionContext* ctx) {
    name = static_cast<ObjectFields*>(ctx->m_pObject)->m_name;
}

bool ObjectFieldsActions::hasChildren(ObjectActionContext* ctx) {
    return static_cast<ObjectFields*>(ctx->m_pObject)->getFieldCount() > 0;
}

void ObjectFieldsActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    ObjectFields* fields = static_cast<ObjectFields*>(ctx->m_pObject);
    children = makeObject<VectorObject>();
    // A table read from a file may hold other objects among its fields.
    for (int i = 0; i < fields->m_fields.size(); ++i) {
        Object* entry = fields->m_fields.get(i);
        if (ClassFieldInfo::s_class.isKindOf(entry)) children->add(entry);
    }
}

void ObjectFieldsActions::getImageIndex(int& index, ObjectActionContext*, int) { index = DataObjectActionsLocal::kImageFieldTable; }

String ClassFieldInfoActions::getFieldText(ClassFieldInfo* field) {
    if (!field) return String();
    String text = field->toString();
    uint32_t flags = field->m_flags;
    if (flags & DataObjectActionsLocal::kFlagPrimary) {
        text = text + " PRIMARY";
    } else {
        if (flags & DataObjectActionsLocal::kFlagNotNull)
            text = text + " NOT NULL";
        else if (flags & DataObjectActionsLocal::kFlagUnique)
            text = text + " UNIQUE";
        if (flags & DataObjectActionsLocal::kFlagTransient) text = text + " TRANSIENT";
    }
    if (flags & DataObjectActionsLocal::kFlagParent) text = text + " PARENT";
    return text;
}

void ClassFieldInfoActions::getName(String& name, ObjectActionContext* ctx) {
    name = getFieldText(static_cast<ClassFieldInfo*>(ctx->m_pObject));
}

void ClassFieldInfoActions::getImageIndex(int& index, ObjectActionContext*, int) { index = DataObjectActionsLocal::kImageField; }

// ---------------------------------------------------------------------------

void registerDataObjectActions(ObjectActions* actions) {
    static DataObjectActions s_data;
    static HashTableActions s_hashTable;
    static ObjectFieldsActions s_fields;
    static ClassFieldInfoActions s_field;
    if (!actions) return;
    actions->put(&ObjectFields::s_class, &s_fields);
    actions->put(&ClassFieldInfo::s_class, &s_field);
    actions->put(&DataObject::s_class, &s_data);
    actions->put(&HashTableHelper::s_class, &s_hashTable);
}
