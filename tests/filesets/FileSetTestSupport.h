// Shared pieces of the file-set tests: class registration once per program,
// folders built on the disk, and stat's view of them.
#pragma once

#include <sys/stat.h>

#include <string>

#include "TempDir.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"

void registerFileSetTestClasses();

inline String str(const std::string& s) { return String(s.c_str()); }
inline std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// A disk tree rooted at a folder: the root is named after the folder's full
// path, so that node paths are disk paths.
inline SmartObject<RootFileSet> diskRoot(const std::string& folder) {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    return makeObject<RootFileSet>(str(folder), driver.get());
}

inline bool statOf(const std::string& path, struct stat* info) { return ::stat(path.c_str(), info) == 0; }
inline bool onDisk(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}
