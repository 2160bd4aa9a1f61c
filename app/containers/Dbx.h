// Outlook Express mail stores (".dbx") read in place. ParserDbx lists the
// messages named by the root nodes of the store's three index trees and
// shows them as one folder, "Outlook Express", of data files e-mail<n>.mail
// whose driver, DbxFileSetType, reads a message's text across its chain of
// 512-byte blocks. ViewerDbx shows the records.
//
// Every number is little-endian. A record is valid where its object marker
// equals its own offset. No read passes the end of the bytes: an index id
// outside the message table, a record that is not valid, more body entries
// than a node holds or a text chain that comes back to a block already seen
// stops that walk with what it has read, and a block's text is taken only
// within its 512 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "filesets/ArchiveNodes.h"
#include "filesets/FileSet.h"
#include "filesets/ParserByteArray.h"
#include "filesets/PlainStream.h"
#include "filesets/ReadOnlyFileSetType.h"
#include "reflect/DataObject.h"

class ObjectFields;

struct DbxRecords {
    static SmartObject<ObjectFields> FileHeader;
    static SmartObject<ObjectFields> FileInfo;
    static SmartObject<ObjectFields> FoldersFileInfo;
    static SmartObject<ObjectFields> TreeNodeBody;
    static SmartObject<ObjectFields> TreeNode;
    static SmartObject<ObjectFields> MessageBlock;
    static SmartObject<ObjectFields> IndexedInfo;

    static void ensureRegistered();
};

namespace DbxLayout {
constexpr uint32_t kHeaderSize = 640;
constexpr uint32_t kFileInfoOffset = 9404;
constexpr uint32_t kFolderNameOffset = 9404 + 261;
constexpr uint32_t kFileInfoEnd = 9404 + 1560;
constexpr uint32_t kTreeNodeSize = 636;
constexpr uint32_t kTreeNodeBodySize = 12;
constexpr uint32_t kTreeNodeBodyCount = 51;
constexpr uint32_t kIndexedInfoSize = 12;
constexpr uint32_t kBlockHeaderSize = 16;
constexpr uint32_t kBlockTextSize = 512;
constexpr uint32_t kFieldCount = 30;
}  // namespace DbxLayout

// The decoded index information of one message; a field's place in the
// table is the index id that fills it.
class DbxMessageInfo : public DataObject {
    LARK_DECLARE_DATA_OBJECT(DbxMessageInfo)
public:
    DbxMessageInfo();

    uint32_t m_index, m_flags;
    int64_t m_fileTime;
    uint32_t m_lineCount, m_message;
    String m_originalSubject;
    int64_t m_timeSavedInThisFolder;
    String m_messageId, m_subject, m_sender, m_answeredToMessageId, m_number, m_server, m_senderName,
        m_senderMailAddress;
    uint32_t m_unused1, m_priority, m_messageTextLength;
    int64_t m_timeReceived;
    String m_receiverName, m_receiverMailAddress;
    uint32_t m_unused2, m_const1, m_unused3, m_const2, m_const3;
    String m_accountName, m_accountRegistryKey;
    SmartObject<Object> m_messageTextStructure;
    String m_hotmailMessageId;
};

class DbxMessage : public DbxMessageInfo {
    LARK_DECLARE_DATA_OBJECT(DbxMessage)
public:
    // The sum of the blocks' text lengths, each at most 512.
    int32_t getLength() const;
    // The text bytes of a block (at most 512).
    static uint32_t textLength(const uint8_t* block);

    std::vector<const uint8_t*> m_blocks;  // into the store's bytes, in chain order
};

// Fills the target from the index entries that follow the IndexedInfo record
// at infoOffset; the entries stop at the first id of no field. Reads stay
// inside [base, base + size).
void decodeIndexedInfo(const uint8_t* base, uint32_t size, uint32_t infoOffset, DbxMessageInfo* target);

class ObjectDbx : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectDbx)
public:
    ObjectDbx();
    ~ObjectDbx() override;

    // Null for an index outside the list.
    DbxMessage* getMessage(int32_t index) const;

    VectorObject* m_messages;  // owned, of DbxMessage
    FileSet* m_root;           // RootDbxFileSet, owned
};

class ParserDbx : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserDbx)
public:
    ParserDbx();
    ~ParserDbx() override;

    SmartObject<Object> parse(const String& fileName) override;

    ObjectDbx* m_store;  // one reference held

private:
    void readTree(uint32_t rootOffset);
    bool readMessage(uint32_t infoOffset);
    void collectBlocks(DbxMessage* message);
};

class ViewerDbx : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerDbx)
public:
    ViewerDbx();
    ~ViewerDbx() override;

    SmartObject<Object> parse(const String& fileName) override;

    ObjectByteArray* m_result;  // one reference held

private:
    void readFileInfo(ObjectVector* result);
    void addUnknownUpTo(ObjectVector* group, uint32_t end);
    void readTree(ObjectVector* result, uint32_t rootOffset);
    bool readMessageInfo(ObjectVector* node, uint32_t infoOffset);
    void readMessageBody(ObjectVector* info, uint32_t firstBlock);
};

class DbxDataFile : public ArchiveDataFile {
    LARK_DECLARE_DATA_OBJECT(DbxDataFile)
public:
    using ArchiveDataFile::ArchiveDataFile;
};

class DbxFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(DbxFileSet)
public:
    using FileSet::FileSet;
};

class RootDbxFileSet : public ArchiveRoot<DbxFileSet> {
    LARK_DECLARE_DATA_OBJECT(RootDbxFileSet)
public:
    using ArchiveRoot::ArchiveRoot;
    void setArchive(ObjectDbx* store);
};

// The read-only driver of a store's folder.
class DbxFileSetType : public ArchiveReaderType<ReadOnlyFileSetType, ObjectDbx> {
    LARK_DECLARE_CLASS(DbxFileSetType)
public:
    DbxMessage* messageOf(DataFile* file) const;

    // A message's length is that of its text; it exists when it has text.
    ArchiveEntryFacts describeEntry(DataFile* file) override;
    InputStreamPtr openEntry(DataFile* file) override;
};

// A stream over a message's text, read from the store's blocks.
class DbxInputStream : public PlainInputStream {
public:
    explicit DbxInputStream(DbxMessage* message);

    int available() override { return m_nLength - m_nPosition; }
    void close() override {}
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override;
    int read(unsigned char* b, int off, int len) override;
    void reset() override { m_nPosition = m_nMark; }
    int32_t skip(int32_t n) override;

    SmartObject<DbxMessage> m_message;
    int32_t m_nLength;
    int32_t m_nMark;
    int32_t m_nPosition;
};

// Registers DbxMessageInfo with its field table, then DbxMessage, ObjectDbx,
// DbxDataFile, DbxFileSet, RootDbxFileSet, ParserDbx and ViewerDbx.
void registerDbxParser();
