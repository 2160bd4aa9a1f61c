// Writes the exception handlers of a decompiled method as try and catch.
// The decompiler marks each protected range's first pc and each handler's
// entry with a label; javac lays a try statement out as
//   start: body goto after; h1: store e; catch 1 goto after; ... hn: ...
//   after:
// with one table entry per caught class, all of one range (several at one
// handler: a catch of more than one class). The run from the start label
// to the after label (or the end of the list) becomes try and catch blocks
// when
//  - every entry of the range catches a class (none catches any, as a
//    finally does) and its handlers serve no other range;
//  - the range begins where a statement does, with no value waiting on
//    the stack, and ends at the body's end, or before the goto or return
//    that ends it;
//  - the labels stand in one list, the body and every catch but the last
//    cannot run on past their end except by a goto to after, which goes;
//  - each catch begins with the store of the exception into its local;
//  - no goto outside the run names a label inside it, and no goto at all
//    names a handler's entry;
//  - every other entry of the table lies wholly inside the body, wholly
//    inside one catch, wholly outside the run, or wholly around it.
// Falling off the last catch must reach after: its label ends the run, or
// the run ends an if part that the after label follows, or it ends the
// method. The catch's parameter is a new name; the local the handler
// stored keeps being assigned from it. Anything else keeps its labels and
// gotos as they are; the walks are bounded (kMaxSteps, kMaxDepth).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Object.h"
#include "java/StatementLists.h"

class CatchC;
class GotoStatementC;
class TokenDictionary;
class TypeBase;
class VariableC;
class VectorObject;

class TryShapes {
public:
    static constexpr int kMaxDepth = 400;
    static constexpr uint64_t kMaxSteps = 4000000;

    // An entry of the exception table; a null type catches any. fits: the
    // range begins where a statement does on an empty stack, and nothing
    // but a goto or a return stands between its end and its handler.
    struct Handler {
        int32_t start;
        int32_t end;
        int32_t handler;
        SmartObject<TypeBase> type;
        bool fits;
    };

    // caught: the store at each handler's entry with the class its local
    // takes; a catch of several classes changes its store's to Throwable.
    TryShapes(TokenDictionary* dictionary, std::map<const Object*, SmartObject<TypeBase>>* caught,
              SmartObject<TypeBase> throwable)
        : m_dictionary(dictionary), m_caught(caught), m_throwable(throwable) {}

    // Rewrites the method's statements in place; the number of try
    // statements made.
    int run(VectorObject* statements, const std::vector<Handler>& table);

    // The pc of the return without a value that ends the method and that
    // no statement shows: a goto there returns.
    void setMethodEnd(int32_t pc) { m_endPc = pc; }

    // A catch of several classes names them all once the typing is done.
    void finish();

    // The pcs the decompiler labels for the table: the starts and handlers
    // of the ranges that catch classes.
    static std::vector<int32_t> labelledPcs(const std::vector<Handler>& table);

private:
    // One range's catches in order, each with its handler's pc and the
    // classes it catches.
    struct Catch {
        int32_t handler;
        std::vector<TypeBase*> types;
    };
    struct Range {
        int32_t start;
        int32_t end;
        std::vector<Catch> catches;
    };
    // The statements a try takes: in list, from first to past (the after
    // label's index or the list's end); parts[k] is the first index of
    // catch k, and stores[k] its store.
    struct Region {
        Object* list = nullptr;
        int first = 0;
        int past = 0;
        int32_t afterPc = -1;  // -1: the run ends the method
        std::vector<int> parts;
        std::vector<Object*> stores;
        std::vector<GotoStatementC*> dropped;
    };

    std::vector<Range> rangesOf(const std::vector<Handler>& table) const;
    void scan(VectorObject* statements);
    bool tryRange(const Range& range, const std::vector<Handler>& table);
    bool findParts(const Range& range, Region& region);
    bool findAfter(Region& region);
    bool partEnds(Region& region, int from, int to, bool last);
    bool catchStores(Region& region);
    bool hasOneWayIn(const Region& region);
    bool nestsWith(const Range& range, const Region& region, const std::vector<Handler>& table);
    bool fallsTo(Object* list, int32_t pc);
    int labelRunStart(Object* list, int index);
    int partStart(Object* list, int index);
    int indexOfLabel(Object* list, int from, int32_t pc);
    int32_t pcOf(Object* label) const;
    bool mayCompleteNormally(Object* list, int index, int depth);
    void makeTry(const Range& range, Region& region);
    SmartObject<VariableC> caughtVariable(const Catch& handler);

    TokenDictionary* m_dictionary;
    std::map<const Object*, SmartObject<TypeBase>>* m_caught;
    SmartObject<TypeBase> m_throwable;
    std::vector<std::pair<SmartObject<VariableC>, SmartObject<TypeBase>>> m_joined;
    std::map<int32_t, int> m_gotoCount;     // by the pc of the label named
    std::map<int32_t, Object*> m_labelList;  // the list each label stands in
    std::map<Object*, statementlists::Place> m_places;
    VectorObject* m_top = nullptr;
    int32_t m_endPc = -1;
    int m_made = 0;
    uint64_t m_steps = 0;
    bool m_stopped = false;
};
