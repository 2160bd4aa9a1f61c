// What the builds of this program wrote.
//
// A project may name any place for its outputs, and a clean deletes the
// files a build would write. A clean deletes a file only when a build of the
// same target in this program wrote it, and only while it is still that very
// file; outside the project's folder a build writes only over nothing or
// over such a file. A file counts as written by a build when, after the
// build, it exists and is new or another file than before (device, inode,
// size, modification time or change time differ). The change time is the
// system's own: no user can set it back, so a file restored or rewritten in
// place with its old modification time is still another file. A build that
// failed before it wrote a file leaves that file unrecorded, whatever its
// name.
//
// The record is shared by the build thread and the thread that cleans,
// under one lock. It is kept in the program's settings folder (the file
// "build-outputs"), read on first use and written whenever it changes, so a
// clean after a restart still takes what earlier builds made; a file
// changed since (its change time tells) is not taken. Two programs may
// build at once: a save merges what the file holds by then, under an flock
// on "build-outputs.lock", so neither loses the other's entries. A full
// record forgets the entries of files that are gone before it refuses a
// new one. A record that cannot be read or written makes the program
// delete less, never more.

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
    int64_t changedNanoseconds = 0;

    static FileIdentity of(const String& path);
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Watches the files one build may write:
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
// The file was deleted (or is no longer the owner's to delete). The
// record's file is written again by saveBuildOutputRecord, once for a
// whole clean.
void forgetBuildOutput(const String& owner, const String& path);
// Writes the record's file when entries were forgotten since.
void saveBuildOutputRecord();

// One entry of the record.
struct RecordedBuildOutput {
    std::string path;
    std::string owner;
    FileIdentity identity;
};

// The record's file: a first line that names the format, then one line per
// entry, its fields separated by tabs: the path, the owner (tab, line end
// and backslash written as \t, \n, \r and \\), then device, inode,
// size, modification and change time as decimal numbers. A line of another
// form is skipped; past kMaxRecordedOutputs the rest is.
constexpr size_t kMaxRecordedOutputs = 100000;
constexpr size_t kMaxRecordFileBytes = 32u << 20;
std::string formatBuildOutputRecord(const std::vector<RecordedBuildOutput>& entries);
std::vector<RecordedBuildOutput> parseBuildOutputRecord(const std::string& bytes);
// The record's file: "build-outputs" in the settings folder; empty when
// there is none.
String buildOutputRecordFile();
// Forgets the record and reads its file again on next use, as a program
// started anew does.
void reloadBuildOutputRecord();
