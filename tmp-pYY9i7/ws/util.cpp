// Doubles by adding; twice(4) is 8, and int overflow is undefined.
int twice(int x) { return x + x; }
