// The lock file a writer of the ",v" form takes beside an archive (the
// one GNU RCS takes), as a path the tests can look at.
#pragma once

#include <string>

#include "revisions/engine/RcsTextStorage.h"

inline std::string lockOf(const std::string& archive) {
    const String lock = rcsLockPath(String(archive.c_str()));
    return std::string(lock.c_str(), static_cast<size_t>(lock.length()));
}
