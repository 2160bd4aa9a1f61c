/*
 * Builds and prints the tree nodes for section headers and base-relocation blocks. SectionTable
 * walks the headers and makes a named, numbered node from each one that fits, while a relocation
 * block decodes its bytes on demand, for its caption and again when its children are asked for. A
 * block needs setData first, and m_file as well if its entries are to show targets; without it
 * they show just type and offset. Reads go through ByteReader, which refuses offsets beyond the
 * length it was given.
 */
#include "winbin/pe/PETreeNodes.h"

#include "io/ByteReader.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "memory/Memory.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "winbin/PERecords.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"

LARK_IMPLEMENT_CLASS(ObjectVectorPE, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectPERelocationBlock, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectPERelocationEntry, ObjectAggregateWeak)

namespace {

constexpr size_t kBlockHeaderSize = 8;

// The name of a relocation type, looked up at every call: empty when the
// record namespace or its enumeration is not there.
String relocationTypeName(int type) {
    Namespace* pe = Namespace::getNamespace(String("PE"), false);
    Enum* types = pe ? pe->getEnum(String("RelocationEntryType")) : nullptr;
    return types ? types->getName(type) : String();
}

}  // namespace

// ---------------------------------------------------------------------------
// Section entries

String ObjectPESectionEntry::toString() const {
    return String::valueOf(static_cast<int>(m_index)) + String(" = ") + m_text;
}

// Both operators use the global heap and must change together, or memory would go back to a heap
// it did not come from.
void* ObjectPESectionEntry::operator new(size_t size) { return globalAllocObject(size); }

void ObjectPESectionEntry::operator delete(void* p, size_t size) { globalFreeObject(p, size); }

void SectionTable::init(const uint8_t* headers, int size, size_t available) {
    m_headers = headers;
    m_tableSize = size;
    // Without headers the length is forced to 0, so later reads fail at the bounds check instead
    // of following a null pointer.
    m_nAvailable = headers ? available : 0;
}

int SectionTable::getSize(int count) {
    // Worked out once: three sections give 120 bytes, and that value stays even if a later call
    // passes another count.
    if (m_tableSize == 0) m_tableSize = count * kHeaderSize;
    return m_tableSize;
}

SmartObject<ObjectVectorPE> SectionTable::buildSections(int count) {
    SmartObject<ObjectVectorPE> list = makeObject<ObjectVectorPE>(String("Sections"));
    int offset = 0;
    for (int index = 1; index <= count; ++index) {
        int step = appendSection(list, index, offset);
        // A step of 0 means the header does not fit into the bytes; the entries made so far are
        // kept.
        if (step == 0) break;
        offset += step;
    }
    return list;
}

int SectionTable::appendSection(ObjectVectorPE* list, int index, int offset) {
    ByteReader table(m_headers, m_nAvailable);
    ByteReader header;
    if (offset < 0 || !table.seek(static_cast<size_t>(offset)) || !table.readSub(kHeaderSize, &header)) return 0;
    uint8_t last = 0;
    // The eighth byte decides how the name ends. When it is zero the name runs to the first zero,
    // so ".text" gives 5 characters; otherwise all 8 bytes are taken.
    header.peekU8(7, &last);
    size_t length = 0;
    uint8_t c = 0;
    while (length < 8 && header.peekU8(length, &c) && c != 0) ++length;
    String name(reinterpret_cast<const char*>(header.data()), static_cast<int>(last == 0 ? length : 8));
    SmartObject<ObjectPESectionEntry> entry = SmartObject<ObjectPESectionEntry>::adopt(new ObjectPESectionEntry(name, index));
    SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(PERecords::s_SectionHeader.get(), header.data());
    record->setBounds(header.data(), kHeaderSize);
    entry->addObject(record.get());
    list->addObject(entry.get());
    return kHeaderSize;
}

// ---------------------------------------------------------------------------
// Base-relocation blocks

void ObjectPERelocationBlock::setData(const uint8_t* data, size_t length) {
    m_data = data;
    m_nLength = data ? length : 0;
}

uint32_t ObjectPERelocationBlock::getVirtualAddress() const {
    uint32_t address = 0;
    ByteReader(m_data, m_nLength).peekU32(0, &address);
    return address;
}

int ObjectPERelocationBlock::getEntryCount() const {
    uint32_t size = 0;
    // The count comes from the stored block size, not from the bytes at hand: a size of 16 gives
    // (16 - 8) / 2 = 4 even if fewer entries can be read. Callers must therefore heed the result
    // of getEntry.
    if (!ByteReader(m_data, m_nLength).peekU32(4, &size) || size < kBlockHeaderSize) return 0;
    return static_cast<int>((size - kBlockHeaderSize) / 2);
}

bool ObjectPERelocationBlock::getEntry(int i, uint16_t* entry) const {
    return i >= 0 && ByteReader(m_data, m_nLength).peekU16(kBlockHeaderSize + 2 * size_t(i), entry);
}

String ObjectPERelocationBlock::toString() const {
    return Integer::toHexString(getVirtualAddress()) + String(" - ") + String::valueOf(getEntryCount());
}

void ObjectPERelocationBlock::addRelocationObjects(VectorObject* children) {
    uint32_t address = getVirtualAddress();
    PagePE* page = m_file ? m_file->getPage(address, false) : nullptr;
    if (!page) return;
    SmartObject<ObjectVector> objects = makeObject<ObjectVector>(String("Relocation Objects"));
    for (int i = 0; i < page->m_arrRelocationTargets.m_nCount; ++i) {
        // The cast keeps the page offset unsigned: 0x9000 must not be sign-extended when it is
        // added to the page start. A target without a method is listed as its bare address.
        uint32_t target = page->getStart() + static_cast<uint16_t>(page->m_arrRelocationTargets.m_pData[i]);
        if (Object* found = m_file->findMethod(target))
            objects->addObject(found);
        else
            objects->addObject(makeObject<Integer>(static_cast<int32_t>(target)).get());
    }
    children->add(objects.get());
}

// Every entry slot is listed except the padding entries (type 0): the last
// slot may hold a real relocation, and so may offset 0 of the page.
SmartObject<VectorObject> ObjectPERelocationBlock::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (ByteReader::contains(m_nLength, 0, kBlockHeaderSize)) {
        SmartObject<ObjectProperties> header = makeObject<ObjectProperties>(PERecords::s_BaseRelocation.get(), m_data);
        header->setBounds(m_data, static_cast<int64_t>(m_nLength));
        children->add(header.get());
    }
    addRelocationObjects(children);
    uint32_t address = getVirtualAddress();
    int count = getEntryCount();
    for (int i = 0; i < count; ++i) {
        uint16_t value = 0;
        if (!getEntry(i, &value)) break;
        if ((value >> 12) == 0) continue;
        SmartObject<ObjectPERelocationEntry> entry = makeObject<ObjectPERelocationEntry>();
        entry->m_owner = this;
        entry->m_nEntry = value;
        // Entry 0x3A10 in the block at 0x1000 has type 3 and offset 0xA10, so the word at 0x1A10
        // is read; a stored 0x401234 with image base 0x400000 gives target 0x1234. The number is
        // kept even where no method is found, so that toString can still show it.
        if ((value >> 12) == kHighLow && m_file) {
            ByteReader word;
            uint32_t stored = 0;
            if (m_file->getImageReader(address + (value & 0xFFF), &word) && word.peekU32(0, &stored)) {
                entry->m_bHasTarget = true;
                entry->m_nTarget = stored - m_file->m_nImageBase;
                entry->m_object = dynamic_cast<MethodPE*>(m_file->findMethod(entry->m_nTarget));
            }
        }
        children->add(entry.get());
    }
    return children;
}

String ObjectPERelocationEntry::toString() const {
    StringBuffer text(64);
    String digits = Integer::toHexString(m_nEntry & 0xFFFu);
    text.append("0x");
    // Pads with blanks to three places: offset 0x10 prints as "0x 10".
    for (int i = digits.length(); i < 3; ++i) text.append(' ');
    text.append(digits).append(' ').append(relocationTypeName(m_nEntry >> 12));
    if ((m_nEntry >> 12) == ObjectPERelocationBlock::kHighLow && (m_object || m_bHasTarget)) {
        text.append(" - ");
        if (m_object)
            text.append(m_object->toString());
        else
            text.append("0x").append(Integer::toHexString(m_nTarget));
    }
    return text.toString();
}

void registerPETreeClasses() {
    ObjectVectorPE::registerClass();
    ObjectPERelocationEntry::registerClass();
    ObjectPERelocationBlock::registerClass();
}
