// Nests template arguments and if/else chains, where > closes a list or compares, and else binds
// to the nearest open if.
template <typename T, typename A = X<T> > class H { };
int f(int c) { if (c) if (c > 1) g(); else h(); else k(); return c ? 1 : c == 2; }
class L { class I {}; template <typename E> class J {}; J<int> w(); I *p(); };
int z() { H<int, std::map<int, std::vector<int> > > h; Box<Box<int>> b; return 0; }
template <int N = (3 > 2)> struct S {};
