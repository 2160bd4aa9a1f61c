// Archive throughput: a graph of 100000 objects written to and read back
// from memory. Each node holds a repeated name, a unique label, numbers and
// two links to earlier nodes, so most references are back-references.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "archive/Archive.h"

namespace {

constexpr int kNodes = 100000;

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

void writeGraph(BenchGraph* graph, std::vector<uint8_t>* bytes) {
    bytes->clear();
    Archive ar(new MemoryMedium(bytes), String("bench"), 0);
    ar.setStoreParams(2053, 4096);
    ar << static_cast<Object*>(graph);
}

void BM_ArchiveWrite(benchmark::State& state) {
    SmartObject<BenchGraph> graph = SmartObject<BenchGraph>::adopt(makeGraph());
    std::vector<uint8_t> bytes;
    for (auto _ : state) writeGraph(graph.get(), &bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_ArchiveRead(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    {
        SmartObject<BenchGraph> graph = SmartObject<BenchGraph>::adopt(makeGraph());
        writeGraph(graph.get(), &bytes);
    }
    for (auto _ : state) {
        Archive ar(new MemoryMedium(&bytes), String("bench"), Archive::kLoading);
        ar.setLoadParams(4096);
        Object* graph = ar.readObject(&BenchGraph::s_class);
        benchmark::DoNotOptimize(graph);
        // Freeing the graph is the pools' cost, not the archive's.
        state.PauseTiming();
        graph->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

}  // namespace
