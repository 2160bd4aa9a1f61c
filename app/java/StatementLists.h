// What the decompiler's passes that reshape a method's statements (loops,
// try and catch) share: a list of statements is the method's own vector
// or a block's children, read and changed alike; and one walk over every
// list, bounded, counting the gotos to each label.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/Object.h"

class TokenDictionary;
class VectorObject;

namespace statementlists {

bool isJumpOpcode(int opcode);
// A label statement that is not a goto (a goto is a label statement too).
bool isLabel(Object* statement);
bool isElsePart(Object* statement);
// A goto, return, throw, break or continue: nothing after it runs on.
bool endsControl(Object* statement);

int countOf(Object* list);
Object* itemOf(Object* list, int index);
void setItem(Object* list, int index, Object* statement);
void eraseItems(Object* list, int index, int count);
void insertItem(Object* list, int index, Object* statement);
// A statement moved out of a block that no longer holds it.
void reparent(Object* statement, Object* from, Object* to);

int32_t labelPc(TokenDictionary* dictionary, Object* label);

// Where a block stands: its list and its index there.
struct Place {
    Object* parent = nullptr;
    int index = -1;
};

// Every list of a method, each before the lists of its blocks, with the
// count of the gotos to each label, the list each label stands in and
// where each block stands. A jump left as an instruction (the method's end
// read as is, or an instruction no rule models) names labels the count
// cannot see; then, or past the bounds, stopped is set and the method is
// to be left as it is.
struct JumpScan {
    std::vector<Object*> lists;
    std::map<int32_t, int> gotoCount;
    std::map<int32_t, Object*> labelList;
    std::map<Object*, Place> places;
    bool stopped = false;
};

// steps counts on from its value; past maxSteps, or blocks nested
// maxDepth deep, the scan stops.
JumpScan scanJumps(VectorObject* statements, TokenDictionary* dictionary, uint64_t& steps, uint64_t maxSteps,
                   int maxDepth);

}  // namespace statementlists
