// Everything of an image that is not a function: static data objects with
// what they are (a variable of the code model, or a label text), the
// variables themselves (plain, exported, function pointer, virtual table),
// the bytes of an object, jump tables, runs of padding and the import
// table of one module.
#pragma once

#include "codemodel/BlockC.h"
#include "codemodel/VariableC.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"

class InterfaceC;
class MethodPE;
class ObjectFilePE;
class VariableDataPE;

class StaticObjectPE : public ObjectAggregate {
    LARK_DECLARE_CLASS(StaticObjectPE)
public:
    StaticObjectPE() : m_nAddress(0), m_nSize(0), m_pTyped(nullptr), m_pFile(nullptr) {}
    ~StaticObjectPE() override;

    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;
    Object* getAggregate() override { return m_pTyped; }

    // Takes a reference and lets go of the object held before.
    void setTyped(Object* typed);
    String getValueText() const;
    // None for an object of size 0.
    SmartObject<VariableDataPE> getData();
    void addReferrer(Object* object);
    Object* getReferrer(int i) const;
    // The word at address + 4i, or -1 (all bits) without bytes.
    uint32_t getDword(int i) const;
    Object* getVirtualTarget(int i) const;
    MethodPE* getRelocatedMethod(int i, bool split) const;

    uint32_t m_nAddress;
    uint32_t m_nSize;        // 0 for a label or an export of unknown size
    Object* m_pTyped;        // owned: a VariablePE or an ObjectString
    ObjectFilePE* m_pFile;   // not counted
    ObjectGroup m_grpReferrers;
};

class VariablePE : public VariableC {
    LARK_DECLARE_CLASS(VariablePE)
public:
    VariablePE() { m_scope = 3; }

    String toString() const override;

protected:
    // The namespace's name and "::" before the variable's own text.
    String qualifiedText() const;
};

class VariablePEFunction : public VariablePE {
    LARK_DECLARE_CLASS(VariablePEFunction)
public:
    VariablePEFunction() : m_pMethod(nullptr) {}

    MethodPE* m_pMethod;  // not counted
};

class VariablePEExport : public VariablePE {
    LARK_DECLARE_CLASS(VariablePEExport)
public:
    VariablePEExport() : m_nOrdinal(0) { m_scope = 1; }

    String toString() const override;

    int32_t m_nOrdinal;
    String m_strExportName;
};

class VariablePEVftable : public VariablePE {
    LARK_DECLARE_CLASS(VariablePEVftable)
public:
    VariablePEVftable() : m_pInterface(nullptr) {}
    ~VariablePEVftable() override;

    String toString() const override { return qualifiedText(); }
    void setDefaultName();
    // Takes a reference and lets go of the interface held before.
    void setInterface(InterfaceC* face);
    MethodPE* getMethod(int i) const;

    InterfaceC* m_pInterface;  // owned
};

class VariablePEVftableExport : public VariablePEVftable {
    LARK_DECLARE_CLASS(VariablePEVftableExport)
public:
    VariablePEVftableExport() : m_nOrdinal(0) { m_scope = 1; }

    int32_t m_nOrdinal;
    String m_strExportName;
};

// The bytes of a static object: m_base is the first byte of the section
// that holds it and m_offset the object's place in that section, so that
// no pointer outside the image's bytes is ever made; m_size counts only
// bytes that are there.
class VariableDataPE : public ObjectBinaryVector {
    LARK_DECLARE_CLASS(VariableDataPE)
public:
    VariableDataPE() : m_nAddress(0), m_pStatic(nullptr) {}

    // As a byte range, with the object's image address.
    String toString() const override;
    SmartObject<VectorObject> getChildren() override;
    void addDwordChild(int i, VectorObject* children, uint32_t mask);
    uint32_t getWord(int i) const;

    uint32_t m_nAddress;
    StaticObjectPE* m_pStatic;  // not counted
};

class JumpTable : public ObjectVector {
    LARK_DECLARE_CLASS(JumpTable)
public:
    JumpTable() : m_nStart(0), m_nSize(0), m_nEntrySize(0), m_pDecoded(nullptr), m_pFile(nullptr) {}
    ~JumpTable() override;

    String toString() const override;
    Object* getTarget(uint32_t address);
    void collectTargets();
    void resolveEntries();

    uint32_t m_nStart;
    uint32_t m_nSize;
    uint32_t m_nEntrySize;
    ObjectVector* m_pDecoded;  // owned: the decoded instructions of the slots
    ObjectFilePE* m_pFile;     // not counted
};

class ObjectMemoryPadding : public ObjectProp {
    LARK_DECLARE_CLASS(ObjectMemoryPadding)
public:
    ObjectMemoryPadding() : m_nStart(0), m_nSize(0), m_bFill(0) {}

    String toString() const override;

    uint32_t m_nStart;
    uint32_t m_nSize;
    uint8_t m_bFill;
};

// The imports of one module: its descriptor record, then one import per
// thunk, so the import of thunk i is child i + 1. Its addresses are read
// through the model, so it keeps no pointer into the bytes.
class ImportTable : public ObjectNamedBlock {
    LARK_DECLARE_CLASS(ImportTable)
public:
    ImportTable() : m_nAddressTable(0) {}

    uint32_t m_nAddressTable;  // address of the module's import-address table
};
