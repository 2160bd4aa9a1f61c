// Classes in namespaces: constructors, destructors, static, virtual and
// const members of every access, data members and virtual tables.
namespace geo {
struct Point {
    int x, y;
};

// The public, protected and private sections matter: Microsoft name decoration encodes access, so
// moving a member to another section changes its symbol.
class Shape {
public:
    Shape();
    Shape(int sides, const char* name);
    Shape(const Shape& other);
    virtual ~Shape();
    virtual double area() const;
    virtual void scale(double factor);
    int sides() const;
    const char* name() const;
    void rename(const char* name, unsigned int length);
    static int count();
    static Shape* make(int sides);
    static int s_count;
    static const double s_unit;

protected:
    virtual void changed(int what);
    void notify(Shape* from, int what) const;
    static void trace(const char* text);

private:
    void reset();
    static long s_serial;
    int m_sides;
    const char* m_name;
};

Shape::Shape() : m_sides(0), m_name(0) {}
// Only the pointer is kept, so the text passed in must outlive the shape; the callers here pass
// string literals.
Shape::Shape(int sides, const char* name) : m_sides(sides), m_name(name) {}
Shape::Shape(const Shape& other) : m_sides(other.m_sides), m_name(other.m_name) {}
Shape::~Shape() {}
double Shape::area() const { return 0; }
// Leaving out a parameter's name does not change the signature, so the symbol stays the same as
// with one.
void Shape::scale(double) {}
int Shape::sides() const { return m_sides; }
const char* Shape::name() const { return m_name; }
void Shape::rename(const char* name, unsigned int) { m_name = name; }
int Shape::count() { return s_count; }
Shape* Shape::make(int) { return 0; }
void Shape::changed(int) {}
void Shape::notify(Shape*, int) const {}
void Shape::trace(const char*) {}
void Shape::reset() { m_sides = 0; }
int Shape::s_count = 0;
const double Shape::s_unit = 1.0;
long Shape::s_serial = 0;

namespace detail {
class Polygon : public Shape {
public:
    Polygon(int sides, Point* points);
    ~Polygon();
    // Overrides Shape::area and is virtual through it, though the keyword is not repeated.
    double area() const;
    void move(Point by, Point* out);
    Point corner(int index) const;
    Point& first();
    static Polygon* unit;

private:
    Point* m_points;
};

Polygon::Polygon(int sides, Point* points) : Shape(sides, "polygon"), m_points(points) {}
Polygon::~Polygon() {}
double Polygon::area() const { return 1; }
void Polygon::move(Point, Point*) {}
// Returns a copy of the first point whatever the index, while first returns a reference to that
// same point.
Point Polygon::corner(int) const { return m_points[0]; }
Point& Polygon::first() { return m_points[0]; }
Polygon* Polygon::unit = 0;
}  // namespace detail
}  // namespace geo

geo::Shape* global_shape = 0;
int global_counter = 3;
// The second const gives this pointer internal linkage, unlike the globals around it.
const char* const global_title = "shapes";
geo::Point global_points[4];

void use_shapes() {
    geo::Point p = {1, 2};
    // poly holds the address of p, and move takes p once as a copy and once by address.
    geo::detail::Polygon poly(3, &p);
    poly.move(p, &p);
    delete new geo::Shape(4, "square");
}
