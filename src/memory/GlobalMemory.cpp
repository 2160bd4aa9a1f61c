// The section heap and the process heap.
//
// Invariants of a section heap:
// - Sections tile the committed area in address order, with no gap: the
//   next section starts at a section's address plus its size, and each
//   header records the previous section's size, so the walk goes both ways.
// - A section's size is a multiple of 16 and at least the 16-byte header;
//   the data of an allocated section starts right after its header (padding
//   and a tracking record, when present, come out of the size).
// - No two free sections are neighbours: a freed section merges with a free
//   one before and after it.
// - Every free section is on exactly one free list, the one of its size
//   grade; allocated sections carry their allocation id instead of links.
// - Every free section but the top is also in exactly one size bin, the one
//   of its size, and a bin's bit in the bin map is set while it holds any.
//   Allocation chooses through the bins, not by walking the lists: a section
//   it can take whole, else the smallest it can split, else the top.
// - The committed size only grows, in whole pages; the area never moves.
//   Once enough has been freed, the whole pages inside large free sections
//   go back to the system (they read as zeros when next touched), so that
//   the memory a closed model held leaves the process, not only the heap.
// The process heap adds the pools for small objects and strings, whose
// blocks are tracked heap sections, and a page map of the pages that hold
// pool blocks.
#include "memory/GlobalMemory.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

#include "core/Module.h"
#include "core/ProcessBarrier.h"
#include "lang/SyncObject.h"
#include "memory/LibraryTrim.h"

// ---------------------------------------------------------------------------
// Section layout

// Allocated sections carry their id and a check word that ties the header to
// its place, so that a pointer into the middle of some block is never taken
// for a section of its own.
struct UsedWords {
    int32_t id;
    uint32_t check;
};

// The first word holds the size, a multiple of 16, with the padding count
// (in 16-byte units) and the state in its low four bits; the second word the
// size of the section before. Keeping that one alone lets a neighbour's
// header be updated with a plain store.
struct MemoryPool::Section {
    uint32_t word;
    uint32_t previous;
    union {
        UsedWords used;
        Section* prevFree;
    };
    Section* nextFree;  // free sections only
    // Free sections but the top: the neighbours in the size bin, as offsets.
    uint32_t binPrevious;
    uint32_t binNext;

    // The words a thread's section cache changes without the heap's lock are
    // read and written whole (plain moves on x86-64).
    uint32_t loadWord() const { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
    void storeWord(uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }
    uint32_t size() const { return loadWord() & ~15u; }
    uint32_t state() const { return loadWord() & 3u; }
    uint32_t padding() const { return (loadWord() >> 2) & 3u; }
    void set(uint32_t size, uint32_t state, uint32_t padding) { storeWord(size | padding << 2 | state); }
    void setSize(uint32_t size) { storeWord(size | (loadWord() & 15u)); }
    uint32_t previousSize() const { return __atomic_load_n(&previous, __ATOMIC_RELAXED); }
    void setPreviousSize(uint32_t size) { __atomic_store_n(&previous, size, __ATOMIC_RELAXED); }
    int32_t id() const { return __atomic_load_n(&used.id, __ATOMIC_RELAXED); }
    void setId(int32_t id) { __atomic_store_n(&used.id, id, __ATOMIC_RELAXED); }
    uint32_t check() const { return __atomic_load_n(&used.check, __ATOMIC_RELAXED); }
};

namespace {

constexpr uint32_t kAlignment = 16;
constexpr uint32_t kStateFree = 0;
constexpr uint32_t kStateAllocated = 1;
constexpr uint32_t kStateTracked = 2;
// Freed by its user into a thread's section cache; to the heap it is still
// taken, to everyone else it is gone.
constexpr uint32_t kStateCached = 3;
constexpr uint32_t kFreeHeaderSize = sizeof(MemoryPool::Section);
constexpr uint32_t kMinSectionSize = 32;
static_assert(kFreeHeaderSize <= kMinSectionSize, "a free section's links fit the smallest section");
constexpr uint32_t kNoBin = ~0u;
// Sections a bin whose sizes vary is searched through before the search
// moves on to a bin whose sections all fit.
constexpr int kBinSearchLimit = 8;
constexpr uint32_t kTakeWholeBelow = 33;
constexpr uint32_t kTrackSize = sizeof(MemoryTrackData);
constexpr uint32_t kMapEntriesPerPage = MemoryPool::kPageSize / sizeof(uint32_t);
constexpr uint32_t kCheckSeed = 0xA3C5E917u;
// Free pages go back to the system each time this much has been freed, from
// free sections at least this large: seldom enough that churn near one
// place never gives back pages it takes again at once.
constexpr uint64_t kReturnPagesAfter = 16u << 20;
constexpr uint32_t kReturnPagesFrom = 16u << 10;
// A return goes on a step at a time, a step at most once per this much
// freed: a run of frees (a slice of a model let go of) pays for a step per
// megabyte it frees, however many sections changed. A step passes at most
// this many sections, given back or not.
constexpr uint64_t kReturnStepAfter = 1u << 20;
constexpr int kReturnStepSections = 2048;
// Set in the padding count of a free section whose pages went back and
// that nobody took or joined since: the next return passes it over. A free
// section's word is rewritten whenever it is taken or joined, which clears
// it; one cut from its end keeps its front pages as they were, and the mark.
constexpr uint32_t kPagesReturned = 1u << 2;

MemoryPool::Section* const kTopMark = reinterpret_cast<MemoryPool::Section*>(~uintptr_t(0));

// The file texts of heap allocations made for pool blocks and long strings.
const char* const kBlockFile = "Block";
const char* const kStringFile = "String";

uint32_t roundUp(uint32_t n, uint32_t a) { return (n + a - 1) & ~(a - 1); }

void trace(const char* text) { libraryModule().trace(text); }

}  // namespace

// In a namespace of this file's own: the library's sources are compiled
// together, and another of them has a helper of this name.
namespace GlobalMemoryLocal {
namespace {

uint32_t checkWord(uint32_t offset, uint32_t size) { return kCheckSeed ^ (offset * 0x9E3779B1u) ^ size; }

// The data size of an allocated section from its header word alone.
int32_t dataSizeOf(uint32_t word) {
    uint32_t size = (word & ~15u) - MemoryPool::kHeaderSize - kAlignment * ((word >> 2) & 3u);
    return static_cast<int32_t>((word & 3u) == kStateTracked ? size - kTrackSize : size);
}

}  // namespace
}  // namespace GlobalMemoryLocal

// ---------------------------------------------------------------------------
// MemoryPool: construction and release

MemoryPool::MemoryPool(uint32_t areaSize, uint32_t splitThreshold)
    : m_nAreaSize(0),
      m_nSplitThreshold(splitThreshold),
      m_nCommitSize(0),
      m_pBase(nullptr),
      m_pFirstSection(nullptr),
      m_pFreeLists(),
      m_pTopSection(nullptr),
      m_nBinMap(),
      m_pMonitor(nullptr),
      m_nMapSize(0),
      m_nMapEntriesCommitted(-1),
      m_nFreeSections(0),
      m_nMaxSearch(0),
      m_fAveSearch(0),
      m_nLastSearch(0),
      m_nSplits(0),
      m_nMerges(0),
      m_nFreedSinceReturn(0),
      m_nAllocIds(0) {
    std::fill(std::begin(m_nBinHeads), std::end(m_nBinHeads), kNoBin);
    uint64_t area = (static_cast<uint64_t>(areaSize) + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    if (area == 0 || area > 0x80000000u) return;
    uint32_t mapSize = static_cast<uint32_t>(4 * (area / kPageSize));
    void* base = mmap(nullptr, area + mapSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    m_pBase = static_cast<char*>(base);
    m_nAreaSize = static_cast<uint32_t>(area);
    m_nMapSize = mapSize;
    if (!commitArea(kPageSize)) {
        release();
        return;
    }
    Section* top = reinterpret_cast<Section*>(m_pBase);
    top->set(m_nAreaSize, kStateFree, 0);
    top->setPreviousSize(0);
    top->prevFree = nullptr;
    top->nextFree = kTopMark;
    m_pFirstSection = top;
    m_pFreeLists[kFreeListCount - 1] = top;
    m_pTopSection = top;
    m_nFreeSections = 1;
}

MemoryPool::~MemoryPool() {
    stopSynchronizing();
    memoryDump();
    release();
}

void MemoryPool::release() {
    if (m_pBase) munmap(m_pBase, static_cast<size_t>(m_nAreaSize) + m_nMapSize);
    m_pBase = nullptr;
    m_pFirstSection = nullptr;
    for (Section*& head : m_pFreeLists) head = nullptr;
    m_pTopSection = nullptr;
    std::fill(std::begin(m_nBinHeads), std::end(m_nBinHeads), kNoBin);
    std::fill(std::begin(m_nBinMap), std::end(m_nBinMap), 0);
    m_nAreaSize = 0;
    __atomic_store_n(&m_nCommitSize, 0u, __ATOMIC_RELAXED);
    m_nMapSize = 0;
    m_nMapEntriesCommitted = -1;
    m_nFreeSections = 0;
    setReturnBin(-1);
    m_nReturnNext = kNoBin;
}

void MemoryPool::clearAll() {
    SyncLock lock(m_pMonitor);
    release();
}

void MemoryPool::startSynchronizing() {
    if (!m_pMonitor) m_pMonitor = new SyncObject;
}

void MemoryPool::stopSynchronizing() {
    SyncObject* monitor = m_pMonitor;
    m_pMonitor = nullptr;
    if (monitor) monitor->Release();
}

// Commits the area up to end; the committed size only grows, in whole pages.
bool MemoryPool::commitArea(uint32_t end) {
    uint32_t wanted = std::min(end, m_nAreaSize);
    if (wanted <= m_nCommitSize) return true;
    uint32_t target = std::min(roundUp(wanted, kPageSize), m_nAreaSize);
    if (mprotect(m_pBase + m_nCommitSize, target - m_nCommitSize, PROT_READ | PROT_WRITE) != 0) return false;
    // Section caches check addresses against it without the lock.
    __atomic_store_n(&m_nCommitSize, target, __ATOMIC_RELAXED);
    return true;
}

// Commits page-map pages until the entry of the given area page exists; new
// map pages read "no section" throughout.
bool MemoryPool::commitMap(uint32_t page) {
    while (m_nMapEntriesCommitted < static_cast<int32_t>(page)) {
        char* mapPage = m_pBase + m_nAreaSize + (m_nMapEntriesCommitted + 1) * sizeof(uint32_t);
        if (mprotect(mapPage, kPageSize, PROT_READ | PROT_WRITE) != 0) return false;
        std::memset(mapPage, 0xCD, kPageSize);
        m_nMapEntriesCommitted += kMapEntriesPerPage;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Free lists

int MemoryPool::freeListIndex(uint32_t size) const {
    if (size < m_nSplitThreshold) return 0;
    uint32_t index = (size - m_nSplitThreshold) / 32 + 1;
    return index < kFreeListCount ? static_cast<int>(index) : kFreeListCount - 1;
}

// The top section stays last in the last list whatever its size.
int MemoryPool::listOf(const Section* section) const {
    return section->nextFree == kTopMark ? kFreeListCount - 1 : freeListIndex(section->size());
}

void MemoryPool::insertFree(Section* section) {
    Section*& head = m_pFreeLists[freeListIndex(section->size())];
    section->prevFree = nullptr;
    section->nextFree = head;
    if (head) head->prevFree = section;
    head = section;
    enterBin(section);
    ++m_nFreeSections;
}

void MemoryPool::removeFree(Section* section) {
    bool isTop = section->nextFree == kTopMark;
    Section* next = isTop ? nullptr : section->nextFree;
    if (section->prevFree)
        section->prevFree->nextFree = next;
    else
        m_pFreeLists[listOf(section)] = next;
    if (next) next->prevFree = section->prevFree;
    if (isTop)
        m_pTopSection = nullptr;
    else
        leaveBin(section);
    --m_nFreeSections;
}

// Puts section in the top section's place in its list.
void MemoryPool::replaceTop(Section* top, Section* section) {
    Section* previous = top->prevFree;
    section->prevFree = previous;
    section->nextFree = kTopMark;
    if (previous)
        previous->nextFree = section;
    else
        m_pFreeLists[kFreeListCount - 1] = section;
    m_pTopSection = section;
}

// ---------------------------------------------------------------------------
// Size bins

// One bin per 16 bytes below 4 KB; above, sixteen bins per power of two.
int MemoryPool::binOf(uint32_t size) {
    uint32_t units = size / kAlignment;
    if (units < kExactBins) return static_cast<int>(units);
    int power = 31 - __builtin_clz(units);
    int step = static_cast<int>((units >> (power - 4)) & 15);
    return kExactBins + (power - 8) * 16 + step;
}

// The first bin from bin on that holds a section, or -1.
int MemoryPool::firstBinFrom(int bin) const {
    if (bin >= kBinCount) return -1;
    int word = bin / 64;
    uint64_t bits = m_nBinMap[word] & (~uint64_t(0) << (bin % 64));
    while (!bits) {
        if (++word == kBinWords) return -1;
        bits = m_nBinMap[word];
    }
    return word * 64 + __builtin_ctzll(bits);
}

MemoryPool::Section* MemoryPool::binHead(int bin) const {
    uint32_t offset = m_nBinHeads[bin];
    return offset == kNoBin ? nullptr : reinterpret_cast<Section*>(m_pBase + offset);
}

MemoryPool::Section* MemoryPool::binNext(const Section* section) const {
    return section->binNext == kNoBin ? nullptr : reinterpret_cast<Section*>(m_pBase + section->binNext);
}

void MemoryPool::enterBin(Section* section) {
    int bin = binOf(section->size());
    uint32_t offset = offsetOf(section);
    uint32_t head = m_nBinHeads[bin];
    section->binPrevious = kNoBin;
    section->binNext = head;
    if (head != kNoBin) reinterpret_cast<Section*>(m_pBase + head)->binPrevious = offset;
    m_nBinHeads[bin] = offset;
    m_nBinMap[bin / 64] |= uint64_t(1) << (bin % 64);
}

void MemoryPool::leaveBin(Section* section) {
    if (m_nReturnNext == offsetOf(section)) m_nReturnNext = section->binNext;
    if (section->binPrevious != kNoBin)
        reinterpret_cast<Section*>(m_pBase + section->binPrevious)->binNext = section->binNext;
    else {
        int bin = binOf(section->size());
        m_nBinHeads[bin] = section->binNext;
        if (section->binNext == kNoBin) m_nBinMap[bin / 64] &= ~(uint64_t(1) << (bin % 64));
    }
    if (section->binNext != kNoBin)
        reinterpret_cast<Section*>(m_pBase + section->binNext)->binPrevious = section->binPrevious;
}

// ---------------------------------------------------------------------------
// Section helpers

uint32_t MemoryPool::offsetOf(const Section* section) const {
    return static_cast<uint32_t>(reinterpret_cast<const char*>(section) - m_pBase);
}

bool MemoryPool::inArea(const Section* section) const {
    const char* p = reinterpret_cast<const char*>(section);
    return p >= m_pBase && p < m_pBase + m_nAreaSize;
}

MemoryPool::Section* MemoryPool::nextOf(const Section* section) const {
    Section* next = reinterpret_cast<Section*>(reinterpret_cast<char*>(const_cast<Section*>(section)) + section->size());
    return inArea(next) ? next : nullptr;
}

// True only for the data address of an allocated section: the header must be
// allocated, carry the check word of its place and, unless the caller spares
// the neighbour's line, agree with its neighbour. Headers that merges leave
// behind read free, so the check word alone already rules out stale ones.
bool MemoryPool::isSectionData(const void* p, bool checkNeighbour) const {
    const char* data = static_cast<const char*>(p);
    uint32_t committed = __atomic_load_n(&m_nCommitSize, __ATOMIC_RELAXED);
    if (!m_pBase || data < m_pBase + kHeaderSize || data >= m_pBase + committed) return false;
    if ((data - m_pBase) % kAlignment != 0) return false;
    const Section* section = reinterpret_cast<const Section*>(data - kHeaderSize);
    uint32_t state = section->state();
    if (state != kStateAllocated && state != kStateTracked) return false;
    uint32_t offset = offsetOf(section);
    uint32_t size = section->size();
    if (size < kMinSectionSize || (size > committed - offset && offset + size != m_nAreaSize)) return false;
    if (section->check() != GlobalMemoryLocal::checkWord(offset, size)) return false;
    if (!checkNeighbour) return true;
    const Section* next = nextOf(section);
    return !next || next->previousSize() == size;
}

// ---------------------------------------------------------------------------
// Allocation

int32_t MemoryPool::nextAllocId(int32_t) { return takeAllocIds(1); }

void* MemoryPool::alloc(size_t size) {
    int32_t dataSize;
    return allocSection(size, false, 0, nullptr, 0, &dataSize);
}

void* MemoryPool::alloc(size_t size, int32_t tag, const char* file, int line) {
    int32_t dataSize;
    return allocSection(size, true, tag, file, line, &dataSize);
}

void* MemoryPool::allocSection(size_t size, bool tracked, int32_t tag, const char* file, int line, int32_t* dataSize,
                               bool countSize) {
    SyncLock lock(m_pMonitor);
    if (size > m_nAreaSize) return nullptr;
    uint32_t need = sectionSizeFor(size, tracked);
    int looked = 0;
    uint32_t state = tracked ? kStateTracked : kStateAllocated;
    Section* section = takeFit(need, state, &looked);
    if (!section && takeBackCachedSections()) section = takeFit(need, state, &looked);
    return finishAllocation(section, tracked, tag, file, line, dataSize, countSize, looked);
}

void* MemoryPool::allocAlignedSection(size_t size, uint32_t alignment, bool tracked, int32_t tag, const char* file,
                                      int line, int32_t* dataSize) {
    SyncLock lock(m_pMonitor);
    if (size > m_nAreaSize || alignment > m_nAreaSize) return nullptr;
    uint32_t need = sectionSizeFor(size, tracked);
    int looked = 0;
    uint32_t state = tracked ? kStateTracked : kStateAllocated;
    alignment = std::max(alignment, kAlignment);
    Section* section = takeAlignedFit(need, alignment, state, &looked);
    if (!section && takeBackCachedSections()) section = takeAlignedFit(need, alignment, state, &looked);
    return finishAllocation(section, tracked, tag, file, line, dataSize, false, looked);
}

// Numbers, counts, maps and records a section just taken (null: the call
// failed, and is counted all the same); answers its data.
void* MemoryPool::finishAllocation(Section* section, bool tracked, int32_t tag, const char* file, int line,
                                   int32_t* dataSize, bool countSize, int looked) {
    if (!section) {
        nextAllocId();
        return nullptr;
    }
    section->setId(nextAllocId(countSize ? getDataSize(section) : 0));
    countSearch(looked);
    enterMap(section);
    if (tracked) {
        MemoryTrackData* record = getTrackData(section);
        record->file = file;
        record->line = line;
        record->tag = tag;
    }
    *dataSize = getDataSize(section);
    return getSectionData(section);
}

// Header, data and tracking record, aligned, and at least big enough to
// become a free section again.
uint32_t MemoryPool::sectionSizeFor(size_t size, bool tracked) {
    uint32_t extra = tracked ? kTrackSize : 0;
    uint32_t need = (static_cast<uint32_t>(size) + extra + kHeaderSize + kAlignment - 1) & ~(kAlignment - 1);
    return need < kMinSectionSize ? kMinSectionSize : need;
}

// Takes the section findFit chooses.
MemoryPool::Section* MemoryPool::takeFit(uint32_t need, uint32_t state, int* looked) {
    Section* candidate = findFit(need, looked);
    return candidate ? takeSection(candidate, need, state) : nullptr;
}

// The free section for need bytes: one whose remainder is small enough to
// take it whole (under 33 bytes and under the split threshold), else the
// smallest whose remainder is at least the split threshold, else the top
// section when it holds need (a remainder in between is never taken: it
// would leave a piece too small to list and too big to waste). Counts the
// sections looked at.
MemoryPool::Section* MemoryPool::findFit(uint32_t need, int* looked) const {
    uint32_t wholeUpTo = need + std::min(kTakeWholeBelow - 1, m_nSplitThreshold - 1);
    int lastBin = -1;
    for (uint32_t size = need; size <= wholeUpTo; size += kAlignment) {
        int bin = binOf(size);
        if (bin == lastBin) continue;
        lastBin = bin;
        if (Section* found = findInBin(bin, need, wholeUpTo, looked)) return found;
    }
    uint64_t splitFrom = static_cast<uint64_t>(need) + m_nSplitThreshold;
    if (splitFrom <= m_nAreaSize) {
        int bin = binOf(static_cast<uint32_t>(splitFrom));
        if (Section* found = findInBin(bin, static_cast<uint32_t>(splitFrom), ~0u, looked)) return found;
        // Every section of a higher bin is at least splitFrom.
        int above = firstBinFrom(bin + 1);
        if (above >= 0) {
            ++*looked;
            return binHead(above);
        }
    }
    Section* top = m_pTopSection;
    if (!top) return nullptr;
    ++*looked;
    uint32_t size = top->size();
    if (size < need) return nullptr;
    uint32_t remainder = size - need;
    return remainder >= m_nSplitThreshold || remainder < kTakeWholeBelow ? top : nullptr;
}

// A section of bin whose size lies in [least, most]: a bin of one size
// answers by its head; a bin of several sizes is searched a few sections deep.
MemoryPool::Section* MemoryPool::findInBin(int bin, uint32_t least, uint32_t most, int* looked) const {
    int seen = 0;
    for (Section* candidate = binHead(bin); candidate && seen < kBinSearchLimit; candidate = binNext(candidate)) {
        ++seen;
        uint32_t size = candidate->size();
        if (size >= least && size <= most) {
            *looked += seen;
            return candidate;
        }
        if (bin < kExactBins) break;
    }
    *looked += seen;
    return nullptr;
}

void MemoryPool::countSearch(int looked) {
    if (looked > m_nMaxSearch) m_nMaxSearch = looked;
    m_nLastSearch = looked;
    m_fAveSearch = (m_fAveSearch * 63 + looked) / 64;
}

// Takes need bytes from a free candidate: the front of the top section, the
// end of any other section worth splitting, or the whole section, and marks
// them allocated. Null when the memory cannot be committed.
MemoryPool::Section* MemoryPool::takeSection(Section* candidate, uint32_t need, uint32_t state) {
    uint32_t remainder = candidate->size() - need;
    bool isTop = candidate->nextFree == kTopMark;
    uint32_t offset = offsetOf(candidate);
    uint32_t start = remainder >= m_nSplitThreshold && !isTop ? offset + remainder : offset;
    uint32_t end = start + need;
    // Room for the header of a following free section, too.
    uint32_t commitEnd = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(end) + kFreeHeaderSize, m_nAreaSize));
    if (!commitArea(commitEnd) || !commitMap((end - 1) / kPageSize)) return nullptr;

    if (remainder < m_nSplitThreshold) {
        removeFree(candidate);
        markAllocated(candidate, candidate->size(), state, (remainder / kAlignment) % 4);
        return candidate;
    }
    ++m_nSplits;
    if (isTop) {
        Section* rest = reinterpret_cast<Section*>(m_pBase + offset + need);
        rest->set(remainder, kStateFree, 0);
        rest->setPreviousSize(need);
        replaceTop(candidate, rest);
        markAllocated(candidate, need, state, 0);
        return candidate;
    }
    removeFree(candidate);
    candidate->setSize(remainder);
    Section* section = reinterpret_cast<Section*>(m_pBase + start);
    markAllocated(section, need, state, 0);
    section->setPreviousSize(remainder);
    if (Section* after = nextOf(section)) after->setPreviousSize(need);
    insertFree(candidate);
    return section;
}

MemoryPool::Section* MemoryPool::takeAlignedFit(uint32_t need, uint32_t alignment, uint32_t state, int* looked) {
    uint32_t start, size;
    Section* candidate = findAlignedFit(need, alignment, looked, &start, &size);
    return candidate ? takeAlignedSection(candidate, start, size, need, state) : nullptr;
}

// A free section that holds need bytes whose data starts at a multiple of
// alignment: a few sections of the bins from need's up to the size that
// surely holds it, then the first section of a higher bin, then the top.
MemoryPool::Section* MemoryPool::findAlignedFit(uint32_t need, uint32_t alignment, int* looked, uint32_t* start,
                                                uint32_t* size) const {
    // The most an aligned place can waste in front: the alignment and a
    // 16-byte gap that cannot be a section of its own.
    uint64_t sure = static_cast<uint64_t>(need) + alignment + kAlignment;
    int sureBin = sure <= m_nAreaSize ? binOf(static_cast<uint32_t>(sure)) : kBinCount - 1;
    int budget = 4 * kBinSearchLimit;
    for (int bin = firstBinFrom(binOf(need)); bin >= 0 && bin <= sureBin && budget > 0; bin = firstBinFrom(bin + 1)) {
        for (Section* candidate = binHead(bin); candidate && budget > 0; candidate = binNext(candidate), --budget) {
            ++*looked;
            if (alignedPlace(candidate, need, alignment, start, size)) return candidate;
        }
    }
    if (sure <= m_nAreaSize) {
        int above = firstBinFrom(sureBin + 1);
        if (above >= 0) {
            ++*looked;
            Section* candidate = binHead(above);
            if (alignedPlace(candidate, need, alignment, start, size)) return candidate;
        }
    }
    Section* top = m_pTopSection;
    if (!top) return nullptr;
    ++*looked;
    return alignedPlace(top, need, alignment, start, size) ? top : nullptr;
}

// Where in a free candidate an aligned section of need bytes goes: the
// space left before and after it is none or big enough for a free section
// (a 16-byte rest after it joins the section as padding).
bool MemoryPool::alignedPlace(const Section* candidate, uint32_t need, uint32_t alignment, uint32_t* start,
                              uint32_t* size) const {
    uintptr_t base = reinterpret_cast<uintptr_t>(m_pBase);
    uint64_t offset = offsetOf(candidate);
    uint64_t end = offset + candidate->size();
    uint64_t data = ((base + offset + kHeaderSize + alignment - 1) & ~uintptr_t(alignment - 1)) - base;
    if (data - kHeaderSize - offset == kAlignment) data += alignment;
    uint64_t sectionEnd = data - kHeaderSize + need;
    if (sectionEnd > end) return false;
    *start = static_cast<uint32_t>(data - kHeaderSize);
    *size = end - sectionEnd == kAlignment ? need + kAlignment : need;
    return true;
}

// Cuts an aligned section of size bytes at start out of a free candidate;
// the space before it stays a free section in the candidate's place, the
// space after it becomes one (the new top when the candidate was the top).
MemoryPool::Section* MemoryPool::takeAlignedSection(Section* candidate, uint32_t start, uint32_t size, uint32_t need,
                                                    uint32_t state) {
    uint32_t offset = offsetOf(candidate);
    uint32_t end = offset + candidate->size();
    uint32_t sectionEnd = start + size;
    uint32_t commitEnd = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(sectionEnd) + kFreeHeaderSize, m_nAreaSize));
    if (!commitArea(commitEnd) || !commitMap((sectionEnd - 1) / kPageSize)) return nullptr;

    bool isTop = candidate->nextFree == kTopMark;
    Section* after = nextOf(candidate);
    Section* rest = sectionEnd < end ? reinterpret_cast<Section*>(m_pBase + sectionEnd) : nullptr;
    if (isTop && rest)
        replaceTop(candidate, rest);
    else
        removeFree(candidate);
    if (start > offset) {
        candidate->set(start - offset, kStateFree, 0);
        insertFree(candidate);
        ++m_nSplits;
    }
    Section* section = reinterpret_cast<Section*>(m_pBase + start);
    markAllocated(section, size, state, (size - need) / kAlignment);
    if (start > offset) section->setPreviousSize(start - offset);
    if (rest) {
        rest->set(end - sectionEnd, kStateFree, 0);
        rest->setPreviousSize(size);
        if (!isTop) insertFree(rest);
        ++m_nSplits;
        if (after) after->setPreviousSize(end - sectionEnd);
    } else if (after) {
        after->setPreviousSize(size);
    }
    return section;
}

void MemoryPool::markAllocated(Section* section, uint32_t size, uint32_t state, uint32_t padding) {
    section->set(size, state, padding);
    __atomic_store_n(&section->used.check, GlobalMemoryLocal::checkWord(offsetOf(section), size), __ATOMIC_RELAXED);
}

// ---------------------------------------------------------------------------
// Free

int32_t MemoryPool::free(void* p) {
    int32_t dataSize = 0;
    return freeSection(p, &dataSize) ? dataSize : 0;
}

bool MemoryPool::freeSection(void* p, int32_t* dataSize, bool findByMap) {
    {
        SyncLock lock(m_pMonitor);
        Section* section;
        if (findByMap) {
            section = findSection(p);
            if (!section || getSectionData(section) != p) return false;
        } else {
            if (!isSectionData(p)) return false;
            section = reinterpret_cast<Section*>(static_cast<char*>(p) - kHeaderSize);
        }
        *dataSize = getDataSize(section);
        releaseSection(section);
    }
    trimLibraryAllocatorIfDue();
    return true;
}

// The C library's allocator keeps the pages that the parsers' working
// tables (standard containers) freed, as this heap did; when this heap
// gives its free pages back, that allocator is asked to do the same, on
// the trimming thread: the free that found it due may be the window's.
void MemoryPool::trimLibraryAllocatorIfDue() {
    if (m_bLibraryTrimDue.exchange(false, std::memory_order_relaxed)) LibraryTrim::request();
}

void MemoryPool::releaseSection(Section* section) {
    uint32_t freed = section->size();
    // Free at once, so that a header left behind by a merge never reads as
    // a taken section to a late second free.
    section->set(section->size(), kStateFree, 0);
    removeMap(section);
    if (section != m_pFirstSection) {
        Section* previous = reinterpret_cast<Section*>(reinterpret_cast<char*>(section) - section->previousSize());
        if (inArea(previous) && previous->state() == kStateFree) {
            removeFree(previous);
            previous->setSize(previous->size() + section->size());
            ++m_nMerges;
            section = previous;
            if (Section* after = nextOf(section)) after->setPreviousSize(section->size());
        }
    }
    bool becameTop = false;
    Section* next = nextOf(section);
    if (next && next->state() == kStateFree) {
        if (next->nextFree == kTopMark) {
            section->setSize(section->size() + next->size());
            ++m_nMerges;
            replaceTop(next, section);
            becameTop = true;
        } else {
            removeFree(next);
            section->setSize(section->size() + next->size());
            ++m_nMerges;
            if (Section* after = nextOf(section)) after->setPreviousSize(section->size());
        }
    }
    section->set(section->size(), kStateFree, 0);
    if (!becameTop) insertFree(section);
    countFreed(freed);
}

void MemoryPool::countFreed(uint32_t size) {
    m_nFreedSinceReturn += size;
    m_nFreedSinceReturnStep += size;
    if (m_nReturnBin < 0 && m_nFreedSinceReturn >= kReturnPagesAfter) startPageReturn();
    if (m_nReturnBin >= 0 && m_nFreedSinceReturnStep >= kReturnStepAfter &&
        m_nReturnsDeferred.load(std::memory_order_relaxed) == 0)
        continuePageReturn(kPageReturnsPerStep);
}

bool MemoryPool::returnPagesStep(int mostReturns) {
    SyncLock lock(m_pMonitor);
    if (m_nReturnBin >= 0) continuePageReturn(mostReturns);
    return m_nReturnBin >= 0;
}

// Every free section of kReturnPagesFrom bytes or more that changed since
// the last return, and then the committed part of the top section, gives
// its whole pages back. Sections given back before and untouched since are
// passed over: each call costs the system a flush of every processor the
// process runs on, so calling again for each of them made a heap that
// grows by freeing as it goes pay with the square of its size. For the
// same cost a return that finds thousands of changed sections goes on in
// steps (continuePageReturn) rather than in the one free that began it.
// The caller holds the monitor.
void MemoryPool::startPageReturn() {
    noteLibraryTrim();
    m_nFreedSinceReturn = 0;
    int first = firstBinFrom(binOf(kReturnPagesFrom));
    m_nReturnNext = first >= 0 ? m_nBinHeads[first] : kNoBin;
    // The top, passed last, ends a return that finds no section to pass.
    setReturnBin(first >= 0 ? first : kBinCount);
    m_nFreedSinceReturnStep = kReturnStepAfter;
}

// A step of the return under way: at most mostReturns ranges given back
// and kReturnStepSections sections passed; the top comes last. A
// section that enters a bin already passed waits for the next return, as
// one freed after a return waited before. The caller holds the monitor.
void MemoryPool::continuePageReturn(int mostReturns) {
    m_nFreedSinceReturnStep = 0;
    uint64_t returnsBefore = m_nPageReturns;
    for (int passed = 0; passed < kReturnStepSections; ++passed) {
        if (m_nPageReturns - returnsBefore >= static_cast<uint64_t>(mostReturns)) return;
        Section* section = nullptr;
        if (!passForReturn(&section)) break;
        uint32_t word = section->loadWord();
        if (section->size() < kReturnPagesFrom || (word & kPagesReturned)) continue;
        returnPagesOf(section);
        section->storeWord(word | kPagesReturned);
    }
    if (m_nReturnBin < kBinCount) return;
    if (m_nPageReturns - returnsBefore >= static_cast<uint64_t>(mostReturns)) return;
    if (m_pTopSection) returnPagesOf(m_pTopSection);
    setReturnBin(-1);
}

// The next section the return passes, moving on to the next bin that holds
// any once one is done; false once every bin is (the bin then reads
// kBinCount).
bool MemoryPool::passForReturn(Section** section) {
    while (m_nReturnNext == kNoBin) {
        if (m_nReturnBin >= kBinCount) return false;
        int next = firstBinFrom(m_nReturnBin + 1);
        setReturnBin(next >= 0 ? next : kBinCount);
        if (next >= 0) m_nReturnNext = m_nBinHeads[next];
    }
    *section = reinterpret_cast<Section*>(m_pBase + m_nReturnNext);
    m_nReturnNext = (*section)->binNext;
    return true;
}

// The C library's allocator walks every free chunk it has at each trim,
// giving back pages it gave back before: trimming at every return of this
// heap's pages cost a growing model the square of its size. It is asked
// once this heap has freed, since the last trim, half of what it holds
// committed, so the walks add up to the work done. The caller holds the
// monitor.
void MemoryPool::noteLibraryTrim() {
    m_nFreedSinceTrim += m_nFreedSinceReturn;
    if (m_nFreedSinceTrim < m_nCommitSize / 2) return;
    m_nFreedSinceTrim = 0;
    ++m_nLibraryTrims;
    m_bLibraryTrimDue.store(true, std::memory_order_relaxed);
}

// The pages past the free section's links and up to its end, within the
// committed area.
void MemoryPool::returnPagesOf(const Section* section) {
    uint64_t offset = offsetOf(section);
    uint64_t start = (offset + kFreeHeaderSize + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    uint64_t end = std::min<uint64_t>(offset + section->size(), m_nCommitSize) & ~uint64_t(kPageSize - 1);
    if (end <= start) return;
    madvise(m_pBase + start, end - start, MADV_DONTNEED);
    ++m_nPageReturns;
}

int32_t MemoryPool::getSize(const void* p) { return sizeOfData(p, false); }

int32_t MemoryPool::sizeOfData(const void* p, bool findByMap) {
    SyncLock lock(m_pMonitor);
    if (findByMap) {
        Section* section = findSection(p);
        return section && getSectionData(section) == p ? getDataSize(section) : 0;
    }
    if (!isSectionData(p)) return 0;
    return getDataSize(reinterpret_cast<const Section*>(static_cast<const char*>(p) - kHeaderSize));
}

// ---------------------------------------------------------------------------
// Page map: per area page, the offset of the first allocated section that
// overlaps the page.

void MemoryPool::enterMap(const Section* section) {
    uint32_t* map = reinterpret_cast<uint32_t*>(m_pBase + m_nAreaSize);
    uint32_t offset = offsetOf(section);
    uint32_t first = offset / kPageSize;
    uint32_t last = (offset + section->size() - 1) / kPageSize;
    if (map[first] > offset) map[first] = offset;  // also replaces "no section"
    for (uint32_t page = first + 1; page <= last; ++page) map[page] = offset;
}

void MemoryPool::removeMap(const Section* section) {
    uint32_t* map = reinterpret_cast<uint32_t*>(m_pBase + m_nAreaSize);
    uint32_t offset = offsetOf(section);
    uint32_t first = offset / kPageSize;
    uint32_t last = (offset + section->size() - 1) / kPageSize;
    if (last > first) {
        if (map[first] == offset) map[first] = kNoSection;
        for (uint32_t page = first + 1; page < last; ++page) map[page] = kNoSection;
    } else if (map[first] != offset) {
        return;
    }
    // The last page now starts with the next allocated section that begins
    // inside it, if any.
    uint32_t pageEnd = (last + 1) * kPageSize;
    map[last] = kNoSection;
    for (const Section* next = nextOf(section); next && offsetOf(next) < pageEnd; next = nextOf(next)) {
        if (next->state() != kStateFree) {
            map[last] = offsetOf(next);
            break;
        }
    }
}

MemoryPool::Section* MemoryPool::findSection(const void* p) const {
    const char* address = static_cast<const char*>(p);
    if (!m_pBase || address < m_pBase || address >= m_pBase + m_nAreaSize) return nullptr;
    uint32_t offset = static_cast<uint32_t>(address - m_pBase);
    uint32_t page = offset / kPageSize;
    if (static_cast<int32_t>(page) > m_nMapEntriesCommitted) return nullptr;
    uint32_t entry = reinterpret_cast<const uint32_t*>(m_pBase + m_nAreaSize)[page];
    if (entry == kNoSection || entry > offset) return nullptr;
    Section* section = reinterpret_cast<Section*>(m_pBase + entry);
    // The section that holds the address is the one whose end lies past it.
    while (section && offsetOf(section) + section->size() <= offset) section = nextOf(section);
    if (!section) return nullptr;
    uint32_t state = section->state();
    return state == kStateAllocated || state == kStateTracked ? section : nullptr;
}

void* MemoryPool::findSectionData(const void* p) {
    SyncLock lock(m_pMonitor);
    Section* section = findSection(p);
    return section ? getSectionData(section) : nullptr;
}

// ---------------------------------------------------------------------------
// Section walk

MemoryPool::Section* MemoryPool::getFirstSection() const {
    returnCachedSections();
    return m_pFirstSection;
}
MemoryPool::Section* MemoryPool::getNextSection(const Section* section) const { return nextOf(section); }
bool MemoryPool::isFree(const Section* section) { return section->state() == kStateFree; }
bool MemoryPool::hasTrackData(const Section* section) { return section->state() == kStateTracked; }
int32_t MemoryPool::getSectionSize(const Section* section) { return static_cast<int32_t>(section->size()); }
int32_t MemoryPool::getSectionId(const Section* section) { return isFree(section) ? -1 : section->id(); }

void* MemoryPool::getSectionData(const Section* section) {
    return const_cast<char*>(reinterpret_cast<const char*>(section)) + kHeaderSize;
}

int32_t MemoryPool::getDataSize(const Section* section) {
    if (isFree(section)) return 0;
    uint32_t size = section->size() - kHeaderSize - kAlignment * section->padding();
    if (hasTrackData(section)) size -= kTrackSize;
    return static_cast<int32_t>(size);
}

MemoryPool::Section* MemoryPool::getFirstFreeSection(int index) const {
    return index >= 0 && index < kFreeListCount ? m_pFreeLists[index] : nullptr;
}

MemoryPool::Section* MemoryPool::getNextFreeSection(const Section* section) {
    if (!isFree(section) || section->nextFree == kTopMark) return nullptr;
    return section->nextFree;
}

MemoryTrackData* MemoryPool::getTrackData(const Section* section) {
    if (!hasTrackData(section)) return nullptr;
    return reinterpret_cast<MemoryTrackData*>(const_cast<char*>(reinterpret_cast<const char*>(section)) + section->size() -
                                              kTrackSize);
}

// ---------------------------------------------------------------------------
// Dump

void MemoryPool::memoryDump() const {
    returnCachedSections();
    char text[160];
    trace("\n");
    formatC(text, sizeof text, "MemoryPool : 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(m_pBase));
    trace(text);
    formatC(text, sizeof text, "Total number of alloc calls : %d\n", getAllocCallCount());
    trace(text);
    formatC(text, sizeof text, "Total commited size : 0x%x = %d\n", m_nCommitSize, static_cast<int32_t>(m_nCommitSize));
    trace(text);
    formatC(text, sizeof text, "Search count (Ave/Max): %d / %d\n", static_cast<int>(m_fAveSearch), m_nMaxSearch);
    trace(text);
    int sections = 0;
    int leaks = 0;
    for (const Section* section = m_pFirstSection; section; section = nextOf(section)) {
        ++sections;
        if (isFree(section)) continue;
        ++leaks;
        const MemoryTrackData* record = getTrackData(section);
        if (record && record->file) {
            trace(record->file);
            formatC(text, sizeof text, "(%d) : \n", record->line);
            trace(text);
        }
        formatC(text, sizeof text, "{%d}, Size = %d, at = 0x%" PRIxPTR "\n", section->id(), getDataSize(section),
                reinterpret_cast<uintptr_t>(section));
        trace(text);
    }
    if (leaks > 0) {
        formatC(text, sizeof text, "Total Memory Leaks : %d\n", leaks);
        trace(text);
    }
    formatC(text, sizeof text, "Total number of sections : %d\n\n", sections);
    trace(text);
}

// ---------------------------------------------------------------------------
// Per-thread counters: each thread adds to a block of its own with plain
// loads and stores, so allocating threads share no counter line; a reader
// sums the base (the counts of threads that have ended) and every live
// thread's block.

namespace {

enum CounterIndex {
    kAllocCountIndex,
    kFreeCountIndex,
    kStringSizeIndex,
    kStringCountIndex,
    kStringFreeCountIndex,
    kObjectSizeIndex,
    kObjectCountIndex,
    kObjectFreeCountIndex,
    kCounterCount
};

struct CounterBlock {
    std::atomic<uint32_t> value[kCounterCount];
    CounterBlock* next;
    CounterBlock* previous;
};

// The live records of running threads, one per thread, linked both ways so
// an ending thread unlinks its own, under the list's lock; walks hold it too.
template <typename Record>
struct ThreadRecordList {
    std::mutex lock;
    Record* first = nullptr;

    // A new thread's record joins the list.
    void enlist(Record* record) {
        std::lock_guard<std::mutex> guard(lock);
        record->next = first;
        if (first) first->previous = record;
        first = record;
    }
    void unlink(Record* record) {
        if (record->previous)
            record->previous->next = record->next;
        else
            first = record->next;
        if (record->next) record->next->previous = record->previous;
    }
};

struct CounterRegistry : ThreadRecordList<CounterBlock> {
    std::atomic<uint32_t> base[kCounterCount] = {};
};

// Never freed: threads may end while the process exits.
CounterRegistry& counterRegistry() {
    static CounterRegistry* s_registry = new CounterRegistry;
    return *s_registry;
}

thread_local __attribute__((tls_model("initial-exec"))) CounterBlock* t_pCounters = nullptr;
thread_local __attribute__((tls_model("initial-exec"))) bool t_bCountersRetired = false;

// At its thread's exit, folds the block into the base and unlinks it.
struct CounterRetirer {
    ~CounterRetirer() {
        CounterBlock* block = t_pCounters;
        if (!block) return;
        CounterRegistry& registry = counterRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        for (int i = 0; i < kCounterCount; ++i)
            registry.base[i].fetch_add(block->value[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        registry.unlink(block);
        t_pCounters = nullptr;
        t_bCountersRetired = true;
        std::free(block);
    }
    void arm() {}
};
thread_local CounterRetirer t_counterRetirer;

// The calling thread's block, made on first use; null once the thread has
// retired it (counts made during its exit go to the base).
CounterBlock* registerCounters() {
    if (t_bCountersRetired) return nullptr;
    auto* block = static_cast<CounterBlock*>(std::calloc(1, sizeof(CounterBlock)));
    if (!block) return nullptr;
    counterRegistry().enlist(block);
    t_pCounters = block;
    t_counterRetirer.arm();
    return block;
}

inline void addCount(CounterIndex index, int32_t delta) {
    CounterBlock* block = t_pCounters;
    if (!block) block = registerCounters();
    uint32_t step = static_cast<uint32_t>(delta);
    if (!block) {
        counterRegistry().base[index].fetch_add(step, std::memory_order_relaxed);
        return;
    }
    // Only this thread writes its block; readers load it whole.
    std::atomic<uint32_t>& value = block->value[index];
    value.store(value.load(std::memory_order_relaxed) + step, std::memory_order_relaxed);
}

int32_t sumCount(CounterIndex index) {
    CounterRegistry& registry = counterRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    uint32_t total = registry.base[index].load(std::memory_order_relaxed);
    for (CounterBlock* block = registry.first; block; block = block->next)
        total += block->value[index].load(std::memory_order_relaxed);
    return static_cast<int32_t>(total);
}

}  // namespace

int32_t GlobalMemory::getAllocCount() const { return sumCount(kAllocCountIndex); }
int32_t GlobalMemory::getFreeCount() const { return sumCount(kFreeCountIndex); }
int32_t GlobalMemory::getStringAllocSize() const {
    m_strings.returnHeldElements();
    return sumCount(kStringSizeIndex);
}
int32_t GlobalMemory::getStringAllocCount() const {
    m_strings.returnHeldElements();
    return sumCount(kStringCountIndex);
}
int32_t GlobalMemory::getStringFreeCount() const {
    m_strings.returnHeldElements();
    return sumCount(kStringFreeCountIndex);
}
int32_t GlobalMemory::getObjectAllocSize() const { return sumCount(kObjectSizeIndex); }
int32_t GlobalMemory::getObjectAllocCount() const { return sumCount(kObjectCountIndex); }
int32_t GlobalMemory::getObjectFreeCount() const { return sumCount(kObjectFreeCountIndex); }

// ---------------------------------------------------------------------------
// Per-thread section caches. A freed section of up to kCacheMaxSection bytes
// stays taken in the heap, marked cached, on the list of its size in the
// freeing thread's cache; an allocation that a cached section fits to within
// the 48 bytes its header's padding count records takes it back without the
// heap's lock, so it reports the same data size as a section cut to measure.
// A cache gives sections back in batches when a list or the whole cache is
// full, everything when its thread ends, and every cache empties before any
// walk, dump or figure that depends on which sections are free.
//
// Lock order: the heap's monitor, then the registry, then a cache's own
// lock. Its own thread enters the cache on the fast path without a locked
// instruction, through the handshake of core/ProcessBarrier.h: a visitor
// (another thread emptying the cache) takes the lock, marks itself waiting,
// runs the process barrier and waits for the owner to leave; the owner that
// finds a visitor waiting takes the lock instead. Where the kernel lacks the
// barrier the owner takes the lock every time.

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr std::memory_order kOwnerMarkOrder = std::memory_order_seq_cst;
#else
constexpr std::memory_order kOwnerMarkOrder = std::memory_order_relaxed;
#endif

constexpr uint32_t kCacheMaxSection = 8192;
constexpr int kCacheLists = kCacheMaxSection / 16 + 1;
// A parser's model is thousands of sections of a few sizes: a list holds
// that many, so dropping a model and building the next one stay off the
// heap's monitor. The whole cache stays within kCacheByteLimit.
constexpr int kCacheListLimit = 4096;
constexpr uint32_t kCacheByteLimit = 2u << 20;
constexpr int kFitLists = 4;  // a padding count of 0 to 3 sixteen-byte units

}  // namespace

struct ThreadSectionCache {
    std::atomic<bool> busy{false};
    std::atomic<bool> ownerInside{false};
    std::atomic<bool> visitorWaiting{false};
    // processBarrierUsable(), a constant of the process, read once.
    bool barrier = processBarrierUsable();
    ThreadSectionCache* next = nullptr;
    ThreadSectionCache* previous = nullptr;
    uint32_t bytes = 0;
    int cursor = 0;
    // Written by the owning thread alone, read whole by any thread's sums:
    // the ids [nextId, endId) it took and has not used yet, and the counted
    // size it added or took off since it last folded it into the heap's.
    std::atomic<uint32_t> nextId{0};
    std::atomic<uint32_t> endId{0};
    std::atomic<int32_t> pendingSize{0};
    int32_t idRun = 1;     // ids the next run takes
    int32_t aloneIds = 0;  // ids taken since another thread last took any
    // Elements of the object pools this thread freed, per size class,
    // linked through their first word, and the alloc and free calls the
    // cache served for each pool since it last gave them back.
    void* objects[FixedMemoryPool::kClassCount] = {};
    uint8_t objectCount[FixedMemoryPool::kClassCount] = {};
    int32_t objectAllocs[FixedMemoryPool::kClassCount] = {};
    int32_t objectFrees[FixedMemoryPool::kClassCount] = {};
    MemoryPool::Section* first[kCacheLists] = {};
    uint16_t count[kCacheLists] = {};  // up to kCacheListLimit + 1

    void lock() {
        while (busy.exchange(true, std::memory_order_acquire)) sched_yield();
    }
    void unlock() { busy.store(false, std::memory_order_release); }

    // The owning thread's short sections; leave with what enter answered
    // (false: the lock was taken).
    bool enter() {
        if (barrier) {
            ownerInside.store(true, kOwnerMarkOrder);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (!visitorWaiting.load(kOwnerMarkOrder == std::memory_order_relaxed ? std::memory_order_acquire
                                                                                   : kOwnerMarkOrder))
                return true;
            ownerInside.store(false, std::memory_order_release);
        }
        lock();
        return false;
    }
    void leave(bool entered) {
        if (entered)
            ownerInside.store(false, std::memory_order_release);
        else
            unlock();
    }

    // Another thread's hold: the lock, then the owner out of its section.
    // Callers that hold several caches mark them all, fence once, then wait.
    void markVisitor() {
        lock();
        visitorWaiting.store(true, std::memory_order_seq_cst);
    }
    void waitForOwner() {
        if (!barrier) return;
        while (ownerInside.load(std::memory_order_seq_cst)) sched_yield();
    }
    void endVisit() {
        visitorWaiting.store(false, std::memory_order_release);
        unlock();
    }
};

namespace {

using CacheRegistry = ThreadRecordList<ThreadSectionCache>;

// Never freed: threads may end while the process exits.
CacheRegistry& cacheRegistry() {
    static CacheRegistry* s_registry = new CacheRegistry;
    return *s_registry;
}

thread_local __attribute__((tls_model("initial-exec"))) ThreadSectionCache* t_pSectionCache = nullptr;
thread_local __attribute__((tls_model("initial-exec"))) bool t_bSectionCacheRetired = false;
// Set once the process heap has taken back every cache for good.
std::atomic<bool> s_bSectionCachesClosed{false};

struct SectionCacheRetirer {
    ~SectionCacheRetirer() {
        if (t_pSectionCache) globalMemory().retireThreadCache();
        t_bSectionCacheRetired = true;
    }
    void arm() {}
};
thread_local SectionCacheRetirer t_sectionCacheRetirer;

// The calling thread's cache, made on first use; null while the thread ends
// and after the heap has closed the caches.
ThreadSectionCache* threadSectionCache() {
    ThreadSectionCache* cache = t_pSectionCache;
    if (cache) return cache;
    if (t_bSectionCacheRetired || s_bSectionCachesClosed.load(std::memory_order_relaxed)) return nullptr;
    void* storage = std::malloc(sizeof(ThreadSectionCache));
    if (!storage) return nullptr;
    cache = new (storage) ThreadSectionCache;
    cacheRegistry().enlist(cache);
    t_pSectionCache = cache;
    t_sectionCacheRetirer.arm();
    return cache;
}

// A cached section links to the next of its list through its data.
MemoryPool::Section*& linkOf(MemoryPool::Section* section) {
    return *static_cast<MemoryPool::Section**>(MemoryPool::getSectionData(section));
}

// Runs work on every thread's cache, each held against its owner, with one
// fence for the whole walk. The caller holds the registry's lock.
template <class Work>
void visitCaches(CacheRegistry& registry, Work work) {
    if (!registry.first) return;
    for (ThreadSectionCache* cache = registry.first; cache; cache = cache->next) cache->markVisitor();
    if (processBarrierUsable()) processBarrier();
    for (ThreadSectionCache* cache = registry.first; cache; cache = cache->next) {
        cache->waitForOwner();
        work(cache);
    }
    for (ThreadSectionCache* cache = registry.first; cache; cache = cache->next) cache->endVisit();
}

}  // namespace

void* GlobalMemory::takeCachedSection(size_t size, bool tracked, int32_t tag, const char* file, int line,
                                      int32_t* dataSize) {
    if (size > kCacheMaxSection) return nullptr;
    uint32_t need = sectionSizeFor(size, tracked);
    if (need > kCacheMaxSection) return nullptr;
    ThreadSectionCache* cache = threadSectionCache();
    if (!cache) return nullptr;
    int list = static_cast<int>(need / kAlignment);
    int last = std::min(list + kFitLists - 1, kCacheLists - 1);
    bool entered = cache->enter();
    while (list <= last && !cache->first[list]) ++list;
    if (list > last) {
        cache->leave(entered);
        return nullptr;
    }
    Section* section = cache->first[list];
    Section* next = linkOf(section);
    // A section on the list is this thread's alone: its size is read once.
    uint32_t sectionSize = section->size();
    cache->first[list] = next;
    --cache->count[list];
    cache->bytes -= sectionSize;
    cache->leave(entered);
    // The list's next section is the likely answer to the next request of
    // this size; its link is read then.
    if (next) __builtin_prefetch(getSectionData(next), 1);

    // The padding count makes the data size the one of a section cut to need.
    int32_t size32 = static_cast<int32_t>(need - kHeaderSize - (tracked ? kTrackSize : 0));
    section->set(sectionSize, tracked ? kStateTracked : kStateAllocated, (sectionSize - need) / kAlignment);
    section->setId(GlobalMemory::nextAllocId(size32));
    if (tracked) {
        MemoryTrackData* record = getTrackData(section);
        record->file = file;
        record->line = line;
        record->tag = tag;
    }
    *dataSize = size32;
    return getSectionData(section);
}

// 1 when the section went into this thread's cache, 0 when p is for the
// heap's own free (no cacheable section, or no cache), -1 when another
// thread freed the same section at the same moment.
int GlobalMemory::cacheFreedSection(void* p, int32_t* dataSize) {
    // The neighbour's header would cost a second cache miss on every free;
    // the check word, bound to the section's offset and size, is what keeps
    // a pointer into some block's middle out of the cache.
    if (!isSectionData(p, false)) return 0;
    Section* section = reinterpret_cast<Section*>(static_cast<char*>(p) - kHeaderSize);
    // The word the exchange below expects must itself read as taken: a free
    // of the same section elsewhere in between makes the exchange fail.
    uint32_t word = section->loadWord();
    if ((word & 3u) != kStateAllocated && (word & 3u) != kStateTracked) return 0;
    uint32_t sectionSize = word & ~15u;
    if (sectionSize > kCacheMaxSection) return 0;
    ThreadSectionCache* cache = threadSectionCache();
    // Once the heap has closed the caches (process exit), frees go to it.
    if (!cache || s_bSectionCachesClosed.load(std::memory_order_relaxed)) return 0;
    int32_t freed = GlobalMemoryLocal::dataSizeOf(word);
    int list = static_cast<int>(sectionSize / kAlignment);
    bool entered = cache->enter();
    if (!__atomic_compare_exchange_n(&section->word, &word, sectionSize | kStateCached, false, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED)) {
        cache->leave(entered);
        return -1;
    }
    linkOf(section) = cache->first[list];
    cache->first[list] = section;
    cache->bytes += sectionSize;
    bool full = ++cache->count[list] > kCacheListLimit || cache->bytes > kCacheByteLimit;
    cache->leave(entered);
    if (full) trimThreadCache(cache, list);
    *dataSize = freed;
    return 1;
}

// Gives back count sections of a list; the caller holds the heap's monitor
// and the cache's lock.
void GlobalMemory::returnCachedList(ThreadSectionCache* cache, int list, int count) {
    for (; count > 0 && cache->first[list]; --count) {
        Section* section = cache->first[list];
        cache->first[list] = linkOf(section);
        --cache->count[list];
        cache->bytes -= section->size();
        releaseSection(section);
    }
}

void GlobalMemory::returnWholeCache(ThreadSectionCache* cache) {
    for (int list = 0; list < kCacheLists && cache->bytes > 0; ++list)
        if (cache->first[list]) returnCachedList(cache, list, cache->count[list]);
}

// A full list keeps half its sections; a full cache gives back whole lists,
// taking turns among them, until it is half full.
void GlobalMemory::trimThreadCache(ThreadSectionCache* cache, int list) {
    {
        SyncLock lock(getMonitor());
        cache->lock();
        if (cache->count[list] > kCacheListLimit)
            returnCachedList(cache, list, cache->count[list] - kCacheListLimit / 2);
        while (cache->bytes > kCacheByteLimit / 2) {
            cache->cursor = (cache->cursor + 1) % kCacheLists;
            returnCachedList(cache, cache->cursor, cache->count[cache->cursor]);
        }
        cache->unlock();
    }
    trimLibraryAllocatorIfDue();
}

// An allocation that finds no room tries once more after the threads'
// caches gave their sections back, where they merge with their neighbours:
// what the caches keep never makes the heap report itself full. False when
// the caches are closed and a retry could find nothing new.
bool GlobalMemory::takeBackCachedSections() {
    if (s_bSectionCachesClosed.load(std::memory_order_relaxed)) return false;
    returnCachedSections();
    return true;
}

void GlobalMemory::returnCachedSections() const {
    if (s_bSectionCachesClosed.load(std::memory_order_relaxed)) return;
    GlobalMemory* self = const_cast<GlobalMemory*>(this);
    SyncLock lock(getMonitor());
    CacheRegistry& registry = cacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    visitCaches(registry, [self](ThreadSectionCache* cache) { self->returnWholeCache(cache); });
}

// The ending thread's cache goes back whole and is unlinked.
void GlobalMemory::retireThreadCache() {
    ThreadSectionCache* cache = t_pSectionCache;
    t_pSectionCache = nullptr;
    t_bSectionCacheRetired = true;
    if (!cache) return;
    returnObjectCache(cache);
    bool open = !s_bSectionCachesClosed.load(std::memory_order_relaxed);
    SyncLock lock(open ? getMonitor() : nullptr);
    CacheRegistry& registry = cacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (open) returnWholeCache(cache);
    m_nFoldedSize.fetch_add(cache->pendingSize.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_nRetiredUnusedIds.fetch_add(cache->endId.load(std::memory_order_relaxed) -
                                      cache->nextId.load(std::memory_order_relaxed),
                                  std::memory_order_relaxed);
    registry.unlink(cache);
    cache->~ThreadSectionCache();
    std::free(cache);
}

// ---------------------------------------------------------------------------
// Allocation ids and the counted size. A thread numbers its sections from a
// run of ids it takes from the shared count: one id at a time while no other
// thread takes ids between its runs, so the ids follow the calls; runs of
// kMaxIdRun once another thread did, so threads that allocate at once
// seldom share the count's line, until the thread has taken
// kAloneIdsForSingleIds ids with no other thread taking any. The call count is
// the ids taken less those still unused in runs. The size a thread counts
// stays with it until it passes kFoldSizeLimit either way; a thread checks
// the peak against the folded size plus its own, which is exact while one
// thread allocates, and any sum reads every thread's part.

namespace {

constexpr int32_t kMaxIdRun = 64;
constexpr int32_t kAloneIdsForSingleIds = 4 * kMaxIdRun;
constexpr int32_t kFoldSizeLimit = 64 * 1024;

}  // namespace

// Numbering runs under the heap's monitor, maybe under a pool's lock: it uses
// the thread's cache when there is one and never makes one.
int32_t GlobalMemory::nextAllocId(int32_t countedSize) {
    ThreadSectionCache* cache = t_pSectionCache;
    if (!cache) {
        m_nFoldedSize.fetch_add(countedSize, std::memory_order_relaxed);
        return MemoryPool::nextAllocId(countedSize);
    }
    uint32_t id = cache->nextId.load(std::memory_order_relaxed);
    if (id == cache->endId.load(std::memory_order_relaxed)) id = takeIdRun(cache);
    cache->nextId.store(id + 1, std::memory_order_relaxed);
    if (countedSize) countPendingSize(cache, countedSize);
    return static_cast<int32_t>(id);
}

uint32_t GlobalMemory::takeIdRun(ThreadSectionCache* cache) {
    int32_t run = cache->idRun;
    auto first = static_cast<uint32_t>(takeAllocIds(run));
    // The shared count stood where this thread's last run ended: no other
    // thread took ids in between. A short run seldom sees the others, so
    // runs shorten only after several long ones went by alone.
    if (first == cache->endId.load(std::memory_order_relaxed)) {
        cache->aloneIds = std::min(cache->aloneIds + run, kAloneIdsForSingleIds);
        if (cache->aloneIds == kAloneIdsForSingleIds) cache->idRun = 1;
    } else if (cache->endId.load(std::memory_order_relaxed) != 0) {
        cache->aloneIds = 0;
        cache->idRun = kMaxIdRun;
    }
    cache->endId.store(first + run, std::memory_order_relaxed);
    return first;
}

void GlobalMemory::countSize(int32_t delta) {
    ThreadSectionCache* cache = t_pSectionCache;
    if (cache)
        countPendingSize(cache, delta);
    else
        m_nFoldedSize.fetch_add(delta, std::memory_order_relaxed);
}

void GlobalMemory::countPendingSize(ThreadSectionCache* cache, int32_t delta) {
    int32_t pending = cache->pendingSize.load(std::memory_order_relaxed) + delta;
    if (pending > kFoldSizeLimit || pending < -kFoldSizeLimit) {
        m_nFoldedSize.fetch_add(pending, std::memory_order_relaxed);
        pending = 0;
    }
    cache->pendingSize.store(pending, std::memory_order_relaxed);
}

int32_t GlobalMemory::unusedAllocIds() const {
    CacheRegistry& registry = cacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    uint32_t unused = m_nRetiredUnusedIds.load(std::memory_order_relaxed);
    for (ThreadSectionCache* cache = registry.first; cache; cache = cache->next)
        unused += cache->endId.load(std::memory_order_relaxed) - cache->nextId.load(std::memory_order_relaxed);
    return static_cast<int32_t>(unused);
}

int32_t GlobalMemory::getAllocSize() const {
    CacheRegistry& registry = cacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    int64_t size = m_nFoldedSize.load(std::memory_order_relaxed);
    for (ThreadSectionCache* cache = registry.first; cache; cache = cache->next)
        size += cache->pendingSize.load(std::memory_order_relaxed);
    return static_cast<int32_t>(size);
}

// ---------------------------------------------------------------------------
// Per-thread object caches. An element of the object pools that a thread
// frees goes on its cache's list of that size, still marked in use in its
// block and carrying a mark that refuses a second free (see
// FixedMemory::markCachedFree), and the next request of that size on the
// thread takes it back. A list over
// kObjectListLimit gives half back to its pool; the whole cache goes back,
// with the calls it served, before anything reads a pool's figures or walks
// its blocks, and when its thread ends. A pool's lock may lead to the heap's
// monitor (a new block), and the monitor to the caches; so elements are
// taken off a cache under its lock and handed to their pools after it.

// Elements on their way back to the object pools: per size class a chain
// linked through the elements' first word, and the calls a cache served.
struct ObjectReturn {
    void* first[FixedMemoryPool::kClassCount] = {};
    int32_t allocs[FixedMemoryPool::kClassCount] = {};
    int32_t frees[FixedMemoryPool::kClassCount] = {};
};

namespace {

constexpr int kObjectListLimit = 16;

// One give-back at a time, so that figures read after one are whole.
std::mutex& objectReturnLock() {
    static std::mutex* s_lock = new std::mutex;
    return *s_lock;
}

// Moves all but keep elements of a list, and its calls, to out; the caller
// holds the cache's lock.
void takeObjectList(ThreadSectionCache* cache, int index, int keep, ObjectReturn& out) {
    void** link = &cache->objects[index];
    for (int i = 0; i < keep && *link; ++i) link = static_cast<void**>(*link);
    if (void* rest = *link) {
        *link = nullptr;
        void** tail = &rest;
        while (*tail) tail = static_cast<void**>(*tail);
        *tail = out.first[index];
        out.first[index] = rest;
    }
    cache->objectCount[index] = static_cast<uint8_t>(std::min<int>(cache->objectCount[index], keep));
    out.allocs[index] += cache->objectAllocs[index];
    out.frees[index] += cache->objectFrees[index];
    cache->objectAllocs[index] = 0;
    cache->objectFrees[index] = 0;
}

// The caller holds the cache.
void takeObjectCache(ThreadSectionCache* cache, ObjectReturn& out) {
    for (int index = 0; index < FixedMemoryPool::kClassCount; ++index)
        if (cache->objects[index] || cache->objectAllocs[index] || cache->objectFrees[index])
            takeObjectList(cache, index, 0, out);
}

}  // namespace

void GlobalMemory::giveBackObjects(const ObjectReturn& back) {
    for (int index = 0; index < FixedMemoryPool::kClassCount; ++index)
        if (back.first[index] || back.allocs[index] || back.frees[index])
            m_objects.getClassPool(index)->returnCached(back.first[index], back.allocs[index], back.frees[index]);
}

void* GlobalMemory::takeCachedObject(int index) {
    ThreadSectionCache* cache = threadSectionCache();
    if (!cache || s_bSectionCachesClosed.load(std::memory_order_relaxed)) return nullptr;
    bool entered = cache->enter();
    void* element = cache->objects[index];
    if (element) {
        cache->objects[index] = *static_cast<void**>(element);
        --cache->objectCount[index];
        ++cache->objectAllocs[index];
        m_objects.getClassPool(index)->markCachedInUse(element);
    }
    cache->leave(entered);
    return element;
}

bool GlobalMemory::cacheFreedObject(void* p, int index) {
    ThreadSectionCache* cache = threadSectionCache();
    if (!cache || s_bSectionCachesClosed.load(std::memory_order_relaxed)) return false;
    FixedMemory* pool = m_objects.getClassPool(index);
    switch (pool->markCachedFree(p)) {
    case FixedMemory::kNotCachable:
        return false;
    case FixedMemory::kFreedTwice:
        pool->reportSecondFree(p);
        return true;
    case FixedMemory::kCached:
        break;
    }
    bool entered = cache->enter();
    *static_cast<void**>(p) = cache->objects[index];
    cache->objects[index] = p;
    ++cache->objectFrees[index];
    bool full = ++cache->objectCount[index] > kObjectListLimit;
    cache->leave(entered);
    if (full) {
        std::lock_guard<std::mutex> guard(objectReturnLock());
        ObjectReturn back;
        cache->lock();
        takeObjectList(cache, index, kObjectListLimit / 2, back);
        cache->unlock();
        giveBackObjects(back);
    }
    return true;
}

void GlobalMemory::returnObjectCache(ThreadSectionCache* cache) {
    if (!m_objects.isInitialized()) return;
    std::lock_guard<std::mutex> guard(objectReturnLock());
    ObjectReturn back;
    cache->lock();
    takeObjectCache(cache, back);
    cache->unlock();
    giveBackObjects(back);
}

void GlobalMemory::returnObjectCaches() {
    GlobalMemory& heap = globalMemory();
    if (!heap.m_objects.isInitialized()) return;
    std::lock_guard<std::mutex> guard(objectReturnLock());
    ObjectReturn back;
    {
        CacheRegistry& registry = cacheRegistry();
        std::lock_guard<std::mutex> registryGuard(registry.lock);
        visitCaches(registry, [&back](ThreadSectionCache* cache) { takeObjectCache(cache, back); });
    }
    heap.giveBackObjects(back);
}

// The heap takes every cache back for good before it reports its leaks.
void GlobalMemory::closeSectionCaches() {
    returnObjectCaches();
    returnCachedSections();
    s_bSectionCachesClosed.store(true, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// GlobalMemory

GlobalMemory::GlobalMemory()
    : MemoryPool(0x20000000u, 512), m_pBlockPages(nullptr), m_global("Global", sizeof(FixedMemory), 64, true, true) {
    if (getBase()) {
        void* pages = mmap(nullptr, getSize() / kPageSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages != MAP_FAILED) m_pBlockPages = static_cast<uint8_t*>(pages);
        void* slots = mmap(nullptr, blockSlotsSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
        if (slots != MAP_FAILED) m_pBlockSlots = static_cast<BlockSlots*>(slots);
    }
    m_objects.init("Objects", false, true);
    m_objects.setElementHolder(&returnObjectCaches);
    m_strings.init("Strings", false, true);
    startSynchronizing();
}

GlobalMemory::~GlobalMemory() {
    closeSectionCaches();
    clearAll();
    if (m_pBlockPages) munmap(m_pBlockPages, getSize() / kPageSize);
    m_pBlockPages = nullptr;
    if (m_pBlockSlots) munmap(m_pBlockSlots, blockSlotsSize());
    m_pBlockSlots = nullptr;
}

size_t GlobalMemory::blockSlotsSize() const { return getSize() / kPageSize * sizeof(BlockSlots); }

// Counts, per area page, the pool blocks that overlap it. A pointer on a page
// without blocks can only be a heap section's data (or garbage), so its
// header may be read directly; on a page with blocks the 16 bytes before it
// may belong to a pool element that another thread is writing, and the
// section is found through the page map instead.
//
// Beside the counts, each page records up to kBlockSlots of the blocks on it
// by their data offset, so that a block is found, and a heap section told
// from a block's inside, without the heap's lock. A page that ever had more
// blocks at once is marked and always asks the heap.

void GlobalMemory::countBlockPages(const void* block, int delta) {
    if (!m_pBlockPages) return;
    const Section* section = reinterpret_cast<const Section*>(static_cast<const char*>(block) - kHeaderSize);
    uint32_t offset = static_cast<uint32_t>(reinterpret_cast<const char*>(section) - static_cast<char*>(getBase()));
    uint32_t last = (offset + getSectionSize(section) - 1) / kPageSize;
    for (uint32_t page = offset / kPageSize; page <= last; ++page) {
        if (delta > 0) enterBlockSlot(page, offset + kHeaderSize);
        __atomic_add_fetch(&m_pBlockPages[page], static_cast<uint8_t>(delta), __ATOMIC_RELAXED);
        if (delta < 0) removeBlockSlot(page, offset + kHeaderSize);
    }
}

void GlobalMemory::enterBlockSlot(uint32_t page, uint32_t dataOffset) {
    if (!m_pBlockSlots) return;
    BlockSlots& slots = m_pBlockSlots[page];
    for (uint32_t& slot : slots.offset) {
        uint32_t empty = 0;
        if (__atomic_compare_exchange_n(&slot, &empty, dataOffset, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED)) return;
    }
    __atomic_store_n(&slots.crowded, 1u, __ATOMIC_RELAXED);
}

void GlobalMemory::removeBlockSlot(uint32_t page, uint32_t dataOffset) {
    if (!m_pBlockSlots) return;
    for (uint32_t& slot : m_pBlockSlots[page].offset) {
        uint32_t expected = dataOffset;
        if (__atomic_compare_exchange_n(&slot, &expected, 0u, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) return;
    }
}

// The block whose section holds the address, through the page's slots:
// 1 found (in *block), 0 surely in no block, -1 when only the heap can say.
int GlobalMemory::lookUpBlockSlots(const char* address, MemoryBlock** block) const {
    const char* base = static_cast<const char*>(getBase());
    if (!m_pBlockSlots || !m_pBlockPages || address < base || address >= base + getSize()) return -1;
    uint32_t page = static_cast<uint32_t>(address - base) / kPageSize;
    const BlockSlots& slots = m_pBlockSlots[page];
    if (__atomic_load_n(&slots.crowded, __ATOMIC_RELAXED)) return -1;
    for (const uint32_t& slot : slots.offset) {
        uint32_t dataOffset = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        if (!dataOffset) continue;
        const char* start = base + dataOffset - kHeaderSize;
        uint32_t size = reinterpret_cast<const Section*>(start)->size();
        if (address >= start && address < start + size) {
            *block = reinterpret_cast<MemoryBlock*>(const_cast<char*>(base) + dataOffset);
            return 1;
        }
    }
    return 0;
}

bool GlobalMemory::mayBeInBlock(const void* p) const {
    const char* address = static_cast<const char*>(p);
    const char* base = static_cast<const char*>(getBase());
    if (address < base + kHeaderSize || address >= base + getSize()) return false;
    if (!m_pBlockPages) return true;
    uint32_t first = static_cast<uint32_t>(address - kHeaderSize - base) / kPageSize;
    uint32_t last = static_cast<uint32_t>(address - base) / kPageSize;
    return __atomic_load_n(&m_pBlockPages[first], __ATOMIC_RELAXED) != 0 ||
           __atomic_load_n(&m_pBlockPages[last], __ATOMIC_RELAXED) != 0;
}

// True when the 16 bytes before p may lie in a pool block, so that they must
// not be read as a section header without the heap's lock.
bool GlobalMemory::headerMayBeInBlock(const void* p) const {
    if (!mayBeInBlock(p)) return false;
    const char* address = static_cast<const char*>(p);
    MemoryBlock* block;
    return lookUpBlockSlots(address - kHeaderSize, &block) != 0 || lookUpBlockSlots(address - 1, &block) != 0;
}

void GlobalMemory::notePeak() {
    ThreadSectionCache* cache = t_pSectionCache;
    int64_t size = m_nFoldedSize.load(std::memory_order_relaxed) +
                   (cache ? cache->pendingSize.load(std::memory_order_relaxed) : 0);
    int32_t total = static_cast<int32_t>(size) + getBlockAllocSize();
    int32_t peak = m_nPeakSize.load(std::memory_order_relaxed);
    while (total > peak && !m_nPeakSize.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {
    }
}

inline void* GlobalMemory::allocCounted(size_t size, int32_t tag, const char* file, int line) {
    int32_t dataSize = 0;
    void* p = takeCachedSection(size, file != nullptr, tag, file, line, &dataSize);
    if (!p) p = allocSection(size, file != nullptr, tag, file, line, &dataSize, true);
    if (!p) return nullptr;
    addCount(kAllocCountIndex, 1);
    notePeak();
    return p;
}

void* GlobalMemory::alloc(size_t size) { return allocCounted(size, 0, nullptr, 0); }

void* GlobalMemory::alloc(size_t size, int32_t tag, const char* file, int line) {
    return allocCounted(size, tag, file, line);
}

int32_t GlobalMemory::getSize(const void* p) { return sizeOfData(p, mayBeInBlock(p)); }

void GlobalMemory::free(void* p) {
    if (!p) return;
    int32_t dataSize = 0;
    bool nearBlock = mayBeInBlock(p);
    int cached = nearBlock && headerMayBeInBlock(p) ? 0 : cacheFreedSection(p, &dataSize);
    if (cached < 0) return;  // freed twice at once: the other free counts
    if (cached > 0 || freeSection(p, &dataSize, nearBlock)) {
        countSize(-dataSize);
        addCount(kFreeCountIndex, 1);
        return;
    }
    freePoolElement(p);
}

// An element handed out by a pool goes back to the pool that owns its block;
// anything else (a second free, a foreign address) is left alone.
void GlobalMemory::freePoolElement(void* p) {
    MemoryBlock* block = findBlock(p);
    if (!block) return;
    FixedMemory* owner = block->getOwner();
    if (!owner || !owner->isElementOf(block, p) || !owner->free(p)) return;
    int32_t size = owner->getElementDataSize();
    int index = FixedMemoryPool::classIndex(static_cast<size_t>(size));
    if (index < 0 || index >= FixedMemoryPool::kClassCount) return;
    if (m_objects.getClassPool(index) == owner) {
        addCount(kObjectSizeIndex, -size);
        addCount(kObjectFreeCountIndex, 1);
    } else if (m_strings.getClassPool(index) == owner) {
        addCount(kStringSizeIndex, -size);
        addCount(kStringFreeCountIndex, 1);
    }
}

MemoryBlock* GlobalMemory::findBlock(const void* p) {
    MemoryBlock* block = nullptr;
    int found = lookUpBlockSlots(static_cast<const char*>(p), &block);
    if (found >= 0) return found ? block : nullptr;
    SyncLock lock(getMonitor());
    Section* section = findSection(p);
    if (!section) return nullptr;
    MemoryTrackData* record = getTrackData(section);
    if (!record || record->file != kBlockFile) return nullptr;
    return static_cast<MemoryBlock*>(getSectionData(section));
}

static size_t roundToWord(size_t size) { return pooledStringSize(size); }

void* GlobalMemory::allocObject(size_t size, const char* file, int line) {
    if (size >= kPooledObjectLimit) return allocCounted(size, 1, file, line);
    size_t rounded = roundToWord(size);
    void* p = size ? takeCachedObject(FixedMemoryPool::classIndex(rounded)) : nullptr;
    if (!p) p = m_objects.alloc(rounded, file, line);
    if (p) {
        addCount(kObjectSizeIndex, static_cast<int32_t>(rounded));
        addCount(kObjectCountIndex, 1);
    }
    return p;
}

void GlobalMemory::freeObject(void* p, size_t size) {
    if (!p) return;
    if (size >= kPooledObjectLimit) return free(p);
    size_t rounded = roundToWord(size);
    bool cached = size && cacheFreedObject(p, FixedMemoryPool::classIndex(rounded));
    if (!cached && !m_objects.free(p, rounded)) return free(p);  // not of that size: any heap block
    addCount(kObjectSizeIndex, -(static_cast<int32_t>(rounded)));
    addCount(kObjectFreeCountIndex, 1);
}

void* GlobalMemory::allocString(size_t size) {
    size_t rounded = roundToWord(size);
    int32_t counted = static_cast<int32_t>(rounded);
    void* p;
    if (rounded <= kPooledObjectLimit) {
        p = m_strings.alloc(rounded);
    } else {
        p = allocSection(rounded, true, 1, kStringFile, 0, &counted);
        if (p) notePeak();
    }
    if (p) {
        addCount(kStringCountIndex, 1);
        addCount(kStringSizeIndex, counted);
    }
    return p;
}

void GlobalMemory::freeString(void* p, size_t size) {
    if (!p) return;
    size_t rounded = roundToWord(size);
    int32_t counted = static_cast<int32_t>(rounded);
    if (rounded <= kPooledObjectLimit) {
        if (!m_strings.free(p, rounded)) return free(p);
    } else if (!freeSection(p, &counted, mayBeInBlock(p))) {
        return free(p);
    }
    addCount(kStringSizeIndex, -counted);
    addCount(kStringFreeCountIndex, 1);
}

void GlobalMemory::countKeptStrings(int32_t reused, int32_t kept, int32_t sizeChange) {
    addCount(kStringCountIndex, reused);
    addCount(kStringFreeCountIndex, kept);
    addCount(kStringSizeIndex, sizeChange);
}

// Only pooled sizes are ever kept.
void GlobalMemory::freeKeptString(void* p, size_t size) { m_strings.free(p, roundToWord(size)); }

void* GlobalMemory::allocBlock(size_t size) {
    int32_t dataSize = 0;
    void* p = allocAlignedSection(size, static_cast<uint32_t>(blockAlignment(size)), true, 1, kBlockFile, 0, &dataSize);
    if (!p) return nullptr;
    countBlockPages(p, 1);
    m_nBlockCount.fetch_add(1, std::memory_order_relaxed);
    m_nBlockSize.fetch_add(dataSize, std::memory_order_relaxed);
    notePeak();
    return p;
}

void GlobalMemory::freeBlock(void* p) {
    int32_t dataSize = 0;
    if (!p || findBlock(p) != p) return;
    countBlockPages(p, -1);
    if (!freeSection(p, &dataSize, true)) return;
    m_nBlockSize.fetch_sub(dataSize, std::memory_order_relaxed);
    m_nBlockFreeCount.fetch_add(1, std::memory_order_relaxed);
}

FixedMemory* GlobalMemory::allocFixedMemory() { return static_cast<FixedMemory*>(m_global.alloc()); }

void GlobalMemory::freeFixedMemory(FixedMemory* pool) {
    if (pool) m_global.free(pool);
}

void GlobalMemory::startSynchronizing() {
    MemoryPool::startSynchronizing();
    m_global.startSynchronizing();
    m_objects.startSynchronizing();
    m_strings.startSynchronizing();
}

void GlobalMemory::stopSynchronizing() {
    MemoryPool::stopSynchronizing();
    m_global.stopSynchronizing();
    m_objects.stopSynchronizing();
    m_strings.stopSynchronizing();
}

// Process exit: the pools report what is still alive and give their blocks
// back; the heap's own destructor then dumps and releases the address space.
void GlobalMemory::clearAll() {
    stopSynchronizing();
    m_strings.memoryDump(2);
    m_objects.memoryDump(0);
    m_strings.clearAll();
    m_objects.clearAll();
    m_global.removeAll();
}

// ---------------------------------------------------------------------------
// Address-space query over /proc/self/maps

namespace {

struct Mapping {
    uintptr_t start;
    uintptr_t end;
    char perms[5];
    unsigned long long offset;
    bool hasFile;
    bool isImage;
};

uint32_t protectionOf(const char* perms) {
    bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (x) return w ? PAGE_EXECUTE_READWRITE : (r ? PAGE_EXECUTE_READ : PAGE_EXECUTE);
    if (w) return PAGE_READWRITE;
    return r ? PAGE_READONLY : PAGE_NOACCESS;
}

// Mapped files that are program images: the executable and shared objects.
bool isImagePath(const char* path) {
    if (std::strstr(path, ".so")) return true;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = '\0';
    return std::strcmp(path, exe) == 0;
}

bool parseMapping(const char* line, Mapping* mapping) {
    unsigned long long start, end, offset;
    char perms[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%llx-%llx %4s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4) return false;
    mapping->start = static_cast<uintptr_t>(start);
    mapping->end = static_cast<uintptr_t>(end);
    std::memcpy(mapping->perms, perms, sizeof perms);
    mapping->offset = offset;
    const char* path = pathAt > 0 ? line + pathAt : "";
    mapping->hasFile = *path == '/';
    mapping->isImage = false;
    if (mapping->hasFile) {
        char file[4096];
        std::snprintf(file, sizeof file, "%s", path);
        file[std::strcspn(file, "\n")] = '\0';
        mapping->isImage = isImagePath(file);
    }
    return true;
}

// The highest address of the user address space on x86_64.
constexpr uintptr_t kAddressSpaceEnd = uintptr_t(1) << 47;

}  // namespace

bool GlobalMemory::getMemoryInfo(const void* address, MemoryInfo* info) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (!info || a >= kAddressSpaceEnd) return false;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4352];
    uintptr_t freeStart = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, maps)) {
        Mapping mapping;
        if (!parseMapping(line, &mapping)) continue;
        if (a < mapping.start) {
            // In the gap before this mapping.
            *info = MemoryInfo{reinterpret_cast<void*>(freeStart), nullptr, 0, mapping.start - freeStart, MEM_FREE,
                               PAGE_NOACCESS, 0};
            found = true;
            break;
        }
        if (a < mapping.end) {
            uint32_t protect = protectionOf(mapping.perms);
            uint32_t type = mapping.isImage ? MEM_IMAGE : (mapping.hasFile ? MEM_MAPPED : MEM_PRIVATE);
            *info = MemoryInfo{reinterpret_cast<void*>(mapping.start), reinterpret_cast<void*>(mapping.start), protect,
                               mapping.end - mapping.start, protect == PAGE_NOACCESS ? MEM_RESERVE : MEM_COMMIT,
                               protect, type};
            found = true;
            break;
        }
        freeStart = mapping.end;
    }
    std::fclose(maps);
    if (!found && freeStart < kAddressSpaceEnd) {
        *info = MemoryInfo{reinterpret_cast<void*>(freeStart), nullptr, 0, kAddressSpaceEnd - freeStart, MEM_FREE,
                           PAGE_NOACCESS, 0};
        found = true;
    }
    return found;
}

// ---------------------------------------------------------------------------
// The process heap is built before every other static object of the library
// and goes last.

__attribute__((init_priority(101))) static GlobalMemory s_globalMemory;

GlobalMemory& globalMemory() { return s_globalMemory; }

// The commonest calls of all reach the heap without a call through the
// library's symbol table.
void* globalAlloc(size_t size, const char* file, int line) {
    return file ? s_globalMemory.alloc(size, 1, file, line) : s_globalMemory.alloc(size);
}

void globalFree(void* p) { s_globalMemory.free(p); }
