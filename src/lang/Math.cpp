#include "lang/Math.h"

#include <cmath>

double Math::abs(double a) { return a < 0 ? -a : a; }
float Math::abs(float a) { return a < 0 ? -a : a; }
int32_t Math::abs(int32_t a) { return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a; }
int64_t Math::abs(int64_t a) { return a < 0 ? static_cast<int64_t>(0u - static_cast<uint64_t>(a)) : a; }

// b also when either is a NaN: every comparison with a NaN is false.
double Math::max(double a, double b) { return a > b ? a : b; }
float Math::max(float a, float b) { return a > b ? a : b; }
int32_t Math::max(int32_t a, int32_t b) { return a > b ? a : b; }
int64_t Math::max(int64_t a, int64_t b) { return a > b ? a : b; }
double Math::min(double a, double b) { return a < b ? a : b; }
float Math::min(float a, float b) { return a < b ? a : b; }
int32_t Math::min(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t Math::min(int64_t a, int64_t b) { return a < b ? a : b; }

double Math::sin(double a) { return std::sin(a); }
double Math::cos(double a) { return std::cos(a); }
double Math::tan(double a) { return std::tan(a); }
double Math::asin(double a) { return std::asin(a); }
double Math::acos(double a) { return std::acos(a); }
double Math::atan(double a) { return std::atan(a); }
double Math::atan2(double y, double x) { return std::atan2(y, x); }
double Math::sqrt(double a) { return std::sqrt(a); }
double Math::pow(double x, double y) { return std::pow(x, y); }

// 2 to the power x log2(e), in extended precision as the floating-point
// unit computes it, so that large x lose no digits.
double Math::exp(double x) {
    constexpr long double log2e = 1.4426950408889634073599246810018921L;
    return static_cast<double>(std::exp2(static_cast<long double>(x) * log2e));
}

double Math::log(double x) { return std::log(x); }
double Math::log2(double x) { return std::log10(x) / std::log10(2.0); }
double Math::ceil(double a) { return std::ceil(a); }
double Math::floor(double a) { return std::floor(a); }

int32_t Math::round(double x) {
    double rounded = std::floor(x + 0.5);
    if (!(rounded >= -2147483648.0 && rounded < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

double Math::rint(double x) {
    double below = std::floor(x);
    if (std::fmod(below, 2.0) == 0.0) return std::ceil(x - 0.5);
    return std::floor(x + 0.5);
}

double Math::IEEEremainder(double x, double y) {
    double r = x - rint(x / y) * y;
    if (r != 0.0) return r;
    return x == 0.0 ? x : 0.0;
}

// The C runtime's generator: a linear congruence whose bits 16 to 30 are
// the answer (0 to 32767). Each thread starts from seed 1, so the sequence
// is the same in every run.
static int nextRandom15() {
    static thread_local uint32_t s_seed = 1;
    s_seed = s_seed * 214013u + 2531011u;
    return static_cast<int>((s_seed >> 16) & 0x7FFF);
}

double Math::random() { return nextRandom15() / 32767.1; }
