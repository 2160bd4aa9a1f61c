// The value stack of the decompilers: a vector of owned objects whose top
// is the last element. Popping or peeking an empty stack answers none.
#pragma once

#include "util/Vector.h"

class StackObject : public VectorObject {
    LARK_DECLARE_CLASS(StackObject)
public:
    StackObject() {}

    // Appends the value with a reference of its own.
    void push(Object* value) { add(value); }
    // The top value with the stack's reference handed to the caller; none
    // when the stack is empty.
    SmartObject<Object> pop();
    // The top value, no reference added; none when the stack is empty.
    Object* peek() const { return isEmpty() ? nullptr : static_cast<Object*>(get(size() - 1)); }
    // Removes the n top values, all of them when there are fewer.
    void drop(int n);
};

// Enters StackObject into the class registry; a second call does nothing.
void registerStackObjectClass();
