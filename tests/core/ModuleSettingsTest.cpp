// The module settings file, always under a temporary configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MessageCapture.h"
#include "TempDir.h"
#include "TraceCapture.h"
#include "archive/Archive.h"
#include "ModuleSettings.h"
#include "io/FileSystem.h"
#include "reflect/ObjectFields.h"

namespace ModuleSettingsTestLocal {

namespace {

class ViewSettings : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ViewSettings)
public:
    ViewSettings() : m_nWidth(0) {}
    String m_strLayout;
    int32_t m_nWidth;
};

class FontSettings : public DataObject {
    LARK_DECLARE_DATA_OBJECT(FontSettings)
public:
    FontSettings() : m_nSize(0) {}
    int32_t m_nSize;
};

LARK_IMPLEMENT_DATA_OBJECT(ViewSettings, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(FontSettings, DataObject)

void ViewSettings::getFields(ObjectFields* table) {
    // Both members are listed because SettingsAreSavedOnceWhenTheMainModuleGoes expects the layout
    // and the width back after a save and a load.
    FieldTable<ViewSettings>(table)
        .addString("m_strLayout", &ViewSettings::m_strLayout)
        .addInteger("m_nWidth", &ViewSettings::m_nWidth);
}

void FontSettings::getFields(ObjectFields* table) {
    FieldTable<FontSettings>(table).addInteger("m_nSize", &FontSettings::m_nSize);
}

// The result owns the object. In a call such as writeFile(1, {font(14)}) the temporary lives to
// the end of the full expression, so the bare pointer taken from it stays valid throughout the
// call.
SmartObject<ViewSettings> view(const char* layout, int width) {
    SmartObject<ViewSettings> settings = makeObject<ViewSettings>();
    settings->m_strLayout = String(layout);
    settings->m_nWidth = width;
    return settings;
}

SmartObject<FontSettings> font(int size) {
    SmartObject<FontSettings> settings = makeObject<FontSettings>();
    settings->m_nSize = size;
    return settings;
}

// Each test is one run of a program called "tool", with its configuration
// folder in a temporary folder.
class ModuleSettingsTest : public ::testing::Test {
protected:
    // The classes are registered and the variable set before a test can start the program, since
    // loading needs the classes and the file name depends on the variable.
    void SetUp() override {
        ViewSettings::registerDataObject();
        FontSettings::registerDataObject();
        setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
        m_file = m_dir / "mirovex/toolSettings.set";
    }

    // Leaving the program comes first: it may write the settings file, which needs the classes
    // still registered and the variable still pointing into the temporary folder. With the
    // variable gone, the file would land under HOME instead.
    void TearDown() override {
        exitProgram();
        unsetenv("XDG_CONFIG_HOME");
        FontSettings::deregisterDataObject();
        ViewSettings::deregisterDataObject();
    }

    ICodeModuleRegistry* registry() { return globalModuleRegistry(); }

    void startProgram() {
        registry()->registerModule(&m_module);
        registry()->setMainModule(&m_module);
    }

    // Deregistering the main module is what triggers the save. The check lets TearDown call this
    // after a test that never started the program.
    void exitProgram() {
        if (registry()->getMainModule() == &m_module) registry()->deregisterModule(&m_module);
    }

    // Settings are looked up by class, so the cast matches the class asked for. A null result
    // stays null through the cast, which is how the tests see that nothing is stored.
    ViewSettings* storedView() { return static_cast<ViewSettings*>(registry()->getSetting(&ViewSettings::s_class)); }

    // A settings file written by hand: the count, then the objects.
    void writeFile(int count, std::initializer_list<Object*> objects, const std::string& tail = "") {
        // The folder does not exist in a fresh temporary directory, so it is made before the
        // stream is opened.
        globalFileSystem()->createDirectories(String((m_dir / "mirovex").c_str()));
        {
            // The inner scope ends the archive first and then its stream, so the file is complete
            // before the tail is added by reading it back and rewriting it.
            OutputStreamPtr out = globalFileSystem()->openOutputStream(String(m_file.c_str()), 3);
            Archive ar(out.get(), String(m_file.c_str()), 0);
            ar.writeInt(count);
            for (Object* object : objects) ar.writeObject(object);
        }
        if (!tail.empty()) TempDir::write(m_file, TempDir::read(m_file) + tail);
    }

    TempDir m_dir;
    std::string m_file;
    // The name forms the file name: "tool" gives toolSettings.set. The registry is handed this
    // object's address, so TearDown has to deregister it before the fixture is destroyed.
    CodeModule m_module{String("tool")};
    MessageCapture m_messages;
};

TEST_F(ModuleSettingsTest, FileLivesInTheConfigurationFolder) {
    EXPECT_STREQ(ModuleSettings::getFileName(&m_module).c_str(), m_file.c_str());
    EXPECT_TRUE(ModuleSettings::getFileName(nullptr).isEmpty());

    TempDir home;
    const char* oldHome = std::getenv("HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_STREQ(ModuleSettings::getFileName(&m_module).c_str(), (home / ".config/mirovex/toolSettings.set").c_str());
    // A relative path in the variable is ignored, so the answer is the same as with the variable
    // unset.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_STREQ(ModuleSettings::getFileName(&m_module).c_str(), (home / ".config/mirovex/toolSettings.set").c_str());
    // The environment belongs to the whole process, so HOME is put back for the tests that follow,
    // or removed if it was not set.
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
}

TEST_F(ModuleSettingsTest, MissingFileGivesAnEmptyTableQuietly) {
    startProgram();
    EXPECT_EQ(storedView(), nullptr);
    EXPECT_TRUE(m_messages.shown().empty());
    EXPECT_FALSE(globalFileSystem()->exists(String((m_dir / "mirovex").c_str())));
}

TEST_F(ModuleSettingsTest, SettingsAreSavedOnceWhenTheMainModuleGoes) {
    startProgram();
    registry()->putSetting(view("tabs", 640));
    registry()->putSetting(font(11));
    registry()->putSetting(view("split", 800));  // replaces the first
    EXPECT_EQ(storedView()->m_nWidth, 800);
    // Putting a setting changes the table in memory only; the file appears when the main module
    // goes.
    EXPECT_FALSE(globalFileSystem()->exists(String(m_file.c_str())));
    exitProgram();
    ASSERT_TRUE(globalFileSystem()->exists(String(m_file.c_str())));
    {
        InputStreamPtr in = globalFileSystem()->openInputStream(String(m_file.c_str()));
        Archive ar(in.get(), String(m_file.c_str()), 1);
        // Three settings were put but two share a class, so the count is 2.
        EXPECT_EQ(ar.readInt(), 2);
    }

    // The next run finds them.
    startProgram();
    ASSERT_TRUE(storedView());
    EXPECT_STREQ(storedView()->m_strLayout.c_str(), "split");
    EXPECT_EQ(storedView()->m_nWidth, 800);
    EXPECT_EQ(static_cast<FontSettings*>(registry()->getSetting(&FontSettings::s_class))->m_nSize, 11);
    EXPECT_TRUE(m_messages.shown().empty());
    // Other modules going leave the settings alone.
    CodeModule other(String("other"));
    registry()->registerModule(&other);
    registry()->deregisterModule(&other);
    EXPECT_TRUE(storedView());
}

TEST_F(ModuleSettingsTest, ALaterObjectOfAClassReplacesAnEarlierOne) {
    // The count covers all three objects, though only two classes remain after loading: the view
    // ends as "third" and the font between them keeps its 9.
    writeFile(3, {view("first", 1), font(9), view("third", 3)});
    startProgram();
    EXPECT_STREQ(storedView()->m_strLayout.c_str(), "third");
    EXPECT_EQ(static_cast<FontSettings*>(registry()->getSetting(&FontSettings::s_class))->m_nSize, 9);
}

// A damaged file is reported, its readable objects kept, and the file left
// for the user instead of being overwritten.
TEST_F(ModuleSettingsTest, DamagedFileIsReportedAndKept) {
    // The count promises two objects but one follows. The view is read, then the second read meets
    // "garbage" and fails.
    writeFile(2, {view("readable", 5)}, "garbage");
    std::string damaged = TempDir::read(m_file);
    startProgram();
    ASSERT_TRUE(storedView());
    EXPECT_STREQ(storedView()->m_strLayout.c_str(), "readable");
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_NE(m_messages.shown()[0].find("toolSettings.set"), std::string::npos) << m_messages.shown()[0];
    // This makes the table differ from the file, so an unchanged file afterwards shows that the
    // save was refused, not that there was nothing new to write.
    registry()->putSetting(font(12));
    TraceCapture trace;
    exitProgram();
    EXPECT_EQ(TempDir::read(m_file), damaged);
    EXPECT_NE(trace.lines().find("Settings not saved"), std::string::npos);

    TempDir::write(m_file, "");  // not even a count
    startProgram();
    EXPECT_EQ(storedView(), nullptr);
    // The messages add up over both runs: one for the garbage, one for the empty file.
    EXPECT_EQ(m_messages.shown().size(), 2u);
    exitProgram();
    EXPECT_EQ(TempDir::read(m_file), "");
}

// Settings touched before there is a main module are saved together with
// the file's own once one is set.
TEST_F(ModuleSettingsTest, SettingsBeforeTheMainModuleJoinTheFile) {
    writeFile(1, {font(14)});
    EXPECT_EQ(registry()->getSetting(&FontSettings::s_class), nullptr);  // no file without a main module
    registry()->putSetting(view("early", 2));
    startProgram();
    exitProgram();
    // The second run starts from the file, so finding both settings proves that the first run
    // wrote the early view together with the font it had not touched.
    startProgram();
    EXPECT_STREQ(storedView()->m_strLayout.c_str(), "early");
    ASSERT_TRUE(registry()->getSetting(&FontSettings::s_class));
    EXPECT_EQ(static_cast<FontSettings*>(registry()->getSetting(&FontSettings::s_class))->m_nSize, 14);
}

TEST_F(ModuleSettingsTest, ASaveThatFailsIsReported) {
    // A plain file with the folder's name keeps the folder from being created, so the save cannot
    // succeed.
    TempDir::write(m_dir / "mirovex", "a file where the folder belongs");
    startProgram();
    registry()->putSetting(font(8));
    exitProgram();
    EXPECT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(TempDir::read(m_dir / "mirovex"), "a file where the folder belongs");
}

TEST_F(ModuleSettingsTest, NoMainModuleNoFile) {
    registry()->putSetting(font(8));
    // Without a main module there is no file name, as getFileName(nullptr) is empty, so even an
    // explicit save writes nothing.
    registry()->saveSettings();
    EXPECT_FALSE(globalFileSystem()->exists(String((m_dir / "mirovex").c_str())));
    // Forget the table, as the end of a run would.
    startProgram();
    // The registry is shared by the whole process. Ending a run here empties its table, so font(8)
    // does not reach a later test.
    registry()->deregisterModule(&m_module);
    std::remove(m_file.c_str());
}

}  // namespace

}  // namespace ModuleSettingsTestLocal
