/*
 * Divides a 32-bit PE image into 4096-byte pages, each holding its objects in address order, and
 * answers address lookups over them. The page's virtual compare decides what a match is, and
 * search, insert and find rest on it: code pages match exact starts, data pages match any address
 * inside an object. The ObjectFilePE methods pick the page by the address's upper bits, search it
 * and, for neighbour queries, go on to adjoining pages. Addresses are relative to the image base,
 * except in findStaticObject and getStaticType, which take absolute ones. Pages, relocation
 * entries, waiting objects, labels and address tables are shared state of the model, so a lookup
 * sees just what was entered before it.
 */
#include "x86/model/PagePE.h"

#include "codemodel/ModelHelpers.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "larkwin/IntegerSet.h"
#include "util/HashTable.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/StaticObjectPE.h"

LARK_IMPLEMENT_CLASS(PagePE, ObjectVector)
LARK_IMPLEMENT_CLASS(CodePagePE, PagePE)
LARK_IMPLEMENT_CLASS(DataPagePE, PagePE)

using codemodel::asKind;

namespace {

// A base-relocation entry keeps its type in the top four bits and the page offset in the low
// twelve; this is type 3, a full 32-bit fix-up, already shifted into place.
constexpr uint16_t kHighLow = 0x3000;
// Opcode of the near jump with a 32-bit displacement, five bytes in all.
constexpr uint8_t kJumpRel32 = 0xE9;

// The address itself serves as the pointer-sized map key; it is not a pointer to anything and must
// not be dereferenced.
void* addressKey(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

// Compares unsigned instead of subtracting: 0x90000000 less 0x10, taken as an int, would be
// negative and sort the higher address first.
int compareAddresses(uint32_t start, uint32_t key) { return start < key ? -1 : (start > key ? 1 : 0); }

// The first of the array's values above `after`, as an index; count when
// none is.
int32_t indexAfter(const ShortArray& array, uint16_t after) {
    // A miss comes back as the complement of the insertion index, which is already the first
    // larger value. In {0x10, 0x20}, after 0x10 gives 1, after 0x18 also gives 1, and after 0x20
    // gives 2, the count. The array must be ascending.
    int32_t at = array.binarySearch(after);
    return at >= 0 ? at + 1 : ~at;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pages

PagePE::PagePE() : m_nPage(-1), m_arrRelocations(), m_arrRelocationTargets(), m_pFile(nullptr) {}

PagePE::~PagePE() {
    m_arrRelocations.freeStorage();
    m_arrRelocationTargets.freeStorage();
}

// Appending three zeros is the shift by 12 in hexadecimal: page 0x12 starts at 0x12000 and prints
// "12000".
String PagePE::toString() const {
    return Integer::toHexString(static_cast<uint32_t>(m_nPage)) + String("000");
}

// The base order knows Integer elements only; anything else sorts before every key.
int PagePE::compare(Object* element, int32_t key) const {
    if (Integer* value = asKind<Integer>(element)) return value->intValue() - key;
    return -1;
}

int PagePE::search(int32_t key) const {
    int low = 0;
    int high = size() - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int order = compare(getObject(middle), key);
        if (order < 0)
            low = middle + 1;
        else if (order > 0)
            high = middle - 1;
        else
            return middle;
    }
    // A miss is offset by 2, so it never equals -1 and is told from a hit by its sign. An empty
    // page gives -2; a key that belongs at index 3 gives -5, and -2 - (-5) restores 3. Callers
    // must decode it this way, not with the complement that the arrays use.
    return -2 - low;
}

void PagePE::insert(Object* object, int32_t key) {
    // The scan works upwards through the addresses: most objects sort last.
    Object* last = size() > 0 ? getLast() : nullptr;
    // The append is right only because the last object sorts strictly before the key; an equal one
    // has to take the search path.
    if (!last || compare(last, key) < 0) {
        addObject(object);
        return;
    }
    int at = search(key);
    // When an object already answers for the key, the new one goes in at that index, ahead of it;
    // nothing is replaced.
    addObject(at >= 0 ? at : -2 - at, object);
}

Object* PagePE::find(int32_t key) const {
    int at = search(key);
    return at >= 0 ? getObject(at) : nullptr;
}

int32_t PagePE::nextRelocationTarget(uint32_t address) const {
    int32_t at = indexAfter(m_arrRelocationTargets, static_cast<uint16_t>(address & 0xFFF));
    // -2 means that this page has no later target, which tells the model's method of the same name
    // to try the following pages. It keeps -1 for the final "none".
    if (at >= m_arrRelocationTargets.m_nCount) return -2;
    return static_cast<int32_t>(getStart() + static_cast<uint16_t>(m_arrRelocationTargets.m_pData[at]));
}

int32_t PagePE::nextRelocation(uint32_t address) const {
    // Entries are compared whole, so the type bits are added to the offset first: address 0x5234
    // looks for the first entry above 0x3234. The mask below takes the type off again.
    int32_t at = indexAfter(m_arrRelocations, static_cast<uint16_t>((address & 0xFFF) + kHighLow));
    if (at >= m_arrRelocations.m_nCount) return -2;
    return static_cast<int32_t>(getStart() + (static_cast<uint16_t>(m_arrRelocations.m_pData[at]) & 0xFFF));
}

const SectionPE* CodePagePE::getSectionBias() const { return m_pFile ? &m_pFile->m_secText : nullptr; }

int CodePagePE::compare(Object* element, int32_t key) const {
    uint32_t start = 0, size = 0;
    ObjectFilePE::getObjectRange(element, &start, &size);
    // getObjectRange does not know instructions and leaves their start at 0, so the model is asked
    // for the address. Without this step they would all sort to the front of the page.
    if (x86::Instruction::s_class.isKindOf(element) && m_pFile)
        m_pFile->getInstructionAddress(static_cast<x86::Instruction*>(element), &start);
    return compareAddresses(start, static_cast<uint32_t>(key));
}

MethodPE* CodePagePE::findMethodAt(uint32_t address) const {
    Object* found = find(static_cast<int32_t>(address));
    if (MethodPE* method = asKind<MethodPE>(found)) return method->m_offset == address ? method : nullptr;
    // A jump table that starts here stands in for code: its entry for this very address is
    // resolved to the method.
    if (JumpTable* table = asKind<JumpTable>(found))
        if (table->m_nStart == address) return asKind<MethodPE>(table->getTarget(address));
    return nullptr;
}

String DataPagePE::toString() const {
    StringBuffer text(32);
    text.append(PagePE::toString()).append(" Data");
    // Whole page numbers are compared. With the data section at 0x5000, pages 0 to 4 are marked
    // and page 5 is not.
    if (m_pFile && static_cast<uint32_t>(m_nPage) < m_pFile->m_secData.m_nStart / ObjectFilePE::kPageSize)
        text.append(" Read-Only");
    return text.toString();
}

const SectionPE* DataPagePE::getSectionBias() const { return m_pFile ? m_pFile->getSection(getStart()) : nullptr; }

// Matches the half-open range of the object: one at 0x2010 with size 8 answers for 0x2010 to
// 0x2017, and 0x2018 lies after it. Objects in the page must not overlap, or the binary search
// could settle on either.
int DataPagePE::compare(Object* element, int32_t key) const {
    StaticObjectPE* object = asKind<StaticObjectPE>(element);
    if (!object) return -1;
    uint32_t at = static_cast<uint32_t>(key);
    if (at < object->m_nAddress) return 1;
    // Subtracting the start, known here to be no larger, avoids the overflow that start plus size
    // could have. An object of size 0 would contain nothing, so it answers for its own start
    // alone.
    if (at - object->m_nAddress < object->m_nSize || (object->m_nSize == 0 && at == object->m_nAddress)) return 0;
    return -1;
}

// ---------------------------------------------------------------------------
// Pages of the model

PagePE* ObjectFilePE::getPage(uint32_t address, bool create) {
    // Pages are made on demand, so a slot of the vector may be null or lie beyond its end.
    int index = static_cast<int>(address >> kPageShift);
    if (index < m_vecPages->size())
        if (PagePE* page = static_cast<PagePE*>(m_vecPages->get(index))) return page;
    // The limit also bounds the page vector, which grows to the index of the highest page made.
    if (!create || address >= kMaxModelledSize) return nullptr;
    SmartObject<PagePE> page;
    // The address that first asks for the page fixes its kind for good, so the code ranges must be
    // known before pages are created. Code is tested before the image size; other addresses at or
    // past that size get no page.
    if (isCodeAddress(address))
        page = SmartObject<PagePE>(makeObject<CodePagePE>().get());
    else if (address >= m_nImageSize)
        return nullptr;
    else
        page = SmartObject<PagePE>(makeObject<DataPagePE>().get());
    // Set before the page is used: its comparisons and section lookups go through m_pFile, and its
    // start address comes from m_nPage.
    page->m_pFile = this;
    page->m_nPage = index;
    m_vecPages->setAtGrow(index, page.get());
    return page.get();
}

// Kinds not listed here, instructions among them, report start 0 and size 0, so a zero size does
// not prove that the object is empty.
void ObjectFilePE::getObjectRange(Object* object, uint32_t* start, uint32_t* size) {
    *start = 0;
    *size = 0;
    if (MethodPE* method = asKind<MethodPE>(object)) {
        *start = method->m_offset;
        *size = method->m_size;
    } else if (JumpTable* table = asKind<JumpTable>(object)) {
        *start = table->m_nStart;
        *size = table->m_nSize;
    } else if (StaticObjectPE* data = asKind<StaticObjectPE>(object)) {
        *start = data->m_nAddress;
        *size = data->m_nSize;
    } else if (ObjectMemoryPadding* padding = asKind<ObjectMemoryPadding>(object)) {
        *start = padding->m_nStart;
        *size = padding->m_nSize;
    }
}

// The result may end before the address; callers that need containment must check its range. An
// address whose page was never made gives null, without a look at earlier pages.
Object* ObjectFilePE::findObjectAtOrBefore(uint32_t address) {
    PagePE* page = getPage(address, false);
    if (!page) return nullptr;
    int at = page->search(static_cast<int32_t>(address));
    if (at >= 0) return page->getObject(at);
    // Decodes the miss: -4 means insertion at 2, so the object before the address is at index 1.
    int insertion = -2 - at;
    if (insertion > 0) return page->getObject(insertion - 1);
    // Nothing in this page starts early enough. Page numbers without a page are passed over, but
    // the first earlier page that exists decides the answer, even when it is empty.
    for (int number = page->m_nPage - 1; number >= 0; --number) {
        if (number >= m_vecPages->size()) continue;
        PagePE* earlier = static_cast<PagePE*>(m_vecPages->get(number));
        if (earlier) return earlier->size() > 0 ? earlier->getLast() : nullptr;
    }
    return nullptr;
}

StaticObjectPE* ObjectFilePE::findStaticObject(uint32_t absoluteAddress) {
    // Takes an absolute address, as found in the image's relocated words, and makes it relative to
    // the base.
    uint32_t address = absoluteAddress - m_nImageBase;
    PagePE* page = getPage(address, false);
    if (!page) return nullptr;
    StaticObjectPE* object = asKind<StaticObjectPE>(page->find(static_cast<int32_t>(address)));
    // A data page also finds the object around an address in its middle; only an exact start is
    // accepted here.
    return object && object->m_nAddress == address ? object : nullptr;
}

Object* ObjectFilePE::getStaticType(uint32_t absoluteAddress) {
    StaticObjectPE* object = findStaticObject(absoluteAddress);
    return object ? object->m_pTyped : nullptr;
}

MethodPE* ObjectFilePE::findImportAtSlot(uint32_t address) {
    if (!m_vecImportTables) return nullptr;
    for (int t = 0; t < m_vecImportTables->size(); ++t) {
        ImportTable* table = static_cast<ImportTable*>(m_vecImportTables->get(t));
        if (!table || address < table->m_nAddressTable) continue;
        // Slots are 4 bytes wide and the import of slot n is child n + 1. For a table at 0x3000,
        // address 0x3008 is slot 2 and child 3; 0x300A falls in the same slot.
        uint32_t slot = (address - table->m_nAddressTable) / 4;
        // With no children the count less one wraps to the largest unsigned value and the first
        // test passes, so the second test is needed.
        if (slot < static_cast<uint32_t>(table->getChildCount() - 1) && table->getChildCount() > 0) {
            Object* import = table->getChild(static_cast<int>(slot) + 1);
            if (import) return asKind<MethodPE>(import);
        }
    }
    return nullptr;
}

// Tries the likeliest exact answers in turn: a method or jump table on a code page, then an import
// slot, then a static object. The result can therefore be something other than a MethodPE, and
// callers must check its kind.
Object* ObjectFilePE::findMethod(uint32_t address) {
    PagePE* page = getPage(address, false);
    if (!page) return nullptr;
    if (CodePagePE* code = asKind<CodePagePE>(page))
        if (MethodPE* method = code->findMethodAt(address)) return method;
    // Import slots come before static objects, so an address that is both yields the import.
    if (findImportAtSlot(address)) return findImportAtSlot(address);
    return findStaticObject(m_nImageBase + address);
}

// ---------------------------------------------------------------------------
// Sections and bytes

bool ObjectFilePE::isCodeAddress(uint32_t address) const {
    if (m_secText.holds(address)) return true;
    return m_setExtraCode && m_setExtraCode->contains(static_cast<int32_t>(address));
}

const SectionPE* ObjectFilePE::getSection(uint32_t address) const {
    if (m_secText.holds(address)) return &m_secText;
    // A start of 0 marks a section that the image does not have, and such a record is not
    // consulted.
    if (m_secReadOnly.m_nStart != 0 && m_secReadOnly.holds(address)) return &m_secReadOnly;
    if (m_secData.m_nStart != 0 && m_secData.holds(address)) return &m_secData;
    // The set answers quickly whether the address is extra code at all; the ranges are walked only
    // to find the record that holds it.
    if (m_setExtraCode && m_setExtraCode->contains(static_cast<int32_t>(address)))
        for (const SectionPE& range : m_extraCode)
            if (range.holds(address)) return &range;
    return nullptr;
}

bool ObjectFilePE::hasBytes(uint32_t address) const {
    const SectionPE* section = getSection(address);
    return section && section->hasBytes(address);
}

bool ObjectFilePE::getReader(uint32_t address, ByteReader* out) const {
    const SectionPE* section = getSection(address);
    return section && section->readerAt(address, out);
}

bool ObjectFilePE::readDword(uint32_t address, uint32_t* out) const {
    const SectionPE* section = getSection(address);
    return section && section->readDword(address, out);
}

bool ObjectFilePE::getImageReader(uint32_t address, ByteReader* out) const {
    // Sections of the model come first. The remaining data ranges and the relocation section are
    // reached only through this method, so a getReader failure does not mean the image lacks the
    // bytes.
    if (getReader(address, out)) return true;
    for (const SectionPE& range : m_dataRanges)
        if (range.readerAt(address, out)) return true;
    return m_secReloc.readerAt(address, out);
}

uint32_t ObjectFilePE::fileOffsetToAddress(size_t offset) const {
    uint32_t address = 0;
    // Sections of virtual size 0 are skipped. A result of 0 means that no section or extra code
    // range covers the offset.
    for (const SectionPE* section : {&m_secText, &m_secReadOnly, &m_secData})
        if (section->m_nVirtualSize != 0 && section->fileOffsetToAddress(offset, &address)) return address;
    for (const SectionPE& range : m_extraCode)
        if (range.fileOffsetToAddress(offset, &address)) return address;
    return 0;
}

// ---------------------------------------------------------------------------
// Relocations

bool ObjectFilePE::isRelocated(uint32_t address) {
    PagePE* page = getPage(address, false);
    // Matches only an entry of the 32-bit type at exactly this offset; an address inside a
    // relocated word, past its first byte, is not reported.
    return page && page->m_arrRelocations.binarySearch(static_cast<uint16_t>((address & 0xFFF) + kHighLow)) >= 0;
}

bool ObjectFilePE::isRelocationTarget(uint32_t address) {
    PagePE* page = getPage(address, false);
    return page && page->m_arrRelocationTargets.binarySearch(static_cast<uint16_t>(address & 0xFFF)) >= 0;
}

int32_t ObjectFilePE::nextRelocationTarget(uint32_t address) {
    PagePE* page = getPage(address, false);
    if (!page) return -1;
    int32_t next = page->nextRelocationTarget(address);
    // -2 passes the search on to later pages. It looks strictly above the given address, so
    // feeding each result back in steps through the targets without repeating one.
    if (next != -2) return next;
    for (int number = page->m_nPage + 1;; ++number) {
        PagePE* later = number < m_vecPages->size() ? static_cast<PagePE*>(m_vecPages->get(number)) : nullptr;
        // The walk ends at the first page number without a page, so targets beyond such a gap are
        // not reported.
        if (!later) return -1;
        // The offsets are sorted, so the first one is the page's lowest.
        if (later->m_arrRelocationTargets.m_nCount > 0)
            return static_cast<int32_t>(later->getStart() +
                                        static_cast<uint16_t>(later->m_arrRelocationTargets.m_pData[0]));
    }
}

int32_t ObjectFilePE::nextRelocation(uint32_t address) {
    // Without a relocation section there is nothing to find, and the page walk is saved.
    if (!m_secReloc.isPresent()) return -1;
    PagePE* page = getPage(address, false);
    if (!page) return -1;
    int32_t next = page->nextRelocation(address);
    if (next != -2) return next;
    for (int number = page->m_nPage + 1;; ++number) {
        PagePE* later = number < m_vecPages->size() ? static_cast<PagePE*>(m_vecPages->get(number)) : nullptr;
        if (!later) return -1;
        if (later->m_arrRelocations.m_nCount > 0)
            return static_cast<int32_t>(later->getStart() +
                                        (static_cast<uint16_t>(later->m_arrRelocations.m_pData[0]) & 0xFFF));
    }
}

// ---------------------------------------------------------------------------
// Objects waiting for a method

Object* ObjectFilePE::getWaiting(uint32_t address) const {
    // Gives null, the single waiting object, or a VectorObject of several; callers must handle all
    // three.
    return static_cast<Object*>(m_mapWaiting->get(addressKey(address)));
}

Object* ObjectFilePE::addWaiting(Object* object, uint32_t address) {
    Object* current = getWaiting(address);
    if (!current) {
        m_mapWaiting->put(addressKey(address), object);
        return object;
    }
    // The kind of the stored value alone tells a list from a single object, so a waiting object
    // must not itself be a VectorObject. The first object is stored bare, the second turns the
    // entry into a list, and later ones are added to it; repeats are kept.
    if (VectorObject* list = asKind<VectorObject>(current)) {
        list->add(object);
        return list;
    }
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    list->add(current);
    list->add(object);
    m_mapWaiting->put(addressKey(address), list.get());
    return list.get();
}

// When the address holds a near jump, the object also waits at the jump's destination, so that a
// method made at either place can find it. Only one jump is followed.
void ObjectFilePE::waitForMethod(Object* object, uint32_t address) {
    addWaiting(object, address);
    ByteReader code;
    uint8_t first = 0;
    if (!getReader(address, &code) || !code.peekU8(0, &first) || first != kJumpRel32) return;
    X86Decoder decoder;
    decoder.reset();
    int length = decoder.decode(code.data(), code.length());
    uint32_t displacement = 0;
    if (length != 5 || !code.peekU32(1, &displacement)) return;
    // The displacement counts from the end of the jump, and unsigned wrap-around handles backward
    // jumps: at 0x1000 with 0xFFFFFFF0 the destination is 0x1005 - 0x10 = 0xFF5.
    addWaiting(object, address + static_cast<uint32_t>(length) + displacement);
}

// ---------------------------------------------------------------------------
// Labels and address tables

void ObjectFilePE::addLabel(uint32_t address, MethodPE* method) {
    m_arrLabels.addSorted(static_cast<int32_t>(address));
    // Several methods may share a label. The entry grows from a bare method to a list as in
    // addWaiting, so readers of getLabelMethods must expect null, one method or a VectorObject.
    Object* current = static_cast<Object*>(m_mapLabels->get(addressKey(address)));
    if (!current) {
        m_mapLabels->put(addressKey(address), method);
    } else if (VectorObject* list = asKind<VectorObject>(current)) {
        list->add(method);
    } else {
        SmartObject<VectorObject> pair = makeObject<VectorObject>();
        pair->add(current);
        pair->add(method);
        m_mapLabels->put(addressKey(address), pair.get());
    }
}

Object* ObjectFilePE::getLabelMethods(uint32_t address) const {
    return static_cast<Object*>(m_mapLabels->get(addressKey(address)));
}

void ObjectFilePE::addAddressTable(uint32_t address, uint32_t size, bool flag) {
    // A reference to the member, so that the set made on first use is stored in the model.
    IntegerSet*& set = flag ? m_setTablesB : m_setTablesA;
    if (!set) set = new IntegerSet();
    // A start already covered by the chosen set ends the call, which keeps the same table from
    // being read twice.
    if (set->contains(static_cast<int32_t>(address))) return;
    // The range includes its last byte, hence the minus 1; for size 0 the end would fall before
    // the start. A table at 0x3000 of size 12 covers 0x3000 to 0x300B.
    if (size > 0) set->addRange(static_cast<int32_t>(address), static_cast<int32_t>(address + size - 1));
    // Only whole words are read, three for size 12. An unreadable word ends the reading, but the
    // range recorded above stays complete.
    for (uint32_t i = 0; i < size / 4; ++i) {
        uint32_t word = 0;
        if (!readDword(address + 4 * i, &word)) break;
        // The words hold absolute addresses; they are stored relative to the base to match the
        // queries.
        m_arrTableTargets.addSorted(static_cast<int32_t>(word - m_nImageBase));
    }
}

bool ObjectFilePE::isInAddressTable(uint32_t address) const {
    if (!m_setTablesB) return false;
    int32_t value = static_cast<int32_t>(address);
    if (m_setTablesB->contains(value) || (m_setTablesA && m_setTablesA->contains(value))) return true;
    // An address that a table points to counts as well as one inside a table.
    return m_arrTableTargets.binarySearch(value) >= 0;
}
