// The program model of an executable image: the image seen as one C source
// file of the code model. It knows the image's address range, the text,
// data, read-only data and relocation sections and how to reach their
// bytes, further code ranges, and the 4096-byte pages (PagePE.h) that keep
// every decoded object in address order: functions (MethodPE.h), static
// data objects, jump tables and padding (StaticObjectPE.h). Beside the
// pages it keeps the imports by module, the classes and interfaces that
// names and virtual tables reveal, the "Global" namespace and the look-up
// tables the code analysis fills.
//
// Addresses are relative to the image base. Bytes are reached only through
// section records (SectionPE.h) with checked offsets; the image's bytes
// belong to the record tree (ObjectExe), which keeps them alive as long as
// the model.
//
// The executable walker builds the model through the operations under
// "Building"; PEImageModel.h is the entry that does this for a PE image in
// memory. Nothing here throws on bad input: an address outside every
// section, beyond the image size or without a page makes an operation do
// nothing and answer none, 0 or false.
#pragma once

#include <atomic>
#include <vector>

#include "codemodel/ObjectFileC.h"
#include "filesets/PlainArrays.h"
#include "io/ByteArray.h"
#include "props/ObjectCollection.h"
#include "x86/model/SectionPE.h"

class ClassC;
class CodePagePE;
class HashTableString;
class ImportTable;
class IntegerSet;
class InterfaceC;
class JumpTable;
class MethodC;
class MethodPE;
class NamespaceC;
class PagePE;
class StaticObjectPE;
class TypeBase;
class VariableC;
class VariablePE;
namespace x86 {
class Instruction;
}

class ObjectFilePE : public ObjectFileC {
    LARK_DECLARE_CLASS(ObjectFilePE)
public:
    static constexpr uint32_t kPageSize = 4096;
    static constexpr int kPageShift = 12;
    // Pages are made only below this address, whatever size the image
    // declares: a page vector sized from a lying header cannot exhaust
    // memory. No real 32-bit image comes near it.
    static constexpr uint32_t kMaxModelledSize = 0x40000000;

    ObjectFilePE();
    ~ObjectFilePE() override;

    // "Code".
    String toString() const override;

    // ----- Building (called by the image walker) -----
    void setImageRange(uint32_t base, uint32_t size);
    void setTextSection(const SectionPE& section);
    void setDataSection(const SectionPE& section);
    void setReadOnlyDataSection(const SectionPE& section);
    void setRelocSection(const SectionPE& section);
    void addCodeRange(const SectionPE& section);
    // Records the range only: its bytes cannot be reached through the model.
    void addDataRange(const SectionPE& section);
    void addImportTable(ImportTable* table);
    // The method or static object made for the export (one reference to
    // the caller).
    SmartObject<Object> addExport(const String& name, int32_t ordinal, uint32_t address);
    void setEntryPoint(uint32_t address);
    // The block's entries as stored (type in the top 4 bits, offset in the
    // low 12); answers the page's new number of entries, or 0.
    int addRelocations(uint32_t pageAddress, const uint16_t* entries, int count);
    SmartObject<MethodPE> newMethod(const String& name, uint32_t address);
    bool addToCodePage(MethodPE* method);
    // Held by its page; none when no page exists or can be made.
    StaticObjectPE* addStaticObject(uint32_t address, uint32_t size);
    void addNamedObject(const String& name, uint32_t address, uint32_t size);

    // ----- Namespaces and classes -----
    // Makes the "Global" namespace on first use and adds the object to it.
    NamespaceC* addGlobal(Object* object);
    SmartObject<ClassC> findOrCreateClass(const Token& name);
    // A name token of the file's dictionary.
    Token makeToken(const String& text);

    // ----- Analysis -----
    // Runs the code analysis once per model; the scan sets m_nPaddingBytes.
    void analyze();
    // Whether an analysis has ended. The worker analyses while the window's
    // thread asks: a model under analysis reads as not analysed, on any
    // thread, until the whole of it is done.
    bool isAnalyzed() const { return m_bAnalyzed.load(std::memory_order_acquire); }

    // ----- Pages (PagePE.cpp) -----
    PagePE* getPage(uint32_t address, bool create);
    Object* findObjectAtOrBefore(uint32_t address);
    // The function, import slot or static object that starts at the address.
    Object* findMethod(uint32_t address);
    StaticObjectPE* findStaticObject(uint32_t absoluteAddress);
    Object* getStaticType(uint32_t absoluteAddress);
    // The object of the model at an image address: a static object's
    // variable, a jump table's target, a function or an import slot's import.
    Object* getObjectAt(uint32_t address);
    MethodPE* findImportAtSlot(uint32_t address);
    static void getObjectRange(Object* object, uint32_t* start, uint32_t* size);

    // ----- Sections and bytes (PagePE.cpp) -----
    bool isCodeAddress(uint32_t address) const;
    // The record whose range holds the address: text, read-only data, data
    // (those two only when their start is not 0), then the extra code
    // ranges, each with its own bytes. None otherwise.
    const SectionPE* getSection(uint32_t address) const;
    bool hasBytes(uint32_t address) const;
    // A reader from the address to the end of its section's bytes.
    bool getReader(uint32_t address, ByteReader* out) const;
    bool readDword(uint32_t address, uint32_t* out) const;
    // A reader at an address of any section or range the walker registered,
    // the data ranges and the relocation section included: the entries of
    // the import tables may lie in a section of their own. The model's
    // analysis reads only through getSection.
    bool getImageReader(uint32_t address, ByteReader* out) const;
    // The address of a byte given by its offset in the image's bytes, or 0.
    uint32_t fileOffsetToAddress(size_t offset) const;

    // ----- Relocations (PagePE.cpp) -----
    bool isRelocated(uint32_t address);
    bool isRelocationTarget(uint32_t address);
    int32_t nextRelocationTarget(uint32_t address);
    int32_t nextRelocation(uint32_t address);

    // ----- Objects waiting for a method (PagePE.cpp) -----
    Object* getWaiting(uint32_t address) const;
    Object* addWaiting(Object* object, uint32_t address);
    void waitForMethod(Object* object, uint32_t address);

    // ----- Labels and address tables (PagePE.cpp) -----
    void addLabel(uint32_t address, MethodPE* method);
    Object* getLabelMethods(uint32_t address) const;
    void addAddressTable(uint32_t address, uint32_t size, bool flag);
    bool isInAddressTable(uint32_t address) const;

    // ----- Functions (MethodPE.cpp) -----
    MethodPE* findMethodAt(uint32_t address);
    MethodPE* getMethodFromPointer(uint32_t address);
    MethodPE* getMethodAt(uint32_t address, bool split);
    MethodPE* getCallTarget(x86::Instruction* call, bool split);
    // The image address of an instruction made over the model's bytes.
    bool getInstructionAddress(const x86::Instruction* instruction, uint32_t* address) const;
    void setExceptionHandler(MethodPE* method, int n);
    SmartObject<InterfaceC> findOrCreateInterface(VectorObject* entries);
    bool mergeInterface(InterfaceC* existing, InterfaceC* made);

    // ----- Variables and their types (StaticObjectPE.cpp) -----
    SmartObject<TypeBase> getDwordType();
    SmartObject<TypeBase> getStringType(bool ascii);
    SmartObject<TypeBase> getDwordArrayType();
    SmartObject<TypeBase> getFunctionPointerType();
    // The interned instance equal to type.
    static SmartObject<TypeBase> uniqueType(TypeBase* type);
    SmartObject<TypeBase> getExceptionFrameType();
    SmartObject<TypeBase> getExceptionBlocksType();
    SmartObject<TypeBase> getSwitchTableType();
    void nameStaticVariable(VariableC* variable, uint32_t address);
    VariablePE* createVariableFor(StaticObjectPE* object);
    SmartObject<VariablePE> createStringVariable(const Token& name, bool ascii);
    MethodPE* getVirtualMethod(uint32_t absoluteAddress, int i);
    void createExceptionBlock(StaticObjectPE* object, Object* container, int n);
    void nameExceptionHandlers(StaticObjectPE* object, Object* container, const String& prefix, bool split);
    void addJumpTable(JumpTable* table);

    bool m_bMappedImage;
    uint32_t m_nImageBase;
    uint32_t m_nImageSize;
    SectionPE m_secText;
    SectionPE m_secData;
    SectionPE m_secReadOnly;
    SectionPE m_secReloc;
    IntegerSet* m_setMapped;     // owned
    IntegerSet* m_setExtraCode;  // owned, made on first use
    std::vector<SectionPE> m_extraCode;  // the bytes of the extra code ranges, in the order added
    std::vector<SectionPE> m_dataRanges;  // the bytes of the data ranges, reached only by getImageReader
    uint32_t m_nEntryPoint;
    VectorObject* m_vecPages;  // owned; PagePE by page number, empty slots for pages never made
    int32_t m_nPaddingBytes;   // -1 until the analysis ran
    std::atomic<bool> m_bAnalyzed{false};  // set as the analysis ends
    VectorObject* m_vecImportTables;  // owned, made on first use
    HashTable* m_mapWaiting;          // owned: address to the object or a VectorObject of objects
    ObjectVector* m_vecJumpTables;    // owned, made on first use
    ObjectGroup m_grpClasses;
    ObjectGroup m_grpAutoClasses;
    ObjectGroup m_grpInterfaces;
    ObjectGroup m_grpImportInterfaces;
    HashTableString* m_mapClasses;  // owned: class name to ClassC
    NamespaceC* m_pGlobal;          // owned, made on first use
    IntArray m_arrLabels;
    HashTable* m_mapLabels;  // owned: label address to the MethodPE or a VectorObject of them
    IntegerSet* m_setTablesA;  // owned, made on first use
    IntegerSet* m_setTablesB;  // owned, made on first use
    IntArray m_arrTableTargets;
    int32_t m_nClassCount;
    int32_t m_nInterfaceCount;
    int32_t m_nStaticCount;
    int32_t m_nFunctionPointerCount;
    int32_t m_nMethodCount;
    int32_t m_nStringCount;
    int32_t m_nExceptionBlockCount;
    Token m_tokPureCall;
    // The module view's statistics nodes, made on its first listing and
    // kept while the model lives, so a large module is counted once.
    ObjectGroup m_grpViewNodes;

private:
    void addMappedRange(const SectionPE& section);
    bool extendsText(const SectionPE& section) const;
    SmartObject<Object> placeCodeExport(MethodPE* method, uint32_t address);
    SmartObject<Object> placeDataExport(MethodPE* method, uint32_t address);
    void recordRelocationTarget(uint32_t pageAddress, uint16_t entry);
    MethodPE* splitAt(uint32_t address);
    SmartObject<MethodC> makeInterfaceMember(MethodPE* listed, int index);
    bool membersMatch(MethodC* existing, MethodC* made) const;
    SmartObject<TypeBase> namedBinaryType(const String& className);
};

// The root of a parsed executable's record tree: its children are the
// tree's top nodes; it holds the program model (none for an image that
// cannot be modelled), the resource tree and the byte array that every node
// and the model point into.
class ObjectExe : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectExe)
public:
    ObjectExe() : m_pModel(nullptr), m_pResources(nullptr), m_pBytes(nullptr) {}
    ObjectExe(const String& name, IByteArray* bytes);
    ~ObjectExe() override;

    // Each takes a reference and lets go of the one held before.
    void setModel(ObjectFilePE* model);
    void setResources(Object* resources);

    ObjectFilePE* m_pModel;  // owned
    Object* m_pResources;    // owned
    IByteArray* m_pBytes;    // owned
};

// Enters the program model's classes into the class registry; the first
// call also registers the x86 instruction classes, a later one does nothing.
void registerPEModelClasses();
