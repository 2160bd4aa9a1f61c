/*
 * Strings together enums, an alias and loose statements; case 1 falls into default.
 */
using namespace std;
using T = int;
enum { A, B = 2 } e;
typedef enum tagC { R, G } Color;
enum Fwd;
for (int i = 0, j = 1; i < n; i++) x();
switch (k) { case 1: a(); default: b(); }
do x(); while (c);
