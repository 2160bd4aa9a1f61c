// libFuzzer target: walks arbitrary bytes through a small declared format
// (a counted array, a terminated string, a tagged union, flags with bit
// fields and a nested variable record) and reads every field it finds. The
// first byte picks the byte order. A crash, a sanitizer report or a hang is
// a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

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
        entry = SmartObject<ObjectFields>::adopt(new ObjectFields);
        entry->m_flags |= ObjectFields::kVariableSize;
        entry->addField(String("name"), SmartObject<TypeCString>::adopt(new TypeCString), -1);
        SmartObject<TypePadding> pad = SmartObject<TypePadding>::adopt(new TypePadding);
        pad->m_padding = 4;
        entry->addField(String("pad"), pad, -1);
        SmartObject<TypeRecord> entryType = SmartObject<TypeRecord>::adopt(new TypeRecord);
        entryType->setDefinition(entry);
        entryType->m_size = TypeBase::kVariableSize;

        members = SmartObject<ObjectFields>::adopt(new ObjectFields);
        members->m_flags |= ObjectFields::kUnionFields;
        members->addWord(String("small"), 0);
        members->addField(String("text"), SmartObject<TypeWString>::adopt(new TypeWString), 0);
        SmartObject<TypeUnion> body = SmartObject<TypeUnion>::adopt(new TypeUnion);
        body->setDefinition(members);
        body->m_size = TypeBase::kVariableSize;
        body->m_selectorIndex = 0;
        body->addSelectorValue(1, 0);
        body->addSelectorValue(2, 1);

        SmartObject<TypeFlags> flags = SmartObject<TypeFlags>::adopt(new TypeFlags);
        flags->setType(String("word"));
        flags->addBitfield(String("a"), 1);
        flags->addBitfield(String("b"), 3);
        flags->addBitfield(String("c"), 12);

        record = SmartObject<ObjectFields>::adopt(new ObjectFields);
        record->m_flags |= ObjectFields::kVariableSize;
        record->addByte(String("tag"), -1);
        record->addByte(String("count"), -1);
        record->addField(String("flags"), flags, -1);
        SmartObject<TypeVarArray> entries = SmartObject<TypeVarArray>::adopt(new TypeVarArray);
        entries->setBaseType(entryType);
        entries->m_sizeIndex = 1;
        entries->m_op = TypeVarArray::valueBitCount;
        record->addField(String("entries"), entries, -1);
        record->addField(String("body"), body, -1);
        SmartObject<TypeVarArray> words = SmartObject<TypeVarArray>::adopt(new TypeVarArray);
        words->setBaseType(basic("dword"));
        words->m_sizeIndex = 0;
        words->m_op = TypeVarArray::valueMinusTwo;
        record->addField(String("words"), words, -1);
        record->addDword(String("end"), -1);
    }
};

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
    int32_t total = view.getSize();
    volatile int32_t sink = total;
    for (int i = 0; i < format.record->getFieldCount(); ++i) {
        TypeBase* type = format.record->getFieldType(i);
        int32_t offset = view.getOffset(i);
        if (type->isVariableSize() || offset < 0 || static_cast<size_t>(offset) + type->m_size > bytes.size()) continue;
        DataValue value(bytes.data() + offset, type);
        value.m_bSwap = swap;
        sink = value.getInt();
    }
    (void)sink;
    return 0;
}
