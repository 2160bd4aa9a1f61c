// Helpers the statement and expression classes share: joining texts,
// holding operands and handing the dictionary down to them.
#pragma once

#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectTokenized.h"
#include "reflect/DataObject.h"

class StringBuffer;

namespace codemodel {

// The two texts with one blank between them.
String joinWithBlank(const String& first, const String& second);

// Holds the operand with a reference of its own (the held one released)
// and, when there is one, links it to its new parent.
template <class T>
void holdOperand(T*& slot, T* operand, ObjectTokenized* parent) {
    holdReference(slot, operand);
    if (operand) operand->m_parent = parent;
}

// Operands take the dictionary with a null parent link; the link a setter
// gave them is cleared.
inline void passDictionary(ObjectTokenized* operand, TokenDictionary* dictionary) {
    if (operand) operand->setParent(nullptr, dictionary);
}

// The object's text, when there is an object.
void appendTextOf(const Object* object, StringBuffer& text);

// "[element]" for each element in order: indexes and array dimensions.
void appendBracketed(const ObjectGroup& elements, StringBuffer& text);

// The separator after "this" and "super": "->" where the dictionary's
// keywords include "volatile" (C and C++), else ".".
String memberSeparator(const TokenDictionary* dictionary);

}  // namespace codemodel
