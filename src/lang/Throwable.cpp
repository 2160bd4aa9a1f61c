/*
 * Builds the exception classes' shared behaviour: class records, default message texts,
 * registration and the raising of out-of-memory errors. Each class made by the macro below gets a
 * static ms_message, which throwing code can pass to the constructor. registerExceptionClasses
 * prepares the classes at start-up and sets aside storage for OutOfMemoryError; throwOutOfMemory
 * later relies on that storage. Errors are thrown as pointers, so the handler that catches one has
 * to dispose of it.
 */
#include "lang/Throwable.h"

#include <unistd.h>

#include <cstdlib>

#include "core/Module.h"
#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(Throwable, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Error, Throwable)
LARK_IMPLEMENT_CLASS(Exception, Throwable)

Throwable::~Throwable() {}

// Joins the class name of the actual object, two colons and the message. getMessage is virtual, so
// a class that overrides it changes this text as well as the message box.
String Throwable::toString() const {
    StringBuffer text(128);
    text.append(getClass()->getClassName());
    text.append("::");
    text.append(getMessage());
    return text.toString();
}

void Throwable::showErrorMessage() const { libraryModule().messageBox(getMessage()); }

// OutOfMemoryError derives from Exception, not from Error, so a handler for Error* does not catch
// what is thrown here.
void throwOutOfMemory() {
    // Set while the error object is being made. If that allocation runs short and calls this
    // function again, the flag stops endless recursion; being per thread, it does not mistake
    // another thread's shortage for a nested one.
    static thread_local bool t_bThrowing = false;
    if (t_bThrowing) {
        // The text is static and goes straight to descriptor 2, so reporting needs no heap. The
        // size less one leaves out the NUL: 14 bytes are written.
        static const char kText[] = "Out of memory\n";
        (void)!::write(2, kText, sizeof kText - 1);
        std::abort();
    }
    t_bThrowing = true;
    OutOfMemoryError* error;
    try {
        error = new OutOfMemoryError(OutOfMemoryError::ms_message);
    } catch (...) {
        // Without this reset, an exception from the constructor or allocator would leave the flag
        // set, and this thread's next shortage would abort.
        t_bThrowing = false;
        throw;
    }
    // Cleared before the throw, since nothing after it runs.
    t_bThrowing = false;
    throw error;
}

#define LARK_IMPLEMENT_EXCEPTION(X, text) \
    LARK_IMPLEMENT_CLASS(X, Exception)    \
    String X::ms_message(text);

LARK_IMPLEMENT_EXCEPTION(NotSupportedException, "Not supported exception")
LARK_IMPLEMENT_EXCEPTION(NullPointerException, "Null pointer exception")
LARK_IMPLEMENT_EXCEPTION(StringIndexOutOfBoundsException, "String index out of bounds")
LARK_IMPLEMENT_EXCEPTION(IllegalStateException, "Illegal state")
LARK_IMPLEMENT_EXCEPTION(IllegalThreadStateException, "Illegal thread state")
LARK_IMPLEMENT_EXCEPTION(IllegalMonitorStateException, "Illegal monitor state")
LARK_IMPLEMENT_EXCEPTION(NotActiveException, "Not active")
LARK_IMPLEMENT_EXCEPTION(OutOfMemoryError, "Out of memory")
LARK_IMPLEMENT_EXCEPTION(RuntimeException, "RuntimeException")
LARK_IMPLEMENT_EXCEPTION(EmptyStackException, "Empty stack exception")
LARK_IMPLEMENT_EXCEPTION(IllegalArgumentException, "Illegal argument")
LARK_IMPLEMENT_EXCEPTION(ArrayIndexOutOfBoundsException, "Array index out of bounds")
LARK_IMPLEMENT_EXCEPTION(NoSuchElementException, "No such element")
LARK_IMPLEMENT_EXCEPTION(IOException, "IO exception")
LARK_IMPLEMENT_EXCEPTION(UTFDataFormatException, "Malformed UTF-8 string")
LARK_IMPLEMENT_EXCEPTION(UnsupportedEncodingException, "Unsupported encoding exception")
LARK_IMPLEMENT_EXCEPTION(MalformedURLException, "Malformed URL exception")
LARK_IMPLEMENT_EXCEPTION(EOFException, "End-of-input exception")
LARK_IMPLEMENT_EXCEPTION(FileNotFoundException, "File not found")
LARK_IMPLEMENT_EXCEPTION(ClassCastException, "Illegal Cast Occurred")
LARK_IMPLEMENT_EXCEPTION(MissingResourceException, "Missing Resource Exception")

// The library's sources are compiled together: those after this one do not
// see the macro.
#undef LARK_IMPLEMENT_EXCEPTION

constexpr int kOutOfMemoryReserve = 16;

// Exception objects come from the general object allocator, not a pool.
template <class X>
static void registerException() {
    X::initClass();
    X::s_class.setElementsPerBlock(0);
    X::registerClass();
}

// Base classes come before those derived from them: Throwable, then Error and Exception, then the
// rest.
void registerExceptionClasses() {
    registerException<Throwable>();
    registerException<Error>();
    registerException<Exception>();
    registerException<NotSupportedException>();
    registerException<NullPointerException>();
    registerException<StringIndexOutOfBoundsException>();
    registerException<IllegalStateException>();
    registerException<IllegalThreadStateException>();
    registerException<IllegalMonitorStateException>();
    registerException<NotActiveException>();
    registerException<OutOfMemoryError>();
    // The one exception with a pool of its own: made and freed once here, it
    // keeps a block with room, so that running out of storage can still be
    // reported when the heap has nothing left.
    OutOfMemoryError::s_class.setElementsPerBlock(kOutOfMemoryReserve);
    // Has to follow the new block size: registerException has just set it to 0, and an object made
    // under that setting would leave no pool block behind.
    delete new OutOfMemoryError(OutOfMemoryError::ms_message);
    registerException<RuntimeException>();
    registerException<EmptyStackException>();
    registerException<IllegalArgumentException>();
    registerException<ArrayIndexOutOfBoundsException>();
    registerException<NoSuchElementException>();
    registerException<IOException>();
    registerException<UTFDataFormatException>();
    registerException<UnsupportedEncodingException>();
    registerException<MalformedURLException>();
    registerException<EOFException>();
    registerException<FileNotFoundException>();
    registerException<ClassCastException>();
    registerException<MissingResourceException>();
}
