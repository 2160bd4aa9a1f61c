// Captured locals of a decompiled method's lambdas, made acceptable to javac.
//
// A lambda takes the values it captures when it is made: they are its call
// site's arguments. javac lets a lambda name a local only when the local is
// effectively final (a parameter never stored, a local stored once), but a
// decompiled method that keeps one variable per slot (one with gotos or a
// switch, or a slot with more locals than it has names) stores one variable
// for several locals of the source. A lambda written with its statements,
// or a reference written as a lambda on a bound local receiver, that names
// such a variable names a copy instead: "T var_3_copy1; var_3_copy1 =
// var_3;" just before the statement that makes the lambda (before an if
// chain's head for a condition of its later parts). The copy holds the
// value the call site takes, since nothing between the copy and the call
// site stores the variable: a variable the statement itself stores is left
// as it is.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Object.h"

class ExpressionC;
class LambdaC;
class MethodC;
class ObjectBlock;
class ObjectGroup;
class TokenDictionary;
class VariableC;

class LambdaCaptures {
public:
    // Expressions nested deeper, statements nested deeper, or more nodes
    // than this in one method leave the method as it is.
    static constexpr int kMaxDepth = 600;
    static constexpr uint64_t kMaxSteps = 2000000;

    explicit LambdaCaptures(TokenDictionary* dictionary) : m_dictionary(dictionary) {}

    // Copies the captured locals of the method's lambdas that are not
    // effectively final; true when it walked the whole method.
    bool copyCaptures(MethodC* method);

private:
    // What one stretch of evaluation holds: the lambdas made in it and the
    // variables stored in it.
    struct Stretch {
        std::vector<LambdaC*> lambdas;
        std::set<VariableC*> stored;
    };

    void countStores(ObjectGroup& list, int depth);
    void copyInList(ObjectBlock* block, int depth);
    void walkExpression(ExpressionC* expression, Stretch* stretch, int depth);
    void walkChildren(ExpressionC* expression, Stretch* stretch, int depth);
    void noteStore(ExpressionC* target, Stretch* stretch);
    bool isEffectivelyFinal(VariableC* variable) const;
    // Inserts the copies the stretch's lambdas need before the statement
    // at the index; answers how many statements it inserted.
    int copyBefore(ObjectBlock* block, int index, const Stretch& stretch);
    VariableC* makeCopy(ObjectBlock* block, int index, VariableC* variable, int& inserted);
    String freshName(VariableC* variable);
    bool step();

    TokenDictionary* m_dictionary;  // no reference
    std::map<VariableC*, int> m_stores;
    std::set<std::string> m_names;  // of the method's parameters and locals
    std::set<LambdaC*> m_done;  // a lambda a dup shares is copied for once
    uint64_t m_steps = 0;
    bool m_failed = false;
};
