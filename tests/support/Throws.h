// Runs an operation and answers whether it threw an X, which it disposes of.
#pragma once

#include "lang/Throwable.h"

template <class X, class F>
bool throwsA(F f) {
    try {
        f();
    } catch (X* e) {
        Throwable::Delete(e);
        return true;
    }
    return false;
}
