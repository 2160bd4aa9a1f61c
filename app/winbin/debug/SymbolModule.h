// One module loaded into the symbol layer: the image's bytes and headers,
// its program database when one was found and matches, and what the layer
// answers from them: the module's symbol list, the type graph seen through
// the symbol tags of the debug-help interface, and the source lines.
//
// Type identifiers are the database's type indices (simple types below
// 0x1000 included); the symbols the type graph needs beyond them (members,
// enumerators, arguments, base classes, methods, typedef names) get
// identifiers from kSyntheticBase on, made on first need and kept for the
// module's life. Modifiers and bit fields are seen through. Every walk over
// the graph keeps a visited set, so a cycle in a damaged database ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "winbin/debug/PdbFile.h"
#include "winbin/debug/PeImageInfo.h"

namespace pdb {

// The symbol tags of the interface (a subset of its 31 values).
enum SymbolTag : uint32_t {
    tagNull = 0, tagExe = 1, tagCompiland = 2, tagFunction = 5, tagBlock = 6, tagData = 7, tagPublicSymbol = 10,
    tagUDT = 11, tagEnum = 12, tagFunctionType = 13, tagPointerType = 14, tagArrayType = 15, tagBaseType = 16,
    tagTypedef = 17, tagBaseClass = 18, tagFunctionArgType = 20, tagVTableShape = 24, tagVTable = 25,
};

// Symbol flag bits.
enum SymbolFlag : uint32_t {
    flagValuePresent = 0x1, flagRegister = 0x8, flagRegRel = 0x10, flagFrameRel = 0x20, flagParameter = 0x40,
    flagLocal = 0x80, flagConstant = 0x100, flagExport = 0x200, flagForwarder = 0x400, flagFunction = 0x800,
    flagVirtual = 0x1000, flagThunk = 0x2000, flagTlsRel = 0x4000,
};

struct ModuleSymbol {
    std::string name;
    uint32_t tag = tagNull;
    uint32_t flags = 0;
    uint32_t rva = 0;
    uint32_t size = 0;
    uint32_t typeIndex = 0;
    uint32_t scope = tagExe;
};

// A symbol of the type graph that the database holds inside another record.
struct SyntheticSymbol {
    uint32_t tag = tagNull;
    std::string name;
    uint32_t typeId = 0;
    bool hasOffset = false;
    uint32_t offset = 0;
    bool hasValue = false;
    int64_t value = 0;
    bool hasBitPosition = false;
    uint32_t bitPosition = 0;
};

// A line of a source file: the file's lines are kept by line number and
// address for look-ups by name, and by address for enumeration.
struct FileLine {
    uint32_t line;
    uint32_t rva;
};

class SymbolModule {
public:
    static constexpr uint32_t kSyntheticBase = 0x80000000;

    // Reads the image; false when the bytes are not a PE image.
    bool loadImage(std::vector<uint8_t> bytes, const std::string& path);
    // Looks for the database beside the image, then at its recorded path,
    // and takes the first whose GUID matches the image's record.
    void findDatabase();
    // Takes a database's bytes; false when they do not load or do not
    // match the image.
    bool loadDatabase(const uint8_t* data, size_t size, const std::string& path);
    // Builds the symbol list (after the database, if any, is loaded).
    void buildSymbols();

    // ----- Type graph -----
    bool getTag(uint32_t id, uint32_t* tag);
    bool getName(uint32_t id, std::string* name);
    bool getLength(uint32_t id, uint64_t* length);
    bool getTypeId(uint32_t id, uint32_t* typeId);
    bool getBaseType(uint32_t id, uint32_t* baseType);
    bool getCallingConvention(uint32_t id, uint32_t* convention);
    bool getChildren(uint32_t id, const std::vector<uint32_t>** children);
    bool getOffset(uint32_t id, uint32_t* offset);
    bool getValue(uint32_t id, int64_t* value);
    bool getBitPosition(uint32_t id, uint32_t* position);
    bool getCount(uint32_t id, uint32_t* count);
    // The named types: structures, classes, unions and enumerations that are
    // defined, and typedef names.
    std::vector<uint32_t> getNamedTypes();

    // ----- Lines -----
    // The line that holds the address: file, line, the line's address.
    bool findLine(uint32_t rva, uint32_t* file, uint32_t* line, uint32_t* lineRva) const;
    // Files whose path matches: the whole path, or the file name alone when
    // the pattern has no directory; separators '/' and '\' and case do not
    // count.
    std::vector<uint32_t> matchFiles(const std::string& pattern) const;
    // A file's lines, by line number then address, or by address.
    const std::vector<FileLine>& getLinesByNumber(uint32_t file);
    const std::vector<FileLine>& getLinesByAddress(uint32_t file);
    // The files of the module, each once.
    std::vector<uint32_t> getSourceFiles() const;
    const std::string& getFilePath(uint32_t file) const { return m_pdb->m_files[file]; }
    // The locals and parameters in scope at the address.
    std::vector<LocalSymbol> getLocals(uint32_t rva) const;

    std::vector<uint8_t> m_image;
    std::string m_imagePath;
    std::string m_moduleName;
    std::string m_pdbPath;
    uint64_t m_base = 0;
    uint32_t m_size = 0;
    PeImageInfo m_pe;
    std::unique_ptr<PdbFile> m_pdb;
    std::vector<ModuleSymbol> m_symbols;

private:
    bool resolve(uint32_t id, uint32_t* index, uint16_t* kind, ByteReader* body);
    uint32_t findDefinition(uint32_t index, uint16_t kind, ByteReader body);
    bool udtInfo(uint16_t kind, ByteReader body, uint32_t* fieldList, uint64_t* size, std::string* name,
                 bool* forward, std::string* uniqueName);
    uint32_t addSynthetic(SyntheticSymbol symbol);
    void buildChildren(uint32_t id, uint16_t kind, ByteReader body, std::vector<uint32_t>* out);
    void addFieldList(uint32_t fieldList, bool enumeration, std::vector<uint32_t>* out);
    bool addField(uint16_t kind, ByteReader& reader, bool enumeration, std::vector<uint32_t>* out);
    void seeThroughBitField(SyntheticSymbol* field) const;
    void addMethods(uint32_t list, const std::string& name, std::vector<uint32_t>* out);
    void addArguments(uint32_t argList, std::vector<uint32_t>* out);
    void addPrivateSymbols();
    void addPublicSymbols();
    void indexDefinitions();
    void buildFileLines();

    std::vector<SyntheticSymbol> m_synthetic;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_children;
    std::unordered_map<std::string, uint32_t> m_definitions;  // unique name or name to defining index
    bool m_definitionsIndexed = false;
    std::vector<uint32_t> m_typedefs;  // synthetic ids of typedef names
    std::vector<std::vector<FileLine>> m_byNumber, m_byAddress;
    bool m_fileLinesBuilt = false;
};

// The name without the decoration of the C calling conventions: "_name",
// "_name@8" and "@name@8" give "name"; C++ names stay as they are.
std::string undecorateName(const std::string& name);

}  // namespace pdb
