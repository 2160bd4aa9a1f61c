// What a peer program makes from fixed inputs, made once per build tree and
// shared by every test process. ctest runs each case as a process of its
// own, so a helper that runs javac once per process still runs it once per
// case; this folder is made by the first process that asks and read by the
// rest. The key holds the inputs and each peer's installed file (path, size
// and time), so a changed input or an upgraded peer makes a new folder. It
// holds the cache's own folder too: what a peer wrote there names its
// inputs by their absolute paths (a compiler's messages), which hold only
// in the tree that made them, so a copied cache is made again, not read.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The folder holding what make wrote into it. Processes that ask at once
// wait for the first; a make that fails leaves nothing behind, and the
// next process tries again. make's own failures show in the test that ran
// it.
std::string sharedPeerOutput(const std::string& inputs, const std::vector<std::string>& peers,
                             const std::function<bool(const std::string& folder)>& make);

// The same, kept under root instead of the build tree's cache.
std::string sharedPeerOutputIn(const std::string& root, const std::string& inputs, const std::vector<std::string>& peers,
                               const std::function<bool(const std::string& folder)>& make);
