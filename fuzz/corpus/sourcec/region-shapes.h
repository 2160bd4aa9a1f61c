// Shapes and their drawing.
#ifndef SHAPES_H
#define SHAPES_H

namespace geo {

// Blue follows Green, so it is 3.
enum Color { Red, Green = 2, Blue };

struct Point { int x; int y; };

class Shape {
public:
    // Virtual, so that deleting a Circle through a Shape pointer runs Circle's destructor too.
    virtual ~Shape() {}
    virtual double area() const = 0;
    Color color;
};

class DECLSPEC_UUID("0bfcc060-8c1d-11d0-accd-00aa0060275c") Circle : public Shape {
public:
    Circle(Point c, double r) : m_center(c), m_radius(r) {}
    // A radius of 2 gives 3.14159 * 4 = 12.56636.
    double area() const { return 3.14159 * m_radius * m_radius; }
private:
    Point m_center;
    double m_radius;
};

}  // namespace geo

extern "C" {
int shapes_count(void);
}

#endif
