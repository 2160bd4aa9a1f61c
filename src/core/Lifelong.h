// Objects that a process shares from their first use to its very end: a
// language's keyword table, say. The object is made when the function-local
// static that holds it is first reached, once however many threads reach it
// together (the language guards that first run), and it is never destroyed:
// objects torn down at exit that still point at it find it whole.
#pragma once

#include <concepts>
#include <new>

#include "core/Uncounted.h"

// Holds a T in static storage; declare it as a function-local static. It
// has no destructor, so the end of the process leaves the T alone.
template <class T>
class Lifelong {
public:
    Lifelong() { ::new (static_cast<void*>(m_storage)) T(); }
    // Makes the T, then has `fill` complete it before any other thread can
    // see it.
    template <class Fill>
        requires std::invocable<Fill&, T&>
    explicit Lifelong(Fill fill) : Lifelong() {
        fill(*get());
    }
    Lifelong(const Lifelong&) = delete;
    Lifelong& operator=(const Lifelong&) = delete;

    T* get() { return std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

// A shared table of counted class: its references count nothing, so
// threads taking and dropping them at once neither race on a count nor
// free it.
template <class T>
using LifelongObject = Lifelong<UncountedObject<T>>;
