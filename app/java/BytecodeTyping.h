// The last pass of the decompiler over a method's statements: it gives
// the values their Java types where the JVM's do not say them. The JVM
// keeps boolean, char, byte and short values as int, so a constant 1
// stored into a boolean field is the int 1 in the code; Java wants true.
//
// - Each local takes the type its stores give: the store instruction's
//   long, float or double; for an int store, boolean, char, byte or short
//   when every value stored is of that type (or an int constant); for a
//   reference store, the type of the first value that has one.
// - An int constant goes where a boolean is wanted as false or true, where
//   a char is wanted as a cast to char, and as an argument for a byte or
//   short parameter as a cast to it; a conditional choice between such
//   constants turns with them, and "c ? true : false" is c itself.
// - Comparisons with false and true read as the value or its negation.
// - A local used outside the block that declares it, or before its
//   declaration, is declared at the top of the method (after the call of
//   this(...) or super(...) that must come first in a constructor).
// - Labels no goto names go: nothing jumps there any more.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/Object.h"

class ExpressionC;
class MethodC;
class ObjectGroup;
class TokenDictionary;
class TypeBase;
class VariableC;
class VectorObject;

class BytecodeTyping {
public:
    // What a store instruction says of the value it stores.
    // kStoreValue: the decompiler's own local, of the type of its value.
    enum StoreKind : uint8_t { kStoreInt = 1, kStoreLong, kStoreFloat, kStoreDouble, kStoreReference, kStoreValue };

    BytecodeTyping(TokenDictionary* dictionary, MethodC* method);

    // The store kinds of the locals (the decompiler's own variables).
    void setStores(const std::map<VariableC*, uint8_t>* stores) { m_stores = stores; }
    void run(VectorObject* statements);

    // The Java text of a constant of the class file held as the type wants
    // it: an int as false or true for a boolean, as a cast for a char.
    static SmartObject<ExpressionC> constantFor(Object* value, TypeBase* type, TokenDictionary* dictionary);
    // 1 for a long or double value, 0 for another of known type, -1 when
    // the type is not known.
    static int isWide(ExpressionC* value);
    // The Java type of a value, where its parts tell it; else none.
    static SmartObject<TypeBase> typeOfValue(ExpressionC* value);
    // The value a new array's element of the type starts with.
    static SmartObject<ExpressionC> defaultValue(TypeBase* type, TokenDictionary* dictionary);

private:
    enum Kind : uint8_t { kUnknown, kBoolean, kByte, kChar, kShort, kInt, kLong, kFloat, kDouble, kReference, kNull };

    static Kind kindOf(TypeBase* type);
    SmartObject<TypeBase> typeOf(ExpressionC* expression);
    SmartObject<TypeBase> basic(const String& name);
    SmartObject<TypeBase> promoted(ExpressionC* left, ExpressionC* right);

    SmartObject<TypeBase> referenceTypeOf(const std::vector<Object*>& values);

    void typeLocals(VectorObject* statements);
    void collectStores(Object* node);
    void collectUses(Object* node, int depth);
    void visitList(ObjectGroup& group, Object* owner);
    void visitList(VectorObject* list, Object* owner);
    SmartObject<Object> visitStatement(Object* statement, Object* owner);
    SmartObject<ExpressionC> visit(ExpressionC* expression);
    void visitArguments(ObjectGroup& arguments, MethodC* method);
    void noteUse(VariableC* variable);
    SmartObject<ExpressionC> coerce(ExpressionC* value, TypeBase* target, bool argument);
    SmartObject<ExpressionC> tidy(ExpressionC* expression);
    SmartObject<ExpressionC> notOf(ExpressionC* expression);
    SmartObject<ExpressionC> keyword(int id);
    void hoistDeclarations(VectorObject* statements);
    void removeUnusedLabels(VectorObject* list);
    void removeUnusedLabels(ObjectGroup& group);

    TokenDictionary* m_dictionary;
    MethodC* m_method;
    const std::map<VariableC*, uint8_t>* m_stores;
    // Values stored into each local with "=", and the kinds its uses want.
    std::map<VariableC*, std::vector<Object*>> m_stored;
    std::map<VariableC*, std::set<uint8_t>> m_wanted;
    std::set<Object*> m_usesSeen;  // the nodes collectUses has walked
    // Expressions nest at most as deep as the decompiler lets them.
    static constexpr int kMaxWalkDepth = 2000;
    // The open blocks of the walk, outermost first, and where each local's
    // declaration stands.
    std::vector<Object*> m_open;
    std::map<VariableC*, Object*> m_declaredIn;
    std::set<VariableC*> m_hoisted;
    std::set<uint32_t> m_jumpTargets;
};
