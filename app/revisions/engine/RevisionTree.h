// The in-memory revision tree of one archive. A DeltaArchive owns its trunk
// (MainBranch); every branch lists its revisions (Delta) newest first, so
// the first element is the tip and the last the oldest; every revision
// lists the side branches that start at it in ascending branch order.
// Parents are weak back-pointers: Delta::m_parent is the branch listing the
// revision, Branch::m_parent the revision listing the branch, and
// MainBranch::m_obParent the archive.
#pragma once

#include "io/Stream.h"
#include "reflect/DataObject.h"
#include "revisions/engine/DotNo.h"
#include "util/Date.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"

// The engine's branch lives in a namespace of its own: the bytecode model
// has a class of the same name, and both are linked into the program.
namespace rcs {
class Branch;
}
class MainBranch;
class RevisionStorage;

class Delta : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Delta)
    friend class rcs::Branch;
public:
    Delta();
    explicit Delta(const String& number);
    ~Delta() override;

    String toString() const override { return m_number.toString(); }
    void serialize(Archive& ar) override;

    const DotNo& getNumber() const { return m_number; }
    DotNo* getDotNo() { return &m_number; }
    Date* getDate() const { return m_date; }
    // Takes a reference to the date.
    void setDate(Date* date);
    rcs::Branch* getParent() const { return m_parent; }
    void setParent(rcs::Branch* parent) { m_parent = parent; }
    LinkedListObject* getBranches() const { return m_branches; }

    // The branch point of this revision's branch; null on the trunk.
    Delta* getParentDelta() const;
    // The branch without branch point that this revision descends from.
    rcs::Branch* getMainBranch() const;
    bool isLocked() const { return !m_strLockedBy.isEmpty(); }
    int getBranchCount() const { return m_branches ? m_branches->size() : 0; }
    // Revisions in all side branches below this one, recursively.
    int getChildDeltaCount() const;
    String getDateString() const;
    // True only when both counts are above 0.
    bool getTextMetrics(int& inserted, int& deleted) const;
    void setTextMetrics(int inserted, int deleted) {
        m_nInsertedLines = inserted;
        m_nDeletedLines = deleted;
    }
    unsigned char isTextChanged() const { return m_bTextChanged; }
    void setTextChanged(unsigned char changed) { m_bTextChanged = changed; }

    // The first side branch whose tip `number` does not exceed over this
    // revision's field count + 1; null unless that comparison is 0.
    rcs::Branch* findBranch(const DotNo* number, int* result) const;
    // Appends a side branch (created on first use of the list).
    void addBranch(rcs::Branch* branch);
    // Starts the next side branch here, holding its first revision: after
    // a last branch 1.2.3 that is 1.2.4.1, without branches 1.2.1.1.
    rcs::Branch* newBranch();

    String m_strAuthor;
    String m_strLockedBy;
    String m_strState;
    String m_strLog;
    String m_strIgnored;

protected:
    void init();

private:
    // Raises the first of date, author and state that the revision fails.
    bool checkData(const Date* date, const String& author, const String& state) const;

    DotNo m_number;
    Date* m_date = nullptr;
    LinkedListObject* m_branches = nullptr;
    rcs::Branch* m_parent = nullptr;
    int32_t m_nInsertedLines = -1;
    int32_t m_nDeletedLines = -1;
    uint8_t m_bTextChanged = 0;
};

class rcs::Branch : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Branch)
public:
    Branch();
    explicit Branch(Delta* delta);
    explicit Branch(const DotNo* number);
    ~Branch() override;

    String toString() const override;
    void serialize(Archive& ar) override;

    Delta* getParent() const { return m_parent; }
    void setParent(Delta* parent) { m_parent = parent; }
    LinkedListObject* getDeltas() const { return m_deltas; }
    int getDeltaCount() const { return m_deltas ? m_deltas->size() : 0; }
    // The tip (newest) and the oldest revision; null on an empty branch.
    Delta* getHeadDelta() const;
    Delta* getTailDelta() const;
    int getChildDeltaCount() const;
    void deleteAll();
    // Takes the revision out, clears its parent and marks its text changed.
    void removeDelta(Delta* delta);
    // Adds a revision as the new tip and makes this branch its parent.
    void addHead(Delta* delta);
    SmartObject<LinkedListObject> getAllDeltas() const;
    // A new revision as the tip: numbered `number`, or with an empty one
    // the tip's number incremented (1.4 gives 1.5).
    Delta* initHead(const DotNo* number);

    // The target revision of `number`, appending to `list` the revisions
    // whose texts rebuild it (head first down the trunk, then oldest first
    // out along each side branch). Null on an empty branch; navigation
    // errors are raised as ERcsMisc.
    Delta* genRevList(const DotNo* number, const Date* date, const String& author, const String& state,
                      LinkedListObject* list);
    // The position of the first revision from the tip that `number` is not
    // below over this branch's field count; the comparison in `result`.
    __Position* findChildDelta(const DotNo* number, int* result) const;
    // The oldest revision that passes every given criterion.
    __Position* findChildDelta(const Date* date, const String& author, const String& state) const;
    // Appends revisions from the tip (or the oldest) up to the one at pos.
    void getUpTo(__Position* pos, LinkedListObject* list, bool fromTip) const;

protected:
    friend class DeltaArchive;
    void removeAll();
    // Removes the revisions from `from` towards older ones up to `to`,
    // which stays, marked for its text to be rewritten.
    bool removeDeltas(Delta* from, Delta* to);
    Branch* getBranch(Delta* point, const DotNo* number) const;
    // genRevList for a number that names this branch itself.
    Delta* genBranchTip(const DotNo* number, const Date* date, const String& author, const String& state,
                        LinkedListObject* list);

    LinkedListObject* m_deltas = nullptr;
    Delta* m_parent = nullptr;
};

class DeltaArchive;

class MainBranch : public rcs::Branch {
    LARK_DECLARE_DATA_OBJECT(MainBranch)
public:
    MainBranch() {}
    String toString() const override { return String("Main Branch"); }
    void serialize(Archive& ar) override;

    Object* getObParent() const { return m_obParent; }
    void setParent(Object* parent) { m_obParent = parent; }
    DeltaArchive* getArchive() const;

    Delta* getRevisionList(const DotNo* number, LinkedListObject* list);
    Delta* findDelta(const DotNo* number);
    String branchTip(const DotNo* number);
    // A new, unattached revision with that number (one reference).
    static Delta* newDelta(const String& number);
    // The revision a check-in on `base` makes: the next on the trunk or on
    // base's branch when base is a tip, else the first of a new branch.
    Delta* newDelta(Delta* base);

private:
    Object* m_obParent = nullptr;
};

class DeltaArchive : public DataObject {
    LARK_DECLARE_DATA_OBJECT(DeltaArchive)
public:
    DeltaArchive();
    ~DeltaArchive() override;

    String toString() const override { return String("Delta Archive"); }
    void serialize(Archive& ar) override;

    MainBranch* getTree() const { return m_tree; }
    Object* getParent() const { return m_parent; }
    void setParent(Object* parent) { m_parent = parent; }
    HashTableStringString* getSymbols() const { return m_symbols; }
    HashTableMapString* getLocks() const { return m_locks; }
    LinkedListString* getAccessList() const { return m_lstAccess; }
    void setAccessList(LinkedListString* list);

    bool hasLocks() const { return !m_locks->isEmpty(); }
    // Checks a tree read from outside: every list holds objects of the
    // class its place expects, each once, numbered as its place demands,
    // with back-pointers right; raises ERcsArchive otherwise. Reading an
    // archive checks it before anything walks it.
    void checkGraph() const;
    // Copies each lock entry's user into its revision's m_strLockedBy.
    void updateLockedBy();
    // Empties everything but the description.
    void removeAll();
    // Moves a revision out of the tree into the deleted list.
    void keepDeleted(Delta* delta);

    // Numbering: the first revision of a trunk ("2" gives 2.1, empty the
    // default branch or 1.1).
    Delta* initHead(const DotNo* number);

    // Locks: addLock 1 taken, 0 already held by user; isLocked 0 free, 1
    // held by user, -1 by another; findLock 1 and the revision when user
    // holds exactly one, 0 for none.
    int addLock(Delta* delta, const String& user);
    int isLocked(Delta* delta, const String& user) const;
    void removeLock(Delta* delta, const String& user);
    int findLock(Delta** found, const String& user) const;

    // Symbolic names: addSymbol 1 bound, 0 already bound to that revision.
    int addSymbol(const String& revision, const String& name, unsigned char replace);
    // The first name bound to the revision text, or empty.
    String findSymbol(const String& revision) const;
    // The revision a text names (symbols expanded); empty: the trunk head.
    Delta* findDelta(const String& revision);
    // The tip of the default branch, else the trunk head's number.
    String tipRev();
    // True when the user may change the archive: no list, "root", or
    // listed.
    bool checkAccessList(const String& user, unsigned char skip) const;

    // Operations over an opened archive file; each returns the revision it
    // worked on. The caller commits or discards the storage afterwards.
    Delta* get(RevisionStorage* storage, const String& revision, OutputStream* out);
    Delta* checkOut(const String& user, RevisionStorage* storage, const String& revision, OutputStream* out);
    Delta* undoCheckOut(const String& user, RevisionStorage* storage, const String& revision);
    Delta* initNew(const String& user, RevisionStorage* storage, const String& revision, const String& symbol,
                   InputStream* text);
    // An unchanged text raises ERcsArchive 7 before any text is written and
    // leaves the tree as it was.
    Delta* checkIn(const String& user, RevisionStorage* storage, const String& revision, const String& symbol,
                   InputStream* text);
    bool compareChanged(RevisionStorage* storage, const String& revision, InputStream* work);
    InputStreamPtr getDiff(RevisionStorage* storage, const String& revision, InputStream* work, unsigned char flag);
    bool testArchive(RevisionStorage* storage, unsigned char repair);
    bool readFile(const String& path);

    // Takes a revision out of the tree (its lock and names go with it).
    void removeDelta(Delta* delta);
    // Removes a revision from the archive file: every stored text that
    // depended on it is rewritten first, so each remaining revision still
    // rebuilds to its own text. Branch points and locked revisions are
    // refused.
    void removeRevision(RevisionStorage* storage, const String& revision);

    // Every revision of the tree in the order the ",v" form lists them:
    // a revision, the older ones on its branch, then its side branches.
    void collectDeltas(LinkedListObject* list) const;

    String m_strDefaultBranch;
    String m_strComment;
    String m_strDescription;
    String m_strIgnored;
    int32_t m_nExpand = 0;
    int32_t m_nStrictLocks = 1;

protected:
    void deleteDeletedDeltas();
    // A revision text with symbolic fields as a number; raises ERcsArchive
    // 1 for one that names nothing.
    bool expandSymbol(const String& text, DotNo& number);

private:
    LinkedListString* m_lstAccess = nullptr;
    HashTableStringString* m_symbols = nullptr;
    HashTableMapString* m_locks = nullptr;
    MainBranch* m_tree = nullptr;
    LinkedListObject* m_deletedDeltas = nullptr;
    Object* m_parent = nullptr;
};

// A revision number as text: fields of digits separated by single
// periods, an even count of them.
bool isRevisionNumber(const String& text);

// The name check-ins and locks are made under: the effective user's login
// name, else $LOGNAME, else $USER; empty when none is known.
String rcsUserName();

// Enters the four tree classes with their field tables.
void registerRevisionTreeClasses();
