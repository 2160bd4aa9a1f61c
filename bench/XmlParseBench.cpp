// The markup parser (tokenize with TokenizeHTML, then ParserXml) side by
// side with libxml2's xmlReadMemory, in the same run, on a generated 50 MB
// XML file, on the XML files Debian packages install (shared-mime-info,
// glib schemas, fontconfig, dbus, polkit, xml-core catalogs) and on one
// element with 125,000 to 1,000,000 children. The sibling files are also
// read by whole processes: this program started again on the file, and
// `xmllint --noout --huge`. Ratios are the peer's time over ours.
//   build/bench/XmlParseBench [megabytes]
//   build/bench/XmlParseBench siblings <count> [rounds]
#include <libxml/parser.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "TokenRoundTrip.h"
#include "lang/Throwable.h"
#include "memory/GlobalMemory.h"
#include "text/ParserXml.h"
#include "text/TextParser.h"
#include "text/TokenizeHTML.h"

namespace {

using bench::Clock;
using bench::millisSince;

// Records of a catalogue: attributes, nested elements, text and entities.
std::string generatedXml(size_t megabytes) {
    std::string text = "<?xml version=\"1.0\"?>\n<catalog>\n";
    text.reserve(megabytes << 20);
    for (int i = 0; text.size() < (megabytes << 20); ++i) {
        text += "  <item id=\"i" + std::to_string(i) + "\" kind=\"" + (i % 3 ? "part" : "tool") + "\">\n";
        text += "    <name>Item number " + std::to_string(i) + " &amp; its parts</name>\n";
        text += "    <price currency=\"EUR\">" + std::to_string(i % 1000) + ".50</price>\n";
        text += "    <note>Kept in bin " + std::to_string(i % 97) + "; reorder when below ten.</note>\n";
        text += "  </item>\n";
    }
    return text + "</catalog>\n";
}

// One root holding count sibling elements, each with an attribute and text.
std::string siblings(int count) {
    std::string text = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 0; i < count; ++i) text += "<e n=\"" + std::to_string(i) + "\">v</e>\n";
    return text + "</list>\n";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> debianCorpus() {
    const char* folders[] = {"/usr/share/mime/packages", "/usr/share/glib-2.0/schemas", "/etc/fonts",
                             "/usr/share/fontconfig", "/usr/share/dbus-1", "/usr/share/polkit-1/actions",
                             "/usr/share/xml/schema/xml-core", "/etc/xml"};
    std::vector<std::string> texts;
    for (const char* folder : folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            if (ext != ".xml" && ext != ".conf" && ext != ".policy" && ext != ".catalog") continue;
            texts.push_back(readFile(it->path().string()));
        }
    }
    return texts;
}

// Ours: the markup tokens, then the tree; false when either fails.
bool parseOurs(const std::string& text) {
    try {
        SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizeHTML"));
        SmartObject<TokenizeObject> tokens = makeObject<TokenizeObject>();
        tokens->tokenizeFile(roundtrip::openInput(text), tokenizer.get());
        SmartObject<ParserXml> parser = createObjectAs<ParserXml>(String("ParserXml"));
        parser->m_tokenizeObject = tokens.get();
        parser->m_name = String("bench");
        return static_cast<bool>(parser->parse());
    } catch (Throwable* e) {
        std::fprintf(stderr, "ours failed: %s\n", e->toString().c_str());
        Throwable::Delete(e);
        return false;
    }
}

bool parseLibxml2(const std::string& text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (!doc) return false;
    xmlFreeDoc(doc);
    return true;
}

template <class Parse>
double timeAll(const std::vector<std::string>& texts, Parse parse, int& parsed) {
    Clock::time_point start = Clock::now();
    parsed = 0;
    for (const std::string& text : texts) parsed += parse(text) ? 1 : 0;
    return millisSince(start);
}

void report(const char* what, const std::vector<std::string>& texts) {
    size_t bytes = 0;
    for (const std::string& text : texts) bytes += text.size();
    int oursParsed = 0, peerParsed = 0;
    double peer = timeAll(texts, parseLibxml2, peerParsed);
    double ours = timeAll(texts, parseOurs, oursParsed);
    // The peak counts what the heap held; the area reached also the room
    // between aligned pool blocks, and it is the area that must fit.
    std::printf("%-28s %6zu files %8.1f MB  libxml2 %8.1f ms (%d)  ours %8.1f ms (%d)  ratio %.2f  heap peak %d MB"
                "  area %u MB\n",
                what, texts.size(), bytes / 1048576.0, peer, peerParsed, ours, oursParsed, peer / ours,
                globalMemory().getPeakAllocSize() >> 20, globalMemory().getCommitSize() >> 20);
}

// Processor milliseconds of the children waited for so far.
double childProcessorMillis() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// One sibling file read by whole processes, ours and xmllint taking turns:
// the median wall and processor times of the rounds.
void reportSiblingProcesses(const std::string& what, const std::string& text, int rounds) {
    char path[] = "/tmp/XmlParseBench-XXXXXX.xml";
    int fd = mkstemps(path, 4);
    if (fd < 0) return;
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    std::vector<double> ours, peer, oursProcessor, peerProcessor;
    for (int round = 0; round < rounds; ++round) {
        double before = childProcessorMillis();
        ours.push_back(bench::ownProcessMillis("parse", {path}));
        double between = childProcessorMillis();
        Clock::time_point start = Clock::now();
        int status = bench::runPeer({"xmllint", "--noout", "--huge", path});
        peer.push_back(status == 0 ? millisSince(start) : -1);
        oursProcessor.push_back(between - before);
        peerProcessor.push_back(childProcessorMillis() - between);
    }
    std::remove(path);
    bench::reportWholeProcesses(what.c_str(), ours, peer, "xmllint");
    std::printf("%s, whole processes, processor time: ours %.1f ms, xmllint %.1f ms, ratio %.2f\n", what.c_str(),
                bench::median(oursProcessor), bench::median(peerProcessor),
                bench::median(peerProcessor) / bench::median(oursProcessor));
}

void reportSiblings(int count, int rounds) {
    std::string what = "siblings " + std::to_string(count);
    std::string text = siblings(count);
    report(what.c_str(), {text});
    reportSiblingProcesses(what, text, rounds);
}

}  // namespace

int main(int argc, char** argv) {
    registerParserFrameworkClasses();
    registerTokenizeHTMLClasses();
    registerParserXmlClasses();
    // Started again on one file: parse it and exit.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 && parseOurs(readFile(argv[3])) ? 0 : 1;
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    xmlInitParser();
    // "siblings N [rounds]": that one file alone.
    if (argc > 2 && std::string(argv[1]) == "siblings") {
        reportSiblings(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 3);
        xmlCleanupParser();
        return 0;
    }
    report("Debian XML files", debianCorpus());
    report("generated catalogue", {generatedXml(megabytes)});
    // A parser whose tree grows in linear time keeps the time per element
    // flat from 125,000 siblings to 1,000,000.
    for (int count : {125000, 250000, 500000, 1000000}) reportSiblings(count, 3);
    xmlCleanupParser();
    return 0;
}
