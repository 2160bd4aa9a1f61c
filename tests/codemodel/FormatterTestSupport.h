// Builds small model trees the way the readers do and formats them with a
// formatter created by its class name, answering the bytes written.
#pragma once

#include <initializer_list>
#include <string>

#include "ExpressionKit.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"

// The formatter of that class, made through the class registry.
SmartObject<Object> createFormaterObject(const char* className);
SmartObject<FormaterCode> createFormater(const char* className);
// Everything one format call writes, then the line it left unfinished.
std::string formatText(FormaterCode* formater, Object* object);
std::string formatText(const char* className, Object* object);

// The model's expression kit, with operators by their text and whole
// declarations for the formatters' tests.
class FormatModel : public ModelBuilder {
public:
    explicit FormatModel(const char* dictionaryClass = "TokenDictionaryCpp")
        : ModelBuilder(dictionaryClass), m_kit(*this) {}

    template <class T>
    SmartObject<T> node() const {
        return m_kit.make<T>();
    }

    SmartObject<ExpressionC> id(const char* name) const { return m_kit.id(name); }
    SmartObject<ExpressionC> number(int value) const { return m_kit.number(value); }
    // A binary expression of the kind: left, the operator (by its text),
    // right.
    template <class T>
    SmartObject<ExpressionC> binary(ExpressionC* left, const char* op, ExpressionC* right) const {
        SmartObject<T> result = node<T>();
        result->setLeft(left);
        result->m_operator = token(op);
        result->setRight(right);
        return result;
    }
    SmartObject<ExpressionC> assign(const char* name, ExpressionC* value) const {
        return binary<AssignmentExpressionC>(id(name), "=", value);
    }
    SmartObject<ExpressionC> call(const char* name, std::initializer_list<ExpressionC*> arguments) const {
        return m_kit.call(name, arguments);
    }
    SmartObject<StatementC> returns(ExpressionC* value) const {
        return m_kit.keywordStatement<ReturnStatementC>(value);
    }

    // A control construct with its condition and statements.
    template <class T>
    SmartObject<T> conditional(ExpressionC* condition, std::initializer_list<Object*> statements) const {
        SmartObject<T> result = m_kit.conditional<T>(condition);
        for (Object* statement : statements) result->add(statement);
        return result;
    }

    // A class (defined, with a body) of the given name.
    SmartObject<ClassC> defineClass(const char* name) const;
    // A method with a body of the statements.
    SmartObject<MethodC> defineMethod(const char* name, DataTypeC* returnType, int scope,
                                      std::initializer_list<Object*> statements) const;
    SmartObject<VariableC> field(const char* typeName, const char* name, int scope) const;
    SmartObject<VariableC> parameter(const char* typeName, const char* name) const;
    SmartObject<ObjectComment> comment(std::initializer_list<std::pair<const char*, uint8_t>> lines) const;

private:
    ExpressionKit m_kit;
};
