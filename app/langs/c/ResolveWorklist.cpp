#include "langs/c/ResolveWorklist.h"

#include <atomic>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/MethodC.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/TokenKey.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserC.h"
#include "memory/FixedMemory.h"
#include "util/HashTable.h"

// The worklist lives in the pool's table of shared expressions, which is
// never archived, under a key no expression's text has: it goes with the
// pool, and with it everything the records point at.
namespace {

// The pool's expression table keeps the worklist, and after the parse what
// the unresolved records point at, under names no expression text has.
const String& worklistKey() {
    static const String s_key("\001ResolveWorklist");
    return s_key;
}

const String& heldTargetsKey() {
    static const String s_key("\001UnresolvedTargets");
    return s_key;
}

}  // namespace

void ResolveWorklist::finish(ObjectPoolC* pool) {
    void* found = pool->m_expressions ? pool->m_expressions->get(worklistKey()) : nullptr;
    if (!found) return;
    SmartObject<VectorObject> targets = makeObject<VectorObject>();
    std::unordered_set<Object*> seen;
    // What the pass held for its records may be all that keeps a node alive
    // that bound expressions still name (a class the parse replaced by an
    // interface, a block a thrown-away statement made): it stays held. The
    // records themselves and the tables of the pass go.
    const ObjectGroup& held = static_cast<ResolveWorklist*>(found)->m_held;
    for (int i = 0; i < held.size(); i++) {
        Object* object = held.get(i);
        if (object && !UnresolvedObjectC::s_class.isKindOf(object) && !ObjectFileBlock::s_class.isKindOf(object) &&
            seen.insert(object).second)
            targets->add(object);
    }
    for (int i = 0; i < pool->m_unresolved.size(); i++) {
        auto* record = asKind<UnresolvedObjectC>(pool->m_unresolved.get(i));
        if (!record) continue;
        for (Object* target : {static_cast<Object*>(record->m_exp), static_cast<Object*>(record->m_expParent),
                               static_cast<Object*>(record->m_block), static_cast<Object*>(record->m_holder)})
            // The file's root holds the pool: held from there it would never go.
            if (target && !ObjectFileBlock::s_class.isKindOf(target) && seen.insert(target).second)
                targets->add(target);
    }
    if (targets->size() > 0) pool->m_expressions->put(heldTargetsKey(), targets.get());
    pool->m_expressions->remove(worklistKey());
}

ResolveWorklist* ResolveWorklist::of(ObjectPoolC* pool) {
    const String& s_key = worklistKey();
    if (!pool->m_expressions) {
        pool->m_expressions = new HashTableString();
        pool->m_expressions->setType(0);  // values are owned objects
    }
    if (void* found = pool->m_expressions->get(s_key)) return static_cast<ResolveWorklist*>(found);
    SmartObject<ResolveWorklist> worklist = SmartObject<ResolveWorklist>::adopt(new ResolveWorklist());
    pool->m_expressions->put(s_key, worklist.get());
    return worklist;
}

namespace {

// Equal types give equal keys: the class, and of what the class's
// equality compares, a named type's name, the base and count of a pointer
// or array, and a source type's dictionary, pointer level, reference mark
// and tokens. Other type classes go by their class alone.
size_t typeKey(const TypeBase* type, int depth) {
    if (!type) return 0;
    size_t key = std::hash<const void*>()(type->getClass());
    if (TypeBinary::s_class.isKindOf(type) || TypeObject::s_class.isKindOf(type) ||
        TypeInterface::s_class.isKindOf(type))
        return mixedKey(key, static_cast<uint32_t>(type->m_name.hashCode()));
    if (auto* indirect = asKind<TypeIndirect>(const_cast<TypeBase*>(type))) {
        if (depth < 8) key = mixedKey(key, typeKey(indirect->m_baseType, depth + 1));
        if (auto* pointer = asKind<TypePointer>(indirect)) return mixedKey(key, static_cast<uint32_t>(pointer->m_pointerCount));
        if (auto* array = asKind<TypeArray>(indirect)) return mixedKey(key, static_cast<uint32_t>(array->m_arraySize));
        return key;
    }
    if (auto* source = asKind<DataTypeC>(const_cast<TypeBase*>(type))) {
        key = mixedKey(key, std::hash<const void*>()(source->getDictionary()));
        key = mixedKey(key, static_cast<size_t>(source->m_pointer) * 2 + source->m_reference);
        return mixedKey(key, tokenEqualityKey(source->m_type));
    }
    return key;
}

}  // namespace

// The live objects of the class's pool that the file did not make are held
// and indexed, in the pool's order, when the file first interns a type of
// the class: from then on the index answers as the search through the pool
// would, but for objects that this file's parse makes and does not intern
// (a declaration's working type), which are equal to what the index keeps
// for them anyway.
void ResolveWorklist::adoptPool(FixedMemory* pool, TypeBase* type) {
    int n = pool->getBlockSize();
    size_t stride = static_cast<size_t>(pool->getElementSize());
    PoolWalk walk(pool);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        for (int i = block->getFirstIndex(n); i >= 0; i = block->getNextIndex(n, i)) {
            auto* other = static_cast<TypeBase*>(block->getElement(n, i, stride));
            if (other == type || m_heldSet.count(other)) continue;
            hold(other);
            m_types[typeKey(other, 0)].push_back(other);
        }
}

// Equal types of the model may differ in their bounds ("unsigned char"
// and "unsigned char[SIZE]"), which a shared type must not.
static bool sameBounds(const TypeBase* a, const TypeBase* b) {
    if (!DataTypeC::s_class.isKindOf(a) || !DataTypeC::s_class.isKindOf(b)) return true;
    const TokenGroup& first = static_cast<const DataTypeC*>(a)->m_arrays;
    const TokenGroup& second = static_cast<const DataTypeC*>(b)->m_arrays;
    return first.getCount() == second.getCount() && (first.getCount() == 0 || first.equals(second));
}

TypeBase* ResolveWorklist::internType(TypeBase* type) {
    size_t key = typeKey(type, 0);
    FixedMemory* pool = type->getClass()->getAllocator();
    if (pool && m_adoptedPools.insert(pool).second) adoptPool(pool, type);
    std::vector<TypeBase*>& known = m_types[key];
    for (TypeBase* candidate : known)
        if (candidate == type || (candidate->equals(type) && sameBounds(candidate, type))) return candidate;
    hold(type);
    known.push_back(type);
    return type;
}

// The block's index, brought up to its children: a block that lost
// children is indexed again. Recent blocks are found without hashing (a
// lookup walks the same few blocks out from where it stands).
ResolveWorklist::BlockNames& ResolveWorklist::namesOf(ObjectBlock* block) {
    size_t slot = (reinterpret_cast<uintptr_t>(block) * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits);
    BlockNames* names = m_recentBlocks[slot].block == block ? m_recentBlocks[slot].names : nullptr;
    if (!names) {
        auto [it, made] = m_blockNames.try_emplace(block);
        // The file's root owns the pool and so outlives the index: holding
        // it would make a cycle.
        if (made && !ObjectFileBlock::s_class.isKindOf(block)) hold(block);
        names = &it->second;
        m_recentBlocks[slot] = {block, names};
    }
    int count = block->getChildCount();
    if (count < names->indexed) {
        names->first.clear();
        names->methods.clear();
        names->indexed = 0;
    }
    for (; names->indexed < count; names->indexed++) {
        Object* child = block->getChild(names->indexed);
        if (auto* method = asKind<MethodC>(child)) {
            names->methods[tokenEqualityKey(method->m_name)].push_back(method);
            continue;
        }
        VariableC* variable = asKind<VariableC>(child);
        if (!variable)
            if (auto* statement = asKind<VariableStatementC>(child)) variable = statement->m_var;
        if (variable && !variable->m_name.isEmpty())
            names->first.try_emplace(std::string(variable->m_name.c_str(), variable->m_name.length()), variable);
    }
    return *names;
}

VariableC* ResolveWorklist::declaredVariable(ObjectBlock* block, const String& name) {
    BlockNames& names = namesOf(block);
    auto found = names.first.find(std::string_view(name.c_str(), name.length()));
    return found == names.first.end() ? nullptr : found->second;
}

MethodC* ResolveWorklist::declaredMethod(ObjectBlock* block, const Token& name) {
    BlockNames& names = namesOf(block);
    auto found = names.methods.find(tokenEqualityKey(name));
    if (found == names.methods.end()) return nullptr;
    for (MethodC* method : found->second)
        if (method->m_name.equals(name)) return method;
    return nullptr;
}

void ResolveWorklist::hold(Object* object) {
    if (!object || !m_heldSet.insert(object).second) return;
    m_held.add(object);
}

static String recordName(UnresolvedObjectC* record, TokenDictionary* dictionary) {
    if (!dictionary) return String();
    if (auto* call = asKind<CallExpressionC>(record->m_exp)) return dictionary->toString(call->m_name);
    if (auto* identifier = asKind<IdentifierExpressionC>(record->m_exp)) return dictionary->toString(identifier->m_name);
    return String();
}

ResolveWorklist::NameId ResolveWorklist::nameId(const String& name) {
    std::string_view text(name.c_str(), name.length());
    auto found = m_nameIds.find(text);
    if (found != m_nameIds.end()) return found->second;
    auto id = static_cast<NameId>(m_byName.size());
    m_nameIds.emplace(std::string(text), id);
    m_byName.emplace_back();
    return id;
}

void ResolveWorklist::added(UnresolvedObjectC* record, TokenDictionary* dictionary) {
    Entry entry{++m_serial, 0, nameId(recordName(record, dictionary))};
    hold(record->m_exp);
    m_byName[entry.name].all.push_back(record);
    NameRecords& records = m_byName[entry.name];
    if (records.fresh.empty()) m_freshNames.push_back(entry.name);
    records.fresh.push_back({record, 0});
    m_bySerial[entry.serial] = record;
    m_retry.insert(entry.serial);
    m_entries[record] = std::move(entry);
    m_made.push_back(record);
}

// The records made since the mark are the last ones of the pool's list
// (binding only ever takes records out of it). Their serials are given
// again, so the mark of an outer parse still counts its own records. The
// records themselves stay held: a parser may still point at the last one.
void ResolveWorklist::dropSince(ObjectPoolC* pool, size_t mark) {
    if (mark >= m_made.size()) return;
    std::unordered_set<UnresolvedObjectC*> dropped(m_made.begin() + static_cast<std::ptrdiff_t>(mark), m_made.end());
    for (UnresolvedObjectC* record : dropped) {
        hold(record);
        m_bound.erase(record);
        auto entry = m_entries.find(record);
        if (entry == m_entries.end()) continue;
        m_bySerial.erase(entry->second.serial);
        m_retry.erase(entry->second.serial);
        m_entries.erase(entry);
    }
    while (pool->m_unresolved.size() > 0 &&
           dropped.count(static_cast<UnresolvedObjectC*>(pool->m_unresolved.getLast())))
        pool->m_unresolved.removeLast();
    m_made.resize(mark);
    m_serial = mark;
}

void ResolveWorklist::parentSet(UnresolvedObjectC* record, ExpressionC* parent) {
    if (m_entries.count(record)) m_byParent[parent].push_back(record);
}

// A declaration inside a conditional region counts as made in the code
// around the region too; one in the file's own block is seen everywhere.
void ResolveWorklist::declared(const String& name, Object* where) {
    NameId id = nameId(name);
    m_byName[id].declaredAt = ++m_clock;
    auto* node = asKind<ObjectTokenized>(where);
    while (node && (ConditionalPre::s_class.isKindOf(node) || ObjectBlockPre::s_class.isKindOf(node)))
        node = asKind<ObjectTokenized>(node->m_parent);
    if (node && ObjectFileBlock::s_class.isKindOf(node)) node = nullptr;
    hold(node);
    m_pendingNames.push_back({id, node});
}

namespace {

Object* parentOf(Object* o) {
    auto* node = asKind<ObjectTokenized>(o);
    return node ? node->m_parent : nullptr;
}

}  // namespace

void ResolveWorklist::blockReplaced(Object* oldBlock, Object* newBlock) {
    hold(newBlock);
    hold(oldBlock);
    std::vector<Object*>& stands = m_replaced[newBlock];
    stands.push_back(oldBlock);
    auto older = m_replaced.find(oldBlock);
    if (older != m_replaced.end()) stands.insert(stands.end(), older->second.begin(), older->second.end());
    for (Declaration& declaration : m_pendingNames)
        if (declaration.where == oldBlock) declaration.where = newBlock;
    for (auto& [record, entry] : m_entries)
        if (entry.scope == oldBlock) entry.scope = newBlock;
    auto waiting = m_unplaced.find(oldBlock);
    if (waiting != m_unplaced.end()) {
        m_retry.insert(waiting->second.begin(), waiting->second.end());
        m_unplaced.erase(waiting);
    }
}

// Whether a declaration in the block can bind the record: the block lies on
// the way out from where the record was last looked up (its scope, each
// block around it, the class of each method on the way). A record not yet
// tried may see anything; one whose scope was not found waits for its left
// side instead. A way that stops short of the file, at a block not yet
// placed (the function still being read), sees nothing past that block
// until it is placed, and placing it tries again the records that stand
// inside it: a declaration off the way cannot bind them meanwhile. A
// function of thousands of statements that declare and use the same local
// names would otherwise try every record of a name again at each of its
// declarations. A way that stops elsewhere than the record's own block's
// way may see anything.
bool ResolveWorklist::reaches(UnresolvedObjectC* record, const Entry& entry, Object* where) {
    if (!where || !entry.scopeKnown) return true;
    Object* o = entry.scope;
    if (!o) return !record->m_expParent;
    Object* last = nullptr;
    for (int steps = 0; o && steps < 100000; steps++) {
        if (o == where) return true;
        if (auto* method = asKind<MethodC>(o); method && method->m_namespace == where) return true;
        if (ObjectFileBlock::s_class.isKindOf(o)) return false;
        last = o;
        auto* node = asKind<ObjectTokenized>(o);
        o = node ? node->m_parent : nullptr;
    }
    return o || !waitsForPlacing(record, last);
}

// Whether the record, tried again once the unplaced block is placed, waits
// for it: the way out from the record's own block ends there too.
bool ResolveWorklist::waitsForPlacing(UnresolvedObjectC* record, Object* unplaced) {
    return unplaced && !parentOf(unplaced) && wayEnd(record->m_block) == unplaced;
}

namespace {

std::atomic<uint64_t> s_nFiled{0};
std::atomic<uint64_t> s_nWalked{0};
std::atomic<uint64_t> s_nTried{0};
std::atomic<uint64_t> s_nLookedAt{0};

}  // namespace

uint64_t ResolveWorklist::lookedAtCount() { return s_nLookedAt.load(std::memory_order_relaxed); }

uint64_t ResolveWorklist::filedCount() { return s_nFiled.load(std::memory_order_relaxed); }
uint64_t ResolveWorklist::walkedCount() { return s_nWalked.load(std::memory_order_relaxed); }
uint64_t ResolveWorklist::triedInProcess() { return s_nTried.load(std::memory_order_relaxed); }

// Files a tried record where a declaration can bind it, by the same way
// out that reaches() follows: at the first block of the way (a conditional
// region is never where a name counts as declared), each block above
// linking the one below it, or as bindable from anywhere when the way does
// not end at the file. A block whose own way out was linked for the name
// before ends the walk. A method's class is linked too, but its way out is
// the method's. A record whose scope was not found is left to the
// declarations seen everywhere.
void ResolveWorklist::file(UnresolvedObjectC* record, const Entry& entry) {
    Filed filed{record, entry.triedAt};
    Object* o = entry.scope;
    if (!o || !attached(o)) {
        if (o || !record->m_expParent) m_byName[entry.name].anywhere.push_back(filed);
        return;
    }
    Object* inner = nullptr;
    // Answers whether the walk goes on.
    auto link = [&](Object* block, bool onWay) {
        if (block == inner) return true;
        auto [place, made] = m_byPlace.try_emplace(Place{block, entry.name});
        // The file's root owns the pool: holding it would make a cycle.
        if (made && !ObjectFileBlock::s_class.isKindOf(block)) hold(block);
        PlaceFilings& filings = place->second;
        if (!inner)
            filings.here.push_back(filed);
        else
            filings.below.push_back(inner);
        s_nFiled.fetch_add(1, std::memory_order_relaxed);
        inner = block;
        if (!onWay) return true;
        if (filings.chained) return false;
        filings.chained = true;
        return true;
    };
    for (; o; o = parentOf(o)) {
        if (!ConditionalPre::s_class.isKindOf(o) && !ObjectBlockPre::s_class.isKindOf(o) && !link(o, true)) return;
        if (auto* method = asKind<MethodC>(o); method && method->m_namespace) link(method->m_namespace, false);
        if (ObjectFileBlock::s_class.isKindOf(o)) return;
    }
}

// Walks up to the first block the pass knows, or the file, and tells every
// block on the way. A way longer than any file nests is taken as cut off,
// at its last block.
Object* ResolveWorklist::wayEnd(Object* o) {
    constexpr size_t kLongestWay = size_t(1) << 24;
    m_walked.clear();
    Object* end = nullptr;
    for (; o; o = parentOf(o)) {
        auto known = m_wayEnds.find(o);
        if (known != m_wayEnds.end()) {
            end = known->second;
            break;
        }
        if (ObjectFileBlock::s_class.isKindOf(o) || m_walked.size() >= kLongestWay) {
            end = o;
            break;
        }
        m_walked.push_back(o);
        end = o;
    }
    countWalked(m_walked.size());
    // Outside a pass the blocks may still move: nothing is kept.
    if (m_bInPass)
        for (Object* walked : m_walked) m_wayEnds[walked] = end;
    return end;
}

bool ResolveWorklist::attached(Object* o) {
    Object* end = wayEnd(o);
    return end && ObjectFileBlock::s_class.isKindOf(end);
}

// A record whose way ends short of the file waits for the block it ends
// at to be placed in another: only then can the lookup see more than it
// saw (a name declared meanwhile on its way queues it anyway). Records of
// a block without a way out are tried again in every pass.
void ResolveWorklist::waitForPlacing(UnresolvedObjectC* record, uint64_t serial) {
    Object* end = wayEnd(record->m_block);
    if (!end || parentOf(end)) {
        m_retry.insert(serial);
        return;
    }
    hold(end);
    m_unplaced[end].push_back(serial);
}

void ResolveWorklist::retryWaiting() {
    for (auto& [end, serials] : m_unplaced) m_retry.insert(serials.begin(), serials.end());
    m_unplaced.clear();
}

// The records waiting on blocks that were placed since the last pass.
void ResolveWorklist::queueNowPlaced(std::set<uint64_t>& todo) {
    for (auto waiting = m_unplaced.begin(); waiting != m_unplaced.end();) {
        if (!parentOf(waiting->first)) {
            ++waiting;
            continue;
        }
        todo.insert(waiting->second.begin(), waiting->second.end());
        waiting = m_unplaced.erase(waiting);
    }
}

// A control-flow block or a braced statement block, whose variables are
// its children alone (a for loop's first statement may declare one).
bool ResolveWorklist::isPlainScope(Object* o) {
    return StatementsBlockC::s_class.isKindOf(o) ||
           (ConditionalC::s_class.isKindOf(o) && !ForLoopC::s_class.isKindOf(o));
}

Object* ResolveWorklist::pastEmptyBlocks(Object* o) {
    auto childCount = [](Object* block) {
        auto* node = asKind<ObjectBlock>(block);
        return node ? node->getChildCount() : -1;
    };
    auto learn = [&](Object* block, Object* target) {
        m_pastEmpty[block] = Skip{target, parentOf(block), childCount(block), m_nGeneration};
    };
    m_walked.clear();
    Object* at = o;
    while (at) {
        auto known = m_pastEmpty.find(at);
        if (known != m_pastEmpty.end() && known->second.generation == m_nGeneration &&
            known->second.children == childCount(at) && known->second.parent == parentOf(at)) {
            at = known->second.target;
            break;
        }
        if (!isPlainScope(at) || !namesOf(static_cast<ObjectBlock*>(at)).first.empty()) {
            learn(at, at);
            break;
        }
        m_walked.push_back(at);
        at = parentOf(at);
    }
    // The blocks walked are held by their index of names; what they lead
    // to is held so that no other block takes its address.
    if (at && !ObjectFileBlock::s_class.isKindOf(at)) hold(at);
    for (Object* walked : m_walked) learn(walked, at);
    countWalked(m_walked.size() + 1);
    return at;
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

// Every record made so far and not yet tried is in the pass's list now:
// a declaration has nothing to add for them. A file whose functions each
// declare the same local names and whose only pass comes at its end would
// otherwise look at every earlier use of a name for each declaration of it.
void ResolveWorklist::forgetFresh() {
    for (NameId name : m_freshNames) std::vector<Filed>().swap(m_byName[name].fresh);
    m_freshNames.clear();
}

// The current filings of a list whose record the declaration binds may
// change are queued; filings of an older try, or of bound records, go.
void ResolveWorklist::queueFiled(std::vector<Filed>& filed, const Declaration& declaration, uint64_t declaredAt,
                                 std::set<uint64_t>& todo, uint64_t current) {
    s_nLookedAt.fetch_add(filed.size(), std::memory_order_relaxed);
    size_t kept = 0;
    for (const Filed& one : filed) {
        auto entry = m_entries.find(one.record);
        if (entry == m_entries.end() || entry->second.triedAt != one.triedAt) continue;
        filed[kept++] = one;
        if (entry->second.triedAt >= declaredAt || !reaches(one.record, entry->second, declaration.where)) continue;
        (entry->second.serial > current ? todo : m_retry).insert(entry->second.serial);
    }
    filed.resize(kept);
}

// The filings of the name at the block and at every block linked below it.
void ResolveWorklist::queuePlaced(Object* block, const Declaration& declaration, uint64_t declaredAt,
                                  std::set<uint64_t>& todo, uint64_t current) {
    m_below.assign(1, block);
    m_belowSeen.clear();
    while (!m_below.empty()) {
        Object* at = m_below.back();
        m_below.pop_back();
        if (!m_belowSeen.insert(at).second) continue;
        auto placed = m_byPlace.find({at, declaration.name});
        if (placed == m_byPlace.end()) continue;
        queueFiled(placed->second.here, declaration, declaredAt, todo, current);
        m_below.insert(m_below.end(), placed->second.below.begin(), placed->second.below.end());
    }
}

// Records using a freshly declared name: those after the current one are
// tried in this pass, earlier ones in the next. A declaration seen
// everywhere looks at every record of the name; one in a block at those
// filed under the block (or a block it replaced) and those any block binds.
void ResolveWorklist::queueDeclared(std::set<uint64_t>& todo, uint64_t current) {
    std::vector<Declaration> declarations;
    declarations.swap(m_pendingNames);
    for (const Declaration& declaration : declarations) {
        NameRecords& names = m_byName[declaration.name];
        uint64_t declaredAt = names.declaredAt;
        if (declaration.where) {
            queueFiled(names.fresh, declaration, declaredAt, todo, current);
            queueFiled(names.anywhere, declaration, declaredAt, todo, current);
            queuePlaced(declaration.where, declaration, declaredAt, todo, current);
            auto replaced = m_replaced.find(declaration.where);
            if (replaced == m_replaced.end()) continue;
            for (Object* old : replaced->second) queuePlaced(old, declaration, declaredAt, todo, current);
            continue;
        }
        std::vector<UnresolvedObjectC*>& records = names.all;
        size_t kept = 0;
        for (UnresolvedObjectC* record : records) {
            auto entry = m_entries.find(record);
            if (entry == m_entries.end()) continue;
            records[kept++] = record;
            if (entry->second.triedAt >= declaredAt) continue;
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

// What the pass learns of blocks holds while no statement is parsed, for
// the pass alone.
void ResolveWorklist::run(ParserHelperC& parser) {
    struct Pass {
        ResolveWorklist& list;
        explicit Pass(ResolveWorklist& worklist) : list(worklist) {
            list.m_bInPass = true;
            ++list.m_nGeneration;
        }
        ~Pass() {
            list.m_bInPass = false;
            ++list.m_nGeneration;
            s_nWalked.fetch_add(list.m_nWalked, std::memory_order_relaxed);
            list.m_nWalked = 0;
            std::unordered_map<Object*, Object*>().swap(list.m_wayEnds);
        }
    } pass(*this);
    ObjectPoolC* pool = parser.getPool();
    noteNewPoolEntries(pool);
    std::set<uint64_t> todo;
    todo.swap(m_retry);
    forgetFresh();
    queueNowPlaced(todo);
    queueDeclared(todo, 0);
    size_t boundBefore = m_bound.size();
    while (!todo.empty()) {
        uint64_t serial = *todo.begin();
        todo.erase(todo.begin());
        auto found = m_bySerial.find(serial);
        if (found == m_bySerial.end()) continue;
        UnresolvedObjectC* record = found->second;
        Entry& entry = m_entries[record];
        entry.triedAt = ++m_clock;
        ++m_nTried;
        s_nTried.fetch_add(1, std::memory_order_relaxed);
        Object* scope = nullptr;
        bool bound = parser.resolveRecord(record, &scope);
        // The file's root owns the pool: holding it would make a cycle.
        if (!ObjectFileBlock::s_class.isKindOf(scope)) hold(scope);
        entry.scope = scope;
        entry.scopeKnown = true;
        if (!bound) file(record, entry);
        if (bound) {
            m_bound.insert(record);
            m_bySerial.erase(found);
            m_entries.erase(record);
            queueDependents(record->m_holder, todo, serial);
            queueDependents(record->m_expParent, todo, serial);
        } else if (!isAttached(record)) {
            waitForPlacing(record, serial);
        }
        noteNewPoolEntries(pool);
        queueDeclared(todo, serial);
    }
    // Bound records leave the pool's list in batches: taking them out after
    // every pass would copy the list of those still waiting each time.
    if (m_bound.size() > boundBefore && m_bound.size() * 2 > static_cast<size_t>(pool->m_unresolved.size()))
        dropBound(pool);
}

void ResolveWorklist::dropBound(ObjectPoolC* pool) {
    if (m_bound.empty()) return;
    ObjectGroup kept;
    for (int i = 0; i < pool->m_unresolved.size(); i++) {
        Object* record = pool->m_unresolved.get(i);
        // A parser still reading the statement of a bound record may hold
        // it (a class in an operand is bound before the operator is
        // done): bound records stay alive with the worklist.
        if (!m_bound.count(static_cast<UnresolvedObjectC*>(record))) kept.add(record);
        else hold(record);
    }
    pool->m_unresolved = kept;
    m_bound.clear();
}
