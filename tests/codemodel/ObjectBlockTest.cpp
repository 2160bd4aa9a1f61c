// Token-carrying nodes and blocks: dictionaries passed down, children held
// and trimmed, line look-ups, comments and token runs.
#include "CodeModelTestSupport.h"
#include "codemodel/UnnamedBlockC.h"

namespace ObjectBlockTestLocal {

namespace {

SmartObject<ObjectBlock> blockAt(int first, int last) {
    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    block->m_lineFirst = first;
    block->m_lineLast = last;
    return block;
}

TEST(ObjectBlockTest, CompactTrimsBelowTwentyChildrenOnly) {
    // One child is the special case that needs no list, while 19 and 20 lie on either side of the
    // limit for trimming.
    for (int count : {1, 19, 20}) {
        SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
        for (int i = 0; i < count; i++) block->add(makeObject<ObjectBlock>());
        SmartObject<VectorObject> children = block->getChildren();
        // Read before compact, since the case of 20 children expects exactly this capacity
        // afterwards.
        int capacity = children->getImpl().capacity();
        block->compact();
        SmartObject<VectorObject> after = block->getChildren();
        EXPECT_EQ(after->size(), count);
        // With one child, getChildren answers a new vector for each call. The first vector is
        // still held here, so its address cannot be reused and the comparison is sound.
        if (count == 1)
            EXPECT_NE(after.get(), children.get()) << "one child is held directly";
        else if (count == 19)
            EXPECT_EQ(after->getImpl().capacity(), 19);
        else
            EXPECT_EQ(after->getImpl().capacity(), capacity);
    }
}

TEST(ObjectBlockTest, SetParentStopsAtABlockThatHasBoth) {
    ModelBuilder cpp, java("TokenDictionaryJava");
    SmartObject<ObjectBlock> root = makeObject<ObjectBlock>();
    SmartObject<ObjectBlock> child = makeObject<ObjectBlock>();
    SmartObject<ObjectBlock> grandchild = makeObject<ObjectBlock>();
    child->add(grandchild);
    root->add(child);
    // The tree was put together before it had a dictionary, so this one call has to carry the
    // dictionary down two levels.
    root->setDictionary(cpp.dictionary());
    EXPECT_EQ(grandchild->getDictionary(), cpp.dictionary());
    EXPECT_EQ(grandchild->getParent(), child.get());

    // Gives the grandchild a dictionary that differs from the one above it. If the next call went
    // all the way down again, it would be overwritten with the first one.
    grandchild->setDictionary(java.dictionary());
    root->setDictionary(cpp.dictionary());  // nothing changes: not visited
    EXPECT_EQ(grandchild->getDictionary(), java.dictionary());
}

TEST(ObjectBlockTest, ChildBlockAtLineScansOneLevelInOrder) {
    SmartObject<ObjectBlock> block = blockAt(0, 20);
    block->add(blockAt(0, 3));
    block->add(makeObject<ObjectComment>());  // not a block: skipped
    block->add(blockAt(7, 9));
    EXPECT_EQ(block->findChildBlockAtLine(2), block->getChild(0));
    EXPECT_EQ(block->findChildBlockAtLine(8), block->getChild(2));
    EXPECT_EQ(block->findChildBlockAtLine(5), nullptr);
    EXPECT_EQ(block->findChildBlockAtLine(21), nullptr);
}

TEST(ObjectBlockTest, AddAllWithAndWithoutDetach) {
    SmartObject<ObjectBlock> from = makeObject<ObjectBlock>();
    SmartObject<ObjectBlock> child = makeObject<ObjectBlock>();
    from->add(child);
    SmartObject<ObjectBlock> kept = makeObject<ObjectBlock>();
    // Without detach the new block holds the child too, but the child's parent stays the block it
    // came from.
    kept->addAll(from, false);
    EXPECT_EQ(child->getParent(), from.get());
    SmartObject<ObjectBlock> moved = makeObject<ObjectBlock>();
    moved->addAll(from, true);
    EXPECT_EQ(child->getParent(), moved.get());
    EXPECT_EQ(from->getChildCount(), 1);  // both hold the child
    // The four references are the local variable and the three blocks from, kept and moved.
    // Detaching changes the parent and does not take the child out of the old block.
    EXPECT_EQ(child->getRefCount(), 4);

    moved->remove(child);
    EXPECT_EQ(child->getParent(), nullptr);
    // The parent is already null when the second block lets go, and it stays null, even though
    // from still holds the child.
    kept->remove(child);
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(ObjectBlockTest, LineCountOfAFileRoot) {
    SmartObject<ObjectFileBlock> root = makeObject<ObjectFileBlock>();
    EXPECT_EQ(root->m_lineFirst, 0);
    EXPECT_EQ(root->getLineCount(), 0);
    root->setLineCount(120);
    EXPECT_EQ(root->getLineCount(), 120);
    // Lines count from 0 and the last one is included, so 120 lines starting at 0 end at 119.
    EXPECT_EQ(root->m_lineLast, 119);
}

TEST(ObjectTokenTest, CommentLinesAreChildren) {
    ModelBuilder m;
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m.dictionary());
    comment->m_comments.add(m.dictionary()->getCommentToken(String("// one"), tokenLineComment));
    // A comment of one line renders as that line and reports no children. From the second line on,
    // the lines appear as children.
    EXPECT_FALSE(comment->hasChildren());
    EXPECT_EQ(text(comment), "// one");
    comment->m_comments.add(m.dictionary()->getCommentToken(String("// two"), tokenLineComment));
    comment->m_comments.add(m.dictionary()->getCommentToken(String("// three"), tokenCommentEnd));
    ASSERT_TRUE(comment->hasChildren());
    SmartObject<VectorObject> lines = comment->getChildren();
    ASSERT_EQ(lines->size(), 3);
    EXPECT_EQ(text(static_cast<Object*>(lines->get(2))), "// three");
    // Stays false although the last token added has the type tokenCommentEnd.
    EXPECT_FALSE(comment->isCommentEnd());
}

TEST(ObjectTokenTest, TokenRunsJoinedByBlanks) {
    ModelBuilder m;
    SmartObject<ObjectTokenArray> single = makeObject<ObjectTokenArray>();
    single->setToken(m.dictionary(), m.token("a"));
    EXPECT_EQ(text(single), "a");
    SmartObject<ObjectTokenArray> run = makeObject<ObjectTokenArray>();
    // The group token is spread into its parts: index 1 is the plus sign, and index 3, one past
    // the end, answers an invalid token instead of failing.
    run->setToken(m.dictionary(), m.group({"a", "+", "b"}));
    EXPECT_EQ(text(run), "a + b");
    EXPECT_FALSE(run->getToken(3).isValid());
    EXPECT_TRUE(run->getToken(1).isOperator(OperatorId::kPlus));
}

TEST(ObjectTokenTest, NamedBlockRendersThroughAnyDictionary) {
    ModelBuilder m;
    SmartObject<NamespaceC> ns = makeObject<NamespaceC>();
    ns->setDictionary(m.dictionary());
    ns->setName(String("util"));
    EXPECT_EQ(text(ns->getName()), "util");
    EXPECT_EQ(text(ns->getName(m.dictionary())), "util");
    // With neither a name nor a dictionary set, the block renders as its bare keyword.
    EXPECT_EQ(text(makeObject<NamespaceC>()), "namespace");
}

}  // namespace

}  // namespace ObjectBlockTestLocal
