// Static data the analysis classifies: two classes with virtual tables whose
// slots all read `this` and take a parameter, a table of two pointers to static functions, and a
// function that hands out a pointer to another.
struct Shape {
    virtual int area(int scale) const = 0;
    virtual int sides(int extra) const { return extra; }
};

struct Square : Shape {
    int s;
    constexpr Square(int v) : s(v) {}
    int area(int scale) const override { return s * s * scale; }
    int sides(int extra) const override { return s ? 4 + extra : 0; }
};

struct Tri : Shape {
    int b, h;
    constexpr Tri(int x, int y) : b(x), h(y) {}
    int area(int scale) const override { return b * h * scale / 2; }
    int sides(int extra) const override { return b ? 3 + extra : 0; }
};

static Square g_square(3);
static Tri g_tri(4, 5);

static int twice(int v) { return v * 2; }
static int thrice(int v) { return v * 3; }
static int (*g_ops[2])(int) = {twice, thrice};

extern "C" __declspec(dllexport) const Shape* get_shape(int k) {
    return k ? static_cast<const Shape*>(&g_tri) : &g_square;
}
extern "C" __declspec(dllexport) int apply(int k, int v) { return g_ops[k & 1](v); }
extern "C" __declspec(dllexport) int total(int k) {
    const Shape* s = get_shape(k);
    return s->area(2) + s->sides(1);
}
extern "C" __declspec(dllexport) int (*pick(int k))(int) { return k ? thrice : twice; }
