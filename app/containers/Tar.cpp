/*
 * Reads tar archives in two ways and writes them in one. ParserTar walks the bytes header by
 * header, lists the named members in an ObjectTar and places files and links in a folder tree;
 * ViewerTar cuts the same bytes into labelled records for display. Both move through the archive
 * with m_pos, so a step must take its header pointer before it advances. Helper members give a
 * path or link target that waits in m_strNextPath or m_strNextLink until the next real member
 * takes it, which makes member order matter. Links get their bytes after the last member is read.
 * TarWriter goes the other way, placing a header and padded data for each file of a set and
 * committing the output when the whole set is written.
 */
#include "containers/Tar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "containers/Gzip.h"
#include "containers/Zip.h"
#include "containers/ZipWriter.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_CLASS(TarFile, ObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectTar, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserTar, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerTar, ParserByteArray)

SmartObject<ObjectFields> TarRecords::FileHeader;

namespace TarLocal {
namespace {
using namespace TarLayout;

const char kNamespace[] = "Tar";
constexpr char kTypeHardLink = '1';
constexpr char kTypeSymbolicLink = '2';
constexpr char kTypeDirectory = '5';
// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;
// The data of an 'L' or 'K' member are the path or link target of the member that follows, for
// texts that do not fit the 100-byte header fields.
constexpr char kTypeLongName = 'L';
// The longest path a long-name member or pax header may give, as long as
// the longest path the kernel takes.
constexpr uint32_t kMaxPathLength = 4096;
constexpr char kTypeLongLinkName = 'K';
// A pax 'x' member holds records for the next member; a 'g' member holds archive-wide ones, which
// the tree does not use.
constexpr char kTypePaxHeader = 'x';
constexpr char kTypePaxGlobal = 'g';

// One row of the header layout. It carries no offset: the offset comes from the widths of the rows
// before it.
struct FieldDecl {
    const char* name;
    enum Kind { text, octal, byte, word } kind;
    int32_t width;
};

// The order and widths must match the header on disk, as they add up to the 512 bytes of a block.
// The checksum, for one, lands at 100 + 8 + 8 + 8 + 12 + 12 = 148; a changed width would shift
// every field after it.
const FieldDecl kHeaderFields[] = {
    {"name", FieldDecl::text, 100},    {"mode", FieldDecl::octal, 8},     {"uid", FieldDecl::octal, 8},
    {"gid", FieldDecl::octal, 8},      {"size", FieldDecl::octal, 12},    {"mtime", FieldDecl::octal, 12},
    {"chksum", FieldDecl::octal, 8},   {"typeflag", FieldDecl::byte, 1},  {"linkname", FieldDecl::text, 100},
    {"magic", FieldDecl::text, 6},     {"version", FieldDecl::word, 2},   {"uname", FieldDecl::text, 32},
    {"gname", FieldDecl::text, 32},    {"devmajor", FieldDecl::octal, 8}, {"devminor", FieldDecl::octal, 8},
    {"prefix", FieldDecl::text, 155},  {"unknown", FieldDecl::text, 12}};

void buildFileHeader() {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String("FileHeader");
    record->m_size = kBlockSize;
    record->setNamespace(String(kNamespace));
    int32_t offset = 0;
    for (const FieldDecl& field : kHeaderFields) {
        String name(field.name);
        switch (field.kind) {
            case FieldDecl::text: record->addArray(name, String("char"), field.width, offset); break;
            case FieldDecl::octal: record->addField(name, makeObject<TypeAsciiOctal>(field.width).get(), offset); break;
            case FieldDecl::byte: record->addByte(name, offset); break;
            case FieldDecl::word: record->addWord(name, offset); break;
        }
        // The running sum moves on for every kind of field, including the byte and word ones whose
        // add calls take no width.
        offset += field.width;
    }
    record->registerTypeRecord();
    TarRecords::FileHeader = record;
}

bool isOctalDigit(uint8_t c) { return c >= '0' && c <= '7'; }

bool isSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The rounded length of a member's data blocks.
uint64_t paddedLength(int32_t size) { return size > 0 ? (uint64_t(size - 1) / kBlockSize + 1) * kBlockSize : 0; }

// Five bytes are compared, so the match holds both for a magic ended by a NUL and for the GNU form
// with spaces that TarWriter puts in long-name members.
bool isUstar(const uint8_t* header) { return std::memcmp(header + kMagicOffset, "ustar", 5) == 0; }

// The stored sum against the header's bytes, taken unsigned as the format
// says or signed as some old writers summed them.
bool checksumMatches(const uint8_t* header) {
    uint32_t stored = static_cast<uint32_t>(tarOctalValue(header + kChecksumOffset, 8));
    if (stored == TarWriter::headerChecksum(header)) return true;
    // The two sums differ for bytes above 127: 0xE9 counts as 233 unsigned but as -23 signed, so a
    // name with accented letters can match in just one of them.
    int32_t signedSum = 0;
    for (uint32_t i = 0; i < kBlockSize; ++i) signedSum += static_cast<int8_t>(header[i]);
    for (uint32_t i = kChecksumOffset; i < kChecksumOffset + 8; ++i) signedSum -= static_cast<int8_t>(header[i]);
    signedSum += 8 * ' ';
    // Compared in 64 bits so that a negative signed sum is not taken for a large unsigned one.
    return int64_t(stored) == int64_t(signedSum);
}

// The length of a text field: up to its first NUL, else its width.
uint32_t fieldLength(const uint8_t* field, uint32_t width) {
    const void* zero = std::memchr(field, 0, width);
    return zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - field) : width;
}

bool isZero(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (data[i] != 0) return false;
    return true;
}

String offsetText(uint32_t offset) {
    // A 32-bit number has at most ten digits, so the text and its NUL fit.
    char text[16];
    std::snprintf(text, sizeof text, "%u", offset);
    return String(text);
}

// The value of a record of a pax header's data ("path", "linkpath"), or
// empty; a value longer than a path may be is not taken, and tooLong is set:
//   record  length SP key "=" value LF     (length counts the whole record)
String paxValue(const uint8_t* data, uint32_t length, const char* wanted, bool* tooLong) {
    // For the record "12 path=a/b" with its LF, the digits end at 2 and size is 12; the key starts
    // at 3, the equals sign is at 7 and the LF at 11, which leaves 11 - 7 - 1 = 3 bytes of value.
    size_t wantedLength = std::strlen(wanted);
    String path;
    uint32_t at = 0;
    while (at < length) {
        uint32_t digits = at;
        uint64_t size = 0;
        // Digits are taken while size is still below the data's length, so the 64-bit product
        // cannot overflow however many digits a damaged record has.
        while (digits < length && data[digits] >= '0' && data[digits] <= '9' && size < length)
            size = size * 10 + (data[digits++] - '0');
        // A record must have room for its digits, the space and the LF, and must end inside the
        // data. This keeps end from falling before key and makes at grow on every round. A
        // malformed record ends the scan, and the value found up to then stands.
        if (digits == at || digits >= length || data[digits] != ' ' || size < uint64_t(digits - at) + 2 || at + size > length) break;
        const uint8_t* key = data + digits + 1;
        const uint8_t* end = data + at + size - 1;  // the record's LF
        const uint8_t* equals = static_cast<const uint8_t*>(std::memchr(key, '=', static_cast<size_t>(end - key)));
        if (equals && size_t(equals - key) == wantedLength && std::memcmp(key, wanted, wantedLength) == 0) {
            if (end - equals - 1 > kMaxPathLength) {
                *tooLong = true;
            } else {
                // A later record with the same key replaces an earlier one.
                path = String(reinterpret_cast<const char*>(equals + 1), static_cast<int>(end - equals - 1));
            }
        }
        at += static_cast<uint32_t>(size);
    }
    return path;
}

}  // namespace
}  // namespace TarLocal

void TarRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    // Set before the build, so a call made during it would return at once instead of building a
    // second record.
    s_registered = true;
    TarLocal::buildFileHeader();
}

String tarFieldText(const uint8_t* field, uint32_t width) {
    return String(reinterpret_cast<const char*>(field), static_cast<int>(TarLocal::fieldLength(field, width)));
}

// Skips leading blanks and stops at the first byte that is not an octal digit, so "644" followed
// by a space or NUL gives 6 * 64 + 4 * 8 + 4 = 420. A field without digits gives 0.
int32_t tarOctalValue(const uint8_t* field, uint32_t width) {
    uint32_t at = 0;
    while (at < width && field[at] != 0 && TarLocal::isSpace(field[at])) ++at;
    uint64_t value = 0;
    for (; at < width && TarLocal::isOctalDigit(field[at]); ++at) {
        value = value * 8 + (field[at] - '0');
        // Twelve octal digits can hold 36 bits. A larger value is held at INT32_MAX, so the result
        // is not negative; readEntry relies on this when it widens the size to an unsigned type.
        if (value > uint64_t(INT32_MAX)) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// ObjectTar

ObjectTar::ObjectTar() : m_entries(makeObject<VectorObject>().detach()) {}

ObjectTar::~ObjectTar() {
    // The tree goes first: its root points back here.
    clear();
    if (m_entries) m_entries->Release();
}

// The pointer is borrowed from the list, with no reference added; an index out of range gives
// null.
TarFile* ObjectTar::getEntry(int32_t index) const {
    if (!m_entries || index < 0 || index >= m_entries->size()) return nullptr;
    return static_cast<TarFile*>(m_entries->get(index));
}

// ---------------------------------------------------------------------------
// ParserTar

ParserTar::ParserTar() : m_root(nullptr), m_archive(nullptr) { TarRecords::ensureRegistered(); }

ParserTar::~ParserTar() {
    if (m_root) m_root->Release();
    if (m_archive) m_archive->Release();
}

SmartObject<Object> ParserTar::parse(const String& fileName) {
    SmartObject<ObjectTar> archive = makeObject<ObjectTar>();
    // A parser may be used again: the archive and root of the last parse are released and the
    // pending names, links and damage text are reset, so nothing carries over to the next archive.
    if (m_archive) m_archive->Release();
    m_archive = archive.get();
    m_archive->AddRef();
    archive->init(fileName, m_pBytes);
    SmartObject<RootMemFileSet> root = makeObject<RootMemFileSet>(fileName, nullptr);
    if (m_root) m_root->Release();
    m_root = root.get();
    m_root->AddRef();
    // The root points back to the archive that holds it, which is why ObjectTar's destructor
    // clears its children before anything else.
    root->m_attachment = archive.get();
    archive->addObject(root);
    m_strNextPath = String();
    m_strNextLink = String();
    m_links.clear();
    m_strDamage = String();
    m_cursor = std::make_unique<ArchivePathCursor>(m_root);
    while (m_pos < m_size && !m_cursor->isFull()) readEntry();
    if (m_cursor->isFull()) noteDamage(ArchivePathCursor::fullText());
    m_cursor.reset();
    // Done after the last member, since a link may come before the file it names.
    resolveLinks();
    m_links.clear();
    return archive;
}

// A damaged member is still listed with what its header says and the data
// that are there; the first damage found is noted for the user.
void ParserTar::readEntry() {
    // A tail shorter than a block cannot hold a header. It counts as damage when it has a nonzero
    // byte; zeros are taken as padding. Either way m_pos goes to the end, which stops the loop in
    // parse.
    if (m_size - m_pos < TarLayout::kBlockSize) {
        if (!TarLocal::isZero(m_pBase + m_pos, m_size - m_pos))
            noteDamage(String("the archive ends inside the header at offset ") + TarLocal::offsetText(m_pos));
        m_pos = m_size;
        return;
    }
    const uint8_t* header = m_pBase + m_pos;
    advance(TarLayout::kBlockSize);
    // Zero blocks, such as those that close an archive, are stepped over one at a time and reading
    // goes on, so members after them are still found.
    if (header[0] == 0) return;  // no name
    if (!TarLocal::checksumMatches(header))
        noteDamage(String("the header of ") + tarFieldText(header, TarLayout::kNameSize) + String(" at offset ") +
                   TarLocal::offsetText(m_pos - TarLayout::kBlockSize) + String(" has a wrong checksum"));
    SmartObject<TarFile> entry = makeObject<TarFile>();
    // The header and data pointers lead into the parser's bytes; nothing is copied here.
    entry->m_header = header;
    entry->m_data = m_pBase + m_pos;
    entry->m_size = tarOctalValue(header + TarLayout::kSizeOffset, TarLayout::kSizeWidth);
    if (uint64_t(entry->m_size) > m_size - m_pos)
        noteDamage(String("the member ") + tarFieldText(header, TarLayout::kNameSize) + String(" is cut short"));
    // Helper members and directories are listed too, so this list can be longer than the number of
    // files in the tree.
    m_archive->m_entries->add(entry);
    // Data fill whole blocks: a size of 513 moves on by 1024, a size of 0 not at all.
    advance(TarLocal::paddedLength(entry->m_size));
    // A damaged size can lead past the end. The bytes left are computed as m_size - m_pos, so
    // m_pos must not stay beyond m_size.
    if (m_pos > m_size) m_pos = m_size;
    addToTree(entry, header[TarLayout::kTypeOffset]);
}

// The bytes of the member's data that lie inside the archive.
uint32_t ParserTar::dataLength(const TarFile* entry) const {
    uint32_t start = static_cast<uint32_t>(entry->m_data - m_pBase);
    uint32_t size = entry->m_size > 0 ? static_cast<uint32_t>(entry->m_size) : 0;
    // With 2048 bytes of archive, data at 1536 and a stated size of 1000, the result is min(1000,
    // 512) = 512. A start beyond the end gives 0.
    return std::min(size, m_size - std::min(start, m_size));
}

// The member's path is read in place from its header unless a helper
// member or the ustar prefix gives it; only the file's own name becomes a
// text.
void ParserTar::addToTree(TarFile* entry, uint8_t type) {
    uint32_t length = dataLength(entry);
    const bool longName = type == TarLocal::kTypeLongName || type == TarLocal::kTypeLongLinkName;
    // A long name is measured up to its first NUL, so padding after the name does not make it too
    // long.
    bool tooLong = longName && TarLocal::fieldLength(entry->m_data, length) > TarLocal::kMaxPathLength;
    String paxPath, paxLink;
    if (type == TarLocal::kTypePaxHeader) {
        paxPath = TarLocal::paxValue(entry->m_data, length, "path", &tooLong);
        paxLink = TarLocal::paxValue(entry->m_data, length, "linkpath", &tooLong);
    }
    if (tooLong) {
        // No file system takes such a path: the member is damaged, and the
        // next member keeps the name its own header gives.
        noteDamage(String("the member ") + tarFieldText(entry->m_header, TarLayout::kNameSize) + String(" at offset ") +
                   TarLocal::offsetText(static_cast<uint32_t>(entry->m_header - m_pBase)) + String(" gives a path longer than ") +
                   TarLocal::offsetText(TarLocal::kMaxPathLength) + String(" bytes"));
        return;
    }
    switch (type) {
        // The helper member itself gets no node in the tree; its text is kept for the next member
        // that is not a helper.
        case TarLocal::kTypeLongName: m_strNextPath = tarFieldText(entry->m_data, length); return;
        case TarLocal::kTypeLongLinkName: m_strNextLink = tarFieldText(entry->m_data, length); return;
        case TarLocal::kTypePaxHeader:
            if (!paxPath.isEmpty()) m_strNextPath = paxPath;
            if (!paxLink.isEmpty()) m_strNextLink = paxLink;
            return;
        case TarLocal::kTypePaxGlobal: return;
        default: break;
    }
    const uint8_t* header = entry->m_header;
    String given;  // the path when the header's name field is not all of it
    // The ustar prefix is the front part of a long path: prefix "src/lib" and name "a.c" give
    // "src/lib/a.c".
    if (TarLocal::isUstar(header) && header[TarLayout::kPrefixOffset] != 0)
        given = tarFieldText(header + TarLayout::kPrefixOffset, TarLayout::kPrefixSize) + String("/") + tarFieldText(header, TarLayout::kNameSize);
    // A path from a helper member wins over the header's prefix and name. It is cleared once used,
    // so it names one member.
    if (!m_strNextPath.isEmpty()) {
        given = m_strNextPath;
        m_strNextPath = String();
    }
    String target;
    // Taken from a member of any other type as well, so that a link target cannot wait on and
    // reach a later link it was not meant for.
    if (!m_strNextLink.isEmpty()) {
        target = m_strNextLink;
        m_strNextLink = String();
    }
    // When the path is read in place it may fill all 100 bytes without a NUL, so it must be used
    // with pathLength and not as a C string.
    const char* path = given.isEmpty() ? reinterpret_cast<const char*>(header) : given.data();
    const int pathLength = given.isEmpty() ? static_cast<int>(TarLocal::fieldLength(header, TarLayout::kNameSize)) : given.length();
    // The index is valid because readEntry drops headers whose first byte is zero, and a given
    // path is not empty here. Directories leave at this point, after the pending names were taken;
    // leaving earlier would pass a directory's long name to the next member.
    if (type == TarLocal::kTypeDirectory || TarLocal::isSeparator(path[pathLength - 1])) return;
    bool link = type == TarLocal::kTypeHardLink || type == TarLocal::kTypeSymbolicLink;
    if (link && target.isEmpty()) target = tarFieldText(header + TarLayout::kLinkNameOffset, TarLayout::kNameSize);
    MemDataFile* file = nullptr;
    // A path already in the tree's form is used where it lies, which saves a text; others are
    // converted first, and one that converts to nothing is not placed.
    if (isZipTreePath(path, pathLength)) {
        file = placeFile(path, pathLength, link, target);
    } else {
        String treePath = zipTreePath(String(path, pathLength));
        if (treePath.isEmpty()) return;
        file = placeFile(treePath.data(), treePath.length(), link, target);
    }
    if (!file) return;
    if (link) {
        // The cast holds because placeFile, asked for a link, returns either a known MemLinkFile
        // or a new one.
        MemLinkFile* linkFile = static_cast<MemLinkFile*>(file);
        // Set again even for a new link, because placeFile may return a known one that still has
        // the target of an earlier member.
        linkFile->m_strTarget = target;
        linkFile->m_bHard = type == TarLocal::kTypeHardLink;
        m_links.emplace_back(linkFile);
        return;
    }
    // The file's data stay in the archive's buffer, so the buffer is set as owner together with
    // the pointer. The length is the clipped one, so a member cut short shows the bytes that are
    // there.
    file->setOwner(m_pBytes);
    file->setData(entry->m_data, length);
}

MemDataFile* ParserTar::placeFile(const char* treePath, int length, bool link, const String& target) {
    if (!m_cursor) m_cursor = std::make_unique<ArchivePathCursor>(m_root);  // a member read outside a parse
    NodeNameView leaf{nullptr, 0};
    FileSet* set = m_cursor->folderOfFile(treePath, length, leaf);
    if (!set) return nullptr;
    // When a path occurs twice the later member wins. A node of the same kind is reused and gets
    // the new data or target; a file replaced by a link, or a link by a file, is removed first
    // because the node's class has to change.
    if (DataFile* known = set->findFile(leaf)) {
        bool knownLink = MemLinkFile::s_class.isKindOf(known);
        if (knownLink == link) return dynamic_cast<MemDataFile*>(known);
        set->removeFile(known);
    }
    String name = archiveNameText(leaf.chars, leaf.length);
    SmartObject<MemDataFile> file = link ? SmartObject<MemDataFile>(makeObject<MemLinkFile>(name, target).get())
                                         : makeObject<MemDataFile>(name);
    // The raw pointer outlives the local reference because the set now holds the file; if the set
    // refuses it, null is returned.
    return set->addFile(file) ? file.get() : nullptr;
}

namespace TarLocal {
namespace {

// The count is shared by the nested calls for one link, so links met in the middle of a path use
// up the same allowance.
struct LinkWalk {
    int hops = 0;
};

// The node a link leads to: a file with bytes, a folder, or null when it
// leads outside the tree or round in a loop.
Object* followLink(MemLinkFile* link, LinkWalk& walk);

// Walks a path of '/' parts from a folder: "." stays, ".." climbs (never
// above the top), a part names a folder or a link to one; the last part
// may name a file. An absolute path leads outside the archive.
Object* followPath(FileSet* from, const String& path, LinkWalk& walk) {
    // From a link in folder "lib", the path "../src/a.c" climbs to the top, enters "src" and ends
    // at the file "a.c".
    if (path.isEmpty() || isSeparator(path.charAt(0))) return nullptr;
    FileSet* set = from;
    int length = path.length();
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && !isSeparator(path.charAt(end))) ++end;
        String part(path.c_str() + start, end - start);
        // True only when no separator follows, so "a.c/" does not reach the file "a.c", while a
        // folder may be written with a trailing separator.
        bool last = end >= length;
        start = end + 1;
        // Doubled and trailing separators give empty parts, which are skipped like ".".
        if (part.isEmpty() || part.equals(String::borrowConstant("."))) continue;
        if (part.equals(String::borrowConstant(".."))) {
            set = set->getParent();
            if (!set) return nullptr;
            continue;
        }
        // Folders are looked up before files, so a folder wins if both have the name.
        if (FileSet* child = set->findFileSet(part)) {
            set = child;
            continue;
        }
        DataFile* file = set->findFile(part);
        if (!file) return nullptr;
        Object* reached = file;
        // A link to a folder may stand anywhere in the path; the walk then goes on from the folder
        // it leads to, not from where the link lies.
        if (MemLinkFile::s_class.isKindOf(file)) reached = followLink(static_cast<MemLinkFile*>(file), walk);
        if (!reached) return nullptr;
        if (FileSet::s_class.isKindOf(reached)) {
            set = static_cast<FileSet*>(reached);
            continue;
        }
        // A file in the middle of a path leads nowhere.
        return last ? reached : nullptr;
    }
    // The parts ran out on a folder, so the folder itself is the result.
    return set;
}

Object* followLink(MemLinkFile* link, LinkWalk& walk) {
    // Two links that name each other would recurse without end; the count stops the walk at the
    // 41st hop.
    if (++walk.hops > kMaxLinkHops) return nullptr;
    // A hard link names another member by its path from the top of the archive, a symbolic link by
    // a path from the folder it lies in.
    FileSet* from = link->m_bHard ? link->getRoot() : link->getParent();
    if (!from) return nullptr;
    // The hard link's target is brought to the tree's form, as member paths are. A symbolic target
    // stays as written, so followPath can see a leading separator and the ".." parts.
    return followPath(from, link->m_bHard ? zipTreePath(link->m_strTarget) : link->m_strTarget, walk);
}

}  // namespace
}  // namespace TarLocal

void ParserTar::resolveLinks() {
    for (const SmartObject<MemLinkFile>& link : m_links) {
        // The list holds its own reference, so a link taken out of the tree is still here, but has
        // no parent.
        if (!link->getParent()) continue;  // replaced by a later member
        TarLocal::LinkWalk walk;
        // Each walk goes through to the final file instead of using another link's data, so the
        // order of the links in the list does not matter.
        Object* reached = TarLocal::followLink(link.get(), walk);
        MemDataFile* file = reached && MemDataFile::s_class.isKindOf(reached) ? static_cast<MemDataFile*>(reached) : nullptr;
        // A link that leads to a folder or to nothing stays in the tree with its target text but
        // is given no data.
        if (!file || MemLinkFile::s_class.isKindOf(file)) continue;
        // The link shares the target's bytes and their owner; no copy is made.
        link->setOwner(file->m_file);
        link->setData(file->m_data, file->m_size);
    }
}

// ---------------------------------------------------------------------------
// ViewerTar

ViewerTar::ViewerTar() : m_archive(nullptr) { TarRecords::ensureRegistered(); }

ViewerTar::~ViewerTar() {
    if (m_archive) m_archive->Release();
}

SmartObject<Object> ViewerTar::parse(const String& fileName) {
    SmartObject<ObjectTar> archive = makeObject<ObjectTar>();
    if (m_archive) m_archive->Release();
    m_archive = archive.get();
    m_archive->AddRef();
    archive->init(fileName, m_pBytes);
    while (m_pos < m_size) readEntry(archive);
    return archive;
}

// Builds a flat list of records with no tree, links or damage notes. The calls that add a record
// also move m_pos past it, and the loop in parse depends on that to end.
void ViewerTar::readEntry(ObjectTar* parent) {
    uint32_t remaining = m_size - m_pos;
    if (remaining < TarLayout::kBlockSize) {
        addBinaryBlock(parent, String("Unknown"), static_cast<int>(remaining));
        return;
    }
    const uint8_t* header = m_pBase + m_pos;
    String name = tarFieldText(header, TarLayout::kNameSize);
    // A block without a name, such as a closing zero block, is shown whole as an unknown block,
    // and reading goes on behind it.
    if (name.isEmpty()) {
        addBinaryBlock(parent, String("Unknown"), TarLayout::kBlockSize);
        return;
    }
    SmartObject<ObjectVector> node = readGroup(name, TarRecords::FileHeader);
    parent->addObject(node);
    // The header was read by readGroup, so m_pos is now at the data. The block shown includes the
    // padding, 1024 bytes for a size of 1000, and is held to what is left of the archive.
    uint64_t padded = std::min<uint64_t>(TarLocal::paddedLength(tarOctalValue(header + TarLayout::kSizeOffset, TarLayout::kSizeWidth)), m_size - m_pos);
    if (padded > 0) addBinaryBlock(node, String("data"), static_cast<int>(padded));
}

// ---------------------------------------------------------------------------
// TarWriter

TarWriter::TarWriter() : m_nPosition(0), m_nEntries(0) {}

TarWriter::~TarWriter() { release(); }

void TarWriter::writeFileSet(FileSet* set, const String& path) {
    // Checked before the output is opened, as the archive would otherwise become part of the set
    // it is made from.
    if (ZipWriter::isInsideSet(set, path))
        throw new IOException(String("The archive cannot be written inside the folder it holds: ") + path);
    try {
        open(path);
        SmartObject<VectorObject> files = set->copyFiles();
        for (int i = 0; i < files->size(); ++i) writeFile(static_cast<DataFile*>(static_cast<Object*>(files->get(i))));
    } catch (FileException* e) {
        // The exception is given its path while m_output is still open; release comes after.
        FileException* named = m_output.namedForPath(e);
        release();
        throw named;
    } catch (...) {
        release();
        throw;
    }
    // Reached only when every file was written; a failure above releases the output without
    // committing it.
    m_output.commit();
}

void TarWriter::open(const String& path) {
    m_output.open(path);
    m_output.file()->ensureLength(TarLayout::kBlockSize);
    m_nPosition = 0;
    m_nEntries = 0;
}

void TarWriter::release() { m_output.release(); }

// Extends the output by one block and returns it cleared. The pointer is taken after the length is
// set and must be used up before the next write or length change, which may move the array.
unsigned char* TarWriter::headerBlock() {
    m_output.file()->setLength(static_cast<int>(m_nPosition + TarLayout::kBlockSize));
    unsigned char* header = ByteArrayPtr(m_output.file())->getData() + m_nPosition;
    std::memset(header, 0, TarLayout::kBlockSize);
    return header;
}

// The whole file is read before its header is placed, so a file that
// cannot be read leaves the archive as it was. A name longer than the name
// field goes first as a GNU long-name member, which tar and Python read;
// the member's own header keeps the first bytes of the name.
void TarWriter::writeFile(DataFile* file) {
    String name = zipTreePath(file->m_strFileName);
    if (name.isEmpty()) return;
    InputStreamPtr stream;
    ByteArrayPtr contents = readDataFileContents(file, stream);
    uint32_t length = static_cast<uint32_t>(std::max(contents->getLength(), 0));
    bool longName = static_cast<uint32_t>(name.length()) > TarLayout::kNameSize;
    // The name goes with its NUL. A 120-byte name takes 512 for the header and 512 for 121 bytes
    // of data; with a 1000-byte file (512 + 1024) the archive grows by 2560 bytes.
    uint64_t nameBlocks = longName ? TarLayout::kBlockSize + paddedSize(uint64_t(name.length()) + 1) : 0;
    uint64_t end = uint64_t(m_nPosition) + nameBlocks + TarLayout::kBlockSize + paddedSize(length);
    // Lengths are passed on as int, so the end is checked in 64 bits before any byte of the member
    // is placed.
    if (end > INT32_MAX) throw new IOException(String("Archive too large"));
    if (longName) writeMember(String(kLongNameMember), kLongNameType, reinterpret_cast<const unsigned char*>(name.c_str()),
                              static_cast<uint32_t>(name.length()) + 1, 0, true);
    // The type is used just for the GNU form; a short name keeps the type 0 that fillHeader sets.
    // An empty file passes no data pointer, which writeMember allows for.
    writeMember(name, longName ? '0' : 0, length > 0 ? contents->getData() : nullptr, length, mtimeOf(file), longName);
    ++m_nEntries;
}

// A file without a known time, or with a negative one, gets 0; a time beyond 32 bits is held at
// the largest value.
uint32_t TarWriter::mtimeOf(DataFile* file) {
    int64_t seconds = 0;
    if (!modificationSecondsOf(file, &seconds) || seconds < 0) return 0;
    return seconds > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

// Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, and 513 gives 1024.
uint64_t TarWriter::paddedSize(uint64_t length) { return (length + TarLayout::kBlockSize - 1) / TarLayout::kBlockSize * TarLayout::kBlockSize; }

void TarWriter::writeMember(const String& name, char type, const unsigned char* data, uint32_t length, uint32_t mtime,
                            bool gnu) {
    unsigned char* header = headerBlock();
    fillHeader(header, name, length, mtime);
    if (gnu) {
        header[TarLayout::kTypeOffset] = static_cast<unsigned char>(type);
        std::memcpy(header + TarLayout::kMagicOffset, "ustar  ", 8);  // magic and version of the GNU form
        // The type and magic were changed after fillHeader summed the header, so the checksum has
        // to be written again.
        writeOctal(headerChecksum(header), header + TarLayout::kChecksumOffset, 8);
    }
    m_nPosition += TarLayout::kBlockSize;
    if (length > 0) m_output.stream()->write(data, 0, static_cast<int>(length));
    m_nPosition = static_cast<uint32_t>(m_nPosition + paddedSize(length));
    // Brings the length to the block boundary, so that the next header starts at a multiple of
    // 512.
    m_output.file()->setLength(static_cast<int>(m_nPosition));
}

void TarWriter::fillHeader(unsigned char* header, const String& name, uint32_t length, uint32_t mtime) {
    writeText(name, header, TarLayout::kNameSize);
    writeOctal(kMode, header + TarLayout::kModeOffset, 8);
    writeOctal(kOwner, header + TarLayout::kUidOffset, 8);
    writeOctal(kOwner, header + TarLayout::kGidOffset, 8);
    writeOctal(length, header + TarLayout::kSizeOffset, TarLayout::kSizeWidth);
    writeOctal(mtime, header + TarLayout::kMtimeOffset, 12);
    header[TarLayout::kTypeOffset] = 0;
    writeText(String(), header + TarLayout::kLinkNameOffset, 100);
    writeText(String(), header + TarLayout::kMagicOffset, 6);
    header[TarLayout::kVersionOffset] = header[TarLayout::kVersionOffset + 1] = 0;
    writeText(String(), header + TarLayout::kUnameOffset, 32);
    writeText(String(), header + TarLayout::kGnameOffset, 32);
    writeOctal(0, header + TarLayout::kDevMajorOffset, 8);
    writeOctal(0, header + TarLayout::kDevMinorOffset, 8);
    writeText(String(), header + TarLayout::kPrefixOffset, TarLayout::kPrefixSize);
    writeText(String(), header + TarLayout::kUnknownOffset, 12);
    // Must come last, since the sum covers every field written above.
    writeOctal(headerChecksum(header), header + TarLayout::kChecksumOffset, 8);
}

void TarWriter::writeText(const String& text, unsigned char* field, uint32_t width) {
    // The NUL is copied if it fits. A name of exactly 100 bytes fills its field without one, which
    // fieldLength reads back correctly; longer names are cut here.
    uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(text.length()) + 1, width);
    if (length > 0) std::memcpy(field, text.c_str(), length);
    std::memset(field + length, 0, width - length);
}

// Right-aligns the digits behind spaces with no NUL: 420 in a field of 8 becomes five spaces and
// "644". Zero still gives one digit. A 32-bit value needs at most 11 octal digits, so it fits both
// the buffer and the 12-byte fields.
void TarWriter::writeOctal(uint32_t value, unsigned char* field, uint32_t width) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value);
    uint32_t shown = std::min<uint32_t>(count, width);
    uint32_t pad = width - shown;
    std::memset(field, ' ', pad);
    for (uint32_t i = 0; i < shown; ++i) field[pad + i] = static_cast<unsigned char>(digits[count - 1 - i]);
}

// Every byte summed, the checksum field's eight counted as spaces.
uint32_t TarWriter::headerChecksum(const unsigned char* header) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < TarLayout::kBlockSize; ++i) sum += header[i];
    // What the checksum field holds is taken out again, so the result is the same before and after
    // the field is filled. This lets the reader check a finished header and writeMember sum one a
    // second time.
    for (uint32_t i = TarLayout::kChecksumOffset; i < TarLayout::kChecksumOffset + 8; ++i) sum -= header[i];
    return sum + 8 * uint32_t(' ');
}

void registerTarClasses() {
    // Called by the class phase of start-up and again by the actions' own
    // registration; the classes are entered once.
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    // Each class goes through the same three steps in the same order; a class added to this code
    // needs them here as well.
    TarFile::initClass();
    TarFile::s_class.setElementsPerBlock(32);
    TarFile::registerClass();
    ObjectTar::initClass();
    ObjectTar::s_class.setElementsPerBlock(32);
    ObjectTar::registerClass();
    ParserTar::initClass();
    ParserTar::s_class.setElementsPerBlock(4);
    ParserTar::registerClass();
    ViewerTar::initClass();
    ViewerTar::s_class.setElementsPerBlock(4);
    ViewerTar::registerClass();
}
