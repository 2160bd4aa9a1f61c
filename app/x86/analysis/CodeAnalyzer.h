// The code analysis of an executable: the scan that cuts the text section
// into functions, padding, thunk tables and embedded data, and the
// classification of static data objects.
#pragma once

#include <cstdint>


class JumpTable;
class PagePE;
class DataPagePE;
class ObjectFilePE;
class Object;
class StaticObjectPE;
class VariablePEVftable;

// Finds where the next known object of the model starts.
class ObjectCursor {
public:
    // A cursor starts with no current object; both pointers are plain ones that it does not
    // release.
    explicit ObjectCursor(ObjectFilePE* file) : m_pFile(file), m_pCurrent(nullptr) {}
    uint32_t nextObjectAddress(uint32_t address);

    ObjectFilePE* m_pFile;
    Object* m_pCurrent;  // not owned
};

// An analyzer holds no state but the file pointer, so one can be made for a single call, as
// MethodTracer::addDataAt does to classify the data object it has just added.
class CodeAnalyzer {
public:
    explicit CodeAnalyzer(ObjectFilePE* file) : m_pFile(file) {}

    void scanCodePages();
    uint32_t dataExtent(uint32_t address, uint32_t next);
    // Static, so bytes can be measured without an analyzer; the file comes in as an argument.
    static uint32_t measureScopeTable(const uint8_t* bytes, uint32_t length, ObjectFilePE* file);
    static int32_t measureString(const uint8_t* bytes, uint32_t length);
    JumpTable* scanThunkTable(uint32_t address, uint32_t length);

    void classifyStaticObject(StaticObjectPE* object);
    bool trySwitchTable(StaticObjectPE* object);
    bool tryScopeTable(StaticObjectPE* object);
    bool tryFunctionPointer(StaticObjectPE* object);
    int32_t measureStringAt(uint32_t address, uint32_t size);
    void sizeDataPages();
    void resolveReferences();
    void resolveLabels();
    void collectPageReferences(PagePE* page);
    void addReference(Object* from, uint32_t target);
    bool tryExceptionFrame(StaticObjectPE* object);
    bool isVirtualTable(StaticObjectPE* object);
    bool buildVirtualTable(StaticObjectPE* object, VariablePEVftable* table);
    void markJumpBlocks();

    ObjectFilePE* m_pFile;  // not owned

private:
    uint32_t dataLimit(uint32_t address, uint32_t next);
    // padStart, fill and offset are the caller's own and go in by reference, so what one position
    // changes is still there at the next; closePadding takes all three by value.
    uint32_t scanPosition(uint32_t address, uint32_t& padStart, uint8_t& fill, uint32_t& offset);
    // Here offset comes by value, so the caller's copy stays as it is.
    uint32_t unclaimedPosition(uint32_t address, uint32_t next, bool decoded, uint8_t opcode, bool isJump,
                               uint32_t& padStart, uint8_t& fill, uint32_t offset);
    uint32_t knownPosition(uint32_t address, ObjectCursor& cursor);
    uint32_t scanFunction(uint32_t address, uint32_t next, Object* existing);
    uint32_t dataObject(uint32_t address, uint32_t size, bool classify);
    bool acceptString(uint32_t address, int32_t measured, uint32_t room);
    void sizeDataPage(DataPagePE* page);
    void closePadding(uint32_t padStart, uint8_t fill, uint32_t offset);
};
