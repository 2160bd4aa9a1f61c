// Counted references kept in plain pointer fields, as the token classes
// keep theirs; holdReference comes with the data objects.
#pragma once

#include "reflect/DataObject.h"

template <class T>
void dropReference(T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old) old->Release();
}
