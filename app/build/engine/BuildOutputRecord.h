// What the builds of this program wrote outside their project's folder.
//
// A project may name any place for its outputs, and a clean deletes the
// files a build would write. Inside the project's folder that is the
// project's business; outside it a clean deletes a file only when a build
// of the same target in this program wrote it, and only while it is still
// that very file. A file counts as written by a build when, after the build,
// it exists and is new or another file than before (device, inode, size or
// modification time differ). A build that failed before it wrote a file
// leaves that file unrecorded, whatever its name.
//
// The record lives as long as the program; it is shared by the build thread
// and the thread that cleans, under one lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/String.h"

// Which file a path names at one moment (the path itself, links not
// followed), or that it names none.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;

    static FileIdentity of(const String& path);
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Watches the files one build may write outside its project's folder:
// taken before the build, finished after it.
class BuildOutputWatch {
public:
    // The owner names the target (its project's folder and its name).
    BuildOutputWatch(const String& owner, const std::vector<String>& paths);
    ~BuildOutputWatch() { finish(); }
    BuildOutputWatch(const BuildOutputWatch&) = delete;
    BuildOutputWatch& operator=(const BuildOutputWatch&) = delete;
    // Records every watched file the build wrote; once.
    void finish();

private:
    struct Watched {
        String path;
        FileIdentity before;
    };
    String m_owner;
    std::vector<Watched> m_watched;
    bool m_finished = false;
};

// Whether a build of the owner wrote the file and it is still that file.
bool isRecordedBuildOutput(const String& owner, const String& path);
// The file was deleted (or is no longer the owner's to delete).
void forgetBuildOutput(const String& owner, const String& path);
