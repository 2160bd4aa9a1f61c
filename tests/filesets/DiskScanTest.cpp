// Listing a real tree, /usr/include, recursively into the model, judged by
// find(1) following links as the listing does (but for links that lead out
// of the tree, which the listing does not enter): the same entries (names
// that differ only in case being two nodes), sorted lists, sizes, dates,
// status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "FileSetTestSupport.h"
#include "RunProgram.h"

namespace DiskScanTestLocal {

namespace {

const char* kTree = "/usr/include";

struct Entry {
    char type;  // 'd' folder, 'f' file
    int64_t size;
    int64_t millis;
    std::string path;  // relative to the tree, as on the disk
};

// "1700000000.1234567890" as milliseconds, cut as the model cuts.
int64_t millisOf(const std::string& stamp) {
    size_t dot = stamp.find('.');
    int64_t seconds = std::strtoll(stamp.substr(0, dot).c_str(), nullptr, 10);
    std::string fraction = dot == std::string::npos ? "" : stamp.substr(dot + 1);
    fraction = (fraction + "000").substr(0, 3);
    return seconds * 1000 + std::strtoll(fraction.c_str(), nullptr, 10);
}

// True when the path below the tree passes through a link that leads out of
// the tree: the listing keeps such a link as a folder but does not enter it.
bool underALinkOutOfTheTree(const std::vector<std::string>& parts) {
    namespace fs = std::filesystem;
    const fs::path tree = fs::canonical(kTree);
    fs::path path = kTree;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path /= parts[i];
        std::error_code error;
        if (!fs::is_symlink(path, error)) continue;
        fs::path target = fs::canonical(path, error);
        auto [end, ignored] = std::mismatch(tree.begin(), tree.end(), target.begin(), target.end());
        if (error || end != tree.end() || target == tree) return true;
    }
    return false;
}

// find's entries by their path, but for those below links that lead out of
// the tree.
std::map<std::string, Entry> entriesByFind() {
    ProgramResult run = runProgram({"find", "-L", kTree, "-mindepth", "1", "-printf", "%y\t%s\t%T@\t%D:%i\t%P\n"});
    struct Listed {
        std::vector<std::string> parts;
        Entry entry;
        std::string node;
    };
    std::vector<Listed> listed;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, size, stamp, node, path;
        std::getline(fields, type, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, stamp, '\t');
        std::getline(fields, node, '\t');
        std::getline(fields, path);
        if (type != "d" && type != "f") continue;
        Listed item{{}, Entry{type[0], std::strtoll(size.c_str(), nullptr, 10), millisOf(stamp), path}, node};
        std::istringstream parts(path);
        for (std::string part; std::getline(parts, part, '/');) item.parts.push_back(part);
        if (underALinkOutOfTheTree(item.parts)) continue;
        listed.push_back(item);
    }
    // The scan lists each folder once, in name order depth first: a folder
    // reached again through a link is listed but not entered.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::lexicographical_compare(a.parts.begin(), a.parts.end(), b.parts.begin(), b.parts.end(),
                                            [](const std::string& x, const std::string& y) {
                                                return compareNodeNames(String(x.c_str()), String(y.c_str())) < 0;
                                            });
    });
    std::set<std::string> entered;
    std::vector<std::string> skipped;  // paths not entered, with a trailing '/'
    std::map<std::string, Entry> entries;
    for (const Listed& item : listed) {
        const std::string& path = item.entry.path;
        bool under = false;
        for (const std::string& prefix : skipped) under = under || path.rfind(prefix, 0) == 0;
        if (under) continue;
        entries[path] = item.entry;
        if (item.entry.type == 'd' && !entered.insert(item.node).second) skipped.push_back(path + "/");
    }
    return entries;
}

struct Walk {
    std::map<std::string, Entry>& expected;
    int nodes = 0;
    int files = 0;
};

void checkSorted(LinkedListObject* list, const std::string& where) {
    String previous;
    bool first = true;
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) {
        String name = list->getNext(pos)->toString();
        if (!first) { EXPECT_LT(compareNodeNames(previous, name), 0) << where << ": " << text(name); }
        previous = name;
        first = false;
    }
}

// find's entry of the node's path.
const Entry* candidate(Walk& walk, const std::string& path) {
    auto it = walk.expected.find(path);
    return it == walk.expected.end() ? nullptr : &it->second;
}

void walkSet(FileSet* set, Walk& walk) {
    std::string where = text(set->getRootRelativePath());
    checkSorted(set->m_lstFiles, where);
    checkSorted(set->m_lstFileSets, where);
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(set->m_lstFiles->getNext(pos));
        std::string path = text(file->getRootRelativePath()).substr(1);
        const Entry* e = candidate(walk, path);
        ++walk.nodes;
        ++walk.files;
        if (!e) {
            ADD_FAILURE() << "not found by find: " << path;
            continue;
        }
        EXPECT_EQ(e->type, 'f') << path;
        EXPECT_EQ(text(file->getPath()), std::string(kTree) + "/" + path);
        EXPECT_EQ(file->m_status, DataFile::kStatusPresent) << path;
        EXPECT_EQ(file->m_lastModified->getTime(), e->millis) << path;
        EXPECT_EQ(file->getLength(), e->size) << path;
    }
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;) {
        FileSet* child = static_cast<FileSet*>(set->m_lstFileSets->getNext(pos));
        std::string path = text(child->getRootRelativePath()).substr(1);
        const Entry* e = candidate(walk, path);
        ++walk.nodes;
        if (!e) {
            ADD_FAILURE() << "not found by find: " << path;
            continue;
        }
        EXPECT_EQ(e->type, 'd') << path;
        walkSet(child, walk);
    }
}

TEST(DiskScanTest, ARecursiveListingOfUsrIncludeMatchesFind) {
    std::map<std::string, Entry> expected = entriesByFind();
    ASSERT_GT(expected.size(), 100u) << "find listed too little of " << kTree;
    SmartObject<RootFileSet> root = diskRoot(kTree);
    EXPECT_TRUE(root->hasChildren());
    root->scan(true, true);
    Walk walk{expected};
    walkSet(root, walk);
    EXPECT_EQ(walk.nodes, static_cast<int>(expected.size()));
    int findFiles = 0;
    for (const auto& [path, entry] : expected) findFiles += entry.type == 'f';
    EXPECT_EQ(root->countAllFiles(), findFiles);
    EXPECT_EQ(walk.files, findFiles);
    // Two headers whose names differ only in case are two files.
    FileSet* netfilter = root->findFileSetByPath(String("/linux/netfilter"));
    ASSERT_NE(netfilter, nullptr);
    DataFile* upper = netfilter->findFile(String("xt_CONNMARK.h"));
    DataFile* lower = netfilter->findFile(String("xt_connmark.h"));
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper->getLength(), expected["linux/netfilter/xt_CONNMARK.h"].size);
    EXPECT_EQ(lower->getLength(), expected["linux/netfilter/xt_connmark.h"].size);
    // Listing again adds nothing.
    root->scan(true, true);
    EXPECT_EQ(root->getCachedFileCount(), findFiles);
    root->m_fileCount = -1;
    EXPECT_EQ(root->countAllFiles(), findFiles);
}

// A look-up by an absolute path lists only the folders on the way, and
// finds the file whatever the case of the path when no name has its case.
TEST(DiskScanTest, MyComputerFindsFilesByAbsolutePath) {
    DiskVolumes* volumes = globalDiskVolumes();
    ASSERT_EQ(volumes, globalDiskVolumes());
    EXPECT_EQ(text(volumes->toString()), "MyComputer");
    ASSERT_EQ(volumes->getDiskCount(), 1);
    RootDisk* disk = volumes->getDisk(0);
    EXPECT_EQ(text(disk->getPath()), "/");
    EXPECT_TRUE(disk->hasChildren());
    DataFile* file = volumes->findFile(String("/usr/include/stdio.h"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file->getPath()), "/usr/include/stdio.h");
    EXPECT_EQ(file->getRoot(), disk);
    EXPECT_EQ(volumes->findFile(String("/USR/Include/STDIO.H")), file);
    EXPECT_EQ(volumes->findFile(String("/usr/include/no-such-header.h")), nullptr);
    EXPECT_EQ(volumes->findFile(String("relative/stdio.h")), nullptr);
    FileSet* usr = disk->findFileSet(String("usr"));
    ASSERT_NE(usr, nullptr);
    EXPECT_EQ(usr->findFileSet(String("bin")) != nullptr, true);  // listed on the way
    EXPECT_EQ(usr->findFileSet(String("bin"))->getFileCount(), 0);  // but not itself
}

}  // namespace

}  // namespace DiskScanTestLocal
