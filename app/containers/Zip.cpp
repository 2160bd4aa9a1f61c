/*
 * Lists the entries of a ZIP archive held in memory, builds a tree of file nodes over them and
 * unpacks an entry when it is opened. A parse first collects the central headers; if that
 * directory is whole, the entries come from it and their local headers stay unread until opening,
 * otherwise the records are walked from the front, with the collected headers supplying sizes and
 * places to resume. A tree node carries an index into the archive's entry list, so opening goes
 * from node to driver to entry. Entries point into the archive's bytes, which must therefore
 * outlive them. Damage met while parsing is noted and the entries found are kept; damage met while
 * opening throws an IOException that names the entry.
 */
#include "containers/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "containers/Compression.h"
#include "containers/FormatSignatures.h"
#include "containers/InflateSink.h"
#include "containers/SpanNumbers.h"
#include "containers/ZipRecords.h"
#include "io/ByteReader.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"
#include "io/Path.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(ZipFile, ObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectZip, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserZip, ParserByteArray)
LARK_IMPLEMENT_DATA_OBJECT(ZipDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(ZipFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootZipFileSet, ZipFileSet)
LARK_IMPLEMENT_CLASS(ZipFileSetType, ArchiveFileSetType)

namespace ZipLocal {
namespace {
using namespace ZipLayout;

// The format makes this signature optional in front of a data descriptor, so the readers below
// test for it and accept a descriptor without it.
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
// A 32-bit field of all ones carries no value of its own: the real one is in a zip64 field, if
// anywhere. The same mark is tested for sizes and for local header offsets.
constexpr uint32_t kSizeUnknown = 0xFFFFFFFFu;
// Deflate cannot expand one byte to more than about 1032: a stated size
// above that ratio is a lie and is not used to reserve memory.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr int kInflateStep = 64 * 1024;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The address as the memory file's name: hexadecimal digits.
String addressText(const uint8_t* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    return String(text);
}

// The entry's name follows the text, so that whoever shows the message
// says which entry is damaged.
[[noreturn]] void throwDamaged(const char* text, const String& entryName) {
    // Exceptions are thrown as pointers, so a handler that swallows one must free it with
    // Throwable::Delete. The form "text: name" matters too: readInflated looks for that ending to
    // avoid adding the name twice.
    throw new IOException(String(text) + String(": ") + entryName);
}

String offsetText(uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", offset);
    return String(text);
}

}  // namespace
}  // namespace ZipLocal

// A name that is a tree path already: '/'-separated parts, none of them
// empty, "." or "..", and no drive in front.
bool isZipTreePath(const char* text, int length) {
    // The length is tested before the second character is read. Any name with a colon there is
    // refused, and zipTreePath then decides whether its first part is a drive.
    if (length == 0 || (length >= 2 && text[1] == ':')) return false;
    int start = 0;
    // The loop runs one step past the last character so that the final part is checked like the
    // others. "dir/" thus ends in an empty part and is refused, and zipTreePath rewrites it to
    // "dir".
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] == '\\') return false;
        if (i < length && text[i] != '/') continue;
        const int part = i - start;
        // The test for an empty part comes first, since text[start] is a character of this part
        // only when the part has one.
        if (part == 0 || (text[start] == '.' && (part == 1 || (part == 2 && text[start + 1] == '.')))) return false;
        start = i + 1;
    }
    return true;
}

String zipTreePath(const String& entryName) {
    // A name that is already a tree path is returned as it is, without being rebuilt part by part.
    if (isZipTreePath(entryName.c_str(), entryName.length())) return entryName;
    String path;
    const char* text = entryName.c_str();
    int length = entryName.length();
    int start = 0;
    // With "<=" an empty name still makes one pass, with an empty part, and the step past the end
    // stops the loop. Parts are dropped, not resolved: "C:\a\..\b.txt" loses "C:" and ".." and
    // becomes "a/b.txt", with "a" kept.
    while (start <= length) {
        int end = start;
        while (end < length && !ZipLocal::isSeparator(text[end])) ++end;
        String part(text + start, end - start);
        bool drive = start == 0 && part.length() == 2 && part.c_str()[1] == ':';
        if (!part.isEmpty() && !drive && !part.equals(String(".")) && !part.equals(String(".."))) {
            if (!path.isEmpty()) path += '/';
            path += part;
        }
        start = end + 1;
    }
    // The result is empty when every part was dropped, as for "../"; addToTree then makes no node.
    return path;
}

// The address is handed over as the file's name, so the length has to be set separately, after the
// opening. It is capped at INT32_MAX because setLength is given an int. An empty pointer means the
// file object could not be made or opened; readInflated turns that into an exception, while
// openStream passes it on.
InputStreamPtr openMemoryStream(const uint8_t* address, uint32_t length) {
    SmartObject<Object> object = globalRuntime()->createObject(String("MemoryFile"));
    SmartInterface<IMemMapFile, &IID_IMemMapFile> file(object.get());
    if (!file) return InputStreamPtr();
    if (!file->open(ZipLocal::addressText(address), 0)) return InputStreamPtr();
    file->setLength(static_cast<int>(std::min<uint32_t>(length, INT32_MAX)));
    return InputStreamPtr(file.get());
}

// ---------------------------------------------------------------------------
// ZipFile

ZipFile::ZipFile()
    : m_header(nullptr),
      m_extra(nullptr),
      m_data(nullptr),
      m_size(0),
      m_method(0),
      m_flags(0),
      m_crc(0),
      m_uncompressedSize(0),
      m_bKnownSizes(false),
      m_bKnownCrc(false),
      m_bOverlaps(false),
      m_pDataPending(nullptr) {}

// A header that is not there fails every opening of the entry alike.
void ZipFile::findData() {
    // Set only for entries listed from the central directory, this is the end of the archive's
    // bytes and marks a local header still unread. Entries read by the walk have null here and
    // return at once. It is cleared after the checks below have passed, so a failed entry is
    // checked again the next time.
    const uint8_t* end = m_pDataPending;
    if (!end) return;
    const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(end - m_header), UINT32_MAX));
    if (room < ZipLayout::kLocalHeaderSize || u32(m_header, room, 0) != FormatSignature::kZipLocalHeader)
        ZipLocal::throwDamaged("Entry data cannot be read", m_name);
    // The data start is worked out from the local header's own lengths, because its extra field
    // may differ in length from the central one. With a 30-byte header, a 5-byte name and 28 bytes
    // of extra field, the data start 63 bytes after the header.
    const uint32_t nameEnd = ZipLayout::kLocalHeaderSize + u16(m_header, room, ZipLayout::kLocalNameLength);
    const uint64_t start = uint64_t(nameEnd) + u16(m_header, room, ZipLayout::kLocalExtraLength);
    if (start > room) ZipLocal::throwDamaged("Entry data cannot be read", m_name);
    m_pDataPending = nullptr;
    if (start > nameEnd) m_extra = m_header + nameEnd;
    // Until now the size was the central directory's unchecked figure. Cutting it to the bytes
    // that follow keeps later reads inside the archive; a stored entry cut here no longer matches
    // its stated size and is refused in openStream.
    m_size = static_cast<uint32_t>(std::min<uint64_t>(m_size, room - start));
    if (m_size > 0) m_data = m_header + start;
}

// A name that ends in a separator names a folder, whatever data follow it
// (jar writes its folders as deflated empty entries).
bool ZipFile::isDirectoryEntry() const {
    return !m_name.isEmpty() && ZipLocal::isSeparator(m_name.c_str()[m_name.length() - 1]);
}

InputStreamPtr ZipFile::openStoredStream() {
    // An entry without data has a null m_data, so this byte lends the memory stream a real address
    // to open with length 0.
    static const uint8_t s_empty[1] = {0};
    findData();
    return openMemoryStream(m_data ? m_data : s_empty, m_data ? m_size : 0);
}

// A size of all ones with no zip64 field to say more leaves the size
// unknown, but the CRC the header states is still checked.
void ZipFile::checkInflated(IByteArray* bytes) const {
    // The size is compared before the CRC, so a wrong length is reported as such and costs no pass
    // over the data.
    uint32_t length = static_cast<uint32_t>(bytes->getLength());
    if (m_bKnownSizes && length != m_uncompressedSize) ZipLocal::throwDamaged("Entry size does not match its data", m_name);
    if (m_bKnownCrc && crcOf(bytes->getData(), length) != m_crc) ZipLocal::throwDamaged("CRC-32 of the entry does not match", m_name);
}

// The output goes into a sink that takes no more than the stated size (or,
// with none stated, than memory's limit): a byte more and the entry is
// damaged, however much more the data would give. The stated size sizes
// the first reservation only as far as deflate could expand the data.
InputStreamPtr ZipFile::readInflated(bool* onDisk) {
    // The flag is given its value before anything can throw, so the caller never reads it unset.
    if (onDisk) *onDisk = false;
    // Refusing shared data before inflating keeps an archive with many names for one stream from
    // being expanded once for each name.
    if (m_bOverlaps) ZipLocal::throwDamaged("Entry shares its data with another entry", m_name);
    InputStreamPtr stored = openStoredStream();
    if (!stored) ZipLocal::throwDamaged("Entry data cannot be read", m_name);
    try {
        InflateSink sink(m_bKnownSizes ? int64_t(m_uncompressedSize) : -1, InflateSink::Stated::exact);
        // A stated size no file may have is refused before anything is
        // inflated: its data could only be cut short.
        if (m_bKnownSizes && sink.cap() < int64_t(m_uncompressedSize)) ZipLocal::throwDamaged(sink.overCapText().c_str(), m_name);
        // For 100 bytes of data with a stated size of 4,000,000,000, the reservation is 100 * 1032
        // + 65536 = 168,736 bytes. This bounds only the first reservation; the data may still grow
        // up to the sink's cap.
        sink.reserve(std::min<uint64_t>(m_uncompressedSize, uint64_t(m_size) * ZipLocal::kMaxDeflateRatio + ZipLocal::kInflateStep));
        SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(stored.get());
        // ZIP members hold bare deflate data without the zlib header and trailer, hence the raw
        // start.
        decoder->startRaw();
        for (;;) {
            // A full sink does not yet prove that the data have ended. One more byte is asked for:
            // if it comes, the entry holds more than its stated size or the cap allows; if not,
            // the length is exact.
            if (sink.isFull()) {
                unsigned char scratch = 0;
                if (readInflatedStep(decoder, &scratch, 1) > 0)
                    ZipLocal::throwDamaged(m_bKnownSizes ? "Entry size does not match its data" : sink.overCapText().c_str(), m_name);
                break;
            }
            uint32_t room = 0;
            uint8_t* data = sink.room(&room);
            int n = readInflatedStep(decoder, data, static_cast<int>(std::min<uint32_t>(room, INT32_MAX)));
            // A negative count is the end of the data. Reaching it early is no error here, because
            // checkInflated compares the total with the stated size afterwards.
            if (n < 0) break;
            sink.commit(static_cast<uint32_t>(n));
        }
        // The sink is finished first, since the size and CRC checks work on the completed bytes
        // and not on single steps.
        InputStreamPtr bytes = sink.finish();
        if (onDisk) *onDisk = sink.isOnDisk();
        checkInflated(ByteArrayPtr(bytes.get()));
        return bytes;
    } catch (OutOfMemoryError* e) {
        // The message is copied before the exception is deleted. Running out of memory is reported
        // as an IOException, so callers have one kind of failure to handle for a damaged or
        // oversized entry.
        String text = e->getMessage();
        Throwable::Delete(e);
        ZipLocal::throwDamaged(text.c_str(), m_name);
    } catch (IOException* e) {
        // A failure of the sink (a full disk) names the entry too.
        String text = e->getMessage();
        Throwable::Delete(e);
        // Errors from throwDamaged, here or in readInflatedStep, already end in the entry's name
        // and are passed on unchanged. A new exception is needed because the caught one has just
        // been deleted.
        if (text.endsWith(String(": ") + m_name)) throw new IOException(text);
        ZipLocal::throwDamaged(text.c_str(), m_name);
    }
}

// One step of the inflated data; damaged deflate data name the entry.
int ZipFile::readInflatedStep(DecoderInput* decoder, uint8_t* data, int length) const {
    try {
        return decoder->read(data, 0, length);
    } catch (IOException* e) {
        String text = e->getMessage();
        Throwable::Delete(e);
        ZipLocal::throwDamaged(text.c_str(), m_name);
    }
}

InputStreamPtr ZipFile::openInflatedStream() { return readInflated(); }

InputStreamPtr ZipFile::openStream() {
    // The local header must be resolved first: for an entry from the central directory, m_data is
    // null and m_size is uncut until then.
    findData();
    if (m_method == ZipLayout::kMethodDeflated) return openInflatedStream();
    // An unsupported compression method gives an empty stream, not an exception, so callers must
    // test the result.
    if (m_method != ZipLayout::kMethodStored) return InputStreamPtr();
    if (m_bOverlaps) ZipLocal::throwDamaged("Entry shares its data with another entry", m_name);
    // Stored data need no unpacking, so the bytes are checked in place before the stream is handed
    // out. Each check applies only if the headers gave that value.
    if ((m_bKnownSizes && m_size != m_uncompressedSize) || (m_bKnownCrc && crcOf(m_data, m_size) != m_crc))
        ZipLocal::throwDamaged("CRC-32 of the entry does not match", m_name);
    return openStoredStream();
}

SmartObject<MemDataFile> ZipFile::decompress(bool* onDisk) {
    SmartObject<MemDataFile> file;
    if (onDisk) *onDisk = false;
    // Unsupported methods return an empty pointer before the local header is looked at, so even a
    // damaged entry of such a method does not throw here.
    if (m_method != ZipLayout::kMethodDeflated && m_method != ZipLayout::kMethodStored) return file;
    findData();
    InputStreamPtr stream = m_method == ZipLayout::kMethodDeflated ? readInflated(onDisk) : openStream();
    ByteArrayPtr bytes(stream.get());
    if (!bytes) return file;
    file = makeObject<MemDataFile>(m_name);
    // Stored bytes lie in the archive, so the file takes a copy and does not depend on the
    // archive's memory. Inflated bytes belong to the stream, so the file is given the stream as
    // owner and points at its data without a second copy.
    if (m_method == ZipLayout::kMethodStored) {
        file->copyData(bytes->getData(), static_cast<uint32_t>(bytes->getLength()));
    } else {
        file->setOwner(stream.get());
        file->setData(bytes->getData(), static_cast<uint32_t>(bytes->getLength()));
    }
    return file;
}

// ---------------------------------------------------------------------------
// ObjectZip

ObjectZip::ObjectZip() : m_entries(makeObject<VectorObject>().detach()), m_decompressed(nullptr) {}

ObjectZip::~ObjectZip() {
    // The tree goes first: its driver points back here.
    clear();
    // The list and this folder are each held through one detached reference, given back here. The
    // folder is null if no copy was ever given a parent.
    if (m_decompressed) m_decompressed->Release();
    if (m_entries) m_entries->Release();
}

ZipFile* ObjectZip::getEntry(int32_t index) const {
    if (!m_entries || index < 0 || index >= m_entries->size()) return nullptr;
    // The cast relies on the list holding nothing but ZipFile objects, which is what both listing
    // methods of the parser add.
    return static_cast<ZipFile*>(m_entries->get(index));
}

SmartObject<MemDataFile> ObjectZip::decompressEntry(DataFile* file, bool* onDisk) {
    ZipDataFile* zipFile = dynamic_cast<ZipDataFile*>(file);
    // A null file, a node of another kind and an index outside the list all end up as a null
    // entry, and so as an empty result.
    ZipFile* entry = zipFile ? getEntry(zipFile->m_entryIndex) : nullptr;
    if (!entry) return SmartObject<MemDataFile>();
    SmartObject<MemDataFile> copy = entry->decompress(onDisk);
    if (copy) setDecompressedParent(copy);
    return copy;
}

void ObjectZip::setDecompressedParent(DataFile* file) {
    // The folder is made for the first copy and shared by the later ones. Only the file's parent
    // pointer is set here; the file is not added to the folder.
    if (!m_decompressed) m_decompressed = makeObject<RootMemFileSet>(String("Zip Decompressed"), nullptr).detach();
    file->m_pParent = m_decompressed;
}

// ---------------------------------------------------------------------------
// ParserZip

ParserZip::ParserZip() : m_root(nullptr), m_archive(nullptr), m_central(nullptr) { ZipRecords::ensureRegistered(); }

ParserZip::~ParserZip() {
    if (m_root) m_root->Release();
    if (m_archive) m_archive->Release();
    delete m_central;
}

SmartObject<Object> ParserZip::parse(const String& fileName) {
    // This call sets m_archive and m_root, so it must come before the cursor, which is built on
    // the root.
    SmartObject<ObjectZip> archive =
        startArchiveTree<ObjectZip, RootZipFileSet>(fileName, m_pBytes, "Zip", m_archive, m_root);
    m_strDamage = String();
    m_cursor = std::make_unique<ArchivePathCursor>(m_root);
    // True means that an end record was found, not that the directory is complete. The headers
    // collected are kept either way, and the walk below uses them.
    bool ended = readCentralDirectory();
    if (ended && listFromCentralDirectory()) {
        m_cursor.reset();
        return archive;
    }
    // Each branch must move m_pos past its record or leave the loop, or the walk would not end.
    // Central headers met on the way are stepped over, since their contents were collected before.
    while (m_pos < m_size) {
        ZipRecordKind kind = readRecordAt(m_pBase, m_size, m_pos);
        if (kind == ZipRecordKind::localHeader) {
            if (uint64_t(m_pos) + ZipLayout::kLocalHeaderSize > m_size) {
                noteDamage(String("the header at offset ") + ZipLocal::offsetText(m_pos) + String(" is cut short"));
                break;
            }
            readEntry();
            if (m_cursor->isFull()) {
                noteDamage(ArchivePathCursor::fullText());
                break;
            }
        } else if (kind == ZipRecordKind::centralDir) {
            // A central header is followed by a name, an extra field and a comment, whose lengths
            // are at offsets 28, 30 and 32. With a 46-byte header, an 8-byte name and nothing
            // else, the step is 54 bytes.
            advance(uint64_t(ZipLayout::kCentralHeaderSize) + u16(m_pBase, m_size, m_pos + 28) + u16(m_pBase, m_size, m_pos + 30) +
                    u16(m_pBase, m_size, m_pos + 32));
        } else if (kind == ZipRecordKind::digitalSignature) {
            // Four bytes of signature and two of length come before the signature data.
            advance(6 + uint64_t(u16(m_pBase, m_size, m_pos + 4)));
        } else if (kind == ZipRecordKind::endOfCentralDir) {
            advance(uint64_t(ZipLayout::kEndRecordSize) + u16(m_pBase, m_size, m_pos + 20));
        } else if (kind == ZipRecordKind::zip64Locator) {
            advance(ZipLayout::kZip64LocatorSize);
        } else if (kind == ZipRecordKind::zip64End) {
            skipZip64End();
        } else if (kind == ZipRecordKind::spanningMarker) {
            advance(4);
        } else if (!skipUnknownBytes()) {
            break;
        }
    }
    if (!ended) noteDamage(String("the end of its central directory is missing"));
    m_cursor.reset();
    return archive;
}

// Bytes that start no record (an overwritten header): the walk goes on at
// the next local header the central directory names, so that the entries
// after the damage still show.
bool ParserZip::skipUnknownBytes() {
    noteDamage(String("no ZIP record at offset ") + ZipLocal::offsetText(m_pos));
    for (const std::pair<uint32_t, uint32_t>& entry : *m_central) {
        // Only offsets beyond m_pos count, so each resumption moves forward and the walk must end.
        // As the pairs are sorted by local offset, the first one that passes both tests is the
        // nearest.
        if (entry.first <= m_pos || entry.first >= m_size) continue;
        if (readRecordAt(m_pBase, m_size, entry.first) != ZipRecordKind::localHeader) continue;
        m_pos = entry.first;
        return true;
    }
    return false;
}

// Both numbers must be counted from the same point: the walk passes a data length and the bytes
// left, while the central listing passes the end offset of the data and the archive's size.
void ParserZip::noteCutEntry(const ZipFile* entry, uint64_t stated, uint32_t remaining) {
    if (stated > remaining) noteDamage(String("the entry ") + entry->m_name + String(" is cut short"));
}

void ParserZip::skipZip64End() {
    int32_t stored = static_cast<int32_t>(u32(m_pBase, m_size, uint64_t(m_pos) + 4));
    advance(ZipLayout::kZip64EndRecordSize);
    int64_t sector = int64_t(stored) - int64_t(ZipLayout::kZip64EndRecordSize);
    if (sector > 0) advance(static_cast<uint64_t>(sector));
}

// The central directory as the end record names it: the pairs of local
// header offset and central header offset, sorted by the local offset.
bool ParserZip::readCentralDirectory() {
    // The list is made anew for each parse, and it exists even when no end record is found. The
    // methods that read it therefore need this call before them.
    delete m_central;
    m_central = new std::vector<std::pair<uint32_t, uint32_t>>();
    if (m_size < ZipLayout::kEndRecordSize) return false;
    // The end record may be followed by a comment of at most 65535 bytes, so it cannot start
    // earlier than this. In an archive of 100,000 bytes, with a 22-byte record, the search covers
    // offsets 99,978 down to 34,443.
    uint32_t lowest = m_size > ZipLayout::kEndRecordSize + 0xFFFF ? m_size - ZipLayout::kEndRecordSize - 0xFFFF : 0;
    uint32_t end = m_size - ZipLayout::kEndRecordSize + 1;
    while (end-- > lowest) {
        if (u32(m_pBase, m_size, end) == FormatSignature::kZipEndOfCentralDirectory) break;
        // Leaving at offset 0 keeps the next decrement from wrapping the unsigned position round.
        if (end == 0) return false;
    }
    // A search that ran out leaves the position one below the lowest offset, so the signature is
    // tested again to tell that from a hit.
    if (u32(m_pBase, m_size, end) != FormatSignature::kZipEndOfCentralDirectory) return false;
    uint32_t count = u16(m_pBase, m_size, end + 10);
    m_nStatedEntries = count;
    uint64_t at = u32(m_pBase, m_size, end + 16);
    // A count of 0xFFFF may stand for a larger number, so headers are then read until one does not
    // fit or lacks its signature. The offset grows by at least a header's size each time, which
    // bounds the loop.
    for (uint32_t i = 0; i < count || count == 0xFFFF; ++i) {
        if (at + ZipLayout::kCentralHeaderSize > m_size || u32(m_pBase, m_size, at) != FormatSignature::kZipCentralDirectory) break;
        // The local header offset comes first in the pair because sorting and lookup go by it; the
        // second number is where the central header itself lies.
        m_central->emplace_back(u32(m_pBase, m_size, at + 42), static_cast<uint32_t>(at));
        at += uint64_t(ZipLayout::kCentralHeaderSize) + u16(m_pBase, m_size, at + 28) + u16(m_pBase, m_size, at + 30) +
              u16(m_pBase, m_size, at + 32);
    }
    // The stable sort keeps headers that name the same local offset in directory order, so the
    // first of them is the one that keeps the data when the entries are listed.
    std::stable_sort(m_central->begin(), m_central->end(),
                     [](const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) { return a.first < b.first; });
    return true;
}

// Every header the end record counts is there, none needs zip64 fields, and
// each names a local header that lies inside the bytes before the directory.
bool ParserZip::isWholeCentralDirectory() const {
    // A count of 0xFFFF cannot be trusted as exact, so such an archive is walked. A count of 0
    // with no headers passes, and an empty archive is listed without a walk.
    if (m_nStatedEntries == 0xFFFF || m_central->size() != m_nStatedEntries) return false;
    for (const std::pair<uint32_t, uint32_t>& entry : *m_central) {
        const uint32_t central = entry.second;
        if (entry.first == ZipLocal::kSizeUnknown || uint64_t(entry.first) + ZipLayout::kLocalHeaderSize > central) return false;
        if (u32(m_pBase, m_size, central + 20) == ZipLocal::kSizeUnknown || u32(m_pBase, m_size, central + 24) == ZipLocal::kSizeUnknown)
            return false;
    }
    return true;
}

// The entries as the central directory lists them, in local header order;
// no byte of a member is read.
bool ParserZip::listFromCentralDirectory() {
    if (!isWholeCentralDirectory()) return false;
    // Entries are in local header order: one whose header starts inside the
    // header and data of an earlier one shares its data (a bomb of many
    // names for one stream). The earlier entry keeps them.
    uint64_t taken = 0;
    // The end of the last claimed range is carried along in taken. With a 30-byte header, an entry
    // at 0 with 100 data bytes sets it to 130; a second one at 40 is marked as overlapping and
    // leaves it at 130; a third at 130 is accepted.
    for (const std::pair<uint32_t, uint32_t>& at : *m_central) {
        const uint32_t central = at.second;
        const uint16_t nameLength = u16(m_pBase, m_size, central + 28);
        SmartObject<ZipFile> entry = makeObject<ZipFile>();
        entry->m_header = m_pBase + at.first;
        // This leaves the entry pending: findData finds the extra field and data on first opening,
        // and until then m_data and m_extra stay null.
        entry->m_pDataPending = m_pBase + m_size;
        const uint32_t nameStart = central + ZipLayout::kCentralHeaderSize;
        // The inner minimum keeps the subtraction from wrapping when the name would start beyond
        // the archive's end; the outer one cuts a name that runs past it.
        const uint32_t shown = std::min<uint32_t>(nameLength, m_size - std::min(m_size, nameStart));
        if (shown > 0) entry->m_name = archiveNameText(reinterpret_cast<const char*>(m_pBase + nameStart), static_cast<int>(shown));
        entry->m_flags = u16(m_pBase, m_size, central + 8);
        entry->m_method = u16(m_pBase, m_size, central + 10);
        entry->m_crc = u32(m_pBase, m_size, central + 16);
        entry->m_size = u32(m_pBase, m_size, central + 20);
        entry->m_uncompressedSize = u32(m_pBase, m_size, central + 24);
        // The sizes can be called known because isWholeCentralDirectory has turned away any
        // archive with an all-ones size.
        entry->m_bKnownSizes = true;
        entry->m_bKnownCrc = true;
        // This start leaves out the local extra field, whose length has not been read. It serves
        // the damage note alone; findData works out the real start.
        const uint64_t dataStart = uint64_t(at.first) + ZipLayout::kLocalHeaderSize + nameLength;
        noteCutEntry(entry, dataStart + entry->m_size, m_size);
        if (at.first < taken) {
            entry->m_bOverlaps = true;
            noteDamage(String("the entry ") + entry->m_name + String(" shares its data with another entry"));
        } else {
            // Name and extra field are not counted, so the end is set early rather than late, and
            // an entry that directly follows its neighbour is not taken for an overlap.
            taken = uint64_t(at.first) + ZipLayout::kLocalHeaderSize + entry->m_size;
        }
        m_archive->m_entries->add(entry);
        // The entry has just been added, so its index is the list's last one; the tree node keeps
        // that number.
        addToTree(entry, m_archive->m_entries->size() - 1);
        if (m_cursor->isFull()) {
            noteDamage(ArchivePathCursor::fullText());
            break;
        }
    }
    m_pos = m_size;
    return true;
}

void ParserZip::readEntry() {
    uint32_t header = m_pos;
    uint16_t nameLength = u16(m_pBase, m_size, header + ZipLayout::kLocalNameLength);
    uint16_t extraLength = u16(m_pBase, m_size, header + ZipLayout::kLocalExtraLength);
    // From here the steps depend on m_pos: it must stand at the extra field, then at the data,
    // then at the descriptor, as each of them is read.
    advance(uint64_t(ZipLayout::kLocalHeaderSize) + nameLength);
    SmartObject<ZipFile> entry = makeObject<ZipFile>();
    entry->m_header = m_pBase + header;
    // The entry joins the list before it is filled in, so one with a cut header is still listed.
    m_archive->m_entries->add(entry);
    int32_t index = m_archive->m_entries->size() - 1;
    if (nameLength > 0) {
        uint32_t shown = std::min<uint32_t>(nameLength, m_size - std::min(m_size, header + ZipLayout::kLocalHeaderSize));
        entry->m_name = archiveNameText(reinterpret_cast<const char*>(m_pBase + header + ZipLayout::kLocalHeaderSize), static_cast<int>(shown));
    }
    if (extraLength > 0 && m_pos < m_size) entry->m_extra = m_pBase + m_pos;
    advance(extraLength);
    // Pulling the position back to the end matters for the size methods, which subtract it from
    // m_size in unsigned arithmetic.
    if (m_pos > m_size) {
        noteDamage(String("the header of the entry ") + entry->m_name + String(" is cut short"));
        m_pos = m_size;
    }
    entry->m_flags = u16(m_pBase, m_size, header + ZipLayout::kLocalFlags);
    entry->m_method = u16(m_pBase, m_size, header + ZipLayout::kLocalMethod);
    // With this flag the writer puts the sizes after the data, so the local header's fields are
    // not used.
    if (entry->m_flags & ZipLayout::kFlagDataDescriptor) {
        takeCentralSizes(entry, header);
    } else {
        takeLocalSizes(entry, header, extraLength);
    }
    if (entry->m_size > 0) entry->m_data = m_pBase + m_pos;
    advance(entry->m_size);
    if (entry->m_flags & ZipLayout::kFlagDataDescriptor) skipDataDescriptor(entry);
    addToTree(entry, index);
}

// The local header's sizes; a size of all ones stands for the 64-bit value
// of the zip64 extra block (uncompressed first, then compressed).
void ParserZip::takeLocalSizes(ZipFile* entry, uint32_t header, uint16_t extraLength) {
    uint64_t compressed = u32(m_pBase, m_size, header + ZipLayout::kLocalCompressedSize);
    uint64_t uncompressed = u32(m_pBase, m_size, header + ZipLayout::kLocalUncompressedSize);
    bool known = true;
    // Only all-ones fields are replaced by the zip64 lookup. If the lookup fails, the sizes count
    // as unknown and inflating is checked by the CRC alone.
    if (compressed == ZipLocal::kSizeUnknown || uncompressed == ZipLocal::kSizeUnknown)
        known = readZip64Sizes(entry->m_extra, extraLength, compressed, uncompressed);
    uint32_t remaining = m_size - m_pos;
    noteCutEntry(entry, compressed, remaining);
    entry->m_size = static_cast<uint32_t>(std::min<uint64_t>(compressed, remaining));
    entry->m_crc = u32(m_pBase, m_size, header + ZipLayout::kLocalCrc);
    // A 64-bit size too large for the field becomes all ones, which the next line treats as
    // unknown: 5 GiB is kept as 0xFFFFFFFF with m_bKnownSizes false.
    entry->m_uncompressedSize = static_cast<uint32_t>(std::min<uint64_t>(uncompressed, ZipLocal::kSizeUnknown));
    entry->m_bKnownSizes = known && uncompressed < ZipLocal::kSizeUnknown;
    entry->m_bKnownCrc = true;
}

bool ParserZip::readZip64Sizes(const uint8_t* extra, uint16_t length, uint64_t& compressed, uint64_t& uncompressed) {
    if (!extra || !contains(extra)) return false;
    uint32_t start = static_cast<uint32_t>(extra - m_pBase);
    uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start) + length, m_size));
    ByteReader reader(m_pBase + start, end - start);
    uint16_t id = 0, size = 0;
    // The extra field is a run of blocks, each with a 16-bit id and a 16-bit length; blocks with
    // another id are stepped over.
    while (reader.readU16LE(&id) && reader.readU16LE(&size)) {
        if (id != 1) {
            if (!reader.skip(size)) return false;
            continue;
        }
        // The block gets its own reader, so one that is too short fails the read instead of taking
        // bytes from its neighbour. A value is read only for a field that was all ones: with
        // compressed 500 and uncompressed all ones, a single 8-byte number is taken.
        ByteReader block(reader.data() + reader.offset(), std::min<size_t>(size, reader.remaining()));
        if (uncompressed == ZipLocal::kSizeUnknown && !block.readU64LE(&uncompressed)) return false;
        if (compressed == ZipLocal::kSizeUnknown && !block.readU64LE(&compressed)) return false;
        return true;
    }
    return false;
}

// Sizes that follow the data: the central header's, else the descriptor's
// that ends just before the next header the search finds.
void ParserZip::takeCentralSizes(ZipFile* entry, uint32_t headerOffset) {
    uint32_t remaining = m_size - m_pos;
    auto found = std::lower_bound(m_central->begin(), m_central->end(), headerOffset,
                                  [](const std::pair<uint32_t, uint32_t>& p, uint32_t v) { return p.first < v; });
    // The binary search gives the first pair at or after the offset, so equality must be tested
    // before the pair is used.
    if (found != m_central->end() && found->first == headerOffset) {
        uint32_t central = found->second;
        uint32_t compressed = u32(m_pBase, m_size, central + 20);
        if (compressed != ZipLocal::kSizeUnknown) noteCutEntry(entry, compressed, remaining);
        entry->m_size = std::min(compressed, remaining);
        entry->m_crc = u32(m_pBase, m_size, central + 16);
        entry->m_uncompressedSize = u32(m_pBase, m_size, central + 24);
        entry->m_bKnownSizes = compressed != ZipLocal::kSizeUnknown && entry->m_uncompressedSize != ZipLocal::kSizeUnknown;
        entry->m_bKnownCrc = true;
        return;
    }
    uint32_t length = skipFileData(m_pBase, m_size, headerOffset, m_pos);
    uint32_t end = m_pos + length;
    entry->m_size = length;
    // The length found covers data and descriptor together, and the descriptor's compressed size
    // must confirm the split. If 116 bytes precede the next header, a signed descriptor takes 16
    // of them and must state 100; an unsigned one takes 12 and must state 104.
    if (length >= 16 && u32(m_pBase, m_size, end - 16) == ZipLocal::kDataDescriptorSignature &&
        u32(m_pBase, m_size, end - 8) == length - 16) {
        entry->m_size = length - 16;
    } else if (length >= 12 && u32(m_pBase, m_size, end - 8) == length - 12) {
        entry->m_size = length - 12;
    } else {
        // Neither form fits, so the whole stretch stays as the entry's data, with size and CRC
        // marked unknown.
        return;
    }
    // Counted from the end, the CRC and uncompressed size lie at the same places with or without
    // the signature.
    entry->m_crc = u32(m_pBase, m_size, end - 12);
    entry->m_uncompressedSize = u32(m_pBase, m_size, end - 4);
    entry->m_bKnownSizes = true;
    entry->m_bKnownCrc = true;
}

// The descriptor after the data: 12 or 20 bytes, 4 more with its signature;
// the length taken is the one after which a record starts.
void ParserZip::skipDataDescriptor(ZipFile*) {
    bool signed_ = u32(m_pBase, m_size, m_pos) == ZipLocal::kDataDescriptorSignature;
    // The shorter length has 32-bit sizes, the longer one 64-bit sizes. If no record or archive
    // end follows either, the position stays put and the walk handles the bytes as unknown.
    const uint32_t lengths[2] = {signed_ ? 16u : 12u, signed_ ? 24u : 20u};
    for (uint32_t length : lengths) {
        uint64_t next = uint64_t(m_pos) + length;
        if (next == m_size || (next < m_size && readRecordAt(m_pBase, m_size, static_cast<uint32_t>(next)) != ZipRecordKind::none)) {
            advance(length);
            return;
        }
    }
}

void ParserZip::addToTree(ZipFile* entry, int32_t index) {
    String path = zipTreePath(entry->m_name);
    // The entry stays in the archive's list even though it gets no node.
    if (path.isEmpty()) return;
    if (!m_cursor) m_cursor = std::make_unique<ArchivePathCursor>(m_root);  // an entry read outside a parse
    if (entry->isDirectoryEntry()) {
        // A folder node gets an index too, but only from an entry of its own; a folder known only
        // from the paths of its files is not given one here.
        if (ZipFileSet* set = dynamic_cast<ZipFileSet*>(m_cursor->folder(path.data(), path.length()))) set->m_entryIndex = index;
        return;
    }
    if (ZipDataFile* file = dynamic_cast<ZipDataFile*>(m_cursor->file(path.data(), path.length()))) file->m_entryIndex = index;
}

// ---------------------------------------------------------------------------
// The tree

void RootZipFileSet::setArchive(ObjectZip* archive) {
    driveArchive<ZipFileSetType>(archive);
}

void ZipDataFile::getFields(ObjectFields* table) { addEntryIndexField<ZipDataFile>(table); }

void ZipFileSet::getFields(ObjectFields* table) { addEntryIndexField<ZipFileSet>(table); }

void RootZipFileSet::getFields(ObjectFields* table) { addDriverField<RootZipFileSet>(table); }

// ---------------------------------------------------------------------------
// ZipFileSetType

ZipFile* ZipFileSetType::entryOf(DataFile* file) const {
    ZipDataFile* zipFile = dynamic_cast<ZipDataFile*>(file);
    // Null covers a node of another kind, a driver without an archive and an index outside the
    // list; both callers below test for it.
    return zipFile && m_archive ? m_archive->getEntry(zipFile->m_entryIndex) : nullptr;
}

ArchiveEntryFacts ZipFileSetType::describeEntry(DataFile* file) {
    ZipFile* entry = entryOf(file);
    int32_t length = entry ? static_cast<int32_t>(entry->m_uncompressedSize) : 0;
    return {dynamic_cast<ZipDataFile*>(file) != nullptr, length, entry != nullptr};
}

InputStreamPtr ZipFileSetType::openEntry(DataFile* file) {
    ZipFile* entry = entryOf(file);
    // A missing entry gives an empty stream, as an unsupported method does, whereas damaged data
    // throw from openStream.
    return entry ? entry->openStream() : InputStreamPtr();
}

void registerZipParser() {
    ZipFile::initClass();
    // The block size is set between initClass and registerClass for each class that has one.
    // ZipFile takes 32 where the others take 4, as there is one such object for each member of an
    // archive.
    ZipFile::s_class.setElementsPerBlock(32);
    ZipFile::registerClass();
    ObjectZip::initClass();
    ObjectZip::s_class.setElementsPerBlock(4);
    ObjectZip::registerClass();
    ZipDataFile::registerDataObject();
    ZipFileSet::registerDataObject();
    RootZipFileSet::registerDataObject();
    ParserZip::initClass();
    ParserZip::s_class.setElementsPerBlock(4);
    ParserZip::registerClass();
    ViewerZip::initClass();
    ViewerZip::s_class.setElementsPerBlock(4);
    ViewerZip::registerClass();
}
