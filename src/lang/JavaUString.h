// An immutable string of 16-bit characters, kept beside the 8-bit String
// for 16-bit text. Copies share one counted StringData; every operation that
// derives a new text makes a new one.
//
// A string made from a null pointer is a null string: every operation on it
// throws NullPointerException, except length and isEmpty (0 and true), the
// constructors and the assignments.
//
// hashCode, equals (const Object *) and toString are members called by
// name; they are non-const so that the virtual slots stay Object's.
#pragma once

#include "core/Class.h"

class LARKOBJ_API JavaUString : public ObjectRefCount {
    LARK_DECLARE_CLASS(JavaUString)
public:
    struct StringData {
        int32_t count;      // plain count: a string is used by one thread at a time
        int32_t length;
        char16_t* chars;    // length characters and a NUL; null in the default empty string
        char* bytes;        // the low bytes, made on first request
    };

    JavaUString();
    JavaUString(const char* text);
    JavaUString(const unsigned char* bytes, int hibyte);
    JavaUString(const unsigned char* bytes, int hibyte, int offset, int count);
    JavaUString(const char16_t* text);
    JavaUString(const char16_t* text, int offset, int count);
    JavaUString(const JavaUString& other);
    ~JavaUString() override;

    JavaUString& operator=(const JavaUString& other);
    JavaUString& operator=(const char* text);

    int length() const { return m_pData ? m_pData->length : 0; }
    bool isEmpty() const { return length() == 0; }
    char16_t charAt(int index) const;
    // Copies the characters begin to end - 1; end may be the length.
    void getChars(int begin, int end, char16_t* dst, int dstBegin) const;
    void getBytes(int begin, int end, unsigned char* dst, int dstBegin) const;

    int compareTo(const JavaUString& other) const;
    // The virtual slots stay Object's (identity); these by-name members
    // compare and print the text.
    using Object::equals;
    using Object::hashCode;
    using Object::toString;
    bool equals(const Object* other);
    bool equals(const char* text);
    bool equals(const char16_t* text);
    bool equalsIgnoreCase(const JavaUString& other) const;
    bool regionMatches(int offset, const JavaUString& other, int otherOffset, int count) const;
    bool regionMatches(bool ignoreCase, int offset, const JavaUString& other, int otherOffset, int count) const;
    bool startsWith(const JavaUString& prefix, int offset) const;
    bool startsWith(const JavaUString& prefix) const { return startsWith(prefix, 0); }
    bool endsWith(const JavaUString& suffix) const;

    int indexOf(char16_t c) const;
    int indexOf(char16_t c, int from) const;
    int lastIndexOf(char16_t c) const;
    int lastIndexOf(char16_t c, int from) const;
    int indexOf(const JavaUString& s) const { return indexOf(s, 0); }
    int indexOf(const JavaUString& s, int from) const;
    int lastIndexOf(const JavaUString& s) const;
    int lastIndexOf(const JavaUString& s, int from) const;

    // end is exclusive here, unlike String::substring.
    JavaUString substring(int begin, int end) const;
    JavaUString substring(int begin) const;
    JavaUString concat(const JavaUString& other) const;
    JavaUString replace(char16_t from, char16_t to) const;
    JavaUString toLowerCase() const;
    JavaUString toUpperCase() const;
    JavaUString trim() const;
    // A NUL-terminated copy from the object allocator; free it with globalFree.
    char16_t* toCharArray() const;

    String toString();
    int32_t hashCode();
    operator const char16_t*() const;
    operator const char*() const;

    static JavaUString valueOf(bool b);
    static JavaUString valueOf(char16_t c);
    static JavaUString valueOf(const char16_t* data);
    static JavaUString valueOf(const char16_t* data, int offset, int count);
    static JavaUString valueOf(int32_t v);
    static JavaUString valueOf(int64_t v);
    static JavaUString valueOf(double v);
    static JavaUString valueOf(float v);
    static int LengthSZ(const char16_t* text);

private:
    explicit JavaUString(StringData* data) : m_pData(data) {}
    static StringData* newData(int length);
    static void release(StringData* data);
    void assign(StringData* data);
    const StringData& data() const;
    const char16_t* chars() const;
    static const char16_t* charsOf(const JavaUString& s) { return s.chars(); }
    JavaUString map(char16_t (*mapping)(char16_t)) const;

    StringData* m_pData;
};

// Enters JavaUString into the class registry.
LARKOBJ_API void registerJavaUStringClass();
