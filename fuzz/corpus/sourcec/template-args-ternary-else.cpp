/*
 * Prints the results of nested ternaries, else chains and template arguments, so that a different
 * grouping shows as different numbers. main runs the helpers for i from 0 to 3, then prints the
 * enum values once.
 */
#include <cstdio>
#include <map>
#include <memory>
#include <vector>
template <typename T, typename A = std::allocator<T> > class Holder {
public:
  T value;
};
template <typename T> class Box {
public:
  T item;
};
class List {
public:
  template <typename E> class Inner {
  public:
    E e;
  };
  class Plain {
  public:
    int p;
  };
  Inner<int> wrap(int v) { Inner<int> i; i.e = v; return i; }
  Plain *plain() { return 0; }
};
enum Color { Red = 1, Green, Blue = Red + 2 };
// Green is 2, so Low is 2 << 1 = 4 and High is 4 | 3 = 7.
enum Mask { Low = Green << 1, High = Low | Blue };
int pick(int c, int a, int x, int p) { return c ? a : x == p; }
// With c = 0, a = 3, x = 2, p = 2: r is 2 + 4 = 6, s is 2, and the result is 62.
int chain(int c, int a, int x, int p) { int r = c ? a : x + p * 2, s = 1; s = c ? s : a ? x : p; return r * 10 + s; }
int sum(int a, int b) { return a + b; }
int call(int c, int a, int x) { return sum(c ? a : x, a); }
// The first else belongs to if (b): a = 1, b = 0 gives 2, while a = 0 gives 3.
int nest(int a, int b) { int r = 0; if (a) if (b) r = 1; else r = 2; else r = 3; return r; }
int nest2(int a, int b, int x) { if (a) while (b) b--; else x = 3; if (a) if (b) x = 1; else if (x) x = 2; else x = 4; else x = 5; return x; }
int local(int v) {
  Box<int> b; b.item = v;
  Holder<int, std::allocator<int> > h; h.value = b.item * 2;
  std::map<int, std::vector<int> > m; m[1].push_back(h.value);
  Box<Box<int>> bb; bb.item.item = 3;
  return m[1][0] + bb.item.item;
}
int main() {
  List l;
  for (int i = 0; i < 4; i++)
    printf("%d %d %d %d %d %d %d\n", pick(i & 1, 5, i, 2), chain(i & 1, 3, i, 2), call(i & 2, 4, i), nest(i & 1, i & 2),
           nest2(i & 1, i & 2, i), local(i), l.wrap(i).e);
  printf("%d %d %d %d\n", Blue, Low, High, l.plain() == 0);
  return 0;
}
