/* Sets b to 1 + 6 - 4 = 3, so the else loop turns three times. */
int main(int argc, char** argv) { int a = 1, b; b = a + 2 * 3 - 4; if (a > b) return (a); else { while (b--) f(a, , b); } return 0; }
