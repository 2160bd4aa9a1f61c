/*
 * Reads a type library in the MSFT format from a byte buffer and answers queries in the style of
 * ITypeLib and ITypeInfo. load or loadBytes copies the file into the library, and parse checks the
 * header, locates the segments and reads the type entries in order. The functions and variables of
 * a type are decoded later, on the first query that needs them. References between types stay
 * encoded as numbers until getRefTypeInfo follows them. Descriptions are handed out as plain
 * pointers into storage of the library and its types, so they are good only while the library
 * lives.
 */
#include "winbin/typelib/TypeLibrary.h"

#include <algorithm>
#include <cstring>

#include "io/ByteArray.h"
#include "io/ByteReader.h"
#include "io/FileSystem.h"
#include "lang/Throwable.h"

namespace TypeLibraryLocal {
namespace {

// The MSFT file: a fixed header, an optional help-DLL string offset, one
// offset per type information, then the directory of 15 segments.
constexpr uint32_t kMagic = 0x5446534D;       // "MSFT"
// The other type-library format, recognised just so that it gets an error code of its own.
constexpr uint32_t kMagicSltg = 0x47544C53;   // "SLTG"
constexpr uint32_t kHeaderSize = 0x54;
// When this bit is set in the header's flags, one more dword follows the header and moves the
// later tables by four bytes.
constexpr uint32_t kHelpDllFlag = 0x100;
// An entry has four dwords, of which the offset and the length are used.
constexpr uint32_t kSegmentEntrySize = 16;
// 0x64 is 100 bytes, the 25 dwords that readTypeInfo loads. References to local types are
// multiples of it.
constexpr uint32_t kTypeInfoSize = 0x64;
constexpr uint32_t kImpInfoGuidFlag = 0x10000;
// Six dwords: size, return type, flags, v-table offset, kinds and argument counts.
constexpr uint32_t kFuncFixedSize = 0x18;
// Five dwords: size, type, flags, kind, and the offset or value.
constexpr uint32_t kVarFixedSize = 0x14;
constexpr uint32_t kParamInfoSize = 12;
constexpr uint32_t kFuncHasDefaults = 0x1000;
// decodeType and decodeArray call each other with a rising depth; the limit ends a chain of
// entries that leads back to itself.
constexpr int kMaxTypeDepth = 32;
// Limits how many base interfaces a name search climbs, which also ends a circle of bases.
constexpr int kMaxBaseDepth = 16;

// The TYPEKIND numbers of OLE that need handling of their own.
constexpr int32_t tkindInterface = 3, tkindDispatch = 4, tkindCoClass = 5, tkindAlias = 6;
constexpr int32_t varConst = 2;

// Does no range check; the caller must have made sure that four bytes can be read at p.
uint32_t dword(const uint8_t* p) { return static_cast<uint32_t>(ByteReader::decode(p, 4, ByteReader::littleEndian)); }

}  // namespace
}  // namespace TypeLibraryLocal

// {00020430-0000-0000-C000-000000000046}
const uint8_t kStdOleGuid[16] = {0x30, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// ===================================================================== library

TypeLibrary::~TypeLibrary() = default;

// Reads the whole file into memory and hands it to loadBytes. An empty path, a failed open and an
// empty file give the same load error, with out left null.
HRESULT TypeLibrary::load(const String& path, std::shared_ptr<TypeLibrary>* out) {
    if (!out) return kTlbInvalidArgument;
    out->reset();
    if (path.isEmpty()) return kTlbCantLoadLibrary;
    InputStreamPtr in;
    try {
        in = globalFileSystem()->openInputStream(path);
    } catch (Throwable* e) {
        // The exception is thrown by pointer and has to be released here. The stream stays null,
        // and the test below turns that into an error code.
        Throwable::Delete(e);
    }
    if (!in) return kTlbCantLoadLibrary;
    // The data is taken through the stream's byte array interface; when that cannot be had, the
    // pointer is null and the load fails.
    ByteArrayPtr bytes(static_cast<IUnknown*>(in.get()));
    if (!bytes || bytes->getLength() <= 0 || !bytes->getData()) return kTlbCantLoadLibrary;
    return loadBytes(bytes->getData(), static_cast<size_t>(bytes->getLength()), out);
}

// Copies the bytes, so the caller's buffer may go away afterwards. The result is stored only after
// a successful parse; on failure out stays null.
HRESULT TypeLibrary::loadBytes(const uint8_t* data, size_t size, std::shared_ptr<TypeLibrary>* out) {
    if (!out) return kTlbInvalidArgument;
    out->reset();
    if (!data || size < TypeLibraryLocal::kHeaderSize) return kTlbCantLoadLibrary;
    std::shared_ptr<TypeLibrary> library(new TypeLibrary());
    library->m_bytes.assign(data, data + size);
    HRESULT hr = library->parse();
    if (hr < 0) return hr;
    *out = std::move(library);
    return kTlbOk;
}

// The built-in library is parsed on the first call and shared for the rest of the process. The
// result of loadBytes is not looked at: if it failed, this and later calls return null.
std::shared_ptr<TypeLibrary> TypeLibrary::standardLibrary() {
    static const std::shared_ptr<TypeLibrary> s_library = [] {
        std::shared_ptr<TypeLibrary> library;
        loadBytes(kStdOleLibrary, kStdOleLibrarySize, &library);
        return library;
    }();
    return s_library;
}

// Works from the outside in: magic, header words, segment directory, type entries. The steps
// cannot be swapped, as reading a type needs the segments and copies the library's locale.
HRESULT TypeLibrary::parse() {
    ByteReader file(m_bytes.data(), m_bytes.size());
    uint32_t magic = 0, varFlags = 0, version = 0, count = 0;
    // loadBytes has made sure of the 0x54 header bytes, so the header reads here and below stay
    // inside the buffer.
    file.peekU32(0, &magic);
    if (magic == TypeLibraryLocal::kMagicSltg) return kTlbUnsupportedFormat;
    if (magic != TypeLibraryLocal::kMagic) return kTlbCantLoadLibrary;
    uint32_t posGuid = 0, lcid = 0, flags = 0, helpString = 0, helpContext = 0, name = 0, helpFile = 0;
    file.peekU32(0x08, &posGuid);
    file.peekU32(0x0C, &lcid);
    file.peekU32(0x14, &varFlags);
    file.peekU32(0x18, &version);
    file.peekU32(0x1C, &flags);
    file.peekU32(0x20, &count);
    file.peekU32(0x24, &helpString);
    file.peekU32(0x2C, &helpContext);
    file.peekU32(0x38, &name);
    file.peekU32(0x3C, &helpFile);
    // With the help-DLL flag set and three types, the offset words start at 0x54 + 4 = 0x58 and
    // the directory at 0x58 + 12 = 0x64.
    uint64_t offsets = TypeLibraryLocal::kHeaderSize + ((varFlags & TypeLibraryLocal::kHelpDllFlag) ? 4 : 0);
    // Each type information has an offset word and its 0x64 bytes in the file.
    if (count > m_bytes.size() / (4 + TypeLibraryLocal::kTypeInfoSize)) return kTlbInvalidDataRead;
    // The offset words are stepped over without being read, because readTypeInfo finds type i at i
    // * 0x64 in its segment.
    if (!readSegments(static_cast<uint32_t>(offsets + 4ull * count))) return kTlbInvalidDataRead;
    // Catches a segment that readSegments has emptied as well as one that is too short. A count of
    // zero passes: a library may have no types.
    if (m_segments[segTypeInfo].length / TypeLibraryLocal::kTypeInfoSize < count) return kTlbInvalidDataRead;

    m_attr.lcid = lcid;
    m_attr.syskind = static_cast<int32_t>(varFlags & 0xF);
    // The major version is in the low half and the minor in the high half: 0x00010002 is version
    // 2.1.
    m_attr.wMajorVerNum = static_cast<uint16_t>(version);
    m_attr.wMinorVerNum = static_cast<uint16_t>(version >> 16);
    m_attr.wLibFlags = static_cast<uint16_t>(flags);
    // A GUID that cannot be read is no error; the library still loads.
    guidAt(static_cast<int32_t>(posGuid), m_attr.guid);
    m_nameOffset = static_cast<int32_t>(name);
    m_docOffset = static_cast<int32_t>(helpString);
    m_helpFileOffset = static_cast<int32_t>(helpFile);
    m_helpContext = helpContext;
    m_types.reserve(count);
    // The position in m_types has to equal the type's index, since references and import records
    // are turned directly into that index.
    for (uint32_t i = 0; i < count; ++i) readTypeInfo(static_cast<int>(i));
    return kTlbOk;
}

// A segment that does not lie inside the file reads as empty; the caller
// checks that the type-information segment holds every type.
bool TypeLibrary::readSegments(uint32_t at) {
    ByteReader file(m_bytes.data(), m_bytes.size());
    // The directory is checked as a whole, so the reads in the loop cannot run past the file.
    if (!ByteReader::contains(m_bytes.size(), at, uint64_t(segCount) * TypeLibraryLocal::kSegmentEntrySize)) return false;
    for (int i = 0; i < segCount; ++i) {
        uint32_t offset = 0, length = 0;
        file.peekU32(at + i * TypeLibraryLocal::kSegmentEntrySize, &offset);
        file.peekU32(at + i * TypeLibraryLocal::kSegmentEntrySize + 4, &length);
        // An offset of all ones marks an absent segment. With length 0, a later checked read in it
        // fails, so the readers need no test for absence.
        if (offset == 0xFFFFFFFFu || !ByteReader::contains(m_bytes.size(), offset, length)) offset = length = 0;
        m_segments[i] = {offset, length};
    }
    return true;
}

void TypeLibrary::readTypeInfo(int index) {
    std::unique_ptr<TypeInformation> info(new TypeInformation(this, index));
    uint32_t f[25] = {};
    // Dword k of type i is at i * 100 + 4 * k: for type 2, dword 13 (the name) is at 252. A dword
    // that cannot be read stays 0.
    for (int k = 0; k < 25; ++k) segmentDword(segTypeInfo, uint64_t(index) * TypeLibraryLocal::kTypeInfoSize + 4u * k, &f[k]);
    TlbTypeAttr& attr = info->m_attr;
    // Bits 0 to 3 hold the type kind, bits 11 to 15 the alignment.
    attr.typekind = static_cast<int32_t>(f[0] & 0xF);
    attr.cbAlignment = static_cast<uint16_t>((f[0] >> 11) & 0x1F);
    // An offset from the start of the file and not into a segment; readMembers uses it on the
    // first member query.
    info->m_memOffset = f[1];
    // Two counts share a dword: 0x00020005 means five functions and two variables.
    attr.cFuncs = static_cast<uint16_t>(f[6]);
    attr.cVars = static_cast<uint16_t>(f[6] >> 16);
    guidAt(static_cast<int32_t>(f[11]), attr.guid);
    attr.wTypeFlags = static_cast<uint16_t>(f[12]);
    info->m_nameOffset = static_cast<int32_t>(f[13]);
    attr.wMajorVerNum = static_cast<uint16_t>(f[14]);
    attr.wMinorVerNum = static_cast<uint16_t>(f[14] >> 16);
    info->m_docOffset = static_cast<int32_t>(f[15]);
    info->m_helpContext = f[17];
    attr.cImplTypes = static_cast<uint16_t>(f[19]);
    attr.cbSizeVft = static_cast<uint16_t>(f[19] >> 16);
    attr.cbSizeInstance = f[20];
    attr.lcid = m_attr.lcid;
    // The meaning depends on the kind: an encoded type for an alias, the base's reference for an
    // interface, the offset of the first reference record for a coclass.
    info->m_dataType1 = static_cast<int32_t>(f[21]);
    if (attr.typekind == TypeLibraryLocal::tkindAlias) attr.tdescAlias = decodeType(info->m_dataType1, 0);
    readImplTypes(info.get());
    // Replaces the stored count by the number of references really read, so that every index below
    // cImplTypes has an entry.
    attr.cImplTypes = static_cast<uint16_t>(info->m_implTypes.size());
    m_types.push_back(std::move(info));
}

// An interface names its base by reference; a dispatch interface without
// one implements the library's IDispatch; a coclass lists its interfaces
// in the reference table, each record linking to the next.
void TypeLibrary::readImplTypes(TypeInformation* info) const {
    const TlbTypeAttr& attr = info->m_attr;
    if (attr.cImplTypes == 0) return;
    int32_t dataType = info->m_dataType1;
    if (attr.typekind == TypeLibraryLocal::tkindInterface || attr.typekind == TypeLibraryLocal::tkindDispatch) {
        uint32_t dispatch = 0xFFFFFFFFu;
        // The header dword at 0x4C is the reference to IDispatch that this library uses. A plain
        // interface without a base does not get it.
        if (dataType == -1 && attr.typekind == TypeLibraryLocal::tkindDispatch) fileDword(0x4C, &dispatch);
        uint32_t href = dataType != -1 ? static_cast<uint32_t>(dataType) : dispatch;
        // When neither word gives a reference, the list stays empty and the type has no base.
        if (href != 0xFFFFFFFFu) info->m_implTypes.push_back({href, 0});
        return;
    }
    if (attr.typekind != TypeLibraryLocal::tkindCoClass) return;
    uint32_t offset = static_cast<uint32_t>(dataType);
    // The list ends at the stored count or at the all-ones link, whichever comes first.
    for (int i = 0; i < attr.cImplTypes && offset != 0xFFFFFFFFu; ++i) {
        uint32_t href = 0, flags = 0, next = 0xFFFFFFFFu;
        if (!segmentDword(segRefTable, offset, &href) || !segmentDword(segRefTable, uint64_t(offset) + 4, &flags))
            break;
        // An unreadable link leaves the end marker in next, so the record just read is still kept
        // and the loop then ends.
        segmentDword(segRefTable, uint64_t(offset) + 12, &next);
        info->m_implTypes.push_back({href, static_cast<int32_t>(flags)});
        // A link backwards or to itself would loop; records only go forward.
        if (next != 0xFFFFFFFFu && next <= offset) break;
        offset = next;
    }
}

// Index -1 asks about the library itself; any other index is passed to that type, with the nil
// member id standing for the type as a whole.
HRESULT TypeLibrary::getDocumentation(int32_t index, TlbDocumentation* out) const {
    if (!out) return kTlbInvalidArgument;
    if (index != -1) {
        if (index < 0 || index >= getTypeInfoCount()) return kTlbElementNotFound;
        return m_types[index]->getDocumentation(kMemberIdNil, out);
    }
    out->m_name = nameAt(m_nameOffset);
    out->m_docString = stringAt(m_docOffset);
    out->m_helpFile = stringAt(m_helpFileOffset);
    out->m_helpContext = m_helpContext;
    return kTlbOk;
}

HRESULT TypeLibrary::getLibAttr(const TlbLibAttr** out) const {
    if (!out) return kTlbInvalidArgument;
    *out = &m_attr;
    return kTlbOk;
}

HRESULT TypeLibrary::getTypeInfoType(int index, int32_t* typekind) const {
    if (!typekind) return kTlbInvalidArgument;
    if (index < 0 || index >= getTypeInfoCount()) return kTlbElementNotFound;
    *typekind = m_types[index]->m_attr.typekind;
    return kTlbOk;
}

// The pointer is borrowed: the library owns the type. An index out of range gives an error and
// null.
HRESULT TypeLibrary::getTypeInfo(int index, TypeInformation** out) const {
    if (!out) return kTlbInvalidArgument;
    *out = nullptr;
    if (index < 0 || index >= getTypeInfoCount()) return kTlbElementNotFound;
    *out = m_types[index].get();
    return kTlbOk;
}

// --------------------------------------------------------------- checked reads

bool TypeLibrary::segmentDword(int segment, uint64_t offset, uint32_t* out) const {
    const Segment& s = m_segments[segment];
    // Checking against the segment's length is enough, because readSegments kept only segments
    // that lie inside the file.
    if (!ByteReader::contains(s.length, offset, 4)) return false;
    *out = TypeLibraryLocal::dword(m_bytes.data() + s.offset + offset);
    return true;
}

// Like segmentDword, but with an offset from the start of the file, as the member blocks need. On
// failure out is not written, so callers preset it.
bool TypeLibrary::fileDword(uint64_t offset, uint32_t* out) const {
    if (!ByteReader::contains(m_bytes.size(), offset, 4)) return false;
    *out = TypeLibraryLocal::dword(m_bytes.data() + offset);
    return true;
}

// A name entry: reference word, hash link, then the length in the low byte
// of the third word and the characters.
String TypeLibrary::nameAt(int32_t offset) const {
    const Segment& s = m_segments[segName];
    // Negative offsets, among them the -1 of a missing name, give an empty string, as does an
    // entry that runs past the segment.
    if (offset < 0 || !ByteReader::contains(s.length, uint32_t(offset), 12)) return String();
    // For an entry at 0x20 the length byte is at 0x28 and the characters start at 0x2C. One byte
    // limits a name to 255 characters.
    uint32_t length = m_bytes[s.offset + offset + 8];
    if (!ByteReader::contains(s.length, uint64_t(offset) + 12, length)) return String();
    return String(reinterpret_cast<const char*>(m_bytes.data() + s.offset + offset + 12), static_cast<int>(length));
}

// A string entry: a 16-bit length and the characters.
String TypeLibrary::stringAt(int32_t offset) const {
    const Segment& s = m_segments[segString];
    if (offset < 0 || !ByteReader::contains(s.length, uint32_t(offset), 2)) return String();
    // The length is 16 bits wide here, not the 8 bits of a name entry.
    uint32_t length = static_cast<uint32_t>(ByteReader::decode(m_bytes.data() + s.offset + offset, 2, ByteReader::littleEndian));
    if (!ByteReader::contains(s.length, uint64_t(offset) + 2, length)) return String();
    return String(reinterpret_cast<const char*>(m_bytes.data() + s.offset + offset + 2), static_cast<int>(length));
}

// On failure the caller's array is left untouched. The bytes are copied in file order, the order
// kStdOleGuid is written in, so GUIDs can be compared with memcmp.
bool TypeLibrary::guidAt(int32_t offset, uint8_t guid[16]) const {
    const Segment& s = m_segments[segGuid];
    if (offset < 0 || !ByteReader::contains(s.length, uint32_t(offset), 16)) return false;
    std::memcpy(guid, m_bytes.data() + s.offset + offset, 16);
    return true;
}

// ----------------------------------------------------------- type descriptions

const TlbTypeDesc* TypeLibrary::keepType(const TlbTypeDesc& type) const {
    // The returned address is stored in other descriptions while more are added, so the container
    // must not move its elements as it grows.
    m_typeDescs.push_back(type);
    return &m_typeDescs.back();
}

// A negative word is a plain VARTYPE in its low 16 bits; any other is the
// offset of an entry of the type-description table: the VARTYPE, then the
// pointed-to type, the array's offset or the referenced type.
TlbTypeDesc TypeLibrary::decodeType(int32_t encoded, int depth) const {
    TlbTypeDesc type;
    // For example 0x80030003 is negative as a signed number, and its low half 3 is VT_I4.
    if (encoded < 0) {
        type.vt = static_cast<uint16_t>(encoded & 0xFFFF);
        return type;
    }
    uint32_t first = 0, second = 0;
    // At the depth limit, or when the entry cannot be read, the result is a description with
    // nothing filled in; there is no error code.
    if (depth >= TypeLibraryLocal::kMaxTypeDepth || !segmentDword(segTypeDesc, uint32_t(encoded), &first) ||
        !segmentDword(segTypeDesc, uint64_t(encoded) + 4, &second))
        return type;
    type.vt = static_cast<uint16_t>(first);
    // The switch looks at the base type alone, while type.vt keeps the flag bits above it.
    switch (type.vt & vtTypeMask) {
        case vtPtr:
        // The second word is itself an encoded type: a VT_PTR entry with 0x80030003 there becomes
        // a pointer to VT_I4.
        case vtSafeArray: type.lptdesc = keepType(decodeType(static_cast<int32_t>(second), depth + 1)); break;
        case vtCArray: type.lpadesc = decodeArray(second, depth + 1); break;
        // The reference is kept as a number. Aliases are decoded while types are still being read,
        // when the target may not exist yet.
        case vtUserDefined: type.hreftype = second; break;
        default: break;
    }
    return type;
}

// The element type, the dimension count in the low word, then one bound
// (count and lower bound) per dimension.
const TlbArrayDesc* TypeLibrary::decodeArray(uint32_t offset, int depth) const {
    // Returns null when the two leading words cannot be read; the description then has the array
    // VARTYPE and no array behind it.
    uint32_t element = 0, dims = 0;
    if (depth >= TypeLibraryLocal::kMaxTypeDepth || !segmentDword(segArrayDesc, offset, &element) ||
        !segmentDword(segArrayDesc, uint64_t(offset) + 4, &dims))
        return nullptr;
    TlbArrayDesc array;
    array.tdescElem = decodeType(static_cast<int32_t>(element), depth + 1);
    for (uint32_t i = 0; i < (dims & 0xFFFF); ++i) {
        TlbSafeArrayBound bound;
        uint32_t lower = 0;
        // Bounds are 8 bytes each after two header words: the first is read at +8 and +12, the
        // second at +16 and +20.
        if (!segmentDword(segArrayDesc, uint64_t(offset) + 8 + 8ull * i, &bound.cElements) ||
            !segmentDword(segArrayDesc, uint64_t(offset) + 12 + 8ull * i, &lower))
            break;
        bound.lLbound = static_cast<int32_t>(lower);
        array.rgbounds.push_back(bound);
    }
    // Counts the bounds actually read, so that cDims agrees with rgbounds even when the table ends
    // early.
    array.cDims = static_cast<uint16_t>(array.rgbounds.size());
    // The address goes into a TlbTypeDesc, so this container too has to keep its elements in
    // place.
    m_arrayDescs.push_back(std::move(array));
    return &m_arrayDescs.back();
}

// A negative word packs a small constant: its VARTYPE in bits 26-30 and its
// value in the 26 bits below. Any other is the offset of a constant in the
// custom-data segment: a 16-bit VARTYPE and the value.
bool TypeLibrary::decodeValue(int32_t encoded, TlbVariant* out) const {
    if (encoded < 0) {
        // Example: 0x8C000005 masked with 0x7C000000 is 0x0C000000, which shifted by 26 gives 3
        // (VT_I4); the low 26 bits give the value 5.
        out->vt = static_cast<uint16_t>((static_cast<uint32_t>(encoded) & 0x7C000000u) >> 26);
        out->intValue = encoded & 0x03FFFFFF;
        return true;
    }
    return decodeStoredValue(uint32_t(encoded), out);
}

// A constant of the custom-data segment: its VARTYPE, then its value.
bool TypeLibrary::decodeStoredValue(uint64_t at, TlbVariant* out) const {
    const Segment& s = m_segments[segCustData];
    if (!ByteReader::contains(s.length, at, 2)) return false;
    const uint8_t* p = m_bytes.data() + s.offset + at;
    uint16_t vt = static_cast<uint16_t>(ByteReader::decode(p, 2, ByteReader::littleEndian));
    // Checks the value's bytes, which start right after the two-byte VARTYPE.
    auto bytesAt = [&](size_t size) { return ByteReader::contains(s.length, at + 2, size); };
    out->vt = vt;
    switch (vt) {
        case vtI1: case vtUi1: case vtI2: case vtUi2: case vtI4: case vtUi4: case vtInt: case vtUint:
        case vtBool: case vtError: {
            // One byte for the I1 types, two for the I2 types and VT_BOOL, four for the rest of
            // this group.
            size_t size = (vt == vtI1 || vt == vtUi1) ? 1 : (vt == vtI2 || vt == vtUi2 || vt == vtBool) ? 2 : 4;
            if (!bytesAt(size)) return false;
            uint64_t v = ByteReader::decode(p + 2, size, ByteReader::littleEndian);
            // VT_BOOL counts as signed, so the stored true value 0xFFFF comes out as -1.
            bool isSigned = vt == vtI1 || vt == vtI2 || vt == vtI4 || vt == vtInt || vt == vtBool || vt == vtError;
            // The shift moves the value's top bit to bit 63, and shifting back copies it down. For
            // two bytes the shift is 48: 0xFFFF becomes -1 as VT_I2 and stays 65535 as VT_UI2.
            int shift = 64 - 8 * static_cast<int>(size);
            out->intValue = isSigned ? static_cast<int64_t>(v << shift) >> shift : static_cast<int64_t>(v);
            return true;
        }
        // A currency is kept as its raw integer in units of 1/10000, so 1.5 arrives here as 15000.
        case vtI8: case vtUi8: case vtCy:
            if (!bytesAt(8)) return false;
            out->intValue = static_cast<int64_t>(ByteReader::decode(p + 2, 8, ByteReader::littleEndian));
            return true;
        case vtR4: {
            if (!bytesAt(4)) return false;
            uint32_t bits = static_cast<uint32_t>(ByteReader::decode(p + 2, 4, ByteReader::littleEndian));
            float f;
            // The bits are copied, not converted: a cast from the integer would give its numeric
            // value instead of the float it encodes.
            std::memcpy(&f, &bits, 4);
            out->doubleValue = f;
            return true;
        }
        // An Automation date is a double counting days, so it is read like VT_R8.
        case vtR8: case vtDate: {
            if (!bytesAt(8)) return false;
            uint64_t bits = ByteReader::decode(p + 2, 8, ByteReader::littleEndian);
            std::memcpy(&out->doubleValue, &bits, 8);
            return true;
        }
        case vtBstr: {
            if (!bytesAt(4)) return false;
            uint32_t length = static_cast<uint32_t>(ByteReader::decode(p + 2, 4, ByteReader::littleEndian));
            // A length of all ones stands for a null string; the value succeeds with the text left
            // as it was.
            if (length == 0xFFFFFFFFu) return true;
            // The characters start at +6, after two bytes of VARTYPE and four of length.
            if (!ByteReader::contains(s.length, at + 6, length)) return false;
            out->text = String(reinterpret_cast<const char*>(p + 6), static_cast<int>(length));
            return true;
        }
        // For other types the VARTYPE alone is reported and no value is set; VT_EMPTY and VT_NULL
        // need nothing more.
        default: return true;
    }
}

// ------------------------------------------------------------------ references

// A reference of this library: the offset of the type's 0x64-byte entry in
// its segment. A reference with bit 0 set names an import record instead.
HRESULT TypeInformation::getRefTypeInfo(uint32_t hreftype, TypeInformation** out) const {
    if (!out) return kTlbInvalidArgument;
    *out = nullptr;
    if (hreftype & 1) return m_library->resolveImport(hreftype, out);
    // Reference 0xC8 is 200, so it names type 2. 0xCA leaves a remainder of 2 and is refused, as
    // is an index past the last type.
    if (hreftype % TypeLibraryLocal::kTypeInfoSize != 0 || hreftype / TypeLibraryLocal::kTypeInfoSize >= uint32_t(m_library->getTypeInfoCount()))
        return kTlbElementNotFound;
    *out = m_library->m_types[hreftype / TypeLibraryLocal::kTypeInfoSize].get();
    return kTlbOk;
}

// An import record: flags (bit 16: the last word is a GUID offset, else a
// type index), the offset of the import file, and the GUID or index. An
// import file starts with the offset of the imported library's GUID.
HRESULT TypeLibrary::resolveImport(uint32_t hreftype, TypeInformation** out) const {
    // The low two bits are flags of the reference and not part of the offset: 0x19 names the
    // record at 0x18.
    uint32_t at = hreftype & ~3u, flags = 0, file = 0, target = 0, libraryGuid = 0;
    if (!segmentDword(segImpInfo, at, &flags) || !segmentDword(segImpInfo, uint64_t(at) + 4, &file) ||
        !segmentDword(segImpInfo, uint64_t(at) + 8, &target) || !segmentDword(segImpFiles, file, &libraryGuid))
        return kTlbElementNotFound;
    uint8_t guid[16];
    if (!guidAt(static_cast<int32_t>(libraryGuid), guid)) return kTlbElementNotFound;
    std::shared_ptr<TypeLibrary> imported = importedLibrary(guid);
    // A library that is not available is reported differently from a type missing in one that is.
    if (!imported) return kTlbCantLoadLibrary;
    if (flags & TypeLibraryLocal::kImpInfoGuidFlag) {
        uint8_t typeGuid[16];
        if (!guidAt(static_cast<int32_t>(target), typeGuid)) return kTlbElementNotFound;
        *out = imported->findType(typeGuid);
    } else if (target < uint32_t(imported->getTypeInfoCount())) {
        *out = imported->m_types[target].get();
    }
    // Relies on getRefTypeInfo having set out to null: an unknown GUID or an index too large
    // leaves it so and becomes an error here.
    return *out ? kTlbOk : kTlbElementNotFound;
}

// Only the standard OLE library is known: other imported libraries are not
// looked for on disk, so their types stay unresolved.
std::shared_ptr<TypeLibrary> TypeLibrary::importedLibrary(const uint8_t guid[16]) const {
    if (std::memcmp(guid, kStdOleGuid, 16) != 0) return nullptr;
    // Without this test the built-in library could enter itself in m_imports, and a shared pointer
    // to itself would keep it from being freed.
    if (std::memcmp(m_attr.guid, kStdOleGuid, 16) == 0) return nullptr;  // the built-in library itself
    std::shared_ptr<TypeLibrary> library = standardLibrary();
    // Holding the library here keeps the type pointers handed out from it valid as long as this
    // library lives. The search avoids holding it twice.
    if (library && std::find(m_imports.begin(), m_imports.end(), library) == m_imports.end())
        m_imports.push_back(library);
    return library;
}

// Returns the first type with this GUID, or null. The pointer belongs to this library.
TypeInformation* TypeLibrary::findType(const uint8_t guid[16]) const {
    for (const std::unique_ptr<TypeInformation>& info : m_types)
        if (std::memcmp(info->m_attr.guid, guid, 16) == 0) return info.get();
    return nullptr;
}

// ===================================================================== types

HRESULT TypeInformation::getDocumentation(int32_t memid, TlbDocumentation* out) const {
    if (!out) return kTlbInvalidArgument;
    *out = TlbDocumentation();
    // The nil id means the type itself, so its doc string and help context are filled in as well.
    if (memid == kMemberIdNil) {
        out->m_name = m_library->nameAt(m_nameOffset);
        out->m_docString = m_library->stringAt(m_docOffset);
        out->m_helpContext = m_helpContext;
    } else {
        // The first question about a member makes findMember decode the member block. For a member
        // the name and the library's help file are set, and the rest keeps its defaults.
        const Member* member = findMember(memid);
        if (!member) return kTlbElementNotFound;
        out->m_name = m_library->nameAt(member->nameOffset);
    }
    out->m_helpFile = m_library->stringAt(m_library->m_helpFileOffset);
    return kTlbOk;
}

HRESULT TypeInformation::getTypeAttr(const TlbTypeAttr** out) const {
    if (!out) return kTlbInvalidArgument;
    *out = &m_attr;
    return kTlbOk;
}

HRESULT TypeInformation::getImplTypeFlags(int index, int32_t* flags) const {
    if (!flags) return kTlbInvalidArgument;
    if (index < 0 || index >= static_cast<int>(m_implTypes.size())) return kTlbElementNotFound;
    *flags = m_implTypes[index].flags;
    return kTlbOk;
}

// Uses the same indices as getImplTypeFlags, so a reference and its flags are fetched with one
// index.
HRESULT TypeInformation::getRefTypeOfImplType(int index, uint32_t* hreftype) const {
    if (!hreftype) return kTlbInvalidArgument;
    if (index < 0 || index >= static_cast<int>(m_implTypes.size())) return kTlbElementNotFound;
    *hreftype = m_implTypes[index].hreftype;
    return kTlbOk;
}

HRESULT TypeInformation::getFuncDesc(int index, const TlbFuncDesc** out) const {
    if (!out) return kTlbInvalidArgument;
    // Members are decoded before the index is checked. A damaged record is left out, so there may
    // be fewer functions than cFuncs says, and later ones move down.
    readMembers();
    if (index < 0 || index >= static_cast<int>(m_funcs.size())) return kTlbElementNotFound;
    *out = &m_funcs[index];
    return kTlbOk;
}

HRESULT TypeInformation::getVarDesc(int index, const TlbVarDesc** out) const {
    if (!out) return kTlbInvalidArgument;
    // As with functions, the index counts the variables that could be decoded and not the cVars of
    // the attributes.
    readMembers();
    if (index < 0 || index >= static_cast<int>(m_vars.size())) return kTlbElementNotFound;
    *out = &m_vars[index];
    return kTlbOk;
}

HRESULT TypeInformation::getNames(int32_t memid, std::vector<String>* names, int maxNames) const {
    if (!names) return kTlbInvalidArgument;
    // The member's own name comes first, then its parameters' names in order. A list left over
    // from an earlier call is dropped, even if the search fails.
    names->clear();
    return getBaseNames(memid, names, maxNames, 0);
}

// A member not found here is looked for in the base interface, as the
// names of inherited members are asked through the derived type.
HRESULT TypeInformation::getBaseNames(int32_t memid, std::vector<String>* names, int maxNames, int depth) const {
    // Asking for no names succeeds with an empty list, without testing whether the member exists.
    if (maxNames <= 0) return kTlbOk;
    if (const Member* member = findMember(memid)) {
        names->push_back(m_library->nameAt(member->nameOffset));
        for (int32_t name : member->paramNames) {
            // maxNames includes the member's name: with 3, a method of four parameters gives its
            // name and two of theirs. An unnamed parameter ends the list, since skipping it would
            // shift later names onto the wrong parameters.
            if (static_cast<int>(names->size()) >= maxNames || name < 0) break;
            names->push_back(m_library->nameAt(name));
        }
        return kTlbOk;
    }
    bool derived = m_attr.typekind == TypeLibraryLocal::tkindInterface || m_attr.typekind == TypeLibraryLocal::tkindDispatch;
    TypeInformation* base = nullptr;
    // The base is the first implemented type. Testing base against this stops a direct
    // self-reference, and the depth limit stops longer circles.
    if (!derived || m_implTypes.empty() || depth >= TypeLibraryLocal::kMaxBaseDepth ||
        getRefTypeInfo(m_implTypes[0].hreftype, &base) < 0 || base == this)
        return kTlbElementNotFound;
    // The base may belong to an imported library; it then reads the names from its own library's
    // tables.
    return base->getBaseNames(memid, names, maxNames, depth + 1);
}

const TypeInformation::Member* TypeInformation::findMember(int32_t memid) const {
    readMembers();
    // Functions are searched first, so they win over a variable with the same id. Where a
    // property's accessors share an id, the first one read is found.
    for (const Member& member : m_funcMembers)
        if (member.memid == memid) return &member;
    for (const Member& member : m_varMembers)
        if (member.memid == memid) return &member;
    return nullptr;
}

// The member block: its length, the records, then per member (functions
// first) its member id, its name offset and its record's offset.
void TypeInformation::readMembers() const {
    if (m_membersRead) return;
    // Set before anything is read, so a block that proves unreadable is not tried again; the type
    // then simply has no members.
    m_membersRead = true;
    const uint32_t count = uint32_t(m_attr.cFuncs) + m_attr.cVars;
    uint32_t length = 0;
    if (count == 0 || !m_library->fileDword(m_memOffset, &length)) return;
    const uint64_t records = uint64_t(m_memOffset) + 4;
    // The length word does not count itself, so the tables start length bytes after the first
    // record.
    const uint64_t tables = records + length;
    // Three tables of one dword per member make 12 bytes each. This check covers the table reads
    // in the loop.
    if (!ByteReader::contains(m_library->m_bytes.size(), tables, 12ull * count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        Member member;
        uint32_t memid = 0, name = 0, offset = 0;
        // With three members the ids start at tables + 0, the names at + 12 and the record offsets
        // at + 24.
        m_library->fileDword(tables + 4ull * i, &memid);
        m_library->fileDword(tables + 4ull * (count + i), &name);
        m_library->fileDword(tables + 4ull * (2 * count + i), &offset);
        // A record that would start inside the tables is skipped, and the other members are still
        // read.
        if (offset >= length) continue;
        // Turns the offset, which counts from the first record, into a file offset for the readers
        // below.
        member.offset = static_cast<uint32_t>(records + offset);
        member.memid = static_cast<int32_t>(memid);
        member.nameOffset = static_cast<int32_t>(name);
        if (i < m_attr.cFuncs)
            readFunction(member, static_cast<uint32_t>(tables));
        else
            readVariable(member, static_cast<uint32_t>(tables));
    }
}

// A function record: size, return type, flags, v-table offset, kind word
// (function kind, invocation kind, calling convention, defaults present),
// argument counts, optional attributes, one default per argument when
// present, and one (type, name, flags) entry per argument at its end.
void TypeInformation::readFunction(const Member& memberIn, uint32_t recordEnd) const {
    TypeLibrary* lib = m_library;
    uint32_t info = 0, dataType = 0, flags = 0, vft = 0, kinds = 0, args = 0;
    const uint32_t at = memberIn.offset;
    if (!lib->fileDword(at, &info)) return;
    const uint32_t size = info & 0xFFFF;
    // The record must hold at least the fixed part and end before the tables. Otherwise the
    // function is left out without an error.
    if (size < TypeLibraryLocal::kFuncFixedSize || uint64_t(at) + size > recordEnd) return;
    lib->fileDword(at + 4, &dataType);
    lib->fileDword(at + 8, &flags);
    lib->fileDword(at + 12, &vft);
    lib->fileDword(at + 16, &kinds);
    lib->fileDword(at + 20, &args);
    const uint32_t argCount = args & 0xFFFF;
    const bool defaults = (kinds & TypeLibraryLocal::kFuncHasDefaults) != 0;
    // Two arguments with defaults need 2 * (12 + 4) = 32 bytes after the fixed 24, so the record
    // must have at least 56.
    const uint64_t tail = uint64_t(argCount) * (TypeLibraryLocal::kParamInfoSize + (defaults ? 4 : 0));
    // The subtraction cannot wrap, as the size was checked above. The test also keeps argCount
    // within what the record can hold before the parameter list is allocated.
    if (tail > size - TypeLibraryLocal::kFuncFixedSize) return;
    TlbFuncDesc desc;
    desc.memid = memberIn.memid;
    // Example: 0x40C gives function kind 4 (FUNC_DISPATCH), invocation kind 1 (INVOKE_FUNC) and
    // calling convention 4 (CC_STDCALL).
    desc.funckind = static_cast<int32_t>(kinds & 7);
    desc.invkind = static_cast<int32_t>((kinds >> 3) & 0xF);
    desc.callconv = static_cast<int32_t>((kinds >> 8) & 0xF);
    desc.cParams = static_cast<int16_t>(argCount);
    desc.cParamsOpt = static_cast<int16_t>(args >> 16);
    desc.oVft = static_cast<int16_t>(vft);
    desc.wFuncFlags = static_cast<uint16_t>(flags);
    desc.elemdescFunc.tdesc = lib->decodeType(static_cast<int32_t>(dataType), 0);
    // A copy, because readParameters adds the parameter names to it.
    Member member = memberIn;
    std::vector<TlbElemDesc> params(argCount);
    // Counted back from the end, so the optional attributes in between need no decoding. A 56-byte
    // record at 0x100 with two arguments has its parameters at 0x120 and its defaults at 0x118.
    const uint32_t paramStart = at + size - argCount * TypeLibraryLocal::kParamInfoSize;
    readParameters(&params, &member, paramStart, defaults ? paramStart - argCount * 4 : 0);
    m_paramLists.push_back(std::move(params));
    // Taken after the move, from the list that the type keeps. A function without arguments gets
    // null.
    desc.lprgelemdescParam = argCount ? m_paramLists.back().data() : nullptr;
    // The description and the member are added together, so both vectors have the same order.
    m_funcs.push_back(desc);
    m_funcMembers.push_back(std::move(member));
}

// The (type, name, flags) entry of each argument, and its default value
// from the word at defaultStart when there are defaults (defaultStart 0:
// none) and the argument's flags say it has one.
void TypeInformation::readParameters(std::vector<TlbElemDesc>* params, Member* member, uint32_t paramStart,
                                     uint32_t defaultStart) const {
    TypeLibrary* lib = m_library;
    for (uint32_t j = 0; j < params->size(); ++j) {
        // Presetting the name to all ones makes an unreadable entry an unnamed parameter.
        uint32_t type = 0, name = 0xFFFFFFFFu, pflags = 0, value = 0;
        lib->fileDword(paramStart + j * TypeLibraryLocal::kParamInfoSize, &type);
        lib->fileDword(paramStart + j * TypeLibraryLocal::kParamInfoSize + 4, &name);
        lib->fileDword(paramStart + j * TypeLibraryLocal::kParamInfoSize + 8, &pflags);
        TlbElemDesc& param = (*params)[j];
        param.tdesc = lib->decodeType(static_cast<int32_t>(type), 0);
        param.paramdesc.wParamFlags = static_cast<uint16_t>(pflags);
        // Missing names are stored too, which keeps entry j of paramNames belonging to parameter
        // j.
        member->paramNames.push_back(static_cast<int32_t>(name));
        TlbParamDescEx ex;
        // The parameter's flag decides whether its word is a default value. If the value cannot be
        // decoded, no default is attached and the parameter stays.
        if (defaultStart && (pflags & kParamFlagHasDefault) && lib->fileDword(defaultStart + 4 * j, &value) &&
            lib->decodeValue(static_cast<int32_t>(value), &ex.varDefaultValue)) {
            // Stored in the library, because the description points to it; the address must stay
            // valid as more defaults are added.
            lib->m_paramDescs.push_back(ex);
            param.paramdesc.pparamdescex = &lib->m_paramDescs.back();
        }
    }
}

// A variable record: size, type, flags, kind and description size, then
// the instance offset or the constant's value.
void TypeInformation::readVariable(const Member& member, uint32_t recordEnd) const {
    TypeLibrary* lib = m_library;
    uint32_t info = 0, dataType = 0, flags = 0, kind = 0, value = 0;
    const uint32_t at = member.offset;
    if (!lib->fileDword(at, &info)) return;
    const uint32_t size = info & 0xFFFF;
    // The same test as for functions: a record too short or reaching into the tables drops the
    // variable.
    if (size < TypeLibraryLocal::kVarFixedSize || uint64_t(at) + size > recordEnd) return;
    lib->fileDword(at + 4, &dataType);
    lib->fileDword(at + 8, &flags);
    lib->fileDword(at + 12, &kind);
    lib->fileDword(at + 16, &value);
    TlbVarDesc desc;
    desc.memid = member.memid;
    // The kind is the low half of the dword; the high half is the description size, which is not
    // needed.
    desc.varkind = static_cast<int32_t>(kind & 0xFFFF);
    desc.wVarFlags = static_cast<uint16_t>(flags);
    desc.elemdescVar.tdesc = lib->decodeType(static_cast<int32_t>(dataType), 0);
    // The last word has two meanings: an encoded value for a constant, the offset within the
    // instance for other kinds.
    if (desc.varkind == TypeLibraryLocal::varConst) {
        TlbVariant constant;
        // A constant whose value cannot be decoded is still listed, without lpvarValue being set
        // here.
        if (lib->decodeValue(static_cast<int32_t>(value), &constant)) {
            lib->m_values.push_back(constant);
            desc.lpvarValue = &lib->m_values.back();
        }
    } else {
        desc.oInst = value;
    }
    // Added as a pair like the functions, so a variable and its member have the same position.
    m_vars.push_back(desc);
    m_varMembers.push_back(member);
}
