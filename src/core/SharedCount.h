// Reference counting for objects that worker threads hold too: the count of
// such a class changes with atomic operations, whichever thread holds it.
#pragma once

#include "core/Object.h"

// Base must keep its count in an int32_t m_nRefCount (ObjectRefCount does).
template <class Base>
class SharedCount : public Base {
public:
    using Base::Base;

    ULONG AddRef() override { return static_cast<ULONG>(__atomic_add_fetch(&this->m_nRefCount, 1, __ATOMIC_ACQ_REL)); }
    ULONG Release() override {
        int32_t count = __atomic_sub_fetch(&this->m_nRefCount, 1, __ATOMIC_ACQ_REL);
        if (count == 0) destroyReleased(this);
        return static_cast<ULONG>(count);
    }
};
