/* Functions whose shape the analysis tests know: a stdcall function with
   three parameters, a C function with two, a switch with a jump table, and
   a caller of all three. */
__declspec(dllexport) int __stdcall std_three(int a, int b, int c) { return a * b + c; }

__declspec(dllexport) int cdecl_two(int a, int b) { return a - b; }

__declspec(dllexport) int with_switch(int k, int v) {
    switch (k) {
    case 0: return v * 3 + 1;
    case 1: return v ^ 0x55;
    case 2: return v << 3;
    case 3: return v - 77;
    case 4: return v / 7;
    case 5: return v % 13;
    case 6: return v & 0x3F0;
    default: return 0;
    }
}

__declspec(dllexport) int caller(int x) { return std_three(x, 2, 3) + cdecl_two(x, 1) + with_switch(x, x); }
