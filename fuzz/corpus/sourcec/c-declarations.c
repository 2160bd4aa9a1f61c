/*
 * Declares C forms that are awkward to parse: bit-fields, function pointers, K&R parameters,
 * designated initialisers, goto. In main, v.p starts at 2, so the do loop runs twice before it
 * returns.
 */
#include <stddef.h>
#define V(x) V_##x
typedef struct node { struct node *next; unsigned flags : 3; unsigned : 0; char name[0]; } node_t;
enum e { V(A), V(B) = 2 };
static int (*handlers[4])(int, char **);
int old_style(a, b) int a; char *b; { return a + *b; }
union u { int i; float f; } g = { .f = 1.5f };
int main(int argc, char **argv) {
    int arr[] = { [2] = 5, [0] = 1 };
    struct pq { int p, q; } v = (struct pq){2, 3};
    const wchar_t *w = L"wide"; int class = _Generic(argc, int: 1, default: 2);
    for (int i = 0; i < argc; ++i) switch (argv[i][0]) { case 'a': goto out; default: break; }
out:
    do v.p--; while (v.p > 0);
    return argc ? arr[0] = 1, arr[1] = 2, 3 : 4;
}
