#include "containers/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "containers/Compression.h"
#include "containers/InflateSink.h"
#include "containers/Zip.h"
#include "io/ByteReader.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "io/Path.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_CLASS(GzipMember, ObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectGzip, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserGzip, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerGzip, ParserByteArray)

SmartObject<ObjectFields> GzipRecords::Header;
SmartObject<ObjectFields> GzipRecords::Extra;

namespace GzipLocal {
namespace {
using namespace GzipLayout;

const char kNamespace[] = "Gzip";
constexpr int kReadStep = 32768;
constexpr int kInitialReserve = 512;
// Deflate cannot expand one byte to more than about 1032: a stored length
// above that ratio is not used to reserve memory.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct OsName {
    int32_t value;
    const char* name;
};

const OsName kOsNames[] = {{0, "fat"},   {1, "amiga"},    {2, "vms"},   {3, "unix"},  {4, "vm_cms"},
                           {5, "atari"}, {6, "hpfs"},     {7, "mac"},   {8, "z"},     {9, "cpm"},
                           {10, "tops_20"}, {11, "ntfs"}, {12, "qdos"}, {13, "acorn"}, {255, "unknow"}};

void buildHeader() {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String("Header");
    record->setNamespace(String(kNamespace));
    record->m_size = kHeaderSize;
    record->addWord(String("signature"), 0);
    record->addByte(String("compression_method"), 2);
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(TypeByte::s_name);
    const std::pair<const char*, int32_t> bits[] = {{"is_text", 1},     {"has_crc16", 1}, {"has_extra", 1},
                                                    {"has_file_name", 1}, {"has_comment", 1}, {"reserved", 3}};
    for (const auto& [name, count] : bits) flags->addBitfield(String(name), count);
    record->addField(String("flags"), flags.get(), 3);
    record->addDword(String("modification_time"), 4);
    record->addByte(String("extra_flags"), 8);
    record->addByte(String("os"), 9);
    SmartObject<Enum> os = makeObject<Enum>();
    os->m_name = String("GzipOs");
    for (const OsName& entry : kOsNames) os->addValue(String(entry.name), entry.value);
    record->m_ns->addEnum(os.get());
    record->setEnum(String(), os.get());
    record->registerTypeRecord();
    GzipRecords::Header = record;
}

void buildExtra() {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String("Extra");
    record->setNamespace(String(kNamespace));
    record->m_flags |= ObjectFields::kVariableSize;
    record->m_size = -1;
    record->addWord(String("size"), 0);
    SmartObject<TypeVarArray> bytes = makeObject<TypeVarArray>();
    bytes->setBaseType(TypeBase::getBasicType(TypeByte::s_name).get());
    bytes->m_sizeIndex = static_cast<int16_t>(record->findFieldIndex(String("size")));
    bytes->m_op = TypeVarArray::value;
    record->addField(String("extra_data"), bytes.get(), 2);
    record->registerTypeRecord();
    GzipRecords::Extra = record;
}

// A member's bytes: from its deflate data to the end of the file.
struct MemberBytes {
    const uint8_t* data;
    uint32_t size;
};

// The length the last member's trailer states (the file's last four
// bytes), -1 when the bytes are too short to hold a trailer.
int64_t statedLength(MemberBytes member) {
    if (!member.data || member.size < kTrailerSize) return -1;
    return static_cast<int64_t>(ByteReader::decode(member.data + member.size - 4, 4, ByteReader::littleEndian));
}

// A first reservation: the stated length, trusted only as far as deflate
// could expand the data.
int64_t reserveHint(MemberBytes member, int64_t stated) {
    uint64_t limit = uint64_t(member.size) * kMaxDeflateRatio + kReadStep;
    return static_cast<int64_t>(std::min<uint64_t>(uint64_t(std::max<int64_t>(stated, 0)) + kReadStep, limit));
}

// Inflating into zlib's stream state, released however the inflation ends.
class RawInflater {
public:
    RawInflater() {
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) throw new IOException(String("Decoder initialization failed"));
    }
    ~RawInflater() { inflateEnd(&m_stream); }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    z_stream* operator->() { return &m_stream; }
    z_stream* get() { return &m_stream; }

private:
    z_stream m_stream{};
};

// Whether the stream has more output once the room is full: one byte more
// is inflated into a scratch byte.
bool hasMoreOutput(z_stream* stream) {
    unsigned char scratch;
    stream->next_out = &scratch;
    stream->avail_out = 1;
    int result = inflate(stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) return stream->avail_out == 0;
    if (result != Z_OK && result != Z_BUF_ERROR) throw new IOException(String("Deflate failed"));
    if (stream->avail_out == 0) return true;
    throw new IOException(String("Unexpected end of compressed data"));
}

// What one member gave: its CRC-32 and length, and how many of its bytes
// follow the end of its deflate data (its trailer and whatever comes after).
struct InflatedMember {
    uint32_t crc = 0;
    uint32_t length = 0;  // modulo 2^32, as the trailer states it
    uint32_t following = 0;
};

// The member's deflate data are in memory whole, so zlib reads them in one
// piece and writes straight into the sink, which takes no more than its
// cap. The CRC is taken as the bytes arrive.
InflatedMember inflateMember(MemberBytes member, InflateSink& sink) {
    static const uint8_t s_empty[1] = {0};
    RawInflater stream;
    InflatedMember result;
    result.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    stream->next_in = const_cast<Bytef*>(member.data ? member.data : s_empty);
    stream->avail_in = member.data ? member.size : 0;
    for (;;) {
        if (sink.isFull()) {
            if (hasMoreOutput(stream.get())) throw new IOException(sink.overCapText());
            result.following = stream->avail_in;
            return result;
        }
        uint32_t room = 0;
        uint8_t* out = sink.room(&room);
        stream->next_out = out;
        stream->avail_out = room;
        int status = inflate(stream.get(), Z_NO_FLUSH);
        const uint32_t produced = room - stream->avail_out;
        sink.commit(produced);
        result.crc = static_cast<uint32_t>(crc32(result.crc, out, produced));
        result.length += produced;
        if (status == Z_STREAM_END) {
            result.following = stream->avail_in;
            return result;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) throw new IOException(String("Deflate failed"));
        if (stream->avail_out != 0 && stream->avail_in == 0) throw new IOException(String("Unexpected end of compressed data"));
    }
}

// The trailer follows the deflate data, as gzip -t reads it: its CRC-32
// and its length (modulo 2^32) must both match the member's data. Fewer
// than 8 bytes there are an older writer's 4-byte check value, which is
// not judged.
void checkTrailer(MemberBytes member, const InflatedMember& inflated) {
    if (!member.data || inflated.following < kTrailerSize || inflated.following > member.size) return;
    ByteReader reader(member.data + member.size - inflated.following, kTrailerSize);
    uint32_t crc = 0, length = 0;
    if (!reader.readU32LE(&crc) || !reader.readU32LE(&length)) return;
    if (inflated.crc != crc) throw new IOException(String("CRC-32 of the data does not match"));
    if (inflated.length != length) throw new IOException(String("Length of the data does not match its trailer"));
}

// Where the member after this one starts: right after its trailer, when
// the gzip magic stands there. Anything else after a member (zero padding,
// appended bytes) is not read, as gzip leaves it.
const uint8_t* nextMemberStart(MemberBytes member, const InflatedMember& inflated) {
    if (!member.data || inflated.following < kTrailerSize || inflated.following > member.size) return nullptr;
    const uint8_t* next = member.data + member.size - inflated.following + kTrailerSize;
    const uint32_t left = inflated.following - kTrailerSize;
    return isGzipMagic(next, left) ? next : nullptr;
}

// Steps over a member's header and its optional parts as the flags name
// them; each step stops at the end of the bytes. Answers the offset of its
// deflate data, the end of the bytes when the header is cut short.
uint32_t dataOffsetOf(const uint8_t* base, uint32_t size, uint32_t header) {
    ByteReader reader(base, size);
    reader.seek(header);
    uint8_t flags = 0;
    reader.peekU8(header + 3, &flags);
    bool whole = reader.skip(kHeaderSize);
    if (whole && (flags & kFlagExtra)) {
        uint16_t length = 0;
        whole = reader.readU16LE(&length) && reader.skip(length);
    }
    for (uint8_t text : {kFlagName, kFlagComment}) {
        if (!whole || !(flags & text)) continue;
        const uint8_t* start = base + reader.offset();
        const void* zero = std::memchr(start, 0, reader.remaining());
        whole = zero && reader.skip(static_cast<const uint8_t*>(zero) - start + 1);
    }
    if (whole && (flags & kFlagHeaderCrc)) whole = reader.skip(2);
    return whole ? static_cast<uint32_t>(reader.offset()) : size;
}

// Every member of the file in turn into one sink, as gzip -d reads a file
// of several members: each is checked against its own trailer. Each member
// may add as much as the first could (InflateSink::allowNextPart).
void inflateMembers(const uint8_t* base, uint32_t size, MemberBytes first, InflateSink& sink) {
    sink.reserve(reserveHint(first, statedLength(first)));
    MemberBytes member = first;
    for (;;) {
        InflatedMember inflated = inflateMember(member, sink);
        checkTrailer(member, inflated);
        const uint8_t* next = nextMemberStart(member, inflated);
        if (!next) return;
        const uint32_t data = dataOffsetOf(base, size, static_cast<uint32_t>(next - base));
        member = MemberBytes{base + data, size - data};
        sink.allowNextPart();
    }
}

}  // namespace
}  // namespace GzipLocal

void GzipRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    GzipLocal::buildHeader();
    GzipLocal::buildExtra();
}

bool isGzipMagic(const uint8_t* data, uint32_t size) {
    return data && size >= 2 && data[0] == GzipLayout::kMagic0 && data[1] == GzipLayout::kMagic1;
}

// ---------------------------------------------------------------------------
// ObjectGzip

ObjectGzip::ObjectGzip() : m_members(makeObject<VectorObject>().detach()) {}

ObjectGzip::~ObjectGzip() {
    if (m_members) m_members->Release();
}

GzipMember* ObjectGzip::getMember(int32_t index) const {
    if (!m_members || index < 0 || index >= m_members->size()) return nullptr;
    return static_cast<GzipMember*>(m_members->get(index));
}

namespace GzipLocal {
namespace {

// A new result over the bytes; the one held before is let go and the new
// one held in its place.
SmartObject<ObjectGzip> newHeldResult(ObjectGzip*& held, const String& fileName, IByteArray* bytes) {
    SmartObject<ObjectGzip> result = makeObject<ObjectGzip>();
    if (held) held->Release();
    held = result.get();
    held->AddRef();
    result->init(fileName, bytes);
    return result;
}

}  // namespace
}  // namespace GzipLocal

// ---------------------------------------------------------------------------
// ParserGzip

ParserGzip::ParserGzip() : m_result(nullptr) { GzipRecords::ensureRegistered(); }

ParserGzip::~ParserGzip() {
    if (m_result) m_result->Release();
}

SmartObject<Object> ParserGzip::parse(const String& fileName) {
    if (m_pos > m_size || !isGzipMagic(m_pBase + m_pos, m_size - m_pos)) return SmartObject<Object>();
    SmartObject<ObjectGzip> result = GzipLocal::newHeldResult(m_result, fileName, m_pBytes);
    readMember();
    return result;
}

void ParserGzip::readMember() {
    uint32_t header = m_pos;
    m_pos = GzipLocal::dataOffsetOf(m_pBase, m_size, header);
    SmartObject<GzipMember> member = makeObject<GzipMember>();
    member->m_header = m_pBase + header;
    member->m_data = m_pBase + m_pos;
    member->m_size = m_size - m_pos;
    m_result->m_members->add(member);
}

// ---------------------------------------------------------------------------
// ViewerGzip

ViewerGzip::ViewerGzip() : m_result(nullptr) { GzipRecords::ensureRegistered(); }

ViewerGzip::~ViewerGzip() {
    if (m_result) m_result->Release();
}

SmartObject<Object> ViewerGzip::parse(const String& fileName) {
    if (m_pos > m_size || !isGzipMagic(m_pBase + m_pos, m_size - m_pos)) return SmartObject<Object>();
    SmartObject<ObjectGzip> result = GzipLocal::newHeldResult(m_result, fileName, m_pBytes);
    if (!fits(GzipLayout::kHeaderSize)) {
        addBinaryBlock(result, String(), static_cast<int>(m_size - m_pos));
        return result;
    }
    uint8_t flags = byteAt(m_pos + 3);
    readRecord(result, GzipRecords::Header);
    if ((flags & GzipLayout::kFlagExtra) && fits(2) && fits(2u + wordAt(m_pos))) readRecord(result, GzipRecords::Extra);
    else if (flags & GzipLayout::kFlagExtra) m_pos = m_size;
    if (flags & GzipLayout::kFlagName) readTextProperty(result, "file_name");
    if (flags & GzipLayout::kFlagComment) readTextProperty(result, "comment");
    if ((flags & GzipLayout::kFlagHeaderCrc) && fits(2)) readWordProperty(result, String("crc16"));
    addBinaryBlock(result, String(), static_cast<int>(m_size - std::min(m_pos, m_size)));
    return result;
}

// A text up to its zero byte; one that runs to the end of the bytes shows
// what is there.
void ViewerGzip::readTextProperty(ObjectVector* group, const char* name) {
    if (m_pos >= m_size) return;
    const uint8_t* start = m_pBase + m_pos;
    const void* zero = std::memchr(start, 0, m_size - m_pos);
    uint32_t length = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - start) : m_size - m_pos;
    group->addStringProp(String(name), String(reinterpret_cast<const char*>(start), static_cast<int>(length)));
    advance(uint64_t(length) + (zero ? 1 : 0));
}

// ---------------------------------------------------------------------------
// decompressGzip

SmartObject<MemDataFile> decompressGzip(const String& path, IByteArray* bytes, bool* onDisk) {
    SmartObject<MemDataFile> file;
    if (onDisk) *onDisk = false;
    if (!bytes) return file;
    SmartObject<ParserGzip> parser = makeObject<ParserGzip>();
    parser->setByteArray(bytes);
    SmartObject<Object> parsed = parser->parse(path);
    ObjectGzip* gzip = dynamic_cast<ObjectGzip*>(parsed.get());
    GzipMember* member = gzip ? gzip->getMember(0) : nullptr;
    if (!member) return file;
    InputStreamPtr data;
    try {
        const GzipLocal::MemberBytes first{member->m_data, member->m_size};
        InflateSink sink(GzipLocal::statedLength(first), InflateSink::Stated::hint);
        GzipLocal::inflateMembers(bytes->getData(), static_cast<uint32_t>(std::max(bytes->getLength(), 0)), first, sink);
        data = sink.finish();
        if (onDisk) *onDisk = sink.isOnDisk();
        ByteArrayPtr view(data.get());
        if (!view) throw new IOException(String("The decompressed data cannot be read"));
    } catch (IOException* e) {
        // The file's path goes with the reason, so the log says which file.
        String text = e->getMessage() + String(": ") + path;
        Throwable::Delete(e);
        throw new IOException(text);
    } catch (OutOfMemoryError* e) {
        Throwable::Delete(e);
        throw new IOException(String("Not enough memory for the decompressed data: ") + path);
    }
    ByteArrayPtr view(data.get());
    file = makeObject<MemDataFile>(Path::stripExtension(path));
    file->setOwner(data.get());
    file->setData(view->getData(), static_cast<uint32_t>(view->getLength()));
    file->m_pParent = globalMemoryFileSet();
    return file;
}

// ---------------------------------------------------------------------------
// GzipWriter

GzipWriter::GzipWriter() : m_nOffset(0) {}

GzipWriter::~GzipWriter() { release(); }

void GzipWriter::open(const String& path) {
    m_output.open(path);
    m_output.file()->ensureLength(GzipLocal::kInitialReserve);
    m_nOffset = 0;
}

void GzipWriter::release() { m_output.release(); }

// The input is read whole before the output is opened, so a file that
// cannot be read leaves no output behind.
void GzipWriter::writeDataFile(DataFile* file, const String& path) {
    if (samePath(file->getPath(), path)) throw new IOException(String("The file cannot be compressed into itself: ") + path);
    InputStreamPtr stream;
    ByteArrayPtr contents = readDataFileContents(file, stream);
    static const unsigned char s_nothing[1] = {0};
    int length = contents->getLength();
    const unsigned char* data = length > 0 ? contents->getData() : s_nothing;
    try {
        open(path);
        m_output.file()->setLength(static_cast<int>(GzipLayout::kHeaderSize));
        unsigned char* header = ByteArrayPtr(m_output.file())->getData();
        const unsigned char fixed[GzipLayout::kHeaderSize] = {GzipLayout::kMagic0, GzipLayout::kMagic1, GzipLayout::kMethodDeflate, 0, 0, 0, 0, 0, 0, GzipLayout::kOsNtfs};
        std::memcpy(header, fixed, GzipLayout::kHeaderSize);
        m_nOffset = GzipLayout::kHeaderSize;
        SmartObject<EncoderOutput> encoder = makeObject<EncoderOutput>(m_output.stream(), kLevel);
        encoder->startRaw();
        encoder->write(data, 0, length);
        encoder->finish();
        uint64_t end = uint64_t(m_nOffset) + uint32_t(encoder->getCompressedSize()) + GzipLayout::kTrailerSize;
        if (end > INT32_MAX) throw new IOException(String("Compressed file too large"));
        m_nOffset = static_cast<uint32_t>(end - GzipLayout::kTrailerSize);
        m_output.file()->setLength(static_cast<int>(end));
        unsigned char* trailer = ByteArrayPtr(m_output.file())->getData() + m_nOffset;
        ByteReader::encode(crcOf(data, static_cast<uint32_t>(length)), trailer, 4, ByteReader::littleEndian);
        ByteReader::encode(static_cast<uint32_t>(length), trailer + 4, 4, ByteReader::littleEndian);
        m_nOffset = static_cast<uint32_t>(end);
    } catch (FileException* e) {
        FileException* named = m_output.namedForPath(e);
        release();
        throw named;
    } catch (...) {
        release();
        throw;
    }
    m_output.commit();
}

void registerGzipClasses() {
    // Called by the class phase of start-up and again by the actions' own
    // registration; the classes are entered once.
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    GzipMember::initClass();
    GzipMember::s_class.setElementsPerBlock(32);
    GzipMember::registerClass();
    ObjectGzip::initClass();
    ObjectGzip::s_class.setElementsPerBlock(4);
    ObjectGzip::registerClass();
    ParserGzip::initClass();
    ParserGzip::s_class.setElementsPerBlock(4);
    ParserGzip::registerClass();
    ViewerGzip::initClass();
    ViewerGzip::s_class.setElementsPerBlock(4);
    ViewerGzip::registerClass();
}
