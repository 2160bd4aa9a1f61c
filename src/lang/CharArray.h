// The buffer kinds behind String: the static empty buffer, inline buffers
// with 8-, 16- or 32-bit length fields, and buffers over borrowed text.
#pragma once

#include "core/Class.h"
#include "core/Uncounted.h"

class LARKOBJ_API EmptyCharArray final : public StaticUncounted<ICharArray> {
public:
    const char* data() const override { return ""; }
    int length() const override { return 0; }

    static EmptyCharArray s_instance;
};

// The descriptor of borrowed-text buffers: not an Object class, pooled.
class LARKOBJ_API ConstCharArrayClass : public ClassHelper {
public:
    ConstCharArrayClass();
    String toString(const void* object) override;
    void* createObject(const char* file, int line) override;
    void* createObject() override;
};

// A buffer over characters that belong to someone else. Its count lies
// right after the table pointer: the intern tables read it there.
class LARKOBJ_API ConstCharArray : public SelfCounted<Refusing<E_FAIL, ICharArray>> {
public:
    ConstCharArray(const char* text, int length) : m_pData(text), m_nLength(length) {}
    ~ConstCharArray() override;

    const char* data() const override { return m_pData ? m_pData : ""; }
    int length() const override { return m_nLength; }

    static void* operator new(size_t size) { return s_class.allocObject(size); }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p) { s_class.freeObject(p); }
    static void operator delete(void*, void*) {}

    static ConstCharArrayClass s_class;
    static String s_className;

protected:
    const char* m_pData;
    int32_t m_nLength;
};

// Borrowed text that never removes an intern-table entry.
class LARKOBJ_API TempCharArray final : public ConstCharArray {
public:
    TempCharArray(const char* text, int length) : ConstCharArray(text, length) {}
    ~TempCharArray() override { m_pData = nullptr; }
};
