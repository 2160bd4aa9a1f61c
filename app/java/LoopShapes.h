// Writes the natural loops of a decompiled method as Java loops. The
// decompiler leaves every backward jump a goto to a label; a run of
// statements in one list that begins at labels (the loop's head) and ends
// with the last statement holding a goto back to them is a loop when
//  - no goto outside the run names a label inside it (one way in), and
//  - every goto inside it names the head (it becomes continue), a label
//    standing right after the run (break), or a label of a list around
//    the run (see below), so that no goto of the loop's own is left in
//    it. The shapes, preferred in order:
//   head: if (c) { body goto head; }     while (c) { body }
//   head: body next: if (c) { goto head; }  do { body } while (c);
//     (a goto to next continues; none may go to the head)
//   head: body                           while (true) { body break; }
//     (the break only where the body can run on past its end; a goto to
//     the head ending the body goes)
// A local declared in the run's own list is declared before the loop, in
// the scope it had. Loops are taken inner first.
// A goto forward to a label of a list that the statements before it hold
// all gotos to (and every label among them is named from there alone)
// becomes a break out of a labelled block of those statements:
//   s1 ... goto L ... sn L: t           block_L: { s1 ... break block_L; ... sn } t
// (a goto ending the statements just before its label goes). The loops
// that these gotos kept from being made are then taken again.
// A goto inside a loop or switch of the run that continues or breaks it
// becomes a continue or break naming the loop, which a label
// "loop_<pc>" heads. A goto out of the run to a label of a list around it
// (a break or continue of an outer loop) stays a goto in the loop made,
// for the outer loop or block to take.
// Anything else keeps its gotos as they are. The walks are bounded: past
// kMaxSteps or kMaxDepth nothing more is rewritten.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Object.h"
#include "java/StatementLists.h"
#include "token/Token.h"

class GotoStatementC;
class KeywordStatementC;
class ObjectBlock;
class TokenDictionary;
class VectorObject;

class LoopShapes {
public:
    static constexpr int kMaxDepth = 400;
    static constexpr uint64_t kMaxSteps = 4000000;

    explicit LoopShapes(TokenDictionary* dictionary) : m_dictionary(dictionary) {}

    // Rewrites the method's statements in place; the number of loops made.
    int run(VectorObject* statements);

private:
    // A goto and the list (a VectorObject or an ObjectBlock) it stands in.
    struct Jump {
        GotoStatementC* jump;
        Object* owner;
        bool inSwitch;  // or in a loop: a plain break would leave that
    };
    // What a run of statements holds.
    struct Contents {
        std::vector<Jump> jumps;
        std::vector<int32_t> labels;
        bool complete = true;  // false: a bound ended the walk
    };
    // A loop's head labels, the statements from first to last, and what
    // they hold.
    struct Run {
        std::set<int32_t> heads;
        int first = 0;
        int last = -1;
        Contents region;
    };
    enum class Shape { kWhile, kDoWhile, kEndless };

    int makeLoops(VectorObject* statements);
    int makeBlocks(VectorObject* statements);
    int tryBlockAt(Object* list, int label);
    int makeBlock(Object* list, int first, int label, Contents& region);

    std::vector<Object*> listsOf(VectorObject* statements);
    bool tryLoopAt(Object* list, int head);
    bool readRun(Object* list, int head, Run& run);
    bool hasOneWayIn(const Run& run);
    bool leavesOutward(Object* list, const Run& run, int32_t pc);
    GotoStatementC* endingJump(Object* list, const Run& run, Shape shape);
    void collect(Object* statement, Object* owner, Contents& contents);
    int32_t pcOf(Object* label) const;
    Shape shapeOf(Object* list, const Run& run, std::set<int32_t>& continues);
    bool mayCompleteNormally(Object* list, int index);
    // name: the loop's label, or none (invalid) when no jump needs it.
    void makeLoop(Object* list, int first, int last, Shape shape, GotoStatementC* dropped, bool breaks,
                  const Token& name);
    void rewriteJumps(Contents& region, const std::set<int32_t>& continues, const std::set<int32_t>& follows,
                      GotoStatementC* dropped, const Token& name);
    SmartObject<KeywordStatementC> makeJump(bool isContinue, const Token& name = Token());

    TokenDictionary* m_dictionary;
    std::map<int32_t, int> m_gotoCount;  // by the pc of the label named
    // The list each label stood in and where each block stood when the
    // lists were scanned: loops made since move statements, never a list
    // out of the lists around it.
    std::map<int32_t, Object*> m_labelList;
    std::map<Object*, statementlists::Place> m_places;
    std::set<Object*> m_endless;         // loops made without a break
    uint64_t m_steps = 0;
    bool m_stopped = false;
};
