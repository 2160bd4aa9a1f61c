// The project log: the text forms of its entries, the order in which its
// listeners hear of changes, and entry trees that archive like data objects.
#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "HeapFiller.h"
#include "TempDir.h"
#include "lang/OutOfMemory.h"
#include "larkwin/EventQueue.h"

namespace LogItemsTestLocal {

namespace {

class LogItemsTest : public ::testing::Test {
protected:
    void SetUp() override { registerLogClasses(); }
};

TEST_F(LogItemsTest, TimedLinesShowTheirDurationOrWhyNot) {
    struct Case {
        int64_t start;
        int64_t end;
        const char* expected;
    };
    const Case cases[] = {
        {1700000000000, 1700000000340, "parse Main.java (340 ms)"},
        {1700000000000, 1700000000000, "parse Main.java (0 ms)"},
        {1700000000000, 0, "parse Main.java (Not finished)"},
        {0, 0, "parse Main.java (Not Started)"},
        {0, 1700000000340, "parse Main.java (Not Started)"},
        // A long run still reads as one 32-bit number of milliseconds.
        {1000, 1000 + 86400000LL * 20, "parse Main.java (1728000000 ms)"},
    };
    for (const Case& c : cases) {
        SmartObject<TimeLogItem> item = makeObject<TimeLogItem>(String("parse Main.java"));
        item->setTimes(c.start, c.end);
        EXPECT_STREQ(item->toString().c_str(), c.expected) << c.start << " " << c.end;
    }
}

TEST_F(LogItemsTest, StartAndStopUseTheClock) {
    SmartObject<TimeLogItem> item = makeObject<TimeLogItem>(String("build"));
    EXPECT_STREQ(item->toString().c_str(), "build (Not Started)");
    item->start();
    EXPECT_GT(item->getStart(), 1600000000000LL);
    EXPECT_STREQ(item->toString().c_str(), "build (Not finished)");
    item->stop();
    EXPECT_GE(item->getEnd(), item->getStart());
    EXPECT_LT(item->getEnd() - item->getStart(), 5000);
}

TEST_F(LogItemsTest, FileLocationsShowTheColumnOnlyWhenThereIsOne) {
    struct Case {
        int line;
        int col;
        const char* expected;
    };
    const Case cases[] = {
        {12, 5, "c:\\work\\notes.txt(12, 5):missing ';'"},
        {12, -1, "c:\\work\\notes.txt(12):missing ';'"},
        {12, 0, "c:\\work\\notes.txt(12, 0):missing ';'"},
        {-3, 7, "c:\\work\\notes.txt(-3, 7):missing ';'"},
    };
    for (const Case& c : cases) {
        SmartObject<FileLocationLogItem> item =
            makeObject<FileLocationLogItem>(String("c:\\work\\notes.txt"), c.line, c.col, String("missing ';'"));
        EXPECT_STREQ(item->toString().c_str(), c.expected);
    }
}

TEST_F(LogItemsTest, ListenersHearEveryChangeInTheOrderTheyCameIn) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    RecordingLogViewer first("1:"), second("2:");
    log->addLogViewer(&first);
    log->addLogViewer(&second);

    LogContext top(log);
    LogItem* group = top.addText(String("group"));
    LogContext nested(top, nullptr);
    nested.setChild(top, makeObject<LogItem>(String("run")));
    nested.addText(String("a"));
    nested.addText(String("b"));
    LogContext(log, makeObject<LogItem>(String("next")));

    std::vector<std::string> expected = {
        "added - / group", "added - / run", "added run / a", "changed run", "added run / b", "added - / next",
    };
    std::vector<std::string> heard = first.take();
    std::vector<std::string> heardSecond = second.take();
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i], "1:" + expected[i]);
        EXPECT_EQ(heardSecond[i], "2:" + expected[i]);
    }
    EXPECT_EQ(logLines(log), (std::vector<std::string>{"group", "run", "next"}));
    EXPECT_EQ(group->getChildCount(), 0);
    EXPECT_EQ(log->getItem(1)->getChildCount(), 2);
    log->removeLogViewer(&first);
    log->removeLogViewer(&second);
}

TEST_F(LogItemsTest, RemovalsTouchOnlyTheTopLevel) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    RecordingLogViewer viewer;
    LogContext top(log);
    top.removeLast();  // an empty log: nothing happens
    LogItem* first = top.addText(String("first"));
    LogContext inner(top, makeObject<LogItem>(String("second")));
    SmartObject<LogItem> child(inner.addText(String("child")));
    log->addLogViewer(&viewer);

    log->removeItem(child);  // not a top-level entry
    EXPECT_EQ(log->getItem(1)->getChildCount(), 1);
    log->removeItem(first);
    EXPECT_EQ(viewer.take(), (std::vector<std::string>{"removed first"}));
    inner.removeLast();  // the child, silently
    EXPECT_EQ(log->getItem(0)->getChildCount(), 0);
    top.removeLast();
    top.removeLast();
    EXPECT_EQ(log->getCount(), 0);
    EXPECT_TRUE(viewer.take().empty());
    log->removeLogViewer(&viewer);
    log->removeLogViewer(&viewer);  // a second removal finds nothing
}

// A log with an entry limit keeps the latest entries, with what is nested
// under them; the listeners hear of the entries it drops. A run still
// writing under a dropped entry writes on into it.
TEST_F(LogItemsTest, ALimitedLogKeepsItsLatestEntries) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    log->setEntryLimit(8);
    RecordingLogViewer viewer;
    log->addLogViewer(&viewer);
    LogContext top(log);
    LogContext oldest(top, makeObject<LogItem>(String("line 0")));
    for (int i = 1; i < 100; ++i) top.addText(String(("line " + std::to_string(i)).c_str()));
    std::vector<std::string> lines = logLines(log);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_LE(lines.size(), 10u);
    EXPECT_EQ(lines.back(), "line 99");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "line " + std::to_string(100 - lines.size() + i));
    int removed = 0;
    for (const std::string& heard : viewer.take()) removed += heard.rfind("removed ", 0) == 0;
    EXPECT_EQ(removed, 100 - static_cast<int>(lines.size()));
    oldest.addText(String("still heard"));
    ASSERT_EQ(oldest.getParent()->getChildCount(), 1) << "the position holds the entry it writes under";
    EXPECT_STREQ(oldest.getParent()->getChild(0)->getText().c_str(), "still heard");
    EXPECT_STREQ(oldest.getParent()->getText().c_str(), "line 0");
    log->removeLogViewer(&viewer);
}

// A log position holds its log: it outlives whoever made the log.
TEST_F(LogItemsTest, APositionKeepsItsLogAlive) {
    LogContext kept;
    {
        SmartObject<ProjectLog> log = makeObject<ProjectLog>();
        LogContext group(log, makeObject<TimeLogItem>(String("search")));
        kept = group;
    }
    kept.addText(String("hit"));
    ASSERT_EQ(kept.getLog()->getCount(), 1);
    EXPECT_STREQ(kept.getLog()->getItem(0)->getChild(0)->toString().c_str(), "hit");
    LogContext none;
    EXPECT_EQ(none.addText(String("nowhere")), nullptr);
}

TEST_F(LogItemsTest, AnEntryTreeArchivesAndReadsBackEqual) {
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    SmartObject<TimeLogItem> run = makeObject<TimeLogItem>(String("find main"));
    run->setTimes(1700000000000, 1700000000125);
    LogContext group(log, run);
    group.add(makeObject<FileLocationLogItem>(String("/src/a.c"), 3, 9, String("int main()")));
    group.add(makeObject<FileLocationLogItem>(String("/src/b.c"), 40, -1, String("main();")));
    group.addText(String("2 hits"));

    TempDir dir;
    std::string path = dir / "run.log";
    ASSERT_TRUE(DataObject::saveObject(run, String(path.c_str())));
    SmartObject<Object> loaded = DataObject::loadObject(&LogItem::s_class, String(path.c_str()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getClass(), &TimeLogItem::s_class);
    LogItem* copy = static_cast<LogItem*>(loaded.get());
    EXPECT_STREQ(copy->toString().c_str(), "find main (125 ms)");
    ASSERT_EQ(copy->getChildCount(), 3);
    EXPECT_STREQ(copy->getChild(0)->toString().c_str(), "/src/a.c(3, 9):int main()");
    EXPECT_STREQ(copy->getChild(1)->toString().c_str(), "/src/b.c(40):main();");
    EXPECT_STREQ(copy->getChild(2)->toString().c_str(), "2 hits");
}

// Calls wait for the UI thread's queue; once the window detaches its relay,
// calls still waiting reach nobody.
TEST_F(LogItemsTest, AWindowsListenerHearsOnTheUiThreadUntilItDetaches) {
    EventQueue::discardPending();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    RecordingLogViewer window;
    SmartObject<UiThreadLogViewer> relay = makeObject<UiThreadLogViewer>(&window);
    log->addLogViewer(relay);
    LogContext group(log, makeObject<LogItem>(String("run")));
    group.addText(String("line"));
    EXPECT_TRUE(window.take().empty());
    EXPECT_EQ(EventQueue::runPending(), 1) << "the calls come in one slice";
    EXPECT_EQ(window.take(), (std::vector<std::string>{"added - / run", "added run / line", "changed run"}));
    log->removeItem(log->getItem(0));
    relay->detach();
    log->removeLogViewer(relay);
    EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_TRUE(window.take().empty());
}

}  // namespace

namespace {

// A relay hands the window its calls in slices of kCallsPerSlice, in the
// order they were made, one posted action a slice: the window's own events
// run between two slices. After each slice the window is told once (it
// scrolls then, not for every row).
TEST_F(LogItemsTest, ARelayHandsTheWindowItsCallsInOrderedSlices) {
    EventQueue::discardPending();
    constexpr size_t kSlice = UiThreadLogViewer::kCallsPerSlice;
    const int lines = static_cast<int>(2 * kSlice + 5);
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    RecordingLogViewer window;
    SmartObject<UiThreadLogViewer> relay = makeObject<UiThreadLogViewer>(&window);
    std::vector<size_t> sliceEnds;
    std::vector<std::string> seen;
    relay->setSliceEnd([&] {
        std::vector<std::string> slice = window.take();
        sliceEnds.push_back(slice.size());
        seen.insert(seen.end(), slice.begin(), slice.end());
    });
    log->addLogViewer(relay);
    for (int i = 0; i < lines; ++i) log->addText(String::valueOf(i));
    EXPECT_EQ(relay->getQueuedCount(), static_cast<size_t>(lines));
    EXPECT_LE(kSlice, 500u) << "a slice is a small part of a big search's rows";
    for (int slice = 0; slice < 3; ++slice) EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_EQ(sliceEnds, (std::vector<size_t>{kSlice, kSlice, 5}));
    EXPECT_EQ(EventQueue::runPending(), 0);
    EXPECT_EQ(sliceEnds.size(), 3u) << "no slice, no call";
    ASSERT_EQ(seen.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) ASSERT_EQ(seen[i], "added - / " + std::to_string(i));
    log->removeLogViewer(relay);
    relay->detach();
}

// A relay that finds no room for its slice's action stays able to post:
// what it could not post waits, and the next call once the heap has room
// posts one slice that brings everything, in order. The same holds when the
// room runs out while a slice is delivered: that slice still arrives.
TEST_F(LogItemsTest, ARelayThatFindsTheHeapFullPostsAgainOnceThereIsRoom) {
    EventQueue::discardPending();
    constexpr size_t kSlice = UiThreadLogViewer::kCallsPerSlice;
    RecordingLogViewer window;
    SmartObject<UiThreadLogViewer> relay = makeObject<UiThreadLogViewer>(&window);
    std::vector<SmartObject<LogItem>> items;
    for (size_t i = 0; i < kSlice + 3; ++i) items.push_back(makeObject<LogItem>(String::valueOf(static_cast<int>(i))));
    auto add = [&](size_t i) { relay->itemAdded(nullptr, items[i].get()); };
    auto added = [](size_t from, size_t to) {
        std::vector<std::string> lines;
        for (size_t i = from; i < to; ++i) lines.push_back("added - / " + std::to_string(i));
        return lines;
    };

    {
        HeapFiller filler;
        filler.fillAll();
        EXPECT_TRUE(ranOutOfMemory([&] { add(0); })) << "no room for the slice's action";
    }
    EXPECT_EQ(EventQueue::getPendingCount(), 0);
    EXPECT_EQ(relay->getQueuedCount(), 1u);
    add(1);
    EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_EQ(window.take(), added(0, 2));

    // A slice and more behind it: the heap is full when the slice runs.
    for (size_t i = 2; i < kSlice + 3; ++i) add(i);
    {
        HeapFiller filler;
        filler.fillAll();
        EXPECT_EQ(EventQueue::runPending(), 1);
    }
    EXPECT_EQ(window.take(), added(2, kSlice + 2)) << "the slice that ran is delivered";
    EXPECT_EQ(EventQueue::getPendingCount(), 0);
    EXPECT_EQ(relay->getQueuedCount(), 1u);
    SmartObject<LogItem> last = makeObject<LogItem>(String("last"));
    relay->itemAdded(nullptr, last.get());
    EXPECT_EQ(EventQueue::runPending(), 1);
    std::vector<std::string> rest = added(kSlice + 2, kSlice + 3);
    rest.push_back("added - / last");
    EXPECT_EQ(window.take(), rest);
    relay->detach();
}

}  // namespace

}  // namespace LogItemsTestLocal
