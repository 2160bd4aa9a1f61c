// Cabinets made by gcab and by a builder of our own (reserve areas, links to
// neighbouring cabinets, several folders, small blocks) list and extract as
// cabextract lists and extracts them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "containers/Cab.h"
#include "filesets/MemFileSet.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace CabTestLocal {

namespace {

using Lines = std::vector<std::string>;

// Registers the classes that parsing needs once, before the first test runs. The death test below
// starts the program afresh in a child process, which passes through this set-up again.
class CabEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerCabParser();
    }
};
// Adding the environment from a static initializer puts it in place before main() runs the tests.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new CabEnvironment);

// Empty input skips the write and leaves an array of length zero, which is how the tests hand the
// parser a file with no bytes.
SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

// Keeps the parser next to its result because root() reads the file set tree through the parser;
// hold the whole struct for as long as files from the tree are in use.
struct Parsed {
    SmartObject<ParserCab> parser;
    SmartObject<ObjectCab> cab;
    RootCabFileSet* root() const { return static_cast<RootCabFileSet*>(parser->m_root); }
};

// The result is narrowed with dynamic_cast, so cab is null both when parse() gives nothing and
// when it gives another kind of object. Tests check cab before they touch root().
Parsed parseCab(const std::string& bytes) {
    Parsed parsed;
    parsed.parser = makeObject<ParserCab>();
    parsed.parser->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = parsed.parser->parse(String("test.cab"));
    parsed.cab = SmartObject<ObjectCab>(dynamic_cast<ObjectCab*>(result.get()));
    return parsed;
}

// Reads in pieces of up to 4096 bytes and stops at the first count of zero or less, so an end and
// a negative return look the same here.
std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// A marker string keeps "no stream" apart from an empty member, which gives "". A null file gives
// the marker too, so a lookup that finds nothing reads like a member that cannot be extracted.
std::string contentOf(DataFile* file) {
    InputStreamPtr stream = file ? file->getInputStream() : InputStreamPtr();
    return stream ? readAll(stream.get()) : std::string("<no stream>");
}

// path -> bytes of every data file below the set, in tree order.
void collect(FileSet* set, const std::string& prefix, std::vector<std::pair<std::string, DataFile*>>& files) {
    // Either list may be null when a set has no files or no subfolders. The files of a set go
    // before those of its children, and prefix already ends in '/' below the root.
    if (LinkedListObject* list = set->getFiles()) {
        for (__Position* pos = list->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(list->getNext(pos));
            files.emplace_back(prefix + file->m_strFileName.c_str(), file);
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            collect(child, prefix + child->m_strDirName.c_str() + "/", files);
        }
    }
}

// Lists all files first and reads them afterwards, which allows the reading order to be turned
// round. Reading the last member first checks that extraction does not lean on an earlier member
// having been read. The map sorts by path, so both orders give comparable results.
std::map<std::string, std::string> ourMembers(const Parsed& parsed, bool reversed = false) {
    std::vector<std::pair<std::string, DataFile*>> files;
    collect(parsed.root(), "", files);
    if (reversed) std::reverse(files.begin(), files.end());
    std::map<std::string, std::string> members;
    for (const auto& [path, file] : files) members[path] = contentOf(file);
    return members;
}

// What cabextract extracts, by path with '/' between levels.
std::map<std::string, std::string> oracleMembers(const std::string& cabPath, const TempDir& dir) {
    // The output folder has one fixed name per TempDir. A caller that extracts a second cabinet in
    // the same TempDir must remove it first, or files of the first cabinet show up among the
    // second's.
    std::string out = dir / "out";
    ProgramResult result = runProgram({"cabextract", "-q", "-d", out, cabPath}, ProgramErrors::discarded);
    EXPECT_TRUE(result.ok()) << cabPath;
    ProgramResult list = runProgram({"find", out, "-type", "f"});
    std::map<std::string, std::string> members;
    size_t start = 0;
    for (size_t end; (end = list.output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string path = list.output.substr(start, end - start);
        // Cuts the output folder and its slash off the found path: with out "/t/out", the path
        // "/t/out/sub/h.txt" becomes "sub/h.txt".
        members[path.substr(out.size() + 1)] = TempDir::read(path);
    }
    return members;
}

// Names, sizes and the first differing byte, not whole contents.
std::string differences(const std::map<std::string, std::string>& ours, const std::map<std::string, std::string>& oracle) {
    // An empty result means that both maps hold the same paths and bytes. Tests compare it with
    // "", so a failure prints these lines and not the contents.
    std::string text;
    for (const auto& [path, bytes] : oracle) {
        auto found = ours.find(path);
        if (found == ours.end()) {
            text += "missing " + path + "\n";
            continue;
        }
        const std::string& mine = found->second;
        size_t at = 0;
        while (at < mine.size() && at < bytes.size() && mine[at] == bytes[at]) ++at;
        // The contents are equal only if the scan reached the end of both. When one is a prefix of
        // the other, "ab" against "abc", it stops at 2 and the line reads "2 vs 3 bytes, first
        // difference at 2".
        if (at != mine.size() || at != bytes.size())
            text += path + ": " + std::to_string(mine.size()) + " vs " + std::to_string(bytes.size()) + " bytes, first difference at " +
                    std::to_string(at) + "\n";
    }
    for (const auto& [path, bytes] : ours)
        if (!oracle.count(path)) text += "extra " + path + "\n";
    return text;
}

// Both programs must start and succeed. Tests that need them fail when this is false; they do not
// skip.
bool haveTools() { return runProgram({"gcab", "--version"}, ProgramErrors::discarded).ok() &&
                          runProgram({"cabextract", "--version"}, ProgramErrors::discarded).ok(); }

// Text with repeats, then bytes that do not compress.
std::string sample(size_t length, unsigned seed) {
    // Runs of about 5000 bytes alternate: numbered lines while the size is in 0 to 4999,
    // pseudo-random bytes from 5000 to 9999, and so on. The seed touches only the random runs, so
    // samples shorter than 5000 bytes are prefixes of one text whatever their seed. The same
    // arguments give the same bytes on each call, which lets tests rebuild the expected content.
    std::string text;
    uint32_t state = seed * 2654435761u + 1;
    while (text.size() < length) {
        if ((text.size() / 5000) % 2 == 0) {
            text += "line " + std::to_string(text.size()) + " of a sample\n";
        } else {
            state = state * 1103515245u + 12345u;
            text += static_cast<char>(state >> 16);
        }
    }
    // The last numbered line may run past the wanted length, so the tail is cut off.
    text.resize(length);
    return text;
}

// ---------------------------------------------------------------------------
// A cabinet builder: every folder's files laid end to end, cut into blocks
// of blockSize bytes; MSZIP blocks deflated with the previous block as the
// dictionary, as cabinet writers do.

struct BuildFile {
    std::string name;
    std::string bytes;
};

// The files of one folder share a single run of blocks, so a file may start in the middle of a
// block. The block size must fit the 16-bit size fields that dataBlocks() writes.
struct BuildFolder {
    uint16_t compressType = CabLayout::kCompressMszip;
    uint32_t blockSize = 32768;
    std::vector<BuildFile> files;
};

// The reserve sizes count only together with the right settings: the header and its size record
// are written only when reserve is set, while folderReserve and dataReserve widen the folder
// records and block headers in any case. Set reserve whenever one of them is not zero, so that a
// reader learns of the extra bytes.
struct CabBuilder {
    bool reserve = false;
    uint16_t headerReserve = 0;
    uint8_t folderReserve = 0;
    uint8_t dataReserve = 0;
    std::vector<std::string> previous;  // cabinet, disk
    std::vector<std::string> next;
    std::vector<BuildFolder> folders;

    std::string build() const;
};

// Numbers are stored low byte first: 0x1234 is appended as 34 12.
void put16(std::string& out, uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); }
void put32(std::string& out, uint32_t v) { put16(out, uint16_t(v)), put16(out, uint16_t(v >> 16)); }
// Reads from the highest byte down so that each shift makes room for the next lower one. at()
// throws when the four bytes are not all there.
uint32_t get32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(in.at(at + i));
    return v;
}
// Overwrites four bytes that already exist and never grows the string. build() uses it to fill in
// offsets and sizes that were written as zeros before they were known.
void set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Gives one MSZIP block: the signature "CK" and a complete raw deflate stream. The negative window
// size asks zlib for no header or trailer. The preceding block's plain bytes serve as the
// dictionary, so a block after the first can be read only once the one before it has been
// inflated.
std::string mszipBlock(const std::string& data, const std::string& previous) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (!previous.empty()) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()), static_cast<uInt>(previous.size()));
    // The room is deflateBound() plus a margin, so the single deflate() call with Z_FINISH can end
    // the stream; total_out then gives the length that was really used.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return "CK" + out;
}

// Each block has an 8-byte header, the reserve bytes and the payload. The header holds a checksum
// left at zero, the stored size and the unpacked size; in an uncompressed folder the two sizes are
// equal. 4300 bytes in blocks of 1000 give five blocks, the last of 300. A folder without bytes
// gets no block and a count of 0.
std::string dataBlocks(const BuildFolder& folder, uint8_t dataReserve, uint16_t& count) {
    std::string all;
    for (const BuildFile& f : folder.files) all += f.bytes;
    std::string out, previous;
    count = 0;
    for (size_t at = 0; at < all.size() || (at == 0 && count == 0 && !all.empty()); at += folder.blockSize) {
        std::string chunk = all.substr(at, folder.blockSize);
        std::string payload = folder.compressType == CabLayout::kCompressMszip ? mszipBlock(chunk, previous) : chunk;
        put32(out, 0);
        put16(out, static_cast<uint16_t>(payload.size()));
        put16(out, static_cast<uint16_t>(chunk.size()));
        out += std::string(dataReserve, '\x5A');
        out += payload;
        // The dictionary is the plain chunk, not the packed payload.
        previous = chunk;
        ++count;
    }
    return out;
}

// Works in two passes, because the folder records come before the data they point at. The head is
// laid out first with zeros in the folder table; the blocks are then appended one folder at a
// time, and each record is filled in with the size of the cabinet at that moment. The total size
// at offset 8 is set last.
std::string CabBuilder::build() const {
    uint16_t flags = (previous.empty() ? 0 : CabLayout::kFlagHasPrev) | (next.empty() ? 0 : CabLayout::kFlagHasNext) |
                     (reserve ? CabLayout::kFlagReserve : 0);
    size_t fileCount = 0;
    for (const BuildFolder& f : folders) fileCount += f.files.size();
    std::string head = "MSCF";
    // Five zeroed words after the signature. Two of them are filled in later: offset 8 with the
    // total size and offset 16 with the start of the file entries.
    put32(head, 0), put32(head, 0), put32(head, 0), put32(head, 0), put32(head, 0);
    head += char(3), head += char(1);
    put16(head, static_cast<uint16_t>(folders.size())), put16(head, static_cast<uint16_t>(fileCount));
    put16(head, flags), put16(head, 0x1234), put16(head, 0);
    if (reserve) put16(head, headerReserve), head += char(folderReserve), head += char(dataReserve), head += std::string(headerReserve, '\x11');
    // Each name is written with its closing zero byte. The reader expects a cabinet name and a
    // disk name for each link, so previous and next hold either nothing or exactly two strings.
    for (const std::string& s : previous) head += s + '\0';
    for (const std::string& s : next) head += s + '\0';
    size_t folderTable = head.size();
    // A folder record takes 8 bytes plus its reserve. In linkedTwoFolderCabinet() the table starts
    // at 78 with records of 11 bytes, so the second record is at 89 and the file entries start at
    // 100.
    head += std::string(folders.size() * (8 + folderReserve), '\0');
    set32(head, 16, static_cast<uint32_t>(head.size()));
    for (size_t i = 0; i < folders.size(); ++i) {
        // A file's offset counts unpacked bytes from the start of its own folder, so it begins
        // again at 0 for each folder. dataBlocks() joins the same files in the same order, which
        // keeps the offsets true.
        uint32_t offset = 0;
        for (const BuildFile& f : folders[i].files) {
            put32(head, static_cast<uint32_t>(f.bytes.size())), put32(head, offset), put16(head, static_cast<uint16_t>(i));
            put16(head, 0x5b8e), put16(head, 0x9812), put16(head, 0x20);
            head += f.name + '\0';
            offset += static_cast<uint32_t>(f.bytes.size());
        }
    }
    std::string cab = head;
    for (size_t i = 0; i < folders.size(); ++i) {
        uint16_t count = 0;
        std::string blocks = dataBlocks(folders[i], dataReserve, count);
        size_t at = folderTable + i * (8 + folderReserve);
        set32(cab, at, static_cast<uint32_t>(cab.size()));
        cab[at + 4] = char(count & 0xFF), cab[at + 5] = char(count >> 8);
        cab[at + 6] = char(folders[i].compressType & 0xFF), cab[at + 7] = char(folders[i].compressType >> 8);
        cab += blocks;
    }
    set32(cab, 8, static_cast<uint32_t>(cab.size()));
    return cab;
}

// The shared fixture, with all optional parts present: three kinds of reserve, both links, and two
// folders with different block sizes. Its six members are numbered across folders, so edge.txt is
// entry 2 and big.bin is entry 4; tests below rely on that order and on the lengths.
CabBuilder linkedTwoFolderCabinet() {
    CabBuilder b;
    b.reserve = true;
    b.headerReserve = 6;
    b.folderReserve = 3;
    b.dataReserve = 4;
    b.previous = {"prev.cab", "Disk 1"};
    b.next = {"next.cab", "Disk 3"};
    BuildFolder first;
    // span.bin starts on a block boundary and covers parts of three blocks;
    // edge.txt starts inside a block.
    first.blockSize = 1000;
    // The members start at 0, 1000, 3500 and 4300. span.bin covers 1000 to 3499, and edge.txt
    // starts 500 bytes into the fourth block. The member "zero" sits at the very end and owns no
    // bytes.
    first.files = {{"one.txt", sample(1000, 1)}, {"sub\\span.bin", sample(2500, 2)}, {"sub\\dir\\edge.txt", sample(800, 3)},
                   {"zero", ""}};
    BuildFolder second;
    // 80123 bytes in blocks of 32768 make two full blocks and one of 14587. big.bin ends inside
    // the last one and tail.txt fills the rest.
    second.files = {{"two\\big.bin", sample(80000, 4)}, {"two\\tail.txt", sample(123, 5)}};
    b.folders = {first, second};
    return b;
}

// ---------------------------------------------------------------------------

// What cabextract pipes out for one member, named with '/' between levels.
std::string pipedMember(const std::string& cabPath, const std::string& path) {
    ProgramResult result = runProgram({"cabextract", "-q", "-p", "-F", path, cabPath}, ProgramErrors::discarded);
    EXPECT_TRUE(result.ok()) << cabPath << " " << path;
    return result.output;
}

// Stored folders (gcab without -z) read as MSZIP ones do: every member the
// same bytes as cabextract pipes out.
TEST(CabTest, GcabCabinetsListAndExtractAsCabextract) {
    if (!haveTools()) FAIL() << "gcab or cabextract missing (scripts/setup.sh installs it)";
    TempDir dir;
    runProgram({"mkdir", "-p", dir / "in/sub/dir"});
    TempDir::write(dir / "in/big.bin", sample(150000, 7));
    TempDir::write(dir / "in/sub/dir/a.txt", sample(40000, 8));
    TempDir::write(dir / "in/empty.txt", "");
    TempDir::write(dir / "in/sub/h.txt", "hello\n");
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "MSZIP" : "stored");
        std::string cab = dir / (compressed ? "z.cab" : "s.cab");
        std::vector<std::string> args = {"gcab", "-c"};
        if (compressed) args.push_back("-z");
        args.insert(args.end(), {cab, "big.bin", "sub/dir/a.txt", "empty.txt", "sub/h.txt"});
        // gcab runs inside the input folder so that the names it is given, and stores, are
        // relative ones such as "sub/h.txt".
        std::vector<std::string> inDir = {"env", "-C", dir / "in"};
        inDir.insert(inDir.end(), args.begin(), args.end());
        ASSERT_TRUE(runProgram(inDir, ProgramErrors::discarded).ok());
        std::string bytes = TempDir::read(cab);
        // A header without reserves or links takes 36 bytes and the first folder record 8, so the
        // byte looked at next needs more than 44 to be a meaningful check. It is the low byte of
        // the compression type, at offset 6 of the record.
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes[36 + 6], compressed ? 1 : 0) << "the folder's compression type";
        std::map<std::string, std::string> oracle = oracleMembers(cab, dir);
        // Clears the output folder before the next round extracts the other cabinet into the same
        // place.
        runProgram({"rm", "-rf", dir / "out"});
        ASSERT_EQ(oracle.size(), 4u);
        Parsed parsed = parseCab(bytes);
        ASSERT_TRUE(parsed.cab);
        std::map<std::string, std::string> ours = ourMembers(parsed);
        EXPECT_EQ(differences(ours, oracle), "");
        for (const auto& [path, extracted] : oracle) {
            // Compares with EXPECT_TRUE so that a failure does not print the whole contents.
            EXPECT_TRUE(ours[path] == pipedMember(cab, path)) << path;
            // findFileByPath() is given a path from the root with a leading slash, while the maps
            // hold paths without one.
            DataFile* file = parsed.root()->findFileByPath(String(("/" + path).c_str()));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->getLength(), static_cast<int32_t>(extracted.size())) << path;
        }
    }
}

TEST(CabTest, HandMadeCabinetWithReservesLinksAndFoldersExtractsAsCabextract) {
    if (!haveTools()) FAIL() << "cabextract missing (scripts/setup.sh installs it)";
    TempDir dir;
    std::string bytes = linkedTwoFolderCabinet().build();
    TempDir::write(dir / "linked.cab", bytes);
    std::map<std::string, std::string> oracle = oracleMembers(dir / "linked.cab", dir);
    ASSERT_EQ(oracle.size(), 6u);
    for (bool reversed : {false, true}) {
        Parsed parsed = parseCab(bytes);
        ASSERT_TRUE(parsed.cab);
        EXPECT_EQ(differences(ourMembers(parsed, reversed), oracle), "") << (reversed ? "last member first" : "in order");
    }
}

// A stored folder in small blocks beside an MSZIP one: members that start
// inside a block and span several, read in either order.
TEST(CabTest, HandMadeStoredFolderExtractsAsCabextract) {
    if (!haveTools()) FAIL() << "cabextract missing (scripts/setup.sh installs it)";
    TempDir dir;
    CabBuilder b = linkedTwoFolderCabinet();
    // Only the first folder changes to stored; the second stays MSZIP, so one cabinet exercises
    // both ways of reading.
    b.folders[0].compressType = CabLayout::kCompressNone;
    std::string bytes = b.build();
    TempDir::write(dir / "stored.cab", bytes);
    std::map<std::string, std::string> oracle = oracleMembers(dir / "stored.cab", dir);
    ASSERT_EQ(oracle.size(), 6u);
    for (bool reversed : {false, true}) {
        Parsed parsed = parseCab(bytes);
        ASSERT_TRUE(parsed.cab);
        std::map<std::string, std::string> ours = ourMembers(parsed, reversed);
        EXPECT_EQ(differences(ours, oracle), "") << (reversed ? "last member first" : "in order");
        for (const auto& [path, extracted] : oracle) EXPECT_TRUE(ours[path] == pipedMember(dir / "stored.cab", path)) << path;
    }
}

TEST(CabTest, TreeMirrorsStoredPathNames) {
    Parsed parsed = parseCab(linkedTwoFolderCabinet().build());
    ASSERT_TRUE(parsed.cab);
    EXPECT_STREQ(parsed.root()->m_strDirName.c_str(), "test.cab");
    FileSet* sub = parsed.root()->findFileSet(String("sub"));
    ASSERT_TRUE(sub);
    FileSet* inner = sub->findFileSet(String("dir"));
    ASSERT_TRUE(inner);
    CabDataFile* edge = dynamic_cast<CabDataFile*>(inner->findFile(String("edge.txt")));
    ASSERT_TRUE(edge);
    // The index counts entries over the whole cabinet from 0: one.txt, span.bin, edge.txt.
    EXPECT_EQ(edge->m_entryIndex, 2);
    EXPECT_TRUE(parsed.root()->findFileSet(String("two")));
    EXPECT_EQ(parsed.cab->m_folders.size(), 2u);
    EXPECT_EQ(parsed.cab->getEntryCount(), 6);
    EXPECT_EQ(parsed.cab->dataReserveSize(), 4u);

    // A cabinet with no folders and no files is a header of 36 bytes. It still has to parse, with
    // an empty tree.
    CabBuilder empty;
    Parsed none = parseCab(empty.build());
    ASSERT_TRUE(none.cab);
    EXPECT_TRUE(ourMembers(none).empty());
    EXPECT_FALSE(none.root()->getFileSets() && none.root()->getFileSets()->getFirstEntry());
}

TEST(CabTest, DriverAnswersForMembersAndOrphans) {
    CabBuilder b = linkedTwoFolderCabinet();
    b.folders[1].compressType = 3;  // LZX: listed, not extracted
    Parsed parsed = parseCab(b.build());
    ASSERT_TRUE(parsed.cab);
    DataFile* big = parsed.root()->findFileByPath(String("/two/big.bin"));
    ASSERT_TRUE(big);
    // Length and existence come from the entry and do not need the data, so they hold for a member
    // that cannot be unpacked.
    EXPECT_EQ(contentOf(big), "<no stream>");
    SmartObject<IFileSetActions> driver = parsed.root()->getType();
    EXPECT_TRUE(driver->exists(big));
    EXPECT_EQ(driver->getLength(big), 80000);
    DataFile* zero = parsed.root()->findFileByPath(String("/zero"));
    ASSERT_TRUE(zero);
    // An empty member does not count as existing for the driver, yet it still gives a stream, one
    // without bytes.
    EXPECT_FALSE(driver->exists(zero));
    EXPECT_EQ(contentOf(zero), "");
    // A file made by hand and put into no cabinet: the driver must answer -1, false and no stream.
    CabDataFile orphan(String("orphan"));
    EXPECT_EQ(driver->getLength(&orphan), -1);
    EXPECT_FALSE(driver->exists(&orphan));
    EXPECT_FALSE(driver->getInputStream(&orphan));
    FileFindPtr info = driver->getFileInfo(big);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getLength(), 80000u);
    EXPECT_EQ(info->getAttributes(), 1u);
}

// Damage of every kind ends in no stream, never in bytes read from outside
// the folder or the cabinet.
TEST(CabTest, DamagedCabinetsGiveNoStream) {
    std::string good = linkedTwoFolderCabinet().build();
    Parsed reference = parseCab(good);
    // Turns pointers into the parsed bytes into positions in the file, so that the cases can patch
    // a copy of the cabinet at the right field.
    uint32_t secondFolder = static_cast<uint32_t>(reference.cab->m_folders[1] - reference.cab->m_header);
    uint32_t bigEntry = reference.cab->m_entryOffsets[4];
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
    };
    std::string huge;
    put32(huge, 0x7FFFFFF0u);
    // Each case overwrites one field. A block count of 1 leaves 32768 of the 80000 bytes that
    // big.bin needs; the data offset becomes 0x00FFFFF0, far past the end; folder 0xFFFD does not
    // exist among two; the size 0x7FFFFFF0 exceeds the folder's 80123 bytes. The header stays
    // readable, so the cabinet must still parse.
    const Case cases[] = {
        {"block count 1", secondFolder + 4, std::string("\x01\x00", 2)},
        {"data offset past the end", secondFolder, std::string("\xF0\xFF\xFF\x00", 4)},
        {"folder index of no folder", bigEntry + 8, std::string("\xFD\xFF", 2)},
        {"size past the folder", bigEntry, huge},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        Parsed parsed = parseCab(bytes);
        ASSERT_TRUE(parsed.cab) << c.what;
        EXPECT_EQ(contentOf(parsed.root()->findFileByPath(String("/two/big.bin"))), "<no stream>") << c.what;
    }
    // The cuts fall at different depths: 200 is inside the entry of "zero", 36 leaves just the
    // fixed header, and 10 not even that. Nothing is expected of the results; the loop passes if
    // the parser, the extraction and the viewer all come back.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t(200), size_t(40), size_t(36), size_t(10)}) {
        Parsed parsed = parseCab(good.substr(0, cut));
        if (parsed.cab) ourMembers(parsed);
        SmartObject<ViewerCab> viewer = makeObject<ViewerCab>();
        viewer->setByteArray(byteArrayOf(good.substr(0, cut)).get());
        dumpProperties(viewer->parse(String("cut.cab")));
    }
    std::string corrupt = good;
    // Flips bits in the packed data of the last block. The outcome is left open, since only the
    // return from reading is tested.
    corrupt[good.size() - 30] ^= 0x55;
    corrupt[good.size() - 31] ^= 0x55;
    Parsed parsed = parseCab(corrupt);
    ourMembers(parsed);
}

// A stored block whose sizes disagree, or that the cabinet's end cuts, gives
// no stream and says why; no cut of a stored cabinet reads past its bytes.
// The address space the process has mapped now, from /proc/self/status.
rlim_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    // The line looks like "VmSize:   20480 kB". The number starts after the 7 characters of the
    // label, std::stoull skips the blanks and stops at the unit, and the factor 1024 turns it into
    // bytes: 20971520.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    // Reached when the file cannot be opened or has no such line.
    return 0;
}

// A limit on the process's address space for a scope: memory runs out as
// it does on a machine with less of it.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_AS, &m_saved);
        struct rlimit limit = m_saved;
        // Lowers the soft limit and keeps the hard one, since a process without privileges may
        // raise its soft limit again only up to the hard one. The destructor depends on that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_saved); }

private:
    struct rlimit m_saved;
};

// Reads a member that does not fit in memory (a bomb: 48 MB of zeros in a
// few KB) under a limit; exits 0 when it named itself and the limit it met.
void readABombUnderALimit() {
    // Ends the process on every path and so must run only in a child: 0 when both checks hold, 1
    // when one of them fails, 2 when the member was not found. The cabinet is built and parsed
    // before the limit is set, so that only the extraction meets it.
    CabBuilder b;
    BuildFolder folder;
    folder.files = {{"small.txt", "fits\n"}, {"deep\\bomb.bin", std::string(48u << 20, '\0')}};
    b.folders = {folder};
    Parsed parsed = parseCab(b.build());
    DataFile* bomb = parsed.cab ? parsed.root()->findFileByPath(String("/deep/bomb.bin")) : nullptr;
    if (!bomb) _exit(2);
    std::string message;
    {
        // Leaves 16 MB above what is mapped now, while the member needs 48 MB. The enclosing block
        // lifts the limit again before the message is checked and the small member is read.
        AddressSpaceLimit limit(mappedBytes() + (16u << 20));
        try {
            InputStreamPtr stream = bomb->getInputStream();
        } catch (Throwable* e) {
            // The text is copied before the exception is freed. Exceptions are thrown as pointers
            // here, so the handler has to delete them.
            message = e->getMessage().c_str();
            Throwable::Delete(e);
        }
    }
    // The message names the member as the cabinet stores it, with a backslash, although it was
    // looked up with slashes.
    bool named = message.rfind("Out of memory: ", 0) == 0 && message.find("deep\\bomb.bin") != std::string::npos;
    // Checks that the failed extraction left the cabinet usable for its other members.
    bool smallRead = contentOf(parsed.root()->findFileByPath(String("/small.txt"))) == "fits\n";
    std::fprintf(stderr, "message: %s\n", message.c_str());
    _exit(named && smallRead ? 0 : 1);
}

// The limit holds in a process of its own: one that ran other tests keeps
// freed space that a limit on new mappings cannot take away.
TEST(CabTest, AMemberThatExhaustsMemoryNamesItself) {
    // In this style the child runs the program again from the start and does not continue from a
    // fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readABombUnderALimit(), testing::ExitedWithCode(0), "");
}

TEST(CabTest, DamagedStoredFoldersSayWhy) {
    CabBuilder b = linkedTwoFolderCabinet();
    b.folders[1].compressType = CabLayout::kCompressNone;
    std::string good = b.build();
    Parsed reference = parseCab(good);
    ASSERT_TRUE(reference.cab);
    uint32_t secondFolder = static_cast<uint32_t>(reference.cab->m_folders[1] - reference.cab->m_header);
    // The first field of a folder record is the position of its first block.
    uint32_t firstBlock = get32(good, secondFolder);
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // The last block says it holds 256 bytes more than it stores.
    std::string unequal = good;
    // Skips two full blocks of 8 header bytes, 4 reserve bytes and 32768 stored bytes each, 65560
    // in all. This works only because the folder is stored; packed blocks would differ in length.
    const size_t lastBlock = firstBlock + 2 * (8 + reference.cab->dataReserveSize() + 32768);
    const uint16_t lastSize = static_cast<uint16_t>(get32(good, lastBlock + 4) >> 16);
    // Byte 7 is the high byte of the unpacked size, so adding 1 raises the size by 256: 14587
    // becomes 14843, while the stored size stays as it was.
    unequal[lastBlock + 7] = static_cast<char>((lastSize >> 8) + 1);
    std::string other = good;
    other[secondFolder + 6] = 3;
    // The cut of 200 bytes takes all 123 bytes of tail.txt and the last 77 of big.bin, so big.bin
    // itself is short. An empty text in the last column marks the case that must succeed.
    const Case cases[] = {
        {"sound", good, ""},
        {"the block's sizes differ", unequal, "A stored block's two sizes differ: two\\big.bin"},
        {"cut inside its last block", good.substr(0, good.size() - 200), "Unexpected end of compressed data: two\\big.bin"},
        {"an LZX folder", other, "Only stored and MSZIP folders can be decompressed: two\\big.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed parsed = parseCab(c.bytes);
        ASSERT_TRUE(parsed.cab);
        DataFile* big = parsed.root()->findFileByPath(String("/two/big.bin"));
        ASSERT_TRUE(big);
        CabDataFile* member = dynamic_cast<CabDataFile*>(big);
        ASSERT_TRUE(member);
        String failure;
        // Calls the extractor directly, because contentOf() shows only that there is no stream and
        // not the reason.
        InputStreamPtr bytes = CabExtractor::extract(parsed.cab.get(), parsed.cab->getEntry(member->m_entryIndex), &failure);
        EXPECT_EQ(bool(bytes), std::string(c.says).empty());
        // The failure text may still be null after a success, and EXPECT_STREQ tells null from "".
        EXPECT_STREQ(failure.c_str() ? failure.c_str() : "", c.says);
        if (bytes) { EXPECT_TRUE(contentOf(big) == sample(80000, 4)); }
    }
    // Starts with an empty file and moves on by 997 bytes, so the cuts fall into the header area
    // and into the blocks at changing places.
    for (size_t cut = 0; cut < good.size(); cut += 997) {
        Parsed parsed = parseCab(good.substr(0, cut));
        if (parsed.cab) ourMembers(parsed);
    }
}

TEST(CabTest, DataThatIsNotACabinetGivesNoResult) {
    // No bytes at all, fewer bytes than the signature has, and another signature. Both the parser
    // and the viewer must answer with nothing.
    for (const std::string& bytes : {std::string(), std::string("MSC"), std::string("PK\x03\x04 not a cabinet at all here")}) {
        EXPECT_FALSE(parseCab(bytes).cab);
        SmartObject<ViewerCab> viewer = makeObject<ViewerCab>();
        viewer->setByteArray(byteArrayOf(bytes).get());
        EXPECT_FALSE(viewer->parse(String("x.cab")));
    }
}

bool hasLine(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Returns the number of lines when the text is not found, which is larger than any real index. A
// chain of "less than" checks that ends below lines.size() therefore also proves that each text
// was found.
size_t lineOf(const Lines& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

TEST(CabTest, ViewerShowsRecordsInFileOrder) {
    SmartObject<ViewerCab> viewer = makeObject<ViewerCab>();
    viewer->setByteArray(byteArrayOf(linkedTwoFolderCabinet().build()).get());
    Lines lines = dumpProperties(viewer->parse(String("linked.cab")));
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    // The reserve record's field and the reserve area's own node.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("header_reserved") != std::string::npos; }), 2) << all;
    size_t prev = lineOf(lines, "Previous CAB"), prevDisk = lineOf(lines, "Previous Disk");
    size_t next = lineOf(lines, "Next CAB"), nextDisk = lineOf(lines, "Next Disk");
    EXPECT_LT(prev, prevDisk);
    EXPECT_LT(prevDisk, next);
    EXPECT_LT(next, nextDisk);
    EXPECT_LT(nextDisk, lines.size()) << all;
    EXPECT_TRUE(hasLine(lines, "next.cab")) << all;
    EXPECT_TRUE(hasLine(lines, "FLAG_RESERVE")) << all;
    EXPECT_TRUE(hasLine(lines, "COMPTYPE_MSZIP")) << all;
    EXPECT_TRUE(hasLine(lines, "sub\\dir\\edge.txt")) << all;
    // Lines with "data_offset" are left out so that a field of a record is not counted as a folder
    // of its own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Folder") != std::string::npos && l.find("data_offset") == std::string::npos; }) >= 2, true) << all;
    EXPECT_TRUE(hasLine(lines, "data_reserved")) << all;
    EXPECT_TRUE(hasLine(lines, "folder_reserved")) << all;
    EXPECT_TRUE(hasLine(lines, "compressed_data")) << all;

    CabBuilder plain;
    plain.folders = {BuildFolder{}};
    plain.folders[0].files = {{"a", "abc"}};
    viewer->setByteArray(byteArrayOf(plain.build()).get());
    Lines plainLines = dumpProperties(viewer->parse(String("plain.cab")));
    EXPECT_FALSE(hasLine(plainLines, "header_reserved"));
    EXPECT_FALSE(hasLine(plainLines, "Previous CAB"));
    EXPECT_FALSE(hasLine(plainLines, "data_reserved"));

    // Reserve is now set but the header reserve has size 0: the size field is shown, and no node
    // appears for the empty area, so "header_reserved" occurs once and not twice.
    plain.reserve = true;
    plain.dataReserve = 2;
    viewer->setByteArray(byteArrayOf(plain.build()).get());
    Lines reserved = dumpProperties(viewer->parse(String("reserved.cab")));
    EXPECT_TRUE(hasLine(reserved, "header_reserved = 0x0"));
    EXPECT_EQ(std::count_if(reserved.begin(), reserved.end(), [](const std::string& l) { return l.find("header_reserved") != std::string::npos; }), 1);
    EXPECT_TRUE(hasLine(reserved, "data_reserved"));
    Parsed parsed = parseCab(plain.build());
    ASSERT_TRUE(parsed.cab);
    EXPECT_TRUE(parsed.cab->m_reserve);
    // The payload starts 2 bytes later than in the plain cabinet, so the right content shows that
    // the block reserve was skipped.
    EXPECT_EQ(contentOf(parsed.root()->findFileByPath(String("/a"))), "abc");
}

}  // namespace

}  // namespace CabTestLocal
