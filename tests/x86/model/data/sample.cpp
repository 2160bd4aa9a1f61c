// A DLL with classes, virtual methods, data and imports.
extern "C" __declspec(dllimport) void* __stdcall GetProcessHeap(void);
// On 32-bit x86 a __stdcall callee pops its own arguments, so another convention here would
// unbalance the stack.
extern "C" __declspec(dllimport) void* __stdcall HeapAlloc(void*, unsigned long, unsigned long);
extern "C" __declspec(dllimport) int __stdcall lstrlenA(const char*);

class __declspec(dllexport) Shape {
public:
    Shape(int sides);
    virtual ~Shape();
    virtual int sides() const;
    virtual double area(double scale);
    static int count();
    int m_sides;
};

Shape::Shape(int sides) : m_sides(sides) {}
Shape::~Shape() {}
int Shape::sides() const { return m_sides; }
double Shape::area(double scale) { return scale * m_sides; }
int Shape::count() { return lstrlenA("shape"); }

namespace geo {
class __declspec(dllexport) Point {
public:
    int x, y;
    int sum() const;
    Point& operator=(const Point& other);
};
int Point::sum() const { return x + y; }
Point& Point::operator=(const Point& other) { x = other.x; y = other.y; return *this; }
}

extern "C" __declspec(dllexport) int sample_add(int a, int b) { return a + b; }
// With flags of 0 the block is not zeroed, and failure comes back as null.
extern "C" __declspec(dllexport) void* sample_alloc(unsigned long n) { return HeapAlloc(GetProcessHeap(), 0, n); }
__declspec(dllexport) int sample_counter = 7;
__declspec(dllexport) const char* sample_names[3] = {"one", "two", "three"};
int (*sample_table[2])(int, int) = {sample_add, sample_add};
// The mask keeps negative i within the two slots as well: -3 & 1 is 1, and the call returns -3 + 2
// = -1.
extern "C" __declspec(dllexport) int sample_call(int i) { return sample_table[i & 1](i, 2); }
#if defined(_MSC_VER)
// MSVC refers to this symbol once code uses floating point, as Shape::area does; defining it here
// satisfies the linker without the C runtime.
extern "C" int _fltused = 0;
// Shape's virtual destructor makes the compiler refer to operator delete; this one frees nothing.
void operator delete(void*) {}
void operator delete(void*, unsigned int) {}
#endif
