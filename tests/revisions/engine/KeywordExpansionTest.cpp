// Keyword expansion in each mode, the line scan's limits, expansion while a
// revision is rebuilt, and the comparison that ignores keyword values.
#include <gtest/gtest.h>

#include <string>

#include "MemoryRevisionText.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace KeywordExpansionTestLocal {

namespace {

// Runs RcsExpand on single lines, on a revision rebuilt from stored text, and on pairs of lines or
// streams that may differ only in keyword values. The fixture owns one delta, 1.4 by ann, which
// tests may alter before they call expand(). That helper builds a new RcsExpand for each call, so
// a mode or locker setting does not carry over from one expectation to the next.
class KeywordExpansionTest : public testing::Test {
protected:
    void SetUp() override {
        registerRevisionTreeClasses();
        m_delta = MainBranch::newDelta(String("1.4"));
        m_delta->m_strAuthor = String("ann");
        m_delta->m_strLog = String("fixed it");
        // Read back from the delta, so the expected strings match whatever date newDelta gave it.
        m_date = DateFormat::format(m_delta->getDate()).c_str();
    }
    void TearDown() override { m_delta->Release(); }

    std::string expand(int mode, const char* line, unsigned char locker = 0) {
        RcsExpand expander(String("/src/dir/file.c,v"), m_archive.get(), locker);
        expander.setMode(mode);
        return expander.expandLine(String(line), m_delta, true).c_str();
    }

    SmartObject<DeltaArchive> m_archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    Delta* m_delta = nullptr;
    std::string m_date;
};

TEST_F(KeywordExpansionTest, EachMode) {
    EXPECT_EQ(expand(0, "x $Revision$ y"), "x $Revision: 1.4 $ y");
    EXPECT_EQ(expand(0, "x $Revision: 1.1 $ y"), "x $Revision: 1.4 $ y");
    // Expanding the output again changes nothing, and the blank after the closing dollar survives.
    EXPECT_EQ(expand(0, expand(0, "$Revision$ ").c_str()), "$Revision: 1.4 $ ");
    EXPECT_EQ(expand(1, "$Revision$"), "$Revision: 1.4 $");
    // Mode 2 removes the value but leaves the colon. A keyword without a value stays as it is, and
    // a colon after the closing dollar does not start one.
    EXPECT_EQ(expand(2, "$Id: file.c,v 1.4 ann $"), "$Id:$");
    EXPECT_EQ(expand(2, "$Id$ and $Revision$"), "$Id$ and $Revision$");
    EXPECT_EQ(expand(2, "$Id$: x$"), "$Id$: x$");
    // Mode 3 drops the name and the colon but keeps the blank before the closing dollar.
    EXPECT_EQ(expand(3, "$Revision: 1.1 $"), "$1.4 $");
    EXPECT_EQ(expand(4, "$Author$"), "$ann $");
    EXPECT_EQ(expand(0, "$Id$"), "$Id: file.c,v 1.4 " + m_date + " ann Exp $");
    EXPECT_EQ(expand(0, "$Header$"), "$Header: /src/dir/file.c,v 1.4 " + m_date + " ann Exp $");
    EXPECT_EQ(expand(0, "$Source$ $RCSfile$ $State$ $Date$"),
              "$Source: /src/dir/file.c,v $ $RCSfile: file.c,v $ $State: Exp $ $Date: " + m_date + " $");
}

TEST_F(KeywordExpansionTest, LockerAndLog) {
    m_delta->m_strLockedBy = String("bob");
    EXPECT_EQ(expand(1, "$Locker$"), "$Locker: bob $");
    // Mode 0 names the locker just when the expander was given a nonzero locker flag. Otherwise
    // the value is empty, and the blanks on both sides of it remain.
    EXPECT_EQ(expand(0, "$Locker$"), "$Locker:  $");
    EXPECT_EQ(expand(0, "$Locker$", 1), "$Locker: bob $");
    EXPECT_EQ(expand(1, "$Id$"), "$Id: file.c,v 1.4 " + m_date + " ann Exp bob $");
    EXPECT_EQ(expand(0, "$Log$"), "$Log: Revision 1.4 " + m_date + " ann fixed it$");
    m_delta->m_strLog = String("checked in with -k by ann");
    EXPECT_EQ(expand(0, "$Log$"), "$Log: $");
}

TEST_F(KeywordExpansionTest, TheScanLeavesOtherTextAlone) {
    // The dollar that ends the unknown word Foo does not also open $Revision$, so the line stays
    // whole. With a dollar of its own, as in the next line, the keyword is expanded.
    EXPECT_EQ(expand(0, "$Foo$Revision$"), "$Foo$Revision$");
    EXPECT_EQ(expand(0, "$revision$ $Revision$"), "$revision$ $Revision: 1.4 $");
    EXPECT_EQ(expand(0, "cost $5 and $Id"), "cost $5 and $Id");
    EXPECT_EQ(expand(0, "x $Id"), "x $Id");
    EXPECT_EQ(expand(0, "no keyword"), "no keyword");
    EXPECT_EQ(expand(0, "$Author$$State$"), "$Author: ann $$State: Exp $");
}

TEST_F(KeywordExpansionTest, RebuiltWorkingTextIsExpanded) {
    MemoryRevisionText* text = new MemoryRevisionText();
    text->put(m_delta, "a $Revision$\n\nb $Author$");
    SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    chain->addLast(m_delta);
    RcsExpand expander(String("file.c,v"), m_archive.get(), 0);
    SmartObject<StreamByteArray> out = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    expander.buildRevision(text, chain.get(), m_delta, out.get(), 1);
    out->reset();
    EXPECT_EQ(MemoryRevisionText::bytesOf(out.get()), "a $Revision: 1.4 $\n\nb $Author: ann $");
    text->Release();
}

TEST(KeywordCompareTest, KeywordValuesAreIgnored) {
    // Result 0 means equal, 1 different. Values are skipped for known keywords alone: $Foo: 1 $
    // against $Foo: 2 $ gives 1, and so does $5 against $7.
    const struct { const char* a; const char* b; int result; } cases[] = {
        {"$Revision: 1.2 $", "$Revision: 1.3 $", 0},
        {"$Revision$", "$Revision: 1.3 $", 0},
        {"x $Id: a $ y $Id: b $", "x $Id$ y $Id: c $", 0},
        {"a $ b", "a b", 1},
        {"$Foo: 1 $", "$Foo: 2 $", 1},
        {"$Id: a $ one $Author$", "$Id: a $ two $Author$", 1},
        {"price $5 $6", "price $5 $6", 0},
        {"price $5 $6", "price $7 $6", 1},
        {"same", "same", 0},
        {"same", "same ", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(RcsExpand::compareLines(String(c.a), String(c.b)), c.result) << c.a << " | " << c.b;
    RcsExpand expand;
    auto compare = [&](const std::string& a, const std::string& b) {
        InputStreamPtr first = MemoryRevisionText::streamOf(a);
        InputStreamPtr second = MemoryRevisionText::streamOf(b);
        return expand.compareRevisions(first.get(), second.get(), String(), nullptr);
    };
    EXPECT_EQ(compare("a\n$Revision: 1.2 $\n", "a\n$Revision: 1.3 $\n"), 0);
    EXPECT_EQ(compare("a\n", "a"), 1);
    EXPECT_EQ(compare("a\nb\n", "a\n"), 1);
    EXPECT_EQ(compare("", ""), 0);
    // The length 4 keeps the zero byte in the string; a comparison that stopped there would miss b
    // against c.
    EXPECT_EQ(compare(std::string("a\0b\n", 4), std::string("a\0c\n", 4)), 1);
}

}  // namespace

}  // namespace KeywordExpansionTestLocal
