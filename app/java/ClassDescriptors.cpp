// Field and method descriptors into the types of the source model:
//   B C D F I J S Z   basic types        V   void (no type)
//   Lpkg/Name;        object type "Name", and one import of "pkg/Name"
//   [T                array of T         [[T  a DataTypeC of T with "[]"s
//   (params)return    a method with param_1, param_2 ...
#include "codemodel/CodeTables.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/ClassFileParser.h"
#include "token/TokenDictionary.h"

namespace {

// The new type of a Java basic-type keyword; none for void and any other.
SmartObject<TypeBase> basicTypeOfKeyword(const Token& keyword) {
    switch (keyword.id()) {
    case KeywordId::kInt: return makeObject<TypeInteger>();
    case KeywordId::kBoolean: return makeObject<TypeBoolean>();
    case KeywordId::kShort: return makeObject<TypeShort>();
    case KeywordId::kChar: return makeObject<TypeChar>();
    case KeywordId::kByte: return makeObject<TypeByte>();
    case KeywordId::kLong: return makeObject<TypeLong>();
    case KeywordId::kFloat: return makeObject<TypeFloat>();
    case KeywordId::kDouble: return makeObject<TypeDouble>();
    default: return SmartObject<TypeBase>();
    }
}

bool isBasicKeyword(const Token& keyword) {
    switch (keyword.id()) {
    case KeywordId::kInt: case KeywordId::kBoolean: case KeywordId::kShort: case KeywordId::kChar:
    case KeywordId::kByte: case KeywordId::kLong: case KeywordId::kFloat: case KeywordId::kDouble:
    case KeywordId::kVoid: return true;
    default: return false;
    }
}

SmartObject<TypeBase> interned(const SmartObject<TypeBase>& type) {
    if (!type) return type;
    SmartObject<Object> unique = type->getUnique();
    return SmartObject<TypeBase>(static_cast<TypeBase*>(unique.get()));
}

}  // namespace

String ParserCLASS::descriptorLetterName(char c) {
    switch (c) {
    case 'B': return TypeByte::s_name;
    case 'C': return TypeChar::s_name;
    case 'D': return TypeDouble::s_name;
    case 'F': return TypeFloat::s_name;
    case 'I': return TypeInteger::s_name;
    case 'J': return TypeLong::s_name;
    case 'L': return String("class");
    case 'S': return TypeShort::s_name;
    case 'V': return TypeVoid::s_name;
    case 'Z': return TypeBoolean::s_name;
    default: return c >= 'A' && c <= 'Z' ? String() : String(&c, 1);
    }
}

SmartObject<TypeBase> ParserCLASS::typeFromDescriptor(const String& descriptor) {
    int dimensions = 0;
    String name = descriptor;
    bool fromObjectForm = false;
    if (descriptor.length() > 1) {
        int at = 0;
        while (at < descriptor.length() && descriptor.charAt(at) == '[') ++at;
        dimensions = at;
        if (at < descriptor.length() && descriptor.charAt(at) == 'L') {
            const int end = descriptor.indexOf(';', at + 1);
            name = end < 0 ? String() : descriptor.substring(at + 1, end - 1);
            fromObjectForm = true;
        } else {
            name = descriptor.substring(at);
        }
    }
    if (name.length() == 1 && !fromObjectForm) name = descriptorLetterName(name.charAt(0));
    return interned(makeType(name, dimensions));
}

SmartObject<TypeBase> ParserCLASS::makeType(const String& name, int dimensions) {
    if (dimensions == 0) return typeFromName(name);
    if (dimensions == 1) {
        SmartObject<TypeArray> array = makeObject<TypeArray>();
        array->setBaseType(typeFromName(name).get());
        return SmartObject<TypeBase>(array.get());
    }
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    type->m_type = token(name);
    type->addArrayDimensions(dimensions);
    return SmartObject<TypeBase>(type.get());
}

SmartObject<TypeBase> ParserCLASS::typeFromName(const String& name) {
    const Token named = token(name);
    if (named.isKeyword() && isBasicKeyword(named)) return basicTypeOfKeyword(named);
    if (!name.isEmpty())
        if (SmartObject<TypeBase> registered = TypeBase::create(name)) return registered;
    String className = name;
    const int slash = name.lastIndexOf('/');
    if (slash > 0) {
        addImport(name);
        className = name.substring(slash + 1);
    }
    SmartObject<TypeObject> type = makeObject<TypeObject>();
    type->setClassName(className);
    return SmartObject<TypeBase>(type.get());
}

void ParserCLASS::addImport(const String& fullName) {
    if (m_imports.containsKey(fullName) || !m_file) return;
    SmartObject<ImportStatementC> statement = makeObject<ImportStatementC>();
    statement->setDictionary(m_dictionary);
    statement->m_name = token(fullName);
    m_imports.put(fullName, statement.get());
    m_file->add(statement.get());
}

// The parameter list ends at ")" or where an "L" form has no ";".
SmartObject<MethodC> ParserCLASS::createMethod(const String& descriptor, const String& name) {
    SmartObject<MethodC> method = makeObject<MethodC>();
    method->setDictionary(m_dictionary);
    if (name.equals(String("<init>"))) method->m_constructor = 1;
    else method->m_name = token(name);
    const int close = descriptor.startsWith("(") ? descriptor.indexOf(')', 1) : -1;
    if (close < 0) {
        method->setReturnType(typeFromDescriptor(descriptor).get());
        return method;
    }
    int dimensions = 0;
    for (int at = 1; at < close; ++at) {
        const char c = descriptor.charAt(at);
        if (c == '[') {
            ++dimensions;
            continue;
        }
        String typeName;
        if (c == 'L') {
            const int end = descriptor.indexOf(';', at + 1);
            if (end < 0 || end > close) break;
            typeName = descriptor.substring(at + 1, end - 1);
            at = end;
        } else {
            typeName = descriptorLetterName(c);
        }
        SmartObject<VariableC> parameter = makeObject<VariableC>();
        if (SmartObject<TypeBase> type = makeType(typeName, dimensions)) parameter->setType(interned(type).get());
        m_nameBuffer.setLength(0);
        m_nameBuffer.append("param_").append(method->getParameterCount() + 1);
        parameter->m_name = m_nameBuffer.toString();
        method->addParameter(parameter.get());
        parameter->m_scope = scopeParameter;
        dimensions = 0;
    }
    method->setReturnType(typeFromDescriptor(descriptor.substring(close + 1)).get());
    return method;
}
