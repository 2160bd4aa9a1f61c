// Archive throughput: a graph of 100000 objects written to and read back
// from memory. Each node holds a repeated name, a unique label, numbers and
// two links to earlier nodes, so most references are back-references.
// Beside the archive runs a hand-written reader and writer of the same bytes
// over plain structs, std::string and hash maps: the peer the ratios are
// taken against.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"

namespace {

constexpr int kNodes = 100000;

// glibc hands out large blocks as fresh mappings and gives the heap's top
// back after a large free, each on its own sliding threshold; the vectors
// of either side grow past them, and whether a round then faults in
// thousands of fresh pages depended on what ran before (the plain reader
// swung between 6 and 60 ms). Fixed thresholds keep both sides' memory
// mapped between rounds, so neither is timed on page faults.
const bool s_mallocSettled = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

class BenchNode : public ObjectRefCount {
    LARK_DECLARE_CLASS(BenchNode)
public:
    void serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << m_strKind << m_strLabel << m_nValue << m_dWeight;
            ar << m_pFirst << m_pSecond;
        } else {
            ar >> m_strKind >> m_strLabel >> m_nValue >> m_dWeight;
            // The graph owns every node; links are weak, as the list holds them.
            Object* first = ar.readObject();
            Object* second = ar.readObject();
            m_pFirst = first;
            m_pSecond = second;
            if (first) first->Release();
            if (second) second->Release();
        }
    }
    String m_strKind;
    String m_strLabel;
    int m_nValue = 0;
    double m_dWeight = 0;
    Object* m_pFirst = nullptr;
    Object* m_pSecond = nullptr;
};

// The root: the count, then every node.
class BenchGraph : public ObjectRefCount {
    LARK_DECLARE_CLASS(BenchGraph)
public:
    ~BenchGraph() override {
        for (Object* node : m_nodes) node->Release();
    }
    void serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.writeCount(static_cast<uint32_t>(m_nodes.size()));
            for (Object* node : m_nodes) ar << node;
            return;
        }
        uint32_t count = ar.readCount();
        for (uint32_t i = 0; i < count; ++i) m_nodes.push_back(ar.readObject());
    }
    std::vector<Object*> m_nodes;
};

}  // namespace

LARK_IMPLEMENT_CLASS(BenchNode, ObjectRefCount)
LARK_IMPLEMENT_CLASS(BenchGraph, ObjectRefCount)

namespace {

class MemoryMedium final : public IMedium {
public:
    explicit MemoryMedium(std::vector<uint8_t>* bytes) : m_pBytes(bytes) {}
    void close() override { delete this; }
    uint32_t read(void* buffer, uint32_t n) override {
        size_t left = m_pBytes->size() - m_nPos;
        uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
        std::memcpy(buffer, m_pBytes->data() + m_nPos, count);
        m_nPos += count;
        return count;
    }
    void write(const void* buffer, uint32_t n) override {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        m_pBytes->insert(m_pBytes->end(), p, p + n);
    }
    void flush() override {}

private:
    std::vector<uint8_t>* m_pBytes;
    size_t m_nPos = 0;
};

const char* const kKinds[] = {"class", "method", "field", "attribute", "constant", "interface", "package", "resource"};

BenchGraph* makeGraph() {
    BenchNode::registerClass();
    BenchNode::s_class.setElementsPerBlock(1024);
    BenchGraph::registerClass();
    BenchGraph* graph = new BenchGraph;
    char label[32];
    for (int i = 0; i < kNodes; ++i) {
        BenchNode* node = new BenchNode;
        node->m_strKind = kKinds[i & 7];
        std::snprintf(label, sizeof label, "node%d", i);
        node->m_strLabel = label;
        node->m_nValue = i * 37 - 5000;
        node->m_dWeight = i / 7.0;
        node->m_pFirst = i ? graph->m_nodes[i - 1] : nullptr;
        node->m_pSecond = i ? graph->m_nodes[i / 2] : nullptr;
        graph->m_nodes.push_back(node);
    }
    return graph;
}

// The timed bodies stay out of line so that a profiler can single them out
// (callgrind --toggle-collect).
[[gnu::noinline]] void writeGraph(BenchGraph* graph, std::vector<uint8_t>* bytes) {
    bytes->clear();
    Archive ar(new MemoryMedium(bytes), String("bench"), 0);
    ar.setStoreParams(2053, 4096);
    ar << static_cast<Object*>(graph);
}

void BM_ArchiveWrite(benchmark::State& state) {
    SmartObject<BenchGraph> graph = SmartObject<BenchGraph>::adopt(makeGraph());
    std::vector<uint8_t> bytes;
    // One untimed round first: each side is timed once its memory has been
    // touched and the allocator has settled, not on fresh pages.
    writeGraph(graph.get(), &bytes);
    for (auto _ : state) writeGraph(graph.get(), &bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond);

// The archive goes before the caller frees the graph.
[[gnu::noinline]] Object* readGraph(std::vector<uint8_t>& bytes) {
    Archive ar(new MemoryMedium(&bytes), String("bench"), Archive::kLoading);
    ar.setLoadParams(4096);
    return ar.readObject(&BenchGraph::s_class);
}

void BM_ArchiveRead(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    {
        SmartObject<BenchGraph> graph = SmartObject<BenchGraph>::adopt(makeGraph());
        writeGraph(graph.get(), &bytes);
    }
    readGraph(bytes)->Release();
    for (auto _ : state) {
        Object* graph = readGraph(bytes);
        benchmark::DoNotOptimize(graph);
        // Freeing the graph is the pools' cost, not the archive's: the
        // archive goes first, so its tables drop references, not nodes.
        state.PauseTiming();
        graph->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The hand-written peer: the same graph as plain structs, read from and
// written to the archive's bytes directly.

struct PlainNode {
    std::string kind;
    std::string label;
    int value = 0;
    double weight = 0;
    PlainNode* first = nullptr;
    PlainNode* second = nullptr;
};

struct PlainGraph {
    std::vector<std::unique_ptr<PlainNode>> nodes;
};

class PlainReader {
public:
    explicit PlainReader(const std::vector<uint8_t>& bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    [[gnu::noinline]] PlainGraph read() {
        PlainGraph graph;
        m_graph = &graph;
        m_slots.push_back(nullptr);
        if (word() != 0xFFFF) throw std::runtime_error("no graph class");
        expectNewClass();
        m_slots.push_back(nullptr);  // the class
        m_slots.push_back(nullptr);  // the graph
        uint32_t count = compactCount();
        graph.nodes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) object();
        return graph;
    }

private:
    void need(size_t n) {
        if (static_cast<size_t>(m_end - m_p) < n) throw std::runtime_error("short");
    }
    uint8_t byte() {
        need(1);
        return *m_p++;
    }
    uint16_t word() {
        need(2);
        uint16_t v = static_cast<uint16_t>(m_p[0] | m_p[1] << 8);
        m_p += 2;
        return v;
    }
    uint32_t dword() {
        need(4);
        uint32_t v;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    double number() {
        need(8);
        double v;
        std::memcpy(&v, m_p, 8);
        m_p += 8;
        return v;
    }
    uint32_t compactCount() {
        uint8_t b = byte();
        return b < 0xFE ? b : b == 0xFE ? word() : dword();
    }
    int compactInt() {
        uint8_t b = byte();
        return b < 0xFE ? b - 127 : b == 0xFE ? word() : static_cast<int>(dword());
    }
    std::string text() {
        uint8_t b = byte();
        uint32_t length = b;
        if (b == 0xFE) return m_strings.at(compactCount() - 1);
        if (b == 0xFF) {
            uint16_t w = word();
            if (w == 0xFFFE) throw std::runtime_error("wide");
            length = w == 0xFFFF ? dword() : w;
        }
        if (length == 0) return std::string();
        need(length);
        std::string s(reinterpret_cast<const char*>(m_p), length);
        m_p += length;
        m_strings.push_back(s);
        return s;
    }
    void expectNewClass() {
        word();  // schema
        uint32_t length = compactCount();
        need(length);
        m_p += length;
    }
    // A reference, a null or a new node.
    PlainNode* object() {
        uint16_t w = word();
        uint32_t tag = w == 0x7FFF ? dword() : (static_cast<uint32_t>(w & 0x8000) << 16) | (w & 0x7FFF);
        if (!(tag & 0x80000000u)) return m_slots.at(tag);
        if (w == 0xFFFF) {
            expectNewClass();
            m_slots.push_back(nullptr);
        }
        m_graph->nodes.push_back(std::make_unique<PlainNode>());
        PlainNode* node = m_graph->nodes.back().get();
        m_slots.push_back(node);
        node->kind = text();
        node->label = text();
        node->value = compactInt();
        node->weight = number();
        node->first = object();
        node->second = object();
        return node;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    PlainGraph* m_graph = nullptr;
    std::vector<PlainNode*> m_slots;
    std::vector<std::string> m_strings;
};

class PlainWriter {
public:
    explicit PlainWriter(std::vector<uint8_t>* out) : m_out(out) {}

    [[gnu::noinline]] void write(const PlainGraph& graph) {
        m_out->clear();
        m_objects.clear();
        m_strings.clear();
        m_objects.reserve(2 * graph.nodes.size());
        m_strings.reserve(2 * graph.nodes.size());
        m_next = 1;
        word(0xFFFF);
        newClass(BenchGraph::s_class.getSchema(), "BenchGraph");
        m_next += 2;  // the class and the graph
        compactCount(static_cast<uint32_t>(graph.nodes.size()));
        for (const auto& node : graph.nodes) object(node.get());
    }

private:
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out->insert(m_out->end(), b, b + n);
    }
    void byte(uint8_t v) { m_out->push_back(v); }
    void word(uint16_t v) { bytes(&v, 2); }
    void dword(uint32_t v) { bytes(&v, 4); }
    void compactCount(uint32_t v) {
        if (v < 0xFE) {
            byte(static_cast<uint8_t>(v));
        } else if (v <= 0xFDFF) {
            byte(0xFE);
            word(static_cast<uint16_t>(v));
        } else {
            byte(0xFF);
            dword(v);
        }
    }
    void compactInt(int v) {
        if (v >= -127 && v <= 126) {
            byte(static_cast<uint8_t>(v + 127));
        } else if (v >= 127 && v <= 0xFDFF) {
            byte(0xFE);
            word(static_cast<uint16_t>(v));
        } else {
            byte(0xFF);
            dword(static_cast<uint32_t>(v));
        }
    }
    void newClass(uint32_t schema, const char* name) {
        word(static_cast<uint16_t>(schema));
        compactCount(static_cast<uint32_t>(std::strlen(name)));
        bytes(name, std::strlen(name));
    }
    void reference(uint32_t index, bool isClass) {
        if (index < 0x7FFF) {
            word(static_cast<uint16_t>((isClass ? 0x8000 : 0) | index));
        } else {
            word(0x7FFF);
            dword((isClass ? 0x80000000u : 0) | index);
        }
    }
    void text(const std::string& s) {
        if (s.empty()) {
            byte(0);
            return;
        }
        auto [it, added] = m_strings.try_emplace(s, static_cast<uint32_t>(m_strings.size()) + 1);
        if (!added) {
            byte(0xFE);
            compactCount(it->second);
            return;
        }
        uint32_t length = static_cast<uint32_t>(s.size());
        if (length < 0xFE) {
            byte(static_cast<uint8_t>(length));
        } else {
            byte(0xFF);
            if (length < 0xFFFE) {
                word(static_cast<uint16_t>(length));
            } else {
                word(0xFFFF);
                dword(length);
            }
        }
        bytes(s.data(), length);
    }
    void object(const PlainNode* node) {
        if (!node) {
            word(0);
            return;
        }
        if (auto it = m_objects.find(node); it != m_objects.end()) {
            reference(it->second, false);
            return;
        }
        if (m_nodeClass) {
            reference(m_nodeClass, true);
        } else {
            word(0xFFFF);
            newClass(BenchNode::s_class.getSchema(), "BenchNode");
            m_nodeClass = m_next++;
        }
        m_objects.emplace(node, m_next++);
        text(node->kind);
        text(node->label);
        compactInt(node->value);
        bytes(&node->weight, 8);
        object(node->first);
        object(node->second);
    }

    std::vector<uint8_t>* m_out;
    std::unordered_map<const PlainNode*, uint32_t> m_objects;
    std::unordered_map<std::string, uint32_t> m_strings;
    uint32_t m_next = 1;
    uint32_t m_nodeClass = 0;
};

// The archive's bytes of the bench graph, made once.
const std::vector<uint8_t>& archiveBytes() {
    static const std::vector<uint8_t>* s_bytes = [] {
        auto* bytes = new std::vector<uint8_t>;
        SmartObject<BenchGraph> graph = SmartObject<BenchGraph>::adopt(makeGraph());
        writeGraph(graph.get(), bytes);
        return bytes;
    }();
    return *s_bytes;
}

void BM_PlainWrite(benchmark::State& state) {
    PlainGraph graph = PlainReader(archiveBytes()).read();
    std::vector<uint8_t> bytes;
    PlainWriter(&bytes).write(graph);
    for (auto _ : state) {
        PlainWriter writer(&bytes);
        writer.write(graph);
    }
    if (bytes != archiveBytes()) state.SkipWithError("the plain writer's bytes differ from the archive's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = archiveBytes();
    PlainReader(bytes).read();
    for (auto _ : state) {
        PlainGraph graph = PlainReader(bytes).read();
        benchmark::DoNotOptimize(graph.nodes.data());
        state.PauseTiming();
        graph.nodes.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

// Each archive run beside the plain one: the plain time over ours.
int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv, {{"BM_ArchiveWrite", "BM_PlainWrite"}, {"BM_ArchiveRead", "BM_PlainRead"}});
}
