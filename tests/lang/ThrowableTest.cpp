/*
 * Exercises exceptions that are created with new, held or thrown by pointer and destroyed through
 * Throwable::Delete. The cases cover their text form, which catch clause a thrown pointer matches,
 * and the count of live objects kept per class.
 */
#include <gtest/gtest.h>

#include "lang/Throwable.h"

namespace ThrowableTestLocal {

TEST(ThrowableTest, ToStringNamesTheClass) {
    Exception* e = new Exception(String("bad"));
    EXPECT_STREQ(e->toString().c_str(), "Exception::bad");
    Throwable::Delete(e);
    IOException* io = new IOException();
    EXPECT_STREQ(io->toString().c_str(), "IOException::");
    Throwable::Delete(io);
    Throwable::Delete(nullptr);
    EXPECT_STREQ(ClassCastException::ms_message.c_str(), "Illegal Cast Occurred");
}

TEST(ThrowableTest, FileNotFoundIsNotAnIOException) {
    int caughtBy = 0;
    try {
        try {
            // The inner clause takes only pointers convertible to IOException*, so this one passes
            // it by and the outer handler sets 2.
            throw new FileNotFoundException();
        } catch (IOException* e) {
            caughtBy = 1;
            Throwable::Delete(e);
        }
    } catch (Exception* e) {
        caughtBy = 2;
        EXPECT_EQ(e->getClass(), &FileNotFoundException::s_class);
        Throwable::Delete(e);
    }
    EXPECT_EQ(caughtBy, 2);
}

TEST(ThrowableTest, ExceptionsComeFromTheObjectHeap) {
    EXPECT_EQ(Exception::s_class.getElementsPerBlock(), 0);
    // Counts are compared with this baseline, so objects already alive do not matter.
    int before = NullPointerException::s_class.getObjectCount();
    Throwable* e = new NullPointerException();
    EXPECT_EQ(NullPointerException::s_class.getObjectCount(), before + 1);
    EXPECT_EQ(NullPointerException::s_class.getAllocator(), nullptr);
    Throwable::Delete(e);
    EXPECT_EQ(NullPointerException::s_class.getObjectCount(), before);
}

}  // namespace ThrowableTestLocal
