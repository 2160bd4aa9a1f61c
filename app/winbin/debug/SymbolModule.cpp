/*
 * Joins an image and its program database into one list of symbols and answers questions about
 * types, source lines and locals. loadImage comes first, since loadDatabase takes section
 * addresses and the GUID to match from it; buildSymbols then flattens both into m_symbols. Type
 * queries take an id from one of three ranges: below 0x1000 a simple type, then a record of the
 * type table, and from kSyntheticBase up an entry of m_synthetic, made for members, arguments and
 * typedefs that have no record of their own. Record ids pass through resolve, and definitions,
 * children, typedefs and line tables are built on first use and kept.
 */
#include "winbin/debug/SymbolModule.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace pdb {

namespace {

// Basic-type codes of the interface.
enum BasicType : uint32_t {
    btNoType = 0, btVoid = 1, btChar = 2, btWChar = 3, btInt = 6, btUInt = 7, btFloat = 8, btBool = 10,
    btLong = 13, btULong = 14, btHresult = 31, btChar16 = 32, btChar32 = 33, btChar8 = 34,
};

// kind is the low byte of a simple type index and size is in bytes. Several kinds share a basic
// type and differ in size alone, so a basic type needs its length to be complete.
struct SimpleType {
    uint8_t kind;
    uint32_t basicType;
    uint32_t size;
};

const SimpleType kSimpleTypes[] = {
    {0x03, btVoid, 0},   {0x08, btHresult, 4}, {0x10, btChar, 1},   {0x20, btUInt, 1},   {0x70, btChar, 1},
    {0x71, btWChar, 2},  {0x7A, btChar16, 2},  {0x7B, btChar32, 4}, {0x7C, btChar8, 1},  {0x68, btInt, 1},
    {0x69, btUInt, 1},   {0x11, btInt, 2},     {0x21, btUInt, 2},   {0x72, btInt, 2},    {0x73, btUInt, 2},
    {0x12, btLong, 4},   {0x22, btULong, 4},   {0x74, btInt, 4},    {0x75, btUInt, 4},   {0x13, btInt, 8},
    {0x23, btUInt, 8},   {0x76, btInt, 8},     {0x77, btUInt, 8},   {0x14, btInt, 16},   {0x24, btUInt, 16},
    {0x78, btInt, 16},   {0x79, btUInt, 16},   {0x46, btFloat, 2},  {0x40, btFloat, 4},  {0x41, btFloat, 8},
    {0x42, btFloat, 10}, {0x43, btFloat, 16},  {0x30, btBool, 1},   {0x31, btBool, 2},   {0x32, btBool, 4},
    {0x33, btBool, 8},
};

// Pointer sizes by the mode of a simple type index (bits 8-10).
const uint32_t kSimplePointerSizes[8] = {0, 2, 4, 4, 4, 6, 8, 16};

// Compares the low byte alone, so a pointer index such as 0x0474 finds the entry of its target,
// 0x74. Callers that want the type itself test simpleMode first.
const SimpleType* findSimple(uint32_t index) {
    for (const SimpleType& type : kSimpleTypes)
        if (type.kind == (index & 0xFF)) return &type;
    return nullptr;
}

// Zero means the type itself, another value a pointer to it: 0x0074 gives 0 and 0x0474 gives 4, a
// 4-byte pointer by kSimplePointerSizes.
uint32_t simpleMode(uint32_t index) { return index >> 8 & 7; }

// Enumerations are left out because their records are laid out differently; callers test LF_ENUM
// beside this.
bool isUdt(uint16_t kind) {
    return kind == LF_CLASS || kind == LF_STRUCTURE || kind == LF_UNION || kind == LF_INTERFACE;
}

// Skips the LF_PAD bytes (0xF0-0xFF) that align the next field.
void skipPadding(ByteReader& reader) {
    // Field kinds are stored low byte first and those read here have low bytes far below 0xF0, so
    // a real field is not mistaken for padding. The failing peek at the end of the record ends the
    // loop.
    uint8_t byte = 0;
    while (reader.peekU8(reader.offset(), &byte) && byte >= 0xF0) reader.skip(1);
}

std::string normalisePath(const std::string& path) {
    std::string out(path);
    for (char& c : out) c = c == '\\' ? '/' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

bool readFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Bounds the steps resolve takes through a chain of types, beside its check for repeated ids.
constexpr int kMaxHops = 64;

}  // namespace

// Strips the C decorations of 32-bit Windows: _foo@8 and @foo@8 both become foo. C++ names, which
// start with a question mark, come back whole, and so does a name of which nothing would be left,
// such as a lone underscore.
std::string undecorateName(const std::string& name) {
    if (name.empty() || name[0] == '?') return name;
    std::string out = name;
    if (out[0] == '_' || out[0] == '@') out.erase(0, 1);
    size_t at = out.rfind('@');
    // The last @ is cut only when digits alone follow it up to the end and something stands before
    // it, so a@b keeps its tail.
    if (at != std::string::npos && at > 0 && at + 1 < out.size() &&
        out.find_first_not_of("0123456789", at + 1) == std::string::npos)
        out.erase(at);
    return out.empty() ? name : out;
}

// ---------------------------------------------------------------------------
// Loading

bool SymbolModule::loadImage(std::vector<uint8_t> bytes, const std::string& path) {
    // Bytes and path are replaced before parsing, so after a false result they are the new ones
    // while m_base and m_size are still the old.
    m_image = std::move(bytes);
    m_imagePath = path;
    if (!m_pe.read(m_image.data(), m_image.size())) return false;
    m_base = m_pe.m_imageBase;
    m_size = m_pe.m_imageSize;
    return true;
}

// Looks beside the image first, then at the path the linker recorded. A candidate that cannot be
// read, does not parse or has another GUID is passed over, and if both fail m_pdb is left as it
// was.
void SymbolModule::findDatabase() {
    if (!m_pe.m_hasCodeView || m_pe.m_pdbPath.empty()) return;
    std::string recorded = m_pe.m_pdbPath;
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole
    // string. For the image /bin/app.dll and the recorded C:\build\app.pdb the candidates are
    // /bin/app.pdb and C:/build/app.pdb.
    std::string name = recorded.substr(recorded.find_last_of("/\\") + 1);
    std::string folder = m_imagePath.substr(0, m_imagePath.find_last_of('/') + 1);
    std::replace(recorded.begin(), recorded.end(), '\\', '/');
    for (const std::string& candidate : {folder + name, recorded}) {
        std::vector<uint8_t> bytes;
        if (readFile(candidate, &bytes) && loadDatabase(bytes.data(), bytes.size(), candidate)) return;
    }
}

bool SymbolModule::loadDatabase(const uint8_t* data, size_t size, const std::string& path) {
    // The database is loaded into a local object and moved to m_pdb only after it parsed and
    // matched, so a failure leaves an earlier database in place.
    std::unique_ptr<PdbFile> file = std::make_unique<PdbFile>();
    std::string error;
    // Without section headers in the database, the image's serve.
    for (const ImageSection& section : m_pe.m_sections) file->m_fallbackSectionRvas.push_back(section.rva);
    if (!file->load(data, size, &error)) return false;
    // An image without a CodeView record has nothing to compare, so a database that loads is then
    // accepted.
    if (m_pe.m_hasCodeView && !std::equal(std::begin(m_pe.m_guid), std::end(m_pe.m_guid), file->m_guid)) return false;
    m_pdb = std::move(file);
    m_pdbPath = path;
    return true;
}

// Private symbols must go in first: addPublicSymbols compares the public names with what m_symbols
// holds at that point.
void SymbolModule::buildSymbols() {
    m_symbols.clear();
    if (m_pdb) addPrivateSymbols();
    addPublicSymbols();
}

void SymbolModule::addPrivateSymbols() {
    for (const Procedure& procedure : m_pdb->m_procedures) {
        ModuleSymbol symbol;
        symbol.name = procedure.name;
        symbol.tag = tagFunction;
        symbol.flags = flagFunction;
        symbol.rva = procedure.rva;
        symbol.size = procedure.size;
        symbol.typeIndex = procedure.typeIndex;
        // The scope tells external linkage from static: a global procedure belongs to the whole
        // image, another to its compiland.
        symbol.scope = procedure.global ? tagExe : tagCompiland;
        m_symbols.push_back(std::move(symbol));
    }
    for (const DataSymbol& data : m_pdb->m_data) {
        ModuleSymbol symbol;
        uint64_t length = 0;
        symbol.name = data.name;
        symbol.tag = tagData;
        symbol.flags = data.threadLocal ? uint32_t(flagTlsRel) : 0u;
        symbol.rva = data.rva;
        // Data records carry no size, so it is measured from the type; 0 stands for a type that
        // cannot be measured.
        symbol.size = getLength(data.typeIndex, &length) ? static_cast<uint32_t>(length) : 0;
        symbol.typeIndex = data.typeIndex;
        symbol.scope = data.global ? tagExe : tagCompiland;
        m_symbols.push_back(std::move(symbol));
    }
}

// A public symbol that only repeats a private one is left out, unless the
// image exports it: the exports are listed as public symbols flagged as
// such. Exports that no public symbol names are added the same way, which
// is all there is for an image without a database.
void SymbolModule::addPublicSymbols() {
    std::unordered_set<std::string> privateKeys;
    // Name and address together form the key, as in foo@4096 for foo at 0x1000. Statics of the
    // same name at different addresses thus stay distinct.
    for (const ModuleSymbol& symbol : m_symbols) privateKeys.insert(symbol.name + '@' + std::to_string(symbol.rva));
    std::unordered_map<uint32_t, const ImageExport*> exports;
    // emplace keeps the first export when several share an address. The pointers lead into
    // m_pe.m_exports, which must not change while this map is in use.
    for (const ImageExport& e : m_pe.m_exports) exports.emplace(e.rva, &e);
    std::unordered_set<uint32_t> exportedSeen;
    if (m_pdb) {
        for (const PublicSymbol& pub : m_pdb->m_publics) {
            ModuleSymbol symbol;
            symbol.name = undecorateName(pub.name);
            symbol.rva = pub.rva;
            auto exported = exports.find(pub.rva);
            bool isExport = exported != exports.end();
            // The undecorated name is compared, so the public _foo@8 is dropped beside a private
            // foo at the same address. A decorated C++ name stays whole and matches only a private
            // symbol spelled alike.
            if (!isExport && privateKeys.count(symbol.name + '@' + std::to_string(pub.rva))) continue;
            symbol.tag = tagPublicSymbol;
            // Either of the bits for code and function marks the symbol as a function.
            symbol.flags = (pub.flags & 3 ? uint32_t(flagFunction) : 0u) | (isExport ? uint32_t(flagExport) : 0u);
            if (isExport) exportedSeen.insert(pub.rva);
            m_symbols.push_back(std::move(symbol));
        }
    }
    for (const ImageExport& e : m_pe.m_exports) {
        // Exports are matched by address, not name, so a second export name at an address that a
        // public symbol already covers is not added.
        if (exportedSeen.count(e.rva)) continue;
        ModuleSymbol symbol;
        symbol.name = e.name.empty() ? "Ordinal" + std::to_string(e.ordinal) : undecorateName(e.name);
        symbol.tag = tagPublicSymbol;
        symbol.flags = flagExport | (e.forwarder ? uint32_t(flagForwarder) : 0u);
        symbol.rva = e.rva;
        m_symbols.push_back(std::move(symbol));
    }
}

// ---------------------------------------------------------------------------
// Type graph

void SymbolModule::indexDefinitions() {
    // Runs once per module. Without a database the flag stays unset, so the index can still be
    // built after one is loaded.
    if (m_definitionsIndexed || !m_pdb) return;
    m_definitionsIndexed = true;
    for (uint32_t index = m_pdb->m_types.begin(); index < m_pdb->m_types.end(); ++index) {
        uint16_t kind = 0;
        ByteReader body;
        uint32_t fieldList = 0;
        uint64_t size = 0;
        bool forward = true;
        std::string name, unique;
        if (!m_pdb->m_types.getRecord(index, &kind, &body) || !udtInfo(kind, body, &fieldList, &size, &name, &forward, &unique) ||
            forward)
            continue;
        // The key joins the decimal record kind and the unique name, or the plain name where there
        // is none: a structure Foo without a unique name is 5381:Foo. The kind keeps a class and
        // an enumeration of one name apart, and the first definition wins over later duplicates.
        m_definitions.emplace(std::to_string(kind) + ':' + (unique.empty() ? name : unique), index);
    }
}

// Structures, classes, unions: count, properties, field list, [derived,
// vshape,] size, name, unique name. Enumerations: count, properties,
// underlying type, field list, name, unique name (size: the underlying
// type's).
bool SymbolModule::udtInfo(uint16_t kind, ByteReader body, uint32_t* fieldList, uint64_t* size, std::string* name,
                           bool* forward, std::string* uniqueName) {
    // The reader is passed by value, so the caller's own stays at the start of the body. The
    // outputs count only when the result is true, since a broken record may have filled some of
    // them.
    uint16_t count = 0, properties = 0;
    uint32_t derived = 0, shape = 0, underlying = 0;
    if (!isUdt(kind) && kind != LF_ENUM) return false;
    if (!body.readU16(&count) || !body.readU16(&properties)) return false;
    if (kind == LF_ENUM) {
        if (!body.readU32(&underlying) || !body.readU32(fieldList)) return false;
        *size = underlying;  // the caller measures the underlying type
    } else {
        if (!body.readU32(fieldList)) return false;
        // Unions have neither a derivation list nor a table shape; reading these two for a union
        // would take its size and name for them.
        if (kind != LF_UNION && (!body.readU32(&derived) || !body.readU32(&shape))) return false;
        if (!readNumeric(body, size)) return false;
    }
    if (!readCString(body, name)) return false;
    *forward = properties & 0x80;
    uniqueName->clear();
    // Bit 0x200 announces a unique name after the plain one. A failure to read it does not reject
    // the record, as the rest is complete.
    if (properties & 0x200) readCString(body, uniqueName);
    return true;
}

// Gives back the index it was given when the record is already a definition, is no such type, or
// has no definition in this database. resolve takes that as the sign to stop.
uint32_t SymbolModule::findDefinition(uint32_t index, uint16_t kind, ByteReader body) {
    uint32_t fieldList = 0;
    uint64_t size = 0;
    bool forward = false;
    std::string name, unique;
    if (!udtInfo(kind, body, &fieldList, &size, &name, &forward, &unique) || !forward) return index;
    indexDefinitions();
    auto found = m_definitions.find(std::to_string(kind) + ':' + (unique.empty() ? name : unique));
    return found == m_definitions.end() ? index : found->second;
}

// Follows modifiers, bit fields and forward references to the type that
// answers; a simple type answers with kind 0.
bool SymbolModule::resolve(uint32_t id, uint32_t* index, uint16_t* kind, ByteReader* body) {
    // Without a database only simple types can be answered; this also guards the use of m_pdb
    // below.
    if (!m_pdb && id >= 0x1000) return false;
    std::unordered_set<uint32_t> visited;
    // Two records that refer to each other would loop for ever; inserting an id a second time ends
    // the walk, and the result is false.
    for (int hop = 0; hop < kMaxHops && visited.insert(id).second; ++hop) {
        *index = id;
        if (id < 0x1000) return *kind = 0, true;
        if (!m_pdb->m_types.getRecord(id, kind, body)) return false;
        uint32_t next = 0;
        // Both kinds start with the type they wrap. A modifier over 0x74 thus ends with index 0x74
        // and kind 0, and the modifier's own attributes are not reported.
        if (*kind == LF_MODIFIER || *kind == LF_BITFIELD) {
            if (!body->readU32(&next)) return false;
        } else if (isUdt(*kind) || *kind == LF_ENUM) {
            // findDefinition works on a copy of the reader, so the body handed to the caller still
            // stands at its start.
            next = findDefinition(id, *kind, *body);
            if (next == id) return true;
        } else {
            return true;
        }
        id = next;
    }
    return false;
}

bool SymbolModule::getTag(uint32_t id, uint32_t* tag) {
    if (id >= kSyntheticBase) {
        if (id - kSyntheticBase >= m_synthetic.size()) return false;
        return *tag = m_synthetic[id - kSyntheticBase].tag, true;
    }
    uint32_t index = 0;
    uint16_t kind = 0;
    ByteReader body;
    if (!resolve(id, &index, &kind, &body)) return false;
    if (kind == 0) {
        // A simple index with a mode is a pointer, so this test comes before the table search,
        // which would report its target.
        if (simpleMode(index)) return *tag = tagPointerType, true;
        return findSimple(index) ? (*tag = tagBaseType, true) : false;
    }
    switch (kind) {
        case LF_POINTER: *tag = tagPointerType; return true;
        case LF_PROCEDURE:
        case LF_MFUNCTION: *tag = tagFunctionType; return true;
        case LF_ENUM: *tag = tagEnum; return true;
        case LF_ARRAY: *tag = tagArrayType; return true;
        case LF_VTSHAPE: *tag = tagVTableShape; return true;
        // Records that are only parts of other types, such as field lists and argument lists, have
        // no tag.
        default: return isUdt(kind) ? (*tag = tagUDT, true) : false;
    }
}

bool SymbolModule::getName(uint32_t id, std::string* name) {
    if (id >= kSyntheticBase) {
        if (id - kSyntheticBase >= m_synthetic.size() || m_synthetic[id - kSyntheticBase].name.empty()) return false;
        return *name = m_synthetic[id - kSyntheticBase].name, true;
    }
    uint32_t index = 0, fieldList = 0;
    uint16_t kind = 0;
    uint64_t size = 0;
    bool forward = false;
    std::string unique;
    ByteReader body;
    // udtInfo accepts structures, classes, unions, interfaces and enumerations, so simple types,
    // pointers, arrays and functions have no name here.
    return resolve(id, &index, &kind, &body) && udtInfo(kind, body, &fieldList, &size, name, &forward, &unique);
}

bool SymbolModule::getLength(uint32_t id, uint64_t* length) {
    if (id >= kSyntheticBase) {
        if (id - kSyntheticBase >= m_synthetic.size()) return false;
        uint32_t typeId = m_synthetic[id - kSyntheticBase].typeId;
        // A synthetic symbol is as long as its type. Refusing a synthetic typeId keeps the
        // recursion from going round among synthetic symbols.
        return typeId && typeId < kSyntheticBase && getLength(typeId, length);
    }
    uint32_t index = 0, attributes = 0, referent = 0, element = 0, indexType = 0, fieldList = 0;
    uint16_t kind = 0;
    ByteReader body;
    if (!resolve(id, &index, &kind, &body)) return false;
    if (kind == 0) {
        if (simpleMode(index)) return *length = kSimplePointerSizes[simpleMode(index)], true;
        const SimpleType* simple = findSimple(index);
        return simple ? (*length = simple->size, true) : false;
    }
    if (kind == LF_POINTER) {
        if (!body.readU32(&referent) || !body.readU32(&attributes)) return false;
        // Bits 13 to 18 hold the pointer's size: 0x1000C gives 8. Records that leave it zero count
        // as 4-byte pointers.
        uint32_t size = attributes >> 13 & 0x3F;
        return *length = size ? size : 4, true;
    }
    if (kind == LF_ARRAY)
        return body.readU32(&element) && body.readU32(&indexType) && readNumeric(body, length);
    std::string name, unique;
    bool forward = false;
    uint64_t size = 0;
    if (!udtInfo(kind, body, &fieldList, &size, &name, &forward, &unique)) return false;
    // For an enumeration udtInfo leaves the underlying type index in size. Only a simple type is
    // accepted there, so the recursion ends after one step: 0x74 gives 4 bytes.
    if (kind == LF_ENUM) return size != id && size < 0x1000 && getLength(static_cast<uint32_t>(size), length);
    return *length = size, true;
}

bool SymbolModule::getTypeId(uint32_t id, uint32_t* typeId) {
    if (id >= kSyntheticBase) {
        if (id - kSyntheticBase >= m_synthetic.size() || !m_synthetic[id - kSyntheticBase].typeId) return false;
        return *typeId = m_synthetic[id - kSyntheticBase].typeId, true;
    }
    uint32_t index = 0, skipped = 0;
    uint16_t kind = 0, count = 0, properties = 0;
    ByteReader body;
    if (!resolve(id, &index, &kind, &body)) return false;
    switch (kind) {
        // Removing the mode leaves the target: 0x0474 answers 0x74. A simple type without a mode
        // refers to nothing.
        case 0: return simpleMode(index) ? (*typeId = index & 0xFF, true) : false;
        case LF_POINTER:
        case LF_PROCEDURE:
        case LF_MFUNCTION:
        // These records all begin with the type asked for: the target, the return type or the
        // element type.
        case LF_ARRAY: return body.readU32(typeId);
        case LF_ENUM: return body.readU16(&count) && body.readU16(&properties) && body.readU32(typeId);
        default: return (void)skipped, false;
    }
}

bool SymbolModule::getBaseType(uint32_t id, uint32_t* baseType) {
    uint32_t index = 0;
    uint16_t kind = 0;
    ByteReader body;
    // A simple index with a mode is refused because it is a pointer. Modifiers are already gone,
    // so a const int answers as int.
    if (id >= kSyntheticBase || !resolve(id, &index, &kind, &body) || kind != 0 || simpleMode(index)) return false;
    const SimpleType* simple = findSimple(index);
    return simple ? (*baseType = simple->basicType, true) : false;
}

bool SymbolModule::getCallingConvention(uint32_t id, uint32_t* convention) {
    uint32_t index = 0;
    uint16_t kind = 0;
    uint8_t value = 0;
    ByteReader body;
    if (id >= kSyntheticBase || !resolve(id, &index, &kind, &body)) return false;
    // The convention follows the return type at 4 in a procedure record. In a member function the
    // class and the this type come in between, which moves it to 12.
    if (kind == LF_PROCEDURE ? !body.peekU8(4, &value) : kind == LF_MFUNCTION ? !body.peekU8(12, &value) : true)
        return false;
    return *convention = value, true;
}

bool SymbolModule::getOffset(uint32_t id, uint32_t* offset) {
    // Static members and virtual bases fail here: their fields are stored without hasOffset.
    if (id < kSyntheticBase || id - kSyntheticBase >= m_synthetic.size() || !m_synthetic[id - kSyntheticBase].hasOffset)
        return false;
    return *offset = m_synthetic[id - kSyntheticBase].offset, true;
}

bool SymbolModule::getValue(uint32_t id, int64_t* value) {
    // Values belong to enumerators alone; an enumerator of value 0 still succeeds because hasValue
    // is tested and not the number.
    if (id < kSyntheticBase || id - kSyntheticBase >= m_synthetic.size() || !m_synthetic[id - kSyntheticBase].hasValue)
        return false;
    return *value = m_synthetic[id - kSyntheticBase].value, true;
}

bool SymbolModule::getBitPosition(uint32_t id, uint32_t* position) {
    if (id < kSyntheticBase || id - kSyntheticBase >= m_synthetic.size() ||
        !m_synthetic[id - kSyntheticBase].hasBitPosition)
        return false;
    return *position = m_synthetic[id - kSyntheticBase].bitPosition, true;
}

// Means parameters for a function type and elements for an array. The parameter count lies at 6
// or, after the two extra types of a member function, at 14.
bool SymbolModule::getCount(uint32_t id, uint32_t* count) {
    uint32_t index = 0, element = 0;
    uint16_t kind = 0, params = 0;
    uint64_t length = 0, elementLength = 0;
    ByteReader body;
    if (id >= kSyntheticBase || !resolve(id, &index, &kind, &body)) return false;
    if (kind == LF_PROCEDURE) return body.peekU16(6, &params) && (*count = params, true);
    if (kind == LF_MFUNCTION) return body.peekU16(14, &params) && (*count = params, true);
    if (kind != LF_ARRAY || !body.readU32(&element) || !getLength(id, &length)) return false;
    // Array records store total bytes, so 40 bytes of a 4-byte element give 10. An element of
    // unknown or zero length would lead to a division by zero and answers 0.
    if (!getLength(element, &elementLength) || elementLength == 0) return *count = 0, true;
    return *count = static_cast<uint32_t>(length / elementLength), true;
}

// An id is the position in m_synthetic plus kSyntheticBase. Entries must therefore not be removed
// or reordered while ids are in use.
uint32_t SymbolModule::addSynthetic(SyntheticSymbol symbol) {
    m_synthetic.push_back(std::move(symbol));
    return kSyntheticBase + static_cast<uint32_t>(m_synthetic.size() - 1);
}

bool SymbolModule::getChildren(uint32_t id, const std::vector<uint32_t>** children) {
    // The cache keeps ids stable: building a list again would add new synthetic symbols for the
    // same members. It is keyed by the id asked for, so a modifier and the type under it get
    // separate lists.
    auto found = m_children.find(id);
    if (found != m_children.end()) return *children = &found->second, true;
    std::vector<uint32_t> list;
    uint32_t index = 0;
    uint16_t kind = 0;
    ByteReader body;
    if (id < kSyntheticBase) {
        if (!resolve(id, &index, &kind, &body)) return false;
        buildChildren(index, kind, body, &list);
    } else if (id - kSyntheticBase >= m_synthetic.size()) {
        // A valid synthetic id is not expanded and falls through to an empty list with a true
        // result.
        return false;
    }
    *children = &(m_children[id] = std::move(list));
    return true;
}

void SymbolModule::buildChildren(uint32_t, uint16_t kind, ByteReader body, std::vector<uint32_t>* out) {
    uint32_t fieldList = 0, argList = 0;
    uint64_t size = 0;
    bool forward = false;
    std::string name, unique;
    // The argument list follows the parameter count, at 8 for a procedure and at 16 for a member
    // function. Kinds without children leave the list empty.
    if (kind == LF_PROCEDURE && body.peekU32(8, &argList)) addArguments(argList, out);
    else if (kind == LF_MFUNCTION && body.peekU32(16, &argList)) addArguments(argList, out);
    else if (udtInfo(kind, body, &fieldList, &size, &name, &forward, &unique)) addFieldList(fieldList, kind == LF_ENUM, out);
}

void SymbolModule::addArguments(uint32_t argList, std::vector<uint32_t>* out) {
    uint16_t kind = 0;
    uint32_t count = 0;
    ByteReader body;
    if (!m_pdb->m_types.getRecord(argList, &kind, &body) || kind != LF_ARGLIST || !body.readU32(&count)) return;
    // The count comes from the record and is not used to reserve memory; a list shorter than it
    // claims keeps the arguments read so far, in order.
    for (uint32_t i = 0; i < count; ++i) {
        SyntheticSymbol argument;
        argument.tag = tagFunctionArgType;
        if (!body.readU32(&argument.typeId)) return;
        out->push_back(addSynthetic(std::move(argument)));
    }
}

// A field list may continue in another through LF_INDEX; the visited set
// ends a chain that comes back on itself.
void SymbolModule::addFieldList(uint32_t fieldList, bool enumeration, std::vector<uint32_t>* out) {
    std::unordered_set<uint32_t> visited;
    while (visited.insert(fieldList).second) {
        uint16_t kind = 0;
        ByteReader body;
        if (!m_pdb->m_types.getRecord(fieldList, &kind, &body) || kind != LF_FIELDLIST) return;
        uint32_t next = 0;
        while (body.remaining() >= 2) {
            uint16_t member = 0;
            body.readU16(&member);
            // LF_INDEX closes this record and names the next. next is zero at the start of every
            // round, so a record without LF_INDEX ends the chain.
            if (member == LF_INDEX) {
                uint16_t pad = 0;
                if (!body.readU16(&pad) || !body.readU32(&next)) return;
                break;
            }
            // Fields carry no length of their own, so after one that cannot be read the start of
            // the next is unknown. The fields before it are kept.
            if (!addField(member, body, enumeration, out)) return;
            skipPadding(body);
        }
        if (!next) return;
        fieldList = next;
    }
}

namespace {

// Members, static members and enumerators: attributes (u16), then type
// (u32) unless an enumerator, then offset or value (numeric) unless a
// static member, then the name.
bool readDataField(uint16_t kind, ByteReader& reader, SyntheticSymbol* field) {
    // The reader must end exactly behind the name, where addFieldList looks for padding and the
    // next field. Flags are set by kind: a member gets an offset, an enumerator a value, a static
    // member neither.
    uint16_t attributes = 0;
    uint64_t number = 0;
    if (!reader.readU16(&attributes)) return false;
    if (kind != LF_ENUMERATE && !reader.readU32(&field->typeId)) return false;
    if (kind != LF_STMEMBER && !readNumeric(reader, &number)) return false;
    if (!readCString(reader, &field->name)) return false;
    field->tag = tagData;
    if (kind == LF_MEMBER) field->hasOffset = true, field->offset = static_cast<uint32_t>(number);
    if (kind == LF_ENUMERATE) field->hasValue = true, field->value = static_cast<int64_t>(number);
    return true;
}

// Base classes, single methods, nested types and the virtual table pointer.
bool readOtherField(uint16_t kind, ByteReader& reader, SyntheticSymbol* field) {
    uint16_t attributes = 0;
    uint32_t skipped = 0;
    uint64_t number = 0, ignored = 0;
    // The kinds accepted below share this start, two bytes and a type; for nested types and the
    // table pointer the two bytes carry nothing used here.
    if (!reader.readU16(&attributes) || !reader.readU32(&field->typeId)) return false;
    switch (kind) {
        case LF_BCLASS:
            if (!readNumeric(reader, &number)) return false;
            field->tag = tagBaseClass, field->hasOffset = true, field->offset = static_cast<uint32_t>(number);
            return true;
        case LF_VBCLASS:
        case LF_IVBCLASS:
            field->tag = tagBaseClass;
            // A virtual base has no fixed offset, so its three further values are read just to
            // move the reader past the field.
            return reader.readU32(&skipped) && readNumeric(reader, &number) && readNumeric(reader, &ignored);
        case LF_ONEMETHOD: {
            // An introducing virtual method carries its table offset.
            uint32_t property = attributes >> 2 & 7;
            // Bits 2 to 4 of the attributes tell the sort of method; 4 is an introducing virtual
            // and 6 a pure one. Attributes 0x13 give 4. Without this skip the table offset would
            // be read as the name.
            if ((property == 4 || property == 6) && !reader.readU32(&skipped)) return false;
            field->tag = tagFunction;
            return readCString(reader, &field->name);
        }
        case LF_NESTTYPE:
            field->tag = tagTypedef;
            return readCString(reader, &field->name);
        case LF_VFUNCTAB:
            field->tag = tagVTable;
            return true;
        default:
            return false;  // a kind we do not know: its length is unknown too
    }
}

}  // namespace

bool SymbolModule::addField(uint16_t kind, ByteReader& reader, bool enumeration, std::vector<uint32_t>* out) {
    SyntheticSymbol field;
    // Overloads share one field that points at a method list; addMethods adds one child for each
    // of them. A list that cannot be read costs these children only, as the field itself was read
    // whole.
    if (kind == LF_METHOD) {
        uint16_t count = 0;
        uint32_t list = 0;
        std::string name;
        if (!reader.readU16(&count) || !reader.readU32(&list) || !readCString(reader, &name)) return false;
        addMethods(list, name, out);
        return true;
    }
    bool data = kind == LF_MEMBER || kind == LF_STMEMBER || kind == LF_ENUMERATE;
    if (!(data ? readDataField(kind, reader, &field) : readOtherField(kind, reader, &field))) return false;
    // Enumerators have no type to look through.
    if (!enumeration) seeThroughBitField(&field);
    out->push_back(addSynthetic(std::move(field)));
    return true;
}

// A bit field's member answers its underlying type and bit position.
void SymbolModule::seeThroughBitField(SyntheticSymbol* field) const {
    uint16_t kind = 0;
    uint32_t underlying = 0;
    uint8_t bits = 0, position = 0;
    ByteReader body;
    if (field->typeId < 0x1000 || !m_pdb->m_types.getRecord(field->typeId, &kind, &body) || kind != LF_BITFIELD ||
        !body.readU32(&underlying) || !body.readU8(&bits) || !body.readU8(&position))
        return;
    // With underlying type 0x75 and position 5, the member then reports 0x75 and bit position 5.
    // getLength accordingly answers the 4 bytes of the underlying type and not the width in bits.
    field->typeId = underlying;
    field->hasBitPosition = true;
    field->bitPosition = position;
}

// A method list: attributes (u16), padding (u16), type (u32), and a table
// offset (u32) for an introducing virtual method.
void SymbolModule::addMethods(uint32_t list, const std::string& name, std::vector<uint32_t>* out) {
    uint16_t kind = 0;
    ByteReader body;
    if (!m_pdb->m_types.getRecord(list, &kind, &body) || kind != LF_METHODLIST) return;
    // The eight bytes checked here are the fixed part of an entry, so the three reads below cannot
    // run out; only the table offset needs its own check.
    while (body.remaining() >= 8) {
        uint16_t attributes = 0, pad = 0;
        uint32_t skipped = 0;
        SyntheticSymbol method;
        body.readU16(&attributes), body.readU16(&pad), body.readU32(&method.typeId);
        uint32_t property = attributes >> 2 & 7;
        if ((property == 4 || property == 6) && !body.readU32(&skipped)) return;
        method.tag = tagFunction;
        method.name = name;
        out->push_back(addSynthetic(std::move(method)));
    }
}

// Gives the complete type definitions in index order, followed by the typedefs. Forward references
// are left out, so a type that is only declared does not appear among the records.
std::vector<uint32_t> SymbolModule::getNamedTypes() {
    std::vector<uint32_t> result;
    if (!m_pdb) return result;
    std::unordered_map<uint32_t, std::string> names;
    for (uint32_t index = m_pdb->m_types.begin(); index < m_pdb->m_types.end(); ++index) {
        uint16_t kind = 0;
        ByteReader body;
        uint32_t fieldList = 0;
        uint64_t size = 0;
        bool forward = true;
        std::string name, unique;
        if (m_pdb->m_types.getRecord(index, &kind, &body) &&
            udtInfo(kind, body, &fieldList, &size, &name, &forward, &unique) && !forward) {
            result.push_back(index);
            names.emplace(index, name);
        }
    }
    // The typedefs are kept because a second pass would give the same names new synthetic ids.
    if (m_typedefs.empty()) {
        for (const UdtName& udt : m_pdb->m_udts) {
            uint32_t target = udt.typeIndex, index = 0;
            uint16_t kind = 0;
            ByteReader body;
            // A name record that merely repeats the type's own name is no typedef. The comparison
            // uses the resolved index, so a record that points at a forward reference is
            // recognised too. One whose type cannot be resolved stays as a typedef.
            if (resolve(target, &index, &kind, &body) && names.count(index) && names[index] == udt.name) continue;
            SyntheticSymbol alias;
            alias.tag = tagTypedef;
            alias.name = udt.name;
            alias.typeId = target;
            m_typedefs.push_back(addSynthetic(std::move(alias)));
        }
    }
    result.insert(result.end(), m_typedefs.begin(), m_typedefs.end());
    return result;
}

// ---------------------------------------------------------------------------
// Lines

bool SymbolModule::findLine(uint32_t rva, uint32_t* file, uint32_t* line, uint32_t* lineRva) const {
    if (!m_pdb) return false;
    auto search = [&](const Module& module) {
        for (const LineBlock& block : module.lineBlocks) {
            // end is the first address after the code, so it belongs to the next block.
            if (rva < block.start || rva >= block.end) continue;
            const LineEntry* best = nullptr;
            for (const LineEntry& entry : block.lines)
                if (entry.rva <= rva && (!best || entry.rva >= best->rva)) best = &entry;
            // An address before the first entry of its block has no line there; later blocks are
            // still tried.
            if (!best) continue;
            *file = block.file, *line = best->line, *lineRva = best->rva;
            return true;
        }
        return false;
    };
    // The module that owns the address is tried first to avoid a full search. The pass over the
    // modules after it covers addresses without a contribution, or with lines kept under another
    // module.
    int owner = m_pdb->findModule(rva);
    if (owner >= 0 && search(m_pdb->m_modules[owner])) return true;
    for (const Module& module : m_pdb->m_modules)
        if (search(module)) return true;
    return false;
}

std::vector<uint32_t> SymbolModule::matchFiles(const std::string& pattern) const {
    std::vector<uint32_t> result;
    if (!m_pdb) return result;
    std::string wanted = normalisePath(pattern);
    // A pattern without a folder is compared with file names alone: main.cpp finds
    // C:\src\main.cpp, whereas src/main.cpp does not, since a pattern with a folder must equal the
    // whole path.
    bool bare = wanted.find('/') == std::string::npos;
    for (uint32_t i = 0; i < m_pdb->m_files.size(); ++i) {
        std::string path = normalisePath(m_pdb->m_files[i]);
        if (bare) path = path.substr(path.find_last_of('/') + 1);
        if (path == wanted) result.push_back(i);
    }
    return result;
}

void SymbolModule::buildFileLines() {
    // Built once for the database. While there is none the flag stays unset, so a later call can
    // still build the tables.
    if (m_fileLinesBuilt || !m_pdb) return;
    m_fileLinesBuilt = true;
    // One list for each file, at the file's index in m_files; block.file below relies on that
    // size.
    m_byAddress.assign(m_pdb->m_files.size(), {});
    for (const Module& module : m_pdb->m_modules)
        for (const LineBlock& block : module.lineBlocks)
            for (const LineEntry& entry : block.lines) m_byAddress[block.file].push_back({entry.line, entry.rva});
    // Copied before sorting, so both tables hold the same entries and differ only in order.
    m_byNumber = m_byAddress;
    for (std::vector<FileLine>& lines : m_byAddress)
        std::stable_sort(lines.begin(), lines.end(), [](const FileLine& a, const FileLine& b) { return a.rva < b.rva; });
    for (std::vector<FileLine>& lines : m_byNumber)
        std::stable_sort(lines.begin(), lines.end(), [](const FileLine& a, const FileLine& b) {
            // Code for one line may lie in several places; the address as second key puts them in
            // ascending order.
            return a.line != b.line ? a.line < b.line : a.rva < b.rva;
        });
}

const std::vector<FileLine>& SymbolModule::getLinesByNumber(uint32_t file) {
    buildFileLines();
    static const std::vector<FileLine> s_none;
    // An unknown index, or a module without a database, gets a shared empty list, so the returned
    // reference is valid in those cases too.
    return file < m_byNumber.size() ? m_byNumber[file] : s_none;
}

const std::vector<FileLine>& SymbolModule::getLinesByAddress(uint32_t file) {
    buildFileLines();
    static const std::vector<FileLine> s_none;
    return file < m_byAddress.size() ? m_byAddress[file] : s_none;
}

// The results are indices into m_files, the same numbers that matchFiles gives and
// getLinesByNumber and getLinesByAddress take.
std::vector<uint32_t> SymbolModule::getSourceFiles() const {
    std::vector<uint32_t> result;
    if (m_pdb)
        for (uint32_t i = 0; i < m_pdb->m_files.size(); ++i) result.push_back(i);
    return result;
}

std::vector<LocalSymbol> SymbolModule::getLocals(uint32_t rva) const {
    // An address outside the known procedures, or a missing database, gives an empty list.
    const Procedure* procedure = m_pdb ? m_pdb->findProcedure(rva) : nullptr;
    return procedure ? m_pdb->getLocals(*procedure, rva) : std::vector<LocalSymbol>();
}

}  // namespace pdb
