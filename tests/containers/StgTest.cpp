// The compound-file engine against files made by libgsf's gsf createole,
// msitools' msibuild and a version-4 file built by hand, each listed and
// read as Python's olefile lists and reads it; and files the engine writes,
// read back by olefile and gsf. The read-only structured-storage layer of
// the compound-document viewer is held to the same listings.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "lang/UnicodeString.h"
#include "containers/Stg.h"
#include "lang/UnicodeString.h"
#include "containers/StructuredStorage.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace StgTestLocal {

namespace {

using Lines = std::vector<std::string>;
using namespace StgLayout;

// The engine's classes are registered from gtest's global SetUp, ahead of the first test, because
// openStg makes its ObjectStg through makeObject.
class StgEnvironment : public testing::Environment {
public:
    void SetUp() override { registerStgClasses(); }
};
// Initialising this variable adds the environment before RUN_ALL_TESTS runs. gtest owns the object
// from then on and deletes it itself.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new StgEnvironment);

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Asks the same interpreter that later runs the oracle script. A failed import shows up as a
// failed exit status, and its error text is discarded.
bool haveOlefile() { return runProgram({python(), "-c", "import olefile"}, ProgramErrors::discarded).ok(); }

// The inner call with Z_NULL gives zlib's starting value, 0. Empty input therefore yields 0, the
// same as Python's zlib.crc32(b''), so empty streams list as "0 0" on both sides.
uint32_t crc32Of(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// Members are destroyed in reverse order, so stg lets go of its bytes before file closes the
// stream they come from. Swapping the two fields would reverse that. A null stg means that the
// header was refused.
struct Opened {
    InputStreamPtr file;
    SmartObject<ObjectStg> stg;
};

// The file mapped for reading, or for writing when asked.
Opened openStg(const std::string& path, bool writable = false) {
    Opened opened;
    opened.file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(opened.file.get());
    opened.stg = makeObject<ObjectStg>();
    opened.stg->init(String(path.c_str()), bytes.get());
    // The writable flag is set before the header is bound, and the directory is read last, once
    // bindHeader has accepted the file. On refusal the engine object is replaced by a null one,
    // which callers test for.
    if (writable) opened.stg->setWritable(true);
    if (!opened.stg->bindHeader()) opened.stg = SmartObject<ObjectStg>();
    else opened.stg->readDirectory();
    return opened;
}

// "path/" for storages, "path size crc" for streams, below the root.
void listEntries(ObjectStg* stg, Lines& lines) {
    // The root, id 0, starts with an empty path, so top-level entries get no prefix and the lines
    // match olefile's, which leave the root out.
    std::map<int32_t, std::string> paths{{0, ""}};
    // A storage has to be visited before its children: its path is stored here and looked up by
    // them. For an unknown parent, paths[parent] would insert an empty string and the child would
    // be listed as if it lay at the top.
    stg->forEachEntry(0, [&](int32_t id, int32_t parent) {
        std::string path = paths[parent] + stg->entryName(id).c_str();
        uint8_t type = stg->entryType(id);
        if (type == kTypeStorage) {
            lines.push_back(path + "/");
            paths[id] = path + "/";
        } else if (type == kTypeStream) {
            StgStream* stream = stg->getStream(id);
            std::vector<uint8_t> bytes(stream ? stream->getSize() : 0);
            // The count actually read goes into the line, and the checksum covers just those
            // bytes. A short read therefore differs from the oracle's line instead of being hidden
            // behind the size in the directory. A null stream is listed with 0 bytes.
            uint32_t read = stream && !bytes.empty() ? stream->read(0, bytes.data(), static_cast<uint32_t>(bytes.size())) : 0;
            lines.push_back(path + " " + std::to_string(read) + " " + std::to_string(crc32Of(bytes.data(), read)));
        }
    });
}

// Sorted because the engine's tree order and olefile's order need not agree. A refused file gives
// one marker line, which differs from the empty listing of a compound file without entries.
Lines ourListing(const std::string& path) {
    Opened opened = openStg(path);
    Lines lines;
    if (!opened.stg) return {"<not a compound file>"};
    listEntries(opened.stg, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The same listing through the structured-storage calls, which share
// nothing with the engine.
// Names as the tree shows them, in UTF-8.
std::string utf8Name(const char16_t* name) {
    String text = utf8OfText16(name, lengthOfText16(name));
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// Returns void because gtest's ASSERT macros need it. It calls itself for each storage it can
// open, passing the path so far as prefix; a storage that fails to open still has its own line but
// no children.
void listStorage(IStorage* storage, const std::string& prefix, Lines& lines) {
    IEnumSTATSTG* elements = nullptr;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
    STATSTG element;
    while (elements->Next(1, &element, nullptr) == S_OK) {
        std::string path = prefix + utf8Name(element.pwcsName);
        if (element.type == STGTY_STORAGE) {
            lines.push_back(path + "/");
            IStorage* child = nullptr;
            if (storage->OpenStorage(element.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &child) == S_OK) {
                listStorage(child, path + "/", lines);
                child->Release();
            }
        } else if (element.type == STGTY_STREAM) {
            IStream* stream = nullptr;
            // One byte more than the stated size, so data() is valid for an empty stream and a
            // stream that runs past its size would show in the count.
            std::vector<uint8_t> bytes(element.cbSize + 1);
            uint32_t read = 0;
            if (storage->OpenStream(element.pwcsName, nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) {
                // Asking for one byte too many must still return S_OK, with the real count in
                // read. Any other result is listed as 0 bytes, giving a line such as "Alpha 0 0".
                if (stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read) != S_OK) read = 0;
                stream->Release();
            }
            lines.push_back(path + " " + std::to_string(read) + " " + std::to_string(crc32Of(bytes.data(), read)));
        }
        // The enumerator allocates each name and the caller has to free it with the COM allocator.
        // This comes last because the name is still needed to open the storage or stream.
        malloc->Free(element.pwcsName);
    }
    elements->Release();
}

// Through structured storage; damage, when given, receives what the open
// could not read.
Lines storageListing(const std::string& path, std::string* damage = nullptr) {
    // Each char becomes one UTF-16 unit without decoding, so the path has to be ASCII.
    std::u16string wide(path.begin(), path.end());
    IStorage* root = nullptr;
    if (StgOpenStorage(wide.c_str(), nullptr, STGM_SHARE_DENY_WRITE, nullptr, 0, &root) != S_OK) return {"<not a compound file>"};
    Lines lines;
    listStorage(root, "", lines);
    // Asked after the whole listing has been read and before Release, since root may not be used
    // afterwards.
    if (damage) *damage = StgDamage(root);
    root->Release();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A line counts once its newline is found, so "a\nb\n" gives a and b, while "a\nb" gives a alone.
// The oracle script ends each of its lines with a newline.
Lines splitLines(const std::string& text) {
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

Lines oracleListing(const std::string& path) {
    // The script prints the same two line forms as listEntries, so the results compare as plain
    // text. It writes bytes with surrogatepass because a name may hold a lone surrogate, which the
    // ordinary UTF-8 encoder rejects. Error output is merged, so a warning becomes an extra line
    // and fails the comparison.
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,olefile,zlib\no=olefile.OleFileIO(sys.argv[1])\n"
         "for e in o.listdir(streams=True,storages=True):\n"
         "  p='/'.join(e)\n"
         "  if o.get_type(e)==olefile.STGTY_STORAGE: t=p+'/'\n"
         "  else:\n"
         "    d=o.openstream(e).read(); t='%s %d %d'%(p,len(d),zlib.crc32(d))\n"
         "  sys.stdout.buffer.write(t.encode('utf-8','surrogatepass')+b'\\n')\n",
         path},
        ProgramErrors::merged);
    EXPECT_TRUE(result.ok()) << result.output;
    return splitLines(result.output);
}

// A version-4 file (4096-byte sectors): a regular stream, a stream in the
// mini stream and a storage holding a stream.
const char kVersion4Script[] =
    "import struct,sys\n"
    "SS=4096\nF=0xFFFFFFFF;E=0xFFFFFFFE;FAT=0xFFFFFFFD\n"
    "alpha=bytes(i*7&255 for i in range(10000));beta=b'beta in the mini stream '*4;gamma=b'g'*5000\n"
    "fat=[FAT,E,E,E,5,6,E,8,E]+[F]*(1024-9)\n"
    "mini=[1,E]+[F]*(1024-2)\n"
    "def entry(name,typ,left,right,child,start,size):\n"
    "  n=(name+'\\0').encode('utf-16-le') if name else b''\n"
    "  return n.ljust(64,b'\\0')+struct.pack('<HBBIII',len(n),typ,1,left,right,child)+bytes(16)+struct.pack('<IQQIQ',0,0,0,start,size)\n"
    "d=entry('Root Entry',5,F,F,1,3,128)+entry('Alpha',2,2,3,F,4,len(alpha))+entry('beta',2,F,F,F,0,len(beta))\n"
    "d+=entry('Folder',1,F,F,4,E,0)+entry('gamma',2,F,F,F,7,len(gamma))\n"
    "d=d.ljust(SS,b'\\0')\n"
    "h=bytes([0xD0,0xCF,0x11,0xE0,0xA1,0xB1,0x1A,0xE1])+bytes(16)+struct.pack('<HHHHH',0x3E,4,0xFFFE,12,6)+bytes(6)\n"
    "h+=struct.pack('<IIIIIIIII',1,1,1,0,4096,2,1,E,0)+struct.pack('<I',0)+struct.pack('<I',F)*108\n"
    "out=h.ljust(SS,b'\\0')+struct.pack('<1024I',*fat)+d+struct.pack('<1024I',*mini)\n"
    "out+=beta.ljust(SS,b'\\0')+alpha.ljust(3*SS,b'\\0')+gamma.ljust(2*SS,b'\\0')\n"
    "open(sys.argv[1],'wb').write(out)\n";

// Each case's last command completes a file, which is then listed by the engine, by structured
// storage and by olefile. The three listings have to be equal, and findDamage has to find nothing
// in a file that is whole.
TEST(StgTest, FilesOfRealToolsListAndReadAsOlefileReadsThem) {
    if (!haveOlefile()) FAIL() << "python3-olefile is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "tree/Sub/Deeper"});
    TempDir::write(dir / "tree/a.txt", "hello compound file\n");
    TempDir::write(dir / "tree/empty", "");
    std::string noise;
    // Repeatable noise: the product wraps at 32 bits and its top byte is kept, giving 0x00, 0x9E,
    // 0x3C for i = 0, 1, 2. The same formula serves the other tests.
    for (int i = 0; i < 70000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    TempDir::write(dir / "tree/Sub/noise.bin", noise);
    // These two sizes sit on either side of the cutoff: 4095 bytes go in the mini stream, 4096 in
    // regular sectors.
    TempDir::write(dir / "tree/Sub/Deeper/small.txt", std::string(4095, 's'));
    TempDir::write(dir / "tree/Sub/Deeper/cutoff.txt", std::string(4096, 'c'));
    // Past 109 table sectors (7 MB of 512-byte sectors) the table goes on
    // in the double-indirect chain.
    std::string big;
    // 7800000 bytes need 15235 sectors of 512 bytes. One table sector describes 128 of them, so
    // the table takes at least 120 sectors, more than the 109 the header can name.
    for (int i = 0; i < 7800000; ++i) big += static_cast<char>('a' + (i * 7) % 26);
    TempDir::write(dir / "big/huge.bin", "");
    runProgram({"mkdir", "-p", dir / "big"});
    TempDir::write(dir / "big/huge.bin", big);
    struct Case {
        const char* label;
        std::vector<std::string> command;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"gsf createole", {"gsf", "createole", dir / "gsf.ole", dir / "tree/a.txt", dir / "tree/empty", dir / "tree/Sub"}, dir / "gsf.ole"},
        {"gsf createole, 8 MB", {"gsf", "createole", dir / "big.ole", dir / "big/huge.bin", dir / "tree/a.txt"}, dir / "big.ole"},
        {"msibuild", {"msibuild", dir / "test.msi", "-q", "INSERT INTO `Things` (`Name`,`Value`) VALUES ('alpha','one')"}, dir / "test.msi"},
        {"version 4 by hand", {python(), "-c", kVersion4Script, dir / "v4.cfb"}, dir / "v4.cfb"},
    };
    // An installer database: summary information, a binary stream and a
    // table, whose stream names use the code units above 0xFF.
    runProgram({"msibuild", dir / "test.msi", "-s", "Test"}, ProgramErrors::discarded);
    runProgram({"msibuild", dir / "test.msi", "-a", "Binary.noise", dir / "tree/Sub/noise.bin"}, ProgramErrors::discarded);
    // The table has to exist before the loop runs the msibuild case, whose INSERT adds a row to
    // it.
    runProgram({"msibuild", dir / "test.msi", "-q", "CREATE TABLE `Things` (`Name` CHAR(72) NOT NULL, `Value` CHAR(72) PRIMARY KEY `Name`)"},
               ProgramErrors::discarded);
    for (const Case& c : cases) {
        // A missing tool fails the test but lets the other cases run. Python is exempt because
        // python() may return a full path or a bare name, and neither fits behind "/usr/bin/".
        if (!programExists("/usr/bin/" + c.command[0]) && c.command[0] != python()) {
            ADD_FAILURE() << c.command[0] << " is not installed";
            continue;
        }
        ASSERT_TRUE(runProgram(c.command, ProgramErrors::discarded).ok()) << c.label;
        Lines expected = oracleListing(c.file);
        // Without this, an oracle that listed nothing would agree with readers that also found
        // nothing.
        EXPECT_FALSE(expected.empty()) << c.label;
        EXPECT_EQ(ourListing(c.file), expected) << c.label;
        EXPECT_EQ(storageListing(c.file), expected) << c.label << ", through structured storage";
        Opened opened = openStg(c.file);
        ASSERT_TRUE(opened.stg) << c.label;
        String damage = opened.stg->findDamage();
        EXPECT_TRUE(damage.isEmpty()) << c.label << ", a whole file: " << damage.c_str();
    }
}

// Cut anywhere, a file opened through structured storage either lists and
// reads all it held or says what it could not read: it never loses an entry
// or a stream's bytes without a word.
TEST(StgTest, CutFilesSayWhatTheyLost) {
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "tree/Sub"});
    TempDir::write(dir / "tree/a.txt", "hello compound file\n");
    std::string noise;
    for (int i = 0; i < 9000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    TempDir::write(dir / "tree/Sub/noise.bin", noise);
    TempDir::write(dir / "tree/Sub/small.txt", std::string(3000, 's'));
    // With these twelve streams the tree has 17 entries including the root. At four entries to a
    // 512-byte sector the directory spans five sectors, so a cut can take some entries and leave
    // others.
    for (int i = 0; i < 12; ++i) TempDir::write(dir / ("tree/Sub/f" + std::to_string(i)), std::string(size_t(100 + i), 'f'));
    ASSERT_TRUE(runProgram({"gsf", "createole", dir / "gsf.ole", dir / "tree/a.txt", dir / "tree/Sub"}, ProgramErrors::discarded).ok());
    ASSERT_TRUE(runProgram({python(), "-c", kVersion4Script, dir / "v4.cfb"}).ok());
    for (const std::string& name : {std::string("gsf.ole"), std::string("v4.cfb")}) {
        const std::string sound = TempDir::read(dir / name);
        // The starting text shows that storageListing really stored a result: it has to be
        // replaced by an empty string for the whole file.
        std::string damage = "unset";
        const Lines whole = storageListing(dir / name, &damage);
        ASSERT_GT(whole.size(), 2u) << name;
        EXPECT_EQ(damage, "") << name;
        int told = 0;
        // Cuts start at 512 bytes and move by 64 up to 4096, then by 509. That step is no multiple
        // of a sector size, so the later cuts fall at varying places inside the sectors.
        for (size_t cut = 512; cut < sound.size(); cut += cut < 4096 ? 64 : 509) {
            SCOPED_TRACE(name + " cut at " + std::to_string(cut));
            TempDir::write(dir / "cut.bin", sound.substr(0, cut));
            damage.clear();
            const Lines listed = storageListing(dir / "cut.bin", &damage);
            // Refusing the file outright also counts as telling, so such a cut needs no further
            // check.
            if (listed == Lines{"<not a compound file>"}) continue;
            // Empty damage is accepted if nothing is lost. In v4.cfb the last stream, gamma, uses
            // 5000 of its 8192 bytes, so a cut in the final 3192 bytes removes padding alone.
            if (damage.empty()) EXPECT_EQ(listed, whole) << "lost without a word";
            else ++told;
        }
        // Guards against a loop that proves nothing, with each cut either refused or reported as
        // whole.
        EXPECT_GT(told, 0) << name;
    }
}

TEST(StgTest, BytesThatAreNoCompoundFileAreRefused) {
    TempDir dir;
    std::string header(512, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header.replace(0, 8, signature, 8);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string badShift = header;
    // A sector shift of 10 would mean 1024-byte sectors, while the format has 9 (512 bytes) and 12
    // (4096 bytes). The mini shift of 6, for 64-byte units, is a proper value.
    badShift[0x1E] = 10;
    badShift[0x20] = 6;
    const Case cases[] = {{"text", "just some text, not a compound file"}, {"short", std::string(signature, 8)}, {"bad shift", badShift}};
    for (const Case& c : cases) {
        TempDir::write(dir / "x.bin", c.bytes);
        EXPECT_EQ(ourListing(dir / "x.bin"), (Lines{"<not a compound file>"})) << c.label;
        EXPECT_EQ(storageListing(dir / "x.bin"), (Lines{"<not a compound file>"})) << c.label;
    }
}

// A chain that loops and a tree whose links loop end their walks.
TEST(StgTest, LoopingChainsAndTreesEndTheirWalks) {
    if (!haveOlefile()) FAIL() << "python3-olefile is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string v4 = dir / "v4.cfb";
    ASSERT_TRUE(runProgram({python(), "-c", kVersion4Script, v4}).ok());
    // The header fills the first 4096 bytes, so table sector 0 starts at 4096 and directory sector
    // 1 at 8192. Table entries take 4 bytes and directory entries 128; the left link is at 0x44 of
    // an entry and the right link at 0x48.
    std::string bytes = TempDir::read(v4);
    // Alpha's chain 4 -> 5 -> 6 made 4 -> 5 -> 4; gamma's right link made
    // the root's tree node.
    bytes[4096 + 5 * 4] = 4;
    // The link held 0xFFFFFFFF, no entry, so all four of its bytes have to be written to make it
    // 1. Alpha's table entry above held 6, where changing the low byte was enough.
    bytes[8192 + 4 * 128 + 0x48] = 1;
    bytes[8192 + 4 * 128 + 0x49] = bytes[8192 + 4 * 128 + 0x4A] = bytes[8192 + 4 * 128 + 0x4B] = 0;
    bytes[8192 + 1 * 128 + 0x44] = 1;  // Alpha's left link to itself
    bytes[8192 + 1 * 128 + 0x45] = bytes[8192 + 1 * 128 + 0x46] = bytes[8192 + 1 * 128 + 0x47] = 0;
    TempDir::write(v4, bytes);
    Lines listing = ourListing(v4);
    EXPECT_FALSE(listing.empty());
    // Folder hangs on Alpha's right link, so finding it shows that the walk went on past the left
    // link that loops. The entry beta was reached through that left link and is not looked for.
    EXPECT_NE(std::find(listing.begin(), listing.end(), "Folder/"), listing.end());
    Lines storage = storageListing(v4);
    EXPECT_NE(std::find(storage.begin(), storage.end(), "Folder/"), storage.end());
    // Alpha's chain now ends before its size: its read fails, never loops.
    EXPECT_NE(std::find_if(storage.begin(), storage.end(), [](const std::string& l) { return l.rfind("Alpha 0 ", 0) == 0; }),
              storage.end());
}

// A fresh file as the workbench creates one: header, table sector 0,
// directory sector 1.
void writeFreshFile(const std::string& path) {
    // Header and two 512-byte sectors. The directory sector stays zero, so the file has no root
    // entry until createRootAndMiniTable is called; the tests that use this file call it before
    // adding anything.
    std::string bytes(1536, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = static_cast<char>(v);
        bytes[at + 1] = static_cast<char>(v >> 8);
    };
    bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(0x18, 0x3E);
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // Shifts, not sizes: 1 << 9 gives 512-byte sectors and 1 << 6 gives 64-byte mini sectors.
    put16(0x1E, 9);
    put16(0x20, 6);
    put32(0x2C, 1);
    put32(0x30, 1);
    put32(0x38, 4096);
    put32(0x3C, kEndOfChain);
    put32(0x44, kEndOfChain);
    put32(0x4C, 0);
    // The 109 table slots run from 0x4C to the header's end at 512. Slot 0 names sector 0, and the
    // unused ones must be marked free because a zero left there would name sector 0 again.
    for (int k = 1; k < 109; ++k) put32(0x4C + 4 * k, kFreeSect);
    // The table describes its own sector first, then the directory's one-sector chain. The loop
    // marks the other 126 entries free, since zero would read as a link to sector 0.
    put32(512, kFatSect);
    put32(516, kEndOfChain);
    for (size_t at = 520; at < 1024; at += 4) put32(at, kFreeSect);
    TempDir::write(path, bytes);
}

TEST(StgTest, WrittenFilesReadBackInOlefileAndGsf) {
    if (!haveOlefile()) FAIL() << "python3-olefile is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string path = dir / "new.stg";
    writeFreshFile(path);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 2654435761u) >> 24);
    {
        // The block releases the engine and its stream before other programs read the file by its
        // path.
        Opened opened = openStg(path, true);
        ASSERT_TRUE(opened.stg);
        ObjectStg* stg = opened.stg;
        stg->createRootAndMiniTable();
        // The fresh 1536 bytes grow by one sector, number 2, which holds the mini table.
        EXPECT_EQ(stg->length(), 2048u);
        EXPECT_EQ(stg->read32(kFirstMiniTableSector), 2u);
        int32_t docs = stg->createStorage(String("Docs"), 0);
        int32_t deep = stg->createStorage(String("Deep"), docs);
        // The returned ids serve as parents and stream handles. The 12 bytes here and the 3000 of
        // inner lie below the cutoff, the 20000 of Noise above it, so both kinds of storage are
        // written.
        int32_t small = stg->createStreamEntry(String("small.txt"), docs, 12);
        stg->getStream(small)->write(0, reinterpret_cast<const uint8_t*>("small stream"), 12);
        int32_t large = stg->createStreamEntry(String("Noise"), 0, static_cast<uint32_t>(noise.size()));
        stg->getStream(large)->write(0, reinterpret_cast<const uint8_t*>(noise.data()), static_cast<uint32_t>(noise.size()));
        int32_t inner = stg->createStreamEntry(String("inner"), deep, 3000);
        stg->getStream(inner)->write(0, reinterpret_cast<const uint8_t*>(noise.data()), 3000);
        for (const char* name : {"b", "C", "aa", "Zz", "x1"}) {
            // Created with size 5 but given a single byte: the listing has to show length 1, as
            // the check on "renamed" below does. The names mix case and length to exercise the
            // tree's order.
            int32_t id = stg->createStreamEntry(String(name), 0, 5);
            stg->getStream(id)->write(0, reinterpret_cast<const uint8_t*>(name), 1);
        }
        int32_t gone = stg->createStreamEntry(String("gone"), 0, 100);
        stg->getStream(gone)->write(0, reinterpret_cast<const uint8_t*>(noise.data()), 100);
        // Deleting takes the entry and its parent, here the root. The count of lines below shows
        // that the entry is gone.
        stg->deleteEntry(gone, 0);
        stg->renameEntry(stg->findChild(0, String("x1")), String("renamed"), 0);
    }
    Lines expected = oracleListing(path);
    EXPECT_EQ(ourListing(path), expected);
    auto has = [&](const std::string& line) { return std::find(expected.begin(), expected.end(), line) != expected.end(); };
    EXPECT_TRUE(has("Docs/Deep/"));
    EXPECT_TRUE(has("Docs/small.txt 12 " + std::to_string(crc32Of(reinterpret_cast<const uint8_t*>("small stream"), 12))));
    EXPECT_TRUE(has("Noise 20000 " + std::to_string(crc32Of(reinterpret_cast<const uint8_t*>(noise.data()), noise.size()))));
    EXPECT_TRUE(has("renamed 1 " + std::to_string(crc32Of(reinterpret_cast<const uint8_t*>("x"), 1))));
    // Docs, Deep, small.txt, inner, Noise, b, C, aa, Zz and renamed make ten. A leftover "gone" or
    // a second entry under the old name x1 would make more.
    EXPECT_EQ(expected.size(), 10u);
    if (programExists("/usr/bin/gsf")) {
        ProgramResult cat = runProgram({"gsf", "cat", path, "Docs/small.txt"});
        EXPECT_TRUE(cat.ok());
        EXPECT_EQ(cat.output, "small stream");
        EXPECT_EQ(runProgramOutput({"gsf", "cat", path, "Noise"}), noise);
    }
}

TEST(StgTest, NamesOrderAndEntryErrors) {
    TempDir dir;
    std::string path = dir / "names.stg";
    writeFreshFile(path);
    Opened opened = openStg(path, true);
    ASSERT_TRUE(opened.stg);
    ObjectStg* stg = opened.stg;
    stg->createRootAndMiniTable();
    // Gives the message of whatever f throws, or an empty string when it throws nothing.
    // Exceptions are thrown as pointers, so the text is copied before Throwable::Delete releases
    // the object.
    auto throwsText = [&](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (Throwable* e) {
            std::string text = e->getMessage().c_str();
            Throwable::Delete(e);
            return text;
        }
        return "";
    };
    // The name field holds 64 bytes, which is 32 UTF-16 units with the terminator. 31 characters
    // fill it exactly; 32 would need 66 bytes.
    EXPECT_EQ(throwsText([&] { stg->createStorage(String(std::string(31, 'n').c_str()), 0); }), "");
    EXPECT_EQ(throwsText([&] { stg->createStorage(String(std::string(32, 'n').c_str()), 0); }), "Name too long");
    stg->createStorage(String("a"), 0);
    // Names are compared without regard to case, so "A" collides with "a" in the same storage.
    EXPECT_EQ(throwsText([&] { stg->createStorage(String("A"), 0); }), "File already exists.");
    stg->createStorage(String("abc"), 0);
    stg->createStorage(String("ABD"), 0);
    stg->createStorage(String("zz"), 0);
    std::vector<std::string> order;
    stg->forEachChild(0, [&](int32_t id) { order.push_back(stg->entryName(id).c_str()); });
    // Shorter names come first, and names of equal length are compared without case: "zz" precedes
    // "abc", and "abc" precedes "ABD" because C comes before D. Creation order plays no part.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "zz", "abc", "ABD", std::string(31, 'n')}));
    // The new name matches "abc", a different entry, so the rename is refused just as a creation
    // would be.
    EXPECT_EQ(throwsText([&] { stg->renameEntry(stg->findChild(0, String("zz")), String("ABC"), 0); }), "File already exists.");
    // Directory entries fill their sector, then a new sector is appended.
    EXPECT_EQ(stg->m_pDirectory->count(), 2);
    // The setting marks entries made from here on: "marked" carries the state bits while the older
    // "a" keeps 0. The header's major version field changes as well.
    stg->setCompressed(true);
    int32_t marked = stg->createStorage(String("marked"), 0);
    EXPECT_EQ(stg->entryField(marked, kStateBits), kCompressedState);
    EXPECT_EQ(stg->entryField(stg->findChild(0, String("a")), kStateBits), 0u);
    EXPECT_EQ(stg->read16(kMajorVersion), kCompressedMark);
}

// Allocation: a new file's first free sector after the table (0), the
// directory (1) and the mini table (2) is 3; once table part 0 is full the
// next part is made in sector 128 and the unit after it is 129; past the
// header's 109 parts the engine refuses to grow.
TEST(StgTest, TablePartsGrowInTheirFirstSectorAndStopAtTheLimit) {
    TempDir dir;
    std::string path = dir / "alloc.stg";
    writeFreshFile(path);
    Opened opened = openStg(path, true);
    ASSERT_TRUE(opened.stg);
    ObjectStg* stg = opened.stg;
    stg->createRootAndMiniTable();
    StgFat* fat = stg->m_pFat;
    EXPECT_EQ(fat->allocUnit(false, 0), 3);
    // One table part holds 128 entries, for sectors 0 to 127. With 0 to 2 in use and 3 just handed
    // out, this loop takes the rest of part 0.
    for (int unit = 4; unit < 128; ++unit) ASSERT_EQ(fat->allocUnit(false, 0), unit);
    EXPECT_EQ(fat->allocUnit(false, 0), 129);
    EXPECT_EQ(stg->read32(kTableCount), 2u);
    // Four bytes past the first slot is the slot for part 1. It names sector 128, and the check
    // after it shows that the sector's own entry is marked as a table sector.
    EXPECT_EQ(stg->read32(kTableParts + 4), 128u);
    EXPECT_EQ(fat->getEntry(128), kFatSect);
    // Freed units come back in chain order: the chain's last unit first.
    std::vector<uint32_t> chain{10, 11, 12};
    // The units were handed out one by one above; the vector alone makes them a chain.
    fat->freeChain(chain, 0);
    EXPECT_EQ(fat->allocUnit(true, 0), 12);
    // A chain that starts at a special value is empty.
    std::vector<uint32_t> none;
    // Both calls fill the same vector, so the single check afterwards fails if either start value
    // adds a unit.
    fat->readChain(kEndOfChain, none);
    fat->readChain(kFreeSect, none);
    EXPECT_TRUE(none.empty());
    bool refused = false;
    try {
        // Parts count from 0, so the header's slots are 0 to 108 and 109 is the first index beyond
        // them. The refusal arrives as a thrown IOException pointer, which the handler has to
        // delete.
        fat->addTableSector(109);
    } catch (IOException* e) {
        refused = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
}

}  // namespace

}  // namespace StgTestLocal
