/* Declares enums bare, tagged, typedef'd and local; Q is 0, so f returns 0. */
enum { A, B = 2 } e;
enum Color { Red } c;
typedef enum { X } Y;
int f(void) { enum { Q }; return Q; }
