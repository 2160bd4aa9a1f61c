// The reader of Windows binaries: MS-DOS, NE and PE images, COFF object
// files, library archives and separate debug files become a tree of
// property nodes under an ObjectExe. For a PE image or an MS-DOS program it
// also builds the program model (ObjectFilePE) the disassembler works on.
//
// Reads are relative to the current origin: the pointer for offset x is
// base + m_origin + m_recordOrigin + x, computed modulo 2^32 the way the
// walkers set the origins (m_recordOrigin = PointerToRawData -
// VirtualAddress while a section's data is walked). Every table, name,
// entry and record is checked against the bytes before it is read; a walk
// that meets the end of the bytes keeps what it read and stops.
//
// The parser is reached through the "parse" action (PEParseAction), which
// picks the walker by the file's type code.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "actions/IObjectAction.h"
#include "core/Uncounted.h"
#include "filesets/ParserByteArray.h"
#include "winbin/pe/PETreeNodes.h"

class ImportTable;
class ObjectExe;
class ObjectFilePE;
class ObjectFields;
class ObjectProperties;

// One entry of the COFF symbol table: "12 = name". It answers
// ObjectVectorPE's class record and lives in the global heap.
class ObjectPESymbolEntry : public ObjectVectorPE {
public:
    ObjectPESymbolEntry(int index, const String& text, int section)
        : m_index(index), m_text(text), m_section(section) {}

    // The index and the demangled name.
    String toString() const override;

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    int32_t m_index;    // in the symbol table, auxiliary entries counted
    String m_text;      // as stored (decorated)
    int32_t m_section;  // SectionNumber, sign-extended
};

// A member of a library archive: "0x0008 name" with nothing below it until
// it is opened. Its tree (the header record and the linker names, the long
// names or the object) is built from the library's bytes each time its
// children are asked for and is kept only by whoever asked, so a library
// holds one small node per member however dense its objects are. It
// answers ObjectVectorMem's class record and lives in the global heap.
class ObjectPELibraryMember : public ObjectVectorMem {
public:
    // bytes: the library's, one reference held; data and size: the
    // member's body after its header at headerOffset; first: the member is
    // the library's first ("/" then is the first linker member).
    ObjectPELibraryMember(const String& name, uint32_t headerOffset, IByteArray* bytes, const String& library,
                          uint32_t data, uint32_t size, bool first);
    ~ObjectPELibraryMember() override;
    ObjectPELibraryMember(const ObjectPELibraryMember&) = delete;
    ObjectPELibraryMember& operator=(const ObjectPELibraryMember&) = delete;

    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;
    // The tree getChildren lists, in a group of the member's name.
    SmartObject<ObjectVector> open() const;

    // The most heap a member's tree takes per byte of the member: its
    // densest forms (a relocation table, names of one letter) take about
    // 30. A member whose size times this, with the reserve, is more than
    // the heap has left is not read: its tree shows its header record, a
    // line that says why and its bytes.
    static constexpr uint64_t kTreeBytesPerByte = 32;
    // What of the heap opening a member leaves free, so that the window
    // keeps room to show and log.
    static constexpr uint64_t kHeapReserve = uint64_t{32} << 20;

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    IByteArray* m_pBytes;  // one reference held
    String m_strLibrary;   // the library's path, which debug records name
    uint32_t m_nData;
    uint32_t m_nSize;
    bool m_bFirst;
};

class ParserPE : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserPE)
public:
    ParserPE();
    ParserPE(IByteArray* bytes, bool mapped);
    // A raw block, for a COFF object inside a library member.
    ParserPE(const uint8_t* data, uint32_t size);
    ~ParserPE() override;

    // The parser works only through the walkers.
    SmartObject<Object> parse(const String&) override { return SmartObject<Object>(); }

    // ----- Walkers: the tree named `name`, or null when the bytes are not of that kind.
    SmartObject<ObjectExe> parseImage(const String& name);
    SmartObject<ObjectExe> parseCoffObject(const String& name);
    SmartObject<ObjectExe> parseLibArchive(const String& name);
    SmartObject<ObjectExe> parseDbg(const String& name);

    // ----- The COFF layer
    // The header's offset in the bytes (relative), or -1 when it is not all there.
    int64_t readCoffHeader(ObjectVector* group);
    void readStringTable(ObjectVector* node, uint32_t offset);
    void readSymbolTable(ObjectVector* group, uint32_t offset, int count);
    void readSections(ObjectVector* group, int count);
    // False when the header is not all there.
    bool readSection(ObjectVector* group, int number);
    ObjectPESymbolEntry* findSymbol(int index) const;
    void linkSymbolsToSections();

    // ----- The image
    void readOptionalHeader(ObjectVector* group);
    void addSectionToModel(uint32_t headerOffset);

    // ----- Data directories
    void placeDirectories(ObjectVector* group, uint32_t start, uint32_t size);
    void readDirectory(ObjectVector* group, int index, uint32_t address, uint32_t size);
    void readExports(ObjectVector* group, uint32_t address, uint32_t size);
    void readImports(ObjectVector* group, uint32_t address);
    void readDelayImports(ObjectVector* group, const String& name);
    void readThunks(ImportTable* table, const String& module, uint32_t lookup, uint32_t addresses);
    void readBaseRelocations(ObjectVector* group, uint32_t address, uint32_t size);
    // The debug directory's entries, through the debug-data reader.
    void readDebugDirectory(ObjectVector* group, uint32_t address, uint32_t size);
    // The resource directory at the address, walked by the resource reader.
    void readResources(ObjectVector* group, uint32_t address);

    // ----- Objects and libraries
    bool readCoffObject(ObjectVector* group, uint32_t offset);
    bool readArchiveMember(ObjectVector* group, bool first);
    // The tree of the member whose header is at headerOffset: its header
    // record, then what its name and body make of it.
    void readMemberTree(ObjectVector* node, uint32_t headerOffset, uint32_t data, uint32_t size, bool first);
    // Whether a library member's bytes are a COFF object.
    static bool isCoffObject(const uint8_t* body, uint32_t size);

    // ----- Checked access, relative to the current origin
    uint32_t bufferOffset(uint32_t offset) const { return m_origin + m_recordOrigin + offset; }
    const uint8_t* pointerAt(uint32_t offset, uint64_t size) const;
    bool wordAtRel(uint32_t offset, uint16_t* out) const;
    bool dwordAtRel(uint32_t offset, uint32_t* out) const;
    // The zero-terminated text at the offset; cut at the end of the bytes.
    String cStringAt(uint32_t offset) const;
    String resolveSectionName(const uint8_t* header) const;
    // A record over the bytes at the offset, when all its fixed bytes are there.
    SmartObject<ObjectProperties> recordAtRel(ObjectFields* fields, uint32_t offset) const;

    uint8_t m_mapped;
    uint32_t m_imageBase;
    uint32_t m_coffHeaderOffset;
    uint32_t m_sectionTableOffset;
    uint32_t m_stringTableOffset;
    ObjectVectorPE* m_symbols;   // owned
    ObjectVectorPE* m_sections;  // owned
    ObjectFilePE* m_model;       // owned
    ObjectVector* m_resources;   // owned
    uint64_t m_nTableBytes = 0;  // the bytes relocation and line tables may still take
    uint64_t m_nSectionBytes = 0;  // the bytes of section data the tree may still copy or walk

private:
    struct SectionInfo {
        String name;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
    };
    static constexpr uint32_t kNoOrdinalPrefix = 0;

    void setSymbols(ObjectVectorPE* symbols);
    void setModel(ObjectFilePE* model);
    void takeResults(ObjectExe* root);
    bool readSectionInfo(uint32_t headerOffset, SectionInfo* info) const;
    static String sectionName(const uint8_t* name);
    void readMsDos(ObjectExe* root);
    void readMsDosSegments(ObjectExe* root, uint32_t headerSize, uint32_t* fileSize);
    void readPeImage(ObjectExe* root);
    bool readSymbol(ObjectVector* group, uint32_t* index);
    void addAuxiliary(ObjectVector* node, int storageClass, int aux);
    // How many of count entries the bytes left for tables still hold.
    int takeTableEntries(int count, uint32_t entrySize);
    void readRelocations(ObjectVector* node, uint32_t from, int count);
    void readLineNumbers(ObjectVector* node, uint32_t from, int count);
    void readSectionData(ObjectVector* node, const SectionInfo& info);
    void readCodeViewRecords(ObjectVector* node, const uint8_t* data, uint32_t size);
    // The header field of the optional header, when it is a PE32 one.
    bool optionalDword(uint32_t at, uint32_t* out) const;
    bool isPE32() const;
    // The offset under the current origin at which an address of the image
    // lies in the bytes: through the section that holds it for a file.
    uint32_t mapAddress(uint32_t address) const;
    void addExport(ObjectVector* group, const String& name, uint32_t base, uint32_t index,
                   uint32_t address, uint32_t size, uint32_t functionTable);
    SmartObject<ImportTable> makeImportTable(const String& module, uint32_t addressTable);
    void readLinkerMember(ObjectVector* node, uint32_t data, uint32_t size, bool first);
    void readLongNames(ObjectVector* node, uint32_t data, uint32_t size);
    void readMemberBody(ObjectVector* node, uint32_t data, uint32_t size);
    // True, with the line that says so and the member's bytes, when the
    // tree of a member of that size would not fit in the heap left.
    bool refuseUnfittingTree(ObjectVector* node, uint32_t data, uint32_t size);
    void addMemberBytes(ObjectVector* node, const char* name, uint32_t data, uint32_t size);

    std::vector<SectionInfo> m_sectionInfo;
    std::unordered_map<int, ObjectPESymbolEntry*> m_symbolIndex;  // into m_symbols
    uint32_t m_imageExtent = 0;
    uint32_t m_importCount = 0;
};

// The "parse" file action of executables, object files, libraries, debug
// files and resource files. One static instance per process.
class PEParseAction : public StaticUncounted<IObjectAction> {
public:
    explicit PEParseAction(IActionRegistry* registry) : m_registry(registry) {}

    String getName() override;
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return true; }
    int32_t appliesTo(ObjectActionContext* ctx) override;
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override;
    // The walker the file's type code calls for, over the bytes.
    static SmartObject<Object> parse(int typeCode, const String& path, IByteArray* bytes);

    static bool accepts(int typeCode);
    static PEParseAction* s_action;

    IActionRegistry* m_registry;
};

// Registers the record templates of the executables, once per process.
void registerPERecords();
// Enters the parser's classes and files the "parse" action with the registry.
void registerPEParser(IActionRegistry* registry);
