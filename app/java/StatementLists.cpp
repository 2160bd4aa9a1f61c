/*
 * Lets passes read and edit a method's vector and a block's children through one set of index
 * functions, and walks the nested lists to record gotos, labels and block positions. The index
 * functions treat a list as a block when asKind matches and otherwise cast it to VectorObject
 * unchecked, so callers must pass one of the two. The scan reads through the same functions and
 * adds to a step count the caller owns.
 */
#include "java/StatementLists.h"

#include <utility>

#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Statements.h"
#include "java/Instruction.h"

using codemodel::asKind;

namespace statementlists {

// The jumps among the opcodes: if<cond>, goto, jsr, ret and the switches,
// ifnull, ifnonnull, goto_w and jsr_w.
bool isJumpOpcode(int opcode) { return (opcode >= 153 && opcode <= 171) || (opcode >= 198 && opcode <= 201); }

bool isLabel(Object* statement) { return asKind<LabelStatementC>(statement) && !asKind<GotoStatementC>(statement); }

bool isElsePart(Object* statement) { return asKind<ElseIfConditionalC>(statement) || asKind<ElseConditionalC>(statement); }

bool endsControl(Object* statement) {
    return asKind<GotoStatementC>(statement) || asKind<ReturnStatementC>(statement) ||
           asKind<ThrowStatementC>(statement) || asKind<BreakStatementC>(statement) ||
           asKind<ContinueStatementC>(statement);
}

int countOf(Object* list) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) return block->getChildCount();
    return static_cast<VectorObject*>(list)->size();
}

Object* itemOf(Object* list, int index) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) return block->getChild(index);
    return static_cast<Object*>(static_cast<VectorObject*>(list)->get(index));
}

void setItem(Object* list, int index, Object* statement) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) block->m_objects.set(index, statement);
    else static_cast<VectorObject*>(list)->set(index, statement);
}

void eraseItems(Object* list, int index, int count) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) {
        // Each removal moves the later children down, so the same index is removed every time.
        for (int i = 0; i < count; ++i) block->m_objects.remove(index);
    } else {
        static_cast<VectorObject*>(list)->remove(index, count);
    }
}

void insertItem(Object* list, int index, Object* statement) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) block->m_objects.add(index, statement);
    else static_cast<VectorObject*>(list)->add(index, statement);
}

void reparent(Object* statement, Object* from, Object* to) {
    ObjectTokenized* node = asKind<ObjectTokenized>(statement);
    // A statement whose parent is no longer from keeps its link.
    if (node && node->m_parent == from) node->m_parent = to;
}

int32_t labelPc(TokenDictionary* dictionary, Object* label) {
    // The cast is unchecked, so label must be a label statement or a goto. Both keep their token
    // in m_label, which gives a goto and its target the same key.
    return dictionary->getIntValue(static_cast<LabelStatementC*>(label)->m_label);
}

namespace {

bool holdsJumpInstruction(Object* statement) {
    if (Instruction* instruction = asKind<Instruction>(statement)) return isJumpOpcode(instruction->getOpcode());
    // One jump among the parts is enough; groups inside a group are not searched.
    if (ObjectVector* group = asKind<ObjectVector>(statement)) {
        for (int k = 0; k < group->size(); ++k) {
            Instruction* part = asKind<Instruction>(group->getObject(k));
            if (part && isJumpOpcode(part->getOpcode())) return true;
        }
    }
    return false;
}

}  // namespace

JumpScan scanJumps(VectorObject* statements, TokenDictionary* dictionary, uint64_t& steps, uint64_t maxSteps,
                   int maxDepth) {
    JumpScan scan;
    // An explicit stack replaces recursion. A block is pushed only while its containing list is
    // being read, so that list is already in scan.lists.
    std::vector<std::pair<Object*, int>> open{{statements, 0}};
    while (!open.empty() && !scan.stopped) {
        const auto [list, depth] = open.back();
        open.pop_back();
        scan.lists.push_back(list);
        const int count = countOf(list);
        for (int i = 0; i < count && !scan.stopped; ++i) {
            Object* statement = itemOf(list, i);
            // Counting from 0 with maxSteps 100, the 101st statement sets stopped but is still
            // recorded below.
            if (++steps > maxSteps) scan.stopped = true;
            if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
                ++scan.gotoCount[labelPc(dictionary, jump)];
            } else if (isLabel(statement)) {
                scan.labelList[labelPc(dictionary, statement)] = list;
            } else if (ObjectBlock* block = asKind<ObjectBlock>(statement)) {
                // The method's own list has depth 0, so with maxDepth 1 a block inside a block
                // stops the scan.
                if (depth >= maxDepth) scan.stopped = true;
                // The index goes stale once items before it are inserted or erased.
                scan.places[block] = Place{list, i};
                open.emplace_back(block, depth + 1);
            } else if (holdsJumpInstruction(statement)) {
                scan.stopped = true;
            }
        }
    }
    return scan;
}

}  // namespace statementlists
