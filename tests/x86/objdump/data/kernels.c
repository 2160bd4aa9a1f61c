/* C code for the objdump comparison: loops the vectoriser turns into SSE2
   at -O2 with -msse2 or -march=pentium4, scalar float and double math (SSE
   with -mfpmath=sse, x87 otherwise), branch-free selects that become CMOVcc
   and SETcc, bit scans and tests, narrow loads and stores. */
#include <math.h>
#include <stdint.h>
#include <string.h>

/* Each function gives the compiler one shape of code to turn into instructions; none calls
   another, and what they return matters less than what they compile to. They have external
   linkage, so they are emitted although nothing here uses them, and they take their inputs as
   parameters, so the work can't be folded into constants. Rewriting an expression changes which
   instructions get compared. */
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
unsigned umax3(unsigned a, unsigned b, unsigned c) { unsigned m = a > b ? a : b; return m > c ? m : c; }
int select_sign(int a, int b) { return a < 0 ? b : -b; }
/* The last match wins, as the loop has no early exit: {5, 7, 5} with key 5 gives 2. No match, or n
   of zero or less, gives -1. */
int pick(const int* p, int n, int key) {
    int best = -1;
    for (int i = 0; i < n; ++i) best = p[i] == key ? i : best;
    return best;
}
long long mix(long long a, long long b) { return a > b ? a - b : b ^ a; }
int is_less(double a, double b) { return a < b; }
/* Bit 0 is equality, bit 1 signed less, bit 2 unsigned greater: a = -1, b = 1 gives 2 + 4 = 6. */
int flags_of(int a, int b) { return (a == b) + 2 * (a < b) + 4 * ((unsigned)a > (unsigned)b); }

int bit_test(uint32_t v, int n) { return (v >> n) & 1; }
uint32_t bit_set(uint32_t v, int n) { return v | (1u << n); }
uint32_t bit_flip(uint32_t v, int n) { return v ^ (1u << n); }
/* The builtin is undefined for zero, hence the separate -1; v = 8 gives 3. */
int first_bit(uint32_t v) { return v ? __builtin_ctz(v) : -1; }
int last_bit(uint32_t v) { return v ? 31 - __builtin_clz(v) : -1; }
int pop(uint32_t v) { return __builtin_popcount(v); }
uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }

int widen(const signed char* s, const unsigned char* u, const short* w, const unsigned short* z, int i) {
    return s[i] + u[i] + w[i] + z[i];
}
void narrow(char* c, short* s, int v) { c[0] = (char)v; s[1] = (short)v; }

/* restrict is the caller's promise that the arrays don't overlap, which lets the loop be
   vectorised without an overlap check. */
void add_arrays(float* restrict d, const float* restrict a, const float* restrict b, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] + b[i] * 2.0f;
}
void scale(double* restrict d, const double* restrict a, double k, int n) {
    for (int i = 0; i < n; ++i) d[i] = a[i] * k - 1.0;
}
void add_ints(int* restrict d, const int* restrict a, const int* restrict b, int n) {
    for (int i = 0; i < n; ++i) d[i] = (a[i] + b[i]) ^ (a[i] & 7);
}
void mul_shorts(short* restrict d, const short* restrict a, int n) {
    for (int i = 0; i < n; ++i) d[i] = (short)(a[i] * 3 - (a[i] >> 2));
}
int sum_ints(const int* a, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += a[i];
    return s;
}
unsigned char max_bytes(const unsigned char* a, int n) {
    unsigned char m = 0;
    for (int i = 0; i < n; ++i) m = a[i] > m ? a[i] : m;
    return m;
}
void to_doubles(double* restrict d, const int* restrict a, int n) {
    for (int i = 0; i < n; ++i) d[i] = (double)a[i];
}
void to_floats(float* restrict d, const double* restrict a, int n) {
    for (int i = 0; i < n; ++i) d[i] = (float)a[i];
}
void clear(int* p, int n) { memset(p, 0, (size_t)n * sizeof *p); }
struct Pair { double a, b; long long c; };
void copy_pair(struct Pair* d, const struct Pair* s) { *d = *s; }

double dist(double x, double y) { return sqrt(x * x + y * y); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
/* With a NaN on either side the comparison is false and b is returned, unlike fmin. */
double dmin(double a, double b) { return a < b ? a : b; }
float fmax2(float a, float b) { return a > b ? a : b; }
int to_int(double d) { return (int)d; }
long long to_long(float f) { return (long long)f; }
/* Signed and unsigned differ here: v = -1 adds -1.0, while u = 0xFFFFFFFF adds 4294967295.0. */
double from_int(int v, unsigned u) { return (double)v + (double)u; }
float from_long(long long v) { return (float)v; }
double neg_abs(double v) { return -fabs(v); }
int cmp_d(double a, double b) { return (a > b) - (a < b); }
double poly(double x) { return ((x * 3.0 + 2.0) * x - 1.0) / (x + 4.0); }
double trig(double x) { return sin(x) + cos(x) * atan2(x, 2.0) + floor(x) + exp(x); }
