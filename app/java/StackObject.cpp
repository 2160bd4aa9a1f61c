/*
 * Takes elements off the end of the vector and registers the class once.
 */
#include "java/StackObject.h"

LARK_IMPLEMENT_CLASS(StackObject, VectorObject)

SmartObject<Object> StackObject::pop() {
    if (isEmpty()) return SmartObject<Object>();
    // Holds a reference before remove gives up the vector's own.
    SmartObject<Object> top(static_cast<Object*>(get(size() - 1)));
    remove(size() - 1, 1);
    return top;
}

void StackObject::drop(int n) {
    if (n <= 0) return;
    // With 3 elements and n 5, count is 3.
    const int count = n < size() ? n : size();
    remove(size() - count, count);
}

void registerStackObjectClass() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    s_bRegistered = true;
    StackObject::registerClass();
}
