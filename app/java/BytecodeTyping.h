// The last pass of the decompiler over a method's statements: it gives
// the values their Java types where the JVM's do not say them. The JVM
// keeps boolean, char, byte and short values as int, so a constant 1
// stored into a boolean field is the int 1 in the code; Java wants true.
//
// - A slot that holds locals of separate webs (stores and the loads they
//   reach) is one variable per web (LocalWebs).
// - Each local takes the type its stores give: the store instruction's
//   long, float or double; for an int store, boolean, char, byte or short
//   when every value stored is of that type (or an int constant); for a
//   reference store, the type of the first value that has one. An int
//   local that goes where a boolean is wanted is a boolean, and so are the
//   locals whose values reach its value through &, | and ^.
// - An int constant goes where a boolean is wanted as false or true, where
//   a char is wanted as a cast to char, and as an argument for a byte or
//   short parameter as a cast to it; a conditional choice between such
//   constants turns with them, and "c ? true : false" is c itself.
// - Comparisons with false and true read as the value or its negation.
// - A string concatenation call (with its recipe) is Java's "+" of its
//   texts and arguments, each argument typed as its parameter says.
// - A local used outside the block that declares it, or before its
//   declaration, is declared at the top of the method (after the call of
//   this(...) or super(...) that must come first in a constructor).
// - Labels no goto names go: nothing jumps there any more.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/Object.h"
#include "lang/String.h"

class CallExpressionC;
class ExpressionC;
class LogicalExpressionC;
class MethodC;
class ObjectGroup;
class QuestionExpressionC;
class TokenDictionary;
class TypeBase;
class VariableC;
class VectorObject;

// How a string concatenation call site joins its arguments: texts and
// arguments in the order the result holds them. argument: the index of a
// call argument, or -1 for a text.
struct ConcatPiece {
    int argument;
    String text;
};
using ConcatRecipe = std::vector<ConcatPiece>;

class BytecodeTyping {
public:
    // What a store instruction says of the value it stores.
    // kStoreValue: the decompiler's own local, of the type of its value.
    enum StoreKind : uint8_t { kStoreInt = 1, kStoreLong, kStoreFloat, kStoreDouble, kStoreReference, kStoreValue };

    BytecodeTyping(TokenDictionary* dictionary, MethodC* method);

    // The store kinds of the locals (the decompiler's own variables), and
    // of each load and store by its name node.
    void setStores(const std::map<VariableC*, uint8_t>* stores,
                   const std::map<const Object*, uint8_t>* nameKinds = nullptr) {
        m_stores = stores;
        m_nameKinds = nameKinds;
    }
    // The class each store at a handler's entry takes (by the store).
    void setCaught(const std::map<const Object*, SmartObject<TypeBase>>* caught) { m_caught = caught; }
    // The string concatenation calls with their recipes; each is written
    // as Java's "+" of its texts and arguments once its arguments are typed.
    void setConcatenations(const std::map<const Object*, const ConcatRecipe*>* calls) { m_concatenations = calls; }
    void run(VectorObject* statements);
    // The expression nodes the walks of run() looked at (each at most once
    // per block it stands in, however many places a dup copied it to).
    uint64_t visits() const { return m_visits; }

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
    SmartObject<TypeBase> typeOfParts(ExpressionC* expression);
    SmartObject<TypeBase> basic(const String& name);
    static SmartObject<TypeBase> arrayOf(TypeBase* element);
    SmartObject<TypeBase> elementOf(TypeBase* array);
    SmartObject<TypeBase> namedType(const String& name);
    SmartObject<TypeBase> promoted(ExpressionC* left, ExpressionC* right);

    // mixed: set when the values are of more than one class.
    SmartObject<TypeBase> referenceTypeOf(const std::vector<Object*>& values, bool* mixed = nullptr);
    // The one class, other than Object, every use of the local wants; none
    // where the uses want none or several.
    SmartObject<TypeBase> wantedClass(VariableC* variable);
    SmartObject<TypeBase> storedClass(VariableC* variable);
    bool readsLocals(VariableC* variable, const std::set<VariableC*>* waiting = nullptr);
    SmartObject<TypeBase> caughtType(VariableC* variable);

    void typeLocals(VectorObject* statements);
    std::set<VariableC*> booleanChains();
    void bitwiseLocals(Object* value, std::vector<VariableC*>& out, uint32_t* budget);
    bool storesBooleansOnly(VariableC* variable, const std::set<VariableC*>& booleans);
    void collectStores(Object* node);
    void collectUses(Object* node, int depth);
    void visitList(ObjectGroup& group, Object* owner);
    void visitList(VectorObject* list, Object* owner);
    SmartObject<Object> visitStatement(Object* statement, Object* owner);
    SmartObject<ExpressionC> visit(ExpressionC* expression);
    SmartObject<ExpressionC> rewrite(ExpressionC* expression);
    void noteUsesBelow(ExpressionC* expression, Object* block);
    void visitArguments(ObjectGroup& arguments, MethodC* method);
    void noteUse(VariableC* variable);
    SmartObject<ExpressionC> coerce(ExpressionC* value, TypeBase* target, bool argument);
    SmartObject<ExpressionC> coerceChoice(QuestionExpressionC* choice, TypeBase* target, bool argument);
    SmartObject<ExpressionC> coerceConstant(ExpressionC* value, TypeBase* target, bool argument);
    SmartObject<ExpressionC> tidy(ExpressionC* expression);
    SmartObject<ExpressionC> concatenation(CallExpressionC* call, const ConcatRecipe& recipe);
    SmartObject<ExpressionC> textLiteral(const String& text);
    SmartObject<ExpressionC> joinedAs(ExpressionC* value, TypeBase* parameter);
    static bool isStringType(TypeBase* type);
    // &, | and ^ of values that can each be written as booleans are Java's
    // boolean operators; budget: the parts still to look at; booleans: locals
    // already taken as booleans.
    bool canBeBoolean(ExpressionC* value, uint32_t* budget, const std::set<VariableC*>* booleans = nullptr);
    bool canBeBoolean(ExpressionC* value);
    SmartObject<ExpressionC> asBoolean(ExpressionC* value, int depth);
    SmartObject<ExpressionC> settleBitwise(LogicalExpressionC* operation);
    SmartObject<ExpressionC> zeroOrOne(ExpressionC* condition);
    SmartObject<ExpressionC> notOf(ExpressionC* expression);
    SmartObject<ExpressionC> keyword(int id);
    void hoistDeclarations(VectorObject* statements);
    void removeUnusedLabels(VectorObject* list);
    void removeUnusedLabels(ObjectGroup& group);

    TokenDictionary* m_dictionary;
    MethodC* m_method;
    const std::map<VariableC*, uint8_t>* m_stores;
    const std::map<const Object*, uint8_t>* m_nameKinds = nullptr;
    // The store kinds with the variables LocalWebs split the slots into.
    std::map<VariableC*, uint8_t> m_storeKinds;
    // Values stored into each local with "=", and the kinds its uses want.
    std::map<VariableC*, std::vector<Object*>> m_stored;
    std::map<VariableC*, std::set<uint8_t>> m_wanted;
    // The classes its uses want: the parameters it is passed to, what it
    // is returned as or stored into, the class of the methods called on it.
    std::map<VariableC*, std::vector<SmartObject<TypeBase>>> m_wantedClasses;
    const std::map<const Object*, SmartObject<TypeBase>>* m_caught = nullptr;
    const std::map<const Object*, const ConcatRecipe*>* m_concatenations = nullptr;
    // The classes caught into each local at handlers' entries.
    std::map<VariableC*, std::vector<TypeBase*>> m_caughtInto;
    std::set<Object*> m_usesSeen;  // the nodes collectUses has walked
    // Rounds over the reference locals that a copy of another still untyped
    // left without a type.
    static constexpr int kMaxTypingRounds = 16;
    // Expressions nest at most as deep as the decompiler lets them.
    static constexpr int kMaxWalkDepth = 2000;
    // The parts of one value looked at to tell whether it can be a boolean.
    static constexpr uint32_t kMaxBooleanParts = 4096;
    // The open blocks of the walk, outermost first, and where each local's
    // declaration stands.
    std::vector<Object*> m_open;
    std::map<VariableC*, Object*> m_declaredIn;
    std::set<VariableC*> m_hoisted;
    std::set<uint32_t> m_jumpTargets;
    // Each expression the walk rewrote, with its answer, and the blocks
    // each expression's uses were noted in.
    struct Rewritten {
        SmartObject<ExpressionC> node;
        SmartObject<ExpressionC> answer;
    };
    std::map<ExpressionC*, Rewritten> m_rewritten;
    std::set<std::pair<ExpressionC*, Object*>> m_usesNoted;
    // The answers of the typeOf and coerce questions being asked, while one is.
    std::map<ExpressionC*, SmartObject<TypeBase>>* m_typeMemo;
    std::map<ExpressionC*, SmartObject<ExpressionC>>* m_coerceMemo;
    uint64_t m_visits = 0;
};
