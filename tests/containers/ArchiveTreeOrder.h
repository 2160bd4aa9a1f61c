// The tree that an archive tool's listing implies, in the order the "Files"
// tree shows it, beside the tree our reader made: in each folder its files
// and then its folders, each group in name order with ASCII letters lowered
// and then byte by byte; a folder shows as "path/". A listed name ending in
// '/' is a folder entry, which makes its folder in some formats; the
// folders on a name's path are implied by it, and a name listed twice is
// one node.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "filesets/FileSet.h"

namespace archive_tree {

struct ShownOrder {
    static std::string lowered(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    }
    bool operator()(const std::string& a, const std::string& b) const {
        const std::string la = lowered(a), lb = lowered(b);
        return la != lb ? la < lb : a < b;
    }
};

struct Folder {
    std::set<std::string, ShownOrder> files;
    std::map<std::string, std::unique_ptr<Folder>, ShownOrder> folders;

    Folder& folder(const std::string& name) {
        std::unique_ptr<Folder>& child = folders[name];
        if (!child) child = std::make_unique<Folder>();
        return *child;
    }
    void list(const std::string& prefix, std::vector<std::string>& out) const {
        for (const std::string& file : files) out.push_back(prefix + file);
        for (const auto& [name, child] : folders) {
            out.push_back(prefix + name + "/");
            child->list(prefix + name + "/", out);
        }
    }
};

// What a folder entry of the archive makes.
enum class FolderEntries { makeFolders, makeNothing };

// Names as the tool lists them, one a line.
inline std::vector<std::string> impliedTree(const std::string& listing, FolderEntries folderEntries) {
    Folder top;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string name = listing.substr(start, end - start);
        if (folderEntries == FolderEntries::makeNothing && !name.empty() && name.back() == '/') continue;
        Folder* at = &top;
        size_t part = 0;
        for (size_t slash; (slash = name.find('/', part)) != std::string::npos; part = slash + 1)
            at = &at->folder(name.substr(part, slash - part));
        if (part < name.size()) at->files.insert(name.substr(part));
    }
    std::vector<std::string> out;
    top.list("", out);
    return out;
}

inline void shownTree(FileSet* set, const std::string& prefix, std::vector<std::string>& out) {
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;)
        out.push_back(prefix + set->m_lstFiles->getNext(pos)->toString().c_str());
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;) {
        FileSet* child = static_cast<FileSet*>(set->m_lstFileSets->getNext(pos));
        const std::string path = prefix + child->toString().c_str() + "/";
        out.push_back(path);
        shownTree(child, path, out);
    }
}

inline std::vector<std::string> shownTree(FileSet* root) {
    std::vector<std::string> out;
    shownTree(root, "", out);
    return out;
}

}  // namespace archive_tree
