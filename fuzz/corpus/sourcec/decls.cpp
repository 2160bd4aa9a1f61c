// Declares a macro, bit-field struct, pointer typedefs and a class with two bases.
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#include <stdio.h>
struct P { int x : 3; char *name; } pt;
typedef unsigned long DWORD, *PDWORD;
class A : public B, protected virtual C { public: virtual void f() const = 0; A::~A(); operator==(int); };
