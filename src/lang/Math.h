// Static numeric functions and the two constants.
#pragma once

#include <cstdint>

#include "core/Object.h"

class LARKOBJ_API Math {
public:
    static constexpr double E = 2.718281828459045;
    static constexpr double PI = 3.141592653589793;

    Math& operator=(const Math&) { return *this; }

    // The platform's long is 32 bits, so the long forms are the int32_t
    // ones; the int64_t forms keep 64-bit arguments from being ambiguous.
    static double abs(double a);
    static float abs(float a);
    static int32_t abs(int32_t a);
    static int64_t abs(int64_t a);
    static double max(double a, double b);
    static float max(float a, float b);
    static int32_t max(int32_t a, int32_t b);
    static int64_t max(int64_t a, int64_t b);
    static double min(double a, double b);
    static float min(float a, float b);
    static int32_t min(int32_t a, int32_t b);
    static int64_t min(int64_t a, int64_t b);

    static double sin(double a);
    static double cos(double a);
    static double tan(double a);
    static double asin(double a);
    static double acos(double a);
    static double atan(double a);
    static double atan2(double y, double x);
    static double sqrt(double a);
    static double pow(double x, double y);
    static double exp(double x);
    static double log(double x);
    static double log2(double x);
    static double ceil(double a);
    static double floor(double a);

    // floor (x + 0.5) truncated to int; a value outside the int range (or a
    // NaN) gives INT32_MIN, the processor's integer-indefinite answer.
    static int32_t round(double x);
    // Nearest integer, ties to the even one.
    static double rint(double x);
    static double IEEEremainder(double x, double y);
    // From 0 up to but not including 1, from a 15-bit generator that every
    // thread starts from the same seed.
    static double random();
};
