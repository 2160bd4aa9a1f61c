/*
 * Reads a mail store whose records refer to each other by offset, and offers its messages as
 * read-only files. ParserDbx goes from the header to the tree roots, from a root node's entries to
 * index records, and from each record to a chain of text blocks. The resulting DbxMessage keeps
 * pointers into the store's bytes, and the text is copied only when DbxInputStream reads it. A
 * file finds its message through its entry index, the message's position in the store's list.
 * ViewerDbx takes the same path but builds display groups, moving m_pos from record to record.
 */
#include "containers/Dbx.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "containers/FormatSignatures.h"
#include "containers/SpanNumbers.h"
#include "io/ByteReader.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_DATA_OBJECT(DbxMessageInfo, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(DbxMessage, DbxMessageInfo)
LARK_IMPLEMENT_CLASS(ObjectDbx, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserDbx, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerDbx, ParserByteArray)
LARK_IMPLEMENT_DATA_OBJECT(DbxDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(DbxFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootDbxFileSet, DbxFileSet)
LARK_IMPLEMENT_CLASS(DbxFileSetType, ReadOnlyFileSetType)

SmartObject<ObjectFields> DbxRecords::FileHeader;
SmartObject<ObjectFields> DbxRecords::FileInfo;
SmartObject<ObjectFields> DbxRecords::FoldersFileInfo;
SmartObject<ObjectFields> DbxRecords::TreeNodeBody;
SmartObject<ObjectFields> DbxRecords::TreeNode;
SmartObject<ObjectFields> DbxRecords::MessageBlock;
SmartObject<ObjectFields> DbxRecords::IndexedInfo;

namespace DbxLocal {
namespace {
using namespace DbxLayout;

const char kNamespace[] = "Dbx";

SmartObject<ObjectFields> newRecord(const char* name, int32_t size) {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String(name);
    record->setNamespace(String(kNamespace));
    record->m_size = size;
    return record;
}

void addDwords(ObjectFields* r, std::initializer_list<std::pair<const char*, int32_t>> fields) {
    for (const auto& [name, at] : fields) r->addDword(String(name), at);
}

// The unknown arrays bridge the named offsets exactly: 13 dwords at 144 end at 196, 5 at 208 end
// at 228, 6 at 240 end at 264 and 91 at 272 end at 636. A change to one entry means recounting its
// neighbours. treeRoots reads the counts at 196 and the roots at 228 by number, not through this
// table, so the two must agree.
void buildFileHeader() {
    SmartObject<ObjectFields> r = newRecord("FileHeader", kHeaderSize);
    addDwords(r, {{"signature", 0}, {"clsid", 4}, {"file_info_length", 28}, {"unknown_2", 32},
                  {"last_variable_segment", 36}, {"variable_segment_length", 40}, {"last_variable_segment_used_space", 44},
                  {"last_tree_segment", 48}, {"tree_segment_length", 52}, {"last_tree_segment_used_space", 56},
                  {"last_message_segment", 60}, {"message_segment_length", 64}, {"last_message_segment_used_space", 68},
                  {"deleted_message_list", 72}, {"deleted_tree_list", 76}, {"unknown_3", 80},
                  {"middle_sector_used_space", 84}, {"middle_sector_reusable_space", 88}, {"last_tree_entry_index", 92},
                  {"unknown_4", 96}, {"unknown_5", 100}, {"unknown_6", 104}, {"first_folder_list_node", 108},
                  {"last_folder_list_node", 112}, {"unknown_7", 116}, {"unknown_8", 120}, {"used_space", 124},
                  {"tree_count", 128}, {"unknown_9", 132}, {"message_conditions", 136}, {"folder_conditions", 140}});
    r->addArray(String("unknown_10"), String("dword"), 13, 144);
    addDwords(r, {{"tree1_count", 196}, {"tree2_count", 200}, {"tree3_count", 204}});
    r->addArray(String("unknown_11"), String("dword"), 5, 208);
    addDwords(r, {{"tree1", 228}, {"tree2", 232}, {"tree3", 236}});
    r->addArray(String("unknown_12"), String("dword"), 6, 240);
    addDwords(r, {{"unknown_13", 264}, {"unknown_14", 268}});
    r->addArray(String("unknown_15"), String("dword"), 91, 272);
    r->addDword(String("indexed_info_used_space"), 636);
    r->registerTypeRecord();
    DbxRecords::FileHeader = r;
}

// TreeNodeBody has to exist before buildTreeNode runs, which uses it as the element type of an
// array.
void buildSmallRecords() {
    SmartObject<ObjectFields> info = newRecord("FileInfo", 5);
    info->addDword(String("unknown"), 0);
    info->addByte(String("source_type"), 4);
    info->registerTypeRecord();
    DbxRecords::FileInfo = info;

    SmartObject<ObjectFields> folders = newRecord("FoldersFileInfo", 12);
    folders->addField(String("unknown"), makeObject<TypeWinNTFiletime>().get(), 0);
    folders->addDword(String("unknown"), 8);
    folders->registerTypeRecord();
    DbxRecords::FoldersFileInfo = folders;

    SmartObject<ObjectFields> body = newRecord("TreeNodeBody", kTreeNodeBodySize);
    addDwords(body, {{"value", 0}, {"child_node", 4}, {"child_stored_values", 8}});
    body->registerTypeRecord();
    DbxRecords::TreeNodeBody = body;
}

// The walks do not use this table for their reads: bodyEntries takes the count from byte 17, and
// both readTree methods take the entries from offset 24 on. Those numbers must stay in step with
// the fields here.
void buildTreeNode() {
    SmartObject<ObjectFields> r = newRecord("TreeNode", kTreeNodeSize);
    addDwords(r, {{"object_marker", 0}, {"unknown1", 4}, {"child_node", 8}, {"parent_node", 12}});
    r->addByte(String("node_id"), 16);
    r->addByte(String("body_entries"), 17);
    r->addWord(String("unknown2"), 18);
    r->addDword(String("child_stored_values"), 20);
    r->addArray(String("body"), DbxRecords::TreeNodeBody.get(), kTreeNodeBodyCount, 24);
    r->registerTypeRecord();
    DbxRecords::TreeNode = r;
}

void buildMessageRecords() {
    // The size of 17 is the four dwords plus one character of text; the flag marks that the real
    // size depends on the record.
    SmartObject<ObjectFields> block = newRecord("MessageBlock", 17);
    block->m_flags |= ObjectFields::kVariableSize;
    addDwords(block, {{"object_marker", 0}, {"body_length", 4}, {"text_length", 8}, {"next", 12}});
    SmartObject<TypeVarArray> text = makeObject<TypeVarArray>();
    // The namespace's own "char" is preferred, with the basic type as the fallback when there is
    // no namespace or it has no such type.
    TypeRecord* element = block->m_ns ? block->m_ns->findType(String("char")) : nullptr;
    text->setBaseType(element ? element : TypeBase::getBasicType(String("char")).get());
    // The text takes its length from another field of the same record, named by index, so
    // text_length must have been added before this lookup.
    text->m_sizeIndex = static_cast<int16_t>(block->findFieldIndex(String("text_length")));
    text->m_op = TypeVarArray::value;
    block->addField(String("text"), text.get(), 16);
    block->registerTypeRecord();
    DbxRecords::MessageBlock = block;

    SmartObject<ObjectFields> info = newRecord("IndexedInfo", kIndexedInfoSize);
    addDwords(info, {{"object_marker", 0}, {"body_length", 4}});
    info->addWord(String("this_length"), 8);
    info->addByte(String("entry_count"), 10);
    info->addByte(String("change_count"), 11);
    info->registerTypeRecord();
    DbxRecords::IndexedInfo = info;
}

// The zero-terminated text at an offset, cut at the end of the bytes.
String cstringAt(const uint8_t* base, uint32_t size, uint64_t offset) {
    // The offset is 64 bits wide because callers add a stored value to a position, and the sum
    // could pass 32 bits. An offset at or past the end gives an empty string.
    if (offset >= size) return String();
    const uint8_t* start = base + offset;
    const void* zero = std::memchr(start, 0, size - offset);
    size_t length = zero ? static_cast<const uint8_t*>(zero) - start : size - offset;
    return String(reinterpret_cast<const char*>(start), static_cast<int>(length));
}

bool isStore(const uint8_t* base, uint32_t size, uint32_t at) {
    // The sum is made in 64 bits, so a position near the top of the 32-bit range cannot wrap round
    // and pass the check.
    return base && uint64_t(at) + 4 <= size && u32(base, size, at) == FormatSignature::kMailStore;
}

// A record is valid where it fits and its object marker is its offset.
bool isValid(const uint8_t* base, uint32_t size, uint32_t offset, uint32_t recordSize) {
    // Offset 0 stands for "no record". The marker comparison counts offsets from the start of the
    // bytes, not from the header's position, so a record is accepted only at the very place it
    // names.
    return offset != 0 && uint64_t(offset) + recordSize <= size && u32(base, size, offset) == offset;
}

// The root offsets of the trees that hold entries, in the order 1, 2, 3.
std::vector<uint32_t> treeRoots(const uint8_t* base, uint32_t size, uint32_t header) {
    // Callers check first that a whole header fits.
    std::vector<uint32_t> roots;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t root = u32(base, size, uint64_t(header) + 228 + 4 * i);
        uint32_t count = u32(base, size, uint64_t(header) + 196 + 4 * i);
        // A tree with a root but a count of 0 is left out, so the result holds from zero to three
        // offsets.
        if (root != 0 && count > 0) roots.push_back(root);
    }
    return roots;
}

// The number of body entries of a node to read: at most the 51 it holds.
uint32_t bodyEntries(const uint8_t* node) { return std::min<uint32_t>(node[17], kTreeNodeBodyCount); }

// How the value of an index entry is stored in its message field; setField picks the conversion by
// it.
enum class FieldKind { dword, long64, text, object };

// Must agree with dwordField, longField and textField: an id put under a kind here needs a member
// in the function for that kind, because setField uses the pointer without checking it. Ids not
// listed count as dwords, so a new id of another kind has to be added here as well.
FieldKind kindOf(uint32_t id) {
    switch (id) {
        case 2: case 6: case 18: return FieldKind::long64;
        case 5: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 19: case 20: case 26: case 27: case 29:
            return FieldKind::text;
        case 28: return FieldKind::object;
        default: return FieldKind::dword;
    }
}

// Null for an id that is not a dword field. Among the ids 0 to 29, the ones kindOf calls dword are
// exactly those listed here.
uint32_t* dwordField(DbxMessageInfo* m, uint32_t id) {
    switch (id) {
        case 0: return &m->m_index;
        case 1: return &m->m_flags;
        case 3: return &m->m_lineCount;
        case 4: return &m->m_message;
        case 15: return &m->m_unused1;
        case 16: return &m->m_priority;
        case 17: return &m->m_messageTextLength;
        case 21: return &m->m_unused2;
        case 22: return &m->m_const1;
        case 23: return &m->m_unused3;
        case 24: return &m->m_const2;
        case 25: return &m->m_const3;
        default: return nullptr;
    }
}

int64_t* longField(DbxMessageInfo* m, uint32_t id) {
    return id == 2 ? &m->m_fileTime : id == 6 ? &m->m_timeSavedInThisFolder : id == 18 ? &m->m_timeReceived : nullptr;
}

String* textField(DbxMessageInfo* m, uint32_t id) {
    // Indexed by id - 5. The null is id 6, which is a time and is reached through longField; it
    // keeps the later names in their places, so id 8 gives fields[3], the subject.
    String* fields[] = {&m->m_originalSubject, nullptr, &m->m_messageId, &m->m_subject, &m->m_sender,
                        &m->m_answeredToMessageId, &m->m_number, &m->m_server, &m->m_senderName, &m->m_senderMailAddress};
    if (id >= 5 && id <= 14) return fields[id - 5];
    switch (id) {
        case 19: return &m->m_receiverName;
        case 20: return &m->m_receiverMailAddress;
        case 26: return &m->m_accountName;
        case 27: return &m->m_accountRegistryKey;
        case 29: return &m->m_hotmailMessageId;
        default: return nullptr;
    }
}

// The up to three characters of a direct value, in memory order.
String directText(uint32_t value) {
    // The value has 24 bits, so three bytes at most carry text, lowest first, and strlen cuts at
    // the first zero. For example, 0x343332 gives "234" and 0x31 gives "1".
    char text[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), 0};
    return String(text, static_cast<int>(std::strlen(text)));
}

void setField(DbxMessageInfo* m, uint32_t id, bool direct, uint32_t value, const uint8_t* base, uint32_t size,
              uint64_t dataArea) {
    // Only meaningful for a value that is not direct: it is then an offset from the start of the
    // data area. 64 bits keep the sum from wrapping.
    uint64_t at = dataArea + value;
    switch (kindOf(id)) {
        case FieldKind::dword: *dwordField(m, id) = direct ? value : u32(base, size, at); break;
        // A direct value fills only the low 24 bits of the time; a full 64-bit number has to lie
        // in the data area.
        case FieldKind::long64: *longField(m, id) = direct ? int64_t(value) : int64_t(u64(base, size, at)); break;
        case FieldKind::text: *textField(m, id) = direct ? directText(value) : cstringAt(base, size, at); break;
        // Nothing is decoded for this kind, so m_messageTextStructure keeps what it had.
        case FieldKind::object: break;
    }
}

}  // namespace
}  // namespace DbxLocal

void DbxRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    // Set before the tables are built, so a call made while building returns at once. The order
    // below matters, since the tree node table needs the TreeNodeBody made by buildSmallRecords.
    s_registered = true;
    DbxLocal::buildFileHeader();
    DbxLocal::buildSmallRecords();
    DbxLocal::buildTreeNode();
    DbxLocal::buildMessageRecords();
}

// Fills the target from one index record and is shared by parser and viewer. The record's fixed
// part is followed by a table of 4-byte entries and then by a data area. Fields without an entry
// keep their values, and when an id occurs twice the later entry wins. The marker is not checked
// here; callers do that with isValid.
void decodeIndexedInfo(const uint8_t* base, uint32_t size, uint32_t infoOffset, DbxMessageInfo* target) {
    if (uint64_t(infoOffset) + DbxLayout::kIndexedInfoSize > size) return;
    uint32_t count = base[infoOffset + 10];
    uint64_t entries = uint64_t(infoOffset) + DbxLayout::kIndexedInfoSize;
    // The data area starts after the last entry the record claims to have: with 3 entries it lies
    // 12 bytes behind the start of the table.
    uint64_t dataArea = entries + 4 * uint64_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = entries + 4 * uint64_t(i);
        if (at + 4 > size) return;
        uint32_t d = u32(base, size, at);
        // The low 7 bits are the field id, bit 7 says that the value is direct, and the upper 24
        // bits are the value. 0x00123484 gives id 4, direct, 0x1234, so m_message becomes 0x1234.
        // 0x00000C08 gives id 8 with offset 12, a subject that starts 12 bytes into the data area.
        uint32_t id = d & 0x7F;
        // This check is what allows setField to use its member pointers unchecked. An unknown id
        // ends the decoding, and the fields set so far are kept.
        if (id >= DbxLayout::kFieldCount) return;
        DbxLocal::setField(target, id, (d & 0x80) != 0, d >> 8, base, size, dataArea);
    }
}

// ---------------------------------------------------------------------------
// Messages

DbxMessageInfo::DbxMessageInfo()
    : m_index(0), m_flags(0), m_fileTime(0), m_lineCount(0), m_message(0), m_timeSavedInThisFolder(0), m_unused1(0),
      m_priority(0), m_messageTextLength(0), m_timeReceived(0), m_unused2(0), m_const1(0), m_unused3(0), m_const2(0),
      m_const3(0) {}

void DbxMessageInfo::getFields(ObjectFields* table) {
    using T = DbxMessageInfo;
    // The fields stand in the order of their ids in the index records, from 0 (index) to 29
    // (hotmail_message_id), which makes this list the quickest way to match an id with its member.
    FieldTable<T>(table)
        .addDword("index", &T::m_index).addDword("flags", &T::m_flags).addLong("file_time", &T::m_fileTime)
        .addDword("line_count", &T::m_lineCount).addDword("message", &T::m_message)
        .addString("original_subject", &T::m_originalSubject).addLong("time_saved_in_this_folder", &T::m_timeSavedInThisFolder)
        .addString("message_id", &T::m_messageId).addString("subject", &T::m_subject).addString("sender", &T::m_sender)
        .addString("answered_to_message_id", &T::m_answeredToMessageId).addString("number", &T::m_number)
        .addString("server", &T::m_server).addString("sender_name", &T::m_senderName)
        .addString("sender_mail_address", &T::m_senderMailAddress).addDword("unused1", &T::m_unused1)
        .addDword("priority", &T::m_priority).addDword("message_text_length", &T::m_messageTextLength)
        .addLong("time_received", &T::m_timeReceived).addString("receiver_name", &T::m_receiverName)
        .addString("receiver_mail_address", &T::m_receiverMailAddress).addDword("unused2", &T::m_unused2)
        .addDword("const1", &T::m_const1).addDword("unused3", &T::m_unused3).addDword("const2", &T::m_const2)
        .addDword("const3", &T::m_const3).addString("account_name", &T::m_accountName)
        .addString("account_registry_key", &T::m_accountRegistryKey)
        .addObject("message_text_structure", "Object", &T::m_messageTextStructure)
        .addString("hotmail_message_id", &T::m_hotmailMessageId);
}

// Adds no field for m_blocks, which holds bare pointers into the store's bytes.
void DbxMessage::getFields(ObjectFields*) {}

// The block needs at least 12 readable bytes. The length is copied out because a block may start
// at an unaligned address. It is capped so that a stored 600 counts as 512; getLength,
// collectBlocks and the stream all use this function, so their totals agree.
uint32_t DbxMessage::textLength(const uint8_t* block) {
    uint32_t length = 0;
    std::memcpy(&length, block + 8, 4);
    return std::min(length, DbxLayout::kBlockTextSize);
}

int32_t DbxMessage::getLength() const {
    // Summed in 64 bits and cut to the largest int32_t, so a very long chain cannot turn the
    // length negative.
    int64_t total = 0;
    for (const uint8_t* block : m_blocks) total += textLength(block);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// ---------------------------------------------------------------------------
// ObjectDbx and ParserDbx

ObjectDbx::ObjectDbx() : m_messages(makeObject<VectorObject>().detach()), m_root(nullptr) {}

ObjectDbx::~ObjectDbx() {
    // The tree goes first: its driver points back here.
    clear();
    if (m_root) m_root->Release();
    // Released after the tree, whose driver looks up messages in this list.
    if (m_messages) m_messages->Release();
}

DbxMessage* ObjectDbx::getMessage(int32_t index) const {
    if (!m_messages || index < 0 || index >= m_messages->size()) return nullptr;
    // The cast holds because readMessage, which fills the list, adds nothing but DbxMessage
    // objects.
    return static_cast<DbxMessage*>(m_messages->get(index));
}

ParserDbx::ParserDbx() : m_store(nullptr) { DbxRecords::ensureRegistered(); }

ParserDbx::~ParserDbx() {
    if (m_store) m_store->Release();
}

// Answers null when the bytes at the current position do not start with the store's signature.
// After that a store is returned in any case, with as many messages as could be read.
SmartObject<Object> ParserDbx::parse(const String& fileName) {
    if (!DbxLocal::isStore(m_pBase, m_size, m_pos)) return SmartObject<Object>();
    SmartObject<ObjectDbx> store = makeObject<ObjectDbx>();
    // A parser may be used more than once: the store of an earlier parse is let go before the new
    // one is held.
    if (m_store) m_store->Release();
    m_store = store.get();
    m_store->AddRef();
    // The store gets the same bytes that the messages' block pointers will point into, so those
    // pointers are good only as long as the bytes are.
    store->init(fileName, m_pBytes);
    SmartObject<RootDbxFileSet> root = makeObject<RootDbxFileSet>(String("Outlook Express"));
    store->m_root = root.get();
    store->m_root->AddRef();
    root->setArchive(store);
    store->addObject(root);
    // With a signature but no complete header, the store is returned with an empty tree.
    if (uint64_t(m_pos) + DbxLayout::kHeaderSize > m_size) return store;
    for (uint32_t rootOffset : DbxLocal::treeRoots(m_pBase, m_size, m_pos)) readTree(rootOffset);
    return store;
}

// The entries of the root node only; the walk stops at the first entry
// that names no valid index record.
void ParserDbx::readTree(uint32_t rootOffset) {
    if (!DbxLocal::isValid(m_pBase, m_size, rootOffset, DbxLayout::kTreeNodeSize)) return;
    const uint8_t* node = m_pBase + rootOffset;
    for (uint32_t i = 0; i < DbxLocal::bodyEntries(node); ++i) {
        // The first dword of a body entry is the offset of an index record. The read is bounded by
        // the node, and the cap in bodyEntries keeps each entry inside it.
        uint32_t value = u32(node, DbxLayout::kTreeNodeSize, 24 + DbxLayout::kTreeNodeBodySize * i);
        if (!readMessage(value)) return;
    }
}

bool ParserDbx::readMessage(uint32_t infoOffset) {
    if (!DbxLocal::isValid(m_pBase, m_size, infoOffset, DbxLayout::kIndexedInfoSize)) return false;
    SmartObject<DbxMessage> message = makeObject<DbxMessage>();
    // Has to come before collectBlocks, which starts from the m_message decoded here.
    decodeIndexedInfo(m_pBase, m_size, infoOffset, message);
    m_store->m_messages->add(message);
    // The message's position in the list serves as the file's number and as its entry index, and
    // messageOf relies on that match. Numbering runs on across the trees, so the first file is
    // "e-mail0.mail" and no name occurs twice.
    int32_t number = m_store->m_messages->size() - 1;
    SmartObject<DbxDataFile> file = makeObject<DbxDataFile>(String("e-mail") + String::valueOf(number) + String(".mail"));
    file->m_entryIndex = number;
    m_store->m_root->addFile(file);
    // A message whose chain yields no block still has its file; describeEntry then reports a
    // length of 0.
    collectBlocks(message);
    return true;
}

// Follows "next" from the message's first block; a block that does not fit
// the bytes or was met before ends the chain.
void ParserDbx::collectBlocks(DbxMessage* message) {
    // Without this set a chain that leads back to itself would never end. For 0x1000, 0x2000,
    // 0x1000 the walk keeps two blocks and stops at the third step.
    std::unordered_set<uint32_t> seen;
    for (uint32_t at = message->m_message; at != 0;) {
        // The header must fit before textLength and the next offset are read from it. Unlike the
        // viewer, this walk does not ask for a matching object marker.
        if (uint64_t(at) + DbxLayout::kBlockHeaderSize > m_size || !seen.insert(at).second) return;
        const uint8_t* block = m_pBase + at;
        // Tested with the capped length, the same one the stream copies by, so each block kept has
        // its whole text inside the bytes. A block cut off by the end is dropped entirely.
        if (uint64_t(at) + DbxLayout::kBlockHeaderSize + DbxMessage::textLength(block) > m_size) return;
        message->m_blocks.push_back(block);
        at = u32(block, DbxLayout::kBlockHeaderSize, 12);
    }
}

// ---------------------------------------------------------------------------
// ViewerDbx

ViewerDbx::ViewerDbx() : m_result(nullptr) { DbxRecords::ensureRegistered(); }

ViewerDbx::~ViewerDbx() {
    if (m_result) m_result->Release();
}

// Shows the records in the order they are reached: header, file info, then each tree with its
// messages. m_pos is the shared cursor; the trees set it to the offset of each record, so it can
// also move backwards.
SmartObject<Object> ViewerDbx::parse(const String& fileName) {
    if (!DbxLocal::isStore(m_pBase, m_size, m_pos)) return SmartObject<Object>();
    SmartObject<ObjectByteArray> result = makeObject<ObjectByteArray>();
    if (m_result) m_result->Release();
    m_result = result.get();
    m_result->AddRef();
    result->init(fileName, m_pBytes);
    uint32_t header = m_pos;
    if (uint64_t(header) + DbxLayout::kHeaderSize <= m_size) {
        SmartObject<ObjectVector> group = readGroup(String("FileHeader"), DbxRecords::FileHeader);
        result->addObject(group);
        // Shows the bytes between the end of the header record and the file info as unknown, which
        // also brings m_pos to where readFileInfo starts.
        addUnknownUpTo(group, DbxLayout::kFileInfoOffset);
        // The file info is read only when the dword after the signature marks a store of messages.
        if (u32(m_pBase, m_size, uint64_t(header) + 4) == FormatSignature::kMailStoreMessages) readFileInfo(result);
        for (uint32_t rootOffset : DbxLocal::treeRoots(m_pBase, m_size, header)) readTree(result, rootOffset);
    }
    // Begins behind the record read last, not behind the one furthest into the bytes.
    if (m_pos < m_size) addBinaryBlock(result, String(), static_cast<int>(m_size - m_pos));
    return result;
}

void ViewerDbx::addUnknownUpTo(ObjectVector* group, uint32_t end) {
    // The end is an offset from the start of the bytes. Testing m_pos first keeps the unsigned
    // subtraction from wrapping when the position is already past it.
    if (m_pos < end && m_pos < m_size) addBinaryBlock(group, String("Unknown"), static_cast<int>(end - m_pos));
}

void ViewerDbx::readFileInfo(ObjectVector* result) {
    // The 5 bytes are the size of the FileInfo record, which is followed by two zero-terminated
    // texts, each padded up to a fixed offset.
    if (uint64_t(m_pos) + 5 > m_size) return;
    SmartObject<ObjectVector> group = readGroup(String("FileInfo"), DbxRecords::FileInfo);
    result->addObject(group);
    group->addStringProp(String("Registry Key"), DbxLocal::cstringAt(m_pBase, m_size, m_pos));
    // One more than the text's length, to step over its terminating zero. A key that runs to the
    // end of the bytes has no zero, so the position is held at m_size.
    uint32_t keyEnd = m_pos + static_cast<uint32_t>(DbxLocal::cstringAt(m_pBase, m_size, m_pos).length()) + 1;
    m_pos = std::min(keyEnd, m_size);
    addUnknownUpTo(group, DbxLayout::kFolderNameOffset);
    // Still short of the folder name's place, so there is no name to read.
    if (m_pos < DbxLayout::kFolderNameOffset) return;
    String folder = DbxLocal::cstringAt(m_pBase, m_size, m_pos);
    group->addStringProp(String("Folder Name"), folder);
    m_pos = std::min<uint32_t>(m_pos + folder.length() + 1, m_size);
    addUnknownUpTo(group, DbxLayout::kFileInfoEnd);
}

void ViewerDbx::readTree(ObjectVector* result, uint32_t rootOffset) {
    SmartObject<ObjectVector> tree = makeObject<ObjectVector>(String("Tree"));
    // Added before the root is checked, so a tree with a bad root shows as an empty group instead
    // of vanishing.
    result->addObject(tree);
    if (!DbxLocal::isValid(m_pBase, m_size, rootOffset, DbxLayout::kTreeNodeSize)) return;
    // Records are reached by offset, so the cursor is moved there before readGroup reads at m_pos.
    m_pos = rootOffset;
    SmartObject<ObjectVector> node = readGroup(String("TreeNode"), DbxRecords::TreeNode);
    tree->addObject(node);
    const uint8_t* record = m_pBase + rootOffset;
    for (uint32_t i = 0; i < DbxLocal::bodyEntries(record); ++i)
        if (!readMessageInfo(node, u32(record, DbxLayout::kTreeNodeSize, 24 + DbxLayout::kTreeNodeBodySize * i))) return;
}

bool ViewerDbx::readMessageInfo(ObjectVector* node, uint32_t infoOffset) {
    SmartObject<ObjectVector> info = makeObject<ObjectVector>(String("Message Info"));
    // Also added before the check. The first entry that names no valid record leaves one empty
    // "Message Info" behind, and the false answer then ends the node.
    node->addObject(info);
    if (!DbxLocal::isValid(m_pBase, m_size, infoOffset, DbxLayout::kIndexedInfoSize)) return false;
    m_pos = infoOffset;
    readRecord(info, DbxRecords::IndexedInfo);
    SmartObject<DbxMessageInfo> decoded = makeObject<DbxMessageInfo>();
    // Reads by offset and does not depend on m_pos, so the record shown above and the decoded
    // fields come from the same place.
    decodeIndexedInfo(m_pBase, m_size, infoOffset, decoded);
    info->addObject(makeObject<ObjectDataObject>(decoded.get()));
    readMessageBody(info, decoded->m_message);
    return true;
}

// A block that is not valid, says more than 512 bytes of text or was met
// before ends the body.
void ViewerDbx::readMessageBody(ObjectVector* info, uint32_t firstBlock) {
    SmartObject<ObjectVector> body = makeObject<ObjectVector>(String("Message Body"));
    info->addObject(body);
    std::unordered_set<uint32_t> seen;
    for (uint32_t at = firstBlock; at != 0;) {
        // Stricter than the parser's walk: here a block must also carry its own offset as its
        // marker, so the viewer can show fewer blocks than the message's file has text for.
        if (!DbxLocal::isValid(m_pBase, m_size, at, DbxLayout::kBlockHeaderSize) || !seen.insert(at).second) return;
        uint32_t textLength = u32(m_pBase, m_size, uint64_t(at) + 8);
        if (textLength > DbxLayout::kBlockTextSize || uint64_t(at) + DbxLayout::kBlockHeaderSize + textLength > m_size) return;
        m_pos = at;
        SmartObject<ObjectVector> block = readGroup(String("MessageBlock"), DbxRecords::MessageBlock);
        body->addObject(block);
        // Puts the cursor right behind the text by calculation, so the rest of the block starts at
        // the proper byte.
        m_pos = at + DbxLayout::kBlockHeaderSize + textLength;
        // A block has room for 512 bytes of text. With 200 used, the remaining 312 are shown as
        // "Rest"; a full block has none.
        if (textLength < DbxLayout::kBlockTextSize) addBinaryBlock(block, String("Rest"), static_cast<int>(DbxLayout::kBlockTextSize - textLength));
        at = u32(m_pBase, m_size, uint64_t(at) + 12);
    }
}

// ---------------------------------------------------------------------------
// The folder

void RootDbxFileSet::setArchive(ObjectDbx* store) {
    driveArchive<DbxFileSetType>(store);
}

void DbxDataFile::getFields(ObjectFields* table) { addEntryIndexField<DbxDataFile>(table); }

void DbxFileSet::getFields(ObjectFields*) {}

void RootDbxFileSet::getFields(ObjectFields* table) { addDriverField<RootDbxFileSet>(table); }

DbxMessage* DbxFileSetType::messageOf(DataFile* file) const {
    // Null for a file that is not a DbxDataFile, for a driver without a store and, through
    // getMessage, for an index outside the list. describeEntry and openEntry both depend on this
    // one answer.
    DbxDataFile* dbxFile = dynamic_cast<DbxDataFile*>(file);
    return dbxFile && m_archive ? m_archive->getMessage(dbxFile->m_entryIndex) : nullptr;
}

ArchiveEntryFacts DbxFileSetType::describeEntry(DataFile* file) {
    DbxMessage* message = messageOf(file);
    // A file without a message counts as length 0, just like a message without text, and in both
    // cases the last value answered is false.
    int32_t length = message ? message->getLength() : 0;
    return {dynamic_cast<DbxDataFile*>(file) != nullptr, length, length > 0};
}

InputStreamPtr DbxFileSetType::openEntry(DataFile* file) {
    DbxMessage* message = messageOf(file);
    if (!message) return InputStreamPtr();
    // adopt takes over the reference that new created, so none is added. A message without text
    // still gets a stream, whose first read answers -1.
    SmartObject<DbxInputStream> stream = SmartObject<DbxInputStream>::adopt(new DbxInputStream(message));
    return InputStreamPtr(static_cast<InputStream*>(stream.get()));
}

// ---------------------------------------------------------------------------
// DbxInputStream

DbxInputStream::DbxInputStream(DbxMessage* message)
    : m_message(message), m_nLength(message ? message->getLength() : 0), m_nMark(0), m_nPosition(0) {}

int DbxInputStream::read() {
    // Unsigned, so that a byte of 0xFF is answered as 255 and not mistaken for the -1 of the end.
    unsigned char byte = 0;
    return read(&byte, 0, 1) == 1 ? byte : -1;
}

// The text is the blocks' texts one after another; the block holding a
// position is found by their lengths, so a short block inside the chain
// costs no byte.
int DbxInputStream::read(unsigned char* b, int off, int len) {
    // Bad arguments answer -1 here, the same as the end of the text; nothing is thrown.
    if (!b || off < 0 || len < 0) return -1;
    int available = m_nLength - m_nPosition;
    // A request that goes past the end is shortened to what is left, and -1 comes only once
    // nothing is left.
    if (len > available) {
        if (available <= 0) return -1;
        len = available;
    }
    // Counts down the text before the position while the blocks are passed. With blocks of 512,
    // 100 and 300 bytes, position 600 and len 50, the first block leaves a skip of 88, the second
    // gives its last 12 bytes and the third gives 38.
    int64_t skip = m_nPosition;
    int copied = 0;
    for (const uint8_t* block : m_message->m_blocks) {
        if (copied == len) break;
        int64_t length = DbxMessage::textLength(block);
        if (skip >= length) {
            skip -= length;
            continue;
        }
        int n = static_cast<int>(std::min<int64_t>(length - skip, len - copied));
        std::memcpy(b + off + copied, block + DbxLayout::kBlockHeaderSize + skip, n);
        copied += n;
        // Only the first block used is entered in the middle; the ones after it are copied from
        // their start.
        skip = 0;
    }
    // If the blocks hold less than the length taken at construction, the read fails and the
    // position stays where it was.
    if (copied < len) return -1;
    m_nPosition += len;
    return len;
}

int32_t DbxInputStream::skip(int32_t n) {
    if (n <= 0) return 0;
    // Limited to what is left, so the position never passes m_nLength. Only the position changes,
    // and the next read finds its block from there.
    int32_t moved = std::min(n, m_nLength - m_nPosition);
    m_nPosition += moved;
    return moved;
}

// DbxMessageInfo and DbxFileSet are registered ahead of DbxMessage and RootDbxFileSet, which
// derive from them. For the store, the parser and the viewer, s_class is adjusted between
// initClass and registerClass.
void registerDbxParser() {
    DbxMessageInfo::registerDataObject();
    DbxMessage::registerDataObject();
    ObjectDbx::initClass();
    ObjectDbx::s_class.setElementsPerBlock(4);
    ObjectDbx::registerClass();
    DbxDataFile::registerDataObject();
    DbxFileSet::registerDataObject();
    RootDbxFileSet::registerDataObject();
    ParserDbx::initClass();
    ParserDbx::s_class.setElementsPerBlock(4);
    ParserDbx::registerClass();
    ViewerDbx::initClass();
    ViewerDbx::s_class.setElementsPerBlock(4);
    ViewerDbx::registerClass();
}
