// One step of the graph model's spring layout over random graphs of 1000
// nodes / 2000 edges and 2000 nodes / 4000 edges, beside Graphviz's fdp (a
// force-directed layout too) on the same graphs: fdp's time per iteration
// is the difference between runs of 11 and 1 iterations, over 10, so its
// start-up and parsing drop out. Aims: 10 ms and 40 ms per step on a
// 2-core machine. Then the layout as the user waits for it, both as whole
// processes: fdp's run of 11 iterations, and this program started again to
// make the same graph's model and run 11 steps of its layout.
// Run by hand: build/bench/GraphLayoutBench
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "BenchRatio.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "viewers/GraphModel.h"
#include "viewers/GraphViewer.h"

namespace {

constexpr int kSteps = 50;
constexpr int kFdpIterations = 10;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Graph {
    int nodes;
    std::vector<std::pair<int, int>> edges;
};

Graph randomGraph(int nodes, int edges) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    Graph graph{nodes, {}};
    for (int i = 0; i < edges; ++i) graph.edges.emplace_back(pick(random), pick(random));
    return graph;
}

std::string nodeName(int index) { return "n" + std::to_string(index); }

SmartObject<GraphModel> makeModel(const Graph& graph) {
    SmartObject<GraphModel> model = makeObject<GraphModel>();
    for (int i = 0; i < graph.nodes; ++i) model->getNode(String(nodeName(i).c_str()));
    for (auto [from, to] : graph.edges) model->addEdge(String(nodeName(from).c_str()), String(nodeName(to).c_str()));
    model->prepareLayout();
    return model;
}

double modelStepMs(const Graph& graph) {
    SmartObject<GraphModel> model = makeModel(graph);
    SmartObject<Dimension> size = model->getLayoutSize();
    model->layoutStep(size.get());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) model->layoutStep(size.get());
    return secondsSince(start) * 1000 / kSteps;
}

// The whole process's work: the model of a random graph, laid out in steps.
int layoutPiece(int nodes, int edges, int steps) {
    SmartObject<GraphModel> model = makeModel(randomGraph(nodes, edges));
    SmartObject<Dimension> size = model->getLayoutSize();
    for (int i = 0; i < steps; ++i) model->layoutStep(size.get());
    return model->getNodeCount() >= nodes ? 0 : 1;  // a hub may join the isolated nodes
}

struct Fdp {
    double iterationMs = -1;  // negative without fdp
    double processMs = -1;    // the whole run of 11 iterations
};

// fdp's milliseconds per iteration and its whole run of 11.
Fdp runFdp(const Graph& graph, const TempDir& dir) {
    std::string file = dir / ("graph" + std::to_string(graph.nodes) + ".dot");
    {
        std::ofstream out(file);
        out << "digraph g {\n";
        for (int i = 0; i < graph.nodes; ++i) out << nodeName(i) << ";\n";
        for (auto [from, to] : graph.edges) out << nodeName(from) << " -> " << nodeName(to) << ";\n";
        out << "}\n";
    }
    auto run = [&](int iterations) {
        auto start = std::chrono::steady_clock::now();
        ProgramResult result = runProgram({"fdp", "-Gmaxiter=" + std::to_string(iterations), "-Gstart=1", "-Tplain",
                                           "-o", "/dev/null", file});
        return result.ok() ? secondsSince(start) : -1.0;
    };
    double one = run(1), many = run(kFdpIterations + 1);
    Fdp fdp;
    if (one < 0 || many < 0) return fdp;
    fdp.iterationMs = (many - one) * 1000 / kFdpIterations;
    fdp.processMs = many * 1000;
    return fdp;
}

}  // namespace

int main(int argc, char** argv) {
    registerGraphClasses();
    // As a whole process: "layout", the nodes, the edges and the steps.
    if (bench::isOwnProcessRun(argc, argv))
        return argc > 5 ? layoutPiece(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])) : 2;
    TempDir dir;
    struct Size {
        int nodes, edges;
        double aimMs;
    } sizes[] = {{1000, 2000, 10}, {2000, 4000, 40}};
    for (const Size& size : sizes) {
        Graph graph = randomGraph(size.nodes, size.edges);
        double ours = modelStepMs(graph);
        Fdp fdp = runFdp(graph, dir);
        std::printf("%d nodes, %d edges: layoutStep %.2f ms (aim %.0f ms)", size.nodes, size.edges, ours, size.aimMs);
        if (fdp.iterationMs <= 0) {
            std::printf(", fdp not available\n");
            continue;
        }
        std::printf(", fdp iteration %.2f ms, ratio (peer time / ours) %.2f\n", fdp.iterationMs,
                    fdp.iterationMs / ours);
        const std::string steps = std::to_string(kFdpIterations + 1);
        double ourProcess = bench::ownProcessMillis(
            "layout", {std::to_string(size.nodes), std::to_string(size.edges), steps});
        const std::string what = std::to_string(size.nodes) + " nodes, " + steps + " steps";
        bench::reportWholeProcesses(what.c_str(), {ourProcess}, {fdp.processMs}, "fdp");
    }
    return 0;
}
