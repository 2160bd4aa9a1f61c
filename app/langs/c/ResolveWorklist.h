// The bookkeeping that lets the name-resolution pass try only the records
// whose outcome can have changed since their last try: new records, records
// whose block was not yet part of the file, records using a name declared
// since, and records standing in a reference whose left side was just
// bound. The pass still takes the records in the pool's order, so it binds
// exactly what a pass over every record would. It also keeps alive what
// the records point at, so that a record never outlives its holder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codemodel/ObjectFileC.h"

class ParserHelperC;

class ResolveWorklist : public ObjectRefCount {
public:
    // The pool's worklist, made on first use.
    static ResolveWorklist* of(ObjectPoolC* pool);

    void hold(Object* object);
    void added(UnresolvedObjectC* record, TokenDictionary* dictionary);
    void parentSet(UnresolvedObjectC* record, ExpressionC* parent);
    // A name declared since the last pass; with the block it was declared
    // in, a record whose lookup cannot reach that block is not tried again.
    void declared(const String& name, Object* where = nullptr);
    // Declarations and lookups made in the old block count as made in the
    // new one (a class that became an interface).
    void blockReplaced(Object* oldBlock, Object* newBlock);
    void run(ParserHelperC& parser);

    // The first variable of the name declared among the block's children
    // (a VariableC or a declaration statement's), from an index of the
    // block's names that grows with the block: a lookup per identifier
    // never rescans a block of thousands of declarations.
    VariableC* declaredVariable(ObjectBlock* block, const String& name);

    // The type the file already uses that equals this one, else the first
    // equal one alive anywhere (the type itself when there is none). A type
    // is looked for among the live objects of its class once per file, not
    // for every declaration that names it.
    TypeBase* internType(TypeBase* type);
    int liveCount() const { return static_cast<int>(m_entries.size()); }
    // Records tried by the passes so far.
    uint64_t triedCount() const { return m_nTried; }

private:
    struct Entry {
        uint64_t serial;
        uint64_t triedAt;
        std::string name;
        Object* scope = nullptr;  // held: where the last try looked
        bool scopeKnown = false;
    };
    struct Declaration {
        std::string name;
        Object* where;  // held; null when anywhere
    };

    void noteNewPoolEntries(ObjectPoolC* pool);
    void queueDeclared(std::set<uint64_t>& todo, uint64_t current);
    void queueDependents(Object* changed, std::set<uint64_t>& todo, uint64_t current);
    static bool isAttached(UnresolvedObjectC* record);
    static bool reaches(UnresolvedObjectC* record, const Entry& entry, Object* where);

    struct BlockNames {
        int indexed = 0;
        std::unordered_map<std::string, VariableC*> first;
    };

    std::unordered_map<UnresolvedObjectC*, Entry> m_entries;
    // Indexed blocks are held, so that no other block takes their address.
    std::unordered_map<ObjectBlock*, BlockNames> m_blockNames;
    std::map<uint64_t, UnresolvedObjectC*> m_bySerial;
    std::unordered_map<std::string, std::vector<UnresolvedObjectC*>> m_byName;
    std::unordered_map<Object*, std::vector<UnresolvedObjectC*>> m_byParent;
    std::unordered_map<std::string, uint64_t> m_declaredAt;
    std::unordered_map<std::string, std::vector<TypeBase*>> m_types;  // held
    std::vector<Declaration> m_pendingNames;
    std::set<uint64_t> m_retry;
    uint64_t m_clock = 0;
    uint64_t m_serial = 0;
    uint64_t m_nTried = 0;
    int m_nNamespacesSeen = 0;
    int m_nMethodsSeen = 0;
    int m_nFieldsSeen = 0;
    ObjectGroup m_held;
    std::unordered_set<Object*> m_heldSet;
};
