// Turns a type library into the source code model: one file named after
// the library with a declaration per type in library order (an interface
// per interface and dispatch interface, a class per coclass, record and
// union, an enumeration per enum, a typedef per alias; modules give
// nothing). Automation VARTYPEs become data types.
#pragma once

#include <vector>

#include "core/Object.h"
#include "lang/String.h"

class ClassC;
class ObjectFileC;
class TokenDictionary;
class TypeBase;
class TypeInformation;
struct TlbTypeAttr;
struct TlbTypeDesc;

class TlbModelBuilder {
public:
    TlbModelBuilder() = default;
    explicit TlbModelBuilder(const String& path) : m_strPath(path) {}

    // The file, empty and unnamed when the library cannot be loaded; null
    // when no dictionary can be made.
    SmartObject<ObjectFileC> build();

    // The declaration of one type; null for modules and failures.
    SmartObject<Object> createTypeObject(TypeInformation* info);
    SmartObject<Object> createInterface(TypeInformation* info, const TlbTypeAttr* attr);
    SmartObject<Object> createClass(TypeInformation* info, const TlbTypeAttr* attr);
    SmartObject<Object> createEnum(TypeInformation* info, const TlbTypeAttr* attr);
    SmartObject<Object> createTypedef(TypeInformation* info, const TlbTypeAttr* attr);
    void addMembers(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr);
    // The data type of a type description, or null.
    SmartObject<TypeBase> getDataType(const TlbTypeDesc* desc, TypeInformation* info);

    // The name given to a parameter the library names no name for.
    static String parameterName(int index);

    SmartObject<TokenDictionary> m_dictionary;
    SmartObject<ObjectFileC> m_file;
    String m_strPath;

private:
    SmartObject<Object> createNamespace(TypeInformation* info, const TlbTypeAttr* attr, bool isInterface);
    void addFunctions(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr);
    void addVariables(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr);
    void addImplementedTypes(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr);
    SmartObject<Object> enumValue(const struct TlbVarDesc* desc);
    SmartObject<TypeBase> referencedType(uint32_t hreftype, TypeInformation* info);
    String typeName(TypeInformation* info);

    // Enumerations and aliases are not pooled: the types being built guard
    // against a reference back to one of them.
    std::vector<TypeInformation*> m_building;
};
