// The bookkeeping that lets the name-resolution pass try only the records
// whose outcome can have changed since their last try: new records, records
// whose block was not yet part of the file, records using a name declared
// since, and records standing in a reference whose left side was just
// bound. The pass still takes the records in the pool's order, so it binds
// exactly what a pass over every record would. It also keeps alive what
// the records point at, so that a record never outlives its holder.
//
// A record that was tried is filed under its name and the innermost block
// of its way out (the blocks a declaration must be made in to bind it), and
// each block of the way knows, per name, the blocks just below it that lead
// to filings: a name declared in a block looks only at the records filed
// within that block, never at every earlier record of the name, so a file
// that declares the same local names in each of its functions costs the
// same per function. A record nested ten thousand blocks deep adds one
// filing and links only the blocks no earlier record of its name passed
// through, so statements nested without braces cost memory in proportion
// to their number, not to its square.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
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
    // The next pass tries again every record that waits for its block to
    // be placed: the last pass of a file, which a block moved from a way
    // that never reached the file to one that does must not escape.
    void retryWaiting();
    // How many records were made so far; a parse that is given up passes
    // it back to dropSince, which takes the records made since out of the
    // pool and of every index. Their nodes left the tree with the parse,
    // and the blocks around them may be gone: a lookup must never walk up
    // from them.
    size_t recordMark() const { return m_made.size(); }
    void dropSince(ObjectPoolC* pool, size_t mark);
    // Takes the records bound so far out of the pool's list, which keeps
    // them until enough have gathered; the parser calls it when done.
    void dropBound(ObjectPoolC* pool);
    // Ends the pool's worklist once the file is parsed: what the records
    // left unresolved point at is held in its place, the rest goes. The
    // worklist held every record, block and type it met, the live types of
    // the files parsed before this one among them, for as long as the
    // model lived.
    static void finish(ObjectPoolC* pool);

    // The first variable of the name declared among the block's children
    // (a VariableC or a declaration statement's), from an index of the
    // block's names that grows with the block: a lookup per identifier
    // never rescans a block of thousands of declarations.
    VariableC* declaredVariable(ObjectBlock* block, const String& name);
    // The first object at or around o where a variable lookup can find
    // anything: control-flow and statement blocks that declare nothing are
    // passed over, each walked once (statements nested ten thousand deep
    // without braces would be walked once per name they use). What a walk
    // learnt holds for a block while its children and its parent stay as
    // they were: the parse adds only to the blocks it stands in, after the
    // blocks inside them are done. A pass, which looks from blocks long
    // done, learns afresh, and so does the parse after it.
    Object* pastEmptyBlocks(Object* o);
    // The first method of the name among the block's children, from the
    // same index.
    MethodC* declaredMethod(ObjectBlock* block, const Token& name);

    // The type the file already uses that equals this one, else the first
    // equal one that was alive when the file first interned a type of its
    // class (the type itself when there is none), found through an index by
    // what equality compares: the live objects of the class are searched
    // once per file and class, not once per distinct type.
    TypeBase* internType(TypeBase* type);
    int liveCount() const { return static_cast<int>(m_entries.size()); }
    // Records tried by the passes so far.
    uint64_t triedCount() const { return m_nTried; }
    // Filings and links made by the worklists of this process so far.
    static uint64_t filedCount();
    // Records the passes of this process tried so far.
    static uint64_t triedInProcess();
    // Filings the declarations of this process looked at so far.
    static uint64_t lookedAtCount();
    // Blocks the passes of this process walked to learn where lookups go
    // on and whether ways end at the file, and blocks variable lookups
    // looked in.
    static uint64_t walkedCount();
    void countWalked(uint64_t blocks) { m_nWalked += blocks; }

private:
    using NameId = uint32_t;
    struct Entry {
        uint64_t serial;
        uint64_t triedAt;
        NameId name;
        Object* scope = nullptr;  // held: where the last try looked
        bool scopeKnown = false;
    };
    struct Declaration {
        NameId name;
        Object* where;  // held; null when anywhere
    };
    // A record as filed at its try; a later try files it anew, and the
    // filings with an older time are dropped when next met.
    struct Filed {
        UnresolvedObjectC* record;
        uint64_t triedAt;
    };
    struct Place {
        Object* block;
        NameId name;
        bool operator==(const Place& other) const { return block == other.block && name == other.name; }
    };
    struct PlaceHash {
        size_t operator()(const Place& place) const {
            return std::hash<const void*>()(place.block) * 31 + place.name;
        }
    };
    struct NameRecords {
        std::vector<UnresolvedObjectC*> all;  // every record of the name, for declarations seen anywhere
        std::vector<Filed> anywhere;          // tried records a declaration in any block may bind
        std::vector<Filed> fresh;             // records made since the pass began, not yet tried
        uint64_t declaredAt = 0;
    };

    NameId nameId(const String& name);
    void adoptPool(FixedMemory* pool, TypeBase* type);
    void file(UnresolvedObjectC* record, const Entry& entry);
    void queueFiled(std::vector<Filed>& filed, const Declaration& declaration, uint64_t declaredAt,
                    std::set<uint64_t>& todo, uint64_t current);
    void queuePlaced(Object* block, const Declaration& declaration, uint64_t declaredAt, std::set<uint64_t>& todo,
                     uint64_t current);
    void noteNewPoolEntries(ObjectPoolC* pool);
    void forgetFresh();
    void queueDeclared(std::set<uint64_t>& todo, uint64_t current);
    void queueDependents(Object* changed, std::set<uint64_t>& todo, uint64_t current);
    void waitForPlacing(UnresolvedObjectC* record, uint64_t serial);
    void queueNowPlaced(std::set<uint64_t>& todo);
    // The last block of the way out from o: the file's when the way ends
    // there, else the block with no way further (null for none).
    Object* wayEnd(Object* o);
    // Whether the way out from the object ends at the file; answered from
    // what the pass learnt of the blocks on the way.
    bool attached(Object* o);
    bool isAttached(UnresolvedObjectC* record) { return attached(record->m_block); }
    static bool isPlainScope(Object* o);
    bool reaches(UnresolvedObjectC* record, const Entry& entry, Object* where);
    bool waitsForPlacing(UnresolvedObjectC* record, Object* unplaced);

    // Names are looked up by a view of the asked String, without a copy.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    template <class T>
    using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    struct BlockNames {
        int indexed = 0;
        TextMap<VariableC*> first;
        std::unordered_map<size_t, std::vector<MethodC*>> methods;  // by name key, in the block's order
    };
    struct RecentBlock {
        ObjectBlock* block = nullptr;
        BlockNames* names = nullptr;
    };
    static constexpr int kRecentBits = 8;
    static constexpr size_t kRecentBlocks = size_t(1) << kRecentBits;
    BlockNames& namesOf(ObjectBlock* block);

    std::unordered_map<UnresolvedObjectC*, Entry> m_entries;
    // Indexed blocks are held, so that no other block takes their address.
    std::unordered_map<ObjectBlock*, BlockNames> m_blockNames;
    RecentBlock m_recentBlocks[kRecentBlocks];
    std::map<uint64_t, UnresolvedObjectC*> m_bySerial;
    TextMap<NameId> m_nameIds;
    std::vector<NameRecords> m_byName;  // by name id
    std::vector<NameId> m_freshNames;   // the names with fresh records
    // Tried records by a block on their way out and their name; the blocks
    // are held.
    struct PlaceFilings {
        std::vector<Filed> here;     // records whose way starts at the block
        std::vector<Object*> below;  // blocks of ways just inside this one
        bool chained = false;        // the block's own way out is linked to the file
    };
    std::unordered_map<Place, PlaceFilings, PlaceHash> m_byPlace;
    std::vector<Object*> m_below;             // scratch for queuePlaced()
    std::unordered_set<Object*> m_belowSeen;  // scratch for queuePlaced()
    // A block that took another's place also finds the records filed under
    // the one it replaced.
    std::unordered_map<Object*, std::vector<Object*>> m_replaced;
    std::unordered_map<Object*, std::vector<UnresolvedObjectC*>> m_byParent;
    // The file's types and those alive before it by their equality key
    // (held), and the class pools already searched.
    std::unordered_map<size_t, std::vector<TypeBase*>> m_types;
    std::unordered_set<const void*> m_adoptedPools;
    // What the pass learnt of blocks: where a lookup goes on past empty
    // ones, and whether a block's way ends at the file.
    struct Skip {
        Object* target;   // held, unless the file's root
        Object* parent;   // the block's parent then
        int children;     // the block's child count then
        uint32_t generation;
    };
    bool m_bInPass = false;
    uint32_t m_nGeneration = 0;  // a pass begun or ended forgets the skips
    std::unordered_map<Object*, Skip> m_pastEmpty;
    std::unordered_map<Object*, Object*> m_wayEnds;
    // Records whose way ended at a block with no parent, by that block
    // (held): tried again once it has one, not in every pass meanwhile,
    // so a header inside a region open to its end costs passes in
    // proportion to its length, not to its square.
    std::unordered_map<Object*, std::vector<uint64_t>> m_unplaced;
    std::vector<Object*> m_walked;  // scratch for the two
    uint64_t m_nWalked = 0;         // not yet told to walkedCount()
    std::vector<Declaration> m_pendingNames;
    std::set<uint64_t> m_retry;
    std::unordered_set<UnresolvedObjectC*> m_bound;  // still in the pool's list
    std::vector<UnresolvedObjectC*> m_made;          // by serial - 1
    uint64_t m_clock = 0;
    uint64_t m_serial = 0;
    uint64_t m_nTried = 0;
    int m_nNamespacesSeen = 0;
    int m_nMethodsSeen = 0;
    int m_nFieldsSeen = 0;
    ObjectGroup m_held;
    std::unordered_set<Object*> m_heldSet;
};
