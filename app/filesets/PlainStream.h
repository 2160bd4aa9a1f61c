// The base of a stream class that is not registered with the library: the
// object and its one stream interface, with the object's reference count.
#pragma once

#include "io/Stream.h"

template <class Stream, const IID* piid>
class PlainStream : public CodeObject, public Stream {
public:
    // One block of the global allocator: the class is not registered.
    static void* operator new(size_t size) { return Object::operator new(size); }
    static void operator delete(void* p) { Object::operator delete(p); }

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (isEqualIID(&iid, piid) || isEqualIID(&iid, &IID_IUnknown)) {
            *ppv = static_cast<Stream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return CodeObject::AddRef(); }
    ULONG Release() override { return CodeObject::Release(); }
};

using PlainInputStream = PlainStream<InputStream, &IID_InputStream>;
using PlainOutputStream = PlainStream<OutputStream, &IID_OutputStream>;
