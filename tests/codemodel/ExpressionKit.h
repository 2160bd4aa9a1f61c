// Builds statements and expressions in code for the model's tests, each
// node given the dictionary as a parser gives it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "CodeModelTestSupport.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"

class ExpressionKit {
public:
    explicit ExpressionKit(const ModelBuilder& builder) : m(builder) {}

    // A node of the class with the dictionary.
    template <class T>
    SmartObject<T> make() const {
        SmartObject<T> node = makeObject<T>();
        node->setDictionary(m.dictionary());
        return node;
    }

    // Stores a reference of the node in an owning field, as builders do.
    template <class T, class V>
    static void own(T*& field, const SmartObject<V>& node) {
        holdReference<T>(field, node.get());
    }

    SmartObject<IdentifierExpressionC> id(const char* name) const { return m.named<IdentifierExpressionC>(name); }
    SmartObject<ConstantIntegerC> number(int value) const {
        return makeObject<ConstantIntegerC>(value);
    }

    // "left op right" of the binary class; operator 0 leaves the token empty.
    template <class T>
    SmartObject<T> binary(ExpressionC* left, int op, ExpressionC* right) const {
        SmartObject<T> node = make<T>();
        node->setLeft(left);
        if (op) node->m_operator = m.op(op);
        node->setRight(right);
        return node;
    }
    // An operator expression (prefix or postfix) of the class.
    template <class T>
    SmartObject<T> unary(int op, ExpressionC* operand) const {
        SmartObject<T> node = make<T>();
        node->m_operator = m.op(op);
        node->setExpression(operand);
        return node;
    }
    // A one-operand expression with a type: casts and instanceof.
    template <class T>
    SmartObject<T> typed(ExpressionC* operand, TypeBase* type) const {
        SmartObject<T> node = make<T>();
        node->setExpression(operand);
        holdReference(node->m_dataType, type);
        return node;
    }
    // A call of the class by name with its arguments.
    template <class T = CallExpressionC>
    SmartObject<T> call(const char* name, std::initializer_list<ExpressionC*> arguments) const {
        SmartObject<T> node = make<T>();
        node->m_name = m.token(name);
        for (ExpressionC* argument : arguments) node->m_params.add(argument);
        return node;
    }
    // A keyword statement of the class holding the expression.
    template <class T>
    SmartObject<T> keywordStatement(ExpressionC* expression) const {
        SmartObject<T> node = make<T>();
        node->setExpression(expression);
        return node;
    }
    // A statement of the class with a label token.
    template <class T>
    SmartObject<T> labelled(const char* label) const {
        SmartObject<T> node = make<T>();
        node->m_label = m.token(label);
        return node;
    }
    // A conditional of the class with its condition.
    template <class T>
    SmartObject<T> conditional(ExpressionC* condition) const {
        SmartObject<T> node = make<T>();
        node->setCondition(condition);
        return node;
    }

    // A directive kept as its keyword and the rest of its line.
    SmartObject<UnknownPre> directive(const char* keyword, std::initializer_list<const char*> words) const;
    // A conditional directive of the class around such a directive.
    template <class T>
    SmartObject<T> conditionalDirective(const char* keyword, std::initializer_list<const char*> words) const {
        SmartObject<T> node = make<T>();
        node->m_preKeyword = m.dictionary()->getPreToken(String(keyword));
        node->setPre(directive(keyword, words));
        return node;
    }

    const ModelBuilder& m;
};

// Every node below the root, depth first: its class and its text, indented
// by depth.
std::vector<std::string> describeTree(Object* root);
