#include "codemodel/ObjectFileC.h"

#include <algorithm>

#include "archive/Archive.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "props/HexInteger.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(UnresolvedObjectC, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPoolC, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(ObjectFileC, ObjectFileBlock)

namespace {

// Collection element-type codes.
constexpr int kOwnedObject = 0;
constexpr int kPlainPointer = 2;
constexpr int kUnsignedWord = 3;
constexpr int kSignedWord = 4;

constexpr int kSmallIntegerMin = -20;
constexpr int kSmallIntegerMax = 20;
constexpr int kSmallIntegerSlots = 42;

void* wordKey(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }
void* signedKey(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

template <class T>
T* makeTable(T*& table, int keyCode, int valueCode) {
    if (!table) {
        table = new T();
        table->setTypes(keyCode, valueCode);
    }
    return table;
}

// The pool's tables grow with the file (thousands of names in a large
// header): more buckets as the entries outnumber them, so a lookup walks
// a short chain. Growing fourfold keeps the relinking linear overall.
void keepChainsShort(HashTableHelper* table) {
    uint32_t buckets = table->getHashTableSize();
    if (static_cast<uint32_t>(table->size()) > 2 * buckets) table->setHashSize(buckets * 4 + 1);
}

HashTableString* makeStringTable(HashTableString*& table, int valueCode) {
    if (!table) {
        table = new HashTableString();
        table->setType(valueCode);
    }
    return table;
}

VectorObject* makeVector(VectorObject*& vector) {
    if (!vector) vector = new VectorObject();
    return vector;
}

template <class T>
void releaseTable(T*& table) {
    if (table) table->Release();
    table = nullptr;
}

// The member's reference moves to parts.
template <class T>
void handOver(T*& member, std::vector<Object*>& parts) {
    if (member) parts.push_back(member);
    member = nullptr;
}

// The values only the table holds join parts, a reference each, and the
// table is emptied: a file's names and expressions go one by one, not as
// one table. A table of anything but counted objects is left as it is.
template <class Table, class Key>
void handOverValues(Table* table, std::vector<Object*>& parts) {
    if (!table || table->getValueType() != CollectionImpl::mapType(kOwnedObject)) return;
    parts.reserve(parts.size() + static_cast<size_t>(table->size()));
    for (__Position* pos = table->getFirstAssoc(); pos;) {
        Key key{};
        void* value = nullptr;
        table->getNextAssoc(pos, &key, &value);
        auto* object = static_cast<Object*>(value);
        if (!object) continue;
        // The table's reference and this one: the table's is the last.
        if (object->AddRef() == 2)
            parts.push_back(object);
        else
            object->Release();
    }
    table->clear();
}

// The constants every file shares, made on first use. A function-local
// static is destroyed before the class records its objects came from.
// They keep dictionaries of their own, one per language: the language's
// keyword and operator tables without any file's words. Lent the dictionary
// of the file that first asked, a constant kept that file's whole text for
// as long as the program ran, and a folder of files with numbers of their
// own kept every file's.
struct SharedConstants {
    SmartObject<HashTable> keywords;
    SmartObject<VectorObject> smallIntegers;
    SmartObject<HashTable> integers;
    SmartObject<HashTableString> doubles;
    std::vector<SmartObject<TokenDictionary>> vocabularies;

    TokenDictionary* vocabularyOf(TokenDictionary* dictionary) {
        if (!dictionary) return nullptr;
        for (SmartObject<TokenDictionary>& known : vocabularies)
            if (known->getKeywords() == dictionary->getKeywords() && known->getOperators() == dictionary->getOperators())
                return known.get();
        vocabularies.push_back(dictionary->newVocabulary());
        return vocabularies.back().get();
    }
};

SharedConstants& sharedConstants() {
    static SharedConstants s_constants;
    return s_constants;
}

// Only token-carrying nodes take a dictionary: a constant's setParent
// ignores one, so the pool hands over the language's shared vocabulary.
template <class T>
SmartObject<T> newSharedConstant(TokenDictionary* dictionary) {
    SmartObject<T> constant = makeObject<T>();
    constant->exchangeDictionary(sharedConstants().vocabularyOf(dictionary));
    return constant;
}

bool isPlainNumber(const String& text) {
    for (int i = 0; i < text.length(); i++) {
        char c = text.charAt(i);
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    return true;
}

}  // namespace

using codemodel::asKind;

// UnresolvedObjectC

// Back-links into the tree: not owned, compared by identity.
void UnresolvedObjectC::getFields(ObjectFields* table) {
    FieldTable<UnresolvedObjectC> fields(table);
    fields.addObject("m_exp", "ExpressionC", &UnresolvedObjectC::m_exp).setWeakReference().setUniqueReference();
    fields.addObject("m_expParent", "ReferenceExpressionC", &UnresolvedObjectC::m_expParent)
        .setWeakReference()
        .setUniqueReference();
    fields.addObject("m_block", "ObjectBlock", &UnresolvedObjectC::m_block).setWeakReference().setUniqueReference();
    fields.addObject("m_holder", "StatementC", &UnresolvedObjectC::m_holder).setWeakReference().setUniqueReference();
}

String UnresolvedObjectC::toString() const { return m_exp ? m_exp->toString() : String(); }

void UnresolvedObjectC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    bool kept = codemodel::keepWeakHeld(m_exp);
    kept &= codemodel::keepWeakHeld(m_expParent);
    kept &= codemodel::keepWeakHeld(m_block);
    kept &= codemodel::keepWeakHeld(m_holder);
    codemodel::refuseDropped(ar, kept);
    pass.finish();
}

// ObjectPoolC

// Only the namespace, method and field vectors and the unresolved records
// are archived; the caches are rebuilt on demand.
void ObjectPoolC::getFields(ObjectFields* table) {
    FieldTable<ObjectPoolC>(table)
        .addVector("m_namespaces", "NamespaceC", &ObjectPoolC::m_namespaces)
        .addVector("m_methods", "MethodC", &ObjectPoolC::m_methods)
        .addVector("m_fields", "VarableC", &ObjectPoolC::m_fields)
        .addVector("m_dataTypes", "TypeBase", &ObjectPoolC::m_dataTypes)
        .setTransient()
        .addObject("m_identifiers", "HashTableString", &ObjectPoolC::m_identifiers)
        .setTransient()
        .addObject("m_nsMap", "HashTableString", &ObjectPoolC::m_nsMap)
        .setTransient()
        .addObject("m_constants", "HashTableString", &ObjectPoolC::m_constants)
        .setTransient()
        .addObject("m_constantsInt", "HashTable", &ObjectPoolC::m_constantsInt)
        .setTransient()
        .addObject("m_constantsDword", "HashTable", &ObjectPoolC::m_constantsDword)
        .setTransient()
        .addObject("m_expressions", "HashTableString", &ObjectPoolC::m_expressions)
        .setTransient()
        .addObject("m_unresolved", "Object", &ObjectPoolC::m_unresolved)
        .addInteger("m_autoDataType", &ObjectPoolC::m_autoDataType)
        .setTransient();
}

// The namespaces are read as namespaces by index; the other lists are
// checked alike. The constant and name tables are never archived.
bool ObjectPoolC::keepLoadedKinds() {
    bool kept = ObjectTokenized::keepLoadedKinds();
    kept &= codemodel::keepElements(m_namespaces, {&NamespaceC::s_class});
    kept &= codemodel::keepElements(m_methods, {&MethodC::s_class});
    kept &= codemodel::keepElements(m_fields, {&VariableC::s_class});
    return kept;
}

ObjectPoolC::ObjectPoolC()
    : m_namespaces(nullptr),
      m_methods(nullptr),
      m_fields(nullptr),
      m_dataTypes(nullptr),
      m_identifiers(nullptr),
      m_nsMap(nullptr),
      m_constants(nullptr),
      m_fieldIdentifiers(nullptr),
      m_namespaceIdentifiers(nullptr),
      m_constantsInt(nullptr),
      m_constantsDword(nullptr),
      m_expressions(nullptr),
      m_autoDataType(0) {}

ObjectPoolC::~ObjectPoolC() {
    releaseTable(m_namespaces);
    releaseTable(m_methods);
    releaseTable(m_fields);
    releaseTable(m_dataTypes);
    releaseTable(m_identifiers);
    releaseTable(m_nsMap);
    releaseTable(m_constants);
    releaseTable(m_fieldIdentifiers);
    releaseTable(m_namespaceIdentifiers);
    releaseTable(m_constantsInt);
    releaseTable(m_constantsDword);
    releaseTable(m_expressions);
}

// Room for every part is made before anything changes. The indexes hold
// the lists too; they go first, so that each list's reference in parts is
// its last.
void ObjectPoolC::handOverParts(std::vector<Object*>& parts) {
    auto entries = [](const HashTableHelper* table) { return table ? static_cast<size_t>(table->size()) : 0; };
    size_t need = 12 + static_cast<size_t>(m_unresolved.size()) + entries(m_identifiers) + entries(m_constants) +
                  entries(m_expressions) + entries(m_fieldIdentifiers) + entries(m_namespaceIdentifiers) +
                  entries(m_constantsInt) + entries(m_constantsDword);
    parts.reserve(parts.size() + need);
    m_methodIndex = ListIndex();
    m_fieldIndex = ListIndex();
    m_dataTypeIndex = ListIndex();
    for (VectorObject** list : {&m_namespaces, &m_methods, &m_fields, &m_dataTypes}) handOver(*list, parts);
    for (HashTableString** table : {&m_identifiers, &m_nsMap, &m_constants, &m_expressions}) {
        handOverValues<HashTableString, String>(*table, parts);
        handOver(*table, parts);
    }
    for (HashTable** table : {&m_fieldIdentifiers, &m_namespaceIdentifiers, &m_constantsInt, &m_constantsDword}) {
        handOverValues<HashTable, void*>(*table, parts);
        handOver(*table, parts);
    }
    // A record's plain pointers into the tree are cleared: the tree may go
    // before the record does.
    for (int i = 0, n = m_unresolved.size(); i < n; i++)
        if (Object* record = m_unresolved.get(i)) {
            if (auto* unresolved = asKind<UnresolvedObjectC>(record)) {
                unresolved->m_exp = nullptr;
                unresolved->m_expParent = nullptr;
                unresolved->m_block = nullptr;
                unresolved->m_holder = nullptr;
            }
            record->AddRef();
            parts.push_back(record);
        }
    m_unresolved.clear();
}

template <class T>
T* ObjectPoolC::makeNode(const Token& name) {
    T* node = new T();
    node->setDictionary(m_d);
    node->m_name = name;
    return node;
}

NamespaceC* ObjectPoolC::getNamespaceAt(int index) const {
    return m_namespaces ? static_cast<NamespaceC*>(m_namespaces->get(index)) : nullptr;
}

// The name a namespace is filed under.
static String namespaceKey(NamespaceC* ns, TokenDictionary* poolDictionary) {
    return ns->m_d ? ns->getName() : ns->getName(poolDictionary);
}

void ObjectPoolC::addNamespace(NamespaceC* ns) {
    makeVector(m_namespaces);
    makeStringTable(m_nsMap, kUnsignedWord);
    String name = namespaceKey(ns, m_d);
    if (NamespaceC* existing = static_cast<NamespaceC*>(m_nsMap->get(name))) {
        if (ns->m_declarationOnly || !existing->m_declarationOnly) return;
        int index = m_namespaces->indexOf(existing);
        if (index >= 0) m_namespaces->remove(index, 1);
    }
    m_namespaces->add(ns);
    m_nsMap->put(name, ns);
    keepChainsShort(m_nsMap);
}

SmartObject<NamespaceC> ObjectPoolC::getNamespace(const Token& name) {
    if (NamespaceC* ns = findNamespace(name)) return SmartObject<NamespaceC>(ns);
    SmartObject<NamespaceC> ns = SmartObject<NamespaceC>::adopt(makeNode<NamespaceC>(name));
    addNamespace(ns);
    return ns;
}

NamespaceC* ObjectPoolC::findNamespace(const Token& name) const {
    if (!m_nsMap) return nullptr;
    return static_cast<NamespaceC*>(m_nsMap->get(tokenToString(name)));
}

int ObjectPoolC::addUnique(VectorObject*& list, ListIndex& index, Object* object) {
    VectorObject* vector = makeVector(list);
    auto restart = [&] {
        index.list = SmartObject<VectorObject>(vector);
        index.indexed = 0;
        index.where.clear();
    };
    auto catchUp = [&] {
        for (; index.indexed < vector->size(); ++index.indexed)
            index.where.try_emplace(static_cast<Object*>(vector->get(index.indexed)), index.indexed);
    };
    if (index.list.get() != vector || vector->size() < index.indexed) restart();
    catchUp();
    auto found = index.where.find(object);
    if (found != index.where.end() && vector->get(found->second) != object) {
        restart();
        catchUp();
        found = index.where.find(object);
    }
    if (found != index.where.end()) return found->second;
    vector->add(object);
    catchUp();
    return vector->size() - 1;
}

int ObjectPoolC::addMethod(MethodC* method) { return addUnique(m_methods, m_methodIndex, method); }

int ObjectPoolC::addField(VariableC* field) { return addUnique(m_fields, m_fieldIndex, field); }

void ObjectPoolC::addDataType(TypeBase* type) {
    if (!type || !m_d || type->m_name.isEmpty()) return;
    Token name = m_d->getToken(type->m_name);
    if (name.isKeyword()) return;
    addUnique(m_dataTypes, m_dataTypeIndex, type);
    // A named type is also a scope.
    getNamespace(name);
}

SmartObject<IdentifierExpressionC> ObjectPoolC::getIdentifier(const Token& name) {
    String text = tokenToString(name);
    makeStringTable(m_identifiers, kOwnedObject);
    if (void* found = m_identifiers->get(text))
        return SmartObject<IdentifierExpressionC>(static_cast<IdentifierExpressionC*>(found));
    SmartObject<IdentifierExpressionC> identifier =
        SmartObject<IdentifierExpressionC>::adopt(makeNode<IdentifierExpressionC>(name));
    m_identifiers->put(text, identifier.get());
    keepChainsShort(m_identifiers);
    return identifier;
}

// The identifier bound to a target object, one per target.
template <class T, class Target>
SmartObject<T> ObjectPoolC::boundIdentifier(HashTable*& table, Target* target, Target* T::*binding) {
    makeTable(table, kPlainPointer, kOwnedObject);
    if (void* found = table->get(target)) return SmartObject<T>(static_cast<T*>(found));
    SmartObject<T> identifier = makeObject<T>();
    identifier->setDictionary(m_d);
    (identifier.get()->*binding) = target;
    table->put(target, identifier.get());
    keepChainsShort(table);
    return identifier;
}

SmartObject<FieldIdentifierC> ObjectPoolC::getFieldIdentifier(VariableC* variable) {
    return boundIdentifier(m_fieldIdentifiers, variable, &FieldIdentifierC::m_var);
}

SmartObject<NamespaceIdentifierC> ObjectPoolC::getNamespaceIdentifier(NamespaceC* ns) {
    return boundIdentifier(m_namespaceIdentifiers, ns, &NamespaceIdentifierC::m_ns);
}

SmartObject<ExpressionC> ObjectPoolC::internExpression(ExpressionC* expression) {
    String text = expression->toString();
    makeStringTable(m_expressions, kOwnedObject);
    if (void* found = m_expressions->get(text)) return SmartObject<ExpressionC>(static_cast<ExpressionC*>(found));
    m_expressions->put(text, expression);
    keepChainsShort(m_expressions);
    return SmartObject<ExpressionC>(expression);
}

SmartObject<ConstantC> ObjectPoolC::getConstant(const Token& token) {
    if (token.isKeyword()) return getConstantKeyword(token);
    if (token.isNumber() || token.isGroupType(tokenGroupNumber)) {
        String text = tokenToString(token);
        // Hexadecimal prefixes, exponents and suffixes make a named constant.
        // A value whose text does not say it again keeps its literal: an
        // octal "0200", an integer past 32 bits, a double of more digits
        // than the value's text has ("0.3333333333333333").
        if (isPlainNumber(text)) {
            if (text.indexOf('.') < 0) {
                int32_t value = Integer::parseInt(text);
                if (Integer::toString(value).equals(text)) return getConstantInteger(value);
            } else {
                double value = Double::valueOf(text);
                if (Double::valueOf(Double::toString(value)) == value) return getConstantDouble(text);
            }
        }
    }
    String text = tokenToString(token);
    makeStringTable(m_constants, kOwnedObject);
    if (void* found = m_constants->get(text)) return SmartObject<ConstantC>(static_cast<ConstantC*>(found));
    SmartObject<ConstantIdentifierC> constant =
        SmartObject<ConstantIdentifierC>::adopt(makeNode<ConstantIdentifierC>(token));
    m_constants->put(text, constant.get());
    keepChainsShort(m_constants);
    return constant;
}

SmartObject<ConstantIntegerC> ObjectPoolC::getConstantInteger(int32_t value) {
    SharedConstants& shared = sharedConstants();
    bool small = value >= kSmallIntegerMin && value <= kSmallIntegerMax;
    if (small) {
        if (!shared.smallIntegers) {
            shared.smallIntegers = makeObject<VectorObject>();
            shared.smallIntegers->setSize(kSmallIntegerSlots);
        }
        if (void* found = shared.smallIntegers->get(value - kSmallIntegerMin))
            return SmartObject<ConstantIntegerC>(static_cast<ConstantIntegerC*>(found));
    } else {
        if (!shared.integers) {
            shared.integers = makeObject<HashTable>();
            shared.integers->setTypes(kSignedWord, kOwnedObject);
        }
        if (void* found = shared.integers->get(signedKey(value)))
            return SmartObject<ConstantIntegerC>(static_cast<ConstantIntegerC*>(found));
    }
    SmartObject<ConstantIntegerC> constant = newSharedConstant<ConstantIntegerC>(m_d);
    constant->m_value = value;
    if (small) {
        shared.smallIntegers->set(value - kSmallIntegerMin, constant.get());
    } else {
        shared.integers->put(signedKey(value), constant.get());
        keepChainsShort(shared.integers);
    }
    return constant;
}

SmartObject<ConstantDoubleC> ObjectPoolC::getConstantDouble(const String& literal) {
    SharedConstants& shared = sharedConstants();
    if (!shared.doubles) {
        shared.doubles = makeObject<HashTableString>();
        shared.doubles->setType(kOwnedObject);
    }
    if (void* found = shared.doubles->get(literal))
        return SmartObject<ConstantDoubleC>(static_cast<ConstantDoubleC*>(found));
    SmartObject<ConstantDoubleC> constant = newSharedConstant<ConstantDoubleC>(m_d);
    constant->m_value = Double::valueOf(literal);
    shared.doubles->put(literal, constant.get());
    keepChainsShort(shared.doubles);
    return constant;
}

SmartObject<ConstantKeywordC> ObjectPoolC::getConstantKeyword(const Token& keyword) {
    SharedConstants& shared = sharedConstants();
    if (!shared.keywords) {
        shared.keywords = makeObject<HashTable>();
        shared.keywords->setTypes(kUnsignedWord, kOwnedObject);
    }
    void* key = wordKey(keyword.id());
    if (void* found = shared.keywords->get(key))
        return SmartObject<ConstantKeywordC>(static_cast<ConstantKeywordC*>(found));
    // A spelling of the keyword (a language that folds case) is entered in
    // the shared vocabulary, so that the constant reads as in the first file
    // that asked.
    SmartObject<ConstantKeywordC> constant = newSharedConstant<ConstantKeywordC>(m_d);
    TokenDictionary* vocabulary = constant->m_d;
    constant->m_name = vocabulary && m_d && (keyword.value() >> 16) ? vocabulary->getToken(m_d->toString(keyword)) : keyword;
    shared.keywords->put(key, constant.get());
    return constant;
}

SmartObject<ConstantExpressionC> ObjectPoolC::constantExpression(HashTable*& table, uint32_t key, Object* value) {
    if (void* found = table->get(wordKey(key)))
        return SmartObject<ConstantExpressionC>(static_cast<ConstantExpressionC*>(found));
    SmartObject<ConstantExpressionC> expression = makeObject<ConstantExpressionC>();
    expression->setDictionary(m_d);
    expression->setConstant(value);
    table->put(wordKey(key), expression.get());
    keepChainsShort(table);
    return expression;
}

SmartObject<ConstantExpressionC> ObjectPoolC::getConstantExpression(int32_t value) {
    makeTable(m_constantsInt, kUnsignedWord, kOwnedObject);
    if (void* found = m_constantsInt->get(wordKey(static_cast<uint32_t>(value))))
        return SmartObject<ConstantExpressionC>(static_cast<ConstantExpressionC*>(found));
    SmartObject<Integer> number = makeObject<Integer>(value);
    return constantExpression(m_constantsInt, static_cast<uint32_t>(value), number);
}

SmartObject<ConstantExpressionC> ObjectPoolC::getConstantExpression(uint32_t value) {
    makeTable(m_constantsDword, kUnsignedWord, kOwnedObject);
    if (void* found = m_constantsDword->get(wordKey(value)))
        return SmartObject<ConstantExpressionC>(static_cast<ConstantExpressionC*>(found));
    SmartObject<Integer> number = makeObject<HexInteger>(static_cast<int32_t>(value));
    return constantExpression(m_constantsDword, value, number);
}

UnresolvedObjectC* ObjectPoolC::addUnresolved(ExpressionC* expression, ObjectBlock* block) {
    SmartObject<UnresolvedObjectC> record = makeObject<UnresolvedObjectC>();
    record->m_exp = expression;
    record->m_block = block;
    m_unresolved.add(record.get());
    return record;
}

void ObjectPoolC::replaceUnresolvedBlock(ObjectBlock* oldBlock, ObjectBlock* newBlock) {
    for (int i = 0; i < m_unresolved.size(); i++) {
        UnresolvedObjectC* record = asKind<UnresolvedObjectC>(m_unresolved.get(i));
        if (record && record->m_block == oldBlock) record->m_block = newBlock;
    }
}

// Namespaces and methods the pool indexes get the dictionary too, also
// those that no block holds. A node that has a parent keeps it: the pool
// is not where a class's methods or a nested namespace belong.
void ObjectPoolC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    if (!hasOwnLists()) return;
    for (VectorObject* nodes : {m_namespaces, m_methods}) {
        if (!nodes) continue;
        for (int i = 0; i < nodes->size(); i++) {
            ObjectTokenized* node = asKind<ObjectTokenized>(static_cast<Object*>(nodes->get(i)));
            if (node) node->setParent(node->m_parent ? node->m_parent : parent, dictionary);
        }
    }
    if (m_fields)
        for (int i = 0; i < m_fields->size(); i++)
            if (VariableC* field = asKind<VariableC>(static_cast<Object*>(m_fields->get(i))))
                field->setDictionary(this, dictionary);
}

// A file being read may hold other objects where the pool's lists belong.
bool ObjectPoolC::hasOwnLists() const {
    for (VectorObject* list : {m_namespaces, m_methods, m_fields, m_dataTypes})
        if (list && !VectorObject::s_class.isKindOf(list)) return false;
    return true;
}

// ObjectFileC

void ObjectFileC::getFields(ObjectFields* table) {
    FieldTable<ObjectFileC>(table).addObject("m_objectPool", "ObjectPoolC", &ObjectFileC::m_objectPool);
}

bool ObjectFileC::keepLoadedKinds() {
    bool kept = ObjectFileBlock::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_objectPool);
    return kept;
}

ObjectFileC::ObjectFileC() : m_objectPool(new ObjectPoolC()) { add(m_objectPool); }

void ObjectFileC::setSourceTokens(TokenArray* tokens) { m_sourceTokens = tokens; }

void ObjectFileC::keepSource(const Object* object, const SourceRange& range) {
    if (!object || !m_sourceTokens || range.first < 0 || range.end <= range.first || range.end > m_sourceTokens->size())
        return;
    m_keptSources[object] = KeptSource{SmartObject<Object>(const_cast<Object*>(object)), range};
    if (!range.headOnly) m_keptWholeEnd = std::max(m_keptWholeEnd, range.end);
}

void ObjectFileC::keepWrittenWithOther(const Object* object) {
    if (!object || !m_sourceTokens) return;
    int32_t at = m_sourceTokens->size();
    m_keptSources[object] = KeptSource{SmartObject<Object>(const_cast<Object*>(object)), SourceRange{at, at, false}};
}

const ObjectFileC::SourceRange* ObjectFileC::keptSource(const Object* object) const {
    auto found = m_keptSources.find(object);
    return found == m_keptSources.end() ? nullptr : &found->second.range;
}

ObjectFileC::~ObjectFileC() {
    if (m_objectPool) m_objectPool->Release();
}

// The pool goes before the tree, as in the destructor: its records of
// unresolved names point into the tree.
void ObjectFileC::handOverParts(std::vector<Object*>& parts) {
    parts.reserve(parts.size() + 1 + static_cast<size_t>(getChildCount()));
    handOver(m_objectPool, parts);
    m_keptSources.clear();
    m_sourceTokens = nullptr;
    handOverChildren(parts);
}

// A file being read may hold another kind of object where the pool belongs;
// serialize refuses it once the fields are read.
void ObjectFileC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectBlock::setParent(parent, dictionary);
    if (m_objectPool && ObjectPoolC::s_class.isKindOf(m_objectPool)) m_objectPool->setParent(this, dictionary);
}

void ObjectFileC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    ObjectFileBlock::serialize(ar);
    bool pool = !m_objectPool || (ObjectPoolC::s_class.isKindOf(m_objectPool) && m_objectPool->hasOwnLists());
    if (ar.IsLoading() && !pool) throwArchiveException(EArchive::kBadClass, ar.getName());
    // The pool stands twice in the record, the second time as a reference
    // to an object already written.
    DataObject::serializeClass(ar, &ObjectFileC::s_class);
    pass.finish();
}

// Statements, blocks, namespaces and the declarations every node refers to.
static void registerStatementAndBlockNodes() {
    StatementC::registerClass();
    BlockC::registerDataObject();
    NamespaceC::registerDataObject();
    EmptyStatementC::registerClass();
    BlockStartC::registerClass();
    BlockEndC::registerClass();
    ExpressionC::registerClass();
    DataTypeC::registerDataObject();
    VariableC::registerDataObject();
    ParametersC::registerDataObject();
    MethodC::registerDataObject();
}

// Expressions naming fields, methods, namespaces, arrays and objects.
static void registerIdentifierNodes() {
    UnknownExpressionC::registerDataObject();
    ConstantExpressionC::registerDataObject();
    FieldIdentifierC::registerDataObject();
    MethodIdentifierC::registerDataObject();
    NamespaceIdentifierC::registerDataObject();
    IdentifierExpressionC::registerDataObject();
    ArrayIdentifierC::registerDataObject();
    ArrayElementC::registerDataObject();
    ClassExpressionC::registerDataObject();
    ObjectIdentifierC::registerDataObject();
    GlobalIdentifierC::registerClass();
    PointerIdentifierC::registerClass();
}

// Constants and the this and super identifiers.
static void registerConstantNodes() {
    ConstantC::registerClass();
    ConstantIntegerC::registerDataObject();
    ConstantDoubleC::registerDataObject();
    ConstantIdentifierC::registerDataObject();
    ConstantKeywordC::registerClass();
    ThisIdentifierC::registerClass();
    SuperIdentifierC::registerClass();
}

// Unary, binary, cast and conditional expressions.
static void registerOperatorNodes() {
    UnaryExpressionC::registerDataObject();
    OperatorExpressionC::registerDataObject();
    PreUnaryExpressionC::registerClass();
    PostUnaryExpressionC::registerClass();
    DataTypeExpressionC::registerDataObject();
    InstanceofC::registerClass();
    CastExpressionC::registerClass();
    SizeofExpressionC::registerClass();
    ParenthesesExpressionC::registerClass();
    BinaryExpressionC::registerDataObject();
    ReferenceExpressionC::registerClass();
    LogicalExpressionC::registerClass();
    ArithmeticExpressionC::registerClass();
    AssignmentExpressionC::registerClass();
    QuestionExpressionC::registerDataObject();
}

// Calls and object creation.
static void registerCallNodes() {
    CallExpressionC::registerDataObject();
    IndirectCallC::registerDataObject();
    ThisCallC::registerClass();
    SuperCallC::registerClass();
    GlobalCallC::registerClass();
    MacroC::registerClass();
    ObjectCallC::registerDataObject();
    NamespaceCallC::registerDataObject();
    UnknownKeywordExpressionC::registerDataObject();
    NewExpressionC::registerDataObject();
    NewObjectExpressionC::registerClass();
    NewClassExpressionC::registerDataObject();
    NewArrayExpressionC::registerDataObject();
    LambdaC::registerClass();
    LambdaC::s_class.setSchema(LambdaC::kSchemaWithForm | kSchemaAcceptOlder);
}

// Statements led by a keyword, labels and declarations.
static void registerKeywordStatementNodes() {
    KeywordStatementC::registerClass();
    BreakStatementC::registerClass();
    BreakLabelStatementC::registerDataObject();
    ContinueStatementC::registerClass();
    ContinueLabelStatementC::registerDataObject();
    ScopeStatementC::registerDataObject();
    KeywordExpressionStatementC::registerDataObject();
    ReturnStatementC::registerClass();
    DeleteStatementC::registerClass();
    DeleteArrayStatementC::registerClass();
    ThrowStatementC::registerClass();
    FriendStatementC::registerClass();
    LabelStatementC::registerDataObject();
    GotoStatementC::registerClass();
    PackageStatementC::registerDataObject();
    ImportStatementC::registerDataObject();
    TypedefStatementC::registerDataObject();
    VariableStatementC::registerDataObject();
    VariableInitializerC::registerDataObject();
    VariableConstructorC::registerDataObject();
    VariableBitfieldC::registerClass();
    OperatorMethodC::registerClass();
    TemplateArgumentC::registerDataObject();
    TemplateArgumentsC::registerDataObject();
    TemplateMethodC::registerDataObject();
}

// Enums, conditionals, loops, switches and exception handlers.
static void registerControlFlowNodes() {
    EnumC::registerDataObject();
    ConditionalC::registerDataObject();
    IfConditionalC::registerClass();
    ElseConditionalC::registerClass();
    ElseIfConditionalC::registerClass();
    ForLoopC::registerDataObject();
    WhileLoopC::registerClass();
    DoLoopC::registerClass();
    SwitchC::registerClass();
    SwitchCaseC::registerClass();
    DefaultCaseC::registerClass();
    TryC::registerClass();
    CatchC::registerDataObject();
    FinallyC::registerClass();
}

// Classes, structures, special blocks, assembly and the file with its pool.
static void registerClassAndFileNodes() {
    ClassInterfaceC::registerDataObject();
    ClassC::registerDataObject();
    InterfaceC::registerClass();
    InitStructC::registerDataObject();
    StructC::registerDataObject();
    UnionC::registerClass();
    TemplateClassC::registerDataObject();
    SynchronizedBlockC::registerDataObject();
    UnnamedBlockC::registerClass();
    StaticBlockC::registerClass();
    StatementsBlockC::registerClass();
    ExternCBlockC::registerClass();
    AsmBlockC::registerClass();
    StatementAsm::registerClass();
    UnknownAsm::registerDataObject();
    UnresolvedObjectC::registerDataObject();
    ObjectPoolC::registerDataObject();
    ObjectFileC::registerDataObject();
}

// In the model's fixed order, run by run; the preprocessor classes follow
// last.
void registerCodeModelClasses() {
    // Nodes render keyword and operator texts from the tables.
    CodeKeyword::initTables();
    int first = globalRuntime()->getClassCount();
    registerStatementAndBlockNodes();
    registerIdentifierNodes();
    registerConstantNodes();
    registerOperatorNodes();
    registerCallNodes();
    registerKeywordStatementNodes();
    registerControlFlowNodes();
    registerClassAndFileNodes();
    registerPreprocessorClasses();
    // Their pools' blocks fill the heap room they take.
    codemodel::fitPoolBlocks(first);
}
