// Operators: members and free ones, conversions, new and delete in their
// single and array forms.
typedef unsigned int size_type;

// Wraps one int. The arithmetic, bit and shift operators build a new Number and leave both
// operands alone, while the assigning forms change m_value and return *this so that they can be
// chained.
class Number {
public:
    // Not explicit, so an int converts to a Number by itself; the conversion operators further
    // down go the other way.
    Number(int value);
    Number& operator=(const Number& other);
    Number operator+(const Number& other) const;
    Number operator-(const Number& other) const;
    Number operator*(int factor) const;
    Number operator/(int divisor) const;
    Number operator%(int divisor) const;
    Number& operator+=(const Number& other);
    Number& operator-=(const Number& other);
    Number& operator*=(int factor);
    Number& operator/=(int divisor);
    Number& operator%=(int divisor);
    Number& operator<<=(int bits);
    Number& operator>>=(int bits);
    Number& operator&=(int mask);
    Number& operator|=(int mask);
    Number& operator^=(int mask);
    Number operator<<(int bits) const;
    Number operator>>(int bits) const;
    Number operator&(int mask) const;
    Number operator|(int mask) const;
    Number operator^(int mask) const;
    Number operator~() const;
    Number operator-() const;
    int operator!() const;
    int operator==(const Number& other) const;
    int operator!=(const Number& other) const;
    int operator<(const Number& other) const;
    int operator<=(const Number& other) const;
    int operator>(const Number& other) const;
    int operator>=(const Number& other) const;
    // Overloaded && and || are ordinary calls, so both operands are evaluated before the body
    // runs, unlike the built-in forms.
    int operator&&(const Number& other) const;
    int operator||(const Number& other) const;
    Number& operator++();
    // The unnamed int only marks the postfix form and is not used.
    Number operator++(int);
    Number& operator--();
    Number operator--(int);
    int operator[](int index) const;
    int operator()(int a, int b);
    Number* operator->();
    int operator->*(int member);
    Number& operator,(Number& other);
    operator int() const;
    operator double() const;
    operator const char*() const;
    // Allocation functions must take the platform's size_t, so size_type has to be the same type;
    // unsigned int fits 32-bit targets.
    static void* operator new(size_type size);
    static void* operator new[](size_type size);
    static void operator delete(void* p);
    static void operator delete[](void* p);

private:
    int m_value;
};

Number::Number(int value) : m_value(value) {}
Number& Number::operator=(const Number& other) { m_value = other.m_value; return *this; }
Number Number::operator+(const Number& o) const { return Number(m_value + o.m_value); }
Number Number::operator-(const Number& o) const { return Number(m_value - o.m_value); }
Number Number::operator*(int f) const { return Number(m_value * f); }
// The divisor must not be zero here or in the remainder below. Division rounds toward zero: -7 / 2
// is -3 and -7 % 2 is -1.
Number Number::operator/(int d) const { return Number(m_value / d); }
Number Number::operator%(int d) const { return Number(m_value % d); }
Number& Number::operator+=(const Number& o) { m_value += o.m_value; return *this; }
Number& Number::operator-=(const Number& o) { m_value -= o.m_value; return *this; }
Number& Number::operator*=(int f) { m_value *= f; return *this; }
Number& Number::operator/=(int d) { m_value /= d; return *this; }
Number& Number::operator%=(int d) { m_value %= d; return *this; }
Number& Number::operator<<=(int b) { m_value <<= b; return *this; }
Number& Number::operator>>=(int b) { m_value >>= b; return *this; }
Number& Number::operator&=(int m) { m_value &= m; return *this; }
Number& Number::operator|=(int m) { m_value |= m; return *this; }
Number& Number::operator^=(int m) { m_value ^= m; return *this; }
// The shift count must be at least 0 and less than the width of int in bits.
Number Number::operator<<(int b) const { return Number(m_value << b); }
Number Number::operator>>(int b) const { return Number(m_value >> b); }
Number Number::operator&(int m) const { return Number(m_value & m); }
Number Number::operator|(int m) const { return Number(m_value | m); }
Number Number::operator^(int m) const { return Number(m_value ^ m); }
Number Number::operator~() const { return Number(~m_value); }
Number Number::operator-() const { return Number(-m_value); }
int Number::operator!() const { return !m_value; }
int Number::operator==(const Number& o) const { return m_value == o.m_value; }
int Number::operator!=(const Number& o) const { return m_value != o.m_value; }
int Number::operator<(const Number& o) const { return m_value < o.m_value; }
int Number::operator<=(const Number& o) const { return m_value <= o.m_value; }
int Number::operator>(const Number& o) const { return m_value > o.m_value; }
int Number::operator>=(const Number& o) const { return m_value >= o.m_value; }
int Number::operator&&(const Number& o) const { return m_value && o.m_value; }
int Number::operator||(const Number& o) const { return m_value || o.m_value; }
Number& Number::operator++() { ++m_value; return *this; }
// The result is built from the value before the increment: 5 returns 5 and leaves 6.
Number Number::operator++(int) { return Number(m_value++); }
Number& Number::operator--() { --m_value; return *this; }
Number Number::operator--(int) { return Number(m_value--); }
// Adds the index instead of looking anything up: a Number of 10 with index 3 gives 13.
int Number::operator[](int i) const { return m_value + i; }
int Number::operator()(int a, int b) { return a + b; }
Number* Number::operator->() { return this; }
int Number::operator->*(int m) { return m; }
Number& Number::operator,(Number& o) { return o; }
Number::operator int() const { return m_value; }
Number::operator double() const { return m_value; }
Number::operator const char*() const { return "n"; }
// The allocation functions below, member and global, all return the start of this buffer, and the
// deletes are empty because nothing came from a heap.
static char s_arena[256];
void* Number::operator new(size_type) { return s_arena; }
void* Number::operator new[](size_type) { return s_arena; }
void Number::operator delete(void*) {}
void Number::operator delete[](void*) {}

// A member operator cannot have an int on its left, so these free forms swap the operands and use
// the member: 2 + Number(3) becomes Number(3) + Number(2). Converting a to a Number picks the
// member, not this function again.
Number operator+(int a, const Number& b) { return b + Number(a); }
int operator==(int a, const Number& b) { return b == Number(a); }
// These replace the global forms for the whole program that links them, not just for Number.
void* operator new(size_type size) { return s_arena; }
void* operator new[](size_type size) { return s_arena; }
void operator delete(void* p) noexcept {}
void operator delete[](void* p) noexcept {}
