// A test object that counts every AddRef, Release and destruction, so that
// ownership can be checked: an owned element is released exactly once, a
// weak one never.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class Counted : public ObjectRefCount {
public:
    explicit Counted(const char* text = "") : m_strText(text) {}
    ~Counted() override { ++s_nDestroyed; }

    ULONG AddRef() override {
        ++m_nAddRefs;
        return ObjectRefCount::AddRef();
    }
    ULONG Release() override {
        ++m_nReleases;
        return ObjectRefCount::Release();
    }
    String toString() const override { return m_strText; }
    int32_t hashCode() const override { return m_strText.hashCode(); }
    // Equal when the other is a Counted with the same text.
    bool equals(const Object* other) const override {
        const Counted* counted = dynamic_cast<const Counted*>(other);
        return counted && counted->m_strText.equals(m_strText);
    }

    int addRefs() const { return m_nAddRefs; }
    int releases() const { return m_nReleases; }
    // References taken and not given back since creation.
    int held() const { return m_nAddRefs - m_nReleases; }

    static int destroyed() { return s_nDestroyed; }

private:
    String m_strText;
    int m_nAddRefs = 0;
    int m_nReleases = 0;
    static inline int s_nDestroyed = 0;
};
