// Archives that zip, tar, gzip and gcab made and compound files that gsf
// made, damaged the way files get damaged (cut short, a header overwritten,
// a checksum that no longer matches), opened in the data-file viewer as the
// workbench opens them:
// the project log says once which file is damaged and where, and every
// entry that can still be read shows in the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Registration.h"
#include "RunProgram.h"
#include "ShownFileTest.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "containers/StgParsers.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "revisions/workspace/Project.h"
#include "larkwin/Testing.h"
#include "viewers/TabDataFileViewer.h"

namespace DamagedArchivesTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Letters that deflate does not squeeze much, so that the data of the
// long member spans several hundred bytes of the archive.
std::string scrambled(size_t length) {
    std::string out;
    uint32_t state = 12345;
    while (out.size() < length) {
        state = state * 1103515245u + 12345u;
        out += static_cast<char>('a' + (state >> 16) % 26);
    }
    return out;
}

const char kOne[] = "the first member, short\n";
const char kThree[] = "the third member, in another folder\n";
const std::vector<std::string> kMembers = {"a/one.txt", "a/two.txt", "b/three.txt"};

// Offset of the nth occurrence of a byte pattern, or npos.
size_t nth(const std::string& bytes, const std::string& pattern, int n) {
    size_t at = std::string::npos;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find(pattern, at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) break;
    }
    return at;
}

struct Damage {
    const char* label;
    // The damaged copy of the sound bytes.
    std::function<std::string(const std::string&)> spoil;
    // What the one log line says after the file's path; empty: no line.
    std::string says;
    std::vector<std::string> shown;
};

class DamagedArchivesTest : public ShownFileTest {
protected:
    void SetUp() override {
        ShownFileTest::SetUp();
        fs::create_directories(m_dir / "src/a");
        fs::create_directories(m_dir / "src/b");
        TempDir::write(m_dir / "src/a/one.txt", kOne);
        TempDir::write(m_dir / "src/a/two.txt", scrambled(3000));
        TempDir::write(m_dir / "src/b/three.txt", kThree);
    }

    // A tool run in the folder of the members, so that they keep their paths.
    std::string make(const std::string& name, std::vector<std::string> tool) {
        tool.insert(tool.begin(), {std::string("env"), std::string("-C"), m_dir / "src"});
        ProgramResult made = runProgram(tool, ProgramErrors::merged);
        EXPECT_TRUE(made.ok()) << made.output;
        return TempDir::read(m_dir / ("src/" + name));
    }

    // The lines the log gained while the file was shown.
    std::vector<std::string> logged(DataFile* shown) { return show(shown).logged; }

    // The data files of the archive's tree (the parse is the one the viewer
    // made, from the cache), as paths below its root.
    std::vector<std::string> treeOf(DataFile* archive) {
        FileSet* root = rootOf(archive);
        std::vector<std::string> paths;
        if (root) collect(root, "", paths);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // The tree the parse put at the top of its result.
    FileSet* rootOf(DataFile* archive) {
        SmartObject<Object> parsed = m_actions->runAction(String("parse"), archive, false, nullptr);
        ObjectCollection* result = dynamic_cast<ObjectCollection*>(parsed.get());
        SmartObject<VectorObject> children = result ? result->getChildren() : SmartObject<VectorObject>();
        return children && children->size() > 0 ? dynamic_cast<FileSet*>(static_cast<Object*>(children->get(0))) : nullptr;
    }
    static void collect(FileSet* set, const std::string& prefix, std::vector<std::string>& paths) {
        if (LinkedListObject* files = set->getFiles())
            for (__Position* pos = files->getFirstEntry(); pos;)
                paths.push_back(prefix + text(static_cast<DataFile*>(files->getNext(pos))->m_strFileName));
        if (LinkedListObject* sets = set->getFileSets())
            for (__Position* pos = sets->getFirstEntry(); pos;) {
                FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
                collect(child, prefix + text(child->m_strDirName) + "/", paths);
            }
    }

    void check(const std::string& extension, const std::string& sound, const std::vector<Damage>& cases) {
        int number = 0;
        for (const Damage& c : cases) {
            SCOPED_TRACE(c.label);
            std::string name = "case" + std::to_string(number++) + extension;
            DataFile* archive = file(name, c.spoil(sound));
            ASSERT_TRUE(archive);
            std::vector<std::string> lines = logged(archive);
            if (c.says.empty()) {
                EXPECT_TRUE(lines.empty()) << lines.front();
            } else {
                ASSERT_EQ(lines.size(), 1u) << "one line, and only one, tells the user";
                EXPECT_EQ(lines[0], (m_dir / name) + " is damaged: " + c.says);
            }
            EXPECT_EQ(treeOf(archive), c.shown) << "what can be read still shows";
            EXPECT_EQ(logged(archive), std::vector<std::string>{}) << "shown again, it is not told again";
        }
    }
};

std::string cutAt(const std::string& bytes, size_t length) { return bytes.substr(0, std::min(length, bytes.size())); }

std::string overwrite(std::string bytes, size_t at, const std::string& with) {
    if (at != std::string::npos && at + with.size() <= bytes.size()) bytes.replace(at, with.size(), with);
    return bytes;
}

uint32_t u32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

// The file offset of a compound file's sector (512-byte sectors).
size_t sectorAt(uint32_t sector) { return (size_t(sector) + 1) * 512; }

}  // namespace

TEST_F(DamagedArchivesTest, ZipArchives) {
    std::string sound = make("sound.zip", {"zip", "-q", "-X", "sound.zip", "a/", "a/one.txt", "a/two.txt", "b/", "b/three.txt"});
    ASSERT_GT(sound.size(), 1000u);
    const std::string local("PK\3\4", 4);
    size_t two = nth(sound, local, 2);    // a/, a/one.txt, then a/two.txt
    size_t three = nth(sound, local, 4);  // b/, then b/three.txt
    ASSERT_NE(three, std::string::npos);
    std::string twoOffset = std::to_string(two);
    std::string threeOffset = std::to_string(three);
    check(".zip", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", kMembers},
              {"cut at 300 bytes, inside the long member's data", [](const std::string& b) { return cutAt(b, 300); },
               "the entry a/two.txt is cut short", {"a/one.txt", "a/two.txt"}},
              {"cut inside a local header", [&](const std::string& b) { return cutAt(b, three + 10); },
               "the header at offset " + threeOffset + " is cut short", {"a/one.txt", "a/two.txt"}},
              {"cut inside the central directory", [](const std::string& b) { return cutAt(b, b.size() - 30); },
               "the end of its central directory is missing", kMembers},
              {"a local header overwritten and the central directory cut",
               [&](const std::string& b) { return overwrite(cutAt(b, b.size() - 30), two, "XXXX"); },
               "no ZIP record at offset " + twoOffset, {"a/one.txt"}},
              {"empty", [](const std::string&) { return std::string(); }, "the end of its central directory is missing", {}},
          });
}

// A whole central directory is the listing: a member whose local header
// is overwritten still shows, and opening it says which member it is.
TEST_F(DamagedArchivesTest, AZipMemberWithAnOverwrittenLocalHeaderSaysWhichMember) {
    std::string sound = make("sound.zip", {"zip", "-q", "-X", "sound.zip", "a/", "a/one.txt", "a/two.txt", "b/", "b/three.txt"});
    DataFile* archive = file("local.zip", overwrite(sound, nth(sound, std::string("PK\3\4", 4), 2), "XXXX"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(logged(archive), std::vector<std::string>{}) << "the local header is only read once the member is";
    EXPECT_EQ(treeOf(archive), kMembers);
    FileSet* root = rootOf(archive);
    ASSERT_TRUE(root);
    DataFile* bad = root->findFileByPath(String("/a/two.txt"));
    ASSERT_TRUE(bad);
    Script::get().clear();
    Script::get().answerMessageBox(1);
    show(bad);
    std::string prompts = Script::get().getLog();
    EXPECT_NE(prompts.find("Entry data cannot be read: a/two.txt"), std::string::npos) << prompts;
    EXPECT_EQ(Script::get().getPendingCount(), 0) << "one message box";
}

// The damage of a member's data shows when the member is opened: its
// message names the member, and the other members still open.
TEST_F(DamagedArchivesTest, AZipMemberWithAWrongCrcSaysWhichMember) {
    std::string sound = make("sound.zip", {"zip", "-q", "-X", "sound.zip", "a/", "a/one.txt", "a/two.txt", "b/", "b/three.txt"});
    size_t one = nth(sound, std::string("PK\1\2", 4), 1);
    ASSERT_NE(one, std::string::npos);
    std::string spoiled = sound;
    spoiled[one + 16] = static_cast<char>(spoiled[one + 16] ^ 0x5A);  // the central header's CRC-32
    DataFile* archive = file("crc.zip", spoiled);
    ASSERT_TRUE(archive);
    EXPECT_EQ(logged(archive), std::vector<std::string>{}) << "the CRC is only known once the member is read";
    FileSet* root = rootOf(archive);
    ASSERT_TRUE(root);
    DataFile* bad = root->findFileByPath(String("/a/one.txt"));
    DataFile* good = root->findFileByPath(String("/b/three.txt"));
    ASSERT_TRUE(bad && good);

    Script::get().clear();
    Script::get().answerMessageBox(1);
    show(bad);
    std::string prompts = Script::get().getLog();
    EXPECT_NE(prompts.find("CRC-32 of the entry does not match: a/one.txt"), std::string::npos) << prompts;
    EXPECT_EQ(Script::get().getPendingCount(), 0) << "one message box";

    // View Decompressed on it: no copy, and the log says why.
    ProjectLog* log = m_actions->getProjectLog();
    int before = log->getCount();
    EXPECT_FALSE(m_actions->runAction(String("decompress"), bad, false, nullptr));
    ASSERT_EQ(log->getCount(), before + 1);
    EXPECT_EQ(text(log->getItem(before)->toString()), "IOException::CRC-32 of the entry does not match: a/one.txt");

    Script::get().clear();
    EXPECT_EQ(logged(good), std::vector<std::string>{});
    EXPECT_EQ(Script::get().getLog(), "") << "a sound member opens without a word";
}

TEST_F(DamagedArchivesTest, TarArchives) {
    std::string sound = make("sound.tar", {"tar", "--format=gnu", "--no-recursion", "-cf", "sound.tar", "a", "a/one.txt",
                                           "a/two.txt", "b", "b/three.txt"});
    ASSERT_EQ(sound.size() % 10240, 0u);
    size_t two = 3 * 512;    // a/, a/one.txt and its data block
    size_t three = 11 * 512; // then a/two.txt, its 6 data blocks and b/
    ASSERT_EQ(sound.compare(two, 9, "a/two.txt"), 0);
    ASSERT_EQ(sound.compare(three, 11, "b/three.txt"), 0);
    check(".tar", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", kMembers},
              {"cut inside a member's data", [&](const std::string& b) { return cutAt(b, two + 512 + 1000); },
               "the member a/two.txt is cut short", {"a/one.txt", "a/two.txt"}},
              {"cut inside a header", [&](const std::string& b) { return cutAt(b, three + 100); },
               "the archive ends inside the header at offset " + std::to_string(three), {"a/one.txt", "a/two.txt"}},
              {"cut where a block ends", [&](const std::string& b) { return cutAt(b, three + 1024); }, "", kMembers},
              {"a header's date overwritten", [&](const std::string& b) { return overwrite(b, two + 136, "99999"); },
               "the header of a/two.txt at offset " + std::to_string(two) + " has a wrong checksum", kMembers},
          });
}

TEST_F(DamagedArchivesTest, Cabinets) {
    std::string sound = make("sound.cab", {"gcab", "-c", "-z", "sound.cab", "a/one.txt", "a/two.txt", "b/three.txt"});
    ASSERT_GT(sound.size(), 200u);
    std::string size = std::to_string(sound.size());
    check(".cab", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", kMembers},
              {"cut in half", [](const std::string& b) { return cutAt(b, b.size() / 2); },
               "it is cut short (" + std::to_string(sound.size() / 2) + " of its " + size + " bytes)", kMembers},
              {"cut inside the list of files", [](const std::string& b) { return cutAt(b, 36 + 8 + 16 + 4); },
               "it is cut short (64 of its " + size + " bytes)", {}},
          });
}

// A gzip file is decompressed on request; a damaged one says so in the log
// with its path, and gives no copy.
TEST_F(DamagedArchivesTest, GzipFiles) {
    std::string plain = scrambled(5000);
    TempDir::write(m_dir / "src/data.txt", plain);
    std::string sound = make("data.txt.gz", {"gzip", "-n", "-k", "data.txt"});
    ASSERT_GT(sound.size(), 100u);
    struct Case {
        const char* label;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"sound", sound, ""},
        {"cut short", cutAt(sound, sound.size() / 2), "Unexpected end of compressed data"},
        {"the CRC-32 changed", overwrite(sound, sound.size() - 8, "XXXX"), "CRC-32 of the data does not match"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "gz" + std::to_string(number++) + ".txt.gz";
        DataFile* packed = file(name, c.bytes);
        ASSERT_TRUE(packed);
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        SmartObject<Object> copy = m_actions->runAction(String("decompress"), packed, false, nullptr);
        MemDataFile* unpacked = dynamic_cast<MemDataFile*>(copy.get());
        if (c.says.empty()) {
            ASSERT_TRUE(unpacked);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked->m_data), unpacked->m_size), plain);
            EXPECT_EQ(log->getCount(), before);
            continue;
        }
        EXPECT_FALSE(unpacked);
        ASSERT_EQ(log->getCount(), before + 1);
        std::string line = text(log->getItem(before)->toString());
        EXPECT_NE(line.find(c.says + ": " + (m_dir / name)), std::string::npos) << line;
    }
}

// A cabinet cut inside its one compressed block has no member left to
// read; opening one says so in the log rather than leaving an empty pane.
TEST_F(DamagedArchivesTest, AMemberOfACutCabinetSaysItCannotBeRead) {
    std::string sound = make("sound.cab", {"gcab", "-c", "-z", "sound.cab", "a/one.txt", "a/two.txt", "b/three.txt"});
    DataFile* archive = file("cut.cab", cutAt(sound, sound.size() - 10));
    ASSERT_EQ(logged(archive).size(), 1u);
    FileSet* root = rootOf(archive);
    ASSERT_TRUE(root);
    DataFile* member = root->findFileByPath(String("/b/three.txt"));
    ASSERT_TRUE(member);
    Script::get().clear();
    EXPECT_EQ(logged(member), std::vector<std::string>{"Cannot read " + text(member->getPath())});
    EXPECT_EQ(Script::get().getLog(), "");
}

// gsf writes a compound file's streams first and its tables last: cut
// before its allocation table, nothing of it can be read; cut inside the
// table, the entries whose links it still holds are read.
TEST_F(DamagedArchivesTest, CompoundFiles) {
    if (!programExists("/usr/bin/gsf")) FAIL() << "libgsf-bin is not installed (scripts/setup.sh installs it)";
    TempDir::write(m_dir / "src/a/two.txt", scrambled(6000));  // in sectors of its own, past the mini stream
    std::string sound = make("sound.doc", {"gsf", "createole", "sound.doc", "a", "b"});
    ASSERT_GT(sound.size(), 6000u);
    uint32_t directory = u32At(sound, 48);
    size_t table = sectorAt(u32At(sound, 76));
    ASSERT_EQ(table + 512, sound.size()) << "gsf puts its one table part last";
    ASSERT_LT(sectorAt(directory), table);
    std::string tableAt = "the allocation table at offset " + std::to_string(table);
    check(".doc", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", kMembers},
              {"cut inside the table's unused entries", [](const std::string& b) { return cutAt(b, b.size() - 100); },
               tableAt + " is cut short", kMembers},
              // The directory's first sector holds the root, a and a's two
              // streams; the link to its second, with b, is lost.
              {"cut inside the table, before the directory's link",
               [&](const std::string& b) { return cutAt(b, table + 4 * directory); }, tableAt + " is cut short",
               {"a/one.txt", "a/two.txt"}},
              {"cut inside the directory", [&](const std::string& b) { return cutAt(b, sectorAt(directory) + 600); },
               tableAt + " lies past its end", {}},
              {"cut inside a stream", [](const std::string& b) { return cutAt(b, 2000); }, tableAt + " lies past its end", {}},
          });
    // A compound file of a type nothing parses shows in the compound-document
    // viewer alone, which says the same of it.
    check(".ole", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", {}},
              {"cut inside the table's unused entries", [](const std::string& b) { return cutAt(b, b.size() - 100); },
               tableAt + " is cut short", {}},
              {"cut inside the directory", [&](const std::string& b) { return cutAt(b, sectorAt(directory) + 600); },
               tableAt + " lies past its end", {}},
          });
    // Cut inside its header, it is no compound file that can be read: there
    // is nothing to keep, and the log says why whenever it is shown.
    DataFile* cut = file("header.doc", cutAt(sound, 300));
    ASSERT_TRUE(cut);
    EXPECT_EQ(logged(cut), std::vector<std::string>{(m_dir / "header.doc") + " is damaged: its header is cut short"});
    EXPECT_TRUE(treeOf(cut).empty());
}

// The files this workbench writes keep their tables first: cut later, they
// lose only the entries and streams past the cut.
TEST_F(DamagedArchivesTest, CompoundFilesWithTheirTablesFirst) {
    std::string path = m_dir / "src/made.doc";
    std::string two = scrambled(6000);
    {
        SmartObject<ObjectStg> stg = createStgFile(String(path.c_str()));
        RootStgFileSet* root = rootFileSetOf(stg);
        ASSERT_TRUE(root);
        auto write = [](DataFile* file, const std::string& bytes) {
            OutputStreamPtr out = file->getOutputStream();
            ASSERT_TRUE(out);
            out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
            out->close();
        };
        // The directory's second sector comes before the long stream's data.
        write(root->getOrCreateFileSet(String("a"))->getOrCreateFile(String("one.txt")), kOne);
        write(root->getOrCreateFileSet(String("b"))->getOrCreateFile(String("three.txt")), kThree);
        write(root->getOrCreateFileSet(String("a"))->getOrCreateFile(String("two.txt")), two);
    }
    if (programExists("/usr/bin/gsf")) {
        ProgramResult listed = runProgram({"gsf", "list", path}, ProgramErrors::merged);
        ASSERT_TRUE(listed.ok()) << listed.output;
        EXPECT_NE(listed.output.find("b/three.txt"), std::string::npos) << listed.output;
    }
    std::string sound = TempDir::read(path);
    size_t second = sectorAt(u32At(sound, sectorAt(0) + 4 * u32At(sound, 48)));  // the table is sector 0
    size_t data = sound.find(two.substr(0, 64));
    ASSERT_NE(data, std::string::npos);
    ASSERT_LT(second, data);
    check(".doc", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", kMembers},
              {"cut inside a stream", [&](const std::string& b) { return cutAt(b, data + 3000); },
               "the stream a/two.txt is cut short", kMembers},
              {"cut inside the directory's second sector", [&](const std::string& b) { return cutAt(b, second + 100); },
               "the directory at offset " + std::to_string(second) + " is cut short", {"a/one.txt"}},
          });
    check(".ole", sound,
          {
              {"sound", [](const std::string& b) { return b; }, "", {}},
              {"cut inside a stream", [&](const std::string& b) { return cutAt(b, data + 3000); },
               "the stream a/two.txt is cut short", {}},
              {"cut inside the directory's second sector", [&](const std::string& b) { return cutAt(b, second + 100); },
               "the directory at offset " + std::to_string(second) + " is cut short", {}},
          });
}

// "View Decompressed" on a member whose data cannot be read: no copy, and
// the log says why, naming the member as the cabinet does.
TEST_F(DamagedArchivesTest, ViewDecompressedOnACabinetMemberSaysWhyItCannot) {
    std::string packed = make("packed.cab", {"gcab", "-c", "-z", "packed.cab", "a/one.txt", "a/two.txt", "b/three.txt"});
    std::string stored = make("stored.cab", {"gcab", "-c", "stored.cab", "a/one.txt", "a/two.txt", "b/three.txt"});
    size_t block = packed.find("CK");
    ASSERT_NE(block, std::string::npos);
    struct Case {
        const char* label;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"sound", packed, ""},
        {"cut inside its compressed block", cutAt(packed, packed.size() - 10), "Unexpected end of compressed data"},
        // The first deflate block header with the reserved block type.
        {"its compressed block overwritten", overwrite(packed, block + 2, "\xff\xff\xff\xff"), "Deflate failed"},
        {"a folder gcab stored, not compressed", stored, ""},
        {"a folder of another method", overwrite(packed, 36 + 6, std::string("\x03\x00", 2)),
         "Only stored and MSZIP folders can be decompressed"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DataFile* archive = file("member" + std::to_string(number++) + ".cab", c.bytes);
        FileSet* root = archive ? rootOf(archive) : nullptr;
        ASSERT_TRUE(root);
        DataFile* member = root->findFileByPath(String("/a/one.txt"));
        ASSERT_TRUE(member);
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        SmartObject<Object> copy = m_actions->runAction(String("decompress"), member, false, nullptr);
        MemDataFile* unpacked = dynamic_cast<MemDataFile*>(copy.get());
        if (c.says.empty()) {
            ASSERT_TRUE(unpacked);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked->m_data), unpacked->m_size), kOne);
            EXPECT_EQ(log->getCount(), before);
            continue;
        }
        EXPECT_FALSE(unpacked);
        ASSERT_EQ(log->getCount(), before + 1);
        EXPECT_EQ(text(log->getItem(before)->toString()), "IOException::" + c.says + ": a\\one.txt");
    }
}

}  // namespace DamagedArchivesTestLocal
