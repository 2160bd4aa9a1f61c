/*
 * Defines shared colour constants, and for three value classes an equality that compares field by
 * field and a text form built from the same fields. registerValueClasses puts the registration of
 * all three behind one call.
 */
#include "larkwin/Values.h"

const Color Color::white(255, 255, 255);
const Color Color::black(0, 0, 0);
const Color Color::red(255, 0, 0);
const Color Color::green(0, 255, 0);
const Color Color::yellow(255, 255, 0);
const Color Color::pink(255, 175, 175);
const Color SystemColor::control(212, 208, 200);

LARK_IMPLEMENT_CLASS(Dimension, ObjectRefCount)
LARK_IMPLEMENT_CLASS(RectangleOb, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Font, ObjectRefCount)

bool Dimension::equals(const Object* other) const {
    // Null and objects of another class compare unequal. The class test has to come before the
    // static_cast, which checks nothing itself.
    if (!other || !s_class.isKindOf(other)) return false;
    const Dimension* d = static_cast<const Dimension*>(other);
    return d->m_nWidth == m_nWidth && d->m_nHeight == m_nHeight;
}

String Dimension::toString() const {
    char text[64];
    formatC(text, sizeof text, "Dimension[width=%d,height=%d]", m_nWidth, m_nHeight);
    return String(text);
}

bool RectangleOb::equals(const Object* other) const {
    if (!other || !s_class.isKindOf(other)) return false;
    const RectangleOb* r = static_cast<const RectangleOb*>(other);
    return r->m_x == m_x && r->m_y == m_y && r->m_nWidth == m_nWidth && r->m_nHeight == m_nHeight;
}

String RectangleOb::toString() const {
    char text[96];
    formatC(text, sizeof text, "Rectangle[x=%d,y=%d,width=%d,height=%d]", m_x, m_y, m_nWidth, m_nHeight);
    return String(text);
}

bool Font::equals(const Object* other) const {
    if (!other || !s_class.isKindOf(other)) return false;
    const Font* f = static_cast<const Font*>(other);
    return f->m_strName.equals(m_strName) && f->m_nStyle == m_nStyle && f->m_nSize == m_nSize;
}

String Font::toString() const {
    char text[32];
    // Only the numbers go through the buffer: two ints of at most 11 characters, two commas and
    // the terminator need 25 bytes. The name has no known length, so it is joined as a String:
    // "Arial", 1 and 12 give "Arial,1,12".
    formatC(text, sizeof text, ",%d,%d", m_nStyle, m_nSize);
    return m_strName + text;
}

void registerValueClasses() {
    Dimension::registerClass();
    RectangleOb::registerClass();
    Font::registerClass();
}
