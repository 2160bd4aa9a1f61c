// Writes the monitors of a decompiled method as synchronized blocks. javac
// lays "synchronized (x) { body }" out as
//   x dup astore n monitorenter
//   start: body aload n monitorexit goto after
//   h: astore t aload n monitorexit aload t athrow
//   after:
// where every exit from the body (a return, a goto out) comes after
// "aload n monitorexit", and entries of the exception table send any
// exception thrown in the body, and in the handler before its exit, to h.
// The decompiler reads that as a store of x into a local, the monitors as
// listing lines and the handler as a store of the exception, a monitor
// line and a throw. The bytecode's side (BytecodeDecompiler's
// monitorBlocks) finds each monitorenter whose entries cover the whole
// body but the exits' leaving instructions, and the handler of exactly
// that shape; the statements' side here takes the block when
//  - the store of x stands right before the monitorenter, and the handler
//    (its label, the store of the exception, its monitor line and the
//    throw of what it stored) follows the body in the same list;
//  - each monitorexit of the block is followed, past other monitor lines,
//    by a statement that ends control, and every return and every goto to
//    a label outside the body comes right after such a monitorexit;
//  - no goto outside the body names a label inside it, none names the
//    handler, and the body holds no break or continue;
//  - the body ends with the goto to after (which goes), or with a return,
//    throw or goto that leaves it.
// x is written as the block's lock when it is a local, a parameter, this,
// a field of those, or a static field; the store of x and the monitors
// go. Anything else keeps its statements as they are; the walks are
// bounded (kMaxSteps, kMaxDepth).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Object.h"
#include "java/StatementLists.h"

class TokenDictionary;
class TypeBase;
class VectorObject;

class MonitorShapes {
public:
    static constexpr int kMaxDepth = 400;
    static constexpr uint64_t kMaxSteps = 4000000;

    // A monitorenter whose block the bytecode shows whole: its
    // instruction, the handler's pc, the monitorexits of the body on its
    // lock's local and the handler's own.
    struct Block {
        Object* enter = nullptr;
        int32_t handler = -1;
        std::set<Object*> exits;
        Object* handlerExit = nullptr;
    };

    // An entry of the exception table; any: it catches every class.
    struct Entry {
        int32_t start;
        int32_t end;
        int32_t handler;
        bool any;
    };

    // The blocks whose instructions and entries have javac's shape whole.
    static std::vector<Block> findBlocks(VectorObject* instructions, const std::vector<Entry>& table);

    // caught: the stores at the handlers' entries.
    MonitorShapes(TokenDictionary* dictionary, const std::map<const Object*, SmartObject<TypeBase>>* caught)
        : m_dictionary(dictionary), m_caught(caught) {}

    // The pc of the return without a value that ends the method and that
    // no statement shows: a goto there returns.
    void setMethodEnd(int32_t pc) { m_endPc = pc; }

    // Rewrites the method's statements in place, inner blocks first; the
    // number of synchronized blocks made.
    int run(VectorObject* statements, std::vector<Block> blocks);

private:
    // Where the block's statements stand in their list: the store of the
    // lock before first (the monitorenter), the body up to handler (its
    // declarations and labels), its last statement at past - 1.
    struct Region {
        Object* list = nullptr;
        int first = -1;
        int handler = -1;
        int past = -1;
        Object* droppedJump = nullptr;
        TypeBase* caught = nullptr;  // the class of the handler's store
        // The monitorexits of the body with the lists holding them.
        std::vector<std::pair<Object*, Object*>> exits;
    };

    // What the body holds: its labels, the gotos to each label and where
    // each goto stands.
    struct Walk {
        std::set<int32_t> labels;
        std::map<int32_t, int> inside;
        std::vector<std::pair<Object*, int>> jumps;
    };

    static bool blockAt(VectorObject* instructions, int enter, const std::vector<Entry>& table, Block& block,
                        uint64_t& steps);
    static bool coversBody(VectorObject* instructions, int enter, int handler, int32_t slot,
                           const std::vector<Entry>& pieces, Block& block, uint64_t& steps);
    static bool nestsWith(const std::vector<Entry>& table, int32_t handler, int32_t from, int32_t bodyStart, int32_t past);

    bool tryBlock(VectorObject* statements, const Block& block);
    bool findEnter(const Block& block, Region& region);
    bool findHandler(const Block& block, Region& region);
    bool bodyEnds(Region& region);
    bool checkBody(const Block& block, Region& region);
    bool checkList(const Block& block, Region& region, Object* list, int from, int to, int depth, Walk& walk);
    bool afterExit(const Block& block, Object* list, int index) const;
    bool leavesAfter(Object* list, int index) const;
    bool isLockExpression(Object* value, int depth) const;
    void makeBlock(Region& region);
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
