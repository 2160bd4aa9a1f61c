// The revision tree: navigation from a number to its chain of texts, the
// navigation errors, counts and the archive round trip of a whole tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"

namespace RevisionTreeTestLocal {

using rcs::Branch;

namespace {

// Builds one small revision tree afresh for each test and checks how numbers are resolved in it,
// how filters reject a revision, what the counts and parent links say, and whether the whole tree
// survives being archived and read back. SetUp grows the trunk and one side branch through adopt,
// which records each delta in m_made so that TearDown can give back the creating references. The
// chain helper turns a lookup, successful or not, into one string, so a table of numbers can cover
// both outcomes.
class RevisionTreeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerRevisionTreeClasses();
        registerRcsExceptionClasses();
    }

    // Trunk 1.3, 1.2, 1.1; branch 1.2.1 with 1.2.1.2, 1.2.1.1.
    void SetUp() override {
        MainBranch* trunk = m_archive->getTree();
        // Each addHead puts the new delta in front, so adding in rising order leaves 1.3 as the
        // head and 1.2 at index 1, where the next line looks for it.
        for (const char* number : {"1.1", "1.2", "1.3"}) trunk->addHead(adopt(number));
        Delta* point = static_cast<Delta*>(trunk->getDeltas()->findIndex(1) ? trunk->getDeltas()->get(trunk->getDeltas()->findIndex(1)) : nullptr);
        ASSERT_STREQ(point->toString().c_str(), "1.2");
        Branch* branch = new Branch();
        branch->addHead(adopt("1.2.1.1"));
        branch->addHead(adopt("1.2.1.2"));
        point->addBranch(branch);
        // The tree keeps the branch alive from here on; this only gives up the reference that came
        // with new.
        branch->Release();
    }

    // The pointer returned is borrowed: the creating reference stays in m_made until TearDown, so
    // callers must not release it.
    Delta* adopt(const char* number) {
        Delta* delta = MainBranch::newDelta(String(number));
        m_made.push_back(delta);
        return delta;
    }
    void TearDown() override {
        for (Delta* delta : m_made) delta->Release();
    }

    // The chain of `number` as text, or the message of the error raised.
    std::string chain(const char* number) {
        SmartObject<LinkedListObject> list(new LinkedListObject());
        // This constructor takes a reference of its own, unlike SmartObject::adopt, so the one
        // from new has to be dropped here or the list would leak.
        list->Release();
        DotNo wanted{String(number)};
        try {
            Delta* found = m_archive->getTree()->getRevisionList(&wanted, list.get());
            std::string text = found ? std::string(found->toString().c_str()) + ":" : "null:";
            // getNext returns the entry at pos and moves pos on, which is why the loop header has
            // no step.
            for (__Position* pos = list->getFirstEntry(); pos;) text += " " + std::string(list->getNext(pos)->toString().c_str());
            return text;
        } catch (ERcs* e) {
            // The text is copied out first because Delete ends the life of the exception that owns
            // it.
            std::string message(e->getMessage().c_str());
            Throwable::Delete(e);
            return message;
        }
    }

    SmartObject<DeltaArchive> m_archive{SmartObject<DeltaArchive>::adopt(new DeltaArchive())};
    std::vector<Delta*> m_made;
};

TEST_F(RevisionTreeTest, ANewArchiveFindsNothing) {
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    EXPECT_EQ(archive->m_nStrictLocks, 1);
    EXPECT_EQ(archive->m_nExpand, 0);
    EXPECT_EQ(archive->getTree()->getDeltaCount(), 0);
    DotNo number{String("1.1")};
    EXPECT_EQ(archive->getTree()->findDelta(&number), nullptr);
    EXPECT_STREQ(archive->toString().c_str(), "Delta Archive");
    EXPECT_STREQ(archive->getTree()->toString().c_str(), "Main Branch");
}

TEST_F(RevisionTreeTest, NumbersGiveTheirChains) {
    const struct { const char* number; const char* expected; } cases[] = {
        {"", "1.3: 1.3"},
        {"1.3", "1.3: 1.3"},
        {"1.2", "1.2: 1.3 1.2"},
        {"1.1", "1.1: 1.3 1.2 1.1"},
        {"1.2.1.1", "1.2.1.1: 1.3 1.2 1.2.1.1"},
        {"1.2.1.2", "1.2.1.2: 1.3 1.2 1.2.1.1 1.2.1.2"},
        {"1.5", "revision number 1.5 too low"},
        {"1.0", "revision number 1.0 too low"},
        {"1.2.2.1", "branch number 1.2.2 too high"},
        {"1.3.1.1", "no side branches present for 1.3"},
        {"1.2.0.1", "revision 1.2.0 absent"},
        {"1.2.1.3", "revision number 1.2.1.3 too low"},
    };
    for (const auto& c : cases) EXPECT_EQ(chain(c.number), c.expected) << c.number;
}

TEST_F(RevisionTreeTest, DatesAuthorsAndStatesAreChecked) {
    Delta* head = m_archive->getTree()->getHeadDelta();
    head->setDate(SmartObject<Date>::adopt(new Date(int64_t(2000000000000))).get());
    head->m_strAuthor = String("ann");
    head->m_strState = String();
    SmartObject<LinkedListObject> list = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    DotNo number{String("1.3")};
    Date before(int64_t(1000000000000));
    // A null date or an empty author or state switches that check off, so each call below
    // exercises one condition. Only ERcsMisc becomes text; another exception type would fail the
    // test.
    auto message = [&](const Date* date, const char* author, const char* state) {
        try {
            m_archive->getTree()->genRevList(&number, date, String(author), String(state), list.get());
            return std::string("found");
        } catch (ERcsMisc* e) {
            std::string text(e->getMessage().c_str());
            Throwable::Delete(e);
            return text;
        }
    };
    // The head's date lies after the limit. The expected text uses getDateString, so the test does
    // not depend on how dates are formatted.
    EXPECT_EQ(message(&before, "", ""), "Revision 1.3 has date " + std::string(head->getDateString().c_str()) + ".");
    EXPECT_EQ(message(nullptr, "bob", ""), "Revision 1.3 has author ann.");
    EXPECT_EQ(message(nullptr, "", "Rel"), "Revision 1.3 has state <empty>.");
    EXPECT_EQ(message(nullptr, "ann", ""), "found");

    Branch* trunk = m_archive->getTree();
    // A null position starts the search from the beginning, and the result is a position in the
    // trunk's own delta list.
    __Position* pos = trunk->findChildDelta(nullptr, String("ann"), String());
    ASSERT_TRUE(pos);
    EXPECT_EQ(trunk->getDeltas()->get(pos), head);
}

TEST_F(RevisionTreeTest, CountsAndParents) {
    MainBranch* trunk = m_archive->getTree();
    // Three trunk revisions plus the two on the side branch; the count descends into branches.
    EXPECT_EQ(trunk->getChildDeltaCount(), 5);
    Delta* point = static_cast<Delta*>(trunk->getDeltas()->get(trunk->getDeltas()->findIndex(1)));
    EXPECT_EQ(point->getBranchCount(), 1);
    EXPECT_EQ(point->getChildDeltaCount(), 2);
    Branch* branch = static_cast<Branch*>(point->getBranches()->getFirst());
    // A branch prints as the number of the revision it springs from, not as 1.2.1.
    EXPECT_STREQ(branch->toString().c_str(), "1.2");
    EXPECT_STREQ(branch->getHeadDelta()->toString().c_str(), "1.2.1.2");
    EXPECT_STREQ(branch->getTailDelta()->toString().c_str(), "1.2.1.1");
    EXPECT_EQ(branch->getHeadDelta()->getParentDelta(), point);
    EXPECT_EQ(branch->getHeadDelta()->getMainBranch(), trunk);
    EXPECT_EQ(trunk->getArchive(), m_archive.get());
    // Starting from 0 shows that the failing call itself writes -1 to both counts.
    int inserted = 0, deleted = 0;
    EXPECT_FALSE(point->getTextMetrics(inserted, deleted));
    EXPECT_EQ(inserted, -1);
    EXPECT_EQ(deleted, -1);
    EXPECT_STREQ(point->m_strState.c_str(), "Exp");
    EXPECT_EQ(point->getDate()->getTime() % 1000, 0);
}

TEST_F(RevisionTreeTest, ArchivedTreeReadsBackWithLocksAndSymbols) {
    Delta* head = m_archive->getTree()->getHeadDelta();
    // Locks are keyed by the delta object, symbols by name with the revision number as text.
    m_archive->getLocks()->put(head, String("ann"));
    m_archive->getSymbols()->put(String("rel"), String("1.2"));
    m_archive->m_strDescription = String("text @ with $ signs");
    m_archive->m_nExpand = 1;
    head->m_strLog = String("first\nsecond");
    const std::string bytes = archiveBytes(m_archive.get(), "tree");
    InputStreamPtr in = archiveInput(bytes);
    Archive ar(in.get(), String("tree"), 1);
    SmartObject<DeltaArchive> back = SmartObject<DeltaArchive>::adopt(
        static_cast<DeltaArchive*>(ar.readObject(&DeltaArchive::s_class)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getTree()->getArchive(), back.get());
    EXPECT_EQ(back->m_nExpand, 1);
    EXPECT_STREQ(back->m_strDescription.c_str(), "text @ with $ signs");
    EXPECT_STREQ(back->getSymbols()->get(String("rel")).c_str(), "1.2");
    ASSERT_EQ(back->getLocks()->size(), 1);
    // Copies the owners from the lock table into the deltas' m_strLockedBy, so it must run before
    // that field is checked.
    back->updateLockedBy();
    Delta* backHead = back->getTree()->getHeadDelta();
    EXPECT_STREQ(backHead->m_strLockedBy.c_str(), "ann");
    EXPECT_STREQ(backHead->m_strLog.c_str(), "first\nsecond");
    EXPECT_EQ(backHead->getDate()->getTime(), head->getDate()->getTime());
    // Parent links must lead to the tree just read, not to the original one.
    EXPECT_EQ(backHead->getParent(), back->getTree());
    SmartObject<LinkedListObject> list = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    DotNo number{String("1.2.1.2")};
    Delta* found = back->getTree()->getRevisionList(&number, list.get());
    ASSERT_TRUE(found);
    EXPECT_EQ(list->size(), 4);
    EXPECT_STREQ(found->getParentDelta()->toString().c_str(), "1.2");
    // Revisions and locks go, but the description stays.
    back->removeAll();
    EXPECT_EQ(back->getTree()->getDeltaCount(), 0);
    EXPECT_FALSE(back->hasLocks());
    EXPECT_STREQ(back->m_strDescription.c_str(), "text @ with $ signs");
}

}  // namespace

}  // namespace RevisionTreeTestLocal
