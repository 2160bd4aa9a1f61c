// Edit scripts: parsing and applying commands, their errors, and every
// script that GNU diff makes for a table of real text pairs rebuilding the
// new text from the old byte for byte; the diff runner's temporary files
// and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "MemoryRevisionText.h"
#include "ParamName.h"
#include "TempDir.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace {

struct Applied {
    std::string text;
    int inserted = 0;
    int deleted = 0;
    std::string error;
};

Applied applyScript(const std::string& script, const std::string& old) {
    Applied result;
    InputStreamPtr scriptIn = MemoryRevisionText::streamOf(script);
    InputStreamPtr oldIn = MemoryRevisionText::streamOf(old);
    StreamLineReader* scriptLines = new StreamLineReader(scriptIn.get());
    StreamLineReader* oldLines = new StreamLineReader(oldIn.get());
    StreamLineWriter* writer = new StreamLineWriter();
    try {
        EditScriptApplier applier(scriptLines);
        applier.apply(oldLines, writer);
        result.inserted = applier.getInsertedLines();
        result.deleted = applier.getDeletedLines();
        result.text = MemoryRevisionText::bytesOf(writer->getInputStream().get());
    } catch (ERcsEdit* e) {
        result.error = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    scriptLines->Release();
    oldLines->Release();
    writer->Release();
    return result;
}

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
    EXPECT_EQ(applyScript("a3 1\nfour", old).text, old + "four");
}

TEST(EditScriptTest, NulBytesAndCarriageReturnsAreText) {
    const std::string old("a\0b\r\nc\n", 7);
    EXPECT_EQ(applyScript(std::string("a2 1\nd\0e\n", 9), old).text, old + std::string("d\0e\n", 4));
    EXPECT_EQ(applyScript("d1 1\n", old).text, "c\n");
}

// ---------------------------------------------------------------------------
// Real pairs through GNU diff

struct TextPair {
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
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    TempDir m_dir;
};

TEST_P(DiffPairTest, ScriptRebuildsTheNewText) {
    const TextPair& pair = GetParam();
    const std::string from = write("from", pair.from);
    const std::string to = write("to", pair.to);
    InputStreamPtr script = RcsExpand::runDiff(String(from.c_str()), String(to.c_str()));
    ASSERT_TRUE(script);
    const std::string scriptBytes = MemoryRevisionText::bytesOf(script.get());
    EXPECT_EQ(scriptBytes.empty(), pair.from == pair.to);
    Applied applied = applyScript(scriptBytes, pair.from);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.text, pair.to);

    // The reverse script through the working-file form, as a check-in makes it.
    const std::string base = m_dir.path() + "/work";
    const std::string other = write("work_r1", pair.from);
    InputStreamPtr work = MemoryRevisionText::streamOf(pair.to);
    InputStreamPtr reverse = RcsExpand::runDiff(String(base.c_str()), work.get(), String(other.c_str()), 1);
    EXPECT_EQ(applyScript(MemoryRevisionText::bytesOf(reverse.get()), pair.to).text, pair.from);
    struct stat info;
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
        m_head = MainBranch::newDelta(String("1.2"));
        m_old = MainBranch::newDelta(String("1.1"));
        m_chain->addLast(m_head);
        m_chain->addLast(m_old);
        m_text->put(m_head, "one\n$Revision: 1.2 $\nthree\n");
        m_text->put(m_old, "d3 1\na3 1\n3\n");
    }
    void TearDown() override {
        m_text->Release();
        m_head->Release();
        m_old->Release();
    }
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
    expand.buildRevision(m_text, m_chain.get(), m_old, out.get(), 0);
    out->reset();
    EXPECT_EQ(MemoryRevisionText::bytesOf(out.get()), "one\n$Revision: 1.2 $\n3\n");
    int inserted = 0, deleted = 0;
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
    expand.buildTwoRevisions(m_text, nullptr, m_head, nullptr, nothing.get(), headOnly.get());
    EXPECT_EQ(nothing->getLength(), 0);
}

TEST_F(RevisionDiffTest, EqualTextsGiveNoScriptAndNoFiles) {
    RcsExpand expand;
    InputStreamPtr work = MemoryRevisionText::streamOf("one\n$Revision$\nthree\n");
    InputStreamPtr script = expand.getDiff(m_text, String(base().c_str()), m_head, m_chain.get(), work.get(), 0);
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
    for (const std::string& name : TempDir::listNames(m_dir.path())) files += name.rfind("file.c", 0) == 0;
    EXPECT_EQ(files, 2);
}

TEST_F(RevisionDiffTest, AFailedDiffIsAnError) {
    const std::string missing = m_dir.path() + "/missing";
    const std::string present = m_dir.path() + "/present";
    std::ofstream(present) << "x\n";
    try {
        RcsExpand::runDiff(String(missing.c_str()), String(present.c_str()));
        FAIL();
    } catch (ERcsEdit* e) {
        EXPECT_EQ(e->getErrorCode(), 2);
        EXPECT_STREQ(e->getMessage().c_str(), "diff failed");
        Throwable::Delete(e);
    }
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", m_dir.path().c_str(), 1);
    bool raised = false;
    try {
        RcsExpand::runDiff(String(present.c_str()), String(present.c_str()));
    } catch (ERcsEdit* e) {
        raised = e->getErrorCode() == 2;
        Throwable::Delete(e);
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(raised);
}

}  // namespace
