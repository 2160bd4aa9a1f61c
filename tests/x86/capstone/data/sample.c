/* C code for the decoder comparison: integer and 64-bit arithmetic, bit
   fields, switch tables, strings, x87 floating point, variadic calls. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Small functions that share no global state and work on buffers the caller owns. Most stand
   alone, each taking its input as arguments and returning a value. The record functions belong
   together: fill writes one Flags, compare_flags orders two of them, and sort_flags hands that
   comparison to qsort. */
struct Flags {
    unsigned a : 3, b : 5, c : 1;
    short s;
    char name[20];
};

int checksum(const unsigned char* p, int n) {
    unsigned sum = 0;
    /* Rotates the 32-bit sum left by 5 and XORs in the next byte, so byte order matters. The bytes
       1, 2 give 1, then 32 ^ 2 = 34; n of 0 gives 0. */
    for (int i = 0; i < n; ++i) sum = (sum << 5) ^ (sum >> 27) ^ p[i];
    return (int)sum;
}

long long mix64(long long a, unsigned long long b, int s) {
    long long r = a * (long long)b;
    r ^= (long long)(b >> s);
    /* The | 1 keeps the divisor from being zero: s = 0 divides by 1. */
    r += a / (s | 1);
    return r % 1000003 + (long long)(b % 97);
}

int classify(int c) {
    switch (c) {
    case 0: return 10;
    case 1: return 21;
    case 2: return 32;
    case 3: return 43;
    case 4: return 54;
    case 5: return 65;
    case 6: return 76;
    case 7: return 87;
    default: return c < 0 ? -1 : c * 3;
    }
}

double poly(double x, const double* k, int n) {
    double r = 0;
    /* Horner's scheme from the highest coefficient down. With k = {1, 2, 3} and x = 2, r goes 3,
       8, 17. */
    for (int i = n - 1; i >= 0; --i) r = r * x + k[i];
    return r;
}

float blend(float a, float b, float t) {
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return a + (b - a) * t + sqrtf(fabsf(a * b));
}

long double ext(long double a, long double b) { return a / b + sin((double)a) * cos((double)b) + atan2(a, b); }

/* The three conversions round differently: -2.5 gives -2, -3 and -3, so -8. */
int to_int(double d) { return (int)d + (int)floor(d) + (int)lround(d); }

void fill(struct Flags* f, const char* name, int v) {
    memset(f, 0, sizeof *f);
    f->a = v & 7;
    /* v = 77 stores 5 in a and 9 here. */
    f->b = v >> 3;
    f->c = v < 0;
    f->s = (short)v;
    /* Copies at most 19 characters, so the last byte stays zero from the memset and ends the
       string. */
    strncpy(f->name, name, sizeof f->name - 1);
}

int compare_flags(const void* x, const void* y) {
    const struct Flags* a = x;
    const struct Flags* b = y;
    if (a->a != b->a) return a->a < b->a ? -1 : 1;
    return strcmp(a->name, b->name);
}

void sort_flags(struct Flags* f, int n) { qsort(f, n, sizeof *f, compare_flags); }

int format(char* out, size_t n, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(out, n, fmt, ap);
    va_end(ap);
    return r;
}

unsigned bits(unsigned x) {
    unsigned c = 0;
    while (x) {
        /* Clears the lowest set bit, so the loop runs once per set bit: 12, 8, 0 counts 2. */
        x &= x - 1;
        ++c;
    }
    return c + (x >> 3) + ((x & 0x10) != 0) + (unsigned)(x > 7);
}

char* reverse(char* s) {
    size_t n = strlen(s);
    for (size_t i = 0; i < n / 2; ++i) {
        char t = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = t;
    }
    return s;
}

unsigned short swap16(unsigned short v) { return (unsigned short)((v >> 8) | (v << 8)); }
unsigned swap32(unsigned v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
signed char narrow(int v) { return (signed char)(v * 3); }
int rotate(unsigned v, int s) { return (int)((v << s) | (v >> (32 - s))); }
