/*
 * Serves blocks of memory as files of a read-only tree. A MemDataFile holds an address, a size and
 * a counted reference to the block's owner; MemFileSetType answers questions about the file from
 * these and opens a MemDataStream on the same block. The stream takes its own reference to the
 * owner, so it can outlive the file. A root keeps its driver counted and drops its children before
 * it.
 */
#include "filesets/MemFileSet.h"

#include "filesets/PlainStream.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(MemDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(MemLinkFile, MemDataFile)
LARK_IMPLEMENT_DATA_OBJECT(MemFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootMemFileSet, MemFileSet)
LARK_IMPLEMENT_CLASS(MemFileSetType, ArchiveFileSetType)

static const bool s_memPoolSizes = (MemFileSetType::s_class.setElementsPerBlock(4), true);

namespace {

// A stream over a memory file's bytes, read in place. It holds the bytes'
// owner, so the block lives as long as the stream does. Its byte-array
// interface lets parsers read the whole block in place, as they read a
// mapped file from disk.
class MemDataStream : public WithInterfaces<PlainInputStream, IByteArray> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The stream interface counts in int, so a longer block is cut: of 3,000,000,000 bytes the
    // first 2,147,483,647 can be read.
    MemDataStream(IUnknown* owner, const unsigned char* data, uint32_t size)
        : m_pOwner(owner), m_pData(data), m_nLength(size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size)) {
        if (m_pOwner) m_pOwner->AddRef();
    }
    ~MemDataStream() override {
        if (m_pOwner) m_pOwner->Release();
    }

    // The block is read only: parsers never write through it.
    unsigned char* getData() override { return const_cast<unsigned char*>(m_pData); }
    // The length after the cut in the constructor, which may be less than the file's m_size.
    int getLength() override { return m_nLength; }

    // Closing changes nothing: the position stays and the owner is held until the stream is
    // destroyed, so an address from getData remains good until then.
    void close() override {}
    int available() override { return bytesLeft(m_nLength, m_nPosition); }
    // The read limit is ignored, because the whole block stays in memory and a mark cannot expire.
    void mark(int) override { m_nMark = m_nPosition; }
    bool markSupported() override { return true; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override { return readByteFromBlock(m_pData, m_nLength, m_nPosition); }
    int read(unsigned char* b, int off, int len) override {
        return readFromBlock(m_pData, m_nLength, m_nPosition, b, off, len);
    }
    // Without an earlier mark this goes back to the first byte, as m_nMark starts at 0.
    void reset() override { m_nPosition = m_nMark; }
    int32_t skip(int32_t n) override { return skipInBlock(m_nLength, m_nPosition, n); }

private:
    // Counted; null when the file names no owner, and then the block must outlive the stream by
    // other means.
    IUnknown* m_pOwner;
    const unsigned char* m_pData;
    int32_t m_nLength;
    int32_t m_nPosition = 0;
    int32_t m_nMark = 0;
};

LARK_BEGIN_INTERFACE_MAP(MemDataStream, PlainInputStream)
LARK_INTERFACE(MemDataStream, IByteArray)
LARK_END_INTERFACE_MAP()

MemDataFile* memFileOf(DataFile* file) {
    // Null for a null file and for a file of another tree; a MemLinkFile passes, since it derives
    // from MemDataFile.
    return file && MemDataFile::s_class.isKindOf(file) ? static_cast<MemDataFile*>(file) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

MemDataFile::MemDataFile() : m_file(nullptr), m_data(nullptr), m_size(0) {}

MemDataFile::MemDataFile(const String& name) : DataFile(name), m_file(nullptr), m_data(nullptr), m_size(0) {}

MemDataFile::~MemDataFile() {
    if (m_file) m_file->Release();
}

// The fields are transient because an address and an owner mean nothing outside this process.
void MemDataFile::getFields(ObjectFields* table) {
    FieldTable<MemDataFile>(table)
        .addInterface("m_file", "IUnknown", &MemDataFile::m_file).setTransient()
        .addPointer("m_data", "byte", 1, &MemDataFile::m_data).setTransient()
        .addDword("m_size", &MemDataFile::m_size).setTransient();
}

// Only the address is stored and m_file is left alone, so the block must stay valid until setData
// is called again or the file goes.
void MemDataFile::setData(const unsigned char* data, uint32_t size) {
    m_data = data;
    m_size = size;
}

// The new owner is counted and stored before the old one is released, so code that runs while the
// old owner is destroyed already finds the new one in m_file.
void MemDataFile::setOwner(IUnknown* owner) {
    if (owner == m_file) return;
    if (owner) owner->AddRef();
    IUnknown* old = m_file;
    m_file = owner;
    if (old) old->Release();
}

void MemDataFile::copyData(const unsigned char* data, uint32_t size) {
    // The write below takes an int length, so a larger size is turned away before the file has
    // changed.
    if (size > INT32_MAX) throw new OutOfMemoryError();
    OutputStreamPtr copy = newByteArrayStream();
    if (size > 0) copy->write(data, 0, static_cast<int>(size));
    ByteArrayPtr bytes(copy.get());
    // The byte-array stream that holds the copy becomes the owner. The old owner is let go only
    // now, after the copying, so data may point into the file's present block. Nothing is written
    // to the stream later, which could move its buffer.
    setOwner(copy.get());
    setData(bytes ? bytes->getData() : nullptr, size);
}

void MemLinkFile::getFields(ObjectFields* table) {
    FieldTable<MemLinkFile>(table)
        .addString("m_strTarget", &MemLinkFile::m_strTarget)
        .addBoolean("m_bHard", &MemLinkFile::m_bHard).setTransient();
}

void MemFileSet::getFields(ObjectFields* table) {
    // The attachment is not counted: whoever sets it must keep it alive for as long as the set may
    // use it.
    FieldTable<MemFileSet>(table)
        .addString("m_strDescription", &MemFileSet::m_strDescription)
        .addObject("m_attachment", "Object", &MemFileSet::m_attachment).setWeakReference();
}

RootMemFileSet::RootMemFileSet(const String& name, MemFileSetType* driver) : MemFileSet(name), m_type(driver) {
    // Either way m_type ends with one reference for the destructor to release: a shared driver is
    // counted here, while detach hands over the reference of a new one.
    if (m_type)
        m_type->AddRef();
    else
        m_type = makeObject<MemFileSetType>().detach();
}

// The children go first, while the driver they may still ask is there.
RootMemFileSet::~RootMemFileSet() {
    clearChildren();
    if (m_type) m_type->Release();
}

SmartObject<IFileSetActions> RootMemFileSet::getType() const {
    // Empty for a root made by the default constructor, which has no driver.
    return SmartObject<IFileSetActions>(m_type ? static_cast<IFileSetActions*>(m_type) : nullptr);
}

void RootMemFileSet::getFields(ObjectFields* table) {
    FieldTable<RootMemFileSet>(table).addObject("m_type", "MemFileSetType", &RootMemFileSet::m_type);
}

// ---------------------------------------------------------------------------
// The driver

FileFindPtr MemFileSetType::getFileInfo(DataFile* file) {
    MemDataFile* memory = memFileOf(file);
    return memory ? makeFileInfo(memory, memory->m_size) : FileFindPtr();
}

ArchiveEntryFacts MemFileSetType::describeEntry(DataFile* file) {
    MemDataFile* memory = memFileOf(file);
    if (!memory) return {false, -1, false};
    // A block of 3,000,000,000 bytes is reported as INT32_MAX long, the same limit the stream has.
    // An empty file gives length 0 and counts as not existing.
    int32_t length = memory->m_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(memory->m_size);
    return {true, length, memory->m_size != 0};
}

// The stream reads the block in place from its first byte; it never takes
// an address from text.
InputStreamPtr MemFileSetType::openEntry(DataFile* file) {
    MemDataFile* memory = memFileOf(file);
    // The address decides, not the size: a link that leads nowhere has no block and gets no
    // stream, while an empty file with an address still gets one.
    if (!memory || !memory->m_data) return InputStreamPtr();
    SmartObject<MemDataStream> stream =
        SmartObject<MemDataStream>::adopt(new MemDataStream(memory->m_file, memory->m_data, memory->m_size));
    // The stream has two interface bases, so the cast picks the InputStream one.
    return InputStreamPtr(static_cast<InputStream*>(stream.get()));
}

RootMemFileSet* globalMemoryFileSet() {
    // Built on the first call and held by this static until the process ends; the null driver
    // makes the root create its own.
    static SmartObject<RootMemFileSet> s_memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    return s_memory;
}

void registerMemFileSetClasses() {
    MemDataFile::registerDataObject();
    MemLinkFile::registerDataObject();
    MemFileSet::registerDataObject();
    RootMemFileSet::registerDataObject();
    MemFileSetType::registerClass();
}
