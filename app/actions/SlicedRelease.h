// What the window lets go of that may be big (the models of a parsed
// folder's files, the lists, groups and tree a class view made of them) is
// released a slice at a time from posted events rather than in the event
// that drops it: input and painting come between the slices, so leaving a
// parsed folder never holds the window's thread for the whole of it.
//
// Only a last reference is queued; any other is released at once, which
// frees nothing. An owner of many parts whose last reference comes up (a
// list, a parsed file's model, its pool, a namespace or class, a function
// or a statement's body) is opened first: the parts it alone holds join
// the front of the queue and the owner goes empty. An expression, or a
// statement of one, keeps kExpressionPiece of its nodes and gives up the
// operands beyond them. A slice ends once it has freed or moved kSliceWork
// objects, or released kSlice references: what one slice costs is bounded
// by that and by the largest part no owner is opened into (an operand of
// another kind, a hash table, a file's dictionary), however many files
// went and however long a function or an expression.
//
// Free pages the heap would give back while a slice frees wait for slices
// of their own, kPageReturnsPerSlice ranges each: each range costs the
// system a flush of every processor's address cache, and a few hundred of
// them take as long as a slice.
//
// Work that wants the room frees what waits between events
// (releaseBetweenEvents), resting after each slice at least as long as the
// slice took, so the window's thread is never busy for long.
//
// The queue owns what it holds. A post the event queue drops unrun (the
// program quitting, a test clearing the queue) leaves no slice waiting
// forever: the next hand-over posts again. Whatever is still queued when the
// program's subsystems end is released then, at once (finish).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Object.h"

class SlicedRelease {
public:
    // The most queued references one slice releases.
    static constexpr size_t kSlice = 128;
    // A slice takes no further reference once the objects it freed and the
    // parts it moved reach this many.
    static constexpr size_t kSliceWork = 4096;
    // The most nodes of an expression that go with it; the rest is cut off
    // and queued.
    static constexpr size_t kExpressionPiece = 1024;
    // The most ranges of free pages a slice of their own gives back.
    static constexpr int kPageReturnsPerSlice = 32;

    // Takes over the reference. Without a window application, on a thread
    // other than its window's, or once it quits, it is released at once,
    // as before.
    static void add(SmartObject<Object> object);
    static void add(std::vector<SmartObject<Object>>& objects);
    // Objects of exactly this class, an ObjectVector or one made like it
    // whose destructor needs none of its children, are opened as lists.
    // ObjectVector and VectorObject are. A class that holds more than its
    // children gives that too, a reference each, through handOver.
    using HandOver = void (*)(Object* list, std::vector<Object*>& parts);
    static void addListClass(IClass* listClass, HandOver handOver = nullptr);

    // Releases the next slice now; how many references it released. None
    // while long work runs on the worker (BackgroundWork), nor in a slice
    // that gives back free pages.
    static size_t releaseSlice();
    // Posts the next slice: long work has ended.
    static void resume();
    // Frees what is queued a slice at a time between events, for work that
    // wants its room (a parse run): until nothing is left, giveUp answers
    // true, or long work runs on the worker.
    static void releaseBetweenEvents(const std::function<bool()>& giveUp);
    // Releases everything queued, at once: the program or a test ends.
    static void finish();
    static size_t getPendingCount();

    // For tests: the most references one slice released, the most work
    // (objects freed and parts moved) one slice did, the most one queued
    // reference cost, and the count of slices since the last reset, and a
    // call made just before and just after each slice, one that gives back
    // free pages too (true after).
    static size_t getLargestSlice();
    static size_t getLargestSliceWork();
    static size_t getLargestReferenceWork();
    static size_t getSliceCount();
    static void resetFigures();
    static void setSliceHook(const std::function<void(bool after)>& hook);
};
