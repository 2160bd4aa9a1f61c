/* Small integer functions whose translation the tests evaluate against the
   same functions compiled natively. EXPORT is empty in the native build. */
#ifndef EXPORT
#define EXPORT __declspec(dllexport)
#endif

EXPORT int add_two(int a, int b) { return a + b; }
EXPORT int sub_const(int a) { return a - 7; }
EXPORT int mask_or(int a, int b, int c) { return (a & b) | c; }
EXPORT int xor_add(int a, int b) { return (a ^ b) + 12; }
EXPORT int neg_of(int a) { return -a; }
/* ~a is -a - 1, so not_minus(5, 2) is -6 - 2 = -8. */
EXPORT int not_minus(int a, int b) { return ~a - b; }
EXPORT int shift_left(int a) { return a << 3; }
EXPORT int __stdcall std_sum3(int a, int b, int c) { return a + b + c; }
EXPORT int max_of(int a, int b) { return a > b ? a : b; }

EXPORT int sum_to(int n) {
    int s = 0;
    /* The squares run from 0 to n - 1: sum_to(4) is 0 + 1 + 4 + 9 = 14, and n of zero or less
       gives 0. */
    for (int i = 0; i < n; i++) s += i * i;
    return s;
}

EXPORT int classify(int k) {
    switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 35;
    case 3: return 47;
    case 4: return 59;
    default: return -1;
    }
}

/* The sum is (x + 3) + (x - 7), so call_add(5) is 8 - 2 = 6. */
EXPORT int call_add(int x) { return add_two(x, 3) + sub_const(x); }

EXPORT int steps(int x) {
    int n = 0;
    while (x > 1) {
        /* steps(6) passes 3, 10, 5, 16, 8, 4, 2, 1 and returns 8. */
        x = (x & 1) ? 3 * x + 1 : x >> 1;
        n++;
    }
    return n;
}
