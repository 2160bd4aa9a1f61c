/*
 * Decides which folders a recursive disk walk may go into. mayDescendInto lets a path pass unless
 * lstat calls it a link, and then compares the real paths of the link's target and of the start.
 * FolderWalk::enter adds a set of device and inode pairs, so a folder reached again under another
 * path is refused.
 */
#include "filesets/FolderDescent.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "filesets/FileSet.h"
#include "io/OsLayer.h"

namespace {

// The folder's real path, or empty when it has none (it does not exist).
std::string realPathOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string real(resolved);
    std::free(resolved);
    return real;
}

bool isLink(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Strictly inside: the start itself is where the walk already stands.
bool liesInside(const std::string& path, const std::string& folder) {
    // "/" already ends in the separator, so the test below would look for a second one: for "/usr"
    // it would find 'u' at index 1.
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // The separator test keeps siblings apart: "/a/bc" begins with "/a/b", but has 'c' at index 4.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

bool mayDescendInto(const String& start, const String& folder) {
    if (folder.isEmpty()) return true;
    std::string path = toOsPath(folder);
    if (!isLink(path)) return true;
    std::string target = realPathOf(path);
    std::string root = realPathOf(toOsPath(start));
    // A broken link has no real path and is refused.
    return !target.empty() && !root.empty() && liesInside(target, root);
}

bool mayDescendInto(const FileSet* start, const FileSet* folder) {
    if (!start || !folder) return true;
    return mayDescendInto(start->getPath(), folder->getPath());
}

FolderWalk::FolderWalk(const FileSet* start) : m_pStart(start) {}

bool FolderWalk::enter(const FileSet* folder) {
    if (!folder) return false;
    if (folder != m_pStart && !mayDescendInto(m_pStart, folder)) return false;
    struct stat info;
    String path = folder->getPath();
    // Without a disk directory there is no inode to remember, so such a folder is entered each
    // time.
    if (path.isEmpty() || ::stat(toOsPath(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
    return m_entered.insert({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}).second;
}
