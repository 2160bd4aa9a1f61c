// The heap running out, as one case: the library throws an OutOfMemoryError
// (as a pointer), the standard library std::bad_alloc. Code that answers a
// full heap asks ranOutOfMemory rather than catching either form itself.
#pragma once

#include <new>

#include "lang/Throwable.h"

// Runs body and answers whether the heap ran out inside it; an
// OutOfMemoryError is deleted here. Anything else thrown passes on.
template <class Body>
bool ranOutOfMemory(Body&& body) {
    try {
        body();
        return false;
    } catch (OutOfMemoryError* e) {
        Throwable::Delete(e);
        return true;
    } catch (const std::bad_alloc&) {
        return true;
    }
}
