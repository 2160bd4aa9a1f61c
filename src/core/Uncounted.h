// Interfaces implemented by objects that something else keeps alive: a
// member of its owner, a static, or a helper its owner holds. Their count
// is the owner's business, so AddRef and Release answer 1 and change
// nothing. These templates are the one way to write such forwarders, as
// WithInterfaces is for counted objects.
#pragma once

#include "core/Object.h"

// Answers no interface: QueryInterface clears the pointer and gives the
// refusal. Listeners and providers refuse with E_NOINTERFACE (Uncounted);
// static actions and records with E_FAIL (StaticUncounted).
template <HRESULT kRefusal, class... Interfaces>
class UncountedRefusing : public Interfaces... {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return kRefusal;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

template <class... Interfaces>
using Uncounted = UncountedRefusing<E_NOINTERFACE, Interfaces...>;
template <class... Interfaces>
using StaticUncounted = UncountedRefusing<E_FAIL, Interfaces...>;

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
