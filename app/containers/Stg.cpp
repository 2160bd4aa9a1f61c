/*
 * Reads and edits compound files (OLE structured storage) directly in a byte array, so changing a
 * table, an entry or a stream changes the file's bytes at once. bindHeader comes first and builds
 * the allocation table, the mini table and the directory's chain. readDirectory then maps entry
 * ids to offsets and opens the root entry, whose stream holds the small sectors of short streams.
 * Other streams are opened on demand and keep a list of their sectors, which must stay in step
 * with the chain in the table. Reads outside the bytes give neutral values, while writes there
 * throw.
 */
#include "containers/Stg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "io/ByteArray.h"
#include "io/ByteReader.h"
#include "io/FileException.h"
#include "lang/Throwable.h"
#include "lang/UnicodeString.h"

LARK_IMPLEMENT_CLASS(StgBase, ObjectCollection)
LARK_IMPLEMENT_CLASS(StgFat, StgBase)
LARK_IMPLEMENT_CLASS(StgMiniFat, StgFat)
LARK_IMPLEMENT_CLASS(StgSectorChain, StgBase)
LARK_IMPLEMENT_CLASS(StgDirectory, StgSectorChain)
LARK_IMPLEMENT_CLASS(StgStream, StgSectorChain)
LARK_IMPLEMENT_CLASS(StgStorage, StgBase)
LARK_IMPLEMENT_CLASS(ObjectStg, ObjectByteArray)

namespace StgLocal {
namespace {
using namespace StgLayout;

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Table values with the top bit set are markers such as end of chain or free, not sector numbers,
// so a walk along a chain stops at them.
bool isSpecial(uint32_t value) { return static_cast<int32_t>(value) < 0; }

[[noreturn]] void throwEngine(const char* text) { throw new Exception(String(text)); }

[[noreturn]] void throwDamaged() { throw new IOException(String("Damaged compound file")); }

// The key of an entry in its storage's tree: the name-length field, then
// the name's code units with 'A' to 'Z' folded.
struct EntryKey {
    uint16_t length = 0;
    std::u16string units;
};

char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The length decides before any character does, so "Zoo" sorts before "Apple". Equal lengths are
// compared unit by unit with only 'A' to 'Z' folded. The count is also held to the units present,
// because a length read from a damaged entry can claim more. Insertion, removal and search must
// all use this order, or entries become unreachable.
int compareKeys(const EntryKey& a, const EntryKey& b) {
    if (a.length != b.length) return a.length < b.length ? -1 : 1;
    size_t n = std::min<size_t>(a.length / 2, std::min(a.units.size(), b.units.size()));
    for (size_t i = 0; i < n; ++i) {
        char16_t x = folded(a.units[i]), y = folded(b.units[i]);
        if (x == 0 && y == 0) return 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The units an entry of that name holds: node names carry entry names in
// UTF-8.
std::u16string unitsOfName(const String& name) { return text16OfUtf8(name); }

bool fitsEntry(const String& name) { return unitsOfName(name).size() <= size_t(kMaxNameLength); }

// The terminating zero is counted, as it is in an entry's length field: "Data" gives 5 units and a
// length of 10.
EntryKey keyOfName(const String& name) {
    EntryKey key;
    key.units = unitsOfName(name);
    key.units.push_back(0);
    key.length = static_cast<uint16_t>(key.units.size() * 2);
    return key;
}

}  // namespace
}  // namespace StgLocal

// ---------------------------------------------------------------------------
// StgFat

StgFat::StgFat(ObjectStg* owner, uint32_t sectorSize, uint32_t unitSize)
    : m_owner(owner), m_nSectorSize(sectorSize), m_nUnitSize(unitSize) {}

// The header takes the place of one sector in front of sector 0, so with 512-byte sectors, sector
// 0 starts at 512 and sector 3 at 2048.
int64_t StgFat::getUnitOffset(uint32_t unit) { return (int64_t(unit) + 1) * m_nSectorSize; }

// The first table sectors are listed in the header and the rest in m_difat, which readDifat fills.
// A marker in a header slot turns negative through the cast, so callers test for a negative result
// rather than for -1.
int32_t StgFat::getTableSector(int32_t k) {
    if (k < 0) return -1;
    if (k < StgLayout::kHeaderTableParts) return static_cast<int32_t>(m_owner->read32(StgLayout::kTableParts + 4u * k));
    size_t index = static_cast<size_t>(k - StgLayout::kHeaderTableParts);
    return index < m_owner->m_difat.size() ? m_owner->m_difat[index] : -1;
}

int32_t StgFat::getTableSectorCount() { return static_cast<int32_t>(m_owner->read32(StgLayout::kTableCount)); }

// A sector ends where the next one starts, at (unit + 2) sectors from the file's start: sector 0
// of 512 bytes needs 1024 bytes.
void StgFat::ensureUnit(uint32_t unit) {
    if (!m_owner->growTo((uint64_t(unit) + 2) * m_nSectorSize)) throw new IOException(String("The compound file cannot grow"));
}

// Part k lives in the first sector it describes.
int32_t StgFat::addTableSector(int32_t k) {
    // Only parts listed in the header can be added; beyond them the file counts as full.
    if (k < 0 || k >= StgLayout::kHeaderTableParts) throw new IOException(String("The compound file is full"));
    uint32_t first = entriesPerPart() * static_cast<uint32_t>(k);
    ensureUnit(first + 1);
    uint64_t offset = getUnitOffset(first);
    uint8_t* part = m_owner->address(offset, m_nSectorSize);
    if (!part) throw new IOException(String("The compound file cannot grow"));
    // Filling with 0xFF marks the new part's entries as free. The part's first entry stands for
    // the sector the part itself occupies, so it is marked as a table sector at once and is never
    // handed out.
    std::memset(part, 0xFF, m_nSectorSize);
    m_owner->write32(offset, StgLayout::kFatSect);
    m_owner->write32(StgLayout::kTableParts + 4u * k, first);
    m_owner->write32(StgLayout::kTableCount, m_owner->read32(StgLayout::kTableCount) + 1);
    return static_cast<int32_t>(first);
}

int64_t StgFat::getTableSectorOffset(int32_t k) {
    int32_t sector = getTableSector(k);
    if (sector < 0) return -1;
    // The qualified call matters for the mini table: its units are small sectors inside the mini
    // stream, but its own parts lie in ordinary sectors of the file, so StgMiniFat's override must
    // not be used here.
    uint64_t offset = StgFat::getUnitOffset(static_cast<uint32_t>(sector));
    if (this != m_owner->m_pFat) offset = (uint64_t(sector) + 1) * m_nSectorSize;
    return m_owner->address(offset, m_nSectorSize) ? static_cast<int64_t>(offset) : -1;
}

// Asks only for the part's first 4 bytes to be inside the file, where getTableSectorOffset asks
// for the whole sector. A table part cut by the file's end can thus still be read, but not
// allocated from or changed through setEntry.
int64_t StgFat::getTablePartStart(int32_t k) {
    int32_t sector = getTableSector(k);
    if (sector < 0) return -1;
    uint64_t offset = (uint64_t(sector) + 1) * m_nSectorSize;
    return m_owner->address(offset, 4) ? static_cast<int64_t>(offset) : -1;
}

// Entries past the file's end read as FREESECT, which ends any chain there.
uint32_t StgFat::getEntry(uint32_t unit) {
    int64_t part = getTablePartStart(static_cast<int32_t>(unit / entriesPerPart()));
    return part < 0 ? StgLayout::kFreeSect : m_owner->read32(uint64_t(part) + 4u * (unit % entriesPerPart()));
}

// Answers false when the part is missing or not wholly inside the file.
bool StgFat::setEntry(uint32_t unit, uint32_t value) {
    int64_t part = getTableSectorOffset(static_cast<int32_t>(unit / entriesPerPart()));
    return part >= 0 && m_owner->write32(uint64_t(part) + 4u * (unit % entriesPerPart()), value);
}

// Answers how many free entries part k has. The part is scanned on the first request and the
// result kept in m_free, which allocUnit and freeChain keep up to date from then on. Asking about
// a part that is not there creates it, so this call can change and lengthen the file.
int32_t StgFat::freeCount(int32_t k) {
    if (k < 0) return 0;
    if (static_cast<size_t>(k) >= m_free.size()) {
        m_free.resize(k + 1);
        m_freeBuilt.resize(k + 1, false);
    }
    if (m_freeBuilt[k]) return static_cast<int32_t>(m_free[k].size());
    int64_t part = getTableSectorOffset(k);
    if (part < 0) {
        addTableSector(k);
        part = getTableSectorOffset(k);
        if (part < 0) return 0;
    }
    std::vector<uint32_t>& cache = m_free[k];
    cache.reserve(10);
    for (uint32_t e = 0; e < entriesPerPart(); ++e)
        if (m_owner->read32(uint64_t(part) + 4u * e) == StgLayout::kFreeSect) cache.push_back(e);
    // Entries are taken from the back, so reversing the list hands out the lowest free unit first.
    std::reverse(cache.begin(), cache.end());
    m_freeBuilt[k] = true;
    return static_cast<int32_t>(cache.size());
}

int32_t StgFat::findTableSectorWithFree(int32_t minimum) {
    int32_t n = getTableSectorCount();
    if (n < 0) return -1;
    int32_t k = 0;
    while (freeCount(k) < minimum) {
        // k may reach n, one past the last existing part. freeCount then adds a new part, which is
        // how the table grows once the existing ones are full.
        if (++k > n) return -1;
    }
    return k;
}

// Takes a free unit, from part k if preferred and possible, otherwise from the first part with
// room. Either way freeCount has filled that part's cache before it is popped. The unit is marked
// as a chain of its own and the file is lengthened to contain it; its bytes are not cleared.
int32_t StgFat::allocUnit(bool preferPart, int32_t k) {
    if (!preferPart || freeCount(k) <= 0) k = findTableSectorWithFree(1);
    if (k < 0) throw new IOException(String("The compound file is full"));
    uint32_t e = m_free[k].back();
    m_free[k].pop_back();
    uint32_t unit = entriesPerPart() * static_cast<uint32_t>(k) + e;
    setEntry(unit, StgLayout::kEndOfChain);
    ensureUnit(unit);
    return static_cast<int32_t>(unit);
}

// Links a new unit behind `last`, trying the same table part first. If `last` is not marked as the
// end of a chain, linking would cut off whatever follows it, so the answer is -1 and appendSector
// reports damage.
int32_t StgFat::appendUnit(uint32_t last) {
    int32_t k = static_cast<int32_t>(last / entriesPerPart());
    if (getTableSectorOffset(k) < 0 || getEntry(last) != StgLayout::kEndOfChain) return -1;
    int32_t unit = allocUnit(true, k);
    setEntry(last, static_cast<uint32_t>(unit));
    ensureUnit(static_cast<uint32_t>(unit));
    return unit;
}

void StgFat::readChain(uint32_t start, std::vector<uint32_t>& list) {
    // No chain has more units than the table has entries or the file has
    // room for.
    int32_t parts = std::max(getTableSectorCount(), 0);
    // For a file of 20480 bytes with 512-byte sectors and two parts of 128 entries, the limit is
    // the smaller of 256 and 20480 / 512 + 1 = 41.
    uint64_t limit = std::min<uint64_t>(uint64_t(parts) * entriesPerPart(), m_owner->length() / m_nUnitSize + 1);
    std::vector<bool> seen(static_cast<size_t>(limit), false);
    // The walk ends quietly at a marker, at a number out of range or at a unit met before, so a
    // looped chain cannot run forever. A damaged chain therefore shows as a list too short for the
    // stream's size, which is what findStreamDamage looks for.
    for (uint32_t unit = start; !StgLocal::isSpecial(unit) && unit < seen.size() && !seen[unit]; unit = getEntry(unit)) {
        if (getTablePartStart(static_cast<int32_t>(unit / entriesPerPart())) < 0) return;
        seen[unit] = true;
        list.push_back(unit);
    }
}

// Freed units go back on their part's cache in chain order, so the next
// allocation there takes the chain's last unit first.
void StgFat::freeChain(std::vector<uint32_t>& list, size_t keep) {
    // Units before `keep` are untouched, and the list itself is not shortened. The caller must do
    // that and, where units remain, mark the new last one as the end, as setSize does.
    for (size_t i = keep; i < list.size(); ++i) {
        uint32_t unit = list[i];
        setEntry(unit, StgLayout::kFreeSect);
        size_t k = unit / entriesPerPart();
        if (k >= m_free.size()) {
            m_free.resize(k + 1);
            m_freeBuilt.resize(k + 1, false);
        }
        m_freeBuilt[k] = true;
        m_free[k].push_back(unit % entriesPerPart());
    }
}

// ---------------------------------------------------------------------------
// StgMiniFat

StgMiniFat::StgMiniFat(ObjectStg* owner, uint32_t sectorSize, uint32_t unitSize)
    : StgFat(owner, sectorSize, unitSize), m_tableChain(makeObject<StgSectorChain>(owner->m_pFat).detach()), m_miniStream(nullptr) {}

StgMiniFat::~StgMiniFat() {
    if (m_tableChain) m_tableChain->Release();
    if (m_miniStream) m_miniStream->Release();
}

// The new stream is referenced before the old one is released, so passing the stream already held
// cannot destroy it in between.
void StgMiniFat::setMiniStream(StgStream* stream) {
    if (stream) stream->AddRef();
    if (m_miniStream) m_miniStream->Release();
    m_miniStream = stream;
}

// A mini unit is found in two steps: its position in the mini stream, then the ordinary sector
// that holds this position. With 64-byte units and 512-byte sectors, unit 10 is at position 640,
// which is byte 128 of the mini stream's sector 1. The answer is -1 without a mini stream or past
// its chain.
int64_t StgMiniFat::getUnitOffset(uint32_t unit) {
    uint64_t position = uint64_t(unit) * m_nUnitSize;
    uint64_t sector = position / m_nSectorSize;
    if (!m_miniStream || sector >= m_miniStream->m_sectors.size()) return -1;
    int64_t offset = m_miniStream->getSectorOffset(static_cast<int32_t>(sector));
    return offset < 0 ? -1 : offset + static_cast<int64_t>(position % m_nSectorSize);
}

// The mini table is itself an ordinary chain in the file, so part k is simply that chain's k-th
// sector.
int32_t StgMiniFat::getTableSector(int32_t k) {
    return k >= 0 && k < m_tableChain->count() ? static_cast<int32_t>(m_tableChain->m_sectors[k]) : -1;
}

int32_t StgMiniFat::getTableSectorCount() { return m_tableChain->count(); }

// The mini stream grows by whole sectors; the root entry's size follows, so
// that readers of the format see every mini sector.
void StgMiniFat::ensureUnit(uint32_t unit) {
    if (!m_miniStream) throw new IOException(String("The compound file has no mini stream"));
    uint64_t sector = uint64_t(unit) * m_nUnitSize / m_nSectorSize;
    while (sector >= m_miniStream->m_sectors.size()) {
        m_miniStream->appendSector();
        // The first sector of a so far empty mini stream must be recorded in the root entry as its
        // start, or the chain could not be found again. Later sectors hang on the chain and change
        // only the size.
        uint64_t entry = m_miniStream->m_nEntryOffset;
        if (m_owner->read32(entry + StgLayout::kStartSector) == StgLayout::kFreeSect || m_owner->read32(entry + StgLayout::kStartSector) == StgLayout::kEndOfChain)
            m_owner->write32(entry + StgLayout::kStartSector, m_miniStream->m_sectors[0]);
        m_owner->write32(entry + StgLayout::kSize, static_cast<uint32_t>(m_miniStream->m_sectors.size() * m_nSectorSize));
    }
}

// The part number is not needed, since a part can only be added at the chain's end. Unlike a part
// of the main table, the new one keeps no entry for itself: its sector is already accounted for in
// the main table.
int32_t StgMiniFat::addTableSector(int32_t) {
    int32_t sector = m_tableChain->appendSector();
    uint64_t offset = (uint64_t(sector) + 1) * m_nSectorSize;
    uint8_t* part = m_owner->address(offset, m_nSectorSize);
    if (!part) throw new IOException(String("The compound file cannot grow"));
    std::memset(part, 0xFF, m_nSectorSize);
    m_owner->write32(StgLayout::kMiniTableCount, m_owner->read32(StgLayout::kMiniTableCount) + 1);
    return sector;
}

// ---------------------------------------------------------------------------
// StgSectorChain

SmartObject<VectorObject> StgSectorChain::getChildren() {
    SmartObject<VectorObject> views = makeObject<VectorObject>();
    ObjectStg* owner = m_table ? m_table->m_owner : nullptr;
    uint8_t* base = owner ? owner->address(0, 0) : nullptr;
    for (int32_t i = 0; base && i < count(); ++i) {
        int64_t offset = getSectorOffset(i);
        // A sector not wholly inside the file gets no view, so there can be fewer views than
        // sectors. A view's name is the sector number, not its place in the chain.
        if (offset < 0 || !owner->address(uint64_t(offset), unitSize())) continue;
        SmartObject<ObjectBinaryVector> view = makeObject<ObjectBinaryVector>(base, static_cast<uint32_t>(offset), static_cast<int32_t>(unitSize()));
        view->m_name = String::valueOf(static_cast<int>(m_sectors[i]));
        views->add(view);
    }
    return views;
}

// The table's virtual getUnitOffset decides what a unit is, so the same chain code serves ordinary
// and mini sectors.
int64_t StgSectorChain::getSectorOffset(int32_t i) {
    if (i < 0 || i >= count() || !m_table) return -1;
    return m_table->getUnitOffset(m_sectors[i]);
}

uint8_t* StgSectorChain::getSectorAddress(int32_t i) {
    int64_t offset = getSectorOffset(i);
    return offset < 0 ? nullptr : m_table->m_owner->address(uint64_t(offset), unitSize());
}

// Grows the chain by at most one unit, when i is exactly its length. A larger i answers null, so
// callers have to proceed in order.
uint8_t* StgSectorChain::getSectorAddressGrowing(int32_t i) {
    if (i == count()) appendSector();
    return i < 0 || i > count() ? nullptr : getSectorAddress(i);
}

int32_t StgSectorChain::appendSector() {
    // An empty chain starts at any free unit. The caller must then record that unit as the start,
    // in the directory entry or the header, because nothing here does.
    int32_t unit = m_sectors.empty() ? m_table->allocUnit(false, 0) : m_table->appendUnit(m_sectors.back());
    if (unit < 0) throw new IOException(String("Damaged compound file"));
    m_sectors.push_back(static_cast<uint32_t>(unit));
    return unit;
}

// Only shrinks; the new last unit ends the chain.
void StgSectorChain::setSize(uint32_t bytes) {
    // Rounds up to whole units: 513 bytes in 512-byte sectors keep 2, and 0 bytes keep none. When
    // none is kept, resetting the start sector in the entry is left to the caller.
    size_t keep = (uint64_t(bytes) + unitSize() - 1) / unitSize();
    if (keep >= m_sectors.size()) return;
    m_table->freeChain(m_sectors, keep);
    m_sectors.resize(keep);
    if (keep > 0) m_table->setEntry(m_sectors.back(), StgLayout::kEndOfChain);
}

// ---------------------------------------------------------------------------
// StgDirectory

int64_t StgDirectory::getEntryOffset(int32_t id) const {
    // Offset 0 marks an unused id. No real entry can be there, because the header occupies the
    // file's start.
    if (id < 0 || static_cast<size_t>(id) >= m_entries.size() || m_entries[id] == 0) return -1;
    return m_entries[id];
}

// Reuses the most readily available unused id or adds one at the end, and answers it with its
// offset set. The id fixes the place: with four entries to a sector, id 5 is slot 1 of the chain's
// sector 1. The entry's contents are left for createEntry to write.
int32_t StgDirectory::allocEntry() {
    uint32_t perSector = m_table->m_nSectorSize / StgLayout::kEntrySize;
    uint32_t id;
    if (!m_freeIds.empty()) {
        id = m_freeIds.back();
        m_freeIds.pop_back();
    } else {
        id = static_cast<uint32_t>(m_entries.size());
        m_entries.push_back(0);
    }
    uint32_t sector = id / perSector;
    if (sector == m_sectors.size()) {
        appendSector();
        int64_t start = getSectorOffset(static_cast<int32_t>(sector));
        // A new sector can hold old bytes. Zeroing each slot's name length makes readDirectory see
        // the slots not yet used as unused.
        for (uint32_t slot = 0; start >= 0 && slot < perSector; ++slot) {
            m_owner->write16(uint64_t(start) + slot * StgLayout::kEntrySize, 0);
            m_owner->write16(uint64_t(start) + slot * StgLayout::kEntrySize + StgLayout::kNameLength, 0);
        }
    }
    int64_t start = getSectorOffset(static_cast<int32_t>(sector));
    if (start < 0 || !m_owner->address(uint64_t(start) + (id % perSector) * StgLayout::kEntrySize, StgLayout::kEntrySize)) StgLocal::throwDamaged();
    m_entries[id] = static_cast<uint32_t>(start) + (id % perSector) * StgLayout::kEntrySize;
    return static_cast<int32_t>(id);
}

void StgDirectory::rebuildFreeList() {
    m_freeIds.clear();
    for (size_t id = 0; id < m_entries.size(); ++id)
        if (m_entries[id] == 0) m_freeIds.push_back(static_cast<uint32_t>(id));
    // Ids are taken from the back, so after the reversal the lowest unused id goes first.
    std::reverse(m_freeIds.begin(), m_freeIds.end());
}

// ---------------------------------------------------------------------------
// StgStream

String StgStream::toString() const {
    char text[16];
    std::snprintf(text, sizeof text, " 0x%x", getSize());
    return m_name + String(text);
}

bool StgStream::isCompressed() const { return m_owner && m_owner->read32(uint64_t(m_nEntryOffset) + StgLayout::kStateBits) == StgLayout::kCompressedState; }

// The size is read from the directory entry on each call and not cached, so a change to the entry
// shows at once.
uint32_t StgStream::getSize() const { return m_owner ? m_owner->read32(uint64_t(m_nEntryOffset) + StgLayout::kSize) : 0; }

// Raises the recorded size but never lowers it, so overwriting the middle of a stream does not cut
// its tail; commitStream sets a smaller size. It also records the start sector when the entry has
// none yet.
void StgStream::updateSize(uint32_t newSize) {
    uint64_t entry = m_nEntryOffset;
    if (m_owner->read32(entry + StgLayout::kSize) < newSize) m_owner->write32(entry + StgLayout::kSize, newSize);
    uint32_t start = m_owner->read32(entry + StgLayout::kStartSector);
    if ((start == StgLayout::kFreeSect || start == StgLayout::kEndOfChain) && !m_sectors.empty()) m_owner->write32(entry + StgLayout::kStartSector, m_sectors[0]);
}

// Copies unit by unit from a stream with larger units, whose size must be a multiple of this
// one's: a 512-byte sector fills 8 units of 64. The loop stops only once `remaining` is negative,
// so 100 bytes take 2 units but 128 bytes take 3 if the source has them. The caller trims the
// surplus with setSize.
void StgStream::copyFrom(StgStream* other, uint32_t size) {
    uint32_t unit = unitSize();
    uint32_t parts = other->unitSize() / unit;
    int64_t remaining = size;
    for (int32_t i = 0; i < other->count() && remaining >= 0; ++i) {
        for (uint32_t j = 0; j < parts && remaining >= 0; ++j) {
            appendSector();
            // Both addresses are taken after appendSector, which can lengthen the file; no pointer
            // is held across that.
            uint8_t* to = getSectorAddress(count() - 1);
            const uint8_t* from = other->getSectorAddress(i);
            if (!to || !from) StgLocal::throwDamaged();
            std::memmove(to, from + j * unit, unit);
            remaining -= unit;
        }
    }
}

// Cuts the request at the stream's recorded size and answers the bytes copied, which are fewer if
// the chain ends early or leaves the file. A caller that needs them all must compare the count.
uint32_t StgStream::read(uint32_t position, uint8_t* buffer, uint32_t count) {
    uint32_t size = getSize();
    if (position >= size) return 0;
    count = std::min(count, size - position);
    uint32_t unit = unitSize();
    uint32_t done = 0;
    while (done < count) {
        uint32_t at = position + done;
        const uint8_t* sector = getSectorAddress(static_cast<int32_t>(at / unit));
        if (!sector) break;
        // Each step stops at a unit's end: 100 bytes from position 500 in 512-byte units are
        // copied as 12 and then 88.
        uint32_t n = std::min(unit - at % unit, count - done);
        std::memcpy(buffer + done, sector + at % unit, n);
        done += n;
    }
    return done;
}

void StgStream::write(uint32_t position, const uint8_t* data, uint32_t count) {
    uint32_t unit = unitSize();
    // Brings the chain up to `position` first, because the loop below can extend it only one unit
    // at a time. With an empty chain, position 1000 and 512-byte units, two units are added here.
    for (int32_t i = this->count(); uint64_t(i) * unit < position; ++i) getSectorAddressGrowing(i);
    uint32_t done = 0;
    while (done < count) {
        uint32_t at = position + done;
        uint8_t* sector = getSectorAddressGrowing(static_cast<int32_t>(at / unit));
        if (!sector) StgLocal::throwDamaged();
        uint32_t n = std::min(unit - at % unit, count - done);
        std::memcpy(sector + at % unit, data + done, n);
        done += n;
    }
    updateSize(position + count);
}

// ---------------------------------------------------------------------------
// ObjectStg: bytes

ObjectStg::ObjectStg() : m_pRootFileSet(nullptr), m_pFat(nullptr), m_pMiniFat(nullptr), m_pDirectory(nullptr), m_streams(makeObject<VectorObject>().detach()) {}

ObjectStg::~ObjectStg() {
    clear();
    if (m_streams) m_streams->Release();
    if (m_pMiniFat) m_pMiniFat->Release();
    if (m_pDirectory) m_pDirectory->Release();
    if (m_pFat) m_pFat->Release();
}

// The bounds check behind the reads and writes here. The size is compared with what is left after
// `offset`, not added to it, so huge values cannot wrap round. Size 0 is accepted up to and
// including the end.
uint8_t* ObjectStg::address(uint64_t offset, uint64_t size) {
    if (!m_pByteArray) return nullptr;
    uint8_t* data = m_pByteArray->getData();
    int length = m_pByteArray->getLength();
    if (!data || length < 0 || offset > uint64_t(length) || size > uint64_t(length) - offset) return nullptr;
    return data + offset;
}

uint32_t ObjectStg::length() { return m_pByteArray ? static_cast<uint32_t>(std::max(m_pByteArray->getLength(), 0)) : 0; }

// Outside the file the answer is the free marker, which is negative as a signed number. Chains end
// on it, and sector numbers or tree links read this way count as absent. read16 answers 0 instead,
// which as a name length means an unused entry.
uint32_t ObjectStg::read32(uint64_t offset) {
    const uint8_t* at = address(offset, 4);
    return at ? static_cast<uint32_t>(ByteReader::decode(at, 4, ByteReader::littleEndian)) : StgLayout::kFreeSect;
}

uint16_t ObjectStg::read16(uint64_t offset) {
    const uint8_t* at = address(offset, 2);
    return at ? static_cast<uint16_t>(ByteReader::decode(at, 2, ByteReader::littleEndian)) : 0;
}

// A write outside the file throws instead of being dropped, so the callers do not test the result.
bool ObjectStg::write32(uint64_t offset, uint32_t value) {
    uint8_t* at = address(offset, 4);
    if (!at) throw new IOException(String("Write outside the compound file"));
    ByteReader::encode(value, at, 4, ByteReader::littleEndian);
    return true;
}

void ObjectStg::writeByte(uint64_t offset, uint8_t value) {
    uint8_t* at = address(offset, 1);
    if (!at) throw new IOException(String("Write outside the compound file"));
    *at = value;
}

bool ObjectStg::write16(uint64_t offset, uint16_t value) {
    uint8_t* at = address(offset, 2);
    if (!at) throw new IOException(String("Write outside the compound file"));
    ByteReader::encode(value, at, 2, ByteReader::littleEndian);
    return true;
}

// Only a byte array that offers IMemMapFile can grow, and only up to the largest int, the type its
// length has. The length is checked again afterwards, so true means the bytes are there.
bool ObjectStg::growTo(uint64_t wanted) {
    if (wanted <= length()) return true;
    if (wanted > uint64_t(INT32_MAX) || !m_pByteArray) return false;
    IMemMapFile* file = nullptr;
    if (m_pByteArray->QueryInterface(IID_IMemMapFile, reinterpret_cast<void**>(&file)) != S_OK || !file) return false;
    file->ensureLength(static_cast<int>(wanted));
    file->Release();
    return length() >= wanted;
}

// ---------------------------------------------------------------------------
// ObjectStg: binding

bool ObjectStg::bindHeader() {
    const uint8_t* header = address(0, StgLayout::kHeaderSize);
    if (!header || std::memcmp(header, StgLocal::kSignature, 8) != 0) return false;
    uint32_t shift = read16(StgLayout::kSectorShift) & 31;
    uint32_t miniShift = read16(StgLayout::kMiniSectorShift) & 31;
    // Accepts sectors of 512 or 4096 bytes and mini sectors of 64 bytes.
    if ((shift != 9 && shift != 12) || miniShift != 6) return false;
    uint32_t sectorSize = 1u << shift;
    // The order matters: readDifat needs the sector size kept in the table object, and readChain
    // may need the table sectors that readDifat collects.
    m_pFat = makeObject<StgFat>(this, sectorSize, sectorSize).detach();
    readDifat();
    // A negative first sector means the file has no mini table. m_pMiniFat then stays null and
    // openStream uses the main table for every stream.
    if (static_cast<int32_t>(read32(StgLayout::kFirstMiniTableSector)) >= 0) {
        m_pMiniFat = makeObject<StgMiniFat>(this, sectorSize, 1u << miniShift).detach();
        m_pFat->readChain(read32(StgLayout::kFirstMiniTableSector), m_pMiniFat->m_tableChain->m_sectors);
    }
    m_pDirectory = makeObject<StgDirectory>(this, m_pFat).detach();
    m_pFat->readChain(read32(StgLayout::kFirstDirectorySector), m_pDirectory->m_sectors);
    return true;
}

// The double-indirect chain: each sector lists table sectors and ends with
// the number of the next; a sector met twice ends it.
void ObjectStg::readDifat() {
    m_difat.clear();
    // The last number of each sector links to the next one, so a 512-byte sector lists 127 table
    // sectors.
    uint32_t perSector = m_pFat->m_nSectorSize / 4 - 1;
    std::vector<uint32_t> seen;
    uint32_t count = read32(StgLayout::kDifatCount);
    // The sector count in the header bounds the walk as well.
    for (uint32_t sector = read32(StgLayout::kFirstDifatSector); !StgLocal::isSpecial(sector) && seen.size() < count;) {
        if (std::find(seen.begin(), seen.end(), sector) != seen.end()) break;
        seen.push_back(sector);
        uint64_t offset = (uint64_t(sector) + 1) * m_pFat->m_nSectorSize;
        if (!address(offset, m_pFat->m_nSectorSize)) break;
        for (uint32_t i = 0; i < perSector; ++i) m_difat.push_back(static_cast<int32_t>(read32(offset + 4u * i)));
        sector = read32(offset + 4u * perSector);
    }
}

void ObjectStg::readDirectory() {
    if (!m_pDirectory) return;
    uint32_t perSector = sectorSize() / StgLayout::kEntrySize;
    m_pDirectory->m_entries.clear();
    for (int32_t s = 0; s < m_pDirectory->count(); ++s) {
        int64_t start = m_pDirectory->getSectorOffset(s);
        for (uint32_t slot = 0; slot < perSector; ++slot) {
            uint64_t offset = start < 0 ? 0 : uint64_t(start) + slot * StgLayout::kEntrySize;
            bool used = start >= 0 && address(offset, StgLayout::kEntrySize) && read16(offset + StgLayout::kNameLength) != 0;
            // Unused or unreadable slots are recorded as 0, not skipped, because an id is the
            // slot's position in the directory and tree links refer to it.
            m_pDirectory->m_entries.push_back(used ? static_cast<uint32_t>(offset) : 0);
        }
    }
    m_pDirectory->rebuildFreeList();
    // The root's stream is the mini stream the mini table's units live in.
    if (entryType(0) == StgLayout::kTypeRoot) getStream(0);
}

// ---------------------------------------------------------------------------
// ObjectStg: damage

String ObjectStg::findDamage() {
    // Empty text means that no damage was found, and also that there is nothing bound to examine.
    if (!m_pFat || !m_pDirectory) return String();
    String damage = findTableDamage();
    return damage.isEmpty() ? findStreamDamage() : damage;
}

String ObjectStg::cutText(const char* what, uint64_t offset, uint64_t size) {
    if (address(offset, size)) return String();
    // In a file of 1000 bytes, a 512-byte sector at offset 512 "is cut short", while one at 1024
    // "lies past its end".
    char text[96];
    std::snprintf(text, sizeof text, "the %s at offset %llu %s", what, static_cast<unsigned long long>(offset),
                  offset < length() ? "is cut short" : "lies past its end");
    return String(text);
}

// The structures every entry depends on, in the order a reader meets them.
String ObjectStg::findTableDamage() {
    uint32_t size = sectorSize();
    std::vector<uint32_t> seen;
    uint32_t count = read32(StgLayout::kDifatCount);
    for (uint32_t sector = read32(StgLayout::kFirstDifatSector); !StgLocal::isSpecial(sector) && seen.size() < count;) {
        if (std::find(seen.begin(), seen.end(), sector) != seen.end()) break;
        seen.push_back(sector);
        String cut = cutText("double-indirect table", sectorOffset(sector), size);
        if (!cut.isEmpty()) return cut;
        sector = read32(sectorOffset(sector) + size - 4);
    }
    std::vector<uint32_t> parts;
    // The header's count may claim more table sectors than there are places to list them, so it is
    // held to the slots in the header and in m_difat. A negative count checks none.
    int64_t partCount = std::min<int64_t>(m_pFat->getTableSectorCount(), int64_t(StgLayout::kHeaderTableParts) + int64_t(m_difat.size()));
    for (int32_t k = 0; k < partCount; ++k)
        if (m_pFat->getTableSector(k) >= 0) parts.push_back(static_cast<uint32_t>(m_pFat->getTableSector(k)));
    String cut = firstCut("allocation table", parts, parts.size());
    if (cut.isEmpty()) cut = firstCut("directory", m_pDirectory->m_sectors, m_pDirectory->m_sectors.size());
    if (!m_pMiniFat || !cut.isEmpty()) return cut;
    cut = firstCut("mini table", m_pMiniFat->m_tableChain->m_sectors, m_pMiniFat->m_tableChain->m_sectors.size());
    // Only the sectors that the root entry's size needs are checked; the chain may be longer.
    if (StgStream* mini = m_pMiniFat->m_miniStream; mini && cut.isEmpty())
        cut = firstCut("mini stream", mini->m_sectors, (uint64_t(mini->getSize()) + size - 1) / size);
    return cut;
}

String ObjectStg::firstCut(const char* what, const std::vector<uint32_t>& sectors, uint64_t count) {
    for (size_t i = 0; i < sectors.size() && i < count; ++i) {
        String cut = cutText(what, sectorOffset(sectors[i]), sectorSize());
        if (!cut.isEmpty()) return cut;
    }
    return String();
}

// The first stream of the tree, by entry id, whose chain does not reach
// its size inside the file; named by its path below the root.
String ObjectStg::findStreamDamage() {
    std::map<int32_t, String> paths{{0, String()}};
    std::map<int32_t, String> streams;
    // forEachEntry visits a storage before its contents, so the parent's path is known when a
    // child needs it. The root's path is empty, which keeps a leading slash off the names.
    forEachEntry(0, [&](int32_t id, int32_t parent) {
        String path = paths[parent].isEmpty() ? entryName(id) : paths[parent] + String("/") + entryName(id);
        paths[id] = path;
        if (entryType(id) == StgLayout::kTypeStream) streams[id] = path;
    });
    for (const auto& [id, path] : streams) {
        StgStream* stream = getStream(id);
        if (!stream) continue;
        // The chain must have enough units for the size, and each of those must lie inside the
        // file. An empty stream needs none and counts as whole.
        uint64_t needed = (uint64_t(stream->getSize()) + stream->unitSize() - 1) / stream->unitSize();
        bool whole = stream->m_sectors.size() >= needed;
        for (uint64_t i = 0; whole && i < needed; ++i) whole = stream->getSectorAddress(static_cast<int32_t>(i)) != nullptr;
        if (!whole) return String("the stream ") + path + String(" is cut short");
    }
    return String();
}

// ---------------------------------------------------------------------------
// ObjectStg: entries

uint8_t ObjectStg::entryType(int32_t id) {
    int64_t entry = getEntry(id);
    const uint8_t* at = entry < 0 ? nullptr : address(uint64_t(entry) + StgLayout::kType, 1);
    return at ? *at : 0;
}

uint32_t ObjectStg::entryField(int32_t id, uint32_t field) {
    int64_t entry = getEntry(id);
    return entry < 0 ? StgLayout::kNoEntry : read32(uint64_t(entry) + field);
}

String ObjectStg::entryName(int32_t id) {
    int64_t entry = getEntry(id);
    if (entry < 0) return String();
    // The length field counts bytes including the terminator. The cap of 32 units is the room a
    // name has in an entry, whatever a damaged field says.
    uint32_t units = std::min<uint32_t>(read16(uint64_t(entry) + StgLayout::kNameLength) / 2, 32);
    std::u16string text;
    for (uint32_t i = 0; i < units; ++i) {
        uint16_t unit = read16(uint64_t(entry) + 2u * i);
        if (unit == 0) break;
        text += static_cast<char16_t>(unit);
    }
    return utf8OfText16(text.data(), static_cast<int>(text.size()));
}

// Makes the stream object for an entry, replacing one already open under that id; the pointer
// returned is borrowed from m_streams. `size` serves only to choose the table, which lets
// createStreamEntry choose before the entry has a size.
StgStream* ObjectStg::openStream(const String& name, int32_t id, uint32_t size) {
    int64_t entry = getEntry(id);
    if (entry < 0) return nullptr;
    SmartObject<StgStream> stream = makeObject<StgStream>();
    stream->m_nEntryId = id;
    stream->m_nEntryOffset = static_cast<uint32_t>(entry);
    stream->m_owner = this;
    stream->m_name = name.isEmpty() ? entryName(id) : name;
    bool root = entryType(id) == StgLayout::kTypeRoot;
    // Streams below the header's cutoff live in mini sectors. The root cannot, as its stream is
    // what holds them, and an empty stream starts out in the main table.
    bool mini = !root && m_pMiniFat && size > 0 && size < read32(StgLayout::kMiniCutoff);
    stream->m_table = mini ? m_pMiniFat : m_pFat;
    stream->m_table->readChain(read32(uint64_t(entry) + StgLayout::kStartSector), stream->m_sectors);
    if (root && m_pMiniFat) m_pMiniFat->setMiniStream(stream);
    m_streams->setAtGrow(id, stream.get());
    return stream.get();
}

// Answers the open stream or opens it from its entry, and null for an unused id or a type below
// that of a stream, such as a storage.
StgStream* ObjectStg::getStream(int32_t id) {
    if (id < 0 || getEntry(id) < 0) return nullptr;
    if (id < m_streams->size())
        if (Object* open = static_cast<Object*>(m_streams->get(id))) return static_cast<StgStream*>(open);
    if (entryType(id) < StgLayout::kTypeStream) return nullptr;
    return openStream(String(), id, entryField(id, StgLayout::kSize));
}

void ObjectStg::setEntryName(uint32_t entryOffset, const String& name) {
    std::u16string units = StgLocal::unitsOfName(name);
    if (units.size() > size_t(StgLayout::kMaxNameLength)) StgLocal::throwEngine("Name too long");
    for (size_t i = 0; i <= units.size(); ++i)
        write16(uint64_t(entryOffset) + 2u * i, i < units.size() ? units[i] : 0);
    // Two bytes a unit plus the terminator: "Data" is recorded as 10.
    write16(uint64_t(entryOffset) + StgLayout::kNameLength, static_cast<uint16_t>(2 * units.size() + 2));
}

// Name and duplicate checks come before allocEntry, so a refused name changes nothing. A parent
// that does not exist, such as -1 for the root entry, skips the duplicate check and leaves the
// entry unlinked. The type stays 0 here; the caller sets it.
int32_t ObjectStg::createEntry(const String& name, int32_t parentId) {
    if (!StgLocal::fitsEntry(name)) StgLocal::throwEngine("Name too long");
    if (getEntry(parentId) >= 0 && findChild(parentId, name) >= 0) StgLocal::throwEngine("File already exists.");
    int32_t id = m_pDirectory->allocEntry();
    uint64_t entry = static_cast<uint64_t>(getEntry(id));
    setEntryName(static_cast<uint32_t>(entry), name);
    writeByte(entry + StgLayout::kType, 0);
    writeByte(entry + StgLayout::kColour, 1);
    write32(entry + StgLayout::kStateBits, isCompressed() ? StgLayout::kCompressedState : 0);
    write32(entry + StgLayout::kSizeHigh, 0);
    for (uint32_t at = StgLayout::kCreationTime; at < StgLayout::kCreationTime + 16; at += 4) write32(entry + at, 0);
    for (uint32_t at = 0x50; at < 0x60; at += 4) write32(entry + at, 0);
    write32(entry + StgLayout::kSize, 0);
    write32(entry + StgLayout::kStartSector, StgLayout::kFreeSect);
    write32(entry + StgLayout::kLeft, StgLayout::kNoEntry);
    write32(entry + StgLayout::kRight, StgLayout::kNoEntry);
    write32(entry + StgLayout::kChild, StgLayout::kNoEntry);
    // Linking comes last because the tree is ordered by the name just written, and the entry's own
    // links must be empty before others can be hung on them.
    if (getEntry(parentId) >= 0) insertIntoStorage(id, parentId);
    return id;
}

// The hint places the stream in the mini table or the main one before any byte is written. A wrong
// guess costs only a move, since commitStream puts the stream where its final size belongs.
int32_t ObjectStg::createStreamEntry(const String& name, int32_t parentId, uint32_t sizeHint) {
    int32_t id = createEntry(name, parentId);
    writeByte(static_cast<uint64_t>(getEntry(id)) + StgLayout::kType, StgLayout::kTypeStream);
    openStream(name, id, sizeHint);
    return id;
}

int32_t ObjectStg::createStorage(const String& name, int32_t parentId) {
    int32_t id = createEntry(name, parentId);
    writeByte(static_cast<uint64_t>(getEntry(id)) + StgLayout::kType, StgLayout::kTypeStorage);
    return id;
}

void ObjectStg::renameEntry(int32_t id, const String& newName, int32_t parentId) {
    if (!StgLocal::fitsEntry(newName)) StgLocal::throwEngine("Name too long");
    int32_t other = findChild(parentId, newName);
    // Finding the entry itself is allowed, so a change of case alone, "data" to "Data", goes
    // through.
    if (other >= 0 && other != id) StgLocal::throwEngine("File already exists.");
    int64_t entry = getEntry(id);
    if (entry < 0) StgLocal::throwEngine("Node not found");
    // The entry is taken out while it still has its old name, because removal finds its place by
    // that name. Only then can the name change and the entry go back in where the new name sorts.
    removeFromStorage(id, parentId);
    setEntryName(static_cast<uint32_t>(entry), newName);
    if (id < m_streams->size())
        if (StgStream* stream = static_cast<StgStream*>(static_cast<Object*>(m_streams->get(id)))) stream->m_name = newName;
    write32(uint64_t(entry) + StgLayout::kLeft, StgLayout::kNoEntry);
    write32(uint64_t(entry) + StgLayout::kRight, StgLayout::kNoEntry);
    insertIntoStorage(id, parentId);
}

// The stream is taken before its entry is cleared: its chain is found
// from the entry's size and starting sector.
void ObjectStg::deleteEntry(int32_t id, int32_t parentId) {
    int64_t entry = getEntry(id);
    if (entry < 0) StgLocal::throwEngine("Node not found");
    removeFromStorage(id, parentId);
    StgStream* stream = getStream(id);
    if (stream) {
        // freeChain gives the units back but leaves the list as it was, so it is cleared
        // separately.
        stream->m_table->freeChain(stream->m_sectors, 0);
        stream->m_sectors.clear();
    }
    write16(uint64_t(entry), 0);
    // A name length of 0 is what marks the slot as unused when readDirectory runs.
    write16(uint64_t(entry) + StgLayout::kNameLength, 0);
    write32(uint64_t(entry) + StgLayout::kSize, 0);
    write32(uint64_t(entry) + StgLayout::kStartSector, StgLayout::kFreeSect);
    if (id < m_streams->size()) m_streams->set(id, nullptr);
}

void ObjectStg::createRootAndMiniTable() {
    if (m_pMiniFat) return;
    // With parent -1 the root is linked into no storage. It has to become entry 0, the one
    // ensureMiniTable looks at.
    int32_t id = createEntry(String("Root Entry"), -1);
    writeByte(static_cast<uint64_t>(getEntry(id)) + StgLayout::kType, StgLayout::kTypeRoot);
    ensureMiniTable();
}

void ObjectStg::ensureMiniTable() {
    if (m_pMiniFat) return;
    if (entryType(0) != StgLayout::kTypeRoot) StgLocal::throwDamaged();
    int32_t sector = m_pFat->allocUnit(false, 0);
    uint8_t* table = address((uint64_t(sector) + 1) * sectorSize(), sectorSize());
    if (!table) StgLocal::throwDamaged();
    // All entries of the first mini table sector start out free.
    std::memset(table, 0xFF, sectorSize());
    write32(StgLayout::kFirstMiniTableSector, static_cast<uint32_t>(sector));
    write32(StgLayout::kMiniTableCount, 1);
    m_pMiniFat = makeObject<StgMiniFat>(this, sectorSize(), 64u).detach();
    m_pFat->readChain(static_cast<uint32_t>(sector), m_pMiniFat->m_tableChain->m_sectors);
    // Opening the root after m_pMiniFat is set is what attaches the mini stream; without it no
    // mini unit could be placed.
    openStream(String("Root Entry"), 0, entryField(0, StgLayout::kSize));
}

// Settles a stream at its final size and moves it if that size belongs in the other table. With a
// cutoff of 4096, a stream written as 5000 bytes into mini sectors moves to ordinary ones, and one
// of 300 bytes moves the other way. The result may be a new object, so callers must go on with the
// pointer returned. Zero bytes written changes nothing.
StgStream* ObjectStg::commitStream(int32_t id, uint32_t written) {
    StgStream* stream = getStream(id);
    if (!stream || written == 0) return stream;
    uint64_t entry = stream->m_nEntryOffset;
    write32(entry + StgLayout::kSize, written);
    stream->setSize(written);
    bool small = written < read32(StgLayout::kMiniCutoff);
    bool inMini = m_pMiniFat && stream->m_table == m_pMiniFat;
    if (small == inMini) return stream;
    // openStream replaces this stream in m_streams; the extra reference keeps the old object and
    // its sector list usable until the bytes have been moved.
    SmartObject<StgStream> old(stream);
    String name = old->m_name;
    if (small) {
        ensureMiniTable();
        // openStream reads the chain from the entry's start sector. Clearing it first makes the
        // moved stream begin empty instead of taking the old sectors' numbers for units of the
        // other table.
        write32(entry + StgLayout::kStartSector, StgLayout::kFreeSect);
        StgStream* moved = openStream(name, id, written);
        moved->copyFrom(old, written);
        moved->setSize(written);
        write32(entry + StgLayout::kStartSector, moved->m_sectors.empty() ? StgLayout::kFreeSect : moved->m_sectors[0]);
        old->setSize(0);
        return moved;
    }
    std::vector<uint8_t> bytes(written);
    // The bytes go through a buffer here, because copyFrom fills small units from larger ones and
    // not the reverse. They are read before the old chain is freed.
    if (old->read(0, bytes.data(), written) != written) StgLocal::throwDamaged();
    old->setSize(0);
    write32(entry + StgLayout::kStartSector, StgLayout::kFreeSect);
    StgStream* moved = openStream(name, id, written);
    moved->write(0, bytes.data(), written);
    return moved;
}

// The mark for the whole file is kept in the header's major version field; createEntry carries it
// over into the state bits of each new entry.
void ObjectStg::setCompressed(bool compressed) { write16(StgLayout::kMajorVersion, compressed ? StgLayout::kCompressedMark : StgLayout::kPlainMark); }

bool ObjectStg::isCompressed() { return read16(StgLayout::kMajorVersion) == StgLayout::kCompressedMark; }

int64_t ObjectStg::getMiniTableOffset() {
    int32_t first = static_cast<int32_t>(read32(StgLayout::kFirstMiniTableSector));
    return first < 0 ? -1 : (int64_t(first) + 1) * sectorSize();
}

// ---------------------------------------------------------------------------
// ObjectStg: trees

int32_t ObjectStg::linkOf(int32_t id, uint32_t field) { return static_cast<int32_t>(entryField(id, field)); }

int ObjectStg::compareEntries(uint32_t a, uint32_t b) {
    StgLocal::EntryKey keys[2];
    const uint32_t offsets[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        keys[i].length = read16(uint64_t(offsets[i]) + StgLayout::kNameLength);
        for (uint32_t u = 0; u < std::min<uint32_t>(keys[i].length / 2, 32); ++u) keys[i].units.push_back(read16(uint64_t(offsets[i]) + 2u * u));
    }
    return StgLocal::compareKeys(keys[0], keys[1]);
}

// Goes down the sibling tree from nodeId and hangs the entry on the first empty link; the tree is
// not rebalanced. The step count is bounded by the number of entries, so links that form a loop
// end in an exception.
void ObjectStg::insertIntoTree(int32_t id, int32_t nodeId) {
    uint32_t entry = static_cast<uint32_t>(getEntry(id));
    for (size_t steps = 0; steps <= m_pDirectory->m_entries.size(); ++steps) {
        int64_t node = getEntry(nodeId);
        if (node < 0) StgLocal::throwDamaged();
        int c = compareEntries(static_cast<uint32_t>(node), entry);
        if (c == 0) StgLocal::throwEngine("File already exists.");
        uint32_t field = c > 0 ? StgLayout::kLeft : StgLayout::kRight;
        int32_t next = linkOf(nodeId, field);
        if (static_cast<uint32_t>(next) == StgLayout::kNoEntry) {
            write32(uint64_t(node) + field, static_cast<uint32_t>(id));
            return;
        }
        nodeId = next;
    }
    StgLocal::throwDamaged();
}

void ObjectStg::insertIntoStorage(int32_t id, int32_t parentId) {
    int64_t parent = getEntry(parentId);
    if (parent < 0) return;
    int32_t child = linkOf(parentId, StgLayout::kChild);
    // The first entry of an empty storage becomes the top of its tree.
    if (child < 0) {
        write32(uint64_t(parent) + StgLayout::kChild, static_cast<uint32_t>(id));
        return;
    }
    insertIntoTree(id, child);
}

// Takes an entry out of its tree and answers what the link to it must now hold, -1 for nothing. If
// it has both subtrees, the right one is hung below the last entry of the left, which keeps the
// order: for entry 5 with left 3, right 8 and 4 as 3's right, 4 gets 8 as its right and the answer
// is 3. Id 0 is the root entry, never a sibling, so it counts as no link.
int32_t ObjectStg::detach(int32_t id) {
    uint64_t entry = static_cast<uint64_t>(getEntry(id));
    int32_t left = linkOf(id, StgLayout::kLeft), right = linkOf(id, StgLayout::kRight);
    if (left <= 0) {
        write32(entry + StgLayout::kRight, StgLayout::kNoEntry);
        return right > 0 ? right : -1;
    }
    if (right > 0) {
        int32_t node = left;
        for (size_t steps = 0; linkOf(node, StgLayout::kRight) > 0; ++steps) {
            if (steps > m_pDirectory->m_entries.size()) StgLocal::throwDamaged();
            node = linkOf(node, StgLayout::kRight);
        }
        write32(static_cast<uint64_t>(getEntry(node)) + StgLayout::kRight, static_cast<uint32_t>(right));
        write32(entry + StgLayout::kRight, StgLayout::kNoEntry);
    }
    write32(entry + StgLayout::kLeft, StgLayout::kNoEntry);
    return left;
}

// Finds the entry's parent by following the name order, so the entry must still have the name it
// was inserted under. nodeId must not be the entry itself; removeFromStorage handles that case.
void ObjectStg::removeFromTree(int32_t id, int32_t nodeId) {
    uint32_t entry = static_cast<uint32_t>(getEntry(id));
    for (size_t steps = 0; steps <= m_pDirectory->m_entries.size(); ++steps) {
        int64_t node = getEntry(nodeId);
        if (node < 0) StgLocal::throwEngine("Node not found");
        int c = compareEntries(entry, static_cast<uint32_t>(node));
        // Meeting another entry with the same key leaves no way to tell which side to take.
        if (c == 0) StgLocal::throwEngine("Duplicate nodes");
        uint32_t field = c > 0 ? StgLayout::kRight : StgLayout::kLeft;
        int32_t next = linkOf(nodeId, field);
        if (next == id) {
            write32(uint64_t(node) + field, static_cast<uint32_t>(detach(id)));
            return;
        }
        if (next < 0) StgLocal::throwEngine("Node not found");
        nodeId = next;
    }
    StgLocal::throwDamaged();
}

void ObjectStg::removeFromStorage(int32_t id, int32_t parentId) {
    int64_t parent = getEntry(parentId);
    if (parent < 0) StgLocal::throwEngine("Node not found");
    if (linkOf(parentId, StgLayout::kChild) == id) {
        write32(uint64_t(parent) + StgLayout::kChild, static_cast<uint32_t>(detach(id)));
        return;
    }
    removeFromTree(id, linkOf(parentId, StgLayout::kChild));
}

void ObjectStg::forEachChild(int32_t storageId, const std::function<void(int32_t)>& visit) {
    std::vector<bool> seen(m_pDirectory ? m_pDirectory->m_entries.size() : 0, false);
    forEachChild(storageId, seen, visit);
}

void ObjectStg::forEachEntry(int32_t storageId, const std::function<void(int32_t, int32_t)>& visit) {
    // One record of visited entries serves all the storages, and the starting one is marked too,
    // so an entry linked from two places is visited once and storages that contain each other
    // cannot loop.
    std::vector<bool> seen(m_pDirectory ? m_pDirectory->m_entries.size() : 0, false);
    if (storageId >= 0 && static_cast<size_t>(storageId) < seen.size()) seen[storageId] = true;
    std::vector<int32_t> storages{storageId};
    while (!storages.empty()) {
        int32_t parent = storages.back();
        storages.pop_back();
        std::vector<int32_t> children;
        // The children are gathered first, so `visit` runs only after the walk of this storage's
        // tree is over.
        forEachChild(parent, seen, [&](int32_t id) { children.push_back(id); });
        for (int32_t id : children) {
            visit(id, parent);
            if (entryType(id) == StgLayout::kTypeStorage) storages.push_back(id);
        }
    }
}

// Walks the tree in order without recursion, left links first, so an intact tree yields its
// entries sorted by key. Entries are marked when pushed, which ends the walk at links that lead
// back. The right link is read after the visit, so a visitor that changes links also changes the
// walk.
void ObjectStg::forEachChild(int32_t storageId, std::vector<bool>& seen, const std::function<void(int32_t)>& visit) {
    std::vector<int32_t> stack;
    int32_t node = linkOf(storageId, StgLayout::kChild);
    auto valid = [&](int32_t id) { return id >= 0 && static_cast<size_t>(id) < seen.size() && !seen[id] && getEntry(id) >= 0; };
    while (valid(node) || !stack.empty()) {
        while (valid(node)) {
            seen[node] = true;
            stack.push_back(node);
            node = linkOf(node, StgLayout::kLeft);
        }
        node = stack.back();
        stack.pop_back();
        visit(node);
        node = linkOf(node, StgLayout::kRight);
    }
}

// Searches the tree by key, so "DATA" finds "Data". The answer is -1 if the name is absent, if a
// link leads to an unused entry or if more steps were taken than there are entries.
int32_t ObjectStg::findChild(int32_t storageId, const String& name) {
    StgLocal::EntryKey key = StgLocal::keyOfName(name);
    int32_t node = linkOf(storageId, StgLayout::kChild);
    for (size_t steps = 0; node >= 0 && steps <= (m_pDirectory ? m_pDirectory->m_entries.size() : 0); ++steps) {
        int64_t entry = getEntry(node);
        if (entry < 0) return -1;
        StgLocal::EntryKey other;
        other.length = read16(uint64_t(entry) + StgLayout::kNameLength);
        for (uint32_t u = 0; u < std::min<uint32_t>(other.length / 2, 32); ++u) other.units.push_back(read16(uint64_t(entry) + 2u * u));
        int c = StgLocal::compareKeys(key, other);
        if (c == 0) return node;
        node = linkOf(node, c < 0 ? StgLayout::kLeft : StgLayout::kRight);
    }
    return -1;
}

void registerStgClasses() {
    StgBase::registerClass();
    StgFat::registerClass();
    StgMiniFat::registerClass();
    StgSectorChain::registerClass();
    StgDirectory::registerClass();
    StgStream::registerClass();
    StgStorage::registerClass();
    ObjectStg::initClass();
    ObjectStg::s_class.setElementsPerBlock(4);
    ObjectStg::registerClass();
}
