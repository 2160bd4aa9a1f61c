/* A console program with a table of function pointers and imports. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int twice(int x) { return 2 * x; }
static int square(int x) { return x * x; }
int (*operations[])(int) = {twice, square, abs};
const char* names[] = {"twice", "square", "abs"};

int main(int argc, char** argv) {
    int total = 0;
    for (int i = 0; i < 3; ++i) total += operations[i](argc + (int)strlen(names[i]));
    printf("%d %s\n", total, argc > 1 ? argv[1] : "");
    return 0;
}
