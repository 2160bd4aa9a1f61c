// Immutable 8-bit text: one pointer to a shared, counted character buffer.
// Texts made from character data are interned so that equal texts share
// one buffer.
#pragma once

#include "core/Object.h"

class LARKOBJ_API ICharArray {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual const char* data() const = 0;
    virtual int length() const = 0;

protected:
    ~ICharArray() = default;
};

class LARKOBJ_API String {
public:
    String();
    String(const String& other);
    String(String&& other) noexcept;
    String(const char* text);
    String(const unsigned char* text);
    String(const char* text, int count);
    String(const unsigned char* text, int count);
    String(char c, int count);
    // 16-bit text converted in the C locale into a new, unshared buffer.
    String(const char16_t* text);
    String(const char16_t* text, int count);
    String(char16_t c, int count);
    ~String();

    // Borrows the caller's characters instead of copying them: they must
    // stay unchanged and alive while any String refers to them.
    static String borrowConstant(const char* text, int count = -1);

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& operator=(const unsigned char* text);
    String& operator=(char c);
    String& operator=(const char16_t* text);
    String& operator=(char16_t c);

    int length() const { return m_array->length(); }
    bool isEmpty() const { return length() == 0; }
    operator const char*() const { return m_array->data(); }
    operator const unsigned char*() const { return reinterpret_cast<const unsigned char*>(m_array->data()); }
    const char* c_str() const { return m_array->data(); }
    char charAt(int index) const { return m_array->data()[index]; }
    void getChars(int begin, int end, char* dst, int dstBegin) const;
    int32_t hashCode() const;

    bool equals(const String& other) const;
    bool equalsIgnoreCase(const String& other) const;
    int compareTo(const String& other) const;
    int compareToIgnoreCase(const String& other) const;
    bool regionMatches(int offset, const String& other, int otherOffset, int count) const;
    bool regionMatches(bool ignoreCase, int offset, const String& other, int otherOffset, int count) const;

    int indexOf(char c, int from = 0) const;
    int indexOf(const String& s, int from = 0) const;
    int indexOfFirstOf(const String& set, int from = 0) const;
    int lastIndexOf(char c, int from = 0) const;
    int lastIndexOf(const String& s, int from = 0) const;
    bool startsWith(const String& prefix, int offset = 0) const;
    bool endsWith(const String& suffix) const;

    String substring(int begin, int end) const;
    String substring(int begin) const;
    String trim() const;
    String trimLeft() const;
    String trimRight() const;
    String toUpperCase() const;
    String toLowerCase() const;
    String concat(const String& other) const;

    String& operator+=(const char* text);
    String& operator+=(char c);
    String& operator+=(const String& other);
    String& operator+=(const char16_t* text);
    String& operator+=(char16_t c);

    static String valueOf(int value, char* buffer = nullptr);
    static String valueOf(double value, char* buffer = nullptr);
    static String valueOf(char c, char* buffer = nullptr);
    static String valueOf(unsigned char value);  // "true" or "false"
    static String valueOf(bool value) { return valueOf(static_cast<unsigned char>(value)); }

    friend LARKOBJ_API String operator+(const String& a, const String& b);
    friend LARKOBJ_API String operator+(const String& a, const char* b);
    friend LARKOBJ_API String operator+(const char* a, const String& b);
    friend LARKOBJ_API String operator+(const String& a, char b);
    friend LARKOBJ_API String operator+(char a, const String& b);
    friend LARKOBJ_API String operator+(const String& a, char16_t b);
    friend LARKOBJ_API String operator+(char16_t a, const String& b);
    friend LARKOBJ_API String operator+(const String& a, int b);
    friend LARKOBJ_API String operator+(int a, const String& b);

    static void* operator new(size_t size);
    static void operator delete(void* p);
    static void operator delete[](void* p);

    // Buffer construction, shared with the 16-bit conversions.
    static ICharArray* allocArray(int length);
    static ICharArray* makeInterned(const char* text, int count);
    // A hint that makeInterned will soon be asked for this text: starts
    // loading the lines its look-up walks first. Changes nothing.
    static void prefetchInterned(const char* text, int count);
    static ICharArray* makeConstant(const char* text, int count);
    static ICharArray* concatArrays(const char* a, int countA, const char* b, int countB);
    static ICharArray* growArray(ICharArray* array, int extra);
    static String adoptArray(ICharArray* array);  // takes the array's reference

    ICharArray* getArray() const { return m_array; }
    const char* data() const { return m_array->data(); }

private:
    explicit String(ICharArray* array) : m_array(array) {}
    void replaceArray(ICharArray* array);

    bool operator==(const String&) const { return false; }
    bool operator!=(const String&) const { return false; }

    ICharArray* m_array;

    friend class StringTemp;
};

// A String whose constructors from a non-const character pointer borrow the
// caller's characters for the String's lifetime.
class LARKOBJ_API StringTemp : public String {
public:
    StringTemp(char* text);
    StringTemp(char* text, int count);
    StringTemp(const char* text) : String(text) {}
    StringTemp(const char* text, int count) : String(text, count) {}
    // 16-bit text is always converted into a buffer of the String's own.
    StringTemp(char16_t* text) : String(static_cast<const char16_t*>(text)) {}
    StringTemp(const char16_t* text) : String(text) {}
    StringTemp(char16_t* text, int count) : String(static_cast<const char16_t*>(text), count) {}
    StringTemp(const char16_t* text, int count) : String(text, count) {}
    StringTemp(const StringTemp& other) = default;
    StringTemp& operator=(const StringTemp& other) = default;
};

// Library start-up and exit build and release the two intern tables.
LARKOBJ_API void createStringInternTables();
LARKOBJ_API void destroyStringInternTables();

// The text of a String character buffer found in raw storage (leak dumps
// walk pool elements), or null when the storage holds no such buffer.
LARKOBJ_API const char* charArrayText(const void* storage);

// Hashing over a run of bytes with String's formula (h * 33 + signed byte).
LARKOBJ_API int32_t hashChars(const char* text, int count);

// Comparison in the C locale, whatever the process locale.
LARKOBJ_API int asciiCompareNoCase(const char* a, const char* b, size_t count);
LARKOBJ_API bool asciiIsSpace(char c);
LARKOBJ_API char asciiToUpper(char c);
LARKOBJ_API char asciiToLower(char c);
