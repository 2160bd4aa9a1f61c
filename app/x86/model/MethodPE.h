// Functions of the program model. A MethodPE is a method of the code model
// with the address and size of its code, its owner model, the links the
// analysis finds (callers, callees, references, jumps between functions)
// and, between a parse and the next listing of its children, the results
// of reading it. Exports and imports are its subclasses; MethodPEInterface
// is the placeholder member of an interface that a virtual table reveals.
//
// Links are weak (ObjectAggregateWeak): they do not own what they point to,
// and a group holds at most one link to an object.
#pragma once

#include "codemodel/MethodC.h"
#include "codemodel/UnnamedBlockC.h"

class IntegerSet;
class ObjectFilePE;

// The statements of the assembly pass, shown as "Parsed Asm".
class ParsedAsmBlockC : public AsmBlockC {
    LARK_DECLARE_CLASS(ParsedAsmBlockC)
public:
    ParsedAsmBlockC() {}

    String toString() const override;
};

class MethodPE : public MethodC {
    LARK_DECLARE_DATA_OBJECT(MethodPE)
public:
    // Bits of m_flagsPE.
    static constexpr uint32_t kExtraStackWordsMask = 0xFF;
    static constexpr uint32_t kSignatureDeclared = 0x100;
    static constexpr uint32_t kParametersSettled = 0x200;
    static constexpr uint32_t kResultDeclared = 0x400;
    static constexpr uint32_t kDeclaredAll = 0x800;
    static constexpr uint32_t kDeclarationBits = 0xF00;

    MethodPE();
    ~MethodPE() override;

    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;

    // "0x" and the address, blanks to column 7, " - 0x" and the size.
    void appendRange(StringBuffer& text) const;
    void appendNamespaceAndName(StringBuffer& text) const;

    void ensureParameters(int count);
    static void addLink(Object* target, ObjectGroup& group);
    void addCallee(Object* object);
    int indexOfCallee(Object* object) const;
    void addReference(Object* object) { addLink(object, m_grpReferences); }
    void addReferencedBy(Object* object) { addLink(object, m_grpReferencedBy); }
    void addJumpFrom(MethodPE* from, uint32_t offset);
    void addJumpInto(MethodPE* method) { addLink(method, m_grpJumpInto); }
    void resolveCallees();
    // Takes back every link that a function or static object linked with
    // this one holds to it, and empties its own link groups: for a function
    // the analysis gives up, so that no link outlives it.
    void detachFromPeers();

    // Reads the function: the assembly listing, its statements and, for
    // call types up to 4 when asked, the C translation.
    void parse(bool translate);
    // The function's code lies in a code range of its owner.
    bool isInCode() const;

    uint32_t m_offset;
    uint32_t m_size;
    uint32_t m_flagsPE;
    IntegerSet* m_setLabels;  // owned, or none
    ObjectFilePE* m_pFile;    // not counted
    AsmBlockC* m_pListing;           // owned, or none
    ParsedAsmBlockC* m_pParsedAsm;   // owned, or none
    BlockC* m_pCBlock;               // owned, or none
    ObjectGroup m_grpReferences;
    ObjectGroup m_grpCallees;
    ObjectGroup m_grpReferencedBy;
    ObjectGroup m_grpCallers;
    ObjectGroup m_grpJumpFrom;
    ObjectGroup m_grpJumpInto;
};

class MethodPEExport : public MethodPE {
    LARK_DECLARE_CLASS(MethodPEExport)
public:
    MethodPEExport();

    String toString() const override;
    // Demangles the name into the method, files it under its class or the
    // "Global" namespace and records the export.
    void setExport(const String& name, int32_t ordinal, uint32_t address);

    int32_t m_nOrdinal;
    String m_strExportName;
};

class MethodPEImport : public MethodPE {
    LARK_DECLARE_CLASS(MethodPEImport)
public:
    // No hint/name entry or slot.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    MethodPEImport();

    String toString() const override;
    void setImportByOrdinal(const String& name, uint32_t slot);
    // The hint/name entry and the import-address-table slot by image
    // address; the slot is kNone when the image is not bound.
    void setImportByName(uint32_t hintName, uint32_t slot);
    // The name stored in the hint/name entry; empty without one.
    String getImportName() const;

    uint32_t m_nHintName;  // address of the hint/name entry, or kNone
    uint32_t m_nSlot;      // address of the import-address-table entry, or kNone
};

class MethodPEInterface : public MethodC {
    LARK_DECLARE_CLASS(MethodPEInterface)
public:
    MethodPEInterface() {}
};
