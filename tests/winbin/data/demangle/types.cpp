// Parameter types: the basic types, pointers and references at several
// levels, const and volatile, enums, function pointers, member function
// pointers, class templates and back-references between parameters.
enum Color { red, green };
namespace ui {
enum Align { left, right };
struct Rect {
    int x;
};
class Window {
public:
    void draw(Rect* r);
};
void Window::draw(Rect*) {}
}  // namespace ui

template <class T>
struct Box {
    T value;
};
template <class K, class V>
struct Pair {
    K key;
    V value;
};
namespace ui {
template <class T>
struct List {
    T* items;
};
}  // namespace ui

void basics(char a, unsigned char b, short c, unsigned short d, int e, unsigned int f, long g, unsigned long h,
            float i, double j, __int64 k, unsigned __int64 l) {}
void pointers(char* a, char** b, const char* c, int* const* d, void* e, const void* f) {}
void references(int& a, const int& b, char*& c, ui::Rect& d, const ui::Rect& e) {}
// In the Microsoft name scheme a parameter type longer than one letter is written out once, and a
// later parameter of the same type is only a digit naming its place in that list. Here b, d and f
// become 0, 1 and 2, so each depends on the parameters before it and their order must not change.
void repeated(char* a, char* b, ui::Rect* c, ui::Rect* d, const char* e, const char* f) {}
// Array parameters adjust to pointers, so the signature is the same as (int*, char*) and the bound
// 10 leaves no trace in it.
void arrays(int a[], char b[10]) {}
void enums(Color a, ui::Align b, Color* c) {}
void classes(ui::Rect a, ui::Rect* b, ui::Window& c) {}
void functions(void (*a)(int), int (*b)(char*, ...), void (__stdcall* c)(void*), char* d) {}
void members(void (ui::Window::*a)(ui::Rect*), int b) {}
void templates(Box<int> a, Box<char*> b, Box<ui::Rect> c, Pair<int, double> d, Pair<ui::Rect, ui::Rect> e) {}
void nested_templates(Box<Box<int> > a, ui::List<Color> b, Pair<Box<int>, Box<int> > c, Box<int>* d) {}
Box<int> make_box(int v) { Box<int> b = {v}; return b; }
ui::Rect* find_rect(const char* name, ui::Rect* rects, int count) { return rects; }
const char* describe(Color c) { return "c"; }
void mixed(Box<int> a, Box<int> b, int* c, int* d, Color e, Color f) {}

// Types outside the grammar that is read.
void outside(bool a, wchar_t b, signed char c, long double d) {}
void rvalue(int&& a) {}
void volatiles(volatile int* a) {}
template <class T>
T identity(T v) { return v; }
template <int N>
struct Fixed {
    int v[N];
};
void fixed(Fixed<4> a) {}
// These calls instantiate identity for int and for double. Without a use the template would emit
// no function, and so no name to read.
void use_templates() {
    identity(3);
    identity(2.0);
}
