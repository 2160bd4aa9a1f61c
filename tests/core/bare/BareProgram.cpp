// A program that does nothing but load and unload the library: its trace
// holds the library's start and stop lines and the heap's exit dump.
int main() { return 0; }
