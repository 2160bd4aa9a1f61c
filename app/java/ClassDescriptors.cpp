// Field and method descriptors into the types of the source model:
//   B C D F I J S Z   basic types        V   void (no type)
//   Lpkg/Name;        object type "Name", and one import of "pkg/Name"
//   [T                array of T         [[T  a DataTypeC of T with "[]"s
//   (params)return    a method with param_1, param_2 ...
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/ClassFileParser.h"
#include "memory/FixedMemory.h"
#include "token/TokenDictionary.h"

using codemodel::asKind;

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

// The shared types of class files, by kind and text, each held once. A
// type the table lacks is equal to no type of the table, nor (equal types
// having equal texts) to any other live type of its class whose text
// differs: only when another live type has its text is the scan of all
// live types that getUnique makes still asked. The texts of those other
// types are read again whenever their number changes. So the answer is
// the scan's, without a scan per type (a pool of 60,000 types scanned once
// per type took minutes). Types only the table holds any more are let go
// as it grows.
class TypeTable {
public:
    SmartObject<TypeBase> intern(const SmartObject<TypeBase>& type) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string key = keyOf(type.get());
        auto found = m_types.find(key);
        if (found != m_types.end()) return SmartObject<TypeBase>(found->second);
        Kind& kind = m_kinds[type->getClass()];
        if (type->getClass()->getObjectCount() != static_cast<int>(kind.ours + kind.others + 1)) readOthers(type.get(), kind);
        SmartObject<TypeBase> unique = type;
        if (kind.otherKeys.count(key)) unique = SmartObject<TypeBase>(static_cast<TypeBase*>(type->getUnique().get()));
        if (unique.get() == type.get()) enter(key, unique.get());
        return unique;
    }

private:
    struct Kind {
        size_t ours = 0;    // types of the class in the table
        size_t others = 0;  // other live types of the class
        std::unordered_set<std::string> otherKeys;
    };

    static std::string keyOf(TypeBase* type) {
        String text = type->toString();
        return std::string(type->getClass()->getClassName().c_str()) + '\0' +
               std::string(text.c_str() ? text.c_str() : "", static_cast<size_t>(text.length()));
    }
    // The texts of the live types of the class that are neither in the
    // table nor the one being interned.
    void readOthers(TypeBase* newType, Kind& kind) {
        kind.others = 0;
        kind.otherKeys.clear();
        FixedMemory* pool = newType->getClass()->getAllocator();
        if (!pool) return;
        int n = pool->getBlockSize();
        size_t stride = static_cast<size_t>(pool->getElementSize());
        PoolWalk walk(pool);
        for (MemoryBlock* block = walk.first(); block; block = block->getNext())
            for (int i = block->getFirstIndex(n); i >= 0; i = block->getNextIndex(n, i)) {
                TypeBase* live = static_cast<TypeBase*>(block->getElement(n, i, stride));
                if (live == newType || m_ours.count(live)) continue;
                ++kind.others;
                kind.otherKeys.insert(keyOf(live));
            }
    }
    void enter(const std::string& key, TypeBase* type) {
        if (m_types.size() >= m_nPruneAt) prune();
        type->AddRef();
        m_types.emplace(key, type);
        m_ours.insert(type);
        ++m_kinds[type->getClass()].ours;
    }
    void prune() {
        for (auto it = m_types.begin(); it != m_types.end();) {
            if (it->second->getRefCount() > 1) {
                ++it;
                continue;
            }
            --m_kinds[it->second->getClass()].ours;
            m_ours.erase(it->second);
            it->second->Release();
            it = m_types.erase(it);
        }
        m_nPruneAt = std::max<size_t>(kFirstPrune, 2 * m_types.size());
    }

    static constexpr size_t kFirstPrune = 4096;
    std::mutex m_lock;
    std::unordered_map<std::string, TypeBase*> m_types;  // one reference each
    std::unordered_set<TypeBase*> m_ours;
    std::unordered_map<IClass*, Kind> m_kinds;
    size_t m_nPruneAt = kFirstPrune;
};

// Never destroyed: types may be interned while statics are torn down.
TypeTable& typeTable() {
    static TypeTable* s_table = new TypeTable;
    return *s_table;
}

SmartObject<TypeBase> interned(const SmartObject<TypeBase>& type) {
    if (!type) return type;
    // A type of several dimensions compares without its dimensions: the
    // scan alone answers it as before.
    if (DataTypeC::s_class.isKindOf(type.get())) {
        SmartObject<Object> unique = type->getUnique();
        return SmartObject<TypeBase>(static_cast<TypeBase*>(unique.get()));
    }
    return typeTable().intern(type);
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
        array->setBaseType(interned(typeFromName(name)).get());
        return SmartObject<TypeBase>(array.get());
    }
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->setDictionary(m_dictionary);
    // The writer spells a data type by its name's text: the model's
    // two-byte "jchar" is named by Java's keyword.
    type->m_type = token(name.equals(TypeChar::s_name) ? CodeKeyword::getName(KeywordId::kChar) : name);
    type->addArrayDimensions(dimensions);
    return SmartObject<TypeBase>(type.get());
}

SmartObject<TypeBase> ParserCLASS::typeFromName(const String& name) {
    const Token named = token(name);
    if (named.isKeyword() && isBasicKeyword(named)) return basicTypeOfKeyword(named);
    if (!name.isEmpty())
        if (SmartObject<TypeBase> registered = TypeBase::create(name)) return registered;
    const String className = writtenClassName(name);
    SmartObject<TypeObject> type = makeObject<TypeObject>();
    type->setClassName(className);
    return SmartObject<TypeBase>(type.get());
}

// Its short name, imported, unless the file's own class or a class met
// before has that short name: an import of it would clash, so it is
// written with its package, dotted.
String ParserCLASS::writtenClassName(const String& internalName) {
    int dimensions = 0;
    String element = internalName;
    while (element.endsWith("[]")) {
        element = element.substring(0, element.length() - 3);
        ++dimensions;
    }
    // An enum constant's body, which Java cannot name, by its enum.
    if (auto unnamed = m_unnamedAs.find(element.c_str()); unnamed != m_unnamedAs.end())
        return writtenClassName(String(unnamed->second.c_str()) + internalName.substring(element.length()));
    // An anonymous or local class of the nest by its binary simple name.
    if (isNestedLocal(element.c_str()))
        return String(nestedName(element.c_str()).c_str()) + internalName.substring(element.length());
    // A member class by its outer class: Map.Entry.
    std::string topName;
    const std::string members = memberPath(element.c_str(), &topName);
    const String top(topName.c_str());
    const int slash = top.lastIndexOf('/');
    if (slash <= 0) return internalName;
    const String shortName = top.substring(slash + 1);
    const auto claim = m_shortNames.emplace(shortName.c_str(), top.c_str()).first;
    StringBuffer written(internalName.length());
    if (claim->second == top.c_str()) {
        addImport(top);
        written.append(shortName);
    } else {
        const char* chars = top.c_str();
        for (int i = 0; i < top.length(); ++i) written.append(chars[i] == '/' ? '.' : chars[i]);
    }
    written.append(members.c_str());
    for (int i = 0; i < dimensions; ++i) written.append("[]");
    return written.toString();
}

void ParserCLASS::addImport(const String& fullName) {
    if (m_imports.containsKey(fullName) || !m_file) return;
    SmartObject<ImportStatementC> statement = makeObject<ImportStatementC>();
    statement->setDictionary(m_dictionary);
    statement->m_name = token(fullName);
    m_imports.put(fullName, statement.get());
    // A nested class's imports come after the class: they go before it.
    for (int i = 0; i < m_file->getChildCount(); ++i)
        if (asKind<ClassC>(m_file->getChild(i))) {
            m_file->insert(i, statement.get());
            return;
        }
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
