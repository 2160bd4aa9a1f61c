/*
 * Saves build projects to archives, reads them back and checks that the result equals the
 * original, and that bad input ends in an exception instead of a broken object. The tests start
 * from one sample project, built in memory by the fixture, and turn it into bytes with
 * archiveBytes or into a file with saveObject. Reading goes through loadBuildProject for a file
 * and loadObjectFile for a stream. Several tests reach into the sample by position, so the order
 * in which it is put together matters to them. Errors are thrown as pointers, which each handler
 * must delete.
 */
#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "BuildTestSupport.h"
#include "TempDir.h"
#include "archive/Archive.h"
#include "filesets/ObjectFileReader.h"
#include "lang/Throwable.h"
#include "reflect/DataObject.h"

namespace ProjectFileTestLocal {

namespace {

class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuildTestClasses(); }

    // A project as an import makes it: groups of files, two targets with
    // settings and sets, BASE and SUBTRACT lines, a dependency, a loose child.
    static SmartObject<BuildProject> sampleProject() {
        SmartObject<BuildProject> project = makeObject<BuildProject>();
        project->init(nullptr, String("c:/src/Hello.dsp"), String());
        project->addProperty(makeObject<BuildProperty>(String("CFG"), String("Hello - Win32 Debug")).get());
        SmartObject<BuildGroup> sources = makeObject<BuildGroup>(String("Source Files"));
        for (const char* path : {"hello.c", "src/util.cpp"}) {
            SmartObject<BuildSourceFile> file = makeObject<BuildSourceFile>();
            file->setPath(String(path));
            sources->add(file.get());
        }
        SmartObject<BuildSourceFile> excluded = makeObject<BuildSourceFile>();
        excluded->setPath(String("old.c"));
        excluded->addProperty(makeObject<BuildProperty>(String("Exclude_From_Build"), String("1")).get());
        sources->add(excluded.get());
        project->add(sources.get());
        // The second group stays empty, so that a list without entries is saved and read as well.
        project->add(makeObject<BuildGroup>(String("Header Files")).get());
        for (const char* configuration : {"Win32 Debug", "Win32 Release"}) {
            SmartObject<BuildTarget> target = makeObject<BuildTarget>();
            target->m_name = String("Hello - ") + configuration;
            // The order of these calls sets the positions the tests use: 0 is the output folder, 1
            // the BASE compiler set, 2 the SUBTRACT set and 3 the linker set. Both targets receive
            // equal lines, which the reading test expects to find as one object.
            target->addProperty(makeObject<BuildProperty>(String("Output_Dir"), String("Debug")).get());
            target->addProperty(makeSet("CPP", 1, true, {{"nologo", ""}, {"D", "WIN32"}}).get());
            target->addProperty(makeSet("CPP", -1, false, {{"D", "WIN32"}}).get());
            target->addProperty(makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"subsystem", "console"}}).get());
            project->add(target.get());
        }
        project->addDependency(String(), String("c:/src/lib/util.dsp"));
        // A source file with no path, placed directly in the project and not in a group.
        project->add(makeObject<BuildSourceFile>().get());
        return project;
    }
};

TEST_F(ProjectFileTest, SavedProjectReadsBackEqualWithParents) {
    TempDir dir;
    SmartObject<BuildProject> project = sampleProject();
    String file((dir / "Hello.tavproj").c_str());
    ASSERT_TRUE(DataObject::saveObject(project.get(), file));
    // Saving gives the project the name of the file it was written to, in place of the Hello.dsp
    // set by init.
    EXPECT_EQ(text(project->getFileName()), text(file));

    SmartObject<BuildProject> back = loadBuildProject(file);
    ASSERT_TRUE(back);
    EXPECT_NE(back.get(), project.get());
    EXPECT_EQ(text(back->getFileName()), text(file));
    // The project is the root and has no parent, while each target must point to the project just
    // read and not to the one that was saved.
    EXPECT_EQ(back->m_parent, nullptr);
    ASSERT_EQ(back->getTargetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(back->getTarget(i)->m_parent, back.get());
    EXPECT_FALSE(back->getTarget(0)->m_isModified);
    // Shortened forms are expected from here on: src/util.cpp shows as util.cpp, the configuration
    // loses its "Hello - " prefix, and the dependency on c:/src/lib/util.dsp is named util.
    EXPECT_EQ(text(back->getGroup(0)->getFile(1)), "util.cpp");
    EXPECT_EQ(text(back->getDefaultConfiguration()), "Win32 Debug");
    EXPECT_EQ(text(back->getDependency(0)->m_strProject), "util");
    EXPECT_EQ(back->getGroup(1)->getFileCount(), 0);

    // Lines shared in memory stay one object in the file.
    BuildTarget* debug = back->getTarget(0);
    BuildTarget* release = back->getTarget(1);
    EXPECT_EQ(debug->getPropertyAt(1), release->getPropertyAt(1));
    // The linker set and its options must come back as their derived classes, not as plain
    // BuildParams and BuildParam. The cast in the next check relies on that.
    EXPECT_TRUE(BuildLinkParams::s_class.isKindOf(debug->getPropertyAt(3)));
    EXPECT_TRUE(LinkParam::s_class.isKindOf(static_cast<BuildParams*>(debug->getPropertyAt(3))->getParam(0)));
    BuildCppParams effective(String("CPP"));
    effective.applyProperties(debug->m_properties, String("CPP"));
    // Nothing remains, because the BASE set does not count: if it did, nologo would be left over.
    // The SUBTRACT set then has no WIN32 define to remove.
    EXPECT_EQ(optionList(&effective), "");

    // Equal through and through: both write the same bytes.
    EXPECT_EQ(archiveBytes(project.get(), file.c_str()), archiveBytes(back.get(), file.c_str()));

    // A change after reading stays on its node; saving again to a new file
    // renames the project's file.
    back->getTarget(0)->setPropertyValue(String("Output_Dir"), String("Out"));
    EXPECT_EQ(text(back->getTarget(1)->getPropertyValue(String("Output_Dir"))), "Debug");
    String other((dir / "Other.tavproj").c_str());
    ASSERT_TRUE(DataObject::saveObject(back.get(), other));
    EXPECT_EQ(text(back->getFileName()), text(other));
    EXPECT_NE(archiveBytes(project.get(), file.c_str()), archiveBytes(back.get(), file.c_str()));
}

TEST_F(ProjectFileTest, WorkbenchReaderGivesTheProjectWithParents) {
    SmartObject<BuildProject> project = sampleProject();
    std::string bytes = archiveBytes(project.get(), "Hello.tavproj");
    InputStreamPtr in = archiveInput(bytes);
    // The name passed in here becomes the project's file name, not the one used when the bytes
    // were made. The root must stay in scope, because read is a plain pointer to the same object.
    SmartObject<Object> root = loadObjectFile(in.get(), String("/w/Hello.tavproj"));
    BuildProject* read = asKind<BuildProject>(root.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(text(read->getFileName()), "/w/Hello.tavproj");
    EXPECT_EQ(read->getTarget(1)->m_parent, read);
}

TEST_F(ProjectFileTest, MissingOrForeignFileGivesAClearError) {
    TempDir dir;
    std::string missing = dir / "none.tavproj";
    try {
        loadBuildProject(String(missing.c_str()));
        ADD_FAILURE() << "a missing file loaded";
    } catch (Throwable* e) {
        // The message must name the file, so that a user can tell which one failed. It is checked
        // before the exception is deleted.
        EXPECT_NE(text(e->getMessage()).find("none.tavproj"), std::string::npos) << text(e->getMessage());
        Throwable::Delete(e);
    }

    // An archive whose root is another class.
    std::string foreign = dir / "target.tavproj";
    // The archive itself is well formed; only the class of its root object is wrong.
    TempDir::write(foreign, archiveBytes(makeObject<BuildTarget>().get(), "x"));
    try {
        loadBuildProject(String(foreign.c_str()));
        ADD_FAILURE() << "a target loaded as a project";
    } catch (Throwable* e) {
        EXPECT_NE(text(e->getMessage()).find("target.tavproj"), std::string::npos) << text(e->getMessage());
        Throwable::Delete(e);
    }
}

// Each member of the model holding a kind it may not hold is refused.
TEST_F(ProjectFileTest, MembersOfTheWrongKindAreRefused) {
    struct Case {
        const char* name;
        std::function<void(BuildProject*)> spoil;
    };
    // Each case adds directly to a member list of the model. Writing such a project is expected to
    // succeed, since archiveBytes is called outside the try block below; the refusal has to come
    // from reading.
    const Case cases[] = {
        {"group in the targets", [](BuildProject* p) { p->m_targets.add(makeObject<BuildGroup>(String("g")).get()); }},
        {"target in the groups", [](BuildProject* p) { p->m_groups.add(makeObject<BuildTarget>().get()); }},
        {"node in the dependencies", [](BuildProject* p) { p->m_dependencies.add(makeObject<BuildC>().get()); }},
        {"option among the properties",
         [](BuildProject* p) { p->m_properties.add(makeObject<BuildParam>(String("a")).get()); }},
        {"line among a set's options",
         [](BuildProject* p) {
             // Position 1 is the BASE compiler set of the sample. The cast is unchecked, so this
             // index has to follow any change to the order in sampleProject.
             static_cast<BuildParams*>(p->getTarget(0)->getPropertyAt(1))->m_params.add(
                 makeObject<BuildProperty>(String("x"), String("y")).get());
         }},
        {"target among a group's files",
         [](BuildProject* p) { p->getGroup(0)->m_files->add(makeObject<BuildTarget>().get()); }},
    };
    for (const Case& c : cases) {
        SmartObject<BuildProject> project = sampleProject();
        c.spoil(project.get());
        InputStreamPtr in = archiveInput(archiveBytes(project.get(), "bad.tavproj"));
        bool refused = false;
        try {
            loadObjectFile(in.get(), String("bad.tavproj"));
        } catch (EArchive* e) {
            refused = true;
            EXPECT_EQ(e->getCause(), EArchive::kBadFormat) << c.name;
            Throwable::Delete(e);
        }
        EXPECT_TRUE(refused) << c.name;
    }
}

// A file may hold any byte where a BASE flag is stored: any byte but 0
// reads as a BASE line, and never as a broken truth value.
TEST_F(ProjectFileTest, BaseFlagOfAnyByteReadsAsBase) {
    SmartObject<BuildProject> project = sampleProject();
    project->addProperty(makeObject<BuildProperty>(String("ZZMARK"), String(), 0, true).get());
    std::string bytes = archiveBytes(project.get(), "p.tavproj");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The pattern is six letters and three bytes, nine in all, so the flag is at offset 8.
    const std::string stored("ZZMARK\x00\x7f\x01", 9);
    size_t at = bytes.find(stored);
    ASSERT_NE(at, std::string::npos);
    // 35 is neither 0 nor 1. Copied straight into a bool it would be undefined behavior in C++, so
    // the reader has to compare the byte with 0.
    bytes[at + 8] = 35;
    InputStreamPtr in = archiveInput(bytes);
    SmartObject<Object> root = loadObjectFile(in.get(), String("p.tavproj"));
    BuildProject* read = asKind<BuildProject>(root.get());
    ASSERT_NE(read, nullptr);
    int index = read->indexOfProperty(String("ZZMARK"), true);
    ASSERT_GE(index, 0);
    EXPECT_EQ(read->indexOfProperty(String("ZZMARK"), false), -1);
    EXPECT_TRUE(read->getPropertyAt(index)->isBase());
    EXPECT_EQ(text(read->getPropertyAt(index)), "BASE ZZMARK");
}

// Every cut and every flipped byte of a saved project either reads or
// throws; none crashes (the sanitizer build checks memory too).
TEST_F(ProjectFileTest, DamagedFilesNeverCrash) {
    std::string bytes = archiveBytes(sampleProject().get(), "Hello.tavproj");
    ASSERT_GT(bytes.size(), 100u);
    int refused = 0;
    auto tryLoad = [&](const std::string& damaged) {
        InputStreamPtr in = archiveInput(damaged);
        try {
            SmartObject<Object> root = loadObjectFile(in.get(), String("Hello.tavproj"));
            // A damaged file that still loads is put to use: its text is made, its targets are
            // visited and it is written again, so that a bad pointer inside it would show. The
            // root may also be of another class or a target may be null, and both are passed over.
            if (BuildProject* project = asKind<BuildProject>(root.get())) {
                project->toString();
                for (int i = 0; i < project->getTargetCount(); ++i)
                    if (project->getTarget(i)) {
                        EXPECT_EQ(project->getTarget(i)->m_parent, project);
                    }
                archiveBytes(project, "again");
            }
        } catch (Throwable* e) {
            ++refused;
            Throwable::Delete(e);
        }
    };
    // The cuts run from no bytes at all to one byte short of the whole file.
    for (size_t cut = 0; cut < bytes.size(); ++cut) tryLoad(bytes.substr(0, cut));
    for (size_t at = 0; at < bytes.size(); ++at)
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            tryLoad(damaged);
        }
    // With n bytes there are n cuts and 3n flips, and at least n of these 4n loads must throw; 500
    // bytes would mean 2000 loads and 500 refusals or more. This catches a reader that accepts
    // nearly everything.
    EXPECT_GE(refused, static_cast<int>(bytes.size()));
}

}  // namespace

}  // namespace ProjectFileTestLocal
