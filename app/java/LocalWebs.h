// Splits the locals of a decompiled method by webs: the stores that reach
// a common load, with the loads they reach. javac gives a slot to a new
// local once the scope of the one before has ended, often a local of
// another type (an int, then a boolean); one variable for the slot could
// take neither type. Each web of a slot becomes a variable of its own,
// declared before its first store; the first web keeps the slot's own.
//
// The walk follows the statements in order, an if chain's parts each from
// the state before it, and joins what reaches the end of each part. A
// loop is walked again from what reaches its head, the state before it
// joined with what reaches its continues and the end of its body, until
// that no longer grows; what reaches its breaks joins what leaves it. A
// catch is walked from what reaches its try joined with every store of
// the try's body. A labelled block is left by its end and its breaks; a
// break or continue naming a loop's label reaches that loop's. A
// store inside an expression adds to what reaches without replacing it.
// A method holding a statement the walk does not follow (a goto, a label,
// a switch, a listing line, a block of another kind) keeps one variable
// per slot, as does one nested or long beyond the walk's bounds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Object.h"
#include "java/DisjointSets.h"

class BlockC;
class ConditionalC;
class ExpressionC;
class FieldIdentifierC;
class MethodC;
class ObjectGroup;
class VariableC;
class VectorObject;

class LocalWebs {
public:
    // The store kinds of the locals to split, and of their loads and stores
    // by name node (none: each web takes its slot's kind). Each web's
    // variable takes the kind of its own loads and stores.
    LocalWebs(std::map<VariableC*, uint8_t>& stores, const std::map<const Object*, uint8_t>* nameKinds)
        : m_stores(stores), m_nameKinds(nameKinds) {}

    // True when the walk followed the whole method (split or not).
    bool split(VectorObject* statements);

private:
    typedef std::map<VariableC*, std::set<int>> Reaching;

    // A store: its variable, and the statement and list it stands in.
    struct Store {
        VariableC* variable;
        Object* statement;
        Object* list;  // a VectorObject or an ObjectBlock
    };

    void walkList(VectorObject& list, Object* owner, Reaching& state, int depth);
    void walkList(ObjectGroup& list, Object* owner, Reaching& state, int depth);
    void walkStatement(Object* statement, Object* owner, Reaching& state, int depth);
    void walkIfChain(ObjectGroup& group, int& index, Object* owner, Reaching& state, int depth);
    void walkLoop(ConditionalC* loop, Object* owner, Reaching& state, int depth);
    void walkTry(ObjectGroup& group, int& index, Reaching& state, int depth);
    void walkBlock(BlockC* block, Reaching& state, int depth);
    struct LoopExits;
    LoopExits* namedLoop(Object* statement);
    // One walk of the loop from what reaches its head: what reaches the
    // head again, and what leaves it.
    void walkLoopOnce(ConditionalC* loop, Object* owner, const Reaching& head, Reaching& back, Reaching& exit,
                      int depth);
    void walkExpression(ExpressionC* expression, Reaching& state, int depth);
    void walkChildren(ExpressionC* expression, Reaching& state, int depth);
    void load(FieldIdentifierC* name, Reaching& state);
    int store(FieldIdentifierC* name, Reaching& state, bool replaces);
    bool splits(VariableC* variable) const;

    void applyWebs(VectorObject* statements);
    std::map<int, uint8_t> webKinds();
    void declareBefore(VariableC* variable, const Store& first, VectorObject* statements);
    static bool takesCaught(const Store& store);

    std::map<VariableC*, uint8_t>& m_stores;
    const std::map<const Object*, uint8_t>* m_nameKinds;
    std::vector<Store> m_storesMade;
    DisjointSets m_webs;        // over the stores; a web's root is its first store
    std::vector<char> m_loaded;  // each store some load reads
    std::vector<std::pair<FieldIdentifierC*, int>> m_names;  // each name of a local with a store of its web
    std::map<VariableC*, int> m_orphan;  // a store standing for what reaches a load from nowhere
    std::set<ExpressionC*> m_seen;       // nodes a dup copied are walked once (a loop's again each walk)
    std::map<FieldIdentifierC*, int> m_storeOf;  // a loop walked again makes no store twice
    std::set<FieldIdentifierC*> m_loadsNamed;
    // What reaches the breaks and continues of each loop being walked.
    struct LoopExits {
        Reaching breaks;
        Reaching continues;
        std::string name;  // of the label before the loop ("loop_4"), or empty
    };
    // A loop's label, by the loop it stands before.
    std::map<Object*, std::string> m_loopNames;
    std::vector<LoopExits> m_loops;
    // What reaches the breaks of each labelled block being walked.
    struct BlockExit {
        BlockC* block;
        Reaching breaks;
    };
    std::vector<BlockExit> m_blocks;
    // What reaches the catches of each try whose body is being walked.
    std::vector<Reaching> m_tries;
    Object* m_statement = nullptr;       // the top-level statement being walked and its list
    Object* m_list = nullptr;
    bool m_failed = false;
    uint64_t m_steps = 0;

    static constexpr int kMaxDepth = 400;
    static constexpr uint64_t kMaxSteps = 2000000;
    static constexpr int kMaxLoopWalks = 64;
};
