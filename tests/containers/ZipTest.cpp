#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "PropertyDump.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "containers/Zip.h"
#include "containers/ZipRecords.h"
#include "containers/ZipWriter.h"
#include "filesets/MemFileSet.h"
#include "io/FileException.h"
#include "io/MemoryFile.h"

namespace {

using Lines = std::vector<std::string>;

class ZipEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerZipParser();
    }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new ZipEnvironment);

// Debian's interpreter when it is there: a version manager's shim in front
// of it costs seconds per start.
std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

SmartObject<StreamByteArray> byteArrayOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return array;
}

struct Parsed {
    SmartObject<ParserZip> parser;
    SmartObject<ObjectZip> archive;
    RootZipFileSet* root() const { return static_cast<RootZipFileSet*>(parser->m_root); }
};

Parsed parseZip(const std::string& bytes) {
    Parsed parsed;
    parsed.parser = makeObject<ParserZip>();
    parsed.parser->setByteArray(byteArrayOf(bytes).get());
    SmartObject<Object> result = parsed.parser->parse(String("test.zip"));
    parsed.archive = SmartObject<ObjectZip>(dynamic_cast<ObjectZip*>(result.get()));
    return parsed;
}

std::string readAll(InputStream* stream) {
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

uint32_t crc32Of(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// "path size hex-of-bytes" of every data file below the set.
void listTree(FileSet* set, const std::string& prefix, Lines& lines) {
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            InputStreamPtr stream = file->getInputStream();
            std::string bytes = stream ? readAll(stream.get()) : std::string("<no stream>");
            lines.push_back(prefix + file->m_strFileName.c_str() + " " + std::to_string(file->getLength()) + " " +
                            std::to_string(bytes.size()) + " " + std::to_string(crc32Of(bytes)));
        }
    }
    if (LinkedListObject* sets = set->getFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            FileSet* child = static_cast<FileSet*>(sets->getNext(pos));
            listTree(child, prefix + child->m_strDirName.c_str() + "/", lines);
        }
    }
}

Lines ourListing(const std::string& bytes) {
    Parsed parsed = parseZip(bytes);
    Lines lines;
    listTree(parsed.root(), "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Python's zipfile: every member that is not a folder.
Lines oracleListing(const std::string& archive) {
    ProgramResult result = runProgram(
        {python(), "-c",
         "import sys,zipfile,zlib\nz=zipfile.ZipFile(sys.argv[1])\nfor i in z.infolist():\n"
         "  if not i.is_dir(): d=z.read(i); print(i.filename, i.file_size, len(d), zlib.crc32(d))\n",
         archive});
    EXPECT_TRUE(result.ok()) << archive;
    Lines lines;
    size_t start = 0;
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(result.output.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A source tree with folders, a compressible file, an incompressible one
// and an empty one.
void makeSourceTree(const TempDir& dir) {
    runProgram({"mkdir", "-p", dir / "src/docs/deep", dir / "src/lib"});
    TempDir::write(dir / "src/readme.txt", "hello zip, hello zip, hello zip\n");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a longer text\n";
    TempDir::write(dir / "src/docs/deep/long.txt", text);
    std::string noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    TempDir::write(dir / "src/lib/noise.bin", noise);
    TempDir::write(dir / "src/empty.txt", "");
}

struct MadeArchive {
    const char* name;
    std::vector<std::string> command;  // run in the work folder; "{out}" is the archive
};

// Runs argv[2:] in the folder argv[1], without a shell.
const char kRunInFolder[] = "import os,subprocess,sys\nos.chdir(sys.argv[1])\nsys.exit(subprocess.run(sys.argv[2:]).returncode)\n";

std::string substitute(const std::string& argument, const std::string& out) {
    return argument == "{out}" ? out : argument;
}

// Archives of the same tree made by real writers, each listed and read
// exactly as Python's zipfile lists and reads it.
TEST(ZipReaderTest, ArchivesOfRealWritersMatchTheOracle) {
    TempDir dir;
    makeSourceTree(dir);
    const std::string pipeZip =
        "import subprocess,sys\nsubprocess.run(['zip','-q',sys.argv[1],'-'],input=b'piped data '*300,check=True)\n";
    const std::string streamZip =
        "import subprocess,sys\nsubprocess.run(['zip','-q','-','-'],input=b'streamed data '*300,"
        "stdout=open(sys.argv[1],'wb'),check=True)\n";
    const std::string pythonStream =
        "import sys,zipfile\nclass W:\n  def __init__(s,f): s.f=f\n  def write(s,b): return s.f.write(b)\n"
        "  def flush(s): pass\nf=open(sys.argv[1],'wb')\nz=zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED)\n"
        "z.writestr('s/a.txt','streamed '*100)\nz.writestr('s/b.txt','')\n"
        "z.writestr(zipfile.ZipInfo('s/c.bin'),bytes(range(256)))\nz.close()\n";
    const std::string pythonMixed =
        "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('stored.txt','kept as it is',compress_type=zipfile.ZIP_STORED)\n"
        "z.writestr('deflated.txt','squeezed '*50,compress_type=zipfile.ZIP_DEFLATED)\n"
        "z.writestr('dir/',b'')\nz.close()\n";
    const MadeArchive archives[] = {
        {"zip -r", {"zip", "-q", "-r", "{out}", "src"}},
        {"zip -r -0", {"zip", "-q", "-r", "-0", "{out}", "src"}},
        {"zip -r -D (no folder entries)", {"zip", "-q", "-r", "-D", "{out}", "src"}},
        {"zip through a pipe", {python(), "-c", pipeZip, "{out}"}},
        {"zip from a pipe to a pipe", {python(), "-c", streamZip, "{out}"}},
        {"python zipfile to a stream", {python(), "-c", pythonStream, "{out}"}},
        {"python zipfile stored and deflated", {python(), "-c", pythonMixed, "{out}"}},
        {"jar cf", {"jar", "cf", "{out}", "src"}},
        {"jar cf0", {"jar", "cf0", "{out}", "src"}},
    };
    int index = 0;
    for (const MadeArchive& made : archives) {
        std::string out = dir / ("made" + std::to_string(index++) + ".zip");
        std::vector<std::string> command;
        for (const std::string& argument : made.command) command.push_back(substitute(argument, out));
        std::vector<std::string> inFolder = {python(), "-c", kRunInFolder, dir.path()};
        inFolder.insert(inFolder.end(), command.begin(), command.end());
        ProgramResult ran;
        ran = runProgram(inFolder, ProgramErrors::merged);
        ASSERT_TRUE(ran.ok()) << made.name << ": " << ran.output;
        Lines oracle = oracleListing(out);
        EXPECT_FALSE(oracle.empty()) << made.name;
        EXPECT_EQ(ourListing(TempDir::read(out)), oracle) << made.name;
    }
}

}  // namespace
