// A fresh folder under the test's working directory (inside the build
// tree), removed with everything in it at the end of the scope.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Makes a uniquely named folder with mkdtemp and joins its name to the current working directory,
// so a later change of directory does not alter where files go or what the destructor removes.
// Copying is disabled because two objects would delete the same folder.
class TempDir {
public:
    TempDir() {
        char templ[] = "tmp-XXXXXX";
        const char* made = mkdtemp(templ);
        char cwd[4096];
        m_path = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + (made ? made : "tmp-failed");
    }
    ~TempDir() {
        // Depth-first order empties a folder before removing it, since remove fails on one that
        // still has entries; symbolic links are removed themselves, not followed.
        nftw(m_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // The names in a folder, sorted, without "." and "..".
    static std::vector<std::string> listNames(const std::string& folder) {
        std::vector<std::string> names;
        // readdir promises no order, hence the sort below; a folder that cannot be opened yields
        // an empty list.
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened gives an empty string, just as an empty file does.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
