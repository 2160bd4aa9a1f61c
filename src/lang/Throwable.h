// The exception family: heap objects thrown as pointers, disposed of by the
// handler with Throwable::Delete.
#pragma once

#include "core/Class.h"

class LARKOBJ_API Throwable : public ObjectRefCount {
    LARK_DECLARE_CLASS(Throwable)
public:
    Throwable() {}
    explicit Throwable(String message) : m_message(message) {}
    ~Throwable() override;

    String toString() const override;
    virtual String getMessage() const { return m_message; }

    void showErrorMessage() const;
    static void Delete(Throwable* e) { if (e) delete e; }

protected:
    String m_message;
};

class LARKOBJ_API Error : public Throwable {
    LARK_DECLARE_CLASS(Error)
public:
    Error() {}
    explicit Error(String message) : Throwable(message) {}
};

class LARKOBJ_API Exception : public Throwable {
    LARK_DECLARE_CLASS(Exception)
public:
    Exception() {}
    explicit Exception(String message) : Throwable(message) {}
};

// The standard exceptions all derive straight from Exception.
#define LARK_DECLARE_EXCEPTION(X)                       \
    class LARKOBJ_API X : public Exception {            \
        LARK_DECLARE_CLASS(X)                           \
    public:                                             \
        X() {}                                          \
        explicit X(String message) : Exception(message) {} \
        static String ms_message;                       \
    };

LARK_DECLARE_EXCEPTION(NotSupportedException)
LARK_DECLARE_EXCEPTION(NullPointerException)
LARK_DECLARE_EXCEPTION(StringIndexOutOfBoundsException)
LARK_DECLARE_EXCEPTION(IllegalStateException)
LARK_DECLARE_EXCEPTION(IllegalThreadStateException)
LARK_DECLARE_EXCEPTION(IllegalMonitorStateException)
LARK_DECLARE_EXCEPTION(NotActiveException)
LARK_DECLARE_EXCEPTION(OutOfMemoryError)
// Throws a new OutOfMemoryError. The error's own pool is filled at start-up,
// so it can be made when the heap has nothing left; should even that fail,
// the process ends with the message rather than run on without storage.
[[noreturn]] LARKOBJ_API void throwOutOfMemory();
LARK_DECLARE_EXCEPTION(RuntimeException)
LARK_DECLARE_EXCEPTION(EmptyStackException)
LARK_DECLARE_EXCEPTION(IllegalArgumentException)
LARK_DECLARE_EXCEPTION(ArrayIndexOutOfBoundsException)
LARK_DECLARE_EXCEPTION(NoSuchElementException)
LARK_DECLARE_EXCEPTION(IOException)
LARK_DECLARE_EXCEPTION(UTFDataFormatException)
LARK_DECLARE_EXCEPTION(UnsupportedEncodingException)
LARK_DECLARE_EXCEPTION(MalformedURLException)
LARK_DECLARE_EXCEPTION(EOFException)
LARK_DECLARE_EXCEPTION(FileNotFoundException)
LARK_DECLARE_EXCEPTION(ClassCastException)
LARK_DECLARE_EXCEPTION(MissingResourceException)

// Registers the exception classes in their fixed order.
LARKOBJ_API void registerExceptionClasses();
