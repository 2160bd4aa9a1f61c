// Small values of the window layer: colours, rectangles, sizes and fonts.
#pragma once

#include "larkwin/Larkwin.h"

// A colour as 0x00BBGGRR.
class LARKWIN_API Color {
public:
    constexpr Color() : m_value(0) {}
    // Bits above the low 24 are dropped, so 0xFF0000FF is stored as 0x0000FF, which is pure red,
    // and compares equal to it.
    constexpr explicit Color(uint32_t value) : m_value(value & 0xFFFFFF) {}
    // Each channel keeps its low 8 bits, so out-of-range values wrap instead of clamping: 256
    // becomes 0 and -1 becomes 255. Red lands in the lowest byte, so (1, 2, 3) gives 0x030201.
    constexpr Color(int red, int green, int blue)
        : m_value(static_cast<uint32_t>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16)) {}

    constexpr uint32_t getValue() const { return m_value; }
    constexpr int getRed() const { return m_value & 0xFF; }
    constexpr int getGreen() const { return (m_value >> 8) & 0xFF; }
    constexpr int getBlue() const { return (m_value >> 16) & 0xFF; }
    constexpr bool operator==(const Color& other) const { return m_value == other.m_value; }
    constexpr bool operator!=(const Color& other) const { return m_value != other.m_value; }

    static const Color white;
    static const Color black;
    static const Color red;
    static const Color green;
    static const Color yellow;
    static const Color pink;

private:
    // The top byte is always zero because the constructors mask it; comparison of whole values
    // relies on this.
    uint32_t m_value;
};

// Colours of the desktop scheme.
struct LARKWIN_API SystemColor {
    static const Color control;
};

class LARKWIN_API Dimension : public ObjectRefCount {
    LARK_DECLARE_CLASS(Dimension)
public:
    Dimension() : m_nWidth(0), m_nHeight(0) {}
    Dimension(int width, int height) : m_nWidth(width), m_nHeight(height) {}
    // The base is constructed afresh rather than copied, so what it keeps for the source object
    // does not pass to the copy.
    Dimension(const Dimension& other) : ObjectRefCount(), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {}
    // Assigns the two sizes only and leaves the base alone, so the state it keeps for this object
    // survives taking another's value.
    Dimension& operator=(const Dimension& other) {
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
        return *this;
    }

    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    bool equals(const Object* other) const override;
    String toString() const override;

    int m_nWidth;
    int m_nHeight;
};

class LARKWIN_API RectangleOb : public ObjectRefCount {
    LARK_DECLARE_CLASS(RectangleOb)
public:
    RectangleOb() : m_x(0), m_y(0), m_nWidth(0), m_nHeight(0) {}
    RectangleOb(int x, int y, int width, int height) : m_x(x), m_y(y), m_nWidth(width), m_nHeight(height) {}
    // As with Dimension, the copy gets a fresh base and only the four numbers carry over.
    RectangleOb(const RectangleOb& other)
        : ObjectRefCount(), m_x(other.m_x), m_y(other.m_y), m_nWidth(other.m_nWidth), m_nHeight(other.m_nHeight) {}
    RectangleOb& operator=(const RectangleOb& other) {
        m_x = other.m_x;
        m_y = other.m_y;
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
        return *this;
    }

    int getX() const { return m_x; }
    int getY() const { return m_y; }
    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    // The left and top edges are inside, the right and bottom edges outside: x 10 with width 5
    // covers 10 to 14. Rectangles side by side therefore share no point, and a width or height of
    // zero or less contains nothing.
    bool contains(int x, int y) const { return x >= m_x && y >= m_y && x < m_x + m_nWidth && y < m_y + m_nHeight; }
    bool equals(const Object* other) const override;
    String toString() const override;

    int m_x;
    int m_y;
    int m_nWidth;
    int m_nHeight;
};

// A font as the caller named it; the layer substitutes an installed face
// when it draws ("MS Sans Serif" becomes DejaVu Sans, "Courier New"
// DejaVu Sans Mono).
class LARKWIN_API Font : public ObjectRefCount {
    LARK_DECLARE_CLASS(Font)
public:
    // Bit flags, combined with |: bold italic is 3. PLAIN has no bit of its own, so test for it by
    // comparing the whole style with 0.
    enum Style { PLAIN = 0, BOLD = 1, ITALIC = 2 };

    Font() : m_nStyle(PLAIN), m_nSize(0) {}
    Font(const String& name, int style, int points) : m_strName(name), m_nStyle(style), m_nSize(points) {}

    String getName() const { return m_strName; }
    int getStyle() const { return m_nStyle; }
    int getSize() const { return m_nSize; }
    // Tests the one bit, so it also holds for style 3, where a comparison with BOLD would fail.
    bool isBold() const { return (m_nStyle & BOLD) != 0; }
    bool isItalic() const { return (m_nStyle & ITALIC) != 0; }
    bool equals(const Object* other) const override;
    String toString() const override;

private:
    String m_strName;
    int m_nStyle;
    int m_nSize;
};

LARKWIN_API void registerValueClasses();
