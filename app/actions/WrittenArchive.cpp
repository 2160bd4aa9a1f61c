#include "actions/WrittenArchive.h"

#include <string>

#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/NamedFileSet.h"
#include "io/Path.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The folder part of a path: "/work" for "/work/src.zip", "/" for "/a.zip".
String folderOf(const String& path) {
    int last = Path::getLastSeparatorIndex(path);
    if (last < 0) return String();
    return last == 0 ? path.substring(0, 1) : String(path.c_str(), last);
}

// The listed folder of the set's tree at the path, names compared exactly;
// null when a folder on the way is not listed.
FileSet* listedFolder(FileSet* set, const String& folder) {
    FileSet* at = set->getRoot();
    String rootPath = at->getPath();
    int n = rootPath.length();
    if (n == 0 || folder.length() < n || !String(folder.c_str(), n).equals(rootPath)) return nullptr;
    if (folder.length() > n && !isSeparator(rootPath.charAt(n - 1)) && !isSeparator(folder.charAt(n))) return nullptr;
    for (int i = n; at && i < folder.length();) {
        while (i < folder.length() && isSeparator(folder.charAt(i))) ++i;
        int end = i;
        while (end < folder.length() && !isSeparator(folder.charAt(end))) ++end;
        if (end > i) at = at->findFileSet(String(folder.c_str() + i, end - i));
        i = end;
    }
    return at;
}

// A virtual folder's files are the workspace's links: a new archive is not
// made one of them behind the user's back.
bool listsDiskFiles(FileSet* folder) {
    if (!folder || NamedFileSet::s_class.isKindOf(folder)) return false;
    SmartObject<IFileSetActions> driver = folder->getType();
    return driver && driver->isFileSystemType();
}

}  // namespace

String writtenArchiveText(const String& path, int entries, uint32_t length) {
    return String("Wrote ") + path + String(": ") + String::valueOf(entries) + String(entries == 1 ? " file, " : " files, ") +
           String(std::to_string(length).c_str()) + String(" bytes");
}

void showWrittenArchive(ObjectActionContext* ctx, FileSet* set, const String& path, int entries, uint32_t length) {
    FileSet* folder = set ? listedFolder(set, folderOf(path)) : nullptr;
    if (listsDiskFiles(folder)) listNewFile(folder, Path::getFileName(path));
    ProjectLog* log = ctx && ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
    if (log) log->addText(writtenArchiveText(path, entries, length));
}
