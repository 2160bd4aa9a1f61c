// Sources written back by the formatters, and the compilers' verdict on
// many of them at once: one compiler run over a batch of files, each
// file's failure told by the compiler's own messages naming it, the
// verdict kept per build tree and input (sharedPeerOutput), so that a
// second test process, or a second run, reads it instead of compiling.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CaptureStream.h"
#include "CompilerRun.h"
#include "ParserTestSupport.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"

namespace writeback {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The object written by the formatter of the class name, the unfinished
// last line included.
inline std::string format(const char* formaterClass, Object* root) {
    static const bool s_registered = (registerFormaterCppClasses(), registerFormaterJavaClasses(), true);
    (void)s_registered;
    SmartObject<Object> object = globalRuntime()->createObject(String(formaterClass));
    auto* formater = static_cast<FormaterCode*>(object.get());
    CaptureStream out;
    EXPECT_TRUE(formater->format(root, &out));
    formater->getWriter().setOutput(nullptr);
    return out.take() + langtest::str(formater->getWriter().getLine()) + "\n";
}

// A file's text as its language's formatter writes it back after parsing.
inline std::string writtenBack(const char* tokenizer, const std::string& text, const std::string& name) {
    langtest::Parsed parsed = langtest::parseFile(tokenizer, text, name.c_str());
    if (!parsed.file) return std::string();
    bool java = std::string(tokenizer) == "LineTokenizerJava";
    return format(java ? "FormaterJava" : "FormaterCpp", parsed.file);
}

// A short stand-in for long inputs in a cache key.
inline std::string digest(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char out[40];
    std::snprintf(out, sizeof out, "%016llx-%zu", static_cast<unsigned long long>(hash), text.size());
    return out;
}

struct SourceFile {
    std::string path;  // below the batch's folder
    std::string text;
};

struct Verdict {
    int status = -1;
    std::string output;
    std::vector<std::string> failed;  // the compiled files the messages name
    std::string folder;               // the batch's folder: its sources below src/, and what the compiler wrote
};

// The compiled files an error message is about: one that names the file
// itself, or follows an "In file included from" line naming it (the
// compiler's messages about what the file includes). Warnings blame none.
inline std::vector<std::string> blamedFiles(const std::string& output, const std::vector<std::string>& compiled) {
    std::vector<std::string> blamed;
    std::string current;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("/src/");
        if (at != std::string::npos) {
            size_t end = line.find(':', at);
            std::string path = line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
            if (std::find(compiled.begin(), compiled.end(), path) != compiled.end()) current = path;
        }
        bool error = line.find(" error:") != std::string::npos || line.find("fatal error:") != std::string::npos;
        if (error && !current.empty() && std::find(blamed.begin(), blamed.end(), current) == blamed.end())
            blamed.push_back(current);
    }
    return blamed;
}

// Compiles the files named by compiled, with the arguments the command
// gives for the batch's folder and their paths, once per build tree and
// input; the compiler's identity (peer) is part of the key.
inline Verdict compileBatch(const std::string& name, const std::string& peer, const std::vector<SourceFile>& files,
                            const std::vector<std::string>& compiled,
                            const std::function<std::vector<std::string>(const std::string& folder,
                                                                         const std::vector<std::string>& paths)>& command) {
    std::string inputs = name;
    for (const SourceFile& file : files) inputs += "\n" + file.path + " " + digest(file.text);
    std::string folder = sharedPeerOutput(digest(inputs) + "\n" + name, {peer}, [&](const std::string& dir) {
        std::vector<std::string> paths;
        for (const SourceFile& file : files) {
            std::filesystem::path path = std::filesystem::path(dir) / "src" / file.path;
            std::filesystem::create_directories(path.parent_path());
            TempDir::write(path.string(), file.text);
        }
        for (const std::string& path : compiled) paths.push_back(dir + "/src/" + path);
        CommandResult result = runCommand(command(dir, paths));
        std::string failed;
        for (const std::string& path : blamedFiles(result.output, compiled)) failed += path + "\n";
        TempDir::write(dir + "/status", std::to_string(result.status));
        TempDir::write(dir + "/output", result.output);
        TempDir::write(dir + "/failed", failed);
        return true;
    });
    Verdict verdict;
    verdict.folder = folder;
    std::string status = readFile(folder + "/status");
    verdict.status = status.empty() ? -1 : std::stoi(status);
    verdict.output = readFile(folder + "/output");
    std::stringstream failed(readFile(folder + "/failed"));
    for (std::string line; std::getline(failed, line);)
        if (!line.empty()) verdict.failed.push_back(line);
    return verdict;
}

// What one piece of a corpus's judgement came to: how many files the
// compiler takes as they stand, how many of them it still takes written
// back, its messages about the rest (cut short), and the faults the piece
// itself reports. A corpus too big for one test is judged in
// pieces, each a test of its own, and its stated rate over the sum of
// every piece's counts by one more test.
struct PieceCounts {
    size_t accepted = 0;
    size_t passed = 0;
    std::string failures;
    std::string faults;  // each ended by kFaultEnd

    static constexpr char kFaultEnd = '\x1e';

    void addFault(const std::string& fault) { faults += fault + kFaultEnd; }

    std::string text() const {
        return std::to_string(accepted) + " " + std::to_string(passed) + " " + std::to_string(failures.size()) + "\n" + failures +
               faults;
    }

    // Counts as text() wrote them; none for text that is not so.
    static std::optional<PieceCounts> parse(const std::string& text) {
        PieceCounts counts;
        size_t failuresSize = 0;
        int consumed = 0;
        if (std::sscanf(text.c_str(), "%zu %zu %zu\n%n", &counts.accepted, &counts.passed, &failuresSize, &consumed) != 3 ||
            consumed <= 0 || static_cast<size_t>(consumed) + failuresSize > text.size())
            return std::nullopt;
        counts.failures = text.substr(static_cast<size_t>(consumed), failuresSize);
        counts.faults = text.substr(static_cast<size_t>(consumed) + failuresSize);
        return counts;
    }
};

// A piece's counts, made once per build of the test program and input and
// kept beside the compilers' verdicts: the piece's own test makes them and
// the test of the whole corpus reads them, making any piece not made yet.
// The program's own file is part of the key, so a rebuilt formatter is
// judged again. None when make could not finish (a compiler that did not
// run), and nothing is kept then.
inline std::optional<PieceCounts> pieceCounts(const std::string& inputs, const std::vector<std::string>& peers,
                                              const std::function<std::optional<PieceCounts>()>& make) {
    std::vector<std::string> identities = peers;
    identities.push_back("/proc/self/exe");
    std::string folder = sharedPeerOutput("piece counts\n" + inputs, identities, [&](const std::string& dir) {
        std::optional<PieceCounts> counts = make();
        if (counts) TempDir::write(dir + "/counts", counts->text());
        return counts.has_value();
    });
    return PieceCounts::parse(readFile(folder + "/counts"));
}

// The faults a piece reports, each a failure of the calling test.
inline void reportFaults(const PieceCounts& counts) {
    std::stringstream faults(counts.faults);
    for (std::string fault; std::getline(faults, fault, PieceCounts::kFaultEnd);) ADD_FAILURE() << fault;
}

// The compiler's messages about one file (named through any folder), for
// a failure's report.
inline std::string messagesAbout(const Verdict& verdict, const std::string& path, size_t limit = 1500) {
    std::stringstream lines(verdict.output);
    std::string about;
    for (std::string line; std::getline(lines, line) && about.size() < limit;)
        if (line.find("/" + path + ":") != std::string::npos) about += line + "\n";
    return about;
}

// javap -p -c -constants of every class file below the folder, by the
// file's path below it ("java/util/Map$Entry.class"): the members with
// their access and modifiers, each method's instructions, and the values
// of the constants they load. javap prints the classes in the order given,
// each from its "Compiled from" line on. None when the folder is missing.
inline std::map<std::string, std::string> javapByClass(const std::string& classes) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(classes)) return {};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(classes))
        if (entry.is_regular_file() && entry.path().extension() == ".class")
            names.push_back(std::filesystem::relative(entry.path(), classes).string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> command{"javap", "-p", "-c", "-constants"};
    for (const std::string& name : names) command.push_back(classes + "/" + name);
    CommandResult javap = runCommand(withFirstTierJit(command));
    EXPECT_EQ(javap.status, 0) << javap.output.substr(0, 2000);
    std::vector<std::string> blocks;
    std::stringstream lines(javap.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Compiled from", 0) == 0 || blocks.empty()) blocks.emplace_back();
        blocks.back() += line + "\n";
    }
    std::map<std::string, std::string> byClass;
    EXPECT_EQ(blocks.size(), names.size()) << javap.output.substr(0, 2000);
    for (size_t i = 0; i < names.size() && i < blocks.size(); ++i) byClass[names[i]] = blocks[i];
    return byClass;
}

}  // namespace writeback
