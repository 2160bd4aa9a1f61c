// libFuzzer target: walks arbitrary bytes through a small declared format
// (a counted array, a terminated string, a tagged union, flags with bit
// fields and a nested variable record), lists its fields as property
// objects and reads every text of the tree. The
// first byte picks the byte order. A crash, a sanitizer report or a hang is
// a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "reflect/DataValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "reflect/VariableObject.h"

namespace {

TypeBase* basic(const char* name) { return TypeBase::getBasicType(String(name)).get(); }

struct Format {
    SmartObject<ObjectFields> record;
    SmartObject<ObjectFields> members;
    SmartObject<ObjectFields> entry;

    Format() {
        entry = makeObject<ObjectFields>();
        entry->m_flags |= ObjectFields::kVariableSize;
        entry->addField(String("name"), makeObject<TypeCString>(), -1);
        SmartObject<TypePadding> pad = makeObject<TypePadding>();
        pad->m_padding = 4;
        entry->addField(String("pad"), pad, -1);
        SmartObject<TypeRecord> entryType = makeObject<TypeRecord>();
        entryType->setDefinition(entry);
        entryType->m_size = TypeBase::kVariableSize;

        members = makeObject<ObjectFields>();
        members->m_flags |= ObjectFields::kUnionFields;
        members->addWord(String("small"), 0);
        members->addField(String("text"), makeObject<TypeWString>(), 0);
        SmartObject<TypeUnion> body = makeObject<TypeUnion>();
        body->setDefinition(members);
        body->m_size = TypeBase::kVariableSize;
        body->m_selectorIndex = 0;
        body->addSelectorValue(1, 0);
        body->addSelectorValue(2, 1);

        SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
        flags->setType(String("word"));
        flags->addBitfield(String("a"), 1);
        flags->addBitfield(String("b"), 3);
        flags->addBitfield(String("c"), 12);

        record = makeObject<ObjectFields>();
        record->m_flags |= ObjectFields::kVariableSize;
        record->addByte(String("tag"), -1);
        record->addByte(String("count"), -1);
        record->addField(String("flags"), flags, -1);
        SmartObject<TypeVarArray> entries = makeObject<TypeVarArray>();
        entries->setBaseType(entryType);
        entries->m_sizeIndex = 1;
        entries->m_op = TypeVarArray::valueBitCount;
        record->addField(String("entries"), entries, -1);
        record->addField(String("body"), body, -1);
        SmartObject<TypeVarArray> words = makeObject<TypeVarArray>();
        words->setBaseType(basic("dword"));
        words->m_sizeIndex = 0;
        words->m_op = TypeVarArray::valueMinusTwo;
        record->addField(String("words"), words, -1);
        // Fields that hold addresses or texts in memory, and special numbers:
        // over file bytes none of them may be followed.
        SmartObject<TypePointer> pointer = makeObject<TypePointer>();
        pointer->setBaseType(basic("int"));
        record->addField(String("pointer"), pointer, -1);
        record->addField(String("object"), makeObject<TypeObject>(), -1);
        record->addField(String("interface"), makeObject<TypeInterface>(), -1);
        record->addString(String("fixed"), 6, -1);
        record->addField(String("string"), basic("String"), -1);
        record->addField(String("date"), basic("Date"), -1);
        record->addField(String("octal"), makeObject<TypeAsciiOctal>(4), -1);
        record->addField(String("when"), makeObject<TypeWinNTFiletime>(), -1);
        record->addDword(String("end"), -1);
    }
};

// Reads each field's value every other way a viewer may ask for it.
void readValues(ObjectFields* record, VariableObject& view, const uint8_t* start, size_t length) {
    for (int i = 0; i < record->getFieldCount(); ++i) {
        int32_t offset = view.getOffset(i);
        if (offset < 0) continue;
        DataValue value(start ? const_cast<uint8_t*>(start) + offset : nullptr, record->getFieldType(i));
        value.m_bSwap = view.m_bSwap;
        value.setByteArray(start, static_cast<int64_t>(length));
        volatile int64_t sink = value.getInt() + value.getLong();
        sink = value.getString().length();
        SmartObject<Object> boxed = value.toObject();
        if (boxed) sink = boxed->toString().length();
        (void)sink;
    }
}

// Reads every text of the tree, opening properties and children, as a
// viewer would.
void readTree(Object* node, int depth) {
    volatile size_t sink = node->toString().length();
    (void)sink;
    if (depth == 0) return;
    auto readList = [&](const SmartObject<VectorObject>& list) {
        for (int i = 0; list && i < list->size(); ++i) readTree(static_cast<Object*>(list->get(i)), depth - 1);
    };
    if (ObjectItem::s_class.isKindOf(node)) readList(static_cast<ObjectItem*>(node)->getProperties());
    if (ObjectCollection::s_class.isKindOf(node)) readList(static_cast<ObjectCollection*>(node)->getChildren());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Format format;
    if (size == 0) return 0;
    bool swap = data[0] & 1;
    // A copy of its own size lets the sanitizer catch any read past the end.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t* start = bytes.empty() ? nullptr : bytes.data();
    VariableObject view(format.record, start, start, static_cast<int64_t>(bytes.size()));
    view.m_bSwap = swap;
    volatile int32_t sink = view.getSize();
    (void)sink;

    SmartObject<VectorObject> list = makeObject<VectorObject>();
    ObjectProperties::appendObjectFields(list.get(), format.record, start, swap, start,
                                         static_cast<int64_t>(bytes.size()));
    for (int i = 0; i < list->size(); ++i) readTree(static_cast<Object*>(list->get(i)), 6);
    readValues(format.record, view, start, bytes.size());
    return 0;
}
