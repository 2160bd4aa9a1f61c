// Files written on the disk with a chosen time of last writing, for the
// archive writers' tests: the times the peers must read back from them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

// Seconds since 1970 of a UTC calendar time.
inline int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

// Writes the bytes and dates the file; false when either fails.
inline bool writeDatedFile(const std::string& path, const std::string& bytes, int64_t seconds) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Makes the folder and writes each case's file in it, holding the file's
// name and dated with the case's `written` time. Gives the name of the first
// file that could not be written or dated, or nothing.
template <class Cases>
std::string writeDatedFolder(const std::string& folder, const Cases& cases) {
    ::mkdir(folder.c_str(), 0755);
    for (const auto& c : cases)
        if (!writeDatedFile(folder + "/" + c.name, c.name, c.written)) return c.name;
    return {};
}

// The file's time of last writing in whole seconds, or -1.
inline int64_t modifiedSeconds(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec);
}
