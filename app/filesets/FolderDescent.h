// Where a recursive walk of disk folders (a scan, Find in Files, the class
// view) goes down. A folder below the one the walk began at is entered
// unless it is a link that leads outside that folder: a link to "/" would
// take the walk across the whole disk. The link's folder itself stays in
// the tree, so the user can still open it. Loops among links that stay
// inside are the walkers' own concern (each lists a disk folder once).
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "lang/String.h"

class FileSet;

// True when the walk that began at start may enter folder, one of the
// folders below it. A path that names no link on the disk (a folder of an
// archive, a project's folder) is always entered.
bool mayDescendInto(const String& start, const String& folder);
bool mayDescendInto(const FileSet* start, const FileSet* folder);

// One recursive walk of the file-set tree that loads folders as it goes:
// it enters each disk folder once, however many links lead to it (a link
// to its own parent would never end), and none through a link that leads
// outside the folder it began at.
class FolderWalk {
public:
    explicit FolderWalk(const FileSet* start);

    // True when the walk goes into the folder, which it then counts as
    // entered; the start is entered first.
    bool enter(const FileSet* folder);

private:
    const FileSet* m_pStart;
    std::set<std::pair<uint64_t, uint64_t>> m_entered;
};
