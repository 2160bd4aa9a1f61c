// The corpora the C and C++ writers are judged on, and the compilers'
// verdicts on them as they stand and written back: the top-level headers
// of /usr/include, every header below it in batches of one folder, GCC
// 12's bits headers and the C sources packages ship. The write-back tests
// and the token comparison read the same verdicts (kept per build tree and
// input by compileBatch), so a verdict is made once whichever runs first.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WriteBackSupport.h"

namespace corpora {

namespace fs = std::filesystem;

using writeback::SourceFile;
using writeback::Verdict;

inline std::vector<std::string> topLevelHeaders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/usr/include"))
        if (entry.is_regular_file() && entry.path().extension() == ".h") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> gccSyntax(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"gcc", "-fsyntax-only"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

inline std::vector<std::string> gxxSyntax(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"g++", "-std=c++17", "-fsyntax-only", "-x", "c++"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

inline bool blames(const Verdict& verdict, const std::string& path) {
    return std::find(verdict.failed.begin(), verdict.failed.end(), path) != verdict.failed.end();
}

// The headers gcc takes as they stand, each through a file that includes
// it, in one gcc run.
inline std::vector<std::string> acceptedHeaders(const std::vector<std::string>& headers) {
    std::vector<SourceFile> mains;
    std::vector<std::string> compiled;
    for (const std::string& header : headers) {
        // The header's own bytes are part of the key: an upgraded header
        // is judged again.
        mains.push_back({"orig/" + header + ".c", "#include <" + header + ">\n// " +
                                                      writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
        compiled.push_back(mains.back().path);
    }
    Verdict verdict = writeback::compileBatch("headers as they stand", "gcc", mains, compiled, gccSyntax);
    std::vector<std::string> accepted;
    for (size_t i = 0; i < headers.size(); ++i)
        if (!blames(verdict, compiled[i])) accepted.push_back(headers[i]);
    return accepted;
}

struct WrittenHeaders {
    std::vector<SourceFile> files;
    std::vector<std::string> mains;
};

// Each header written back into a folder of its own, beside a file that
// includes it: its own quoted includes still find the system's headers.
inline WrittenHeaders writeBackHeaders(const std::vector<std::string>& headers) {
    WrittenHeaders written;
    for (const std::string& header : headers) {
        std::string text = writeback::readFile("/usr/include/" + header);
        written.files.push_back({"written/" + header + "/" + header, writeback::writtenBack("LineTokenizerCpp", text, header)});
        written.files.push_back({"mains/" + header + ".c", "#include \"../written/" + header + "/" + header + "\"\n"});
        written.mains.push_back(written.files.back().path);
    }
    return written;
}

// The headers g++ takes as they stand, as C++, of those gcc takes.
inline std::vector<std::string> acceptedAsCpp(const std::vector<std::string>& accepted) {
    std::vector<SourceFile> originals;
    std::vector<std::string> originalMains;
    for (const std::string& header : accepted) {
        originals.push_back({"orig/" + header + ".cc", "#include <" + header + ">\n// " +
                                                           writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
        originalMains.push_back(originals.back().path);
    }
    Verdict before = writeback::compileBatch("headers as C++ as they stand", "g++", originals, originalMains, gxxSyntax);
    std::vector<std::string> cpp;
    for (size_t i = 0; i < accepted.size(); ++i)
        if (!blames(before, originalMains[i])) cpp.push_back(accepted[i]);
    return cpp;
}

// The top-level headers are judged in slices, each a test of its own: a
// header is written into a folder of its own, so its judgement is the same
// in any slice.
const size_t kTopLevelSlices = 12;

// Every kTopLevelSlices-th top-level header from the slice's own on.
inline std::vector<std::string> topLevelSlice(size_t slice) {
    std::vector<std::string> headers = topLevelHeaders();
    std::vector<std::string> mine;
    for (size_t i = slice; i < headers.size(); i += kTopLevelSlices) mine.push_back(headers[i]);
    return mine;
}

// gcc's verdict on headers written back, each in a folder of its own.
inline Verdict writtenAsCVerdict(const WrittenHeaders& written) {
    return writeback::compileBatch("headers written back", "gcc", written.files, written.mains, gccSyntax);
}

// g++'s verdict on the same, as C++.
inline Verdict writtenAsCppVerdict(const WrittenHeaders& written) {
    return writeback::compileBatch("headers written back as C++", "g++", written.files, written.mains, gxxSyntax);
}

// Every header under /usr/include, subfolders included, but node's
// bundled copies of other libraries' headers.
inline std::vector<std::string> everyHeader() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator("/usr/include")) {
        std::string relative = entry.path().string().substr(std::string("/usr/include/").size());
        if (entry.is_regular_file() && entry.path().extension() == ".h" && relative.rfind("node/", 0) != 0)
            names.push_back(relative);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The headers grouped by folder: a folder's quoted includes are found
// through its own -iquote.
inline std::map<std::string, std::vector<std::string>> byFolder(const std::vector<std::string>& headers) {
    std::map<std::string, std::vector<std::string>> folders;
    for (const std::string& header : headers) folders[fs::path(header).parent_path().string()].push_back(header);
    return folders;
}

inline std::string mainName(const std::string& header) {
    std::string name = header;
    std::replace(name.begin(), name.end(), '/', '@');
    return "mains/" + name + ".c";
}

// One gcc run per batch, the batches on two threads; the formatters run
// on the calling thread only.
inline void onTwoThreads(size_t count, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) job(i);
    };
    std::thread second(worker);
    worker();
    second.join();
}

// A header's quoted includes are found in its own folder.
inline std::vector<std::string> gccInFolder(const std::string& folder, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"gcc", "-fsyntax-only", "-iquote", "/usr/include/" + folder};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

// The corpus is judged in pieces, each a test of its own: gcc judges a
// piece's headers as they stand, then, once every piece has been so
// judged, the piece's accepted headers written back; the rate is judged
// over the sum of every piece's counts. A piece holds batches of at most
// kBatchHeaders headers of one folder, so a big folder is spread over
// several pieces.
const size_t kHeaderPieces = 160;
const size_t kBatchHeaders = 32;

struct HeaderBatch {
    std::string folder;
    std::vector<std::string> headers;
};

// Every folder's headers in batches of about the same size, in name order.
inline std::vector<HeaderBatch> headerBatches() {
    std::vector<HeaderBatch> batches;
    for (const auto& [folder, headers] : byFolder(everyHeader())) {
        size_t count = (headers.size() + kBatchHeaders - 1) / kBatchHeaders;
        for (size_t b = 0; b < count; ++b) {
            auto first = headers.begin() + static_cast<std::ptrdiff_t>(headers.size() * b / count);
            auto last = headers.begin() + static_cast<std::ptrdiff_t>(headers.size() * (b + 1) / count);
            batches.push_back({folder, std::vector<std::string>(first, last)});
        }
    }
    return batches;
}

// The batches of each piece: the biggest batch first goes to the piece
// holding the fewest headers so far, so the pieces come out about as big
// and the same from run to run.
inline std::vector<std::vector<size_t>> headerPieces(const std::vector<HeaderBatch>& batches) {
    std::vector<size_t> order(batches.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return batches[a].headers.size() > batches[b].headers.size(); });
    std::vector<std::vector<size_t>> pieces(kHeaderPieces);
    std::vector<size_t> load(kHeaderPieces, 0);
    for (size_t batch : order) {
        size_t lightest = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[lightest] += batches[batch].headers.size();
        pieces[lightest].push_back(batch);
    }
    for (std::vector<size_t>& piece : pieces) std::sort(piece.begin(), piece.end());
    return pieces;
}

// gcc's verdict on a batch's headers as they stand, each through a file
// that includes it.
inline Verdict originalsVerdict(const HeaderBatch& batch) {
    std::vector<SourceFile> originals;
    std::vector<std::string> mains;
    for (const std::string& header : batch.headers) {
        originals.push_back({mainName(header), "#include <" + header + ">\n// " +
                                                   writeback::digest(writeback::readFile("/usr/include/" + header)) + "\n"});
        mains.push_back(originals.back().path);
    }
    return writeback::compileBatch("headers of " + batch.folder + " as they stand", "gcc", originals, mains,
                                   [&](const std::string&, const std::vector<std::string>& paths) {
                                       return gccInFolder(batch.folder, paths);
                                   });
}

// The headers of a folder gcc takes as they stand, batch by batch; none
// when gcc did not judge a batch.
inline std::optional<std::vector<std::string>> acceptedInFolder(const std::vector<HeaderBatch>& batches, const std::string& folder) {
    std::vector<std::string> accepted;
    for (const HeaderBatch& batch : batches) {
        if (batch.folder != folder) continue;
        Verdict before = originalsVerdict(batch);
        if (before.status < 0) return std::nullopt;
        for (const std::string& header : batch.headers)
            if (!blames(before, mainName(header))) accepted.push_back(header);
    }
    return accepted;
}

// The accepted headers of a folder written back beside each other: a
// quoted include finds a written sibling first, else the original. A big
// folder's batches lie in many pieces, each judged twice (its write-back
// and its tokens), and each needs every written sibling: the folder is
// written back once per build of the test program and its headers, and
// read back after that.
inline std::vector<SourceFile> writtenFolder(const std::vector<std::string>& accepted) {
    std::vector<SourceFile> written;
    std::vector<std::string> texts;
    std::string inputs = "headers written back";
    for (const std::string& header : accepted) {
        written.push_back({"written/" + header, std::string()});
        texts.push_back(writeback::readFile("/usr/include/" + header));
        inputs += "\n" + header + " " + writeback::digest(texts.back());
    }
    std::string folder = sharedPeerOutput(inputs, {"/proc/self/exe"}, [&](const std::string& dir) {
        // A formatter's failure is the test's that saw it: nothing is kept then.
        bool failedBefore = testing::Test::HasFailure();
        for (size_t i = 0; i < written.size(); ++i) {
            std::filesystem::path path = std::filesystem::path(dir) / written[i].path;
            std::filesystem::create_directories(path.parent_path());
            TempDir::write(path.string(), writeback::writtenBack("LineTokenizerCpp", texts[i], accepted[i]));
        }
        return !failedBefore && !testing::Test::HasFailure();
    });
    for (SourceFile& file : written) file.text = writeback::readFile(folder + "/" + file.path);
    return written;
}

// One batch's accepted headers, each through a file that includes its
// written form, judged beside every written header of its folder.
struct WrittenBatch {
    const HeaderBatch* batch = nullptr;
    const std::vector<SourceFile>* siblings = nullptr;
    std::vector<std::string> accepted;
    std::vector<std::string> mains;
    Verdict after;

    void judge() {
        std::vector<SourceFile> files = *siblings;
        for (const std::string& header : accepted) {
            files.push_back({mainName(header), "#include \"../written/" + header + "\"\n"});
            mains.push_back(files.back().path);
        }
        after = writeback::compileBatch("headers of " + batch->folder + " written back", "gcc", files, mains,
                                        [&](const std::string&, const std::vector<std::string>& paths) {
                                            return gccInFolder(batch->folder, paths);
                                        });
    }
};

// A piece's batches that hold accepted headers, each judged written back
// beside its folder's written headers.
struct WrittenPiece {
    std::map<std::string, std::vector<SourceFile>> siblings;  // by folder
    std::vector<WrittenBatch> jobs;
};

// Judges a piece's accepted headers written back; false when gcc did not
// judge every batch. The formatters run on the calling thread only.
inline bool judgeWrittenPiece(const std::vector<HeaderBatch>& batches, const std::vector<size_t>& piece, WrittenPiece& out) {
    for (size_t index : piece) {
        const HeaderBatch& batch = batches[index];
        std::optional<std::vector<std::string>> accepted = acceptedInFolder(batches, batch.folder);
        if (!accepted) return false;
        if (!out.siblings.count(batch.folder)) out.siblings[batch.folder] = writtenFolder(*accepted);
        WrittenBatch job;
        job.batch = &batch;
        job.siblings = &out.siblings[batch.folder];
        for (const std::string& header : batch.headers)
            if (std::find(accepted->begin(), accepted->end(), header) != accepted->end()) job.accepted.push_back(header);
        if (!job.accepted.empty()) out.jobs.push_back(std::move(job));
    }
    onTwoThreads(out.jobs.size(), [&](size_t i) { out.jobs[i].judge(); });
    return std::all_of(out.jobs.begin(), out.jobs.end(), [](const WrittenBatch& job) { return job.after.status >= 0; });
}

// The C sources that packages ship as documentation and source (the
// examples of zlib, libpng, expat, lzma, nettle, libidn2, libxslt ...),
// gzip-packed ones unpacked: each with the headers of its own folder.
struct CSource {
    std::string name;  // folder-unique, for the batch
    std::string text;
    std::vector<SourceFile> siblings;
};

// Every shipped C source, gzip-packed ones included, in name order.
inline std::vector<fs::path> shippedCSourcePaths() {
    std::vector<fs::path> all;
    for (const char* root : {"/usr/share/doc", "/usr/src"}) {
        if (!fs::exists(root)) continue;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && (entry.path().extension() == ".c" || (name.size() > 5 && name.substr(name.size() - 5) == ".c.gz")))
                paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        all.insert(all.end(), paths.begin(), paths.end());
    }
    return all;
}

// A shipped source with the headers of its folder, unpacked when packed.
inline CSource shippedCSource(const fs::path& path) {
    CSource source;
    std::string relative = path.string().substr(1);
    std::replace(relative.begin(), relative.end(), '/', '@');
    source.name = relative;
    if (path.extension() == ".gz") {
        source.name = relative.substr(0, relative.size() - 3);
        source.text = runProgram({"gzip", "-dc", path.string()}, ProgramErrors::discarded).output;
    } else {
        source.text = writeback::readFile(path.string());
    }
    for (const auto& sibling : fs::directory_iterator(path.parent_path()))
        if (sibling.is_regular_file() && sibling.path().extension() == ".h")
            source.siblings.push_back({sibling.path().filename().string(), writeback::readFile(sibling.path().string())});
    return source;
}

inline std::vector<std::string> gccWithLibxml(const std::string&, const std::vector<std::string>& paths) {
    std::vector<std::string> command{"gcc", "-fsyntax-only", "-I/usr/include/libxml2"};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

// Each source in a folder of its own beside its folder's headers.
inline void addSource(std::vector<SourceFile>& files, std::vector<std::string>& compiled, const CSource& source,
               const std::string& text) {
    for (const SourceFile& sibling : source.siblings) files.push_back({source.name + "/" + sibling.path, sibling.text});
    files.push_back({source.name + "/" + source.name, text});
    compiled.push_back(files.back().path);
}

// The sources are judged in slices, each a test of its own, and the count
// over the sum of every slice's counts: each source is compiled in a
// folder of its own, so it is judged the same in any slice.
const size_t kSourceSlices = 8;

// One slice's sources and what names its inputs: the sources' and their
// siblings' bytes.
struct SourceSlice {
    std::string name;
    std::string inputs;
    std::vector<CSource> sources;
};

// Every kSourceSlices-th source from the slice's own on.
inline SourceSlice sourceSlice(size_t slice) {
    std::vector<fs::path> paths = shippedCSourcePaths();
    SourceSlice mine;
    mine.name = ", slice " + std::to_string(slice) + " of " + std::to_string(kSourceSlices);
    mine.inputs = "shipped C sources" + mine.name;
    for (size_t i = slice; i < paths.size(); i += kSourceSlices) {
        mine.sources.push_back(shippedCSource(paths[i]));
        const CSource& source = mine.sources.back();
        mine.inputs += "\n" + source.name + " " + writeback::digest(source.text);
        for (const SourceFile& sibling : source.siblings) mine.inputs += "\n " + sibling.path + " " + writeback::digest(sibling.text);
    }
    return mine;
}

// A slice's sources judged as they stand, and those gcc takes judged
// written back: writtenSources[i] is the index of writtenPaths[i]'s source.
struct JudgedSources {
    Verdict before, after;
    std::vector<SourceFile> written;
    std::vector<std::string> writtenPaths;
    std::vector<size_t> writtenSources;
    std::vector<std::string> writtenTexts;
};

inline JudgedSources judgeSources(const SourceSlice& slice) {
    JudgedSources judged;
    std::vector<SourceFile> originals;
    std::vector<std::string> originalPaths;
    for (const CSource& source : slice.sources) addSource(originals, originalPaths, source, source.text);
    judged.before = writeback::compileBatch("shipped C sources as they stand" + slice.name, "gcc", originals, originalPaths, gccWithLibxml);
    for (size_t i = 0; i < slice.sources.size(); ++i) {
        if (blames(judged.before, originalPaths[i])) continue;
        const CSource& source = slice.sources[i];
        judged.writtenTexts.push_back(writeback::writtenBack("LineTokenizerC", source.text, source.name));
        judged.writtenSources.push_back(i);
        addSource(judged.written, judged.writtenPaths, source, judged.writtenTexts.back());
    }
    judged.after =
        writeback::compileBatch("shipped C sources written back" + slice.name, "gcc", judged.written, judged.writtenPaths, gccWithLibxml);
    return judged;
}

const char kBitsFolder[] = "/usr/include/c++/12/bits/";

// Each batch is a test of its own; the rate is judged over the sum of
// every batch's counts. A bits header includes its siblings through angle
// brackets, which find the originals, so a header is judged the same in
// any batch.
const size_t kBitsBatches = 32;

inline std::vector<std::string> bitsHeaders() {
    std::vector<std::string> names;
    if (!fs::exists(kBitsFolder)) return names;
    for (const auto& entry : fs::directory_iterator(kBitsFolder))
        if (entry.is_regular_file() && entry.path().extension() == ".h") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One batch of headers: g++ runs once for the originals and once for the
// written headers, each batch on one of two threads.
struct BitsBatch {
    std::vector<std::string> headers;
    std::vector<std::string> accepted;
    std::vector<SourceFile> written;
    std::vector<std::string> writtenMains;
    Verdict before, after;

    void judgeOriginals(size_t index) {
        std::vector<SourceFile> originals;
        std::vector<std::string> mains;
        for (const std::string& header : headers) {
            originals.push_back({"orig/" + header + ".cc", "#include <bits/" + header + ">\n// " +
                                                               writeback::digest(writeback::readFile(kBitsFolder + header)) + "\n"});
            mains.push_back(originals.back().path);
        }
        before = writeback::compileBatch("bits headers as they stand " + std::to_string(index), "g++", originals, mains, gxxSyntax);
        for (size_t i = 0; i < headers.size(); ++i)
            if (!blames(before, mains[i])) accepted.push_back(headers[i]);
    }

    void writeBack() {
        for (const std::string& header : accepted) {
            written.push_back({"written/" + header, writeback::writtenBack("LineTokenizerCpp", writeback::readFile(kBitsFolder + header), header)});
            written.push_back({"mains/" + header + ".cc", "#include \"../written/" + header + "\"\n"});
            writtenMains.push_back(written.back().path);
        }
    }

    void judgeWritten(size_t index) {
        if (accepted.empty()) return;
        after = writeback::compileBatch("bits headers written back " + std::to_string(index), "g++", written, writtenMains, gxxSyntax);
    }
};

// Every kBitsBatches-th header from the batch's own on, judged as it
// stands and written back.
inline BitsBatch judgedBitsHeaders(size_t index) {
    BitsBatch batch;
    std::vector<std::string> headers = bitsHeaders();
    for (size_t i = index; i < headers.size(); i += kBitsBatches) batch.headers.push_back(headers[i]);
    batch.judgeOriginals(index);
    batch.writeBack();
    batch.judgeWritten(index);
    return batch;
}

}  // namespace corpora
