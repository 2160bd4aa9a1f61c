// Writes "try { body } finally { f }" of a decompiled method. javac copies
// f into each way out of the body and adds a handler of any exception:
//   start: body ... f goto after   (each return: value stored, f, return;
//                                   each goto out: f, goto)
//   h: astore t f aload t athrow
//   after:
// with the table's entries sending everything but the copies and their
// leaving instructions to h. The bytecode's side (findBlocks) takes a
// handler when
//  - its entries catch any, lie before it and begin each way out's copy
//    (one may cover the handler's store alone);
//  - the handler is "astore t", f, "aload t athrow", f's jumps staying
//    within it, with no switch, return or throw of its own;
//  - every gap between the entries is a copy of f, instruction for
//    instruction (each the same text but its pc), then the goto to after,
//    a goto out, a return, or a load and a return; the last entry may end
//    at a throw that reaches the handler's start;
//  - every other entry whose handler stands in the try lies inside one
//    part of the body with its handler.
// The statements' side here takes the try when
//  - its start's labels and the handler stand in one list, the handler's
//    statements being the store of the exception, f's and the throw of
//    what it stored;
//  - each copy's label begins as many statements as f's, no label or
//    goto among them, then the statement that leaves, all inside the
//    body;
//  - every return and every goto to a label outside the body is the one
//    after a copy, no goto from outside names a label inside, none names
//    the handler, and the body holds no break or continue;
//  - the body ends with the goto to after (which goes), or with a
//    statement after a copy, or a throw.
// The copies go; the handler's statements of f become the finally part.
// Anything else keeps its statements as they are; the walks are bounded
// (kMaxSteps, kMaxDepth), f at kMaxFinally instructions.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Object.h"
#include "java/MonitorShapes.h"
#include "java/StatementLists.h"

class TokenDictionary;
class TypeBase;
class VectorObject;

class FinallyShapes {
public:
    static constexpr int kMaxDepth = 400;
    static constexpr uint64_t kMaxSteps = 4000000;
    static constexpr int kMaxFinally = 400;

    typedef MonitorShapes::Entry Entry;

    // A try with a finally part that the bytecode shows whole: the pc its
    // body starts at, its handler's, and where each copy of the finally
    // part begins.
    struct Block {
        int32_t start = -1;
        int32_t handler = -1;
        std::vector<int32_t> copies;
    };

    static std::vector<Block> findBlocks(VectorObject* instructions, const std::vector<Entry>& table);

    FinallyShapes(TokenDictionary* dictionary, const std::map<const Object*, SmartObject<TypeBase>>* caught)
        : m_dictionary(dictionary), m_caught(caught) {}

    void setMethodEnd(int32_t pc) { m_endPc = pc; }

    // Rewrites the method's statements in place, inner tries first; the
    // number made.
    int run(VectorObject* statements, std::vector<Block> blocks);

private:
    // Where the try's statements stand in their list: the body from first
    // to handler (its declarations and labels), the last at past - 1;
    // f's statements in the handler from finallyFirst, count of them.
    struct Region {
        Object* list = nullptr;
        int first = -1;
        int handler = -1;
        int past = -1;
        int finallyFirst = -1;
        int count = 0;
        TypeBase* caught = nullptr;
        // Each copy: its list, its label, and the statement that leaves.
        struct Copy {
            Object* list;
            Object* label;
            Object* leaving;
        };
        std::vector<Copy> copies;
        Object* droppedJump = nullptr;
    };

    static bool blockAt(VectorObject* instructions, int32_t handler, const std::vector<Entry>& table, Block& block,
                        uint64_t& steps);

    bool tryBlock(VectorObject* statements, const Block& block);
    bool findHandler(const Block& block, Region& region);
    bool findCopies(const Block& block, Region& region);
    bool insideBody(const Region& region, Object* list, int index) const;
    bool checkBody(Region& region);
    bool checkList(Region& region, Object* list, int from, int to, int depth, std::set<int32_t>& labels,
                   std::map<int32_t, int>& inside, std::vector<Object*>& leaving);
    bool bodyEnds(Region& region);
    void makeTry(Region& region);
    int indexOfLabel(Object* list, int from, int32_t pc);
    int32_t pcOf(Object* label) const;
    bool step();

    TokenDictionary* m_dictionary;
    const std::map<const Object*, SmartObject<TypeBase>>* m_caught;
    statementlists::JumpScan m_scan;
    VectorObject* m_top = nullptr;
    int32_t m_endPc = -1;
    uint64_t m_steps = 0;
    bool m_stopped = false;
};
