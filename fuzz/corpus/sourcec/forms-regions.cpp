#if A
void f(int a) {
#else
void f() {
#endif
  g();
}
#ifdef X
}
#endif
int a;
#endif
}
switch (k) { case 1: case 2: x(); default: ; }
class DECLSPEC_UUID("x") Y : Z { };
extern "C" { int f(void); }
static { n = 1; }
synchronized (this) { }
