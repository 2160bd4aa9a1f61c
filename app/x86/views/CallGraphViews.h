// What the views of a disassembled module show beyond the program model's
// own trees: the call graph, call tree and caller tree of all functions,
// the "Pages" folder, the relocations of a page with the objects they point
// into, and the visitor that writes a static string object as an
// initialised variable. Everything here is built anew on each request and
// belongs to the caller.
#pragma once

#include "actions/FormatVisitor.h"
#include "props/ObjectCollection.h"

class ConstantExpressionC;
class GraphModel;
class MethodPE;
class ObjectFilePE;
class PagePE;
class VariableInitializerC;

// Which functions the graph and trees show: exception handlers, instruction
// blocks and imports only when asked.
struct CallGraphFilter {
    uint8_t m_bIncludeImports = 0;
    uint8_t m_bIncludeHandlers = 0;
    uint8_t m_bIncludeBlocks = 0;

    bool includes(MethodPE* method) const;
    // "Owner::name", or the function's address in hexadecimal when it has
    // no name.
    static String methodLabel(MethodPE* method);

    // An edge of length 100 from each shown function to each function it
    // calls; a function that calls nothing shown appears only as a callee.
    SmartObject<GraphModel> buildCallGraph(ObjectFilePE* file) const;
    // "Call Tree": each caller with the functions it calls or jumps into.
    SmartObject<ObjectVector> buildCallTree(ObjectFilePE* file) const;
    // "Caller Tree": each function with its callers and the functions
    // jumping into it.
    SmartObject<ObjectVector> buildCallerTree(ObjectFilePE* file) const;

    // The shown function an entry of a link group stands for, or none.
    MethodPE* linkedMethod(Object* entry) const;

private:
    enum Direction { kCallees, kCallers };
    SmartObject<ObjectVector> buildTree(ObjectFilePE* file, Direction direction, const char* title) const;
};

// A relocated pointer and the object it points into: "0x1010 -> 0x2008 =
// object", or "0x1010 = object" when it points at the object's start. It
// answers ObjectAggregateStrong's class record.
class RelocationEntryItem : public ObjectAggregateStrong {
public:
    RelocationEntryItem(Object* object, uint32_t position, uint32_t target)
        : ObjectAggregateStrong(object), m_nPosition(position), m_nTarget(target) {}

    String toString() const override;

    uint32_t m_nPosition;  // of the relocated pointer
    uint32_t m_nTarget;    // 0 when the pointer points at the object's start
};

// "Pages": every page of the model in page order.
class PagesFolderPE : public ObjectCollection {
public:
    explicit PagesFolderPE(ObjectFilePE* file) : m_pFile(file) {}

    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;

    ObjectFilePE* m_pFile;  // not counted
};

// Writes a static object that holds a string as "type name = "text";".
class StaticStringInitializerVisitor : public FormatVisitor {
public:
    StaticStringInitializerVisitor() : m_pInitializer(nullptr), m_pValue(nullptr) {}
    ~StaticStringInitializerVisitor() override;

    bool visit(Formater* formatter, Object* object, OutputStream* out) override;

private:
    VariableInitializerC* m_pInitializer;  // owned, made on first use
    ConstantExpressionC* m_pValue;         // owned, made on first use
};

// The page's relocations, then its own objects.
SmartObject<VectorObject> getPageChildren(PagePE* page);
