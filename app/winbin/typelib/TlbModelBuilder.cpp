/*
 * Builds a source model from a type library: type descriptions become interface, class, enum or
 * typedef declarations, with member types resolved on demand. Resolution is recursive, since a
 * member's type can lead to another declaration with members of its own. Three things keep that
 * finite: classes and interfaces are pooled by name before their members are built, enums and
 * typedefs are checked against m_building, and the length of that list is capped. Data types are
 * interned so that equal ones can be shared. build has to set the dictionary and the file before
 * the other methods run, as they use both.
 */
#include "winbin/typelib/TlbModelBuilder.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"
#include "reflect/TypeEx.h"
#include "winbin/typelib/TlbTypes.h"
#include "winbin/typelib/TypeLibrary.h"

namespace {

// One method name and up to 39 parameter names; parameters past that get generated names.
constexpr int kMaxFunctionNames = 40;
constexpr int kMaxVariableNames = 10;
// Limits m_building, which grows by one for each declaration being built inside another, and so
// limits the depth of the recursion.
constexpr int kMaxNesting = 64;

// These are the TYPEKIND values of OLE Automation. The value 2, a module, is absent, so
// createTypeObject makes no declaration for it.
constexpr int32_t tkindEnum = 0, tkindRecord = 1, tkindInterface = 3, tkindDispatch = 4, tkindCoClass = 5,
                  tkindAlias = 6, tkindUnion = 7;

// The class of each VARTYPE from 0 to 36 and from 64 to 72; null where a
// VARTYPE has no data type. VT_PTR, VT_CARRAY and VT_USERDEFINED are built
// by steps of their own before the table is asked.
IClass* const s_vtClasses[37] = {
    nullptr, nullptr, &TypeShort::s_class, &TypeInteger::s_class, &TypeFloat::s_class,
    &TypeDouble::s_class, &TypeCurrency::s_class, &TypeDate::s_class, &TypeString::s_class,
    &TypeIDispatch::s_class, &TypeSCODE::s_class, &TypeBoolean::s_class, &TypeVariant::s_class,
    &TypeIUnknown::s_class, &TypeDecimal::s_class, nullptr, &TypeTiny::s_class, &TypeByte::s_class,
    &TypeWord::s_class, &TypeDword::s_class, &TypeLong::s_class, &TypeLong::s_class, &TypeInteger::s_class,
    &TypeDword::s_class, &TypeVoid::s_class, &TypeHRESULT::s_class, &TypePointer::s_class,
    &TypeSafeArray::s_class, &TypeArray::s_class, &TypeBinary::s_class, &TypeString::s_class,
    &TypeString::s_class, nullptr, nullptr, nullptr, nullptr, &TypeVarRecord::s_class,
};
// Index 0 stands for VARTYPE 64, so 72 is the last entry at index 8.
IClass* const s_vtClassesHigh[9] = {
    &TypeWinNTFiletime::s_class, &TypeBinary::s_class, &TypeInterface::s_class, &TypeInterface::s_class,
    &TypeInterface::s_class, &TypeInterface::s_class, &TypeBinary::s_class, &TypeBinary::s_class,
    &TypeBinary::s_class,
};

// VARTYPE 3 gives TypeInteger from the first table, and 64 gives TypeWinNTFiletime from entry 0 of
// the second. Values in the gap from 37 to 63, above 72 or below 0 give null, which getDataType
// passes on as no type.
IClass* vtClass(int vt) {
    if (vt >= 0 && vt <= 36) return s_vtClasses[vt];
    if (vt >= 64 && vt <= 72) return s_vtClassesHigh[vt - 64];
    return nullptr;
}

// Callers must use the returned object and not the one they passed in, which may have been only a
// candidate for the lookup. The type must be complete by then, as the lookup compares it with
// others.
SmartObject<TypeBase> intern(TypeBase* type) {
    SmartObject<Object> unique = type->getUnique();
    return SmartObject<TypeBase>(static_cast<TypeBase*>(unique.get()));
}

// Holds a type information on the builder's list while it is built.
class Building {
public:
    // The destructor removes the last entry, so these objects must end in the reverse order of
    // their creation. As local variables they do, on every way out of a method.
    Building(std::vector<TypeInformation*>& list, TypeInformation* info) : m_list(list) { m_list.push_back(info); }
    ~Building() { m_list.pop_back(); }

private:
    std::vector<TypeInformation*>& m_list;
};

}  // namespace

// Numbers start at 1 for an index that starts at 0: index 0 gives "param1".
String TlbModelBuilder::parameterName(int index) { return String("param") + String::valueOf(index + 1); }

SmartObject<ObjectFileC> TlbModelBuilder::build() {
    m_dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryJava"));
    // Names and numbers are turned into tokens by the dictionary, so without it there is no model
    // at all and the answer is null. A library that fails to load answers an empty file instead.
    if (!m_dictionary) return SmartObject<ObjectFileC>();
    m_file = makeObject<ObjectFileC>();
    m_file->setDictionary(m_dictionary);
    std::shared_ptr<TypeLibrary> library;
    if (TypeLibrary::load(m_strPath, &library) < 0) return m_file;
    TlbDocumentation doc;
    library->getDocumentation(-1, &doc);
    m_file->setName(doc.m_name);
    for (int i = 0; i < library->getTypeInfoCount(); ++i) {
        TypeInformation* info = nullptr;
        if (library->getTypeInfo(i, &info) < 0) continue;
        // A class already built because an earlier type referred to it comes back from the pool
        // here and is added at its own index. Types that are reached only by reference, such as
        // those of imported libraries, are pooled but not added to the file.
        SmartObject<Object> declaration = createTypeObject(info);
        if (declaration) m_file->add(declaration);
    }
    return m_file;
}

SmartObject<Object> TlbModelBuilder::createTypeObject(TypeInformation* info) {
    const TlbTypeAttr* attr = nullptr;
    // A null answer is ordinary for callers: build leaves the type out, and referencedType names
    // it "Unresolved".
    if (!info || info->getTypeAttr(&attr) < 0) return SmartObject<Object>();
    // A chain of references deeper than any real library is cut off.
    if (m_building.size() >= kMaxNesting) return SmartObject<Object>();
    switch (attr->typekind) {
        case tkindInterface:
        case tkindDispatch: return createInterface(info, attr);
        case tkindRecord:
        case tkindCoClass:
        case tkindUnion: return createClass(info, attr);
        case tkindEnum: return createEnum(info, attr);
        case tkindAlias: return createTypedef(info, attr);
        default: return SmartObject<Object>();
    }
}

String TlbModelBuilder::typeName(TypeInformation* info) {
    TlbDocumentation doc;
    info->getDocumentation(kMemberIdNil, &doc);
    return doc.m_name;
}

SmartObject<Object> TlbModelBuilder::createInterface(TypeInformation* info, const TlbTypeAttr* attr) {
    return createNamespace(info, attr, true);
}

SmartObject<Object> TlbModelBuilder::createClass(TypeInformation* info, const TlbTypeAttr* attr) {
    return createNamespace(info, attr, false);
}

// The declaration is pooled before its members are built, so a member that
// refers back to the type finds it instead of building it again.
SmartObject<Object> TlbModelBuilder::createNamespace(TypeInformation* info, const TlbTypeAttr* attr,
                                                     bool isInterface) {
    Token name = m_dictionary->getToken(typeName(info));
    ObjectPoolC* pool = m_file->getObjectPool();
    // The search is by name alone. What it finds may still be waiting for some of its members,
    // which is enough for callers that need only its name.
    NamespaceC* found = pool->findNamespace(name);
    if (found && ClassC::s_class.isKindOf(found)) return SmartObject<Object>(found);
    SmartObject<ClassC> cls;
    if (isInterface) {
        cls = SmartObject<ClassC>(makeObject<InterfaceC>().get());
        cls->NamespaceC::m_flags &= ~1u;
    } else {
        cls = makeObject<ClassC>();
    }
    cls->setDictionary(m_dictionary);
    // The name has to be set before the members are built, because a member referring back to this
    // type reads it from the unfinished declaration. In a record Node with a pointer to Node, the
    // inner lookup finds the pooled class and names the pointer's base "Node".
    cls->m_name = name;
    pool->addNamespace(cls);
    // Placed after the pool lookup, so a type that is merely found does not count toward the
    // nesting limit.
    Building building(m_building, info);
    addMembers(cls, info, attr);
    return SmartObject<Object>(cls.get());
}

void TlbModelBuilder::addMembers(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr) {
    addFunctions(cls, info, attr);
    addVariables(cls, info, attr);
    addImplementedTypes(cls, info, attr);
}

void TlbModelBuilder::addFunctions(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr) {
    for (int i = 0; i < attr->cFuncs; ++i) {
        const TlbFuncDesc* desc = nullptr;
        if (info->getFuncDesc(i, &desc) < 0) continue;
        std::vector<String> names;
        // A description that cannot be read is skipped, but names that cannot be read end the
        // functions of this type; those added so far remain.
        if (info->getNames(desc->memid, &names, kMaxFunctionNames) < 0 || names.empty()) return;
        SmartObject<MethodC> method = makeObject<MethodC>();
        method->setDictionary(m_dictionary);
        method->setName(names[0]);
        for (int j = 0; j < desc->cParams; ++j) {
            SmartObject<VariableC> parameter = makeObject<VariableC>();
            size_t slot = static_cast<size_t>(j) + 1;
            // Slot 0 holds the method's name, so parameter j is named at j + 1. With three
            // parameters and the names "Foo" and "a", the first is "a" and the others become
            // "param2" and "param3".
            parameter->m_name = slot < names.size() ? names[slot] : parameterName(j);
            parameter->setType(getDataType(&desc->lprgelemdescParam[j].tdesc, info).get());
            method->addParameter(parameter);
        }
        method->setReturnType(getDataType(&desc->elemdescFunc.tdesc, info).get());
        cls->add(method);
    }
}

void TlbModelBuilder::addVariables(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr) {
    for (int i = 0; i < attr->cVars; ++i) {
        const TlbVarDesc* desc = nullptr;
        if (info->getVarDesc(i, &desc) < 0) continue;
        std::vector<String> names;
        if (info->getNames(desc->memid, &names, kMaxVariableNames) < 0 || names.empty()) return;
        SmartObject<VariableC> variable = makeObject<VariableC>();
        variable->m_name = names[0];
        variable->setType(getDataType(&desc->elemdescVar.tdesc, info).get());
        cls->add(variable);
    }
}

// An interface's base is the last type it names; a class lists each.
void TlbModelBuilder::addImplementedTypes(ClassC* cls, TypeInformation* info, const TlbTypeAttr* attr) {
    for (int i = 0; i < attr->cImplTypes; ++i) {
        int32_t flags = 0;
        info->getImplTypeFlags(i, &flags);
        uint32_t href = 0;
        TypeInformation* referenced = nullptr;
        if (info->getRefTypeOfImplType(i, &href) < 0 || info->getRefTypeInfo(href, &referenced) < 0) continue;
        // The base is built in full when it is not pooled yet, so it can enter the pool before the
        // type that names it has all its parts.
        SmartObject<Object> declaration = createTypeObject(referenced);
        ClassC* base = declaration && ClassC::s_class.isKindOf(declaration.get())
                           ? static_cast<ClassC*>(declaration.get()) : nullptr;
        // Only a class or interface can be listed as a base. References that give another
        // declaration, or none, are passed over.
        if (!base) continue;
        if (InterfaceC::s_class.isKindOf(cls)) {
            // Each pass overwrites the one before, which is why the last usable type wins.
            cls->m_baseClass = base->m_name;
            continue;
        }
        SmartObject<ClassInterfaceC> entry = makeObject<ClassInterfaceC>();
        entry->setDictionary(m_dictionary);
        entry->m_name = base->m_name;
        cls->m_interfaces.add(entry.get());
    }
}

SmartObject<Object> TlbModelBuilder::createEnum(TypeInformation* info, const TlbTypeAttr* attr) {
    if (std::find(m_building.begin(), m_building.end(), info) != m_building.end()) return SmartObject<Object>();
    Building building(m_building, info);
    SmartObject<EnumC> result = makeObject<EnumC>();
    result->setDictionary(m_dictionary);
    result->m_name = m_dictionary->getToken(typeName(info));
    for (int i = 0; i < attr->cVars; ++i) {
        const TlbVarDesc* desc = nullptr;
        if (info->getVarDesc(i, &desc) < 0) continue;
        std::vector<String> names;
        if (info->getNames(desc->memid, &names, kMaxVariableNames) < 0 || names.empty()) break;
        // This may be null, when the member has no usable integer. The member is still added, in
        // its place and under its name, with a null expression.
        SmartObject<Object> value = enumValue(desc);
        result->addValue(m_dictionary->getToken(names[0]), static_cast<ExpressionC*>(value.get()));
    }
    return SmartObject<Object>(result.get());
}

// A member's value: the VT_INT default of its description when it has one,
// else the integer of a constant member.
SmartObject<Object> TlbModelBuilder::enumValue(const TlbVarDesc* desc) {
    const TlbParamDesc& param = desc->elemdescVar.paramdesc;
    const TlbVariant* value = nullptr;
    // The flag alone is not enough: the default must also be present and be a VT_INT. If any of
    // the three fails, the member's constant value is tried instead.
    if ((param.wParamFlags & kParamFlagHasDefault) && param.pparamdescex &&
        param.pparamdescex->varDefaultValue.vt == vtInt)
        value = &param.pparamdescex->varDefaultValue;
    else if (desc->lpvarValue)
        switch (desc->lpvarValue->vt) {
            // Only integer types of up to 32 bits are accepted. Strings, floating-point numbers
            // and 64-bit integers leave the value null.
            case vtI1: case vtUi1: case vtI2: case vtUi2: case vtI4: case vtUi4: case vtInt: case vtUint:
                value = desc->lpvarValue;
                break;
            default: break;
        }
    if (!value) return SmartObject<Object>();
    // The number passes through a signed 32-bit integer, so the bits 0xFFFFFFFF become -1 even for
    // an unsigned type.
    Token number = m_dictionary->getNumberToken(static_cast<int>(static_cast<int32_t>(value->intValue)));
    return SmartObject<Object>(m_file->getObjectPool()->getConstant(number).get());
}

SmartObject<Object> TlbModelBuilder::createTypedef(TypeInformation* info, const TlbTypeAttr* attr) {
    // Typedefs are not pooled, so this check is what stops an alias that leads back to itself. For
    // an alias A of a pointer to A, the inner request gets null here and the pointer's base is
    // named "Unresolved".
    if (std::find(m_building.begin(), m_building.end(), info) != m_building.end()) return SmartObject<Object>();
    Building building(m_building, info);
    SmartObject<TypedefStatementC> result = makeObject<TypedefStatementC>();
    result->setDictionary(m_dictionary);
    result->m_name = m_dictionary->getToken(typeName(info));
    result->setDataType(getDataType(&attr->tdescAlias, info).get());
    return SmartObject<Object>(result.get());
}

// ------------------------------------------------------------------ data types

SmartObject<TypeBase> TlbModelBuilder::getDataType(const TlbTypeDesc* desc, TypeInformation* info) {
    if (!desc) return SmartObject<TypeBase>();
    // The mask removes the flag bits above the base type. VT_BYREF with VT_I4, 0x4003, is thus
    // handled as 3 and gives TypeInteger.
    const int vt = desc->vt & vtTypeMask;
    // The inner type is made before the outer one exists: interning looks
    // through every live object of the class, and an outer type not yet
    // given its base would look like an inner one.
    if (vt == vtPtr) {
        // A pointer without a description of its target gets a null base, since a null description
        // answers null.
        SmartObject<TypeBase> base = getDataType(desc->lptdesc, info);
        SmartObject<TypePointer> pointer = makeObject<TypePointer>();
        pointer->setBaseType(base.get());
        return intern(pointer);
    }
    if (vt == vtCArray) {
        const TlbArrayDesc* bounds = desc->lpadesc;
        SmartObject<TypeBase> element = bounds ? getDataType(&bounds->tdescElem, info) : SmartObject<TypeBase>();
        SmartObject<TypeArray> array = makeObject<TypeArray>();
        array->setBaseType(element.get());
        // The size comes from the first dimension only: an array of 3 by 4 elements records 3.
        // Without bounds the size keeps the value the new object started with.
        if (bounds && !bounds->rgbounds.empty()) array->m_arraySize = static_cast<int32_t>(bounds->rgbounds[0].cElements);
        return intern(array);
    }
    // This may build a whole declaration, and through its members come back to getDataType, before
    // it returns.
    if (vt == vtUserDefined) return referencedType(desc->hreftype, info);
    IClass* cls = vtClass(vt);
    if (!cls) return SmartObject<TypeBase>();
    SmartObject<TypeBase> type = SmartObject<TypeBase>::adopt(static_cast<TypeBase*>(cls->createObject()));
    if (!type) return type;
    return intern(type);
}

// A type this library or an imported one declares: a binary type named
// after its declaration; "Unresolved" when none can be made.
SmartObject<TypeBase> TlbModelBuilder::referencedType(uint32_t hreftype, TypeInformation* info) {
    TypeInformation* referenced = nullptr;
    // With no type information to follow there is no name to use either, so a plain
    // TypeUserDefined is made, and it is not interned.
    if (!info || info->getRefTypeInfo(hreftype, &referenced) < 0 || !referenced)
        return SmartObject<TypeBase>(makeObject<TypeUserDefined>().get());
    SmartObject<Object> declaration = createTypeObject(referenced);
    String name("Unresolved");
    // Only the name is taken from the declaration, so a class whose members are still being built
    // serves as well as a finished one. The three classes are tested one by one because each has
    // its own m_name.
    if (declaration && ClassC::s_class.isKindOf(declaration.get()))
        name = m_dictionary->toString(static_cast<ClassC*>(declaration.get())->m_name);
    else if (declaration && EnumC::s_class.isKindOf(declaration.get()))
        name = m_dictionary->toString(static_cast<EnumC*>(declaration.get())->m_name);
    else if (declaration && TypedefStatementC::s_class.isKindOf(declaration.get()))
        name = m_dictionary->toString(static_cast<TypedefStatementC*>(declaration.get())->m_name);
    SmartObject<TypeBinary> type = makeObject<TypeBinary>();
    type->setClass(name, 0);
    // The name is set first because interning has to see it; two references to the same
    // declaration can then share one type object.
    return intern(type);
}
