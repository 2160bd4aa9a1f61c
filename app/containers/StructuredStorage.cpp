/*
 * Gives read-only access to compound files through COM-style storage and stream objects. The whole
 * file is held in memory and parsed once, in an order where each step needs the one before:
 * header, allocation table, directory, mini stream, tree of entries, and last a search for cut
 * streams. After that the CompoundFile is constant, and the storages, streams and enumerators
 * opened from it share it, so it lives until the last of them goes. Entries are known by their
 * index in the directory, with 0 as the root. A damaged file still opens when its header, table
 * and root entry can be read, and the first loss found is kept as text.
 */
#include "containers/StructuredStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Uncounted.h"
#include "io/ByteReader.h"

namespace StructuredStorageLocal {
namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
// The greatest number that can be a sector id. Larger values are markers such as free or end of
// chain, so a test against this limit tells a link from a marker.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
enum : uint8_t { kEntryStorage = 1, kEntryStream = 2, kEntryLockBytes = 3, kEntryProperty = 4, kEntryRoot = 5 };

// These helpers drop the success flag, so callers should pass offsets that lie inside the record;
// readDirectory does so with its 128-byte records.
uint8_t peek8(const ByteReader& r, size_t at) { uint8_t v = 0; r.peekU8(at, &v); return v; }
uint16_t peek16(const ByteReader& r, size_t at) { uint16_t v = 0; r.peekU16(at, &v); return v; }
uint32_t peek32(const ByteReader& r, size_t at) { uint32_t v = 0; r.peekU32(at, &v); return v; }
uint64_t peek64(const ByteReader& r, size_t at) { uint64_t v = 0; r.peekU64(at, &v); return v; }

// The 32-bit words of a sector's bytes.
void appendWords(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& out) {
    ByteReader reader(bytes.data(), bytes.size());
    // Stops when fewer than four bytes are left, so an odd tail adds no word. Words are added to
    // what the list already holds, which lets a table grow sector by sector.
    for (uint32_t word = 0; reader.readU32(&word);) out.push_back(word);
}

bool isUnknownIid(REFIID iid) { return std::memcmp(&iid, &IID_IUnknown, sizeof(IID)) == 0; }

// One directory slot in decoded form. The links are indexes into the same directory, and
// kNoStream, being larger than any index in use, ends a branch.
struct DirEntry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    uint32_t start = 0;
    uint64_t size = 0;
};

// The parsed file, shared by every storage and stream opened from it.
class CompoundFile {
public:
    bool parse(std::vector<uint8_t>&& bytes);
    const std::vector<DirEntry>& entries() const { return m_entries; }
    // The element ids under a storage, in tree order, each id once.
    std::vector<uint32_t> children(uint32_t storage) const;
    // The stream's bytes; false when a sector of its chain is missing.
    bool readStream(uint32_t id, std::vector<uint8_t>& out) const;
    // The first structure or stream the file does not hold whole, in words;
    // empty when every part of it is there.
    const std::string& damage() const { return m_damage; }

private:
    bool readHeader();
    bool readFat();
    void readDirectory();
    void readMiniStream();
    void buildChildren();
    // The sectors of a chain, stopping at its end, a bad id or a repeat.
    std::vector<uint32_t> chain(const std::vector<uint32_t>& table, uint32_t start) const;
    bool copySector(uint32_t sector, std::vector<uint8_t>& out) const;
    bool copyChain(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const;
    bool copyMiniChain(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const;
    // Damage is noted once: the first part found missing is what the file
    // lost first in reading order.
    void noteSector(const char* what, uint32_t sector);
    void noteDamage(const std::string& text) { if (m_damage.empty()) m_damage = text; }
    void appendTableSector(uint32_t sector);
    void noteChainEnd(const char* what, const std::vector<uint32_t>& sectors, uint32_t start);
    void findCutStreams();
    bool streamIsWhole(const DirEntry& entry) const;

    // The reader points into these bytes, and so do all offsets worked out later, so they must not
    // change once parse has taken them.
    std::vector<uint8_t> m_bytes;
    ByteReader m_reader;
    uint32_t m_nSectorShift = 9;
    uint32_t m_nMiniShift = 6;
    uint32_t m_nMiniCutoff = 4096;
    uint32_t m_nMajor = 3;
    uint32_t m_nFirstDir = 0;
    uint32_t m_nFirstMiniFat = 0;
    uint32_t m_nFirstDifat = 0;
    uint32_t m_nFatSectors = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    // The contents of the root entry's chain joined together; small streams are cut out of it in
    // mini sectors.
    std::vector<uint8_t> m_miniStream;
    std::vector<DirEntry> m_entries;
    // Runs parallel to m_entries: the list at index i holds the children of entry i, and stays
    // empty for anything but a reached storage.
    std::vector<std::vector<uint32_t>> m_children;
    std::string m_damage;
};

bool CompoundFile::parse(std::vector<uint8_t>&& bytes) {
    m_bytes = std::move(bytes);
    // Made only after the move, because the reader needs the address the bytes have in their final
    // place.
    m_reader = ByteReader(m_bytes.data(), m_bytes.size());
    if (!readHeader() || !readFat()) return false;
    readDirectory();
    // Entry 0 has to be the root, since the mini stream, the tree walk and the storage handed to
    // the caller all start from it without asking again.
    if (m_entries.empty() || m_entries[0].type != kEntryRoot) return false;
    readMiniStream();
    buildChildren();
    // Comes last because it walks the finished tree and measures small streams against the mini
    // stream.
    findCutStreams();
    return true;
}

bool CompoundFile::readHeader() {
    uint8_t signature[8];
    uint16_t major = 0, order = 0, shift = 0, miniShift = 0;
    if (!m_reader.seek(0) || !m_reader.readBytes(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return false;
    if (!m_reader.peekU16(26, &major) || !m_reader.peekU16(28, &order) || !m_reader.peekU16(30, &shift) ||
        !m_reader.peekU16(32, &miniShift))
        return false;
    // Two layouts are accepted: version 3 with 512-byte sectors (shift 9) and version 4 with
    // 4096-byte sectors (shift 12). The mark 0xFFFE stands for little-endian order. Later shifts
    // and divisions rely on these limits and do no checks of their own.
    if (order != 0xFFFE || (major == 3 && shift != 9) || (major == 4 && shift != 12) || (major != 3 && major != 4))
        return false;
    if (miniShift != 6) return false;
    m_nMajor = major;
    m_nSectorShift = shift;
    m_nMiniShift = miniShift;
    // A failing read may leave some members set, but parse then fails as a whole and openParsed
    // drops the object.
    return m_reader.peekU32(44, &m_nFatSectors) && m_reader.peekU32(48, &m_nFirstDir) &&
           m_reader.peekU32(56, &m_nMiniCutoff) && m_reader.peekU32(60, &m_nFirstMiniFat) &&
           m_reader.peekU32(68, &m_nFirstDifat) && m_reader.has(kHeaderSize);
}

// Follows the links from one entry to the next. With a table of 1, 2, 0xFFFFFFFE and start 0 the
// result is 0, 1, 2; with 1, 0 it is 0, 1, because the repeat ends the walk. A start outside the
// table gives an empty list. The result alone does not say why the walk ended, which is what
// noteChainEnd looks into.
std::vector<uint32_t> CompoundFile::chain(const std::vector<uint32_t>& table, uint32_t start) const {
    std::vector<uint32_t> sectors;
    std::vector<bool> visited(table.size());
    for (uint32_t sector = start; sector < table.size() && !visited[sector]; sector = table[sector]) {
        visited[sector] = true;
        sectors.push_back(sector);
    }
    return sectors;
}

bool CompoundFile::copySector(uint32_t sector, std::vector<uint8_t>& out) const {
    size_t sectorSize = size_t(1) << m_nSectorShift;
    // The header takes up the place of one sector, hence the plus one: sector 0 starts at 512, or
    // at 4096 in version 4.
    size_t offset = (size_t(sector) + 1) << m_nSectorShift;
    if (!ByteReader::contains(m_bytes.size(), offset, sectorSize)) {
        // The last sector of a file may be cut short; what is there counts.
        if (offset >= m_bytes.size()) return false;
        out.insert(out.end(), m_bytes.begin() + offset, m_bytes.end());
        // Fills the rest with zeros so that a whole sector is added in any case. With 100 bytes
        // left of a 512-byte sector, 100 are copied and 412 zeros follow, which keeps later
        // sectors at their right distance.
        out.resize(out.size() + sectorSize - (m_bytes.size() - offset));
        return true;
    }
    out.insert(out.end(), m_bytes.begin() + offset, m_bytes.begin() + offset + sectorSize);
    return true;
}

// The FAT's sectors come from the header's 109 entries and then the DIFAT
// chain, each of whose sectors ends with the id of the next.
bool CompoundFile::readFat() {
    std::vector<uint32_t> fatSectors;
    // An upper bound and not an exact count: it includes the header's place and a last sector that
    // is cut. It limits both the walk and the size of the table, so forged or broken counts cannot
    // make them grow beyond the file's own scale.
    size_t maxSectors = (m_bytes.size() >> m_nSectorShift) + 1;
    for (size_t i = 0; i < kHeaderDifatEntries; ++i) {
        uint32_t sector = 0;
        if (!m_reader.peekU32(76 + i * 4, &sector)) return false;
        // Markers are passed over without ending the loop, so a free slot between two used ones
        // does no harm.
        if (sector <= kMaxRegSect) fatSectors.push_back(sector);
    }
    std::vector<bool> visited(maxSectors);
    // The last word of each sector is the link, which leaves 127 table ids in a sector of 512
    // bytes and 1023 in one of 4096.
    size_t perSector = (size_t(1) << m_nSectorShift) / 4 - 1;
    uint32_t difat = m_nFirstDifat;
    // Ends at a marker, at an id outside the file or at a sector seen before, so a chain that
    // loops back on itself still comes to an end.
    for (; difat < maxSectors && !visited[difat];) {
        visited[difat] = true;
        noteSector("double-indirect table", difat);
        std::vector<uint8_t> bytes;
        if (!copySector(difat, bytes)) break;
        std::vector<uint32_t> words;
        appendWords(bytes, words);
        // The link is read at index perSector further down, so anything but a full sector of words
        // must stop here.
        if (words.size() != perSector + 1) break;
        for (size_t i = 0; i < perSector; ++i)
            if (words[i] <= kMaxRegSect) fatSectors.push_back(words[i]);
        difat = words[perSector];
    }
    // Separates the two ways out of range: a marker is the chain's regular end, while an ordinary
    // id beyond the file means that the next sector was lost.
    if (difat <= kMaxRegSect && difat >= maxSectors) noteSector("double-indirect table", difat);
    if (fatSectors.size() > maxSectors) fatSectors.resize(maxSectors);
    // The order matters: entry n of the table describes sector n, so with 512-byte sectors the
    // second table sector describes sectors 128 to 255. appendTableSector adds a full sector's
    // worth even for a lost one, which keeps the later entries at their index.
    for (uint32_t sector : fatSectors) {
        noteSector("allocation table", sector);
        appendTableSector(sector);
    }
    // Entries past the file's end name no sector that exists.
    if (m_fat.size() > maxSectors) m_fat.resize(maxSectors);
    // Fails only when neither the header nor the double-indirect chain named a table sector;
    // without a table no chain can be followed.
    return !m_fat.empty();
}

// A table sector's words, each at its index: where the file ends inside
// the sector or before it, the missing entries are free, so no chain
// follows a link the file no longer holds.
void CompoundFile::appendTableSector(uint32_t sector) {
    const size_t sectorSize = size_t(1) << m_nSectorShift;
    const uint64_t offset = (uint64_t(sector) + 1) << m_nSectorShift;
    // The number of the sector's bytes that the file really holds, which is 0 when it starts at or
    // past the end.
    const size_t present = offset < m_bytes.size() ? std::min<uint64_t>(sectorSize, m_bytes.size() - offset) : 0;
    // For a sector outside the file both ends become begin(), an empty range, so no iterator is
    // formed beyond the vector.
    std::vector<uint8_t> bytes(m_bytes.begin() + ptrdiff_t(offset < m_bytes.size() ? offset : 0),
                               m_bytes.begin() + ptrdiff_t(offset < m_bytes.size() ? offset + present : 0));
    // Drops a word of which only a part is left. With 102 bytes present, 100 are kept and give 25
    // words, and the next resize adds (512 - 100) / 4 = 103 free entries, 128 in all.
    bytes.resize(present / 4 * 4);
    appendWords(bytes, m_fat);
    m_fat.resize(m_fat.size() + (sectorSize - bytes.size()) / 4, kFreeSect);
}

void CompoundFile::readDirectory() {
    std::vector<uint8_t> bytes;
    const std::vector<uint32_t> sectors = chain(m_fat, m_nFirstDir);
    for (uint32_t sector : sectors) {
        // Noted before the copy, because copySector accepts a cut sector and fills it up without a
        // word.
        noteSector("directory", sector);
        if (!copySector(sector, bytes)) break;
    }
    // Must come after the loop over the sectors: damage is noted once, and a cut sector inside the
    // chain comes before a lost one behind it.
    noteChainEnd("directory", sectors, m_nFirstDir);
    ByteReader reader(bytes.data(), bytes.size());
    // Every full record becomes an entry, unused ones too, since the links between entries are
    // indexes into this list.
    while (reader.has(kEntrySize)) {
        ByteReader record;
        reader.readSub(kEntrySize, &record);
        DirEntry entry;
        uint16_t nameBytes = peek16(record, 64);
        // The stored length is in bytes and counts the closing zero: 10 bytes give 10 / 2 - 1 = 4
        // units, and the greatest length, 64, gives 31. A length outside 2 to 64 yields an empty
        // name, so the loop stays inside the 64-byte field.
        uint16_t units = nameBytes >= 2 && nameBytes <= 64 ? nameBytes / 2 - 1 : 0;
        for (uint16_t i = 0; i < units; ++i) entry.name.push_back(static_cast<char16_t>(peek16(record, i * 2)));
        entry.type = peek8(record, 66);
        entry.left = peek32(record, 68);
        entry.right = peek32(record, 72);
        entry.child = peek32(record, 76);
        entry.start = peek32(record, 116);
        // Version 3 files may leave garbage in the size's high half.
        entry.size = m_nMajor == 3 ? peek32(record, 120) : peek64(record, 120);
        m_entries.push_back(std::move(entry));
    }
}

void CompoundFile::readMiniStream() {
    // The mini table is itself stored in ordinary sectors, so its chain is followed in the main
    // table; m_miniFat is what it then contains.
    const std::vector<uint32_t> tableSectors = chain(m_fat, m_nFirstMiniFat);
    for (uint32_t sector : tableSectors) {
        noteSector("mini table", sector);
        std::vector<uint8_t> bytes;
        if (!copySector(sector, bytes)) break;
        appendWords(bytes, m_miniFat);
    }
    noteChainEnd("mini table", tableSectors, m_nFirstMiniFat);
    // The root entry's start and size describe the mini stream and not data of the root's own.
    const DirEntry& root = m_entries[0];
    const std::vector<uint32_t> sectors = chain(m_fat, root.start);
    for (uint32_t sector : sectors) {
        // Sectors chained beyond the stated size are not needed, so they are neither copied nor
        // noted as damage.
        if (m_miniStream.size() >= root.size) break;
        noteSector("mini stream", sector);
        if (!copySector(sector, m_miniStream)) break;
    }
    // The chain's end matters only when it came too short; one that already covers the size may
    // end in any way.
    if (m_miniStream.size() < root.size) noteChainEnd("mini stream", sectors, root.start);
    // Whole sectors were copied, so the surplus goes: a size of 192 inside one 512-byte sector
    // leaves 192 bytes, or three mini sectors of 64.
    if (m_miniStream.size() > root.size) m_miniStream.resize(root.size);
}

// A chain that links on to a sector past the table reaches where the file
// was cut: that sector is missing too.
void CompoundFile::noteChainEnd(const char* what, const std::vector<uint32_t>& sectors, uint32_t start) {
    // The sectors must come from a walk through m_fat, as the last one is used as an index into
    // it. An empty list means that the start itself was out of range, so the start is judged
    // instead. A walk ended by a repeat has a next id inside the table and notes nothing.
    const uint32_t next = sectors.empty() ? start : m_fat[sectors.back()];
    if (next <= kMaxRegSect && next >= m_fat.size()) noteSector(what, next);
}

void CompoundFile::noteSector(const char* what, uint32_t sector) {
    const uint64_t sectorSize = uint64_t(1) << m_nSectorShift;
    const uint64_t offset = (uint64_t(sector) + 1) << m_nSectorShift;
    // Says nothing for a sector that lies wholly inside the file, so callers may pass each one
    // they meet. For sector 3 of 512 bytes the offset is 2048: a file of 2100 bytes reads as cut
    // short there, and one of 2048 as ending before it.
    if (offset + sectorSize <= m_bytes.size() || !m_damage.empty()) return;
    noteDamage(std::string("the ") + what + " at offset " + std::to_string(offset) +
               (offset < m_bytes.size() ? " is cut short" : " lies past its end"));
}

// A stream is whole when its chain reaches its size and every byte of it
// lies inside the file (or, below the cutoff, inside the mini stream).
bool CompoundFile::streamIsWhole(const DirEntry& entry) const {
    // The cutoff decides where the data lives: with 4096, a stream of 4095 bytes is in the mini
    // stream and one of 4096 in ordinary sectors.
    const bool mini = entry.size < m_nMiniCutoff;
    const uint64_t unit = uint64_t(1) << (mini ? m_nMiniShift : m_nSectorShift);
    const uint64_t held = mini ? m_miniStream.size() : m_bytes.size();
    // Turns away impossible sizes before a chain is walked for them.
    if (entry.size > m_bytes.size()) return false;
    const std::vector<uint32_t> sectors = chain(mini ? m_miniFat : m_fat, entry.start);
    uint64_t done = 0;
    for (size_t i = 0; i < sectors.size() && done < entry.size; ++i) {
        // Mini sectors count from the start of the mini stream, where no header lies before them,
        // so only ordinary sectors get the plus one.
        const uint64_t offset = mini ? uint64_t(sectors[i]) << m_nMiniShift : (uint64_t(sectors[i]) + 1) << m_nSectorShift;
        // The last sector needs to hold only the bytes in use. A stream of 5000 bytes takes nine
        // sectors of 512, which is 4608, and then 392 bytes of the tenth, so a file that ends
        // right after those still holds it whole.
        const uint64_t part = std::min<uint64_t>(unit, entry.size - done);
        if (offset + part > held) return false;
        done += part;
    }
    // Also fails for a chain that ends before the size is reached, even if each of its sectors is
    // present.
    return done >= entry.size;
}

// The first stream of the tree, from the root down, that the file does not
// hold whole; named by its path below the root.
void CompoundFile::findCutStreams() {
    // A damaged table or directory comes first in reading order and may be the cause of short
    // streams, so the streams are then left unexamined.
    if (!m_damage.empty()) return;
    std::vector<std::pair<uint32_t, std::string>> pending{{0, std::string()}};
    for (size_t next = 0; next < pending.size(); ++next) {
        // Taken as a copy on purpose: emplace_back below may move the vector's storage, and a
        // reference into it would no longer hold. The loop counts by index for the same reason.
        const auto [storage, prefix] = pending[next];
        for (uint32_t id : m_children[storage]) {
            const DirEntry& entry = m_entries[id];
            std::string path = prefix;
            // The message is a byte string, so a unit up to 0xFF becomes one byte and a higher one
            // a question mark.
            for (char16_t unit : entry.name) path += unit > 0xFF ? '?' : static_cast<char>(unit);
            if (entry.type == kEntryStorage) pending.emplace_back(id, path + "/");
            // An empty stream has no data to lose, and its start need not name a sector.
            if (entry.type == kEntryStream && entry.size > 0 && !streamIsWhole(entry)) {
                noteDamage("the stream " + path + " is cut short");
                return;
            }
        }
    }
}

// Every entry belongs to the first storage that reaches it, walking from
// the root breadth first: a storage linked under itself or twice is listed
// once, so the storages form a tree whatever the links say.
void CompoundFile::buildChildren() {
    m_children.assign(m_entries.size(), {});
    // Shared by the walks of all storages, which is what gives each entry to a single parent.
    std::vector<bool> visited(m_entries.size());
    // Marked beforehand so that no link can list the root as somebody's child.
    visited[0] = true;
    std::vector<uint32_t> storages{0};
    // The list grows while it is walked, so the loop goes by index and takes each id by value.
    for (size_t next = 0; next < storages.size(); ++next) {
        uint32_t storage = storages[next];
        std::vector<uint32_t> pending;
        uint32_t node = m_entries[storage].child;
        // In-order walk with an explicit stack; a visited id ends a branch.
        while (true) {
            // Goes down the left links and stacks the nodes on the way. If node 2 has 1 on its
            // left and 3 on its right, 2 and 1 are stacked, and the order that comes out is 1, 2,
            // 3. Ids outside the directory, kNoStream among them, end the descent.
            while (node < m_entries.size() && !visited[node]) {
                visited[node] = true;
                pending.push_back(node);
                node = m_entries[node].left;
            }
            if (pending.empty()) break;
            node = pending.back();
            pending.pop_back();
            uint8_t type = m_entries[node].type;
            // Unused slots and a further root entry are not listed, yet their left and right links
            // are still followed, so the entries behind them are not lost.
            if (type >= kEntryStorage && type <= kEntryProperty) m_children[storage].push_back(node);
            // Queued and not walked at once, which makes the order breadth first.
            if (type == kEntryStorage) storages.push_back(node);
            node = m_entries[node].right;
        }
    }
}

std::vector<uint32_t> CompoundFile::children(uint32_t storage) const {
    // Returns a copy, so the caller may keep the list; an unknown id simply has no children.
    return storage < m_children.size() ? m_children[storage] : std::vector<uint32_t>();
}

// Expects out to be empty, because its length is measured against the size. Whole sectors are
// added, so the result may run past the size, and readStream trims it: 5000 bytes arrive as ten
// sectors of 512, or 5120 bytes.
bool CompoundFile::copyChain(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const {
    for (uint32_t sector : chain(m_fat, start)) {
        if (out.size() >= size) break;
        if (!copySector(sector, out)) return false;
    }
    return out.size() >= size;
}

bool CompoundFile::copyMiniChain(uint32_t start, uint64_t size, std::vector<uint8_t>& out) const {
    size_t miniSize = size_t(1) << m_nMiniShift;
    for (uint32_t sector : chain(m_miniFat, start)) {
        if (out.size() >= size) break;
        size_t offset = size_t(sector) << m_nMiniShift;
        // Unlike an ordinary sector, a mini sector that is not wholly there fails the copy;
        // nothing is filled up with zeros.
        if (!ByteReader::contains(m_miniStream.size(), offset, miniSize)) return false;
        out.insert(out.end(), m_miniStream.begin() + offset, m_miniStream.begin() + offset + miniSize);
    }
    return out.size() >= size;
}

bool CompoundFile::readStream(uint32_t id, std::vector<uint8_t>& out) const {
    out.clear();
    if (id >= m_entries.size()) return false;
    const DirEntry& entry = m_entries[id];
    // No stream can be larger than the file that holds it.
    uint64_t size = entry.size;
    // Answered before any chain is followed, so the start of an empty stream is never looked at.
    if (size == 0) return true;
    if (size > m_bytes.size()) return false;
    // The same cutoff as in streamIsWhole picks the table and the place the bytes come from. On
    // failure, out may hold the part copied before the break, so the result has to be checked
    // first.
    bool ok = size < m_nMiniCutoff ? copyMiniChain(entry.start, size, out) : copyChain(entry.start, size, out);
    if (out.size() > size) out.resize(size);
    return ok;
}

// ------------------------------------------------------------ COM objects

class TaskMalloc final : public Uncounted<IMalloc> {
public:
    // malloc may return null for a size of 0, which a caller would take for a failure, so at least
    // one byte is asked for.
    void* Alloc(size_t size) override { return std::malloc(size ? size : 1); }
    void Free(void* p) override { std::free(p); }
};

TaskMalloc s_taskMalloc;

// Allocated with the allocator that CoGetMalloc hands out, so the receiver of a STATSTG frees the
// name through that. One unit more than the name is reserved for the closing zero.
char16_t* copyName(const std::u16string& name) {
    auto* text = static_cast<char16_t*>(s_taskMalloc.Alloc((name.size() + 1) * sizeof(char16_t)));
    std::memcpy(text, name.data(), name.size() * sizeof(char16_t));
    text[name.size()] = 0;
    return text;
}

uint32_t statType(uint8_t entryType) {
    switch (entryType) {
    case kEntryStream: return STGTY_STREAM;
    case kEntryLockBytes: return STGTY_LOCKBYTES;
    case kEntryProperty: return STGTY_PROPERTY;
    // Covers the root as well, which callers see as an ordinary storage.
    default: return STGTY_STORAGE;
    }
}

void fillStat(const DirEntry& entry, STATSTG* stat, uint32_t flags) {
    // Every call without STATFLAG_NONAME makes a new copy that the caller has to free.
    stat->pwcsName = flags & STATFLAG_NONAME ? nullptr : copyName(entry.name);
    stat->type = statType(entry.type);
    // Only streams report a size. For the root the entry's size is that of the mini stream, which
    // would mislead a caller.
    stat->cbSize = entry.type == kEntryStream ? entry.size : 0;
}

// Names compare as the format orders them: code units folded to upper case.
char16_t foldUnit(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Folding touches only the letters a to z, so "Data" equals "DATA", while accented letters have to
// match exactly. The test for the end of b comes first in the loop, so a shorter b is not read
// past its zero, and the last line rejects a longer one.
bool sameName(const std::u16string& a, const char16_t* b) {
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || foldUnit(a[i]) != foldUnit(b[i])) return false;
    return b[i] == 0;
}

// A storage object answers its identity and nothing else.
template <class Interface>
class AnswersIdentity : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return STG_E_INVALIDPOINTER;
        *ppv = nullptr;
        if (!isUnknownIid(iid)) return E_NOINTERFACE;
        // The pointer handed out carries a reference of its own, which the caller must release.
        this->AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
};

template <class Interface>
using Counted = SelfCounted<AnswersIdentity<Interface>>;

using FilePtr = std::shared_ptr<const CompoundFile>;

// A stream read from front to back. Its bytes are copied out of the file at the first Read, so
// opening a stream, or only asking for its Stat, costs no copy.
class StreamImpl final : public Counted<IStream> {
public:
    StreamImpl(FilePtr file, uint32_t id) : m_file(std::move(file)), m_nId(id) {}

    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override {
        // Set before any test, so a failing call reports 0 bytes as well.
        if (read) *read = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        if (!m_bLoaded) {
            m_bReadable = m_file->readStream(m_nId, m_bytes);
            // Set whether or not the load worked: a stream that cannot be read fails at each Read
            // without another walk through its chain.
            m_bLoaded = true;
        }
        if (!m_bReadable) return STG_E_READFAULT;
        size_t available = m_bytes.size() > m_nPosition ? m_bytes.size() - m_nPosition : 0;
        size_t n = count < available ? count : available;
        if (n) std::memcpy(buffer, m_bytes.data() + m_nPosition, n);
        m_nPosition += n;
        if (read) *read = static_cast<uint32_t>(n);
        // Reaching the end is no error, and the count alone shows it: with 10 bytes and reads of
        // 8, the counts are 8, 2 and then 0, each with S_OK.
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, uint32_t flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        fillStat(m_file->entries()[m_nId], stat, flags);
        return S_OK;
    }

private:
    FilePtr m_file;
    uint32_t m_nId;
    std::vector<uint8_t> m_bytes;
    size_t m_nPosition = 0;
    bool m_bLoaded = false;
    bool m_bReadable = false;
};

class EnumImpl final : public Counted<IEnumSTATSTG> {
public:
    // The ids are the enumerator's own list, so its position is independent of other enumerators
    // on the same storage.
    EnumImpl(FilePtr file, std::vector<uint32_t> ids) : m_file(std::move(file)), m_ids(std::move(ids)) {}

    HRESULT Next(uint32_t count, STATSTG* elements, uint32_t* fetched) override {
        if (!elements) return STG_E_INVALIDPOINTER;
        uint32_t n = 0;
        // Both counters move together, so the next call goes on where this one stopped. The names
        // are always filled in, and the caller frees one for each element fetched.
        for (; n < count && m_nNext < m_ids.size(); ++n, ++m_nNext)
            fillStat(m_file->entries()[m_ids[m_nNext]], &elements[n], STATFLAG_DEFAULT);
        if (fetched) *fetched = n;
        // S_FALSE means fewer than asked for, though the elements counted in n are valid. With
        // three entries and a count of 2, the calls give 2 with S_OK, then 1 with S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }

private:
    FilePtr m_file;
    std::vector<uint32_t> m_ids;
    size_t m_nNext = 0;
};

class StorageImpl final : public Counted<IStorage> {
public:
    // The id must be a valid index into the entries, since Stat uses it unchecked. It is 0 for the
    // root, which parse has made sure of, or comes from find.
    StorageImpl(FilePtr file, uint32_t id) : m_file(std::move(file)), m_nId(id) {}

    const CompoundFile& file() const { return *m_file; }

    HRESULT OpenStream(const char16_t* name, void*, uint32_t mode, uint32_t, IStream** stream) override {
        if (!stream || !name) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        // The parsed file is constant, so a request to write is refused outright and not met with
        // a read-only object.
        if (mode & (STGM_WRITE | STGM_READWRITE)) return STG_E_INVALIDFUNCTION;
        // The type is part of the search, so a storage of the same name is passed over and not
        // opened as a stream.
        uint32_t id = find(name, kEntryStream);
        if (id == kNoStream) return STG_E_FILENOTFOUND;
        *stream = new StreamImpl(m_file, id);
        return S_OK;
    }
    HRESULT OpenStorage(const char16_t* name, IStorage*, uint32_t mode, char16_t**, uint32_t,
                        IStorage** storage) override {
        if (!storage || !name) return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        if (mode & (STGM_WRITE | STGM_READWRITE)) return STG_E_INVALIDFUNCTION;
        uint32_t id = find(name, kEntryStorage);
        if (id == kNoStream) return STG_E_FILENOTFOUND;
        *storage = new StorageImpl(m_file, id);
        return S_OK;
    }
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** elements) override {
        if (!elements) return STG_E_INVALIDPOINTER;
        *elements = new EnumImpl(m_file, m_file->children(m_nId));
        return S_OK;
    }
    HRESULT Stat(STATSTG* stat, uint32_t flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        fillStat(m_file->entries()[m_nId], stat, flags);
        return S_OK;
    }

private:
    // Looks only at the direct children, in tree order, and the first match wins. The tree's own
    // ordering is not relied on, so a file with badly sorted links still gives up its entries.
    uint32_t find(const char16_t* name, uint8_t type) const {
        for (uint32_t id : m_file->children(m_nId))
            if (m_file->entries()[id].type == type && sameName(m_file->entries()[id].name, name)) return id;
        return kNoStream;
    }

    // Shared ownership lets a stream or an inner storage outlive the storage it was opened from.
    FilePtr m_file;
    uint32_t m_nId;
};

// Plain files only, opened without waiting: a named pipe would hold the
// opener until someone writes to it, and a device or a kernel file such as
// /proc/kmsg would hold the reader.
int openPlainFile(const std::string& path, bool* found) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    *found = fd >= 0;
    if (fd < 0) return -1;
    struct stat info;
    // The check is made on the open descriptor and not on the path, so what is checked is the very
    // file that will be read. When it fails, found stays true, which lets the caller tell a
    // refused file from one that could not be opened.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    ::close(fd);
    return -1;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    bool found = false;
    int fd = openPlainFile(path, &found);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        // The size is taken once: bytes added to the file later are not read.
        out.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            // The end of the file and an error are treated alike. What was read so far is kept,
            // the buffer is cut to it, and the parser judges whether it is enough.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    return ok;
}

bool startsWithSignature(const std::string& path, bool* found) {
    int fd = openPlainFile(path, found);
    if (fd < 0) return false;
    uint8_t head[sizeof kSignature] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file shorter than the signature gives a short read and is turned down like one with other
    // bytes.
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// Expects a valid storage pointer that the caller has already set to null, because a failure
// leaves it untouched.
HRESULT openParsed(std::vector<uint8_t>&& bytes, IStorage** storage) {
    auto file = std::make_shared<CompoundFile>();
    if (!file->parse(std::move(bytes))) return STG_E_INVALIDHEADER;
    *storage = new StorageImpl(file, 0);
    return S_OK;
}

}  // namespace
}  // namespace StructuredStorageLocal

HRESULT StgOpenStorage(const char16_t* path, IStorage*, uint32_t mode, char16_t**, uint32_t, IStorage** storage) {
    if (!storage || !path) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (mode & (STGM_WRITE | STGM_READWRITE)) return STG_E_INVALIDFUNCTION;
    // File names are bytes: code units 0-255 are the bytes themselves.
    std::string name;
    for (const char16_t* p = path; *p; ++p) name.push_back(static_cast<char>(*p & 0xFF));
    // Any file may be offered (a viewer tried on every file): one that does
    // not start as a compound file is refused before it is read whole.
    bool found = false;
    // The flag picks the error: a file that opened but does not fit is an invalid header, and one
    // that did not open counts as not found.
    if (!StructuredStorageLocal::startsWithSignature(name, &found)) return found ? STG_E_INVALIDHEADER : STG_E_FILENOTFOUND;
    std::vector<uint8_t> bytes;
    // Opens the file a second time, so it may have gone since the first look; that too is reported
    // as not found.
    if (!StructuredStorageLocal::readWholeFile(name, bytes)) return STG_E_FILENOTFOUND;
    return StructuredStorageLocal::openParsed(std::move(bytes), storage);
}

HRESULT StgOpenStorageOnBytes(const uint8_t* data, size_t size, IStorage** storage) {
    // Null data is accepted with a size of 0; the empty file then fails as an invalid header.
    if (!storage || (!data && size)) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    // Works on a copy, so the caller may free its buffer as soon as the call returns.
    return StructuredStorageLocal::openParsed(std::vector<uint8_t>(data, data + size), storage);
}

std::string StgDamage(IStorage* storage) {
    // A null pointer, or a storage of another implementation, gives an empty text, the same answer
    // as for a file without damage.
    const auto* opened = dynamic_cast<const StructuredStorageLocal::StorageImpl*>(storage);
    return opened ? opened->file().damage() : std::string();
}

HRESULT CoGetMalloc(uint32_t context, IMalloc** malloc) {
    if (!malloc) return STG_E_INVALIDPOINTER;
    *malloc = context == MEMCTX_TASK ? &StructuredStorageLocal::s_taskMalloc : nullptr;
    // Only MEMCTX_TASK is served. The allocator is a static object, so the same pointer is
    // returned each time.
    return *malloc ? S_OK : E_FAIL;
}
