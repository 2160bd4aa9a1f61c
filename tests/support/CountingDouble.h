// Test doubles whose references are counted and never freed: a test reads
// refs() to see that the code under test takes and gives back references
// in balance. Asked for an interface, they answer none.
#pragma once

#include "core/Uncounted.h"

template <class... Interfaces>
class CountingDouble : public Refusing<E_NOINTERFACE, Interfaces...> {
public:
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
    int refs() const { return m_nRefs; }

private:
    int m_nRefs = 1;
};
