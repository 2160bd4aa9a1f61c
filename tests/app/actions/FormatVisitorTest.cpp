// Formatted views and saves of source-model objects: the language rule that
// picks the formatter, collections written child by child, the text handed
// to the text viewer, and saves through a scripted file dialog that leave no
// file when the formatter fails.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "TextCatcher.h"
#include "actions/DocViewerRegistry.h"
#include "actions/FormatVisitor.h"
#include "actions/ObjectActions.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ObjectTokenized.h"
#include "larkwin/Testing.h"
#include "props/ObjectCollection.h"
#include "text/TokenizerCode.h"

namespace FormatVisitorTestLocal {

namespace {

// The tests share one process and its class registry, so the flag limits registration to the first
// call. Each test calls this itself and can therefore run alone or in any order.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerTokenObjectClasses();
    registerTokenizerCodeClasses();
    registerFormaterCppClasses();
    registerFormaterJavaClasses();
}

// Notes what it is asked to write, and writes a line naming the object.
class RecordingVisitor : public FormatVisitor {
public:
    // Writes its line before it answers, so with m_answer false the stream has already received
    // text. That lets a test tell an ignored answer from a skipped object.
    bool visit(Formater*, Object* object, OutputStream* out) override {
        std::string line = std::string(object->toString().c_str()) + "\n";
        out->write(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
        m_seen.push_back(object);
        return m_answer;
    }
    // Plain pointers kept for counting and identity checks; they hold no reference, so the objects
    // must outlive the check.
    std::vector<Object*> m_seen;
    bool m_answer = true;
};

bool onDisk(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

int entriesIn(const std::string& folder) {
    int count = 0;
    DIR* listing = ::opendir(folder.c_str());
    // When the folder could not be opened the condition is null at once and the count stays 0.
    while (dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (entry->d_name[0] != '.') ++count;
    if (listing) ::closedir(listing);
    return count;
}

// Null when the class is unknown or is no formatter. The returned SmartObject is built while
// "created" still holds the object, so it is not lost in between.
SmartObject<Formater> formatter(const char* className) {
    SmartObject<Object> created = globalRuntime()->createObject(String(className));
    return SmartObject<Formater>(dynamic_cast<Formater*>(created.get()));
}

}  // namespace

TEST(FormatVisitorTest, TheCKeywordSetPicksCppAndEverythingElseTokenizedJava) {
    registerOnce();
    struct Case {
        const char* dictionary;  // null: the block has none
        bool java;
    };
    const Case cases[] = {{nullptr, true},
                          {"TokenDictionaryC", false},
                          {"TokenDictionaryCpp", false},
                          {"TokenDictionaryJava", true},
                          {"TokenDictionaryCSharp", true}};
    for (const Case& c : cases) {
        SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
        SmartObject<Object> dictionary;
        if (c.dictionary) {
            dictionary = globalRuntime()->createObject(String(c.dictionary));
            ASSERT_TRUE(dictionary) << c.dictionary;
            // The cast is unchecked, so a name added to the table must belong to a TokenDictionary
            // class.
            block->setDictionary(static_cast<TokenDictionary*>(dictionary.get()));
        }
        EXPECT_EQ(FormatVisitor::isJavaObject(block.get()), c.java) << (c.dictionary ? c.dictionary : "none");
        // "dictionary" is declared after "block" and is destroyed before it, so the block is
        // detached first and does not end its life pointing at it.
        block->setDictionary(nullptr);
    }
    SmartObject<ObjectVector> plain = makeObject<ObjectVector>(String("plain"));
    EXPECT_FALSE(FormatVisitor::isJavaObject(plain.get())) << "an object without tokens is written as C++";
}

TEST(FormatVisitorTest, ACollectionIsWrittenChildByChildAndABlockWhole) {
    registerOnce();
    SmartObject<Formater> java = formatter("FormaterJava");
    ASSERT_TRUE(java);
    SmartObject<ObjectVector> members = makeObject<ObjectVector>(String("members"));
    // Each child's SmartObject ends with its statement, so from then on the collection keeps the
    // child alive.
    for (const char* name : {"first", "second", "third"}) members->addObject(makeObject<ObjectVector>(String(name)).get());
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<TextCatcher> viewers = makeObject<TextCatcher>();
    actions->setDocViewerRegistry(viewers.get());

    RecordingVisitor visitor;
    visitor.m_answer = false;  // the children's answers do not count
    ObjectActionContext ctx(members.get(), actions.get());
    visitor.formatToViewer(&ctx, java.get());
    // One visit per child and none for the collection itself, which would have made four.
    ASSERT_EQ(visitor.m_seen.size(), 3u);
    EXPECT_EQ(viewers->m_opened, 1);
    EXPECT_EQ(viewers->m_text, "first\nsecond\nthird\n") << "all into one viewer, in order";

    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    // The child is there to make the case meaningful: an empty block could not show whether
    // children are visited separately.
    block->add(makeObject<ObjectBlock>().get());
    RecordingVisitor whole;
    ObjectActionContext onBlock(block.get(), actions.get());
    whole.formatToViewer(&onBlock, java.get());
    ASSERT_EQ(whole.m_seen.size(), 1u);
    // With a single child the count would be 1 either way. Only the identity shows that the block
    // was passed whole.
    EXPECT_EQ(whole.m_seen[0], block.get());

    // A failed formatting opens no viewer.
    RecordingVisitor failing;
    failing.m_answer = false;
    failing.formatToViewer(&onBlock, java.get());
    // Two in total: one for the collection, one for the whole block, none for the failing visitor.
    EXPECT_EQ(viewers->m_opened, 2);
    // "viewers" is declared after "actions" and goes away first, so it is detached here.
    actions->setDocViewerRegistry(nullptr);
}

TEST(FormatVisitorTest, SavesGoWhereTheDialogSaysAndAFailureLeavesNoFile) {
    registerOnce();
    TempDir dir;
    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    // No ObjectActions is given, since saving works through the file dialog and needs no viewer.
    ObjectActionContext ctx(block.get(), nullptr);
    auto& script = larkwin::testing::Script::get();

    std::string good = dir / "Saved.java";
    // The answer has to be scripted before the call that opens the dialog.
    script.answerFileDialog(String(good.c_str()));
    RecordingVisitor visitor;
    SmartObject<Formater> java = formatter("FormaterJava");
    visitor.saveFormattedTo(&ctx, java.get());
    EXPECT_TRUE(visitor.m_seen.empty()) << "the save writes the object itself, not through the visitor";
    EXPECT_TRUE(onDisk(good));

    std::string failed = dir / "Failed.java";
    script.answerFileDialog(String(failed.c_str()));
    // The bare base class formats nothing and reports failure, which is the case under test.
    SmartObject<Formater> bare = formatter("Formater");
    ASSERT_TRUE(bare);
    visitor.saveFormattedTo(&ctx, bare.get());
    EXPECT_FALSE(onDisk(failed)) << "the formatter wrote nothing: no file remains";

    script.answerFileDialog(String());
    visitor.saveFormatted(&ctx);
    // The one entry is "Saved.java" from the first save. A second would mean that the failed or
    // the cancelled save had left something behind.
    EXPECT_EQ(entriesIn(dir.path()), 1) << "cancelled: nothing written";
}

}  // namespace FormatVisitorTestLocal
