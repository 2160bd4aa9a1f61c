// Runs a test's work on a thread whose stack has a given size, as the
// program's own threads have (Thread::kStackBytes), and waits for it: a
// reader that recursed past what that stack holds ends the test program
// there instead of passing on the larger stack of the test's main thread.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "lang/Throwable.h"

namespace stacktest {

// How deep the nesting tests of every reader go: far past any limit.
constexpr int kDeep = 1000000;

// A construct nested `depth` deep: the form's head once, its opening
// `depth` times, its middle once, its closing `depth` times, its tail once.
struct NestedForm {
    const char* name;
    const char* head;
    const char* open;
    const char* middle;
    const char* close;
    const char* tail;
};

inline std::string nestedText(const NestedForm& form, int depth = kDeep) {
    std::string open(form.open), close(form.close);
    std::string text(form.head);
    text.reserve(text.size() + (open.size() + close.size()) * static_cast<size_t>(depth) + 64);
    for (int i = 0; i < depth; ++i) text += open;
    text += form.middle;
    for (int i = 0; i < depth; ++i) text += close;
    return text + form.tail;
}

struct StackWork {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

inline void* runStackWork(void* argument) {
    auto* job = static_cast<StackWork*>(argument);
    try {
        (*job->work)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

// What the work throws is thrown again here.
inline void runOnStack(size_t bytes, const std::function<void()>& work) {
    StackWork job{&work, nullptr};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("no thread attributes");
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                   pthread_create(&thread, &attributes, &runStackWork, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) throw std::runtime_error("no thread of that stack size");
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
}

// Runs the work as runOnStack does and tells whether it ended with the
// heap's OutOfMemoryError, the error a reader gives for a file whose tree
// does not fit.
inline bool runsOutOfHeapOnStack(size_t bytes, const std::function<void()>& work) {
    bool exhausted = false;
    runOnStack(bytes, [&] {
        try {
            work();
        } catch (OutOfMemoryError* e) {
            Throwable::Delete(e);
            exhausted = true;
        }
    });
    return exhausted;
}

}  // namespace stacktest
