// The shared forms of interface forwarders that WithInterfaces does not
// cover: objects that something else keeps alive (a member of its owner, a
// static, a helper its owner holds), whose AddRef and Release answer 1 and
// change nothing; objects that answer no interface; and objects made of
// interfaces alone, with a count of their own. These templates are the one
// way to write such forwarders, as WithInterfaces is for counted objects.
#pragma once

#include "core/Object.h"

// The answer of an object that offers no interface: the pointer cleared.
inline HRESULT refuseInterface(void** ppv, HRESULT refusal) {
    if (ppv) *ppv = nullptr;
    return refusal;
}

// Answers no interface; the count is left to the class or its base.
template <HRESULT kRefusal, class... Interfaces>
class Refusing : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override { return refuseInterface(ppv, kRefusal); }
};

// Answers no interface and is not counted. Listeners and providers refuse
// with E_NOINTERFACE (Uncounted); static actions and records with E_FAIL
// (StaticUncounted).
template <HRESULT kRefusal, class... Interfaces>
class UncountedRefusing : public Refusing<kRefusal, Interfaces...> {
public:
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

template <class... Interfaces>
using Uncounted = UncountedRefusing<E_NOINTERFACE, Interfaces...>;
template <class... Interfaces>
using StaticUncounted = UncountedRefusing<E_FAIL, Interfaces...>;

// An object of interfaces alone (no Object beneath, e.g. a text buffer or a
// storage stream): counted with atomic operations, whichever thread holds
// it, and deleted at zero, through the class's own operator delete. Base
// gives the interfaces and the answer to QueryInterface (Refusing, or the
// class's own).
template <class Base>
class SelfCounted : public Base {
public:
    using Base::Base;
    virtual ~SelfCounted() = default;

    ULONG AddRef() override { return static_cast<ULONG>(__atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL)); }
    ULONG Release() override {
        int32_t count = __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

protected:
    int32_t m_nRefCount = 1;
};

// A counted object of the library whose interfaces serve the holders it was
// handed to alone (a relay a queue holds): counted by its base, and asked
// for any interface it answers none.
template <class Base, class... Interfaces>
class RefusingObject : public WithInterfaces<Base, Interfaces...> {
public:
    using WithInterfaces<Base, Interfaces...>::WithInterfaces;

    HRESULT QueryInterface(REFIID, void** ppv) override { return refuseInterface(ppv, E_NOINTERFACE); }
};

// A member that implements interfaces for its owner: asked for an
// interface, it answers as the owner does (one identity).
template <class Owner, class... Interfaces>
class MemberOf : public Uncounted<Interfaces...> {
public:
    explicit MemberOf(Owner* owner) : m_pOwner(owner) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return m_pOwner->QueryInterface(iid, ppv); }

protected:
    Owner* m_pOwner;
};

// An object of a class with an interface map that lives as long as the
// program (a built-in action, a viewer entry): it answers interfaces through
// its base and map, as WithInterfaces does, but references change nothing.
template <class Base, class... Interfaces>
class UncountedObject : public WithInterfaces<Base, Interfaces...> {
public:
    using WithInterfaces<Base, Interfaces...>::WithInterfaces;

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};
