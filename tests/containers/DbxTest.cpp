// Mail stores built here by the record layout read as undbx reads them: the
// same messages, and the records, index entries and text chains as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "containers/Dbx.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace DbxTestLocal {

namespace {

using Lines = std::vector<std::string>;

// Registers the classes and the parser once, before the first test runs; the tests below build
// parsers and viewers without any set-up of their own.
class DbxEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerReadOnlyFileSetTypeClasses();
        registerDbxParser();
    }
};
// Initialising this static registers the environment before the tests are started. GoogleTest
// takes ownership of the object and deletes it.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new DbxEnvironment);

SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

// Writes v with the low byte first, whatever the host's byte order, and grows the string with
// zeros if needed. 0xFE12ADCF is stored as CF AD 12 FE.
void set32(std::string& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One index entry: an id with a direct value, or with data in the area.
struct IndexEntry {
    uint32_t id;
    bool direct;
    uint32_t value;     // direct value
    std::string data;   // indirect data
};

// A message store: header, file information, one root node per tree and
// messages whose texts are cut into 512-byte blocks laid out in the order
// given by `blockOrder` (reversed spreads a chain backwards).
struct StoreBuilder {
    bool messageStore = true;
    bool reversedBlocks = false;
    std::vector<std::vector<IndexEntry>> messages;  // each with its text as id 4's target
    // Runs parallel to messages: build() reads texts[m] for each message m, so there must be at
    // least as many texts as messages.
    std::vector<std::string> texts;

    std::string build() const {
        // The zeroed start leaves room for the header and the file information, whose last byte
        // written is 9669. The root node therefore begins at 11000, an offset the damage test
        // relies on.
        std::string s(11000, '\0');
        set32(s, 0, 0xFE12ADCF);
        // The class identifier of a message store; a folder store's differs.
        s.replace(4, 16, std::string("\xC5\xFD\x74\x6F\x66\xE3\xD1\x11\x9A\x4E\x00\xC0\x4F\xA3\x09\xD4", 16));
        // Changing one byte of the identifier is enough to make this a different kind of store.
        if (!messageStore) s[4] = '\xC6';
        if (messageStore) {
            std::string key = "Identities\\{0000}\\Inbox";
            s.replace(9404 + 5, key.size(), key);
            s.replace(9404 + 261, 5, "Inbox");
        }
        uint32_t node = static_cast<uint32_t>(s.size());
        // 636 bytes are a 24-byte node header and 51 entries of 12 bytes, so a builder must not be
        // given more than 51 messages.
        s.resize(node + 636, '\0');
        // Nodes, index records and text blocks each begin with their own file offset. The damage
        // test overwrites this value to make a record invalid.
        set32(s, node, node);
        s[node + 17] = char(messages.size());
        set32(s, 228, node);
        set32(s, 196, static_cast<uint32_t>(messages.size()));
        for (size_t m = 0; m < messages.size(); ++m) {
            // The text goes in before its index record, because the record's entry 4 has to hold
            // the offset of the first block.
            uint32_t first = writeText(s, texts[m]);
            uint32_t info = static_cast<uint32_t>(s.size());
            std::vector<IndexEntry> entries = messages[m];
            // Entry 4 is put first, so its four bytes sit at offset 0 of the data area and its
            // descriptor comes directly after the 12-byte record head.
            entries.insert(entries.begin(), IndexEntry{4, false, 0, std::string(4, '\0')});
            std::string area;
            std::string head(12, '\0');
            set32(head, 0, info);
            head[10] = char(entries.size());
            std::string table;
            for (IndexEntry& e : entries) {
                if (e.id == 4) set32(e.data, 0, first);
                // A descriptor holds the id in its low seven bits, the direct flag in 0x80, and
                // above them the value or the offset in the data area. Id 0 with direct value 19
                // gives 0x1380; id 8 with its data at offset 4 gives 0x0408.
                uint32_t d = e.id | (e.direct ? 0x80 : 0);
                d |= (e.direct ? e.value : static_cast<uint32_t>(area.size())) << 8;
                std::string word;
                set32(word, 0, d);
                table += word;
                if (!e.direct) area += e.data;
            }
            // The stored length counts descriptors and data but not the 12-byte head.
            set32(head, 4, static_cast<uint32_t>(table.size() + area.size()));
            s += head + table + area;
            // Only the first four bytes of the 12-byte entry are set; the rest stay zero. For
            // message 1 the slot is at 11000 + 24 + 12 = 11036.
            set32(s, node + 24 + 12 * m, info);
        }
        return s;
    }

    // Appends the text as a chain of blocks, each with a 16-byte head and 512 bytes of room, and
    // returns the offset of the first. An empty text has no block and gives 0.
    static uint32_t writeText(std::string& s, const std::string& text) {
        if (text.empty()) return 0;
        // Rounds up: 1100 bytes need (1100 + 511) / 512 = 3 blocks.
        size_t count = (text.size() + 511) / 512;
        uint32_t start = static_cast<uint32_t>(s.size());
        s.resize(start + 528 * count, '\0');
        for (size_t i = 0; i < count; ++i) {
            uint32_t at = start + static_cast<uint32_t>(528 * i);
            std::string part = text.substr(512 * i, 512);
            set32(s, at, at);
            set32(s, at + 4, 512);
            // The used length may be smaller than the 512 stored before it; the last block is
            // padded with zeros that are not part of the text.
            set32(s, at + 8, static_cast<uint32_t>(part.size()));
            // Each block points to the next one, 528 bytes on, and 0 ends the chain.
            set32(s, at + 12, i + 1 < count ? at + 528 : 0);
            s.replace(at + 16, part.size(), part);
        }
        return start;
    }
};

// bodyLength is a lower limit for the whole text, headers included. With n = 0 and a limit of 100,
// 79 bytes of headers and one line of 27 make 106. Every body line carries its own offset, so
// swapped or lost blocks change the text.
std::string mailText(int n, size_t bodyLength) {
    std::string text = "From: sender" + std::to_string(n) + "@example.org\r\nSubject: message " + std::to_string(n) +
                       "\r\nMessage-ID: <m" + std::to_string(n) + "@example.org>\r\n\r\n";
    while (text.size() < bodyLength) text += "body line " + std::to_string(text.size()) + " of message " + std::to_string(n) + "\r\n";
    return text;
}

StoreBuilder threeMessages() {
    StoreBuilder b;
    // The lengths give chains of one, three and four blocks.
    b.texts = {mailText(0, 100), mailText(1, 1100), mailText(2, 2000)};
    for (int n = 0; n < 3; ++n) {
        // The terminating zero is appended by hand, because build() copies the data as it is and
        // adds none.
        std::string subject = "message " + std::to_string(n) + std::string(1, '\0');
        b.messages.push_back({{0, true, static_cast<uint32_t>(19 + n), {}}, {8, false, 0, subject},
                              {2, false, 0, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}});
    }
    return b;
}

struct Parsed {
    SmartObject<ParserDbx> parser;
    SmartObject<ObjectDbx> store;
};

Parsed parseDbx(const std::string& bytes) {
    Parsed parsed;
    parsed.parser = makeObject<ParserDbx>();
    parsed.parser->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = parsed.parser->parse(String("store.dbx"));
    // The cast gives null if the parser returned nothing or an object of another class, so tests
    // check store before using it.
    parsed.store = SmartObject<ObjectDbx>(dynamic_cast<ObjectDbx*>(result.get()));
    return parsed;
}

std::string readAll(InputStream* stream) {
    std::string bytes;
    // 700 is not a multiple of 512, so long texts are read with calls that straddle block
    // boundaries.
    unsigned char buffer[700];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

std::vector<std::pair<std::string, std::string>> ourMessages(const Parsed& parsed) {
    std::vector<std::pair<std::string, std::string>> messages;
    LinkedListObject* files = parsed.store->m_root->getFiles();
    // There is no step in the loop head: getNext returns the current file and moves pos on. A
    // missing list counts as no messages.
    for (__Position* pos = files ? files->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(files->getNext(pos));
        InputStreamPtr stream = file->getInputStream();
        messages.emplace_back(file->m_strFileName.c_str(), stream ? readAll(stream.get()) : "<no stream>");
    }
    return messages;
}

TEST(DbxTest, MessagesReadAsUndbxExtractsThem) {
    // Without undbx there is nothing to compare with, so the test fails here instead of passing
    // unchecked.
    if (!runProgram({"undbx", "-V"}, ProgramErrors::discarded).ok()) FAIL() << "undbx missing (scripts/setup.sh installs it)";
    TempDir dir;
    std::string bytes = threeMessages().build();
    TempDir::write(dir / "Inbox.dbx", bytes);
    // Setting DBX_TEST_KEEP to a path keeps a copy of the store after the temporary directory is
    // gone.
    if (const char* keep = getenv("DBX_TEST_KEEP")) TempDir::write(keep, bytes);
    runProgram({"mkdir", "-p", dir / "out"});
    runProgram({"undbx", dir / "Inbox.dbx", dir / "out"}, ProgramErrors::discarded);
    ProgramResult list = runProgram({"find", dir / "out", "-type", "f"});
    std::vector<std::string> theirs;
    size_t start = 0;
    for (size_t end; (end = list.output.find('\n', start)) != std::string::npos; start = end + 1)
        theirs.push_back(TempDir::read(list.output.substr(start, end - start)));
    // The two sides name and order their files differently, so only the sorted contents are
    // compared; our own names are checked separately.
    std::sort(theirs.begin(), theirs.end());
    Parsed parsed = parseDbx(bytes);
    ASSERT_TRUE(parsed.store);
    std::vector<std::string> ours;
    Lines names;
    for (const auto& [name, text] : ourMessages(parsed)) ours.push_back(text), names.push_back(name);
    EXPECT_EQ(names, (Lines{"e-mail0.mail", "e-mail1.mail", "e-mail2.mail"}));
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(theirs.size(), 3u) << list.output;
    // Comparing inside EXPECT_TRUE keeps whole mails out of the failure message.
    EXPECT_TRUE(ours == theirs);
}

TEST(DbxTest, IndexEntriesFillTheMessageInformation) {
    StoreBuilder b;
    // The empty text makes build() store 0 as the target of entry 4, which is why m_message is
    // expected to be 0.
    b.texts = {""};
    b.messages = {{{0, true, 19, {}},
                   {8, true, 0x004142, {}},
                   {9, false, 0, std::string("sender name\0", 12)},
                   {2, false, 0, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
                   {28, true, 5, {}},
                   {16, false, 0, std::string("\x03\x00\x00\x00", 4)}}};
    Parsed parsed = parseDbx(b.build());
    ASSERT_TRUE(parsed.store);
    DbxMessage* m = parsed.store->getMessage(0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->m_index, 19u);
    // The direct value 0x004142 lies in the file as 42 41 00, which reads as the zero-terminated
    // string "BA".
    EXPECT_STREQ(m->m_subject.c_str(), "BA");
    EXPECT_STREQ(m->m_sender.c_str(), "sender name");
    // The eight bytes run from 08 down to 01 and are read low byte first.
    EXPECT_EQ(m->m_fileTime, int64_t(0x0102030405060708));
    EXPECT_EQ(m->m_priority, 3u);
    EXPECT_FALSE(m->m_messageTextStructure);
    EXPECT_EQ(m->m_message, 0u);
    EXPECT_EQ(m->getLength(), 0);
    SmartObject<IFileSetActions> driver = parsed.store->m_root->getType();
    DataFile* file = parsed.store->m_root->findFile(String("e-mail0.mail"));
    ASSERT_TRUE(file);
    // A message without text does not count as existing, yet it still gets a stream, one that ends
    // at once.
    EXPECT_FALSE(driver->exists(file));
    InputStreamPtr stream = driver->getInputStream(file);
    ASSERT_TRUE(stream);
    unsigned char byte;
    EXPECT_EQ(stream->read(&byte, 0, 1), -1);
}

TEST(DbxTest, StreamReadsAcrossBlocksWithMarkResetAndSkip) {
    StoreBuilder b = threeMessages();
    b.texts[0] = std::string(100, 'x');
    // The letter changes exactly at each block boundary, so bytes 510 to 513 must read "aabb". 512
    // + 512 + 10 gives the length of 1034.
    b.texts[1] = std::string(512, 'a') + std::string(512, 'b') + std::string(10, 'c');
    Parsed parsed = parseDbx(b.build());
    ASSERT_TRUE(parsed.store);
    DataFile* file = parsed.store->m_root->findFile(String("e-mail1.mail"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getLength(), 1034);
    InputStreamPtr stream = file->getInputStream();
    ASSERT_TRUE(stream);
    std::vector<unsigned char> buffer(2000);
    EXPECT_EQ(stream->read(buffer.data(), 0, 600), 600);
    EXPECT_EQ(std::string(buffer.begin() + 510, buffer.begin() + 514), "aabb");
    stream->mark(0);
    EXPECT_EQ(stream->read(buffer.data(), 0, 5), 5);
    stream->reset();
    // The mark was set after 600 bytes, and 1034 - 600 = 434 remain once reset has undone the
    // five-byte read. The limit of 0 given to mark does not cancel it.
    EXPECT_EQ(stream->available(), 434);
    EXPECT_EQ(stream->skip(1000), 434);
    EXPECT_EQ(stream->read(), -1);

    DataFile* first = parsed.store->m_root->findFile(String("e-mail0.mail"));
    InputStreamPtr small = first->getInputStream();
    EXPECT_EQ(small->read(buffer.data(), 0, 200), 100);
    EXPECT_EQ(small->read(buffer.data(), 0, 200), -1);
}

TEST(DbxTest, ChangesAreRefused) {
    Parsed parsed = parseDbx(threeMessages().build());
    ASSERT_TRUE(parsed.store);
    SmartObject<IFileSetActions> driver = parsed.store->m_root->getType();
    DataFile* file = parsed.store->m_root->findFile(String("e-mail0.mail"));
    for (int op = 0; op < 2; ++op) {
        // Stays empty if nothing is thrown, so an operation that went through would fail the
        // comparison below.
        std::string message;
        try {
            if (op == 0) driver->renameFile(file, String("x.mail"));
            else driver->createFileSet(String("folder"), parsed.store->m_root);
        } catch (Throwable* e) {
            message = e->getMessage().c_str();
            // The exception is thrown as a pointer, so it is released here, after its message has
            // been copied.
            Throwable::Delete(e);
        }
        EXPECT_EQ(message, "Read Only") << op;
    }
}

// Damage ends a walk with what it has read; nothing is read from outside.
TEST(DbxTest, DamagedStoresStopWithWhatWasRead) {
    std::string good = threeMessages().build();
    uint32_t node = 11000;
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        size_t messages;
    };
    // The offset of the second index record depends on the text lengths before it, so it is read
    // back from the root node's slot 1.
    uint32_t secondInfo = 0;
    std::memcpy(&secondInfo, good.data() + node + 24 + 12, 4);
    // A bad record ends the walk, so damaging the second leaves one message, and a bad root leaves
    // none. 0xFF00 puts 255 in the count byte at node + 17, far above the 51 slots, and still
    // yields the three real messages. The last case turns the second record's entry 4 into id 127,
    // which costs that message its text reference but not its place in the list.
    const Case cases[] = {
        {"second index record not valid", secondInfo, 1, 1},
        {"more body entries than the node holds", node + 16, 0xFF00, 3},
        {"root node not valid", node, 7, 0},
        {"index id outside the table", secondInfo + 12, 0x0000007F, 3},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        set32(bytes, c.at, c.value);
        Parsed parsed = parseDbx(bytes);
        ASSERT_TRUE(parsed.store) << c.what;
        EXPECT_EQ(ourMessages(parsed).size(), c.messages) << c.what;
        SmartObject<ViewerDbx> viewer = makeObject<ViewerDbx>();
        viewer->setByteArray(byteArrayOf(bytes).get());
        // The dump is not compared; walking all properties of the damaged store just has to finish
        // without an exception.
        dumpProperties(viewer->parse(String("store.dbx")));
    }
    // A chain that comes back to its first block ends.
    StoreBuilder b = threeMessages();
    std::string looped = b.build();
    Parsed parsed = parseDbx(looped);
    uint32_t first = parsed.store->getMessage(2)->m_message;
    // Message 2 has four blocks, so the last one starts at first + 3 * 528, and its link at offset
    // 12 now leads back to the start. Four collected blocks show that none was taken twice.
    set32(looped, first + 528 * 3 + 12, first);
    Parsed again = parseDbx(looped);
    EXPECT_EQ(again.store->getMessage(2)->m_blocks.size(), 4u);
    // The cuts fall at different depths: the last byte, the middle, inside the root node, inside
    // the file information, inside the header, and right after the signature. A store may or may
    // not result, hence the test before it is walked.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t(11500), size_t(9500), size_t(700), size_t(4)}) {
        Parsed truncated = parseDbx(good.substr(0, cut));
        if (truncated.store) ourMessages(truncated);
        SmartObject<ViewerDbx> viewer = makeObject<ViewerDbx>();
        viewer->setByteArray(byteArrayOf(good.substr(0, cut)).get());
        dumpProperties(viewer->parse(String("cut.dbx")));
    }
    EXPECT_FALSE(parseDbx("not a store").store);
}

// Matches a part of a line, so callers need not know the indentation or values that a dumped line
// also contains.
bool hasLine(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(DbxTest, ViewerShowsHeaderFileInfoTreesAndBodies) {
    StoreBuilder b = threeMessages();
    SmartObject<ViewerDbx> viewer = makeObject<ViewerDbx>();
    viewer->setByteArray(byteArrayOf(b.build()).get());
    Lines lines = dumpProperties(viewer->parse(String("store.dbx")));
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    for (const char* text : {"FileHeader", "FileInfo", "Registry Key", "Folder Name", "Inbox", "Tree", "TreeNode",
                             "Message Info", "Message Body", "MessageBlock", "Rest"})
        EXPECT_TRUE(hasLine(lines, text)) << text << "\n" << all.substr(0, 4000);
    b.messageStore = false;
    // The same viewer is used again with new bytes, so nothing from the first store may remain in
    // its second result. FileInfo belongs to message stores alone.
    viewer->setByteArray(byteArrayOf(b.build()).get());
    EXPECT_FALSE(hasLine(dumpProperties(viewer->parse(String("folders.dbx"))), "FileInfo"));
}

}  // namespace

}  // namespace DbxTestLocal
