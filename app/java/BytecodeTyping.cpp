#include "java/BytecodeTyping.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/CodeText.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/JavaNodes.h"
#include "java/LocalWebs.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/Type.h"

using codemodel::asKind;

namespace {

Token operatorToken(int id) { return Token(static_cast<uint32_t>(id), tokenOperator); }

bool isOperator(const Token& token, int id) { return token.isValid() && token.isOperator(static_cast<uint32_t>(id)); }

bool isComparison(const Token& token) {
    for (int id : {OperatorId::kEqual, OperatorId::kNotEqual, OperatorId::kLess, OperatorId::kLessEqual,
                   OperatorId::kGreater, OperatorId::kGreaterEqual, OperatorId::kLogicalAnd, OperatorId::kLogicalOr})
        if (isOperator(token, id)) return true;
    return false;
}

// The int a constant node holds: a pushed number (bipush, sipush, iconst)
// or a pooled case value; false for anything else.
bool intConstant(Object* value, int32_t* out) {
    if (JavaExpressionC* wrapper = asKind<JavaExpressionC>(value)) value = wrapper->m_object;
    else if (ConstantExpressionC* constant = asKind<ConstantExpressionC>(value)) value = constant->m_constant;
    if (Integer* number = asKind<Integer>(value)) {
        *out = number->intValue();
        return true;
    }
    if (Short* number = asKind<Short>(value)) {
        *out = static_cast<short>(*number);
        return true;
    }
    return false;
}

// A choice between the int constants 0 and 1.
bool isZeroOrOneChoice(Object* value) {
    QuestionExpressionC* choice = asKind<QuestionExpressionC>(value);
    int32_t first = 0, second = 0;
    return choice && intConstant(choice->m_valueTrue, &first) && intConstant(choice->m_valueFalse, &second) &&
           (first == 0 || first == 1) && (second == 0 || second == 1);
}

// A choice whose every value is an int constant, "c ? 47 : 92", nested
// at most a few levels: a constant in each path.
bool isConstantChoice(Object* value, int depth = 0) {
    QuestionExpressionC* choice = asKind<QuestionExpressionC>(value);
    if (!choice || depth > 8) return false;
    int32_t number = 0;
    for (Object* part : {static_cast<Object*>(choice->m_valueTrue), static_cast<Object*>(choice->m_valueFalse)})
        if (!intConstant(part, &number) && !isConstantChoice(part, depth + 1)) return false;
    return true;
}

// true or false as a keyword constant: 1 for true, 0 for false, -1 else.
int truthOf(Object* value) {
    ConstantIdentifierC* name = asKind<ConstantIdentifierC>(value);
    if (!name) return -1;
    if (name->m_name.isKeyword(KeywordId::kTrue)) return 1;
    if (name->m_name.isKeyword(KeywordId::kFalse)) return 0;
    return -1;
}

bool isLocal(VariableC* variable) { return variable && variable->m_scope == scopeLocal; }

// &, | or ^: of ints, or Java's boolean operators (the class file has the
// same instructions for both).
LogicalExpressionC* bitwise(Object* value) {
    LogicalExpressionC* operation = asKind<LogicalExpressionC>(value);
    if (!operation) return nullptr;
    for (int id : {OperatorId::kAnd, OperatorId::kOr, OperatorId::kXor})
        if (isOperator(operation->m_operator, id)) return operation;
    return nullptr;
}

}  // namespace

BytecodeTyping::BytecodeTyping(TokenDictionary* dictionary, MethodC* method)
    : m_dictionary(dictionary), m_method(method), m_stores(nullptr), m_typeMemo(nullptr), m_coerceMemo(nullptr) {}

void BytecodeTyping::run(VectorObject* statements) {
    if (!statements) return;
    if (m_stores) {
        m_storeKinds = *m_stores;
        LocalWebs webs(m_storeKinds, m_nameKinds);
        webs.split(statements);
    }
    typeLocals(statements);
    visitList(statements, statements);
    hoistDeclarations(statements);
    removeUnusedLabels(statements);
}

// ------------------------------------------------------------------ types

BytecodeTyping::Kind BytecodeTyping::kindOf(TypeBase* type) {
    if (!type) return kUnknown;
    if (isTypeOf(TypeBoolean::s_class, type)) return kBoolean;
    if (isTypeOf(TypeChar::s_class, type)) return kChar;
    if (isTypeOf(TypeByte::s_class, type)) return kByte;
    if (isTypeOf(TypeShort::s_class, type)) return kShort;
    if (isTypeOf(TypeInteger::s_class, type)) return kInt;
    if (isTypeOf(TypeLong::s_class, type)) return kLong;
    if (isTypeOf(TypeFloat::s_class, type)) return kFloat;
    if (isTypeOf(TypeDouble::s_class, type)) return kDouble;
    return kReference;
}

SmartObject<TypeBase> BytecodeTyping::basic(const String& name) { return TypeBase::getBasicType(name); }

SmartObject<TypeBase> BytecodeTyping::arrayOf(TypeBase* element) {
    SmartObject<TypeArray> type = makeObject<TypeArray>();
    type->setBaseType(element);
    return SmartObject<TypeBase>(type.get());
}

// The type of an array's elements, whichever way the array type is held:
// an array type's base; a data type of the class files ("int" with two
// dimensions) or an array class named by its text ("int[][]"), with one
// dimension less. None for any other type.
SmartObject<TypeBase> BytecodeTyping::elementOf(TypeBase* array) {
    if (TypeArray* type = asKind<TypeArray>(array)) return SmartObject<TypeBase>(type->m_baseType);
    String name;
    int dimensions = 0;
    if (DataTypeC* data = asKind<DataTypeC>(array)) {
        if (!data->getDictionary() || !data->m_type.isValid()) return SmartObject<TypeBase>();
        name = codemodel::codeText(data->getDictionary(), data->m_type).trim();
        dimensions = data->m_arrays.getCount();
    } else if (asKind<TypeReference>(array)) {
        name = array->m_name;
        for (; name.endsWith("[]"); ++dimensions) name = name.substring(0, name.length() - 3);  // end inclusive
    }
    if (dimensions == 0 || name.isEmpty()) return SmartObject<TypeBase>();
    SmartObject<TypeBase> type = namedType(name);
    for (int i = 1; type && i < dimensions; ++i) type = arrayOf(type.get());
    return type;
}

// A basic type by its Java keyword, else the class of the name.
SmartObject<TypeBase> BytecodeTyping::namedType(const String& name) {
    if (name.equals(String("char")) || name.equals(TypeChar::s_name)) return basic(TypeChar::s_name);
    for (const String* basicName : {&TypeBoolean::s_name, &TypeByte::s_name, &TypeShort::s_name, &TypeInteger::s_name,
                                    &TypeLong::s_name, &TypeFloat::s_name, &TypeDouble::s_name})
        if (name.equals(*basicName)) return basic(name);
    SmartObject<TypeObject> type = makeObject<TypeObject>();
    type->setClassName(name);
    return SmartObject<TypeBase>(type.get());
}

// Binary numeric promotion: double, float, long, else int.
SmartObject<TypeBase> BytecodeTyping::promoted(ExpressionC* left, ExpressionC* right) {
    const Kind a = kindOf(typeOf(left).get());
    const Kind b = right ? kindOf(typeOf(right).get()) : kInt;
    if (a == kDouble || b == kDouble) return basic(TypeDouble::s_name);
    if (a == kFloat || b == kFloat) return basic(TypeFloat::s_name);
    if (a == kLong || b == kLong) return basic(TypeLong::s_name);
    return basic(TypeInteger::s_name);
}

// The parts a dup shared are typed once within one question: a value's
// type depends on its parts alone, which nothing changes meanwhile.
SmartObject<TypeBase> BytecodeTyping::typeOf(ExpressionC* expression) {
    if (!expression) return SmartObject<TypeBase>();
    if (!m_typeMemo) {
        std::map<ExpressionC*, SmartObject<TypeBase>> memo;
        m_typeMemo = &memo;
        SmartObject<TypeBase> type = typeOf(expression);
        m_typeMemo = nullptr;
        return type;
    }
    auto found = m_typeMemo->find(expression);
    if (found != m_typeMemo->end()) return found->second;
    SmartObject<TypeBase> type = typeOfParts(expression);
    (*m_typeMemo)[expression] = type;
    return type;
}

SmartObject<TypeBase> BytecodeTyping::typeOfParts(ExpressionC* expression) {
    ++m_visits;
    if (JavaExpressionC* wrapper = asKind<JavaExpressionC>(expression)) {
        Object* held = wrapper->m_object;
        if (asKind<Integer>(held) || asKind<Short>(held)) return basic(TypeInteger::s_name);
        if (asKind<Long>(held)) return basic(TypeLong::s_name);
        if (asKind<Float>(held)) return basic(TypeFloat::s_name);
        if (asKind<Double>(held)) return basic(TypeDouble::s_name);
        if (asKind<ObjectStringLiteral>(held)) return basic(TypeString::s_name);
        return SmartObject<TypeBase>();
    }
    int32_t number = 0;
    if (intConstant(expression, &number)) return basic(TypeInteger::s_name);
    if (truthOf(expression) >= 0) return basic(TypeBoolean::s_name);
    if (FieldIdentifierC* field = asKind<FieldIdentifierC>(expression))
        return SmartObject<TypeBase>(field->m_var ? field->m_var->m_type : nullptr);
    if (CallExpressionC* call = asKind<CallExpressionC>(expression))
        return SmartObject<TypeBase>(call->m_method ? call->m_method->m_returnType : nullptr);
    if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression))
        return SmartObject<TypeBase>(creation->m_dataType);
    if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        if (array->m_initStruct) return SmartObject<TypeBase>(array->m_dataType);
        // Each length, or "[]" after the lengths, is one level.
        SmartObject<TypeBase> type(array->m_dataType);
        for (int i = 0; type && i < array->m_arrays.size(); ++i) type = arrayOf(type.get());
        return type;
    }
    if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        SmartObject<TypeBase> type = typeOf(element->m_object);
        for (int i = 0; type && i < element->m_array.size(); ++i) type = elementOf(type.get());
        return type;
    }
    if (asKind<InstanceofC>(expression)) return basic(TypeBoolean::s_name);
    if (DataTypeExpressionC* cast = asKind<DataTypeExpressionC>(expression)) return SmartObject<TypeBase>(cast->m_dataType);
    if (ReferenceExpressionC* reference = asKind<ReferenceExpressionC>(expression)) {
        IdentifierExpressionC* name = asKind<IdentifierExpressionC>(reference->m_right);
        if (name && name->getName().equals(String("length"))) return basic(TypeInteger::s_name);
        return typeOf(reference->m_right);
    }
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(expression)) return typeOf(assignment->m_left);
    if (LogicalExpressionC* logical = asKind<LogicalExpressionC>(expression)) {
        if (isComparison(logical->m_operator)) return basic(TypeBoolean::s_name);
        // As settleBitwise writes it: beside a boolean, both operands as
        // booleans where they can be, else the boolean as 1 or 0.
        const bool withBoolean = kindOf(typeOf(logical->m_left).get()) == kBoolean ||
                                 kindOf(typeOf(logical->m_right).get()) == kBoolean;
        if (withBoolean && canBeBoolean(logical->m_left) && canBeBoolean(logical->m_right))
            return basic(TypeBoolean::s_name);
        return promoted(logical->m_left, logical->m_right);
    }
    if (ArithmeticExpressionC* arithmetic = asKind<ArithmeticExpressionC>(expression)) {
        const Token& op = arithmetic->m_operator;
        if (isOperator(op, OperatorId::kPlus) &&
            (isStringType(typeOf(arithmetic->m_left).get()) || isStringType(typeOf(arithmetic->m_right).get())))
            return basic(TypeString::s_name);
        if (isOperator(op, OperatorId::kShiftLeft) || isOperator(op, OperatorId::kShiftRight) ||
            isOperator(op, OperatorId::kUnsignedShiftRight))
            return promoted(arithmetic->m_left, nullptr);
        return promoted(arithmetic->m_left, arithmetic->m_right);
    }
    if (PreUnaryExpressionC* unary = asKind<PreUnaryExpressionC>(expression)) {
        if (isOperator(unary->m_operator, OperatorId::kNot)) return basic(TypeBoolean::s_name);
        return promoted(unary->m_expression, nullptr);
    }
    if (PostUnaryExpressionC* unary = asKind<PostUnaryExpressionC>(expression)) return typeOf(unary->m_expression);
    if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression)) {
        SmartObject<TypeBase> first = typeOf(choice->m_valueTrue);
        SmartObject<TypeBase> second = typeOf(choice->m_valueFalse);
        if (kindOf(first.get()) == kBoolean || kindOf(second.get()) == kBoolean) return basic(TypeBoolean::s_name);
        return first ? first : second;
    }
    return SmartObject<TypeBase>();
}

// ----------------------------------------------------------------- locals

void BytecodeTyping::collectStores(Object* node) {
    if (!node) return;
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(node)) {
        FieldIdentifierC* target = asKind<FieldIdentifierC>(assignment->m_left);
        if (target && isLocal(target->m_var) && isOperator(assignment->m_operator, OperatorId::kAssign)) {
            m_stored[target->m_var].push_back(assignment->m_right);
            if (m_caught) {
                auto caught = m_caught->find(assignment);
                if (caught != m_caught->end()) m_caughtInto[target->m_var].push_back(caught->second.get());
            }
        }
        return;
    }
    if (ObjectBlock* block = asKind<ObjectBlock>(node))
        for (int i = 0; i < block->getChildCount(); ++i) collectStores(block->getChild(i));
}

// Where a local is used as a value of a declared type: returned, passed
// as an argument, stored into a field or an array element.
void BytecodeTyping::collectUses(Object* node, int depth) {
    if (!node || depth > kMaxWalkDepth) return;
    // A value a dup copied stands in more than one place: its uses are the
    // same each time, and a walk into every place may take exponential time.
    if (!m_usesSeen.insert(node).second) return;
    auto want = [&](Object* value, TypeBase* type) {
        FieldIdentifierC* name = asKind<FieldIdentifierC>(value);
        if (!name || !isLocal(name->m_var)) return;
        m_wanted[name->m_var].insert(kindOf(type));
        if (kindOf(type) == kReference) m_wantedClasses[name->m_var].emplace_back(type);
    };
    if (ReturnStatementC* statement = asKind<ReturnStatementC>(node)) {
        if (m_method) want(statement->m_expression, m_method->m_returnType);
        collectUses(statement->m_expression, depth + 1);
        return;
    }
    if (CallExpressionC* call = asKind<CallExpressionC>(node)) {
        MethodC* method = call->m_method;
        for (int i = 0; i < call->m_params.size(); ++i) {
            VariableC* parameter = method && method->m_params && i < method->getParameterCount()
                                       ? method->m_params->getParameter(i) : nullptr;
            if (parameter) want(call->m_params.get(i), parameter->m_type);
            collectUses(call->m_params.get(i), depth + 1);
        }
        return;
    }
    if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(node)) {
        collectUses(creation->m_constructor, depth + 1);
        return;
    }
    if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(node)) {
        // An array's initial values are of its element type.
        for (int i = 0; i < array->m_arrays.size(); ++i) collectUses(array->m_arrays.get(i), depth + 1);
        if (InitStructC* values = asKind<InitStructC>(array->m_initStruct)) {
            TypeArray* type = asKind<TypeArray>(static_cast<Object*>(array->m_dataType));
            for (int i = 0; i < values->m_values.size(); ++i) {
                if (type) want(values->m_values.get(i), type->m_baseType);
                collectUses(values->m_values.get(i), depth + 1);
            }
        }
        return;
    }
    if (ArrayElementC* element = asKind<ArrayElementC>(node)) {
        collectUses(element->m_object, depth + 1);
        for (int i = 0; i < element->m_array.size(); ++i) collectUses(element->m_array.get(i), depth + 1);
        return;
    }
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(node)) {
        FieldIdentifierC* target = asKind<FieldIdentifierC>(assignment->m_left);
        if (!target || !isLocal(target->m_var)) want(assignment->m_right, typeOf(assignment->m_left).get());
        collectUses(assignment->m_left, depth + 1);
        collectUses(assignment->m_right, depth + 1);
        return;
    }
    if (ReferenceExpressionC* reference = asKind<ReferenceExpressionC>(node)) {
        // javac names the class of the receiver's declared type in the
        // call's method entry.
        CallExpressionC* call = asKind<CallExpressionC>(reference->m_right);
        ClassC* owner = call && call->m_method ? asKind<ClassC>(call->m_method->m_parent) : nullptr;
        if (owner && m_dictionary) want(reference->m_left, namedType(m_dictionary->toString(owner->m_name)).get());
    }
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(node)) {
        // Compared with a boolean, a local is a boolean.
        if (asKind<LogicalExpressionC>(binary) &&
            (isOperator(binary->m_operator, OperatorId::kEqual) || isOperator(binary->m_operator, OperatorId::kNotEqual))) {
            SmartObject<TypeBase> left = typeOf(binary->m_left), right = typeOf(binary->m_right);
            if (kindOf(left.get()) == kBoolean) want(binary->m_right, left.get());
            if (kindOf(right.get()) == kBoolean) want(binary->m_left, right.get());
        }
        collectUses(binary->m_left, depth + 1);
        collectUses(binary->m_right, depth + 1);
        return;
    }
    if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(node)) {
        collectUses(unary->m_expression, depth + 1);
        return;
    }
    if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(node)) {
        collectUses(choice->m_condition, depth + 1);
        collectUses(choice->m_valueTrue, depth + 1);
        collectUses(choice->m_valueFalse, depth + 1);
        return;
    }
    if (ConditionalC* conditional = asKind<ConditionalC>(node)) collectUses(conditional->m_condition, depth + 1);
    if (KeywordExpressionStatementC* keyword = asKind<KeywordExpressionStatementC>(node))
        collectUses(keyword->m_expression, depth + 1);
    if (ObjectBlock* block = asKind<ObjectBlock>(node))
        for (int i = 0; i < block->getChildCount(); ++i) collectUses(block->getChild(i), depth + 1);
}

// The one class the references stored have, the objects made there left
// out when any other value tells (a new object is commonly kept as one of
// its bases); Object when a slot the compiler reused holds values of
// different classes, none when no value tells.
SmartObject<TypeBase> BytecodeTyping::referenceTypeOf(const std::vector<Object*>& values, bool* mixedOut) {
    SmartObject<TypeBase> made, found;
    bool mixed = false;
    bool madeMixed = false;
    for (Object* value : values) {
        SmartObject<TypeBase> type = typeOf(asKind<ExpressionC>(value));
        if (kindOf(type.get()) != kReference) continue;
        SmartObject<TypeBase>& kept = asKind<NewClassExpressionC>(value) ? made : found;
        if (!kept) kept = type;
        else if (!kept->toString().equals(type->toString())) (&kept == &found ? mixed : madeMixed) = true;
    }
    if (mixedOut) *mixedOut = found ? mixed : madeMixed;
    if (!found) return made;
    if (!mixed) return found;
    SmartObject<TypeObject> object = makeObject<TypeObject>();
    object->setClassName(String("Object"));
    return SmartObject<TypeBase>(object.get());
}

SmartObject<TypeBase> BytecodeTyping::wantedClass(VariableC* variable) {
    auto found = m_wantedClasses.find(variable);
    if (found == m_wantedClasses.end() || found->second.empty()) return SmartObject<TypeBase>();
    const String name = found->second.front()->toString();
    if (name.equals(String("Object")) || name.equals(String("java.lang.Object"))) return SmartObject<TypeBase>();
    for (const SmartObject<TypeBase>& type : found->second)
        if (!type->toString().equals(name)) return SmartObject<TypeBase>();
    return found->second.front();
}

// The class a local takes at handlers' entries: Throwable where they catch
// different classes; none where it takes none.
SmartObject<TypeBase> BytecodeTyping::caughtType(VariableC* variable) {
    auto found = m_caughtInto.find(variable);
    if (found == m_caughtInto.end() || found->second.empty()) return SmartObject<TypeBase>();
    TypeBase* first = found->second.front();
    for (TypeBase* type : found->second)
        if (!type->toString().equals(first->toString())) return namedType(String("Throwable"));
    return SmartObject<TypeBase>(first);
}

// Int locals that are booleans: one whose uses want a boolean, and the
// locals whose values reach its value through &, | and ^. "x &= b > 0"
// stores a new web of x each time, and Java has no & of an int and a
// boolean, so every web of such a chain was a boolean. A local whose
// values cannot all be booleans leaves the set, and so do those that
// counted on it.
std::set<VariableC*> BytecodeTyping::booleanChains() {
    std::set<VariableC*> chained;
    std::map<VariableC*, std::vector<VariableC*>> reachedInto;  // an operand's locals whose values use it
    std::vector<VariableC*> work;
    for (const auto& [variable, kind] : m_storeKinds) {
        auto wanted = m_wanted.find(variable);
        if (kind == kStoreInt && wanted != m_wanted.end() && wanted->second == std::set<uint8_t>{kBoolean}) {
            chained.insert(variable);
            work.push_back(variable);
        }
    }
    while (!work.empty()) {
        VariableC* variable = work.back();
        work.pop_back();
        std::vector<VariableC*> operands;
        for (Object* value : m_stored[variable]) {
            uint32_t budget = kMaxBooleanParts;
            bitwiseLocals(value, operands, &budget);
        }
        for (VariableC* operand : operands) {
            reachedInto[operand].push_back(variable);
            if (chained.insert(operand).second) work.push_back(operand);
        }
    }
    // Each local is looked at again only when one of its operands left.
    work.assign(chained.begin(), chained.end());
    while (!work.empty()) {
        VariableC* variable = work.back();
        work.pop_back();
        if (!chained.count(variable) || storesBooleansOnly(variable, chained)) continue;
        chained.erase(variable);
        for (VariableC* user : reachedInto[variable]) work.push_back(user);
    }
    return chained;
}

// The int locals among the operands of the value's &, | and ^.
void BytecodeTyping::bitwiseLocals(Object* value, std::vector<VariableC*>& out, uint32_t* budget) {
    if (!value || *budget == 0) return;
    --*budget;
    if (LogicalExpressionC* operation = bitwise(value)) {
        bitwiseLocals(operation->m_left, out, budget);
        bitwiseLocals(operation->m_right, out, budget);
        return;
    }
    FieldIdentifierC* name = asKind<FieldIdentifierC>(value);
    auto kind = name ? m_storeKinds.find(name->m_var) : m_storeKinds.end();
    if (kind != m_storeKinds.end() && kind->second == kStoreInt) out.push_back(name->m_var);
}

// Each value stored is 0, 1 or a value that can be a boolean.
bool BytecodeTyping::storesBooleansOnly(VariableC* variable, const std::set<VariableC*>& booleans) {
    for (Object* value : m_stored[variable]) {
        int32_t number = 0;
        if (intConstant(value, &number)) {
            if (number != 0 && number != 1) return false;
            continue;
        }
        uint32_t budget = kMaxBooleanParts;
        if (!canBeBoolean(asKind<ExpressionC>(value), &budget, &booleans)) return false;
    }
    return true;
}

void BytecodeTyping::typeLocals(VectorObject* statements) {
    if (!m_stores) return;
    for (int i = 0; i < statements->size(); ++i) collectStores(static_cast<Object*>(statements->get(i)));
    m_usesSeen.clear();
    for (int i = 0; i < statements->size(); ++i) collectUses(static_cast<Object*>(statements->get(i)), 0);
    m_usesSeen.clear();
    const std::set<VariableC*> booleans = booleanChains();
    std::vector<VariableC*> untyped;  // reference locals no value typed yet
    std::map<VariableC*, SmartObject<TypeBase>> before;  // the type each copy had, kept where none is found
    for (const auto& [variable, kind] : m_storeKinds) {
        SmartObject<TypeBase> type;
        const std::vector<Object*>& values = m_stored[variable];
        switch (kind) {
        case kStoreLong: type = basic(TypeLong::s_name); break;
        case kStoreFloat: type = basic(TypeFloat::s_name); break;
        case kStoreDouble: type = basic(TypeDouble::s_name); break;
        case kStoreInt: {
            if (booleans.count(variable)) {
                type = basic(TypeBoolean::s_name);
                break;
            }
            // One narrower kind that every value that is no constant has;
            // with constants alone, the one kind the local's uses want (a
            // local of 0 and 1 returned as a boolean is a boolean).
            Kind narrow = kUnknown;
            bool mixed = false, zeroOrOne = true;
            for (Object* value : values) {
                int32_t number = 0;
                if (intConstant(value, &number)) {
                    zeroOrOne = zeroOrOne && (number == 0 || number == 1);
                    continue;
                }
                // c ? 1 : 0 is a boolean where a boolean is wanted; a choice
                // between other constants is of the kind the uses want.
                if (isConstantChoice(value)) {
                    zeroOrOne = zeroOrOne && isZeroOrOneChoice(value);
                    continue;
                }
                const Kind found = kindOf(typeOf(asKind<ExpressionC>(value)).get());
                // "(a < b ? 1 : 0) & (c > d ? 1 : 0)" is a boolean where a
                // boolean is wanted, as a choice of 0 and 1 is.
                if (found != kBoolean && bitwise(value) && canBeBoolean(asKind<ExpressionC>(value))) continue;
                if (narrow == kUnknown) narrow = found;
                else if (found != narrow) mixed = true;
            }
            const std::set<uint8_t>& wanted = m_wanted[variable];
            if (narrow == kUnknown && wanted.size() == 1 && (*wanted.begin() != kBoolean || zeroOrOne))
                narrow = static_cast<Kind>(*wanted.begin());
            if (!mixed && narrow == kBoolean) type = basic(TypeBoolean::s_name);
            else if (!mixed && narrow == kChar) type = basic(TypeChar::s_name);
            else if (!mixed && narrow == kByte) type = basic(TypeByte::s_name);
            else if (!mixed && narrow == kShort) type = basic(TypeShort::s_name);
            else type = basic(TypeInteger::s_name);
            break;
        }
        case kStoreReference: {
            // A local stored from another is typed after it: until then
            // the other's type may still be the one its slot had.
            if (readsLocals(variable)) {
                before[variable] = SmartObject<TypeBase>(variable->m_type);
                variable->setType(nullptr);
                untyped.push_back(variable);
                break;
            }
            type = storedClass(variable);
            if (!type) {
                type = SmartObject<TypeBase>(variable->m_type);
                if (!type) untyped.push_back(variable);
            }
            break;
        }
        case kStoreValue:
            for (Object* value : values) {
                type = typeOf(asKind<ExpressionC>(value));
                if (kindOf(type.get()) != kUnknown && kindOf(type.get()) != kNull) break;
                type = SmartObject<TypeBase>();
            }
            if (!type) type = SmartObject<TypeBase>(variable->m_type);
            break;
        default: break;
        }
        if (type) variable->setType(type.get());
    }
    // A local stored from another local is typed once that one is: the
    // locals are met in no particular order, so a few more rounds take
    // the copies of copies.
    for (int round = 0; round < kMaxTypingRounds && !untyped.empty(); ++round) {
        const std::set<VariableC*> waiting(untyped.begin(), untyped.end());
        std::vector<VariableC*> left;
        for (VariableC* variable : untyped) {
            SmartObject<TypeBase> type = readsLocals(variable, &waiting) ? SmartObject<TypeBase>() : storedClass(variable);
            if (type) variable->setType(type.get());
            else left.push_back(variable);
        }
        if (left.size() == untyped.size()) break;
        untyped.swap(left);
    }
    // Copies round a cycle, or of a local no value types: what the values
    // that are typed tell, else the type the local had.
    for (VariableC* variable : untyped) {
        if (variable->m_type) continue;
        SmartObject<TypeBase> type = storedClass(variable);
        if (!type && before.count(variable)) type = before[variable];
        if (type) variable->setType(type.get());
    }
}

// Whether a value stored into the local is another local (or an element
// of one, or a choice of them); with waiting, one of those.
bool BytecodeTyping::readsLocals(VariableC* variable, const std::set<VariableC*>* waiting) {
    std::vector<std::pair<Object*, int>> open;
    for (Object* value : m_stored[variable]) open.emplace_back(value, 0);
    while (!open.empty()) {
        const auto [value, depth] = open.back();
        open.pop_back();
        if (depth > kMaxWalkDepth) return true;
        if (FieldIdentifierC* name = asKind<FieldIdentifierC>(value)) {
            if (name->m_var != variable && isLocal(name->m_var) && (!waiting || waiting->count(name->m_var))) return true;
        } else if (ArrayElementC* element = asKind<ArrayElementC>(value)) {
            open.emplace_back(element->m_object, depth + 1);
        } else if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(value)) {
            open.emplace_back(choice->m_valueTrue, depth + 1);
            open.emplace_back(choice->m_valueFalse, depth + 1);
        }
    }
    return false;
}

// The class of the values stored; of several classes, the one class the
// uses name, which each value's class extends; or the class caught.
SmartObject<TypeBase> BytecodeTyping::storedClass(VariableC* variable) {
    bool mixed = false;
    SmartObject<TypeBase> type = referenceTypeOf(m_stored[variable], &mixed);
    if (mixed)
        if (SmartObject<TypeBase> wanted = wantedClass(variable)) type = wanted;
    if (!type) type = caughtType(variable);
    return type;
}

void BytecodeTyping::noteUse(VariableC* variable) {
    if (!isLocal(variable) || m_hoisted.count(variable)) return;
    auto declared = m_declaredIn.find(variable);
    bool open = false;
    if (declared != m_declaredIn.end())
        for (Object* block : m_open)
            if (block == declared->second) open = true;
    if (!open) m_hoisted.insert(variable);
}

// ------------------------------------------------------------------- walk

void BytecodeTyping::visitList(VectorObject* list, Object* owner) {
    m_open.push_back(owner);
    for (int i = 0; i < list->size(); ++i) {
        Object* statement = static_cast<Object*>(list->get(i));
        SmartObject<Object> made = visitStatement(statement, owner);
        if (made && made.get() != statement) list->set(i, made.get());
    }
    m_open.pop_back();
}

void BytecodeTyping::visitList(ObjectGroup& group, Object* owner) {
    m_open.push_back(owner);
    for (int i = 0; i < group.size(); ++i) {
        Object* statement = group.get(i);
        SmartObject<Object> made = visitStatement(statement, owner);
        if (made && made.get() != statement) group.set(i, made.get());
    }
    m_open.pop_back();
}

SmartObject<Object> BytecodeTyping::visitStatement(Object* statement, Object* owner) {
    SmartObject<Object> kept(statement);
    if (!statement) return kept;
    if (VariableC* variable = asKind<VariableC>(statement)) {
        if (isLocal(variable) && !m_declaredIn.count(variable)) m_declaredIn[variable] = owner;
        return kept;
    }
    if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
        m_jumpTargets.insert(static_cast<uint32_t>(m_dictionary->getIntValue(jump->m_label)));
        return kept;
    }
    if (ConditionalC* conditional = asKind<ConditionalC>(statement)) {
        if (conditional->m_condition) {
            SmartObject<ExpressionC> condition = visit(conditional->m_condition);
            if (!asKind<SwitchCaseC>(conditional) && !asKind<SwitchC>(conditional)) condition = tidy(condition.get());
            if (condition.get() != conditional->m_condition) conditional->setCondition(condition.get());
        }
        visitList(conditional->m_objects, conditional);
        return kept;
    }
    // A labelled block's statements are typed as those of any other; a
    // synchronized block's lock is read where the block stands.
    if (BlockC* block = asKind<BlockC>(statement)) {
        SynchronizedBlockC* locked = asKind<SynchronizedBlockC>(statement);
        if (locked && locked->m_exp) {
            SmartObject<ExpressionC> lock = visit(locked->m_exp);
            if (lock.get() != locked->m_exp) locked->setExpression(lock.get());
        }
        visitList(block->m_objects, block);
        return kept;
    }
    if (KeywordExpressionStatementC* keyword = asKind<KeywordExpressionStatementC>(statement)) {
        if (!keyword->m_expression) return kept;
        SmartObject<ExpressionC> value = visit(keyword->m_expression);
        if (asKind<ReturnStatementC>(statement) && m_method)
            value = coerce(value.get(), m_method->m_returnType, false);
        if (value.get() != keyword->m_expression) keyword->setExpression(value.get());
        return kept;
    }
    if (ExpressionC* expression = asKind<ExpressionC>(statement)) return SmartObject<Object>(visit(expression).get());
    // A group of an instruction without a rule of its own names its
    // operands' locals too.
    if (ObjectVector* group = asKind<ObjectVector>(statement))
        for (int i = 0; i < group->size(); ++i)
            if (ExpressionC* operand = asKind<ExpressionC>(group->getObject(i))) visit(operand);
    return kept;
}

void BytecodeTyping::visitArguments(ObjectGroup& arguments, MethodC* method) {
    for (int i = 0; i < arguments.size(); ++i) {
        ExpressionC* argument = asKind<ExpressionC>(arguments.get(i));
        if (!argument) continue;
        SmartObject<ExpressionC> value = visit(argument);
        VariableC* parameter = method && method->m_params && i < method->getParameterCount()
                                   ? method->m_params->getParameter(i) : nullptr;
        if (parameter) value = coerce(value.get(), parameter->m_type, true);
        if (value.get() != argument) arguments.set(i, value.get());
    }
}

// Rewrites the expression's parts in place; the answer is the expression
// or the one that takes its place. A value a dup copied stands in more
// than one place: it is rewritten once, and every later place takes the
// same answer (a second rewrite would change nothing), while the locals
// it uses are noted again in each block it stands in.
SmartObject<ExpressionC> BytecodeTyping::visit(ExpressionC* expression) {
    if (!expression) return SmartObject<ExpressionC>();
    Object* block = m_open.empty() ? nullptr : m_open.back();
    auto found = m_rewritten.find(expression);
    if (found != m_rewritten.end()) {
        noteUsesBelow(expression, block);
        return found->second.answer;
    }
    m_usesNoted.insert({expression, block});
    // Kept before the walk: the node stays alive while its address is a key.
    Rewritten& entry = m_rewritten[expression];
    entry.node = SmartObject<ExpressionC>(expression);
    entry.answer = entry.node;
    SmartObject<ExpressionC> answer = rewrite(expression);
    m_rewritten[expression].answer = answer;
    return answer;
}

// The locals the expression uses, noted in the block open now, each part
// once per block.
void BytecodeTyping::noteUsesBelow(ExpressionC* expression, Object* block) {
    if (!expression || !m_usesNoted.insert({expression, block}).second) return;
    ++m_visits;
    if (FieldIdentifierC* field = asKind<FieldIdentifierC>(expression)) {
        noteUse(field->m_var);
        return;
    }
    auto below = [&](Object* part) { noteUsesBelow(asKind<ExpressionC>(part), block); };
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression)) {
        below(binary->m_left);
        below(binary->m_right);
    } else if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression)) {
        below(choice->m_condition);
        below(choice->m_valueTrue);
        below(choice->m_valueFalse);
    } else if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression)) {
        below(unary->m_expression);
    } else if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression)) {
        for (int i = 0; creation->m_constructor && i < creation->m_constructor->m_params.size(); ++i)
            below(creation->m_constructor->m_params.get(i));
    } else if (CallExpressionC* call = asKind<CallExpressionC>(expression)) {
        for (int i = 0; i < call->m_params.size(); ++i) below(call->m_params.get(i));
    } else if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        InitStructC* values = asKind<InitStructC>(array->m_initStruct);
        for (int i = 0; values && i < values->m_values.size(); ++i) below(values->m_values.get(i));
        for (int i = 0; i < array->m_arrays.size(); ++i) below(array->m_arrays.get(i));
    } else if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        below(element->m_object);
        for (int i = 0; i < element->m_array.size(); ++i) below(element->m_array.get(i));
    }
}

SmartObject<ExpressionC> BytecodeTyping::rewrite(ExpressionC* expression) {
    SmartObject<ExpressionC> kept(expression);
    ++m_visits;
    if (FieldIdentifierC* field = asKind<FieldIdentifierC>(expression)) {
        noteUse(field->m_var);
        return kept;
    }
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression)) {
        SmartObject<ExpressionC> left = visit(binary->m_left);
        if (left.get() != binary->m_left) binary->setLeft(left.get());
        SmartObject<ExpressionC> right = visit(binary->m_right);
        if (asKind<AssignmentExpressionC>(binary) && isOperator(binary->m_operator, OperatorId::kAssign))
            right = coerce(right.get(), typeOf(binary->m_left).get(), false);
        if (right.get() != binary->m_right) binary->setRight(right.get());
        if (LogicalExpressionC* operation = bitwise(binary)) return settleBitwise(operation);
        if (asKind<LogicalExpressionC>(binary) &&
            (isOperator(binary->m_operator, OperatorId::kEqual) || isOperator(binary->m_operator, OperatorId::kNotEqual))) {
            // "(a < b ? 1 : 0) & (c > d ? 1 : 0)) != 0" tests a boolean &.
            int32_t number = 0;
            if (bitwise(binary->m_left) && intConstant(binary->m_right, &number) && (number == 0 || number == 1) &&
                canBeBoolean(binary->m_left)) {
                SmartObject<ExpressionC> left = asBoolean(binary->m_left, 0);
                if (left.get() != binary->m_left) binary->setLeft(left.get());
            }
            // A boolean compared with an int constant compares with false or true.
            if (kindOf(typeOf(binary->m_left).get()) == kBoolean) {
                SmartObject<ExpressionC> other = coerce(binary->m_right, basic(TypeBoolean::s_name).get(), false);
                if (other.get() != binary->m_right) binary->setRight(other.get());
            } else if (kindOf(typeOf(binary->m_right).get()) == kBoolean) {
                SmartObject<ExpressionC> other = coerce(binary->m_left, basic(TypeBoolean::s_name).get(), false);
                if (other.get() != binary->m_left) binary->setLeft(other.get());
            }
            return tidy(binary);
        }
        if (asKind<LogicalExpressionC>(binary)) {
            if (isOperator(binary->m_operator, OperatorId::kLogicalAnd) || isOperator(binary->m_operator, OperatorId::kLogicalOr)) {
                SmartObject<ExpressionC> first = tidy(binary->m_left);
                if (first.get() != binary->m_left) binary->setLeft(first.get());
                SmartObject<ExpressionC> second = tidy(binary->m_right);
                if (second.get() != binary->m_right) binary->setRight(second.get());
            }
        }
        return kept;
    }
    if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression)) {
        SmartObject<ExpressionC> condition = tidy(visit(choice->m_condition).get());
        if (condition.get() != choice->m_condition) choice->setCondition(condition.get());
        SmartObject<ExpressionC> yes = visit(choice->m_valueTrue);
        if (yes.get() != choice->m_valueTrue) choice->setValueTrue(yes.get());
        SmartObject<ExpressionC> no = visit(choice->m_valueFalse);
        if (no.get() != choice->m_valueFalse) choice->setValueFalse(no.get());
        return kept;
    }
    if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression)) {
        SmartObject<ExpressionC> operand = visit(unary->m_expression);
        if (operand.get() != unary->m_expression) unary->setExpression(operand.get());
        return kept;
    }
    if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression)) {
        if (creation->m_constructor) visitArguments(creation->m_constructor->m_params, creation->m_constructor->m_method);
        return kept;
    }
    if (CallExpressionC* call = asKind<CallExpressionC>(expression)) {
        visitArguments(call->m_params, call->m_method);
        if (m_concatenations) {
            auto recipe = m_concatenations->find(call);
            if (recipe != m_concatenations->end()) return concatenation(call, *recipe->second);
        }
        return kept;
    }
    if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        InitStructC* values = asKind<InitStructC>(array->m_initStruct);
        TypeArray* arrayType = asKind<TypeArray>(static_cast<Object*>(array->m_dataType));
        // Elements after the last one stored keep their default values.
        int32_t count = 0;
        if (values && arrayType && array->m_arrays.size() == 1 && intConstant(array->m_arrays.get(0), &count))
            while (values->m_values.size() < count)
                values->m_values.add(defaultValue(arrayType->m_baseType, m_dictionary).get());
        for (int i = 0; values && i < values->m_values.size(); ++i)
            if (ExpressionC* item = asKind<ExpressionC>(values->m_values.get(i))) {
                SmartObject<ExpressionC> value = visit(item);
                if (arrayType) value = coerce(value.get(), arrayType->m_baseType, false);
                if (value.get() != item) values->m_values.set(i, value.get());
            }
        for (int i = 0; i < array->m_arrays.size(); ++i)
            if (ExpressionC* count = asKind<ExpressionC>(array->m_arrays.get(i))) {
                SmartObject<ExpressionC> value = visit(count);
                if (value.get() != count) array->m_arrays.set(i, value.get());
            }
        return kept;
    }
    if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        SmartObject<ExpressionC> object = visit(element->m_object);
        if (object.get() != element->m_object) codemodel::holdOperand(element->m_object, object.get(), element);
        for (int i = 0; i < element->m_array.size(); ++i)
            if (ExpressionC* index = asKind<ExpressionC>(element->m_array.get(i))) {
                SmartObject<ExpressionC> value = visit(index);
                if (value.get() != index) element->m_array.set(i, value.get());
            }
        return kept;
    }
    return kept;
}

// ------------------------------------------------------------- coercions

SmartObject<ExpressionC> BytecodeTyping::keyword(int id) {
    SmartObject<ConstantIdentifierC> name = makeObject<ConstantIdentifierC>();
    name->setDictionary(m_dictionary);
    name->m_name = Token(static_cast<uint32_t>(id), tokenKeyword);
    return SmartObject<ExpressionC>(name.get());
}

SmartObject<ExpressionC> BytecodeTyping::notOf(ExpressionC* expression) {
    SmartObject<PreUnaryExpressionC> negated = makeObject<PreUnaryExpressionC>();
    negated->setDictionary(m_dictionary);
    negated->m_operator = operatorToken(OperatorId::kNot);
    negated->setExpression(expression);
    return SmartObject<ExpressionC>(negated.get());
}

// A choice a dup shared between branches turns once within one coercion;
// its other places take the same answer.
SmartObject<ExpressionC> BytecodeTyping::coerce(ExpressionC* value, TypeBase* target, bool argument) {
    SmartObject<ExpressionC> kept(value);
    const Kind want = kindOf(target);
    if (!value || want == kUnknown || want == kReference) return kept;
    if (want == kBoolean && bitwise(value)) return canBeBoolean(value) ? asBoolean(value, 0) : kept;
    if (!asKind<QuestionExpressionC>(value)) return coerceConstant(value, target, argument);
    if (!m_coerceMemo) {
        std::map<ExpressionC*, SmartObject<ExpressionC>> memo;
        m_coerceMemo = &memo;
        SmartObject<ExpressionC> answer = coerce(value, target, argument);
        m_coerceMemo = nullptr;
        return answer;
    }
    auto found = m_coerceMemo->find(value);
    if (found != m_coerceMemo->end()) return found->second;
    // Kept before the walk: the node stays alive while its address is a key.
    (*m_coerceMemo)[value] = kept;
    SmartObject<ExpressionC> answer = coerceChoice(asKind<QuestionExpressionC>(value), target, argument);
    (*m_coerceMemo)[value] = answer;
    return answer;
}

SmartObject<ExpressionC> BytecodeTyping::coerceChoice(QuestionExpressionC* choice, TypeBase* target, bool argument) {
    SmartObject<ExpressionC> kept(choice);
    ++m_visits;
    SmartObject<ExpressionC> yes = coerce(choice->m_valueTrue, target, argument);
    SmartObject<ExpressionC> no = coerce(choice->m_valueFalse, target, argument);
    const int first = truthOf(yes.get()), second = truthOf(no.get());
    if (first == 1 && second == 0) return SmartObject<ExpressionC>(choice->m_condition);
    if (first == 0 && second == 1) return notOf(choice->m_condition);
    if (yes.get() != choice->m_valueTrue) choice->setValueTrue(yes.get());
    if (no.get() != choice->m_valueFalse) choice->setValueFalse(no.get());
    return kept;
}

SmartObject<ExpressionC> BytecodeTyping::coerceConstant(ExpressionC* value, TypeBase* target, bool argument) {
    SmartObject<ExpressionC> kept(value);
    const Kind want = kindOf(target);
    int32_t number = 0;
    if (!intConstant(value, &number)) return kept;
    if (want == kBoolean && (number == 0 || number == 1)) return keyword(number ? KeywordId::kTrue : KeywordId::kFalse);
    if (want == kChar || (argument && (want == kByte || want == kShort))) {
        SmartObject<CastExpressionC> cast = makeObject<CastExpressionC>();
        cast->setDictionary(m_dictionary);
        holdReference(cast->m_dataType, target);
        cast->setExpression(value);
        return SmartObject<ExpressionC>(cast.get());
    }
    return kept;
}

// A boolean already, a choice of 0 and 1 (javac's value of a comparison),
// or &, | or ^ of two such values.
bool BytecodeTyping::canBeBoolean(ExpressionC* value, uint32_t* budget, const std::set<VariableC*>* booleans) {
    if (!value || *budget == 0) return false;
    --*budget;
    if (isZeroOrOneChoice(value)) return true;
    FieldIdentifierC* name = booleans ? asKind<FieldIdentifierC>(value) : nullptr;
    if (name && booleans->count(name->m_var)) return true;
    if (LogicalExpressionC* operation = bitwise(value))
        return canBeBoolean(operation->m_left, budget, booleans) && canBeBoolean(operation->m_right, budget, booleans);
    return kindOf(typeOf(value).get()) == kBoolean;
}

bool BytecodeTyping::canBeBoolean(ExpressionC* value) {
    uint32_t budget = kMaxBooleanParts;
    return canBeBoolean(value, &budget);
}

// The value, which canBeBoolean, written as a boolean: each operand of
// its &, | and ^ as one.
SmartObject<ExpressionC> BytecodeTyping::asBoolean(ExpressionC* value, int depth) {
    SmartObject<ExpressionC> kept(value);
    LogicalExpressionC* operation = bitwise(value);
    if (!operation) return coerce(value, basic(TypeBoolean::s_name).get(), false);
    if (depth > kMaxWalkDepth) return kept;
    SmartObject<ExpressionC> left = asBoolean(operation->m_left, depth + 1);
    if (left.get() != operation->m_left) operation->setLeft(left.get());
    SmartObject<ExpressionC> right = asBoolean(operation->m_right, depth + 1);
    if (right.get() != operation->m_right) operation->setRight(right.get());
    return kept;
}

// &, | or ^ beside a boolean operand: Java's boolean operator when the
// other operand can be a boolean too, else the boolean stands as 1 or 0
// beside the int. Of two ints it stays as it is, and a place that wants a
// boolean makes it one (coerce).
SmartObject<ExpressionC> BytecodeTyping::settleBitwise(LogicalExpressionC* operation) {
    SmartObject<ExpressionC> kept(operation);
    const bool left = kindOf(typeOf(operation->m_left).get()) == kBoolean;
    const bool right = kindOf(typeOf(operation->m_right).get()) == kBoolean;
    if (!left && !right) return kept;
    if (canBeBoolean(operation->m_left) && canBeBoolean(operation->m_right)) return asBoolean(operation, 0);
    if (left) operation->setLeft(zeroOrOne(operation->m_left).get());
    else operation->setRight(zeroOrOne(operation->m_right).get());
    return kept;
}

SmartObject<ExpressionC> BytecodeTyping::zeroOrOne(ExpressionC* condition) {
    SmartObject<QuestionExpressionC> choice = makeObject<QuestionExpressionC>();
    choice->setDictionary(m_dictionary);
    choice->setCondition(condition);
    choice->setValueTrue(constantFor(makeObject<Integer>(1).get(), nullptr, m_dictionary).get());
    choice->setValueFalse(constantFor(makeObject<Integer>(0).get(), nullptr, m_dictionary).get());
    return SmartObject<ExpressionC>(choice.get());
}

// x == false and x != true are !x; x != false and x == true are x.
SmartObject<ExpressionC> BytecodeTyping::tidy(ExpressionC* expression) {
    SmartObject<ExpressionC> kept(expression);
    LogicalExpressionC* test = asKind<LogicalExpressionC>(expression);
    if (!test) return kept;
    const bool equal = isOperator(test->m_operator, OperatorId::kEqual);
    if (!equal && !isOperator(test->m_operator, OperatorId::kNotEqual)) return kept;
    ExpressionC* other = test->m_left;
    int truth = truthOf(test->m_right);
    if (truth < 0) {
        truth = truthOf(test->m_left);
        other = test->m_right;
    }
    if (truth < 0 || !other) return kept;
    const bool same = equal == (truth == 1);
    return same ? SmartObject<ExpressionC>(other) : notOf(other);
}

bool BytecodeTyping::isStringType(TypeBase* type) {
    if (!type) return false;
    if (isTypeOf(TypeString::s_class, type)) return true;
    return isTypeOf(TypeObject::s_class, type) &&
           (type->m_name.equals(String("String")) || type->m_name.equals(String("java.lang.String")));
}

SmartObject<ExpressionC> BytecodeTyping::textLiteral(const String& text) {
    SmartObject<JavaExpressionC> literal = makeObject<JavaExpressionC>();
    literal->setDictionary(m_dictionary);
    literal->setObject(makeObject<ObjectStringLiteral>(text).get());
    return SmartObject<ExpressionC>(literal.get());
}

// The call's arguments, typed as its parameters say (a boolean as true or
// false, a char as a character), joined with the recipe's texts by "+".
// Java adds numbers until a string joins in, so a text leads where neither
// of the first two parts is one ("" + a + b), and where an argument stands
// alone ("" + a).
SmartObject<ExpressionC> BytecodeTyping::concatenation(CallExpressionC* call, const ConcatRecipe& recipe) {
    std::vector<SmartObject<ExpressionC>> parts;
    for (const ConcatPiece& piece : recipe) {
        if (piece.argument < 0) {
            parts.push_back(textLiteral(piece.text));
            continue;
        }
        ExpressionC* argument =
            piece.argument < call->m_params.size() ? asKind<ExpressionC>(call->m_params.get(piece.argument)) : nullptr;
        if (!argument) return SmartObject<ExpressionC>(call);
        MethodC* site = call->m_method;
        VariableC* parameter = site && site->m_params && piece.argument < site->getParameterCount()
                                   ? site->m_params->getParameter(piece.argument) : nullptr;
        parts.push_back(parameter ? joinedAs(argument, parameter->m_type) : SmartObject<ExpressionC>(argument));
    }
    auto isText = [&recipe](size_t i) { return i < recipe.size() && recipe[i].argument < 0; };
    if (!isText(0) && !isText(1)) parts.insert(parts.begin(), textLiteral(String()));
    SmartObject<ExpressionC> sum = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        SmartObject<ArithmeticExpressionC> plus = makeObject<ArithmeticExpressionC>();
        plus->setDictionary(m_dictionary);
        plus->setLeft(sum.get());
        plus->m_operator = operatorToken(OperatorId::kPlus);
        plus->setRight(parts[i].get());
        sum = SmartObject<ExpressionC>(plus.get());
    }
    return sum;
}

// A char joins as a character and an int as a number: where the value's
// own type is the other one of the two, a cast to the parameter's says
// which the join takes.
SmartObject<ExpressionC> BytecodeTyping::joinedAs(ExpressionC* value, TypeBase* parameter) {
    SmartObject<ExpressionC> kept(value);
    const Kind want = kindOf(parameter), have = kindOf(typeOf(value).get());
    auto isNumber = [](Kind kind) { return kind >= kByte && kind <= kDouble; };
    if (!isNumber(want) || !isNumber(have) || (want == kChar) == (have == kChar)) return kept;
    SmartObject<CastExpressionC> cast = makeObject<CastExpressionC>();
    cast->setDictionary(m_dictionary);
    holdReference(cast->m_dataType, parameter);
    cast->setExpression(value);
    return SmartObject<ExpressionC>(cast.get());
}

SmartObject<ExpressionC> BytecodeTyping::constantFor(Object* value, TypeBase* type, TokenDictionary* dictionary) {
    SmartObject<JavaExpressionC> wrapper = makeObject<JavaExpressionC>();
    wrapper->setDictionary(dictionary);
    wrapper->setObject(value);
    BytecodeTyping typing(dictionary, nullptr);
    return typing.coerce(wrapper.get(), type, false);
}

int BytecodeTyping::isWide(ExpressionC* value) {
    BytecodeTyping typing(nullptr, nullptr);
    const Kind kind = kindOf(typing.typeOf(value).get());
    if (kind == kUnknown) return -1;
    return kind == kLong || kind == kDouble ? 1 : 0;
}

SmartObject<TypeBase> BytecodeTyping::typeOfValue(ExpressionC* value) {
    BytecodeTyping typing(nullptr, nullptr);
    return typing.typeOf(value);
}

SmartObject<ExpressionC> BytecodeTyping::defaultValue(TypeBase* type, TokenDictionary* dictionary) {
    SmartObject<Object> zero;
    switch (kindOf(type)) {
    case kReference:
    case kUnknown: {
        BytecodeTyping typing(dictionary, nullptr);
        return typing.keyword(KeywordId::kNull);
    }
    case kLong: zero = SmartObject<Object>(makeObject<Long>(0).get()); break;
    case kFloat: zero = SmartObject<Object>(makeObject<Float>(0.0f).get()); break;
    case kDouble: zero = SmartObject<Object>(makeObject<Double>(0.0).get()); break;
    default: zero = SmartObject<Object>(makeObject<Integer>(0).get()); break;
    }
    return constantFor(zero.get(), type, dictionary);
}

// ------------------------------------------------------------ declarations

namespace {

void removeDeclarations(ObjectGroup& group, const std::set<VariableC*>& moved);

void removeFrom(Object* statement, const std::set<VariableC*>& moved) {
    if (ObjectBlock* block = asKind<ObjectBlock>(statement)) removeDeclarations(block->m_objects, moved);
}

void removeDeclarations(ObjectGroup& group, const std::set<VariableC*>& moved) {
    for (int i = group.size() - 1; i >= 0; --i) {
        VariableC* variable = asKind<VariableC>(group.get(i));
        if (variable && moved.count(variable)) group.remove(i);
        else removeFrom(group.get(i), moved);
    }
}

bool isOwnConstructorCall(Object* statement) {
    CallExpressionC* call = asKind<CallExpressionC>(statement);
    return call && (asKind<ThisCallC>(call) || asKind<SuperCallC>(call));
}

}  // namespace

void BytecodeTyping::hoistDeclarations(VectorObject* statements) {
    if (m_hoisted.empty()) return;
    // Held while they move: a local LocalWebs made has no other holder
    // than its declaration.
    std::vector<SmartObject<Object>> declarations(m_hoisted.begin(), m_hoisted.end());
    for (int i = statements->size() - 1; i >= 0; --i) {
        Object* statement = static_cast<Object*>(statements->get(i));
        VariableC* variable = asKind<VariableC>(statement);
        if (variable && m_hoisted.count(variable)) statements->remove(i, 1);
        else removeFrom(statement, m_hoisted);
    }
    int at = 0;
    for (int i = 0; i < statements->size(); ++i) {
        Object* statement = static_cast<Object*>(statements->get(i));
        if (asKind<LabelStatementC>(statement) && !asKind<GotoStatementC>(statement)) continue;
        if (isOwnConstructorCall(statement)) at = i + 1;
        break;
    }
    // In the order of the locals' numbers.
    std::vector<VariableC*> ordered(m_hoisted.begin(), m_hoisted.end());
    std::sort(ordered.begin(), ordered.end(), [](VariableC* a, VariableC* b) {
        return a->m_name.length() != b->m_name.length() ? a->m_name.length() < b->m_name.length()
                                                        : a->m_name.compareTo(b->m_name) < 0;
    });
    for (VariableC* variable : ordered) statements->add(at++, variable);
}

void BytecodeTyping::removeUnusedLabels(ObjectGroup& group) {
    for (int i = group.size() - 1; i >= 0; --i) {
        Object* statement = group.get(i);
        LabelStatementC* label = asKind<LabelStatementC>(statement);
        if (label && !asKind<GotoStatementC>(label) && label->m_label.isNumber() &&
            !m_jumpTargets.count(static_cast<uint32_t>(m_dictionary->getIntValue(label->m_label))))
            group.remove(i);
        else if (ObjectBlock* block = asKind<ObjectBlock>(statement))
            removeUnusedLabels(block->m_objects);
    }
}

void BytecodeTyping::removeUnusedLabels(VectorObject* list) {
    for (int i = list->size() - 1; i >= 0; --i) {
        Object* statement = static_cast<Object*>(list->get(i));
        LabelStatementC* label = asKind<LabelStatementC>(statement);
        if (label && !asKind<GotoStatementC>(label) && label->m_label.isNumber() &&
            !m_jumpTargets.count(static_cast<uint32_t>(m_dictionary->getIntValue(label->m_label))))
            list->remove(i, 1);
        else if (ObjectBlock* block = asKind<ObjectBlock>(statement))
            removeUnusedLabels(block->m_objects);
    }
}
