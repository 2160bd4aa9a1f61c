/* A DLL for the module views: twelve exported functions calling each
   other, a switch, a string table and calls into kernel32 and msvcrt. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Small functions with fixed arithmetic form a call graph from the static helpers up to f12, which
   reaches most of the exports. Results can be worked out by hand, except where f06 adds the tick
   count. */
static const char* const names[] = {"zero", "one", "two", "three", "four"};

static int __attribute__((noinline)) helper(int x) { return x * 3 + 1; }
/* twice(2) is helper(2) + helper(3) = 7 + 10 = 17; noinline keeps both helpers as real calls. */
static int __attribute__((noinline)) twice(int x) { return helper(x) + helper(x + 1); }

__declspec(dllexport) int f01(int a) { return helper(a); }
__declspec(dllexport) int f02(int a) { return twice(a); }
__declspec(dllexport) int f03(int a, int b) { return f01(a) + f02(b); }
/* The mask limits the index to 0..3, even for negative input, so "four" is never picked; f04(7)
   measures "three" and returns 5. */
__declspec(dllexport) int f04(int a) { return (int)strlen(names[a & 3]); }
__declspec(dllexport) int f05(int a) {
    switch (a) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 53;
    case 5: return 67;
    case 6: return 79;
    default: return -1;
    }
}
__declspec(dllexport) int f06(void) { return (int)GetTickCount(); }
__declspec(dllexport) int f07(const char* text) { return printf("%s\n", text); }
__declspec(dllexport) int f08(int a) { return f05(a) + f04(a); }
__declspec(dllexport) int __stdcall f09(int a, int b) { return a * b + f01(a); }
__declspec(dllexport) int f10(int a) { return f09(a, a) + f03(a, a); }
__declspec(dllexport) int f11(int a) { return a + 1; }
__declspec(dllexport) int f12(int a) { return f11(a) + f10(a) + f06(); }
