// The in-memory revision tree of one archive. A DeltaArchive owns its trunk
// (MainBranch); every branch lists its revisions (Delta) newest first, so
// the first element is the tip and the last the oldest; every revision
// lists the side branches that start at it in ascending branch order.
// Parents are weak back-pointers: Delta::m_parent is the branch listing the
// revision, Branch::m_parent the revision listing the branch, and
// MainBranch::m_obParent the archive.
#pragma once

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
using rcs::Branch;
class MainBranch;

class Delta : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Delta)
    friend class Branch;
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
    Branch* getParent() const { return m_parent; }
    void setParent(Branch* parent) { m_parent = parent; }
    LinkedListObject* getBranches() const { return m_branches; }

    // The branch point of this revision's branch; null on the trunk.
    Delta* getParentDelta() const;
    // The branch without branch point that this revision descends from.
    Branch* getMainBranch() const;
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
    Branch* findBranch(const DotNo* number, int* result) const;
    // Appends a side branch (created on first use of the list).
    void addBranch(Branch* branch);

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
    Branch* m_parent = nullptr;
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
    void removeAll();
    Delta* initHead(const DotNo* number);
    Branch* getBranch(Delta* point, const DotNo* number) const;

    LinkedListObject* m_deltas = nullptr;
    Delta* m_parent = nullptr;
};

class DeltaArchive;

class MainBranch : public Branch {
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
    // Copies each lock entry's user into its revision's m_strLockedBy.
    void updateLockedBy();
    // Empties everything but the description.
    void removeAll();
    // Moves a revision out of the tree into the deleted list.
    void keepDeleted(Delta* delta);

    String m_strDefaultBranch;
    String m_strComment;
    String m_strDescription;
    String m_strIgnored;
    int32_t m_nExpand = 0;
    int32_t m_nStrictLocks = 1;

protected:
    void deleteDeletedDeltas();

private:
    LinkedListString* m_lstAccess = nullptr;
    HashTableStringString* m_symbols = nullptr;
    HashTableMapString* m_locks = nullptr;
    MainBranch* m_tree = nullptr;
    LinkedListObject* m_deletedDeltas = nullptr;
    Object* m_parent = nullptr;
};

// Enters the four tree classes with their field tables.
void registerRevisionTreeClasses();
