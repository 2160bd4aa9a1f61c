// The operations of an archive: numbering new revisions, locks, symbolic
// names, and checking texts out of and into an opened archive file. Every
// stored text is read and written through the storage's RevisionText, and
// texts are rebuilt and compared by RcsExpand.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "io/FileStream.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextFile.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

using rcs::Branch;

namespace {

SmartObject<LinkedListObject> newList() { return SmartObject<LinkedListObject>::adopt(new LinkedListObject()); }

SmartObject<StreamByteArray> newBuffer() { return SmartObject<StreamByteArray>::adopt(new StreamByteArray()); }

// Rewinds the buffer, so whoever gets the stream reads from the first byte even after the buffer
// was just written or read. The result is the buffer itself, not a copy: two readers would share
// one position.
InputStream* asInput(StreamByteArray* buffer) {
    buffer->reset();
    return static_cast<InputStream*>(buffer);
}

// The character classes that may form one field of a revision text. expandSymbol takes a field of
// class 1 alone as a number and a field with any of the others as a symbolic name.
bool isWordClass(int cls) { return cls == 1 || cls == 2 || cls == 4 || cls == 5; }

// Leading zeros dropped; a field of zeros keeps one.
String withoutLeadingZeros(const String& field) {
    // "007" becomes "7" and "000" becomes "0", because the loop stops before the last character;
    // an empty field stays empty.
    int at = 0;
    while (at < field.length() - 1 && field.charAt(at) == '0') ++at;
    return field.substring(at);
}

// The revision whose text this one's stored text is written against: the
// newer trunk neighbour, the older branch neighbour, or the branch point
// for a branch's first revision; null for the trunk head.
Delta* storedBaseOf(Delta* delta) {
    Branch* branch = delta->getParent();
    if (!branch) return nullptr;
    LinkedListObject* deltas = branch->getDeltas();
    __Position* pos = deltas->find(delta, nullptr);
    if (!branch->getParent()) {
        deltas->getPrev(pos);
        return pos ? static_cast<Delta*>(deltas->get(pos)) : nullptr;
    }
    deltas->getNext(pos);
    return pos ? static_cast<Delta*>(deltas->get(pos)) : branch->getParent();
}

// The revision whose stored text is written against `delta`.
Delta* storedDependentOf(Delta* delta) {
    // The mirror of storedBaseOf: the older neighbour on the trunk, the newer one on a side
    // branch. Side branches that start at this revision depend on its text too but are not looked
    // at here, so a caller must rule out branch points first, as removeRevision does.
    Branch* branch = delta->getParent();
    LinkedListObject* deltas = branch->getDeltas();
    __Position* pos = deltas->find(delta, nullptr);
    if (branch->getParent())
        deltas->getPrev(pos);
    else
        deltas->getNext(pos);
    return pos ? static_cast<Delta*>(deltas->get(pos)) : nullptr;
}

void collectBranch(Branch* branch, LinkedListObject* list) {
    LinkedListObject* deltas = branch->getDeltas();
    const bool trunk = branch->getParent() == nullptr;
    for (__Position* pos = trunk ? deltas->getFirstEntry() : deltas->getLastEntry(); pos;)
        list->addLast(trunk ? deltas->getNext(pos) : deltas->getPrev(pos));
    // The second walk runs against the first, so on the trunk the branches of the oldest revision
    // come first.
    for (__Position* pos = trunk ? deltas->getLastEntry() : deltas->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(trunk ? deltas->getPrev(pos) : deltas->getNext(pos));
        if (LinkedListObject* branches = delta->getBranches())
            for (__Position* at = branches->getFirstEntry(); at;) collectBranch(static_cast<Branch*>(branches->getNext(at)), list);
    }
}

// Detaches a side branch that lost its last revision from its point.
void dropEmptyBranch(Branch* branch) {
    // Does nothing for a null branch, for the trunk, which has no branch point, or for a branch
    // that still has revisions, so callers need not check.
    Delta* point = branch ? branch->getParent() : nullptr;
    if (!point || branch->getDeltaCount() > 0) return;
    LinkedListObject* branches = point->getBranches();
    __Position* pos = branches ? branches->find(branch, nullptr) : nullptr;
    if (!pos) return;
    // The parent link is cleared while the branch is still in the list, because the list may hold
    // the last reference to it.
    branch->setParent(nullptr);
    branches->remove(pos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbering

Branch* Delta::newBranch() {
    DotNo number;
    if (getBranchCount() > 0) {
        Branch* last = static_cast<Branch*>(m_branches->getLast());
        Delta* tip = last->getHeadDelta();
        number = tip ? tip->getNumber().leftOdd() : getNumber().toString() + String(".1");
        number.increment();
    } else {
        number = getNumber().toString() + String(".1");
    }
    number.append(String(".1"));
    Branch* branch = new Branch(&number);
    branch->setParent(this);
    addBranch(branch);
    // Gives up the reference from new; the branch list keeps the object alive, so the returned
    // pointer is borrowed.
    branch->Release();
    return branch;
}

// Only the tip of a branch can be continued in place. With 1.3 as trunk head, a new revision on
// 1.3 extends the trunk, while one on 1.2 opens a side branch and becomes its first revision,
// 1.2.1.1.
Delta* MainBranch::newDelta(Delta* base) {
    Branch* branch = base->getParent();
    if (branch && branch->getHeadDelta() == base) return branch->initHead(nullptr);
    return base->newBranch()->getHeadDelta();
}

// Picks the first number that is not empty: the caller's, the default branch, then 1.1. A lone
// field is completed, so 2 becomes 2.1; more than two fields would name a revision on a side
// branch, which cannot exist without its branch point.
Delta* DeltaArchive::initHead(const DotNo* number) {
    DotNo first = number ? *number : DotNo();
    if (first.length() == 0) first = m_strDefaultBranch;
    if (first.length() == 0) first = String("1.1");
    if (first.length() == 1) first.append(String(".1"));
    if (first.length() > 2) raiseRcsError("Branch point doesn't exist for %s.", first.toString().c_str());
    return m_tree->initHead(&first);
}

// ---------------------------------------------------------------------------
// Locks, names, numbers

int DeltaArchive::isLocked(Delta* delta, const String& user) const {
    // Returns 0 for no lock, 1 for a lock of this user and -1 for a lock of someone else; addLock,
    // removeLock and checkOut switch on these values.
    if (!m_locks->containsKey(delta)) return 0;
    return m_locks->get(delta).equals(user) ? 1 : -1;
}

// Returns 1 when a lock was set and 0 when the user already held it. A lock of another user ends
// in raiseRcsError, which throws, so that case does not run on into the default.
int DeltaArchive::addLock(Delta* delta, const String& user) {
    switch (isLocked(delta, user)) {
        case 1: return 0;
        case -1:
            raiseRcsError("Revision %s is already locked by %s.", delta->toString().c_str(), m_locks->get(delta).c_str());
        default: break;
    }
    m_locks->put(delta, user);
    // The holder is kept twice, in the lock map and on the revision; both must change together,
    // here and wherever a lock is removed.
    delta->m_strLockedBy = user;
    return 1;
}

void DeltaArchive::removeLock(Delta* delta, const String& user) {
    switch (isLocked(delta, user)) {
        case 1:
            m_locks->remove(delta);
            delta->m_strLockedBy = String();
            return;
        case -1: throw new ERcsArchive(5, delta->toString(), m_locks->get(delta));
        default: throw new ERcsArchive(6, delta->toString());
    }
}

// Returns 0 or 1, since a second lock of the same user raises an error instead of a guess. Without
// a hit *found is not written, so a caller has to set it to null beforehand.
int DeltaArchive::findLock(Delta** found, const String& user) const {
    int hits = 0;
    for (__Position* pos = m_locks->getFirstAssoc(); pos;) {
        void* key = nullptr;
        String holder;
        m_locks->getNextAssoc(pos, &key, &holder);
        if (!holder.equals(user)) continue;
        if (++hits > 1) raiseRcsError("multiple revisions locked by %s; please specify one", user.c_str());
        if (found) *found = static_cast<Delta*>(key);
    }
    return hits;
}

// Returns 1 when the table changed and 0 when the name already stood for this revision. Moving a
// name to another revision needs replace; otherwise it raises an error.
int DeltaArchive::addSymbol(const String& revision, const String& name, unsigned char replace) {
    if (name.indexOf(':') >= 0) throw new ERcsArchive(2, name);
    checkRcsIdentifier(name);
    if (m_symbols->containsKey(name)) {
        const String bound = m_symbols->get(name);
        if (bound.equals(revision)) return 0;
        if (!replace) raiseRcsError("symbolic name %s already bound to %s", name.c_str(), bound.c_str());
    }
    m_symbols->put(name, revision);
    return 1;
}

String DeltaArchive::findSymbol(const String& revision) const {
    for (__Position* pos = m_symbols->getFirstAssoc(); pos;) {
        String name, bound;
        m_symbols->getNextAssoc(pos, &name, &bound);
        if (bound.equals(revision)) return name;
    }
    return String();
}

// A trailing "." asks for the tip of the branch the text names so far.
bool DeltaArchive::expandSymbol(const String& text, DotNo& number) {
    // Replaces names and tidies numbers field by field: with REL bound to 1.2.1, "REL.03" becomes
    // 1.2.1.3. An empty text, an empty field or an unknown name throws, so the only value returned
    // is true.
    const int length = text.length();
    String result;
    for (int at = 0;;) {
        const int start = at;
        bool symbolic = false;
        for (; at < length; ++at) {
            const int cls = RcsLexer::charClass(static_cast<unsigned char>(text.charAt(at)));
            if (!isWordClass(cls)) break;
            symbolic = symbolic || cls != 1;
        }
        if (at == start) throw new ERcsArchive(1, text);
        // The end index of substring is inclusive, hence at - 1.
        const String field = text.substring(start, at - 1);
        if (symbolic) {
            if (!m_symbols->containsKey(field)) throw new ERcsArchive(1, text);
            result = result + m_symbols->get(field);
        } else {
            result = result + withoutLeadingZeros(field);
        }
        if (at == length) break;
        if (text.charAt(at) != '.') throw new ERcsArchive(1, text);
        if (++at == length) {
            // A tip belongs to a branch, and branch numbers have an odd count of fields: "1."
            // gives the tip of the trunk's branch 1, while "1.2." names a revision and is refused.
            DotNo branch(result);
            if (branch.length() % 2 == 0) throw new ERcsArchive(1, text);
            const String tip = m_tree->branchTip(&branch);
            if (tip.isEmpty()) throw new ERcsArchive(1, text);
            result = tip;
            break;
        }
        result = result + String(".");
    }
    number = result;
    return true;
}

// An empty text bypasses expandSymbol, which would throw on it, and reaches the tree as an empty
// number.
Delta* DeltaArchive::findDelta(const String& revision) {
    DotNo number;
    if (!revision.isEmpty()) expandSymbol(revision, number);
    return m_tree->findDelta(&number);
}

// A default branch takes precedence over the trunk head. The result is empty when the tree has no
// head.
String DeltaArchive::tipRev() {
    if (!m_strDefaultBranch.isEmpty()) {
        DotNo branch(m_strDefaultBranch);
        return m_tree->branchTip(&branch);
    }
    Delta* head = m_tree->getHeadDelta();
    return head ? head->toString() : String();
}

// Returns true or throws, never false; the end of the function is not reached because
// raiseRcsError does not return.
bool DeltaArchive::checkAccessList(const String& user, unsigned char skip) const {
    if (skip || !m_lstAccess || user.equals(String("root"))) return true;
    if (m_lstAccess->find(user, nullptr)) return true;
    raiseRcsError("user %s not on the access list", user.c_str());
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// A revision, borrowed from the tree, and the revisions whose stored texts must be applied in turn
// to rebuild it.
struct Found {
    Delta* target = nullptr;
    SmartObject<LinkedListObject> chain = newList();
};

// Expands the text and finds its revision with the chain that rebuilds it.
Found findWithChain(DeltaArchive* archive, const DotNo& number, const String& revision) {
    Found found;
    found.target = archive->getTree()->getRevisionList(&number, found.chain.get());
    if (!found.target) throw new ERcsArchive(1, revision);
    return found;
}

void buildText(DeltaArchive* archive, RevisionStorage* storage, const Found& found, OutputStream* out,
               unsigned char locker) {
    // The texts are opened even when out is null; then nothing is rebuilt and the caller gets just
    // the revision.
    Held<RevisionText> text(storage->openRevisionText());
    if (!out) return;
    RcsExpand expand(storage->getName(), archive, locker);
    expand.buildRevision(text.get(), found.chain.get(), found.target, out, 1);
}

DotNo numberOf(DeltaArchive* archive, const String& revision, bool (DeltaArchive::*expand)(const String&, DotNo&)) {
    DotNo number;
    if (!revision.isEmpty()) (archive->*expand)(revision, number);
    return number;
}

}  // namespace

Delta* DeltaArchive::get(RevisionStorage* storage, const String& revision, OutputStream* out) {
    storage->load(this);
    const Found found = findWithChain(this, numberOf(this, revision, &DeltaArchive::expandSymbol), revision);
    buildText(this, storage, found, out, 0);
    return found.target;
}

Delta* DeltaArchive::checkOut(const String& user, RevisionStorage* storage, const String& revision,
                              OutputStream* out) {
    // Loading comes first, because names, locks and the tree are all looked up in what it fills. A
    // lock the user already holds is refused here, although addLock alone would accept it.
    storage->load(this);
    const Found found = findWithChain(this, numberOf(this, revision, &DeltaArchive::expandSymbol), revision);
    switch (isLocked(found.target, user)) {
        case 1: throw new ERcsArchive(3);
        case -1: throw new ERcsArchive(4, m_locks->get(found.target));
        default: break;
    }
    // The lock is in place before the text is built, so the expansion runs on an archive that
    // already shows the new holder.
    addLock(found.target, user);
    storage->lockChanged(found.target);
    buildText(this, storage, found, out, 1);
    return found.target;
}

Delta* DeltaArchive::undoCheckOut(const String& user, RevisionStorage* storage, const String& revision) {
    storage->load(this);
    const DotNo number = numberOf(this, revision, &DeltaArchive::expandSymbol);
    // Must start as null: without a revision, findLock looks for the user's only lock and leaves
    // the pointer alone when there is none, which the check below turns into an error.
    Delta* delta = nullptr;
    if (number.length() == 0)
        findLock(&delta, user);
    else
        delta = m_tree->findDelta(&number);
    if (!delta) throw new ERcsArchive(1, revision);
    removeLock(delta, user);
    storage->lockChanged(delta);
    return delta;
}

Delta* DeltaArchive::initNew(const String& user, RevisionStorage* storage, const String& revision,
                             const String& symbol, InputStream* text) {
    // Read as a plain number, without names or a trailing ".". An empty one lets initHead choose
    // the default.
    const DotNo number(revision);
    Delta* delta = initHead(&number);
    if (!delta) throw new ERcsArchive(String("initHead failed for ") + revision);
    delta->m_strAuthor = user;
    if (!symbol.isEmpty()) addSymbol(delta->toString(), symbol, 1);
    storage->revisionAdded(delta);
    Held<RevisionText> texts(storage->openRevisionText());
    // The 0 marks a full text; checkIn passes 1 for a script of differences.
    texts->writeText(delta, text, 0);
    return delta;
}

namespace {

// What a check-in changed in the tree, so that an unchanged text leaves
// the tree as it found it.
struct CheckInUndo {
    DeltaArchive* archive;
    Delta* base;
    String user;
    String symbol;
    bool symbolBound = false;
    String symbolRevision;

    void undo(Delta* added) {
        // Fetched before the revision leaves its branch, since dropEmptyBranch needs it to clear
        // away a side branch opened just for this check-in.
        Branch* branch = added->getParent();
        branch->removeDelta(added);
        dropEmptyBranch(branch);
        if (!symbol.isEmpty()) {
            if (symbolBound)
                archive->getSymbols()->put(symbol, symbolRevision);
            else
                archive->getSymbols()->remove(symbol);
        }
        archive->addLock(base, user);
    }
};

}  // namespace

Delta* DeltaArchive::checkIn(const String& user, RevisionStorage* storage, const String& revision,
                             const String& symbol, InputStream* text) {
    storage->load(this);
    // The chain is taken before the new revision joins the tree, so it describes the texts as they
    // are still stored.
    const Found found = findWithChain(this, numberOf(this, revision, &DeltaArchive::expandSymbol), revision);
    Delta* base = found.target;
    // Throws unless this user holds the lock, before anything in the tree has changed.
    removeLock(base, user);
    CheckInUndo undo{this, base, user, symbol, false, String()};
    // The old binding is recorded before addSymbol may move the name; undo puts it back, or drops
    // the name if it is new.
    undo.symbolBound = !symbol.isEmpty() && m_symbols->containsKey(symbol);
    if (undo.symbolBound) undo.symbolRevision = m_symbols->get(symbol);

    Delta* delta = m_tree->newDelta(base);
    delta->m_strAuthor = user;
    delta->m_strState = String("Exp");
    try {
        if (!symbol.isEmpty()) addSymbol(delta->toString(), symbol, 1);
    } catch (...) {
        undo.undo(delta);
        throw;
    }
    storage->revisionAdded(delta);
    Held<RevisionText> texts(storage->openRevisionText());
    const bool head = delta == m_tree->getHeadDelta();

    // The new text is needed twice, for the comparison and for storing, and the caller's stream is
    // read just once.
    SmartObject<StreamByteArray> work = newBuffer();
    RcsExpand::copyStream(text, work.get());
    RcsExpand expand(storage->getName(), this, 0);
    // The last argument tells whether the new revision heads the trunk, which decides whose text
    // the script must rebuild: the base's from the new text, or the new revision's from the base.
    // No script means that the texts do not differ.
    InputStreamPtr script =
        expand.getDiff(texts.get(), storage->getWorkName(), base, found.chain.get(), asInput(work.get()), head);
    if (!script) {
        undo.undo(delta);
        throw new ERcsArchive(7);
    }
    if (head) {
        texts->writeText(delta, asInput(work.get()), 0);
        texts->writeText(base, script.get(), 1);
    } else {
        texts->writeText(delta, script.get(), 1);
    }
    script->close();
    return delta;
}

bool DeltaArchive::compareChanged(RevisionStorage* storage, const String& revision, InputStream* work) {
    SmartObject<StreamByteArray> stored = newBuffer();
    get(storage, revision, stored.get());
    RcsExpand expand;
    return expand.compareRevisions(work, asInput(stored.get()), m_strComment, nullptr) != 0;
}

InputStreamPtr DeltaArchive::getDiff(RevisionStorage* storage, const String& revision, InputStream* work,
                                     unsigned char flag) {
    storage->load(this);
    // The text goes straight to DotNo, so symbolic names and a trailing "." are not expanded here,
    // unlike in get.
    const Found found = findWithChain(this, DotNo(revision), revision);
    Held<RevisionText> texts(storage->openRevisionText());
    RcsExpand expand(storage->getName(), this, 0);
    return expand.getDiffInBuffer(texts.get(), storage->getWorkName(), found.target, found.chain.get(), work, flag);
}

bool DeltaArchive::testArchive(RevisionStorage* storage, unsigned char repair) {
    // A repair empties and reloads this archive itself; a plain test loads into a scratch archive
    // and leaves this one untouched.
    SmartObject<DeltaArchive> scratch;
    DeltaArchive* target = this;
    if (repair) {
        removeAll();
    } else {
        scratch = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        target = scratch.get();
    }
    storage->load(target);
    // The trunk is copied: a repair removes revisions while it is walked.
    SmartObject<LinkedListObject> trunk = newList();
    LinkedListObject* deltas = target->getTree()->getDeltas();
    for (__Position* pos = deltas->getFirstEntry(); pos;) trunk->addLast(deltas->getNext(pos));
    Held<RevisionText> texts(storage->openRevisionText());
    bool whole = true;
    for (__Position* pos = trunk->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(trunk->getNext(pos));
        try {
            Held<LineInputStream> stored(texts->getText(delta, static_cast<unsigned char>(0)));
        } catch (ERcs* e) {
            // A plain test passes the first error on, so it returns true or throws; false means
            // that a repair dropped at least one trunk revision.
            if (!repair) throw;
            Throwable::Delete(e);
            removeDelta(delta);
            whole = false;
        }
    }
    return whole;
}

bool DeltaArchive::readFile(const String& path) {
    try {
        // Declared before the storage, so the stream is destroyed after the storage that was
        // opened on it.
        SmartObject<InputStream> in = SmartObject<InputStream>::adopt(static_cast<InputStream*>(new FileInputStream(path)));
        Held<RevisionStorage> storage(openRcsArchiveFile(path, path, in.get(), nullptr));
        storage->load(this);
        return true;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Removal

void DeltaArchive::removeDelta(Delta* delta) {
    // Holds the revision while its branch and the lock table let go of it; it is still used below.
    SmartObject<Delta> keep(delta);
    Branch* branch = delta->getParent();
    if (branch) branch->removeDelta(delta);
    dropEmptyBranch(branch);
    if (m_locks->containsKey(delta)) m_locks->remove(delta);
    delta->m_strLockedBy = String();
    keepDeleted(delta);
    const String number = delta->toString();
    // Several names may stand for one revision, and findSymbol returns one at a time, so the
    // search repeats until none is left.
    for (String name; !(name = findSymbol(number)).isEmpty();) m_symbols->remove(name);
}

bool Branch::removeDeltas(Delta* from, Delta* to) {
    if (!m_deltas) return false;
    __Position* pos = m_deltas->find(from, nullptr);
    // The whole range is checked before anything is removed, so an error leaves the branch
    // unchanged. The walk goes from newer to older, and the end revision is checked as well.
    for (__Position* at = pos; at;) {
        Delta* delta = static_cast<Delta*>(m_deltas->getNext(at));
        if (delta->getBranchCount() > 0) raiseRcsError("can't remove branch point %s", delta->toString().c_str());
        if (delta->isLocked()) raiseRcsError("can't remove locked revision %s", delta->toString().c_str());
        if (delta == to) break;
    }
    // The end revision is kept and only marked as changed: on 1.3, 1.2, 1.1 the range 1.3 to 1.1
    // removes 1.3 and 1.2. If the end is not met, everything from the start on goes.
    while (pos) {
        Delta* delta = static_cast<Delta*>(m_deltas->get(pos));
        delta->setTextChanged(1);
        if (delta == to) break;
        __Position* here = pos;
        // The position moves on before its old entry is removed, as a removed entry cannot be
        // stepped from.
        m_deltas->getNext(pos);
        delta->setParent(nullptr);
        m_deltas->remove(here);
    }
    if (m_deltas->size() == 0) {
        // Read before dropEmptyBranch clears m_parent. The extra reference keeps this object alive
        // once the branch point lets go of it.
        Delta* point = m_parent;
        SmartObject<Branch> keep(this);
        dropEmptyBranch(this);
        if (point) deleteAll();
    }
    return true;
}

namespace {

// Rebuilds the dependent on the way along its chain, keeping the text of
// its new base, then stores it against that base: a full text when the
// base is none.
void rewriteDependent(DeltaArchive* archive, RevisionStorage* storage, RevisionText* texts, const Found& found,
                      Delta* dependent, Delta* newBase) {
    // Removing 1.2 from 1.3, 1.2, 1.1 walks the chain 1.3, 1.2, 1.1, keeps the text of 1.3 and
    // stores 1.1 as a script against it. Removing the head 1.3 leaves no base, so 1.2 is stored in
    // full.
    RcsExpand expand(storage->getName(), archive, 0);
    InputStreamPtr text;
    InputStreamPtr baseText;
    for (__Position* pos = found.chain->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(found.chain->getNext(pos));
        SmartObject<StreamByteArray> out = newBuffer();
        text = expand.getRevision(texts, delta, text.get(), out.get());
        if (delta == newBase) {
            // A separate copy, because the next step reads out to its end and both would share one
            // position.
            SmartObject<StreamByteArray> copy = newBuffer();
            out->reset();
            RcsExpand::copyStream(static_cast<InputStream*>(out.get()), copy.get());
            baseText = InputStreamPtr(asInput(copy.get()));
        }
        text = InputStreamPtr(asInput(out.get()));
    }
    if (!baseText) {
        texts->writeText(dependent, text.get(), 0);
        return;
    }
    baseText->reset();
    InputStreamPtr script = RcsExpand::diffTexts(storage->getWorkName(), baseText.get(), text.get());
    texts->writeText(dependent, script.get(), 1);
}

}  // namespace

// The revision's dependent (the neighbour whose stored text is written
// against it) is stored again against the removed revision's own base.
void DeltaArchive::removeRevision(RevisionStorage* storage, const String& revision) {
    storage->load(this);
    Delta* victim = findDelta(revision);
    if (!victim) throw new ERcsArchive(1, revision);
    if (victim->getBranchCount() > 0) raiseRcsError("can't remove branch point %s", victim->toString().c_str());
    if (victim->isLocked()) raiseRcsError("can't remove locked revision %s", victim->toString().c_str());
    // The head has to stay: an archive keeps at least one revision.
    if (m_tree->getChildDeltaCount() == 1)
        raiseRcsError("can't remove the only revision %s", victim->toString().c_str());
    SmartObject<Delta> keep(victim);
    // The neighbours and the chain are found while the revision is still in the tree. Its own text
    // is part of the chain to the dependent and could not be reached afterwards.
    Delta* dependent = storedDependentOf(victim);
    Delta* newBase = storedBaseOf(victim);
    Found found;
    if (dependent) {
        const DotNo number = dependent->getNumber();
        found = findWithChain(this, number, dependent->toString());
    }
    removeDelta(victim);
    if (dependent) dependent->setTextChanged(1);
    // Without a dependent, as for a side branch's tip or the oldest trunk revision, no text is
    // rewritten and the storage is told of the removed revision itself.
    storage->lockChanged(dependent ? dependent : victim);
    Held<RevisionText> texts(storage->openRevisionText());
    if (dependent) rewriteDependent(this, storage, texts.get(), found, dependent, newBase);
    // Every text is passed over, so the removed one is not copied with the
    // rest of the file.
    while (LineInputStream* next = texts->nextText()) next->Release();
}


void DeltaArchive::collectDeltas(LinkedListObject* list) const { collectBranch(m_tree, list); }

String rcsUserName() {
    // The account of the effective user id comes first, then LOGNAME and USER; empty values are
    // skipped, and the result is empty if nothing is found. getpwuid_r may return 0 without an
    // entry, so the pointer is tested as well.
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return String(found->pw_name);
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* value = std::getenv(variable); value && *value) return String(value);
    return String();
}
