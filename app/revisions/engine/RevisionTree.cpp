/*
 * Holds a tree of RCS revisions in memory, finds revisions by dotted number, and writes and reads
 * the tree. A lookup descends from the trunk, matching two more number fields at each level and
 * collecting the revisions it passes, so that their texts can rebuild the target. Lists own their
 * elements by reference count, while parent pointers hold no reference and are cleared when a list
 * lets its elements go. Reading an archive replaces the trunk, then checks the whole graph, and
 * then rebuilds the lock table, because the lookups cast list elements without testing them.
 */
#include "revisions/engine/RevisionTree.h"

#include <set>

#include "archive/Archive.h"
#include "reflect/ObjectFields.h"
#include "revisions/engine/RcsExceptions.h"

using rcs::Branch;

LARK_IMPLEMENT_DATA_OBJECT(Delta, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(Branch, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(MainBranch, Branch)
LARK_IMPLEMENT_DATA_OBJECT(DeltaArchive, DataObject)

namespace {

// Reads an object of the class and keeps it without a reference: the
// graph that is being read holds it.
template <class T>
T* readBackPointer(Archive& ar) {
    Object* object = ar.readObject(&T::s_class);
    if (object) object->Release();
    return static_cast<T*>(object);
}

// Drops what a slot held and reads a new object of the class into it; a
// read that fails leaves the slot empty, never pointing at what was let go.
template <class T>
void readOwned(Archive& ar, T*& slot) {
    T* old = slot;
    slot = nullptr;
    if (old) old->Release();
    slot = static_cast<T*>(ar.readOwnedObject(&T::s_class));
}

Delta* deltaAt(LinkedListObject* list, __Position* pos) { return static_cast<Delta*>(list->get(pos)); }

// The trunk is depth 0, so 500 nested levels of side branches pass and the 501st is refused. This
// bounds the recursion of the check, and of the walks that run on the tree afterwards.
constexpr int kMaxBranchDepth = 500;

// Throws a pointer, so a handler has to catch ERcsArchive* or a pointer to a base class.
[[noreturn]] void raiseDamaged(const char* what, const String& detail = String()) {
    throw new ERcsArchive(String("Damaged archive: ") + String(what) + detail);
}

// Every list holds objects of the class its place expects, each object
// once (so no walk of the tree can loop), numbered as its place demands,
// with its back-pointers right.
struct GraphCheck {
    // Revisions and branches share this set, so an object met again in any list of the tree is
    // refused before it is descended into a second time.
    std::set<const Object*> seen;

    // Checks one branch and, by recursion, everything below it. The point is the revision the
    // branch starts at, null for the trunk; the caller has already put the branch itself into the
    // set.
    void branch(Branch* branch, Delta* point, int depth) {
        if (depth > kMaxBranchDepth) raiseDamaged("branches nested too deep");
        if (branch->getParent() != point) raiseDamaged("a branch names the wrong branch point");
        LinkedListObject* deltas = branch->getDeltas();
        if (!deltas || deltas->size() == 0) raiseDamaged("an empty branch");
        const int fields = point ? point->getNumber().length() + 2 : 2;
        const String prefix = point ? deltaAt(deltas, deltas->getFirstEntry())->getNumber().leftOdd() : String();
        for (__Position* pos = deltas->getFirstEntry(); pos;) {
            Delta* delta = deltaAt(deltas, pos);
            deltas->getNext(pos);
            if (!seen.insert(delta).second) raiseDamaged("a revision listed twice");
            const String number = delta->toString();
            if (!isRevisionNumber(number) || delta->getNumber().length() != fields) raiseDamaged("a bad revision number ", number);
            if (point && !delta->getNumber().leftOdd().equals(prefix)) raiseDamaged("a revision on the wrong branch ", number);
            if (point && !number.startsWith(point->toString() + String("."))) raiseDamaged("a revision on the wrong branch ", number);
            if (delta->getParent() != branch) raiseDamaged("a revision names the wrong branch ", number);
            if (!delta->getDate()) raiseDamaged("a revision without date ", number);
            if (LinkedListObject* branches = delta->getBranches()) {
                for (__Position* at = branches->getFirstEntry(); at;) {
                    Object* child = branches->getNext(at);
                    Branch* side = asKind<Branch>(child);
                    // MainBranch derives from Branch, so the first test alone would let a trunk
                    // pass as a side branch.
                    if (!side || asKind<MainBranch>(child)) raiseDamaged("a branch that is no branch at ", number);
                    if (!seen.insert(side).second) raiseDamaged("a branch listed twice at ", number);
                    this->branch(side, delta, depth + 1);
                }
            }
        }
    }

    // Hides the unchecked deltaAt above for the code in this struct: here the lists come from an
    // archive, and an element's class is still to be proven.
    static Delta* deltaAt(LinkedListObject* list, __Position* pos) {
        Delta* delta = asKind<Delta>(list->get(pos));
        if (!delta) raiseDamaged("a revision that is no revision");
        return delta;
    }
};


// "revision" for an odd field count, "branch" for an even one.
[[noreturn]] void raiseAbsent(const DotNo* number, int fields) {
    raiseRcsError("%s %s absent", fields % 2 ? "revision" : "branch", number->left(fields).c_str());
}

}  // namespace

// The field count is tested first, then the characters, where fieldStart means that no digit has
// been seen since the last period. So "1.2" passes, "1" fails on its count, "1..2" and ".1.2" fail
// at a period, and "1.2." fails at the final return.
bool isRevisionNumber(const String& text) {
    const DotNo number(text);
    if (number.length() < 2 || number.length() % 2) return false;
    bool fieldStart = true;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text.charAt(i);
        if (c == '.') {
            if (fieldStart) return false;
            fieldStart = true;
        } else if (c >= '0' && c <= '9') {
            fieldStart = false;
        } else {
            return false;
        }
    }
    return !fieldStart;
}

// ---------------------------------------------------------------------------
// Delta

Delta::Delta() { init(); }

// Only this constructor sets the state "Exp"; a default-constructed revision starts with an empty
// state and number.
Delta::Delta(const String& number) : m_strState("Exp"), m_number(number) { init(); }

// Leaves both line counts at -1 until setTextMetrics sets them, and dates the revision now.
void Delta::init() {
    m_parent = nullptr;
    m_bTextChanged = 0;
    m_nInsertedLines = -1;
    m_nDeletedLines = -1;
    Date now;
    // Integer division drops the milliseconds: 1234567 becomes 1234000.
    now.setTime(now.getTime() / 1000 * 1000);
    SmartObject<Date> date(new Date(now.getTime()));
    // Gives up the reference from new, so the smart pointer is the sole holder until setDate takes
    // a reference of its own.
    date->Release();
    setDate(date.get());
}

// Another holder may keep a side branch alive after this revision is gone, so the back-pointer is
// cleared first, and only where it still names this revision.
Delta::~Delta() {
    if (m_date) m_date->Release();
    if (m_branches) {
        for (__Position* pos = m_branches->getFirstEntry(); pos;) {
            Branch* branch = asKind<Branch>(m_branches->getNext(pos));
            if (branch && branch->getParent() == this) branch->setParent(nullptr);
        }
        m_branches->Release();
    }
}

void Delta::setDate(Date* date) { holdReference(m_date, date); }

// The number has no entry in this table; serialize carries it as text.
void Delta::getFields(ObjectFields* table) {
    FieldTable<Delta>(table)
        .addTimestamp("m_date", 0, &Delta::m_date)
        .addString("m_strAuthor", 128, &Delta::m_strAuthor)
        .addString("m_strLockedBy", 128, &Delta::m_strLockedBy)
        .addString("m_strState", 128, &Delta::m_strState)
        .addString("m_strLog", 128, &Delta::m_strLog)
        .addString("m_strIgnored", 128, &Delta::m_strIgnored)
        .addList("m_branches", "Branch", &Delta::m_branches)
        .addObject("m_parent", "Branch", &Delta::m_parent).setParent()
        .addInteger("m_nInsertedLines", &Delta::m_nInsertedLines).setTransient()
        .addInteger("m_nDeletedLines", &Delta::m_nDeletedLines).setTransient()
        .addByte("m_bTextChanged", &Delta::m_bTextChanged).setTransient();
}

// Both halves must keep the same order: number, date, the five strings, branches, parent. The line
// counts and the text-changed flag are not written, so a read leaves them as they were.
void Delta::serialize(Archive& ar) {
    Object::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_number.toString());
        m_date->serialize(ar);
        ar << m_strAuthor << m_strLockedBy << m_strState << m_strLog << m_strIgnored;
        ar.writeObject(m_branches);
        ar.writeObject(m_parent);
    } else {
        m_number = ar.readString();
        // Reads into the Date object already there, which init() has created for every new
        // revision.
        m_date->serialize(ar);
        ar >> m_strAuthor >> m_strLockedBy >> m_strState >> m_strLog >> m_strIgnored;
        readOwned(ar, m_branches);
        m_parent = readBackPointer<Branch>(ar);
    }
}

Delta* Delta::getParentDelta() const { return m_parent ? m_parent->getParent() : nullptr; }

Branch* Delta::getMainBranch() const {
    Branch* branch = m_parent;
    while (branch && branch->getParent() && branch->getParent()->getParent()) branch = branch->getParent()->getParent();
    return branch;
}

int Delta::getChildDeltaCount() const {
    int count = 0;
    if (!m_branches) return 0;
    for (__Position* pos = m_branches->getFirstEntry(); pos;)
        count += static_cast<Branch*>(m_branches->getNext(pos))->getChildDeltaCount();
    return count;
}

String Delta::getDateString() const { return DateFormat::format(m_date); }

// Both outputs are filled even when the result is false: counts of 5 and 0 are handed out, but
// return false.
bool Delta::getTextMetrics(int& inserted, int& deleted) const {
    inserted = m_nInsertedLines;
    deleted = m_nDeletedLines;
    return inserted > 0 && deleted > 0;
}

Branch* Delta::findBranch(const DotNo* number, int* result) const {
    int order = 1;
    __Position* found = nullptr;
    if (m_branches) {
        const int fields = m_number.length() + 1;
        for (__Position* pos = m_branches->getFirstEntry(); pos; m_branches->getNext(pos)) {
            Delta* tip = static_cast<Branch*>(m_branches->get(pos))->getHeadDelta();
            // A branch without revisions has no number to compare, so it is passed over as if it
            // were lower.
            order = tip ? number->compareToPartial(tip->getDotNo(), fields) : 1;
            if (order <= 0) {
                found = pos;
                break;
            }
        }
    }
    if (result) *result = order;
    // A position is recorded only for an order of 0 or less, so this test lets through exact
    // matches alone.
    return found && order >= 0 ? static_cast<Branch*>(m_branches->get(found)) : nullptr;
}

// Does not sort: the caller has to add branches in ascending order, or findBranch stops too early.
void Delta::addBranch(Branch* branch) {
    if (!m_branches) m_branches = new LinkedListObject();
    m_branches->addLast(branch);
    branch->setParent(this);
}

// A null date or an empty author or state is not tested, and a date equal to the revision's
// passes. A mismatch raises instead of returning false, which is why callers can ignore the
// result.
bool Delta::checkData(const Date* date, const String& author, const String& state) const {
    const String number = m_number.toString();
    if (date && date->before(m_date))
        raiseRcsError("Revision %s has date %s.", number.c_str(), getDateString().c_str());
    if (!author.isEmpty() && !author.equals(m_strAuthor))
        raiseRcsError("Revision %s has author %s.", number.c_str(), m_strAuthor.c_str());
    if (!state.isEmpty() && !state.equals(m_strState))
        raiseRcsError("Revision %s has state %s.", number.c_str(),
                      m_strState.isEmpty() ? "<empty>" : m_strState.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Branch

Branch::Branch() : m_deltas(new LinkedListObject()) {}

Branch::Branch(Delta* delta) : Branch() { addHead(delta); }

Branch::Branch(const DotNo* number) : Branch() { initHead(number); }

Branch::~Branch() { deleteAll(); if (m_deltas) m_deltas->Release(); }

// Gives the number of the branch point, not of the branch: branch 1.2.1 reads "1.2". Without a
// branch point it is empty.
String Branch::toString() const { return m_parent ? m_parent->toString() : String(); }

void Branch::getFields(ObjectFields* table) {
    FieldTable<Branch>(table)
        .addList("m_deltas", "Delta", &Branch::m_deltas)
        .addObject("m_parent", "Delta", &Branch::m_parent).setParent();
}

// The parent comes before the revisions here, whereas Delta::serialize puts its parent last; each
// read must follow its own write order.
void Branch::serialize(Archive& ar) {
    Object::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeObject(m_parent);
        ar.writeObject(m_deltas);
    } else {
        m_parent = readBackPointer<Delta>(ar);
        readOwned(ar, m_deltas);
        // Other methods use m_deltas without a null test, so an absent list becomes an empty one.
        if (!m_deltas) m_deltas = new LinkedListObject();
    }
}

Delta* Branch::getHeadDelta() const { return getDeltaCount() ? static_cast<Delta*>(m_deltas->getFirst()) : nullptr; }

Delta* Branch::getTailDelta() const { return getDeltaCount() ? static_cast<Delta*>(m_deltas->getLast()) : nullptr; }

int Branch::getChildDeltaCount() const {
    int count = 0;
    if (!m_deltas) return 0;
    for (__Position* pos = m_deltas->getFirstEntry(); pos;)
        count += 1 + static_cast<Delta*>(m_deltas->getNext(pos))->getChildDeltaCount();
    return count;
}

// Clears the back-pointers before the list lets go, since afterwards a revision may no longer
// exist. A revision whose parent is by now another branch keeps that parent.
void Branch::removeAll() {
    for (__Position* pos = m_deltas->getFirstEntry(); pos;) {
        Delta* delta = asKind<Delta>(m_deltas->getNext(pos));
        if (delta && delta->getParent() == this) delta->setParent(nullptr);
    }
    m_deltas->clear();
}

void Branch::deleteAll() {
    if (m_deltas) removeAll();
}

void Branch::removeDelta(Delta* delta) {
    __Position* pos = m_deltas ? m_deltas->find(delta, nullptr) : nullptr;
    if (!pos) return;
    // The list may hold the last reference, and the revision is still written to after its
    // removal. One that is not on this branch is left untouched.
    SmartObject<Delta> keep(delta);
    m_deltas->remove(pos);
    delta->setParent(nullptr);
    delta->setTextChanged(1);
}

// Does not compare numbers: the caller must pass one newer than the present tip, as lookups expect
// the newest first.
void Branch::addHead(Delta* delta) {
    m_deltas->addFirst(delta);
    delta->setParent(this);
}

SmartObject<LinkedListObject> Branch::getAllDeltas() const {
    SmartObject<LinkedListObject> list(new LinkedListObject());
    list->Release();
    return list;
}

Delta* Branch::initHead(const DotNo* number) {
    DotNo next = number ? *number : DotNo();
    if (next.length() == 0 && getHeadDelta()) {
        // Works on a copy, so the present tip keeps its own number.
        next = getHeadDelta()->getNumber();
        next.increment();
    }
    Delta* delta = MainBranch::newDelta(next.toString());
    addHead(delta);
    // The list has its own reference by now, so this drops the one from newDelta. The pointer
    // returned is borrowed from the branch.
    delta->Release();
    return delta;
}

__Position* Branch::findChildDelta(const DotNo* number, int* result) const {
    int order = 1;
    __Position* found = nullptr;
    if (getDeltaCount()) {
        const int fields = getHeadDelta()->getNumber().length();
        for (__Position* pos = m_deltas->getFirstEntry(); pos; m_deltas->getNext(pos)) {
            order = number->compareToPartial(deltaAt(m_deltas, pos)->getDotNo(), fields);
            if (order >= 0) {
                found = pos;
                break;
            }
        }
    }
    if (result) *result = order;
    return found;
}

// Searches from the oldest end. A null date or an empty string drops its test, so with none given
// the oldest revision is found.
__Position* Branch::findChildDelta(const Date* date, const String& author, const String& state) const {
    if (!m_deltas) return nullptr;
    for (__Position* pos = m_deltas->getLastEntry(); pos; m_deltas->getPrev(pos)) {
        const Delta* delta = deltaAt(m_deltas, pos);
        if (date && date->before(delta->getDate())) continue;
        if (!author.isEmpty() && !author.equals(delta->m_strAuthor)) continue;
        if (!state.isEmpty() && !state.equals(delta->m_strState)) continue;
        return pos;
    }
    return nullptr;
}

// Includes the target itself. A target that is not on this branch never matches, and then the
// whole branch is appended.
void Branch::getUpTo(__Position* target, LinkedListObject* list, bool fromTip) const {
    __Position* pos = fromTip ? m_deltas->getFirstEntry() : m_deltas->getLastEntry();
    while (pos) {
        // getNext and getPrev move pos on, so the position of the revision being appended is saved
        // for the comparison below.
        __Position* here = pos;
        Object* delta = fromTip ? m_deltas->getNext(pos) : m_deltas->getPrev(pos);
        list->addLast(delta);
        if (here == target) return;
    }
}

Branch* Branch::getBranch(Delta* point, const DotNo* number) const {
    const int fields = point->getNumber().length() + 1;
    if (point->getBranchCount() == 0)
        raiseRcsError("no side branches present for %s", point->getNumber().toString().c_str());
    int result = 0;
    Branch* branch = point->findBranch(number, &result);
    // The sign from findBranch picks the error: with branches 1.2.1 and 1.2.3, asking for 1.2.4 is
    // too high and asking for 1.2.2 is absent.
    if (result > 0) raiseRcsError("branch number %s too high", number->left(fields).c_str());
    if (result < 0 || !branch) raiseAbsent(number, fields);
    return branch;
}

// A branch number names the newest revision on that branch, as RCS takes
// it: 1.2.1 the tip of branch 1.2.1, and on the trunk 1 the newest 1.x
// (below a 2.1, say). A trunk number that no revision starts with is absent.
Delta* Branch::genBranchTip(const DotNo* number, const Date* date, const String& author, const String& state,
                            LinkedListObject* list) {
    const int length = number->length();
    const String wanted = number->toString();
    __Position* found = nullptr;
    for (__Position* pos = m_deltas->getFirstEntry(); pos && !found; m_deltas->getNext(pos))
        if (deltaAt(m_deltas, pos)->getNumber().left(length).equals(wanted)) found = pos;
    if (!found) raiseAbsent(number, length);
    // On a trunk of 2.1, 1.4, 1.3, the number 1 finds 1.4 and appends 2.1 and 1.4. On a side
    // branch the match is the tip, so the whole branch is appended, oldest first.
    getUpTo(found, list, getHeadDelta()->getNumber().length() == 2);
    Delta* tip = deltaAt(m_deltas, found);
    tip->checkData(date, author, state);
    return tip;
}

Delta* Branch::genRevList(const DotNo* number, const Date* date, const String& author, const String& state,
                          LinkedListObject* list) {
    Delta* tip = getHeadDelta();
    if (!tip) return nullptr;
    const int length = number->length();
    const int fields = tip->getNumber().length();
    // On the trunk this is the empty number.
    if (length == fields - 2) {
        list->addLast(tip);
        tip->checkData(date, author, state);
        return tip;
    }
    if (length == fields - 1) return genBranchTip(number, date, author, state, list);
    int result = 0;
    __Position* pos = findChildDelta(number, &result);
    // A position alone is no match, as the search also stops at an older neighbour of a missing
    // revision.
    if (result != 0 || !pos) raiseRcsError("revision number %s too low", number->left(fields + 1).c_str());
    getUpTo(pos, list, fields == 2);
    Delta* found = deltaAt(m_deltas, pos);
    if (length <= fields) {
        found->checkData(date, author, state);
        return found;
    }
    // getBranch raises instead of returning null, so its result can be used directly. The
    // recursion ends because revisions one level down have two more fields.
    return getBranch(found, number)->genRevList(number, date, author, state, list);
}

// ---------------------------------------------------------------------------
// MainBranch

void MainBranch::getFields(ObjectFields* table) {
    FieldTable<MainBranch>(table).addObject("m_obParent", "Object", &MainBranch::m_obParent).setParent();
}

// The archive pointer is not written; DeltaArchive::serialize sets it again after reading the
// trunk.
void MainBranch::serialize(Archive& ar) { Branch::serialize(ar); }

DeltaArchive* MainBranch::getArchive() const { return asKind<DeltaArchive>(m_obParent); }

Delta* MainBranch::getRevisionList(const DotNo* number, LinkedListObject* list) {
    return genRevList(number, nullptr, String(), String(), list);
}

// The list is needed only to make the call and is freed on return or raise. The revision belongs
// to the tree, and a missing one raises instead of giving null.
Delta* MainBranch::findDelta(const DotNo* number) {
    SmartObject<LinkedListObject> list(new LinkedListObject());
    list->Release();
    return getRevisionList(number, list.get());
}

// A branch number (an odd count of fields) names the newest revision on
// that branch; finding it as a revision number would stop short of it.
String MainBranch::branchTip(const DotNo* number) {
    // An absent branch gives an empty text, but an absent revision raises through findDelta. For
    // 1.2.1 the branch point 1.2 is looked up first, so its absence raises as well.
    const int fields = number->length();
    if (fields % 2 == 0) {
        Delta* delta = findDelta(number);
        return delta ? delta->getNumber().toString() : String();
    }
    if (fields == 1) {
        for (__Position* pos = m_deltas->getFirstEntry(); pos;) {
            Delta* delta = deltaAt(m_deltas, pos);
            m_deltas->getNext(pos);
            if (delta->getNumber().left(1).equals(number->toString())) return delta->toString();
        }
        return String();
    }
    const DotNo pointNumber(number->left(fields - 1));
    Delta* point = findDelta(&pointNumber);
    LinkedListObject* branches = point ? point->getBranches() : nullptr;
    for (__Position* pos = branches ? branches->getFirstEntry() : nullptr; pos;) {
        Delta* tip = static_cast<Branch*>(branches->getNext(pos))->getHeadDelta();
        if (tip && tip->getNumber().leftOdd().equals(number->toString())) return tip->toString();
    }
    return String();
}

Delta* MainBranch::newDelta(const String& number) { return new Delta(number); }

// ---------------------------------------------------------------------------
// DeltaArchive

DeltaArchive::DeltaArchive()
    : m_symbols(new HashTableStringString()), m_locks(new HashTableMapString()), m_tree(new MainBranch()) {
    // This is MainBranch::setParent, which hides the one in Branch: it stores the archive in
    // m_obParent and leaves the trunk's branch point null, which marks the top of the tree for
    // getParentDelta and getMainBranch.
    m_tree->setParent(this);
}

DeltaArchive::~DeltaArchive() {
    if (m_tree) {
        // Someone else may still hold the trunk, which must not keep a pointer to a destroyed
        // archive.
        m_tree->setParent(static_cast<Object*>(nullptr));
        m_tree->Release();
    }
    deleteDeletedDeltas();
    if (m_deletedDeltas) m_deletedDeltas->Release();
    if (m_lstAccess) m_lstAccess->Release();
    m_symbols->Release();
    m_locks->Release();
}

// Symbols and locks have no entry here; serialize handles both tables itself.
void DeltaArchive::getFields(ObjectFields* table) {
    FieldTable<DeltaArchive>(table)
        .addString("m_strDefaultBranch", 64, &DeltaArchive::m_strDefaultBranch)
        .addList("m_lstAccess", "String", &DeltaArchive::m_lstAccess)
        .addObject("m_tree", "MainBranch", &DeltaArchive::m_tree)
        .addString("m_strComment", &DeltaArchive::m_strComment)
        .addString("m_strDescription", &DeltaArchive::m_strDescription)
        .addString("m_strIgnored", &DeltaArchive::m_strIgnored)
        .addInteger("m_nExpand", &DeltaArchive::m_nExpand)
        .addInteger("m_nStrictLocks", &DeltaArchive::m_nStrictLocks)
        .addList("m_deletedDeltas", "Delta", &DeltaArchive::m_deletedDeltas).setTransient()
        .addObject("m_parent", "Object", &DeltaArchive::m_parent).setParent();
}

namespace {

// Searches a branch depth first, each revision before its side branches. Unlike
// MainBranch::findDelta it returns null for an unknown number instead of raising.
Delta* findByNumber(Branch* branch, const String& number) {
    LinkedListObject* deltas = branch->getDeltas();
    for (__Position* pos = deltas->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(deltas->getNext(pos));
        if (delta->getNumber().toString().equals(number)) return delta;
        if (LinkedListObject* branches = delta->getBranches())
            for (__Position* at = branches->getFirstEntry(); at;)
                if (Delta* found = findByNumber(static_cast<Branch*>(branches->getNext(at)), number)) return found;
    }
    return nullptr;
}

}  // namespace

// The lock table is keyed by revision objects, whose addresses mean nothing
// in another process: it is written as its count and pairs of revision
// number and user, and rebuilt from the tree when read.
void DeltaArchive::serialize(Archive& ar) {
    Object::serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strDefaultBranch << m_strComment << m_strDescription << m_strIgnored;
        // The cast to unsigned and back on reading keeps negative values: -1 is written as
        // 4294967295 and read as -1.
        ar.writeDword(static_cast<uint32_t>(m_nExpand));
        ar.writeDword(static_cast<uint32_t>(m_nStrictLocks));
        ar.writeObject(m_lstAccess);
        ar.writeObject(m_tree);
        m_symbols->serialize(ar);
        ar.writeCount(static_cast<uint32_t>(m_locks->size()));
        for (__Position* pos = m_locks->getFirstAssoc(); pos;) {
            void* key = nullptr;
            String user;
            m_locks->getNextAssoc(pos, &key, &user);
            ar << static_cast<Delta*>(key)->getNumber().toString() << user;
        }
        return;
    }
    ar >> m_strDefaultBranch >> m_strComment >> m_strDescription >> m_strIgnored;
    m_nExpand = static_cast<int32_t>(ar.readDword());
    m_nStrictLocks = static_cast<int32_t>(ar.readDword());
    readOwned(ar, m_lstAccess);
    // Detaches the old trunk before readOwned releases it, in case it has another holder.
    m_tree->setParent(static_cast<Object*>(nullptr));
    try {
        readOwned(ar, m_tree);
        if (!m_tree) m_tree = new MainBranch();
        m_tree->setParent(this);
        // Has to come before findByNumber below, which casts list elements unchecked and recurses
        // into every branch.
        checkGraph();
    } catch (...) {
        // The slot is null when the read itself failed, but filled when the check refused the
        // tree. Either way the archive ends up with an empty trunk, so m_tree is not null when the
        // error goes on to the caller.
        if (!m_tree) m_tree = new MainBranch();
        m_tree->setParent(static_cast<Object*>(nullptr));
        m_tree->Release();
        m_tree = new MainBranch();
        m_tree->setParent(this);
        throw;
    }
    m_symbols->serialize(ar);
    // The old keys are revisions of the trunk just replaced, so they must go before the new ones
    // are entered.
    m_locks->clear();
    for (uint32_t count = ar.readCount(); count > 0; --count) {
        String number, user;
        ar >> number >> user;
        // A lock on a number that the tree lacks is dropped, but its pair has been read, so the
        // stream stays in step.
        if (Delta* delta = findByNumber(m_tree, number)) m_locks->put(delta, user);
    }
}

void DeltaArchive::checkGraph() const {
    if (m_tree->getParent()) raiseDamaged("no trunk");
    // An empty trunk is accepted here, while GraphCheck refuses any branch without revisions.
    if (m_tree->getDeltaCount() == 0) return;
    GraphCheck check;
    check.branch(m_tree, nullptr, 0);
}

void DeltaArchive::setAccessList(LinkedListString* list) { holdReference(m_lstAccess, list); }

// Sets the field only on revisions in the lock table; the others keep the value they have.
void DeltaArchive::updateLockedBy() {
    for (__Position* pos = m_locks->getFirstAssoc(); pos;) {
        void* key = nullptr;
        String user;
        m_locks->getNextAssoc(pos, &key, &user);
        static_cast<Delta*>(key)->m_strLockedBy = user;
    }
}

void DeltaArchive::removeAll() {
    // Empties the trunk but keeps the object, so a pointer from getTree() still names this
    // archive's trunk.
    m_tree->deleteAll();
    m_strDefaultBranch = String();
    setAccessList(nullptr);
    m_symbols->clear();
    m_locks->clear();
    // Strict locking and the expand mode return to the values a new archive starts with.
    m_nStrictLocks = 1;
    m_nExpand = 0;
    m_strIgnored = String();
    m_strComment = String();
    deleteDeletedDeltas();
}

// Only appends to the deleted list; the branch's list and the revision's parent pointer are not
// touched here.
void DeltaArchive::keepDeleted(Delta* delta) {
    if (!m_deletedDeltas) m_deletedDeltas = new LinkedListObject();
    m_deletedDeltas->addLast(delta);
}

// The emptied list stays for reuse by keepDeleted until the destructor releases it.
void DeltaArchive::deleteDeletedDeltas() {
    if (m_deletedDeltas) m_deletedDeltas->clear();
}

void registerRevisionTreeClasses() {
    Delta::registerDataObject();
    Branch::registerDataObject();
    MainBranch::registerDataObject();
    DeltaArchive::registerDataObject();
}
