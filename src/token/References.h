// Counted references kept in plain pointer fields, as the token classes
// keep theirs: the new object is held before the old one is let go, since
// the old one may be what keeps the new one alive.
#pragma once

template <class T>
void holdReference(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    T* old = slot;
    slot = value;
    if (old) old->Release();
}

template <class T>
void dropReference(T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old) old->Release();
}
