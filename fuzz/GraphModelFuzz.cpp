// libFuzzer target: the graph model from outside bytes. With a first byte
// of 0 the rest is an archive that must hold a GraphModel: a stored graph
// with nodes or edges is refused (a Throwable), an empty one is laid out and
// written back. Any other first byte makes the rest a graph: node and edge
// pairs, positions, pins and an area, then preparing, layout steps and
// nearest-node look-ups. A crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "io/MemoryFile.h"
#include "viewers/GraphModel.h"

namespace {

bool registerOnce() {
    GraphModel::registerDataObject();
    return true;
}

// Bytes taken one at a time; zero when they run out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    bool empty() const { return m_nPos >= m_nSize; }
    uint8_t byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    int word() { return byte() | (byte() << 8); }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

String nodeName(int index) { return String::valueOf(index); }

void layOut(GraphModel* model, Input& in) {
    SmartObject<Dimension> area = makeObject<Dimension>(1 + in.word() % 4000, 1 + in.word() % 4000);
    for (int step = 0; step < 4; ++step) model->layoutStep(area.get());
    model->findNearest(in.word() - 1000, in.word() - 1000);
    OutputStreamPtr out = newByteArrayStream();
    Archive ar(out.get(), String("fuzz"), 0);
    ar.writeObject(model);
}

void buildGraph(Input& in) {
    SmartObject<GraphModel> model = makeObject<GraphModel>();
    int nodes = 1 + in.byte() % 250;
    int edges = in.word() % 500;
    for (int i = 0; i < nodes; ++i) {
        GraphNode* node = model->getNode(nodeName(i));
        node->fixed = (in.byte() & 1) != 0;
    }
    for (int i = 0; i < edges && !in.empty(); ++i)
        model->addEdge(nodeName(in.byte() % (nodes + 2)), nodeName(in.byte() % (nodes + 2)), in.word() - 100);
    if (in.byte() & 1) {
        model->prepareLayout();
    } else {
        model->computeDegrees();
        for (int i = 0; i < model->getNodeCount(); ++i) {
            model->nodeAt(i)->x = in.word() - 2000;
            model->nodeAt(i)->y = in.word() - 2000;
        }
    }
    layOut(model.get(), in);
}

void loadGraph(const uint8_t* data, size_t size) {
    Object* loaded = nullptr;
    try {
        Archive ar(new BufferMedium(data, size), String("fuzz"), Archive::kLoading);
        loaded = ar.readObject(&GraphModel::s_class);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!loaded) return;
    GraphModel* model = static_cast<GraphModel*>(loaded);
    if (model->getNodeCount() != 0 || model->getEdgeCount() != 0) __builtin_trap();
    model->addEdge(String("a"), String("b"));
    model->prepareLayout();
    Input none(nullptr, 0);
    layOut(model, none);
    loaded->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    if (size == 0) return 0;
    if (data[0] == 0) {
        loadGraph(data + 1, size - 1);
        return 0;
    }
    Input in(data + 1, size - 1);
    try {
        buildGraph(in);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
