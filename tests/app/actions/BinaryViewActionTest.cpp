// The "view" action: archives go to their viewer class, JPEG files are read
// as one big-endian record once the format's record is known, and other
// files are not taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PropertyDump.h"
#include "RecordingRegistry.h"
#include "StoredFlag.h"
#include "SystemZip.h"
#include "actions/BinaryViewAction.h"
#include "containers/Zip.h"
#include "filesets/MemFileSet.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"

namespace BinaryViewActionTestLocal {

namespace {

// Runs the view action on files held in memory folders and checks the trees it gives as lines of
// text. Each test first calls registerOnce, which does its work once per process, and view then
// performs an action only if it accepts the file. The JPEG test depends on the order of its steps,
// because the namespace table is shared by the process: it tries an action made before the Jpeg
// record exists, files the record, and then makes a second action that finds it.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
    ObjectDefinition::registerDataObject();
}

// The result stays empty when the action refuses the file, so a caller cannot tell a refusal from
// a run that produced nothing.
SmartObject<Object> view(BinaryViewAction& action, DataFile* file) {
    ObjectActionContext ctx(file, nullptr);
    SmartObject<Object> result;
    if (action.appliesTo(&ctx)) action.perform(result, &ctx);
    return result;
}

bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines)
        if (line.find(wanted) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(BinaryViewActionTest, ArchivesGoToTheirViewerAndOtherFilesAreNotTaken) {
    registerOnce();
    std::vector<uint8_t> zipBytes = zipMadeBySystemTools();
    ASSERT_FALSE(zipBytes.empty());
    // Built from the whole byte range, so zero bytes inside the archive do not cut the string
    // short.
    std::string zip(zipBytes.begin(), zipBytes.end());
    SmartObject<RootMemFileSet> root = folderOf("/v", {{"a.zip", zip}, {"b.jar", zip}, {"notes.txt", "words"}});

    RecordingRegistry registry;
    registerBinaryViewAction(&registry);
    ASSERT_EQ(registry.m_actions.size(), 1u) << "only the outer action is filed";
    EXPECT_STREQ(registry.m_actions[0]->getName().c_str(), "view");
    ObjectActionContext none(root->findFile(String("a.zip")), nullptr);
    EXPECT_TRUE(registry.m_actions[0]->isCacheable(&none));

    BinaryViewAction action(&registry);
    for (const char* name : {"a.zip", "b.jar"}) {
        SmartObject<Object> tree = view(action, root->findFile(String(name)));
        ASSERT_TRUE(tree) << name;
        std::vector<std::string> lines = dumpProperties(tree.get());
        EXPECT_TRUE(contains(lines, "hello.txt")) << name << ": the archive's entry is listed";
    }
    EXPECT_FALSE(view(action, root->findFile(String("notes.txt"))));
}

TEST(BinaryViewActionTest, AJpegIsReadAsOneBigEndianRecordOnlyWhenItsRecordIsKnown) {
    registerOnce();
    // Start of image, then an APP0 segment of 16 bytes.
    std::string bytes("\xFF\xD8\xFF\xE0\x00\x10", 6);
    SmartObject<RootMemFileSet> root = folderOf("/j", {{"photo.jpg", bytes}});
    DataFile* photo = root->findFile(String("photo.jpg"));
    RecordingRegistry registry;

    // The namespace made further down outlives the test, so a repeated run in the same process
    // finds it and skips these checks.
    if (!Namespace::getNamespace(String("Jpeg"), false)) {
        BinaryViewAction without(&registry);
        EXPECT_EQ(without.findDefinition(40), nullptr);
        EXPECT_FALSE(view(without, photo)) << "no viewer class is listed for JPEG files";
    }

    static ObjectFields* s_record = nullptr;  // kept for the program's life, as format tables are
    if (!s_record) {
        // detach gives up the smart pointer's reference without releasing it, which leaves the
        // record alive behind the static pointer.
        s_record = makeObject<ObjectFields>().detach();
        s_record->m_name = String("JpegFile");
        // Three two-byte fields at offsets 0, 2 and 4 fill the record's size of 6, which is
        // exactly the length of the test file.
        s_record->addWord(String("soi"), 0);
        s_record->addWord(String("marker"), 2);
        s_record->addWord(String("length"), 4);
        s_record->m_size = 6;
        Namespace::getNamespace(String("Jpeg"), true)->addRecord(s_record);
    }
    BinaryViewAction with(&registry);
    ObjectDefinition* definition = with.findDefinition(40);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->m_type, 40);
    EXPECT_TRUE(definition->m_swap);
    SmartObject<Object> tree = view(with, photo);
    ASSERT_TRUE(tree);
    ASSERT_TRUE(ObjectBinaryFile::s_class.isKindOf(tree.get()));
    ObjectBinaryFile* file = static_cast<ObjectBinaryFile*>(tree.get());
    EXPECT_EQ(file->m_pFields, s_record);
    EXPECT_TRUE(file->m_bSwap);
    // The last two bytes, 00 10, show the byte order: big-endian gives 0x10, while little-endian
    // would give 0x1000.
    std::vector<std::string> expected = {"photo.jpg", "  soi = 0xffd8", "  marker = 0xffe0", "  length = 0x10"};
    EXPECT_EQ(dumpProperties(tree.get()), expected) << "numbers read big-endian";
}

// A stored record template whose byte-order flag is neither 0 nor 1 reads
// as big-endian.
TEST(BinaryViewActionTest, AnyNonZeroStoredSwapByteReadsAsBigEndian) {
    registerOnce();
    SmartObject<ObjectDefinition> definition = makeObject<ObjectDefinition>();
    definition->m_type = 7;
    // None of these values is 1, so a reader that compared the byte with 1 would fail here.
    for (unsigned char stored : {2, 0x7F, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(stored));
        storedflag::expectAnyNonZeroByteReadsAsTrue(definition.get(), &ObjectDefinition::m_swap, stored);
    }
}

}  // namespace BinaryViewActionTestLocal
