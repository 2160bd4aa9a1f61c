// The HTTP client against curl -s -o /dev/null, both fetching from one
// loopback nginx in the same run: a 256 MiB static file, a 64 MiB chunked
// answer, and 10,000 small GETs over one kept connection. The keep-alive
// run also counts the connections nginx saw from our client, which must be
// one. Ours runs again as whole processes (this program started again for
// each fetch), as curl does.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "LocalServers.h"
#include "net/HTTPClient.h"

namespace {

constexpr size_t kStaticSize = size_t(256) << 20;
constexpr size_t kChunkedSize = size_t(64) << 20;
constexpr int kSmallGets = 10000;

NginxServer* s_nginx = nullptr;

SmartObject<HTTPClientImpl> newClient(const std::string& base) {
    IHTTPClient* made = nullptr;
    HTTPClientImpl::create(&made, String(base.c_str()), String());
    SmartObject<HTTPClientImpl> client = static_cast<HTTPClientImpl*>(made);
    made->Release();
    return client;
}

int64_t fetch(HTTPClientImpl* client, const char* target, std::string* text = nullptr) {
    IHTTPClientRequest* answer = client->get(String(target), nullptr);
    IHTTPInputStream* body = nullptr;
    answer->getInputStream(&body);
    int64_t total = 0;
    static unsigned char buffer[64 * 1024];
    for (int n; (n = body->read(buffer, sizeof buffer)) > 0;) {
        total += n;
        if (text) text->append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    body->Release();
    answer->Release();
    return total;
}

// nginx's serial number of the connection a request came on.
std::string connectionOf(HTTPClientImpl* client) {
    std::string echo;
    fetch(client, "/echo", &echo);
    size_t at = echo.find("connection=[");
    return at == std::string::npos ? "?" : echo.substr(at + 12, echo.find(']', at) - at - 12);
}

void ours(benchmark::State& state, const char* target, size_t size) {
    SmartObject<HTTPClientImpl> client = newClient(s_nginx->url());
    for (auto _ : state)
        if (fetch(client.get(), target) != static_cast<int64_t>(size)) state.SkipWithError("short body");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void curl(benchmark::State& state, const char* target, size_t size) {
    std::string url = s_nginx->url() + target;
    for (auto _ : state)
        if (runProgram({"curl", "-s", "-o", "/dev/null", url}).status != 0) state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void oursSmallGets(benchmark::State& state) {
    SmartObject<HTTPClientImpl> client = newClient(s_nginx->url());
    std::string before = connectionOf(client.get());
    for (auto _ : state)
        for (int i = 0; i < kSmallGets; i++) fetch(client.get(), "/hello.txt");
    state.counters["connections"] = connectionOf(client.get()) == before ? 1 : 2;
    state.SetItemsProcessed(state.iterations() * kSmallGets);
}

void curlSmallGets(benchmark::State& state) {
    // One curl for all requests, as one client keeping its connection.
    std::string config = s_nginx->root() + "/../curl-small-gets.conf";
    {
        std::ofstream out(config);
        for (int i = 0; i < kSmallGets; i++) out << "url = \"" << s_nginx->url() << "/hello.txt\"\n-o /dev/null\n";
    }
    for (auto _ : state)
        if (runProgram({"curl", "-s", "-K", config}).status != 0) state.SkipWithError("curl failed");
    state.SetItemsProcessed(state.iterations() * kSmallGets);
}

// Ours as a whole process: this program started again to make the same
// fetches ("get" with a target and the body's size, or "gets").
void oursProcess(benchmark::State& state, const char* piece, const char* target, size_t size) {
    for (auto _ : state)
        if (bench::ownProcessMillis(piece, {s_nginx->url(), target, std::to_string(size)}) < 0)
            state.SkipWithError("our process failed");
}

int runPiece(const std::string& piece, const std::string& base, const char* target, int64_t size) {
    initSocketLayer();
    SmartObject<HTTPClientImpl> client = newClient(base);
    if (piece == "get") return fetch(client.get(), target) == size ? 0 : 1;
    if (piece != "gets") return 2;
    for (int i = 0; i < kSmallGets; i++) fetch(client.get(), "/hello.txt");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::isOwnProcessRun(argc, argv))
        return argc > 5 ? runPiece(argv[2], argv[3], argv[4], std::atoll(argv[5])) : 2;
    initSocketLayer();
    s_nginx = new NginxServer();
    if (!s_nginx->ready()) {
        std::fprintf(stderr, "nginx did not start; see %s\n", s_nginx->errorLog().c_str());
        return 1;
    }
    s_nginx->addFile("static.bin", localservers::patternBytes(kStaticSize));
    s_nginx->addFile("chunked.bin", localservers::patternBytes(kChunkedSize));
    auto seconds = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("BM_Ours/static256MiB", ours, "/static.bin", kStaticSize)->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Peer/static256MiB", curl, "/static.bin", kStaticSize)->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Ours/chunked64MiB", ours, "/chunked/chunked.bin", kChunkedSize)
        ->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Peer/chunked64MiB", curl, "/chunked/chunked.bin", kChunkedSize)
        ->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Ours/keepalive10000", oursSmallGets)->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Peer/keepalive10000", curlSmallGets)->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_OursProcess/static256MiB", oursProcess, "get", "/static.bin", kStaticSize)
        ->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_OursProcess/chunked64MiB", oursProcess, "get", "/chunked/chunked.bin",
                                 kChunkedSize)->Unit(seconds)->UseRealTime();
    benchmark::RegisterBenchmark("BM_OursProcess/keepalive10000", oursProcess, "gets", "/hello.txt", 0)
        ->Unit(seconds)->UseRealTime();
    int result = bench::runWithRatios(argc, argv, {{"BM_Ours", "BM_Peer"}, {"BM_OursProcess", "BM_Peer"}});
    delete s_nginx;
    releaseSocketLayer();
    return result;
}
