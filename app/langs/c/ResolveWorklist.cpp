#include "langs/c/ResolveWorklist.h"

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserC.h"
#include "util/HashTable.h"

// The worklist lives in the pool's table of shared expressions, which is
// never archived, under a key no expression's text has: it goes with the
// pool, and with it everything the records point at.
ResolveWorklist* ResolveWorklist::of(ObjectPoolC* pool) {
    static const String s_key("\001ResolveWorklist");
    if (!pool->m_expressions) {
        pool->m_expressions = new HashTableString();
        pool->m_expressions->setType(0);  // values are owned objects
    }
    if (void* found = pool->m_expressions->get(s_key)) return static_cast<ResolveWorklist*>(found);
    SmartObject<ResolveWorklist> worklist = SmartObject<ResolveWorklist>::adopt(new ResolveWorklist());
    pool->m_expressions->put(s_key, worklist.get());
    return worklist;
}

TypeBase* ResolveWorklist::internType(TypeBase* type) {
    std::string key = std::string(type->getClass()->getClassName().c_str()) + '\t' + type->m_name.c_str();
    std::vector<TypeBase*>& known = m_types[key];
    for (TypeBase* candidate : known)
        if (candidate == type || candidate->equals(type)) return candidate;
    SmartObject<Object> unique = type->getUnique();
    auto* found = static_cast<TypeBase*>(unique.get());
    hold(found);
    known.push_back(found);
    return found;
}

VariableC* ResolveWorklist::declaredVariable(ObjectBlock* block, const String& name) {
    auto [it, made] = m_blockNames.try_emplace(block);
    // The file's root owns the pool and so outlives the index: holding it
    // would make a cycle.
    if (made && !ObjectFileBlock::s_class.isKindOf(block)) hold(block);
    BlockNames& names = it->second;
    int count = block->getChildCount();
    // A block that lost children is indexed again.
    if (count < names.indexed) {
        names.first.clear();
        names.indexed = 0;
    }
    for (; names.indexed < count; names.indexed++) {
        Object* child = block->getChild(names.indexed);
        VariableC* variable = asKind<VariableC>(child);
        if (!variable)
            if (auto* statement = asKind<VariableStatementC>(child)) variable = statement->m_var;
        if (variable && !variable->m_name.isEmpty())
            names.first.try_emplace(std::string(variable->m_name.c_str(), variable->m_name.length()), variable);
    }
    auto found = names.first.find(std::string(name.c_str(), name.length()));
    return found == names.first.end() ? nullptr : found->second;
}

void ResolveWorklist::hold(Object* object) {
    if (!object || !m_heldSet.insert(object).second) return;
    m_held.add(object);
}

static std::string recordName(UnresolvedObjectC* record, TokenDictionary* dictionary) {
    if (!dictionary) return std::string();
    if (auto* call = asKind<CallExpressionC>(record->m_exp)) return dictionary->toString(call->m_name).c_str();
    if (auto* identifier = asKind<IdentifierExpressionC>(record->m_exp))
        return dictionary->toString(identifier->m_name).c_str();
    return std::string();
}

void ResolveWorklist::added(UnresolvedObjectC* record, TokenDictionary* dictionary) {
    Entry entry{++m_serial, 0, recordName(record, dictionary)};
    hold(record->m_exp);
    m_byName[entry.name].push_back(record);
    m_bySerial[entry.serial] = record;
    m_retry.insert(entry.serial);
    m_entries[record] = std::move(entry);
}

void ResolveWorklist::parentSet(UnresolvedObjectC* record, ExpressionC* parent) {
    if (m_entries.count(record)) m_byParent[parent].push_back(record);
}

// A declaration inside a conditional region counts as made in the code
// around the region too; one in the file's own block is seen everywhere.
void ResolveWorklist::declared(const String& name, Object* where) {
    std::string key = name.c_str();
    m_declaredAt[key] = ++m_clock;
    auto* node = asKind<ObjectTokenized>(where);
    while (node && (ConditionalPre::s_class.isKindOf(node) || ObjectBlockPre::s_class.isKindOf(node)))
        node = asKind<ObjectTokenized>(node->m_parent);
    if (node && ObjectFileBlock::s_class.isKindOf(node)) node = nullptr;
    hold(node);
    m_pendingNames.push_back({std::move(key), node});
}

void ResolveWorklist::blockReplaced(Object* oldBlock, Object* newBlock) {
    hold(newBlock);
    for (Declaration& declaration : m_pendingNames)
        if (declaration.where == oldBlock) declaration.where = newBlock;
    for (auto& [record, entry] : m_entries)
        if (entry.scope == oldBlock) entry.scope = newBlock;
}

// Whether a declaration in the block can bind the record: the block lies on
// the way out from where the record was last looked up (its scope, each
// block around it, the class of each method on the way). A record not yet
// tried, or whose way does not reach the file, may see anything; one whose
// scope was not found waits for its left side instead.
bool ResolveWorklist::reaches(UnresolvedObjectC* record, const Entry& entry, Object* where) {
    if (!where || !entry.scopeKnown) return true;
    Object* o = entry.scope;
    if (!o) return !record->m_expParent;
    for (int steps = 0; o && steps < 100000; steps++) {
        if (o == where) return true;
        if (auto* method = asKind<MethodC>(o); method && method->m_namespace == where) return true;
        if (ObjectFileBlock::s_class.isKindOf(o)) return false;
        auto* node = asKind<ObjectTokenized>(o);
        o = node ? node->m_parent : nullptr;
    }
    return true;
}

// Namespaces, placeholder methods and fields the pool gained since the
// last look are declared names too: a namespace anywhere, a member in its
// namespace.
void ResolveWorklist::noteNewPoolEntries(ObjectPoolC* pool) {
    for (; m_nNamespacesSeen < pool->getNamespaceCount(); m_nNamespacesSeen++)
        if (NamespaceC* ns = pool->getNamespaceAt(m_nNamespacesSeen))
            declared(ns->getName(pool->getDictionary()));
    for (; pool->m_methods && m_nMethodsSeen < pool->m_methods->size(); m_nMethodsSeen++)
        if (auto* method = asKind<MethodC>(static_cast<Object*>(pool->m_methods->get(m_nMethodsSeen))))
            declared(method->getName(pool->getDictionary()), method->m_namespace);
    for (; pool->m_fields && m_nFieldsSeen < pool->m_fields->size(); m_nFieldsSeen++)
        if (auto* field = asKind<VariableC>(static_cast<Object*>(pool->m_fields->get(m_nFieldsSeen))))
            declared(field->m_name, field->m_namespace);
}

// Records using a freshly declared name: those after the current one are
// tried in this pass, earlier ones in the next.
void ResolveWorklist::queueDeclared(std::set<uint64_t>& todo, uint64_t current) {
    std::vector<Declaration> declarations;
    declarations.swap(m_pendingNames);
    for (const Declaration& declaration : declarations) {
        const std::string& name = declaration.name;
        auto bucket = m_byName.find(name);
        if (bucket == m_byName.end()) continue;
        uint64_t declaredAt = m_declaredAt[name];
        std::vector<UnresolvedObjectC*>& records = bucket->second;
        size_t kept = 0;
        for (UnresolvedObjectC* record : records) {
            auto entry = m_entries.find(record);
            if (entry == m_entries.end()) continue;
            records[kept++] = record;
            if (entry->second.triedAt >= declaredAt || !reaches(record, entry->second, declaration.where)) continue;
            (entry->second.serial > current ? todo : m_retry).insert(entry->second.serial);
        }
        records.resize(kept);
    }
}

void ResolveWorklist::queueDependents(Object* changed, std::set<uint64_t>& todo, uint64_t current) {
    auto found = m_byParent.find(changed);
    if (!changed || found == m_byParent.end()) return;
    for (UnresolvedObjectC* record : found->second) {
        auto entry = m_entries.find(record);
        if (entry == m_entries.end()) continue;
        (entry->second.serial > current ? todo : m_retry).insert(entry->second.serial);
    }
}

// A record whose block is not yet in the file may find more once it is.
bool ResolveWorklist::isAttached(UnresolvedObjectC* record) {
    Object* o = record->m_block;
    for (int steps = 0; o && steps < 100000; steps++) {
        if (ObjectFileBlock::s_class.isKindOf(o)) return true;
        auto* node = asKind<ObjectTokenized>(o);
        o = node ? node->m_parent : nullptr;
    }
    return false;
}

void ResolveWorklist::run(ParserHelperC& parser) {
    ObjectPoolC* pool = parser.getPool();
    noteNewPoolEntries(pool);
    std::set<uint64_t> todo;
    todo.swap(m_retry);
    queueDeclared(todo, 0);
    std::unordered_set<UnresolvedObjectC*> done;
    while (!todo.empty()) {
        uint64_t serial = *todo.begin();
        todo.erase(todo.begin());
        auto found = m_bySerial.find(serial);
        if (found == m_bySerial.end()) continue;
        UnresolvedObjectC* record = found->second;
        Entry& entry = m_entries[record];
        entry.triedAt = ++m_clock;
        ++m_nTried;
        Object* scope = nullptr;
        bool bound = parser.resolveRecord(record, &scope);
        // The file's root owns the pool: holding it would make a cycle.
        if (!ObjectFileBlock::s_class.isKindOf(scope)) hold(scope);
        entry.scope = scope;
        entry.scopeKnown = true;
        if (bound) {
            done.insert(record);
            m_bySerial.erase(found);
            m_entries.erase(record);
            queueDependents(record->m_holder, todo, serial);
            queueDependents(record->m_expParent, todo, serial);
        } else if (!isAttached(record)) {
            m_retry.insert(serial);
        }
        noteNewPoolEntries(pool);
        queueDeclared(todo, serial);
    }
    if (done.empty()) return;
    ObjectGroup kept;
    for (int i = 0; i < pool->m_unresolved.size(); i++) {
        Object* record = pool->m_unresolved.get(i);
        // A parser still reading the statement of a bound record may hold
        // it (a class in an operand is bound before the operator is
        // done): bound records stay alive with the worklist.
        if (!done.count(static_cast<UnresolvedObjectC*>(record))) kept.add(record);
        else hold(record);
    }
    pool->m_unresolved = kept;
}
