// Gives the C library allocator's free pages back on a thread of its own.
// Its trim walks every free chunk of an arena in one call while it holds
// that arena's lock, for up to a second once a big model has been let go
// of, and nothing outside it can cut that walk short: a thread that must
// stay responsive never runs it. A request returns at once; one thread,
// started on the first request, runs the trims one at a time, and requests
// made while one runs fold into the next. A trim that would hold an arena
// for more than kMostPageChunks page returns is left out (LibraryTrim.cpp).
// The thread is joined when the library ends; a request after that is
// dropped, as the pages leave with the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Object.h"

class LARKOBJ_API LibraryTrim {
public:
    // The most free chunks of a page or more any arena may hold for a trim
    // to run.
    static constexpr size_t kMostPageChunks = 128;

    // Asks for a trim of the C library's allocator, never running it here.
    static void request();
    // Waits until no trim is asked for or running; at once when the
    // trimming thread has ended.
    static void waitUntilIdle();
    // Trims finished so far, on any thread.
    static uint64_t getDoneCount();
    // Requests served by leaving the trim out, an arena holding too many
    // chunks to trim.
    static uint64_t getLeftOutCount();
    // Trims run on the calling thread: none on any but the trimming thread.
    static uint64_t getRunOnThisThreadCount();
    // Ends the trimming thread after the trim under way; later requests are
    // dropped.
    static void shutdown();
};
