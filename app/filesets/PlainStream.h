// The base of a stream class that is not registered with the library: the
// object and its one stream interface, with the object's reference count.
// Its interface map is its own, so it answers as a registered class does
// (the identity for IUnknown, the stream for its identifier).
#pragma once

#include "core/Class.h"
#include "io/Stream.h"

template <class Stream, const IID* piid>
class PlainStream : public WithInterfaces<CodeObject, Stream> {
public:
    // One block of the global allocator: the class is not registered.
    static void* operator new(size_t size) { return Object::operator new(size); }
    static void operator delete(void* p) { Object::operator delete(p); }

    InterfaceMap* getInterfaceMap() const override { return &s_interfaceMap; }

    static inline const InterfaceMapEntry s_interfaceEntries[] = {
        {piid, static_cast<ptrdiff_t>(reinterpret_cast<char*>(static_cast<Stream*>(reinterpret_cast<PlainStream*>(0x1000))) -
                                      reinterpret_cast<char*>(0x1000))},
        {nullptr, -1}};
    static inline InterfaceMap s_interfaceMap{"PlainStream", &CodeObject::s_interfaceMap, s_interfaceEntries};
};

using PlainInputStream = PlainStream<InputStream, &IID_InputStream>;
using PlainOutputStream = PlainStream<OutputStream, &IID_OutputStream>;
