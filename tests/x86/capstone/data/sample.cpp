// C++ code for the decoder comparison: virtual calls, exceptions, templates
// and the standard library's inline code.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Shapes are built by make, owned through unique_ptr to the base type, and summed by total through
// the virtual area call. parse reports bad text by throwing, and safeParse turns either exception
// into -1. The two median wrappers instantiate one template for different element types, and join
// concatenates strings.
struct Shape {
    // Must be virtual, because the vector destroys each Circle and Rect through a Shape pointer.
    virtual ~Shape() = default;
    virtual double area() const = 0;
    virtual std::string name() const { return "shape"; }
};

struct Circle : Shape {
    explicit Circle(double r) : r(r) {}
    double area() const override { return 3.14159265358979 * r * r; }
    std::string name() const override { return "circle"; }
    double r;
};

struct Rect : Shape {
    Rect(double w, double h) : w(w), h(h) {}
    double area() const override { return w * h; }
    double w, h;
};

double total(const std::vector<std::unique_ptr<Shape>>& shapes) {
    double sum = 0;
    for (const auto& s : shapes) sum += s->area();
    return sum;
}

std::vector<std::unique_ptr<Shape>> make(int n) {
    std::vector<std::unique_ptr<Shape>> v;
    for (int i = 0; i < n; ++i) {
        // n = 2 gives Rect(0, 1.5), then Circle(0.5).
        if (i % 2)
            v.push_back(std::make_unique<Circle>(i * 0.5));
        else
            v.push_back(std::make_unique<Rect>(i, i + 1.5));
    }
    return v;
}

int parse(const std::string& text) {
    if (text.empty()) throw std::invalid_argument("empty");
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw std::out_of_range(text);
        v = v * 10 + (c - '0');
    }
    return v;
}

int safeParse(const std::string& text) {
    try {
        return parse(text);
    } catch (const std::exception&) {
        return -1;
    }
}

// Takes the vector by value, so sorting leaves the caller's order alone. An even count yields the
// upper middle: {1, 2, 3, 4} gives 3.
template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T() : v[v.size() / 2];
}

double medianD(const std::vector<double>& v) { return median(v); }
long long medianL(const std::vector<long long>& v) { return median(v); }
std::string join(const std::vector<std::string>& v, char sep) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // The separator goes before each element but the first, so none trails.
        if (i) out += sep;
        out += v[i];
    }
    return out;
}
