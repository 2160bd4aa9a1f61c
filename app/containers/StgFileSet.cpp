/*
 * Presents the entries of one compound file as folder and file nodes and turns operations on those
 * nodes into changes of the file. RootStgFileSet::init binds a StgFileSetType to the ObjectStg and
 * loads the tree; from then on the entry id stored in a node is the only link between node and
 * entry, 0 for the root and -1 for none. Reads and writes run through small stream classes over an
 * StgStream, with an encoder or decoder put in front for marked streams. Changes make the storage
 * writable first, then keep the entry and the node in step.
 */
#include "containers/StgFileSet.h"

#include <map>

#include "containers/Compression.h"
#include "filesets/PlainStream.h"
#include "io/ByteArray.h"
#include "io/FileException.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(StgDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(StgFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootStgFileSet, StgFileSet)
LARK_IMPLEMENT_CLASS(StgFileSetType, ArchiveFileSetType)

namespace StgFileSetLocal {
namespace {
using namespace StgLayout;

constexpr int kCopyBlock = 4096;
// Used for encoding only; the decoder is built without a level.
constexpr int kCompressionLevel = 8;

// Null and nodes of another class both give -1, since the cast yields null for either. Callers
// pass that on to getEntry and treat a negative answer as no entry.
int32_t idOf(FileSet* set) {
    StgFileSet* stg = dynamic_cast<StgFileSet*>(set);
    return stg ? stg->m_entryId : -1;
}

int32_t idOf(DataFile* file) {
    StgDataFile* stg = dynamic_cast<StgDataFile*>(file);
    return stg ? stg->m_entryId : -1;
}

// Reads a stream's bytes in place, through its chain.
class StgInputStream : public PlainInputStream {
public:
    // The size is fixed when the stream is opened. Position and mark never exceed it, so the
    // unsigned m_nSize - m_nPosition cannot wrap.
    StgInputStream(StgStream* stream, uint32_t size) : m_stream(stream), m_nSize(size), m_nMark(0), m_nPosition(0) {}

    int available() override { return static_cast<int>(std::min<uint32_t>(m_nSize - m_nPosition, INT32_MAX)); }
    void close() override {}
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    void reset() override { m_nPosition = m_nMark; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    // The byte is unsigned, so 0xFF comes back as 255 and stays distinct from the -1 that marks
    // the end.
    int read() override {
        unsigned char byte = 0;
        return read(&byte, 0, 1) == 1 ? byte : -1;
    }
    int read(unsigned char* b, int off, int len) override {
        checkStreamBuffer(b, off, len);
        // With size 10, position 8 and len 5, count is 2: the call returns at most 2 bytes, and
        // once both are read the next call returns -1. A request for zero bytes returns 0 even at
        // the end.
        uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(len), m_nSize - m_nPosition);
        if (count == 0) return len == 0 ? 0 : -1;
        uint32_t done = m_stream->read(m_nPosition, b + off, count);
        if (done == 0) return -1;
        m_nPosition += done;
        return static_cast<int>(done);
    }
    int32_t skip(int32_t n) override {
        if (n <= 0) return 0;
        uint32_t step = std::min<uint32_t>(static_cast<uint32_t>(n), m_nSize - m_nPosition);
        m_nPosition += step;
        return static_cast<int32_t>(step);
    }

private:
    // The counted reference keeps the stream object alive for as long as a reader uses it.
    SmartObject<StgStream> m_stream;
    uint32_t m_nSize;
    uint32_t m_nMark;
    uint32_t m_nPosition;
};

// Writes a stream from its start; closing or releasing it commits it.
class StgOutputStream : public PlainOutputStream {
public:
    StgOutputStream(ObjectStg* stg, StgStream* stream) : m_stg(stg), m_stream(stream), m_nPosition(0), m_bCommitted(false) {}
    // An exception leaving a destructor would end the program, so a Throwable from a late commit
    // is dropped here. Code that must learn of a failed commit has to call close().
    ~StgOutputStream() override {
        try {
            commit();
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }

    void close() override { commit(); }
    void flush() override {}
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override {
        unsigned char byte = static_cast<unsigned char>(b);
        write(&byte, 0, 1);
    }
    void write(const unsigned char* b, int off, int len) override {
        checkStreamBuffer(b, off, len);
        // Checked before the empty write, so even a write of zero bytes throws once the stream is
        // closed.
        if (m_bCommitted) throw new IOException(String("Stream closed"));
        if (len == 0) return;
        // The sum is taken in 64 bits so that it cannot wrap, and lengths stay within the int32_t
        // that getLength returns. At position 2147483000 a write of 1000 bytes would reach
        // 2147484000, above 2147483647, and throws before a byte is written.
        if (uint64_t(m_nPosition) + uint32_t(len) > INT32_MAX) throw new IOException(String("Stream too large"));
        m_stream->write(m_nPosition, b + off, static_cast<uint32_t>(len));
        m_nPosition += static_cast<uint32_t>(len);
    }

private:
    // Commits once, with the bytes written so far as the stream's length. A stream opened and
    // closed without a write therefore commits length 0.
    void commit() {
        if (m_bCommitted) return;
        // Set before the call, so that if commitStream throws, the destructor does not try a
        // second time.
        m_bCommitted = true;
        m_stg->commitStream(m_stream->m_nEntryId, m_nPosition);
    }

    ObjectStg* m_stg;  // not counted: the stream holds nothing of it
    SmartObject<StgStream> m_stream;
    uint32_t m_nPosition;
    bool m_bCommitted;
};

// What is written to a marked stream is deflated; closing finishes the
// deflate data before the stream is committed.
class StgDeflatingOutput : public PlainOutputStream {
public:
    explicit StgDeflatingOutput(OutputStream* target)
        : m_target(target), m_encoder(makeObject<EncoderOutput>(target, kCompressionLevel)) {}
    ~StgDeflatingOutput() override {
        // The encoder finishes its data as it goes, then the target commits.
        m_encoder = SmartObject<EncoderOutput>();
        m_target = OutputStreamPtr();
    }

    // The order matters: finish() may still write its last data to the target, and a closed target
    // throws on a write of one or more bytes.
    void close() override {
        m_encoder->finish();
        m_target->close();
    }
    void flush() override {}
    void write(const unsigned char* b, int len) override { m_encoder->write(b, 0, len); }
    void write(int b) override { m_encoder->write(b); }
    void write(const unsigned char* b, int off, int len) override { m_encoder->write(b, off, len); }

private:
    OutputStreamPtr m_target;
    SmartObject<EncoderOutput> m_encoder;
};

}  // namespace
}  // namespace StgFileSetLocal

// Stops at the first result of 0 or below. Neither stream is closed, so the caller must close the
// output to commit it.
void copyStream(InputStream* in, OutputStream* out) {
    unsigned char buffer[StgFileSetLocal::kCopyBlock];
    for (int n; (n = in->read(buffer, 0, StgFileSetLocal::kCopyBlock)) > 0;) out->write(buffer, 0, n);
}

// ---------------------------------------------------------------------------
// The tree

void RootStgFileSet::init(ObjectStg* stg) {
    SmartObject<StgFileSetType> driver = makeObject<StgFileSetType>();
    driver->m_stg = stg;
    takeDriver(driver.get());
    // Entry 0 is the root storage. The id has to be set because creating, moving and finding
    // children pass the parent's id to the ObjectStg.
    m_entryId = 0;
    if (stg && stg->getEntry(0) >= 0) driver->loadStorage(this, 0);
}

std::vector<String> RootStgFileSet::getRefusedNames() const {
    StgFileSetType* driver = m_type ? dynamic_cast<StgFileSetType*>(m_type) : nullptr;
    return driver ? driver->m_refusedNames : std::vector<String>();
}

void StgDataFile::getFields(ObjectFields* table) {
    // Ids are handed out by loadStorage and the create methods and have meaning only within the
    // bound compound file; hence the transient field.
    FieldTable<StgDataFile>(table).addInteger("m_entryId", &StgDataFile::m_entryId).setTransient();
}

void StgFileSet::getFields(ObjectFields* table) {
    FieldTable<StgFileSet>(table).addInteger("m_entryId", &StgFileSet::m_entryId).setTransient();
}

void RootStgFileSet::getFields(ObjectFields* table) { addDriverField<RootStgFileSet>(table); }

// ---------------------------------------------------------------------------
// StgFileSetType

// Every entry is met once, whatever its links: a storage reached twice
// is not loaded twice.
void StgFileSetType::loadStorage(FileSet* set, int32_t storageId) {
    // Maps each loaded storage's id to its folder, so an entry finds its parent by id. An entry
    // whose parent is not in the map is skipped: below a refused storage the whole subtree is left
    // out, and only the storage's own name is recorded.
    std::map<int32_t, FileSet*> sets{{storageId, set}};
    m_stg->forEachEntry(storageId, [&](int32_t id, int32_t parent) {
        auto found = sets.find(parent);
        if (found == sets.end() || id <= 0) return;
        String name = m_stg->entryName(id);
        uint8_t type = m_stg->entryType(id);
        if ((type == StgLayout::kTypeStream || type == 4 || type == StgLayout::kTypeStorage) && !isValidNodeName(name)) {
            m_refusedNames.push_back(joinNodePath(found->second->getPath(), name));
            return;
        }
        if (type == StgLayout::kTypeStream || type == 4) {
            SmartObject<StgDataFile> file = makeObject<StgDataFile>(name);
            file->m_entryId = id;
            found->second->addFile(file);
        } else if (type == StgLayout::kTypeStorage) {
            SmartObject<StgFileSet> child = makeObject<StgFileSet>(name);
            child->m_entryId = id;
            // The map keeps a plain pointer, so only a child that its parent accepted, and so
            // holds, may be entered.
            if (found->second->addFileSet(child)) sets[id] = child.get();
        }
    });
}

// True only for a node driven by this very object. Another open compound file has its own driver,
// and its ids would name unrelated entries here.
bool StgFileSetType::isMine(FileSet* set) const {
    if (!set) return false;
    SmartObject<IFileSetActions> driver = set->getType();
    return driver.get() == static_cast<const IFileSetActions*>(this) && dynamic_cast<StgFileSet*>(set);
}

bool StgFileSetType::isMine(DataFile* file) const {
    if (!file) return false;
    SmartObject<IFileSetActions> driver = file->getType();
    return driver.get() == static_cast<const IFileSetActions*>(this) && dynamic_cast<StgDataFile*>(file);
}

void StgFileSetType::makeStorageWritable() { m_stg->setWritable(true); }

FileFindPtr StgFileSetType::getFileInfo(DataFile* file) {
    StgDataFile* stg = dynamic_cast<StgDataFile*>(file);
    if (!stg) return FileFindPtr();
    uint32_t size = stg->m_entryId >= 0 && m_stg->getEntry(stg->m_entryId) >= 0 ? m_stg->entryField(stg->m_entryId, StgLayout::kSize) : 0;
    return makeFileInfo(stg, size);
}

// Gives the stored length. For a marked stream that is the deflated size, since the output stream
// counts what the encoder hands it, not what the reader will get.
int32_t StgFileSetType::getLength(DataFile* file) {
    int32_t id = StgFileSetLocal::idOf(file);
    return m_stg->getEntry(id) >= 0 ? static_cast<int32_t>(m_stg->entryField(id, StgLayout::kSize)) : 0;
}

// The answer holds for the whole compound file, so the argument is not used. Without a byte array,
// or with one that is not a memory-mapped file, the result is read-only.
bool StgFileSetType::isReadOnly(DataFile*) {
    if (!m_stg->m_pByteArray) return true;
    IMemMapFile* file = nullptr;
    if (m_stg->m_pByteArray->QueryInterface(IID_IMemMapFile, reinterpret_cast<void**>(&file)) != S_OK || !file) return true;
    bool writable = file->isWritable();
    // QueryInterface returned a counted reference, which must be given back.
    file->Release();
    return !writable;
}

bool StgFileSetType::exists(FileSet* set) { return StgFileSetLocal::idOf(set) >= 0; }

bool StgFileSetType::exists(DataFile* file) {
    int32_t id = StgFileSetLocal::idOf(file);
    // A stream of length zero counts as not existing, although its entry is there and can be
    // opened for writing.
    return m_stg->getEntry(id) >= 0 && m_stg->entryField(id, StgLayout::kSize) != 0;
}

void StgFileSetType::deleteFile(DataFile* file) {
    StgDataFile* stg = dynamic_cast<StgDataFile*>(file);
    if (!stg || stg->m_entryId < 0) return;
    makeStorageWritable();
    m_stg->deleteEntry(stg->m_entryId, StgFileSetLocal::idOf(file->getParent()));
    // With -1 the node no longer reaches an entry: a second delete returns at once, the length is
    // 0 and no stream is opened.
    stg->m_entryId = -1;
}

void StgFileSetType::deleteDirectory(FileSet* set) {
    StgFileSet* stg = dynamic_cast<StgFileSet*>(set);
    // The root, id 0, is never deleted, and a folder that still has child nodes is left as it is.
    if (!stg || stg->m_entryId <= 0 || stg->getFileCount() > 0 || stg->getFileSetCount() > 0) return;
    makeStorageWritable();
    m_stg->deleteEntry(stg->m_entryId, StgFileSetLocal::idOf(set->getParent()));
    stg->m_entryId = -1;
}

InputStreamPtr StgFileSetType::getInputStream(DataFile* file) {
    int32_t id = StgFileSetLocal::idOf(file);
    StgStream* stream = m_stg->getEntry(id) >= 0 ? m_stg->getStream(id) : nullptr;
    if (!stream) return InputStreamPtr();
    SmartObject<StgFileSetLocal::StgInputStream> in = SmartObject<StgFileSetLocal::StgInputStream>::adopt(new StgFileSetLocal::StgInputStream(stream, stream->getSize()));
    InputStreamPtr plain(static_cast<InputStream*>(in.get()));
    if (!stream->isCompressed()) return plain;
    SmartObject<DecoderInput> decoder = makeObject<DecoderInput>(plain.get());
    return decoder->toInputStream();
}

// Writing starts at position 0 and the commit sets the length, so the new data replaces the old
// content and is not appended.
OutputStreamPtr StgFileSetType::getOutputStream(DataFile* file) {
    int32_t id = StgFileSetLocal::idOf(file);
    if (m_stg->getEntry(id) < 0) return OutputStreamPtr();
    makeStorageWritable();
    StgStream* stream = m_stg->getStream(id);
    if (!stream) return OutputStreamPtr();
    SmartObject<StgFileSetLocal::StgOutputStream> out = SmartObject<StgFileSetLocal::StgOutputStream>::adopt(new StgFileSetLocal::StgOutputStream(m_stg, stream));
    OutputStreamPtr plain(static_cast<OutputStream*>(out.get()));
    // Deflates only if both the file and the stream carry the mark.
    if (!m_stg->isCompressed() || !stream->isCompressed()) return plain;
    SmartObject<StgFileSetLocal::StgDeflatingOutput> deflating = SmartObject<StgFileSetLocal::StgDeflatingOutput>::adopt(new StgFileSetLocal::StgDeflatingOutput(plain.get()));
    return OutputStreamPtr(static_cast<OutputStream*>(deflating.get()));
}

// The compound file's own names compare with 'A' to 'Z' folded: a name it
// already holds in any case is refused.
FileSet* StgFileSetType::createFileSet(String name, FileSet* parent) {
    if (!isMine(parent) || !isValidNodeName(name) || parent->findFileSet(name) || parent->findFile(name)) return nullptr;
    if (m_stg->findChild(StgFileSetLocal::idOf(parent), name) >= 0) return nullptr;
    makeStorageWritable();
    int32_t id = m_stg->createStorage(name, StgFileSetLocal::idOf(parent));
    // Id 0 belongs to the root, so a new storage can only have a positive id.
    if (id <= 0) return nullptr;
    SmartObject<StgFileSet> set = makeObject<StgFileSet>(name);
    set->m_entryId = id;
    return parent->addFileSet(set) ? set.get() : nullptr;
}

DataFile* StgFileSetType::createDataFile(String name, FileSet* parent) {
    if (!isMine(parent) || !isValidNodeName(name) || parent->findFileSet(name)) return nullptr;
    if (m_stg->findChild(StgFileSetLocal::idOf(parent), name) >= 0) return nullptr;
    SmartObject<StgDataFile> file = makeObject<StgDataFile>(name);
    // The node goes in before the entry is made, so a name the parent refuses changes nothing in
    // the file. If making the entry fails, the node is taken out again.
    if (!parent->addFile(file)) return nullptr;
    try {
        makeStorageWritable();
        int32_t id = m_stg->createStreamEntry(name, StgFileSetLocal::idOf(parent), 0);
        if (!m_stg->getStream(id)) {
            parent->removeFile(file);
            return nullptr;
        }
        file->m_entryId = id;
    } catch (...) {
        // Undoes the node for whatever was thrown, then passes the same exception on.
        parent->removeFile(file);
        throw;
    }
    return file.get();
}

// The entry leaves its storage's tree and joins the target's; a storage
// takes its whole subtree along.
void StgFileSetType::moveEntry(int32_t id, int32_t fromStorage, int32_t toStorage) {
    m_stg->removeFromStorage(id, fromStorage);
    uint64_t entry = static_cast<uint64_t>(m_stg->getEntry(id));
    // Clears the links to the old siblings, so that the entry joins the target's tree alone and
    // does not drag them along.
    m_stg->write32(entry + StgLayout::kLeft, StgLayout::kNoEntry);
    m_stg->write32(entry + StgLayout::kRight, StgLayout::kNoEntry);
    m_stg->insertIntoStorage(id, toStorage);
}

// True means that the node is now in the target. If either side belongs to another driver, the
// file is copied instead, the source stays and the result is false.
bool StgFileSetType::moveFile(FileSet* target, DataFile* moved) {
    if (!target || !moved) return false;
    if (!isMine(moved) || !isMine(target)) {
        copyFile(target, moved);
        return false;
    }
    // Needed before the name check, which would otherwise find the file itself and throw.
    if (moved->getParent() == target) return true;
    makeStorageWritable();
    int32_t id = StgFileSetLocal::idOf(moved);
    if (m_stg->findChild(StgFileSetLocal::idOf(target), moved->m_strFileName) >= 0 || target->findFile(moved->m_strFileName))
        throw new Exception(String("File already exists."));
    // Runs after the name check, so a clash throws with entry and node unmoved. The old parent
    // must be read before addFile gives the node to the target.
    moveEntry(id, StgFileSetLocal::idOf(moved->getParent()), StgFileSetLocal::idOf(target));
    target->addFile(moved);
    return true;
}

// Within the file the storage's entry moves with its subtree; a folder of
// another tree is re-created, folders and all.
bool StgFileSetType::moveFileSet(FileSet* target, FileSet* moved) {
    if (!target || !moved || !isMine(target)) return false;
    // Refuses to move a folder into itself or its own subtree. Moving A into A/B walks up from B
    // to A, meets the moved folder and returns false.
    for (FileSet* up = target; up; up = up->getParent())
        if (up == moved) return false;
    if (!isMine(moved)) {
        FileSet* copy = createFileSet(moved->m_strDirName, target);
        if (copy) copyFileSet(copy, moved);
        return false;
    }
    if (moved->getParent() == target || StgFileSetLocal::idOf(moved) <= 0) return false;
    makeStorageWritable();
    if (m_stg->findChild(StgFileSetLocal::idOf(target), moved->m_strDirName) >= 0 || target->findFileSet(moved->m_strDirName))
        throw new Exception(String("File already exists."));
    moveEntry(StgFileSetLocal::idOf(moved), StgFileSetLocal::idOf(moved->getParent()), StgFileSetLocal::idOf(target));
    target->addFileSet(moved);
    return true;
}

bool StgFileSetType::copyFileSet(FileSet* target, FileSet* copied) {
    if (!target || !copied) return false;
    // Works on copies of the child lists, so nodes added to the target during the loop do not
    // disturb it.
    SmartObject<VectorObject> files = copied->copyFiles();
    for (int i = 0; i < files->size(); ++i) copyFile(target, static_cast<DataFile*>(static_cast<Object*>(files->get(i))));
    SmartObject<VectorObject> sets = copied->copyFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        FileSet* child = static_cast<FileSet*>(static_cast<Object*>(sets->get(i)));
        // When the target is a direct child of the copied folder, it is not copied into itself.
        if (child == target) continue;
        // A folder of the same name is merged into. Files already there are kept, since
        // createDataFile refuses a name that is taken.
        FileSet* made = target->findFileSet(child->m_strDirName);
        if (!made) made = createFileSet(child->m_strDirName, target);
        if (made) copyFileSet(made, child);
    }
    return false;
}

bool StgFileSetType::copyFile(FileSet* target, DataFile* copied) {
    if (!target || !copied || copied->getParent() == target) return false;
    // The source is opened first, so one that cannot be read leaves no empty file in the target.
    // The streams carry plain content: a marked source is inflated here and deflated again only if
    // the new stream calls for it.
    InputStreamPtr in = copied->getInputStream();
    if (!in) return false;
    DataFile* made = createDataFile(copied->m_strFileName, target);
    if (!made) return false;
    OutputStreamPtr out = made->getOutputStream();
    if (!out) return false;
    copyStream(in.get(), out.get());
    // Closing here lets a failed commit reach the caller; left to the destructor, the error would
    // be swallowed.
    out->close();
    return false;
}

void StgFileSetType::renameFileSet(FileSet* set, String newName) {
    // The root has id 0 and keeps its name. The comparison is exact, so a change of case alone is
    // still carried out.
    if (!set || StgFileSetLocal::idOf(set) <= 0 || newName.equals(set->m_strDirName)) return;
    makeStorageWritable();
    // The entry is renamed before the node, so if this throws, the node keeps the name that it
    // had.
    m_stg->renameEntry(StgFileSetLocal::idOf(set), newName, StgFileSetLocal::idOf(set->getParent()));
    set->setName(newName);
}

void StgFileSetType::renameFile(DataFile* file, String newName) {
    if (!file || StgFileSetLocal::idOf(file) < 0 || newName.equals(file->m_strFileName)) return;
    makeStorageWritable();
    m_stg->renameEntry(StgFileSetLocal::idOf(file), newName, StgFileSetLocal::idOf(file->getParent()));
    file->setName(newName);
}

void registerStgFileSetClasses() {
    StgDataFile::registerDataObject();
    StgFileSet::registerDataObject();
    RootStgFileSet::registerDataObject();
}
