// Static system services: the clock, the environment, the platform's name
// and processor, array copies and process exit.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "lang/String.h"

class LARKOBJ_API System {
public:
    // Milliseconds since 1970-01-01 00:00 UTC.
    static int64_t currentTimeMillis();
    // Null when the variable is not set.
    static const char* getenv(const char* name);
    static String getOsName();
    static String getOsArch();
    static int getProcessorCount();
    [[noreturn]] static void exit(int status);

    // Copies count elements, overlapping ranges included. Null arrays throw
    // NullPointerException ("src", "dst"), negative positions or counts
    // ArrayIndexOutOfBoundsException; a count of 0 does nothing at all.
    static void arraycopy(const unsigned char* src, int srcPos, unsigned char* dst, int dstPos, int count);
    static void arraycopy(const char16_t* src, int srcPos, char16_t* dst, int dstPos, int count);
    static void arraycopy(void* const* src, int srcPos, void** dst, int dstPos, int count);
    // Element by element as owning references: each slot releases what it
    // held and keeps a reference to what it receives.
    static void arraycopy(Object* const* src, int srcPos, Object** dst, int dstPos, int count);

private:
    static bool checkCopy(const void* src, int srcPos, const void* dst, int dstPos, int count);
};
