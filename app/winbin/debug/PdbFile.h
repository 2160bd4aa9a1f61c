// A reader of program databases (PDB) as the linkers of 32-bit Windows
// images write them.
//
// Container (MSF 7.00): a 32-byte magic "Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0",
// then BlockSize, FreeBlockMap, NumBlocks, NumDirectoryBytes, Unknown and
// BlockMapAddr (all u32). The block at BlockMapAddr lists the blocks of the
// stream directory: NumStreams, the size of each stream (0xFFFFFFFF: none),
// then the block numbers of each stream in turn.
//
// Streams read here: 1 PDB info (version, signature, age, GUID, the named
// stream map that finds "/names"); 2 TPI (type records from TypeIndexBegin);
// 3 DBI (module list, section contributions, file info, the optional debug
// header with the stream of section headers, and the stream numbers of the
// symbol records); each module's symbol stream (CodeView records, then the
// C13 subsections: file checksums and lines); the global symbol records
// (publics, global data, references to procedures, UDT names).
//
// Every stream, record and index is bounded by its container: a stream is
// copied block by block after each block number was checked against the
// file, a record is read through a reader over its own bytes, and an index
// that leads outside what exists is dropped. A damaged database loads what
// can be read; one without the container's magic or directory does not load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/ByteReader.h"

namespace pdb {

// CodeView record kinds read here.
enum SymbolKind : uint16_t {
    S_END = 0x0006,
    S_BLOCK32 = 0x1103,
    S_REGISTER = 0x1106,
    S_UDT = 0x1108,
    S_BPREL32 = 0x110B,
    S_LDATA32 = 0x110C,
    S_GDATA32 = 0x110D,
    S_PUB32 = 0x110E,
    S_LPROC32 = 0x110F,
    S_GPROC32 = 0x1110,
    S_REGREL32 = 0x1111,
    S_LTHREAD32 = 0x1112,
    S_GTHREAD32 = 0x1113,
    S_LOCAL = 0x113E,
    S_DEFRANGE_REGISTER = 0x1141,
    S_DEFRANGE_FRAMEPOINTER_REL = 0x1142,
    S_DEFRANGE_SUBFIELD_REGISTER = 0x1143,
    S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE = 0x1144,
    S_DEFRANGE_REGISTER_REL = 0x1145,
    S_LPROC32_ID = 0x1146,
    S_GPROC32_ID = 0x1147,
    S_PROC_ID_END = 0x114F,
};

enum TypeKind : uint16_t {
    LF_VTSHAPE = 0x000A,
    LF_MODIFIER = 0x1001,
    LF_POINTER = 0x1002,
    LF_PROCEDURE = 0x1008,
    LF_MFUNCTION = 0x1009,
    LF_ARGLIST = 0x1201,
    LF_FIELDLIST = 0x1203,
    LF_BITFIELD = 0x1205,
    LF_METHODLIST = 0x1206,
    LF_BCLASS = 0x1400,
    LF_VBCLASS = 0x1401,
    LF_IVBCLASS = 0x1402,
    LF_INDEX = 0x1404,
    LF_VFUNCTAB = 0x1409,
    LF_ENUMERATE = 0x1502,
    LF_ARRAY = 0x1503,
    LF_CLASS = 0x1504,
    LF_STRUCTURE = 0x1505,
    LF_UNION = 0x1506,
    LF_ENUM = 0x1507,
    LF_MEMBER = 0x150D,
    LF_STMEMBER = 0x150E,
    LF_METHOD = 0x150F,
    LF_NESTTYPE = 0x1510,
    LF_ONEMETHOD = 0x1511,
    LF_INTERFACE = 0x1519,
};

// The blocks and streams of the container.
class MsfFile {
public:
    static constexpr size_t kMagicSize = 32;
    static const char kMagic[kMagicSize];

    // False, with the reason, when the bytes are not a readable container.
    bool open(const uint8_t* data, size_t size, std::string* error);
    uint32_t getStreamCount() const { return static_cast<uint32_t>(m_sizes.size()); }
    // A copy of the stream's bytes; an absent stream is empty. False when the
    // index is outside the directory.
    bool readStream(uint32_t index, std::vector<uint8_t>* out) const;
    static bool hasMagic(const uint8_t* data, size_t size);

private:
    bool readDirectory(const std::vector<uint8_t>& directory, std::string* error);
    bool copyBlocks(const std::vector<uint32_t>& blocks, uint32_t size, std::vector<uint8_t>* out) const;

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    uint32_t m_blockSize = 0;
    mutable size_t m_budget = 0;  // bytes the streams still read may copy
    std::vector<uint32_t> m_sizes;
    std::vector<std::vector<uint32_t>> m_blocks;
};

// The type records of the TPI stream, found by type index.
class TypeTable {
public:
    bool load(const std::vector<uint8_t>& stream);
    uint32_t begin() const { return m_begin; }
    uint32_t end() const { return m_begin + static_cast<uint32_t>(m_offsets.size()); }
    // The record's kind and a reader over its body (after the kind).
    bool getRecord(uint32_t index, uint16_t* kind, ByteReader* body) const;

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_offsets;  // of each record's length field
    uint32_t m_begin = 0x1000;
};

struct LineEntry {
    uint32_t rva;
    uint32_t line;
};

// The lines of one contiguous piece of code from one source file.
struct LineBlock {
    uint32_t file;   // index into PdbFile::m_files
    uint32_t start;  // RVA of the code
    uint32_t end;    // RVA after the code
    std::vector<LineEntry> lines;
};

struct Module {
    std::string name;
    std::string objectName;
    uint16_t stream = 0xFFFF;
    uint32_t symbolBytes = 0;
    uint32_t c11Bytes = 0;
    uint32_t c13Bytes = 0;
    std::vector<uint8_t> symbols;  // the module's stream
    std::vector<uint32_t> files;   // indices into PdbFile::m_files
    std::vector<LineBlock> lineBlocks;
};

struct Procedure {
    std::string name;
    uint32_t rva = 0;
    uint32_t size = 0;
    uint32_t typeIndex = 0;
    bool global = false;
    uint32_t module = 0;
    uint32_t recordOffset = 0;  // in the module's stream
};

struct DataSymbol {
    std::string name;
    uint32_t rva = 0;
    uint32_t typeIndex = 0;
    bool global = false;
    bool threadLocal = false;
};

struct PublicSymbol {
    std::string name;
    uint32_t rva = 0;
    uint32_t flags = 0;  // 1 code, 2 function
};

struct UdtName {
    std::string name;
    uint32_t typeIndex = 0;
};

// A local variable or parameter of a procedure's scope.
struct LocalSymbol {
    enum Storage { none, frameRelative, registerRelative, inRegister };
    std::string name;
    uint32_t typeIndex = 0;
    bool parameter = false;
    Storage storage = none;
    int32_t offset = 0;
    uint16_t reg = 0;
    bool inBlock = false;  // declared in a nested block
};

struct SectionContribution {
    uint32_t rva;
    uint32_t size;
    uint32_t module;
};

class PdbFile {
public:
    // Reads everything there is to read; false when the bytes are not a
    // container with a DBI stream.
    bool load(const uint8_t* data, size_t size, std::string* error);

    // Section number (from 1) and offset to relative address.
    bool toRva(uint16_t section, uint32_t offset, uint32_t* rva) const;
    // The module whose contribution holds the address, or -1.
    int findModule(uint32_t rva) const;
    // The locals and parameters of the scope at the address inside the
    // procedure: those of the procedure and of every block around it.
    std::vector<LocalSymbol> getLocals(const Procedure& procedure, uint32_t rva) const;
    // The procedure that holds the address, or null.
    const Procedure* findProcedure(uint32_t rva) const;

    uint32_t m_age = 0;
    uint32_t m_signature = 0;
    uint8_t m_guid[16] = {};
    uint16_t m_machine = 0;
    std::vector<uint32_t> m_sectionRvas;  // by section number - 1
    // The image's section addresses, for a database without section headers.
    std::vector<uint32_t> m_fallbackSectionRvas;
    std::vector<Module> m_modules;
    std::vector<std::string> m_files;     // unique paths, in order of discovery
    std::vector<Procedure> m_procedures;  // by address after load
    std::vector<DataSymbol> m_data;
    std::vector<PublicSymbol> m_publics;
    std::vector<UdtName> m_udts;
    std::vector<SectionContribution> m_contributions;
    TypeTable m_types;

private:
    bool readInfoStream(const MsfFile& msf, std::string* error);
    bool readDbiStream(const MsfFile& msf, std::string* error);
    void readModuleInfo(ByteReader reader);
    void readContributions(ByteReader reader);
    void readFileInfo(ByteReader reader);
    void readSectionHeaders(const MsfFile& msf, ByteReader optionalHeader);
    void readModule(const MsfFile& msf, uint32_t index);
    void readModuleSymbols(uint32_t index);
    void readC13(uint32_t index, ByteReader reader);
    void readLines(uint32_t index, ByteReader lines, ByteReader checksums);
    void readGlobals(const MsfFile& msf, uint16_t stream);
    void addProcedure(uint32_t module, uint16_t kind, uint32_t offset, ByteReader body);
    void addData(uint16_t kind, ByteReader body);
    uint32_t internFile(const std::string& path);
    std::string getName(uint32_t offset) const;

    std::vector<uint8_t> m_names;  // the /names string buffer
    std::unordered_map<std::string, uint32_t> m_fileIndex;
    std::unordered_set<std::string> m_dataKeys;  // name and address of each data symbol
    uint16_t m_symbolStream = 0xFFFF;
};

// Reads a zero-terminated string; false when no terminator is left.
bool readCString(ByteReader& reader, std::string* out);
// Reads a numeric leaf (a value below 0x8000, or a kind and its value).
bool readNumeric(ByteReader& reader, uint64_t* out);

}  // namespace pdb
