// The window layer: its module, export marker and interface helpers (a class
// that adds interfaces to its base uses WithInterfaces from core/Object.h).
#pragma once

#include "core/Class.h"
#include "core/Module.h"

#define LARKWIN_API __attribute__((visibility("default")))

// The layer's module name, as its file is called.
constexpr const char* kLarkwinModuleName = "libLarkwin.so";

// The layer's own module: its traces and its resources.
LARKWIN_API CodeModule& larkwinModule();

// The offset of interface I inside class X, for interface map rows; J is
// the interface through which X holds I when I is only a base of J.
template <class X, class I, class J = I>
ptrdiff_t interfaceOffset() {
    X* object = reinterpret_cast<X*>(0x1000);
    return reinterpret_cast<char*>(static_cast<I*>(static_cast<J*>(object))) - reinterpret_cast<char*>(object);
}

// Asks an object for one interface and releases the answer at once: the
// pointer stays valid while the object lives. Null for a null object.
template <class I>
I* queryInterfaceOf(IUnknown* object, const IID& iid) {
    void* out = nullptr;
    if (!object || object->QueryInterface(iid, &out) != S_OK || !out) return nullptr;
    I* result = static_cast<I*>(out);
    result->Release();
    return result;
}
