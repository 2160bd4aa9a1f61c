// Archive trees at scale, side by side with the system's tools in the same
// run. Timings: a tar and a ZIP holding one folder of 20,000 entries (in no
// order, names that differ only in case among them) and a tree of 50,000,
// listed (every file's name and length) against `tar -tf` and `unzip -l`,
// and extracted (every file's bytes read) against `tar -xOf` and
// `unzip -p`, all output thrown away. Median of three alternating runs;
// the ratio is the peer's time over ours, so above 1 is faster than the
// peer; each line is followed by both sides as whole processes (ours: this
// program started again on the archive). Then a check: a tar and a ZIP of
// /usr/include and /usr/share/man are made, extracted by tar and unzip, and
// every entry of our tree must have the size and bytes of the extracted
// file (a link the bytes of the file it leads to inside the tree, or none
// when it leads out of it).
//   build/bench/ArchiveTreeBench [--no-check]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "containers/Tar.h"
#include "containers/Zip.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

#include "BenchRatio.h"

namespace {

constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

const char* python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Both archives of a set of entries written by Python in a shuffled order:
// "flat" puts every entry in one folder, "tree" spreads them over folders
// three deep.
void makeArchives(const std::string& stem, const char* shape, int entries) {
    std::string script =
        "import io,random,sys,tarfile,zipfile\n"
        "stem,shape,n=sys.argv[1],sys.argv[2],int(sys.argv[3])\n"
        "def name(i):\n"
        "  base=('Entry%06d.txt' if i%2 else 'entry%06d.txt')%(i//2)\n"
        "  return 'flat/'+base if shape=='flat' else 'd%02d/e%02d/f%02d/%s'%(i%50,i//50%10,i//500%10,base)\n"
        "order=list(range(n))\nrandom.Random(7).shuffle(order)\n"
        "with tarfile.open(stem+'.tar','w',format=tarfile.GNU_FORMAT) as t, zipfile.ZipFile(stem+'.zip','w') as z:\n"
        "  for i in order:\n"
        "    b=(b'entry %d ' % i)*(i%13)\n"
        "    m=tarfile.TarInfo(name(i))\n    m.size=len(b)\n    t.addfile(m,io.BytesIO(b))\n"
        "    z.writestr(name(i),b)\n";
    if (runPeer({python(), "-c", script, stem, shape, std::to_string(entries)}, {.discardErrors = true}) != 0)
        std::fprintf(stderr, "could not make %s\n", stem.c_str());
}

struct Tree {
    SmartObject<Object> archive;
    FileSet* root = nullptr;
};

Tree parse(const std::string& path, ByteArrayPtr& bytes) {
    Tree tree;
    bool zip = path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
    if (zip) {
        SmartObject<ParserZip> parser = makeObject<ParserZip>();
        parser->setByteArray(bytes.get());
        tree.archive = parser->parse(String(path.c_str()));
        tree.root = parser->m_root;
    } else {
        SmartObject<ParserTar> parser = makeObject<ParserTar>();
        parser->setByteArray(bytes.get());
        tree.archive = parser->parse(String(path.c_str()));
        tree.root = parser->m_root;
    }
    return tree;
}

// Every file's name and length, or its bytes.
int64_t walk(FileSet* set, bool read) {
    int64_t total = 0;
    static unsigned char buffer[65536];
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            total += file->getDisplayName().length() > 0;
            if (!read) {
                total += file->getLength() >= 0 ? 0 : 1;
                continue;
            }
            if (InputStreamPtr stream = file->getInputStream())
                for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) total += n;
        }
    }
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) total += walk(static_cast<FileSet*>(sets->getNext(pos)), read);
    return total;
}

double ourRun(const std::string& path, bool read) {
    Clock::time_point start = Clock::now();
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    Tree tree = parse(path, bytes);
    walk(tree.root, read);
    return millisSince(start);
}

void timeArchive(const std::string& path) {
    bool zip = path.compare(path.size() - 4, 4, ".zip") == 0;
    for (bool read : {false, true}) {
        std::vector<double> ours, theirs, ourProcess;
        std::vector<std::string> peer = zip ? (read ? std::vector<std::string>{"unzip", "-p", path}
                                                   : std::vector<std::string>{"unzip", "-l", path})
                                            : (read ? std::vector<std::string>{"tar", "-xOf", path}
                                                    : std::vector<std::string>{"tar", "-tf", path});
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(ourRun(path, read));
            Clock::time_point start = Clock::now();
            runPeer(peer, {.discardErrors = true});
            theirs.push_back(millisSince(start));
            ourProcess.push_back(bench::ownProcessMillis(read ? "extract" : "list", {path}));
        }
        double a = median(ours), b = median(theirs);
        std::string label = path + (read ? " extract" : " list");
        std::string peerText = peer[0] + " " + peer[1];
        std::printf("%-26s ours %8.1f ms   %-9s %8.1f ms   ratio %.2fx\n", label.c_str(), a, peerText.c_str(), b, b / a);
        bench::reportWholeProcesses(label.c_str(), ourProcess, theirs, peerText.c_str());
    }
}

// ---------------------------------------------------------------------------
// The check against the extracted trees

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes the extracted entry gives: a link followed by the system, and
// none for one that leads out of the tree or to no file.
bool extractedBytes(const std::string& top, const std::string& path, std::string& bytes) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    std::string real = resolved;
    struct stat info;
    if (real.compare(0, top.size() + 1, top + "/") != 0 || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    bytes = readFile(real);
    return true;
}

struct CheckCount {
    int entries = 0;
    int wrong = 0;
};

void checkSet(FileSet* set, const std::string& top, const std::string& folder, CheckCount& count) {
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            std::string path = folder + "/" + file->m_strFileName.c_str();
            ++count.entries;
            std::string expected, ours;
            bool there = extractedBytes(top, path, expected);
            InputStreamPtr stream = file->getInputStream();
            if (stream) {
                static unsigned char buffer[65536];
                for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) ours.append(reinterpret_cast<char*>(buffer), n);
            }
            bool right = there == bool(stream) && (!there || (ours == expected && file->getLength() == int32_t(expected.size())));
            if (!right && ++count.wrong <= 10)
                std::printf("  differs: %s (%s, %zu bytes; extracted %s, %zu bytes)\n", path.c_str(), stream ? "read" : "none",
                            ours.size(), there ? "read" : "none", expected.size());
        }
    }
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            checkSet(child, top, folder + "/" + child->m_strDirName.c_str(), count);
        }
}

// Regular files and links of the extracted tree, which our tree must hold
// as many of.
int countExtracted(const std::string& top) {
    std::string listing = "extracted-count.txt";
    runPeer({"find", top, "(", "-type", "f", "-o", "-type", "l", ")"}, {.output = listing.c_str(), .discardErrors = true});
    std::string text = readFile(listing);
    ::unlink(listing.c_str());
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool checkArchive(const std::string& archive, const char* source) {
    bool zip = archive.compare(archive.size() - 4, 4, ".zip") == 0;
    std::string top = std::string(get_current_dir_name()) + "/" + archive + ".out";
    runPeer({"rm", "-rf", top}, {.discardErrors = true});
    runPeer({"mkdir", "-p", top}, {.discardErrors = true});
    int made = zip ? runPeer({"unzip", "-qo", archive, "-d", top}, {.discardErrors = true}) : runPeer({"tar", "-xf", archive, "-C", top}, {.discardErrors = true});
    if (made != 0 && made != 1) std::printf("  %s: extraction said %d\n", archive.c_str(), made);
    InputStreamPtr file = globalFileSystem()->openInputStream(String(archive.c_str()));
    ByteArrayPtr bytes(file.get());
    Tree tree = parse(archive, bytes);
    CheckCount count;
    checkSet(tree.root, top, top, count);
    int extracted = countExtracted(top);
    std::printf("%-26s %s: %d entries, %d extracted by %s, %d differ\n", archive.c_str(), source, count.entries, extracted,
                zip ? "unzip" : "tar", count.wrong);
    runPeer({"rm", "-rf", top}, {.discardErrors = true});
    return count.wrong == 0 && count.entries == extracted;
}

bool checkSystemFolders() {
    bool good = true;
    for (const char* source : {"/usr/include", "/usr/share/man"}) {
        std::string stem = std::string("system") + (std::strcmp(source, "/usr/include") == 0 ? "-include" : "-man");
        std::string tar = stem + ".tar", zip = stem + ".zip";
        if (access(tar.c_str(), R_OK) != 0) runPeer({"tar", "-cf", tar, "-C", source, "."}, {.discardErrors = true});
        if (access(zip.c_str(), R_OK) != 0) runPeer({"zip", "-qr", std::string(get_current_dir_name()) + "/" + zip, "."}, {.folder = source, .discardErrors = true});
        good = checkArchive(tar, source) && good;
        good = checkArchive(zip, source) && good;
    }
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = !(argc > 1 && std::strcmp(argv[1], "--no-check") == 0);
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerTarClasses();
    registerZipParser();
    // As a whole process: "list" or "extract" and the archive.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? (ourRun(argv[3], argv[2] == std::string("extract")), 0) : 2;
    if (access("tree-flat.tar", R_OK) != 0 || access("tree-flat.zip", R_OK) != 0) makeArchives("tree-flat", "flat", 20000);
    if (access("tree-deep.tar", R_OK) != 0 || access("tree-deep.zip", R_OK) != 0) makeArchives("tree-deep", "tree", 50000);
    for (const char* path : {"tree-flat.tar", "tree-flat.zip", "tree-deep.tar", "tree-deep.zip"}) timeArchive(path);
    if (!check) return 0;
    return checkSystemFolders() ? 0 : 1;
}
