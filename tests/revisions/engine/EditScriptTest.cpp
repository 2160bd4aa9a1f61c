// Edit scripts: parsing and applying commands, their errors, and every
// script that GNU diff makes for a table of real text pairs rebuilding the
// new text from the old byte for byte; the diff runner's temporary files
// and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MemoryRevisionText.h"
#include "ParamName.h"
#include "TempDir.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace EditScriptTestLocal {

namespace {

// Result of one script run. After an ERcsEdit only error is filled, because the counts and the
// text are copied once apply has returned.
struct Applied {
    std::string text;
    int inserted = 0;
    int deleted = 0;
    std::string error;
};

// Runs a script over an old text held in memory. The two stream pointers stay alive for the whole
// function, since the line readers work on the raw streams behind them.
Applied applyScript(const std::string& script, const std::string& old) {
    Applied result;
    InputStreamPtr scriptIn = MemoryRevisionText::streamOf(script);
    InputStreamPtr oldIn = MemoryRevisionText::streamOf(old);
    StreamLineReader* scriptLines = new StreamLineReader(scriptIn.get());
    StreamLineReader* oldLines = new StreamLineReader(oldIn.get());
    StreamLineWriter* writer = new StreamLineWriter();
    try {
        // The applier lives inside the try block, so it is gone before the readers and the writer
        // are released below.
        EditScriptApplier applier(scriptLines);
        applier.apply(oldLines, writer);
        result.inserted = applier.getInsertedLines();
        result.deleted = applier.getDeletedLines();
        result.text = MemoryRevisionText::bytesOf(writer->getInputStream().get());
    } catch (ERcsEdit* e) {
        result.error = e->getMessage().c_str();
        // The engine throws exceptions as pointers, so the handler has to delete the object, and
        // must copy the message out before doing so.
        Throwable::Delete(e);
    }
    scriptLines->Release();
    oldLines->Release();
    writer->Release();
    return result;
}

// A command is a letter, a line number and a count. "d" removes lines starting at that number,
// while "a" inserts the lines that follow it in the script after that line of the old text.
TEST(EditScriptTest, CommandsOnAThreeLineText) {
    const std::string old = "one\ntwo\nthree\n";
    Applied deleted = applyScript("d1 1\n", old);
    EXPECT_EQ(deleted.text, "two\nthree\n");
    EXPECT_EQ(deleted.deleted, 1);
    Applied appended = applyScript("a3 2\nfour\nfive\n", old);
    EXPECT_EQ(appended.text, old + "four\nfive\n");
    EXPECT_EQ(appended.inserted, 2);
    EXPECT_EQ(applyScript("x2 1\n", old).text, "one\nthree\n");  // any letter but "a" deletes
    EXPECT_EQ(applyScript("d2 1\na3 1\n3\n", old).text, "one\nthree\n3\n");
    EXPECT_EQ(applyScript("a0 1\nzero\n", old).text, "zero\n" + old);
    EXPECT_EQ(applyScript("", old).text, old);
    // A last command without its line end still counts.
    EXPECT_EQ(applyScript("d3 1", old).text, "one\ntwo\n");
}

// Expects the exact message for scripts that go backwards, are malformed, or demand more lines
// than exist. On the three-line text, d2 5 runs out after two deletions, and a4 1 fails because
// there is no fourth line to insert after. In "a3 2\nfour\n" it is the script that runs short,
// with one of two promised lines.
TEST(EditScriptTest, BadScripts) {
    const std::string old = "one\ntwo\nthree\n";
    const struct { const char* script; const char* error; } cases[] = {
        {"d3 1\nd2 1\n", "backward deletion in diff output: d2 1"},
        {"d2 1\na0 1\nx\n", "backward insertion in diff output: a0 1"},
        {"d1,1\n", "bad diff output line: 1"},
        {"d1 1x1\n", "bad diff output line: 1"},
        {"\n", "bad diff output line: "},
        {"d1 0\n", "bad diff output line: "},
        {"d1\n", "bad diff output line: "},
        {"d99999999999 1\n", "diff line number too large: 99 1"},
        {"d2147483647 1\n", "diff line number too large: 2147483647 1"},
        {"a3 2\nfour\n", "edit script ends prematurely"},
        {"d4 1\n", "edit script ends prematurely"},
        {"a4 1\nx\n", "edit script ends prematurely"},
        {"d2 5\n", "edit script ends prematurely"},
        {"a7 1\nx\n", "edit script ends prematurely"},
    };
    for (const auto& c : cases) EXPECT_EQ(applyScript(c.script, old).error, c.error) << c.script;
    // Running out exactly at the last demanded line is no error.
    EXPECT_EQ(applyScript("d3 1\n", "one\ntwo\nthree").text, "one\ntwo\n");
    // An inserted last line without a line end is kept that way, and no newline is added to it.
    EXPECT_EQ(applyScript("a3 1\nfour", old).text, old + "four");
}

TEST(EditScriptTest, NulBytesAndCarriageReturnsAreText) {
    // The explicit length is needed because building a std::string from a plain literal stops at
    // the first NUL. The same holds for the other literals here that contain one.
    const std::string old("a\0b\r\nc\n", 7);
    EXPECT_EQ(applyScript(std::string("a2 1\nd\0e\n", 9), old).text, old + std::string("d\0e\n", 4));
    EXPECT_EQ(applyScript("d1 1\n", old).text, "c\n");
}

// ---------------------------------------------------------------------------
// Real pairs through GNU diff

struct TextPair {
    // Also becomes part of the test name through paramName.
    const char* name;
    std::string from;
    std::string to;
};

std::string lines(int first, int count, const char* tail = "") {
    std::string text;
    for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + tail + "\n";
    return text;
}

const TextPair s_pairs[] = {
    {"identical", "a\nb\n", "a\nb\n"},
    {"both empty", "", ""},
    {"from empty", "", "x\ny\n"},
    {"to empty", "x\ny\n", ""},
    {"no final newline added", "a\nb", "a\nb\n"},
    {"no final newline removed", "a\nb\n", "a\nb"},
    {"no final newline both", "a\nb", "a\nc"},
    {"single unterminated line", "", "x"},
    {"at and dollar signs", "@@ x\n$Id$\n", "@ x\n$Id: f,v 1.1 $\n@@@\n"},
    {"nul bytes", std::string("a\0b\nc\n", 6), std::string("a\0b\nc\0\nd\0", 9)},
    {"carriage returns", "one\r\ntwo\r\n", "one\r\n2\r\ntwo\r\n"},
    {"8-bit bytes", "caf\xe9\n\xff\xfe\n", "caf\xe9\n\x80\n"},
    {"many changes", lines(1, 300), lines(1, 50) + lines(60, 100, " changed") + lines(200, 120)},
    {"reordered", lines(1, 20), lines(11, 10) + lines(1, 10)},
};

class DiffPairTest : public testing::TestWithParam<TextPair> {
protected:
    void SetUp() override { registerRcsExceptionClasses(); }
    std::string write(const char* name, const std::string& bytes) {
        const std::string path = m_dir.path() + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before diff can read it. Binary mode and the explicit size keep NUL bytes and
        // line ends unchanged.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    TempDir m_dir;
};

// Checks both directions for one pair: the script from old to new through two files, then the
// script from new back to old with the new text given as a stream.
TEST_P(DiffPairTest, ScriptRebuildsTheNewText) {
    const TextPair& pair = GetParam();
    const std::string from = write("from", pair.from);
    const std::string to = write("to", pair.to);
    InputStreamPtr script = RcsExpand::runDiff(String(from.c_str()), String(to.c_str()));
    ASSERT_TRUE(script);
    const std::string scriptBytes = MemoryRevisionText::bytesOf(script.get());
    // A script is empty exactly when the two texts are equal, so even a missing final newline has
    // to yield commands.
    EXPECT_EQ(scriptBytes.empty(), pair.from == pair.to);
    Applied applied = applyScript(scriptBytes, pair.from);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.text, pair.to);

    // The reverse script through the working-file form, as a check-in makes it.
    const std::string base = m_dir.path() + "/work";
    const std::string other = write("work_r1", pair.from);
    InputStreamPtr work = MemoryRevisionText::streamOf(pair.to);
    // Here the first text arrives as a stream and the second as a file. The resulting script turns
    // the working text back into the older one.
    InputStreamPtr reverse = RcsExpand::runDiff(String(base.c_str()), work.get(), String(other.c_str()), 1);
    EXPECT_EQ(applyScript(MemoryRevisionText::bytesOf(reverse.get()), pair.to).text, pair.from);
    struct stat info;
    // Neither temporary file may remain: not the _w1 file for the working text, and not the _r1
    // file either, although the test itself wrote that one. A caller must not expect it to outlive
    // the call.
    EXPECT_NE(::stat(other.c_str(), &info), 0);
    EXPECT_NE(::stat((base + "_w1").c_str(), &info), 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, DiffPairTest, testing::ValuesIn(s_pairs),
                         [](const auto& info) { return paramName(info.param.name, info.index); });

// ---------------------------------------------------------------------------
// The diff runner around a revision

class RevisionDiffTest : public testing::Test {
protected:
    void SetUp() override {
        registerRcsExceptionClasses();
        registerRevisionTreeClasses();
        // Two revisions, newest first: 1.2 is stored as full text, and 1.1 as the script that
        // makes it from 1.2 by replacing "three" with "3". The chain has to keep this order,
        // because a script makes sense only against the text of the revision before it.
        m_head = MainBranch::newDelta(String("1.2"));
        m_old = MainBranch::newDelta(String("1.1"));
        m_chain->addLast(m_head);
        m_chain->addLast(m_old);
        m_text->put(m_head, "one\n$Revision: 1.2 $\nthree\n");
        m_text->put(m_old, "d3 1\na3 1\n3\n");
    }
    // Gives up the raw references taken by the fixture. The chain is a smart pointer member and
    // goes later, when the fixture is destroyed.
    void TearDown() override {
        m_text->Release();
        m_head->Release();
        m_old->Release();
    }
    // Path from which the temporary names with the endings _r1 and _w1 are formed.
    std::string base() const { return m_dir.path() + "/file.c"; }

    TempDir m_dir;
    MemoryRevisionText* m_text = new MemoryRevisionText();
    Delta* m_head = nullptr;
    Delta* m_old = nullptr;
    SmartObject<LinkedListObject> m_chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
};

TEST_F(RevisionDiffTest, BuildsEachRevisionOfTheChain) {
    RcsExpand expand;
    SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    // The last argument 0 leaves keywords alone, so the text built for 1.1 still carries the
    // "$Revision: 1.2 $" it inherited from the head.
    expand.buildRevision(m_text, m_chain.get(), m_old, out.get(), 0);
    // The same object is first written and then read, so reset has to come between the two.
    out->reset();
    EXPECT_EQ(MemoryRevisionText::bytesOf(out.get()), "one\n$Revision: 1.2 $\n3\n");
    int inserted = 0, deleted = 0;
    // Building a revision also records the line counts of its script on the delta: "d3 1" and "a3
    // 1" give one deleted and one inserted line.
    EXPECT_TRUE(m_old->getTextMetrics(inserted, deleted));
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(deleted, 1);

    SmartObject<StreamByteArray> first = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    SmartObject<StreamByteArray> second = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    expand.buildTwoRevisions(m_text, m_head, m_old, first.get(), second.get(), m_chain.get());
    first->reset();
    second->reset();
    EXPECT_EQ(MemoryRevisionText::bytesOf(first.get()), "one\n$Revision: 1.2 $\nthree\n");
    EXPECT_EQ(MemoryRevisionText::bytesOf(second.get()), "one\n$Revision: 1.2 $\n3\n");

    SmartObject<LinkedListObject> headOnly = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    headOnly->addLast(m_head);
    SmartObject<StreamByteArray> nothing = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    // With no first revision and the head as the second, the output buffer stays empty.
    expand.buildTwoRevisions(m_text, nullptr, m_head, nullptr, nothing.get(), headOnly.get());
    EXPECT_EQ(nothing->getLength(), 0);
}

TEST_F(RevisionDiffTest, EqualTextsGiveNoScriptAndNoFiles) {
    RcsExpand expand;
    // The working text has a bare "$Revision$" where the stored head has "$Revision: 1.2 $". A
    // difference in the keyword value alone must not count as a change.
    InputStreamPtr work = MemoryRevisionText::streamOf("one\n$Revision$\nthree\n");
    InputStreamPtr script = expand.getDiff(m_text, String(base().c_str()), m_head, m_chain.get(), work.get(), 0);
    // For equal texts getDiff returns a null pointer, while getDiffInBuffer below returns a stream
    // with no bytes. Callers have to tell the two apart.
    EXPECT_FALSE(script);
    struct stat info;
    EXPECT_NE(::stat((base() + "_r1").c_str(), &info), 0);
    work = MemoryRevisionText::streamOf("one\n$Revision$\nthree\n");
    InputStreamPtr buffer =
        expand.getDiffInBuffer(m_text, String(base().c_str()), m_head, m_chain.get(), work.get(), 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(MemoryRevisionText::bytesOf(buffer.get()), "");
}

TEST_F(RevisionDiffTest, UsersFilesOfTheTemporaryNamesAreKept) {
    // Occupies both usual temporary names before the diff runs, so the runner has to choose others
    // and leave these files alone.
    std::ofstream(base() + "_r1") << "mine r1\n";
    std::ofstream(base() + "_w1") << "mine w1\n";
    RcsExpand expand;
    InputStreamPtr work = MemoryRevisionText::streamOf("one\ntwo\nthree\n");
    InputStreamPtr script = expand.getDiff(m_text, String(base().c_str()), m_head, m_chain.get(), work.get(), 0);
    ASSERT_TRUE(script);
    EXPECT_EQ(MemoryRevisionText::bytesOf(script.get()), "d2 1\na2 1\ntwo\n");
    std::ifstream r1(base() + "_r1"), w1(base() + "_w1");
    std::string line;
    std::getline(r1, line);
    EXPECT_EQ(line, "mine r1");
    std::getline(w1, line);
    EXPECT_EQ(line, "mine w1");
    int files = 0;
    // The rfind call tests whether a name starts with "file.c", and each match adds 1. A total of
    // two means that just the user's own files are left.
    for (const std::string& name : TempDir::listNames(m_dir.path())) files += name.rfind("file.c", 0) == 0;
    EXPECT_EQ(files, 2);
}

TEST_F(RevisionDiffTest, AFailedDiffIsAnError) {
    const std::string missing = m_dir.path() + "/missing";
    const std::string present = m_dir.path() + "/present";
    std::ofstream(present) << "x\n";
    try {
        // GNU diff exits with 1 when files differ and with 2 on trouble such as a missing file, so
        // a difference must not be mistaken for a failure.
        RcsExpand::runDiff(String(missing.c_str()), String(present.c_str()));
        FAIL();
    } catch (ERcsEdit* e) {
        EXPECT_EQ(e->getErrorCode(), 2);
        EXPECT_STREQ(e->getMessage().c_str(), "diff failed");
        Throwable::Delete(e);
    }
    const char* path = std::getenv("PATH");
    // Copies the value, since the pointer from getenv may become invalid once setenv changes the
    // variable.
    const std::string saved = path ? path : "";
    ::setenv("PATH", m_dir.path().c_str(), 1);
    // The outcome is kept in a flag so that PATH is restored before it is checked.
    bool raised = false;
    try {
        // The temporary directory, now the whole PATH, holds no diff program. Comparing a file
        // with itself would otherwise succeed, so the error must come from the failed start.
        RcsExpand::runDiff(String(present.c_str()), String(present.c_str()));
    } catch (ERcsEdit* e) {
        raised = e->getErrorCode() == 2;
        Throwable::Delete(e);
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(raised);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rebuilding along a chain: the line list that each script edits must give
// what applying the scripts to streams one revision after another gives,
// byte for byte, with the same line counts and the same errors.

namespace {

// One history: the full head text, then scripts that each turn the previous result into the next
// older revision.
struct ChainCase {
    const char* name;
    std::string head;
    std::vector<std::string> scripts;  // from the head towards the oldest
};

// GoogleTest finds this function by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

// What one rebuild left behind. The metrics string holds "inserted/deleted " for the deltas from
// the head to the target, so a single comparison covers them.
struct Rebuilt {
    std::string text;
    std::string metrics;
    std::string error;
};

// Sets up a ChainCase as deltas in memory and builds the same target in two ways, by buildRevision
// and by one stream per step. Targets are indexes counted from the head, which is 0.
class ChainFixture {
public:
    explicit ChainFixture(const ChainCase& c) {
        registerRcsExceptionClasses();
        registerRevisionTreeClasses();
        const int count = static_cast<int>(c.scripts.size()) + 1;
        for (int i = 0; i < count; ++i) {
            // Numbers fall from the head: three scripts give 1.4, 1.3, 1.2 and 1.1, and the delta
            // at index i takes script i - 1.
            Delta* delta = MainBranch::newDelta(String(("1." + std::to_string(count - i)).c_str()));
            m_text->put(delta, i == 0 ? c.head : c.scripts[static_cast<size_t>(i - 1)]);
            m_deltas.push_back(delta);
            m_chain->addLast(delta);
        }
    }
    ~ChainFixture() {
        m_text->Release();
        for (Delta* delta : m_deltas) delta->Release();
    }
    // The destructor releases raw references, so a copy would release them twice.
    ChainFixture(const ChainFixture&) = delete;
    ChainFixture& operator=(const ChainFixture&) = delete;

    Rebuilt build(size_t target, bool expand) { return capture(target, [&](OutputStream* out) {
            RcsExpand rcs(String("dir/f.c,v"), nullptr, 0);
            // The chain ends at the target. The temporary smart pointer from chainTo lives until
            // the full call has returned, so the raw pointer stays valid.
            rcs.buildRevision(m_text, chainTo(target).get(), m_deltas[target], out, expand ? 1 : 0);
        });
    }

    // The way revisions were built before: one in-memory text per step.
    Rebuilt buildByStreams(size_t target, bool expand) {
        return capture(target, [&](OutputStream* out) {
            RcsExpand rcs(String("dir/f.c,v"), nullptr, 0);
            InputStreamPtr base;
            // Each result becomes the base of the next step, and the head starts from a null base
            // because it is stored whole. The target itself is left to the calls below, which
            // write to out. For target 0 the loop does not run.
            for (size_t i = 0; i < target; ++i) base = rcs.getRevision(m_text, m_deltas[i], base.get(), nullptr);
            if (expand)
                rcs.expandRevision(m_text, m_deltas[target], base.get(), out);
            else
                rcs.getRevision(m_text, m_deltas[target], base.get(), out);
        });
    }

    size_t size() const { return m_deltas.size(); }

private:
    SmartObject<LinkedListObject> chainTo(size_t target) {
        SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
        for (size_t i = 0; i <= target; ++i) chain->addLast(m_deltas[i]);
        return chain;
    }

    // Runs one build and collects its text, its line counts or its error, so both ways are
    // measured alike.
    template <class F>
    Rebuilt capture(size_t target, F&& build) {
        Rebuilt result;
        // Both ways share the same deltas. Without this reset, counts left by the first build
        // could hide that the second recorded none.
        for (Delta* delta : m_deltas) delta->setTextMetrics(-1, -1);
        SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        try {
            build(static_cast<OutputStream*>(out.get()));
            out->reset();
            result.text = MemoryRevisionText::bytesOf(out.get());
        } catch (ERcsEdit* e) {
            result.error = e->getMessage().c_str();
            Throwable::Delete(e);
        }
        for (size_t i = 0; i <= target && i < m_deltas.size(); ++i) {
            int inserted = 0, deleted = 0;
            m_deltas[i]->getTextMetrics(inserted, deleted);
            result.metrics += std::to_string(inserted) + "/" + std::to_string(deleted) + " ";
        }
        return result;
    }

    MemoryRevisionText* m_text = new MemoryRevisionText();
    std::vector<Delta*> m_deltas;
    SmartObject<LinkedListObject> m_chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
};

void expectSameAsStreams(const ChainCase& c) {
    ChainFixture chain(c);
    for (size_t target = 0; target < chain.size(); ++target)
        for (bool expand : {false, true}) {
            const Rebuilt now = chain.build(target, expand);
            const Rebuilt before = chain.buildByStreams(target, expand);
            EXPECT_EQ(now.error, before.error) << c.name << " to " << target << (expand ? " expanded" : "");
            // After an error the messages alone must agree, since neither the partial text nor the
            // counts are compared.
            if (before.error.empty()) {
                EXPECT_EQ(now.text, before.text) << c.name << " to " << target << (expand ? " expanded" : "");
                EXPECT_EQ(now.metrics, before.metrics) << c.name << " to " << target;
            }
        }
}

const std::string kThree = "one\ntwo\nthree\n";

// Line numbers in a script refer to the result of the step before. In "plain" the text goes from
// one, two, three to one, three, then to one, x, y, three, and at last to x, z. Unended lines get
// several cases because a list of lines and a plain byte stream differ most easily where such a
// line is no longer the last.
std::vector<ChainCase> chainCases() {
    return {
        {"plain", kThree, {"d2 1\n", "a1 2\nx\ny\n", "d1 1\nd3 2\na4 1\nz\n"}},
        {"head without a final line end", "a\nb", {"a2 1\nc\n", "d2 1\n", "a1 1\nq"}},
        {"an unended line inserted in the middle", "a\nb\nc\n", {"a1 1\nmid", "d2 1\n", "a2 1\n$Id$ tail\n"}},
        {"an unended line deleted again", "a\nb\n", {"a1 1\nx", "d2 1\na2 1\nfixed\n"}},
        {"keywords", "$Id$\nx $Revision$ y $Nope$\n$Log$\n", {"a3 1\n$Author: someone $\n", "d1 1\n"}},
        {"empty head", "", {"a0 2\nfirst\nsecond\n", "d1 1\n"}},
        {"nul and cr bytes", std::string("a\0\r\nb\r\n", 7), {std::string("a1 1\n\0\r\n", 8), "d1 2\n"}},
        {"old text too short", kThree, {"d3 2\n"}},
        {"insertion past the end", kThree, {"a9 1\nx\n"}},
        {"deletion out of order", kThree, {"d3 1\nd2 1\n"}},
        {"insertion out of order", kThree, {"a3 1\nx\na2 1\ny\n"}},
        {"script short of lines", kThree, {"a1 2\nx\n"}},
        {"script ends without its inserted line", kThree, {"a1 1\n"}},
        {"bad command", kThree, {"d1 1\nzz\n"}},
        {"zero count", kThree, {"d2 0\n"}},
        {"count too large", kThree, {"a1 99999999999\nx\n"}},
        {"command without a line end", kThree, {"d1 1"}},
        {"an error after a good step", kThree, {"d1 1\n", "d5 1\n"}},
    };
}

class ChainRebuildTest : public testing::TestWithParam<ChainCase> {};

// Walks every target of the case, so "an error after a good step" checks the good revision as well
// as the failing one.
TEST_P(ChainRebuildTest, GivesWhatStreamsGive) { expectSameAsStreams(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Chains, ChainRebuildTest, testing::ValuesIn(chainCases()),
                         [](const auto& info) { return paramName(info.param.name, info.index); });

// A long history whose scripts GNU diff makes: 60 revisions of a 3,000-line
// text, a third of its lines changed each time (some revisions without a
// final line end), so that the held texts pass their bound and are copied
// together several times on the way.
TEST(ChainRebuildLongTest, GnuDiffScriptsOfALongHistory) {
    const std::string kPadding(60, '.');
    TempDir dir;
    // The fixed seed gives the same history on every run. The standard defines the output of
    // mt19937, and taking remainders avoids the distributions, whose results may differ between
    // libraries.
    std::mt19937 random(105);
    // Within this test the vector hides the helper function of the same name.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back("line " + std::to_string(i) + " of a long text, $Revision$");
    std::vector<std::string> texts;
    for (int revision = 0; revision < 60; ++revision) {
        for (int change = 0; change < 1000; ++change) {
            const size_t at = random() % lines.size();
            switch (random() % 3) {
                case 0: lines[at] = "revision " + std::to_string(revision) + " line " + std::to_string(change) + kPadding; break;
                case 1: lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), "inserted " + std::to_string(change)); break;
                // Lines are not erased at 100 or fewer, so the remainder by lines.size() above can
                // never divide by zero.
                default: if (lines.size() > 100) lines.erase(lines.begin() + static_cast<ptrdiff_t>(at)); break;
            }
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        // Drops the final newline for revisions 3, 10, 17 and so on up to 59, so the head, which
        // is revision 59, is among them.
        if (revision % 7 == 3) text.pop_back();
        texts.push_back(text);
    }
    // The newest is the head; each older one is a script from the next.
    ChainCase history{"history", texts.back(), {}};
    // Goes from the newest text down, which makes the first script turn texts[59] into texts[58],
    // the order that ChainCase expects.
    for (size_t i = texts.size() - 1; i > 0; --i) {
        const std::string from = dir.path() + "/from", to = dir.path() + "/to";
        std::ofstream(from, std::ios::binary) << texts[i];
        std::ofstream(to, std::ios::binary) << texts[i - 1];
        InputStreamPtr script = RcsExpand::runDiff(String(from.c_str()), String(to.c_str()));
        history.scripts.push_back(MemoryRevisionText::bytesOf(script.get()));
    }
    ChainFixture chain(history);
    // Visits targets 0, 11, 22, 33, 44 and 55, where target 11 must equal texts[48]. The expanded
    // form is compared with the stream build, because the texts themselves hold unexpanded
    // keywords.
    for (size_t target = 0; target < chain.size(); target += 11) {
        EXPECT_EQ(chain.build(target, false).text, texts[texts.size() - 1 - target]) << target;
        EXPECT_EQ(chain.build(target, true).text, chain.buildByStreams(target, true).text) << target;
    }
    // Steps of 11 miss the oldest revision, target 59, which depends on all 59 scripts, so it is
    // checked on its own.
    EXPECT_EQ(chain.build(chain.size() - 1, false).text, texts.front());
}

}  // namespace

}  // namespace EditScriptTestLocal
