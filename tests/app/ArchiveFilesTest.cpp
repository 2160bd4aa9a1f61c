// A new user's round with archives in the "Files" tab of a freshly started
// program: the table beside a parsed file's tree (a Debian package's
// members, a project file's properties) shows every value as text, and the
// archives a folder's "Tools" menu writes carry the files' times as
// zipinfo, tar and Python read them, show in the tree and are logged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "DatedFiles.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/FileSetActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Grid.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"

namespace ArchiveFilesTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

Wendle* contentOf(WendleApp* app) { return dynamic_cast<Wendle*>(app->getContent()); }

// Debian's interpreter when it is there: a version manager's shim in front
// of it costs seconds per start.
std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::string dumpRows(ITreeControl* tree) {
    std::string out;
    for (const std::string& row : treeRows(tree)) out += row + "\n";
    return out;
}

// The "Files" tab with its tree opened down to the folder. The folder's
// row and level, or -1 when a step is not there.
struct Place {
    int row = -1;
    int level = 0;
};

Place openFolder(WendleApp* app, const std::string& folder) {
    Wendle* content = contentOf(app);
    ITabSheet* tabs = content->getTabSheet();
    for (int i = 0; i < tabs->getTabCount(); ++i)
        if (text(tabs->getTitle(i)) == "Files") tabs->setSelectedIndex(i);
    auto* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
    ITreeControl* tree = files->getTree()->getTreeControl();
    Place place;
    place.level = 1;
    place.row = childRow(tree, place.level, "/");
    for (const fs::path& step : fs::path(folder).relative_path()) {
        if (place.row < 0) return place;
        tree->expandRow(place.row);
        ++place.level;
        place.row = childRow(tree, place.level, step.string());
    }
    if (place.row >= 0) tree->expandRow(place.row);
    drainEvents();
    return place;
}

FileSetBrowser* filesOf(WendleApp* app) { return dynamic_cast<FileSetBrowser*>(contentOf(app)->getFilesBrowser()); }

// Runs the program from a fresh start with the "Files" tab opened down to
// the folder; the check is given the tab's browser, its tree and the
// folder's row.
using FolderCheck = std::function<void(WendleApp* app, FileSetBrowser* files, ITreeControl* tree, int folder)>;

void runInFolder(const std::string& folder, const FolderCheck& check) {
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Place place = openFolder(app, folder);
        FileSetBrowser* files = filesOf(app);
        ITreeControl* tree = files->getTree()->getTreeControl();
        ASSERT_GE(place.row, 0) << dumpRows(tree);
        check(app, files, tree, place.row);
    });
}

// The rows of the tree below a row, one level down.
int rowBelow(ITreeControl* tree, int parent, const std::function<bool(const std::string&)>& wanted) {
    int level = tree->getRowLevel(parent) + 1;
    for (int row = parent + 1; row < tree->getRowCount() && tree->getRowLevel(row) >= level; ++row)
        if (tree->getRowLevel(row) == level && wanted(rowText(tree, row))) return row;
    return -1;
}

// A table as it is drawn: the header's texts and each row's.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    int column(const std::string& name) const {
        auto at = std::find(header.begin(), header.end(), name);
        return at == header.end() ? -1 : static_cast<int>(at - header.begin());
    }
    std::string dump() const {
        std::string out;
        for (const std::string& name : header) out += name + " | ";
        out += "\n";
        for (const auto& row : rows) {
            for (const std::string& cell : row) out += cell + " | ";
            out += "\n";
        }
        return out;
    }
};

Table tableOf(FileSetTableViewer* viewer) {
    Table table;
    VectorObjectTable* model = viewer->getTable();
    for (int c = 1; c <= model->getNameCount(); ++c) table.header.push_back(text(model->getText(c)));
    for (int r = 0; r < model->getRowCount(); ++r) {
        IBrowseRecord* record = model->getRow(r);
        std::vector<std::string> cells;
        for (int c = 1; record && c <= model->getNameCount(); ++c) cells.push_back(text(record->getText(c)));
        table.rows.push_back(cells);
    }
    return table;
}

// What no cell may show: an address ("0x7F3A5C2B1E08") or a run of raw
// bytes ("10 27 4a 56 ...").
bool looksLikeMemory(const std::string& cell) {
    static const std::regex address("0x[0-9A-Fa-f]{8,}");
    static const std::regex bytes("([0-9a-f]{2} ){4}");
    return std::regex_search(cell, address) || std::regex_search(cell, bytes);
}

void expectDrawnWhole(FileSetTableViewer* viewer) {
    Recorder::get().cutCellTexts.clear();
    grabPixels(viewer->getComponent());
    for (const std::string& cut : Recorder::get().cutCellTexts) ADD_FAILURE() << "a cell drawn cut: " << cut;
}

// What no cell of the table may show.
void expectNoMemoryShown(const Table& table) {
    for (const auto& row : table.rows)
        for (const std::string& cell : row) EXPECT_FALSE(looksLikeMemory(cell)) << cell << "\n" << table.dump();
}

// The table the row opens beside the tree once it is selected, or null.
FileSetTableViewer* selectTable(FileSetBrowser* files, int row) {
    files->getTree()->getTreeControl()->selectRow(row);
    drainEvents();
    return dynamic_cast<FileSetTableViewer*>(files->getCurrentViewer());
}

// Chooses the command on the menu of the tree's selected row; its file
// dialog is answered with the path.
void chooseWithFile(FileSetBrowser* files, int command, const std::string& path) {
    Script::get().answerPopup(command);
    Script::get().answerFileDialog(String(path.c_str()));
    files->showPopupMenu();
    drainEvents();
}

// Whether the project log holds the line.
bool logHolds(WendleApp* app, const std::string& line) {
    ProjectLog* log = contentOf(app)->getObjectActions()->getProjectLog();
    for (int i = 0; i < log->getCount(); ++i)
        if (text(log->getItem(i)->getText()) == line) return true;
    return false;
}

int64_t number(const std::string& cell) {
    std::string digits;
    for (char c : cell)
        if (c != ',') digits += c;
    return digits.empty() ? -1 : std::stoll(digits);
}

// A Debian package that dpkg-deb builds from fixed inputs, kept with what
// ar lists and prints of it.
const char* const kControl =
    "Package: mirovex-sample\nVersion: 1.0\nArchitecture: all\nMaintainer: Sample <sample@example.org>\n"
    "Description: a package to look into\n";

std::string samplePackage() {
    return sharedPeerOutput(std::string(kControl) + "usr/share/doc/sample/readme", {"dpkg-deb", "ar"}, [](const std::string& out) {
        fs::create_directories(out + "/root/DEBIAN");
        fs::create_directories(out + "/root/usr/share/doc/sample");
        TempDir::write(out + "/root/DEBIAN/control", kControl);
        TempDir::write(out + "/root/usr/share/doc/sample/readme", "A sample package.\n");
        ProgramResult built = runProgram({"dpkg-deb", "--root-owner-group", "--build", out + "/root", out + "/sample.deb"},
                                         ProgramErrors::merged, {"SOURCE_DATE_EPOCH=1600000000"});
        EXPECT_TRUE(built.ok()) << built.output;
        ProgramResult members = runProgram({"ar", "t", out + "/sample.deb"});
        EXPECT_TRUE(members.ok());
        TempDir::write(out + "/members", members.output);
        for (size_t at = 0, end; (end = members.output.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string member = members.output.substr(at, end - at);
            TempDir::write(out + "/member-" + member, runProgram({"ar", "p", out + "/sample.deb", member}).output);
        }
        return built.ok() && members.ok();
    });
}

std::vector<std::string> lines(const std::string& all) {
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) out.push_back(all.substr(at, end - at));
    return out;
}

const char* const kProjectFile =
    "# Microsoft Developer Studio Project File - Name=\"Hello\" - Package Owner=<4>\r\n"
    "# Microsoft Developer Studio Generated Build File, Format Version 6.00\r\n"
    "# ** DO NOT EDIT **\r\n\r\n"
    "# TARGTYPE \"Win32 (x86) Console Application\" 0x0103\r\n\r\n"
    "CFG=Hello - Win32 Debug\r\n\r\n"
    "# Begin Project\r\n"
    "# PROP AllowPerConfigDependencies 0\r\n"
    "# PROP Scc_ProjName \"\"\r\n"
    "CPP=cl.exe\r\n"
    "RSC=rc.exe\r\n\r\n"
    "!IF  \"$(CFG)\" == \"Hello - Win32 Debug\"\r\n\r\n"
    "# PROP Output_Dir \"Debug\"\r\n"
    "# ADD CPP /nologo /W3 /Od /D \"WIN32\" /c\r\n\r\n"
    "!ENDIF \r\n\r\n"
    "# Begin Target\r\n\r\n"
    "# Name \"Hello - Win32 Debug\"\r\n"
    "# Begin Source File\r\n\r\n"
    "SOURCE=.\\hello.c\r\n"
    "# End Source File\r\n"
    "# End Target\r\n"
    "# End Project\r\n";

}  // namespace

// Each member of a package opens, beside the tree, as a table of what it
// holds: the entries by the names the tree gives them and their own
// columns, every value text. The data entry's offset and size select
// exactly the bytes "ar p" prints of the member. A project file's
// properties show their names and values the same way.
TEST(ArchiveFilesTest, TablesBesideTheTreeShowTheirEntriesAsText) {
    std::string package = samplePackage();
    std::vector<std::string> members = lines(TempDir::read(package + "/members"));
    ASSERT_EQ(members.size(), 3u) << "debian-binary, control and data";
    TempDir dir;
    fs::create_directories(dir / "look");
    fs::copy_file(package + "/sample.deb", dir / "look/sample.deb");
    TempDir::write(dir / "look/Hello.dsp", kProjectFile);
    std::string deb = TempDir::read(dir / "look/sample.deb");

    runInFolder(dir / "look", [&](WendleApp* app, FileSetBrowser* files, ITreeControl* tree, int look) {
        int debRow = rowBelow(tree, look, [](const std::string& shown) { return shown == "sample.deb"; });
        ASSERT_GE(debRow, 0) << dumpRows(tree);
        tree->expandRow(debRow);
        for (const std::string& member : members) {
            SCOPED_TRACE(member);
            int row = rowBelow(tree, debRow, [&](const std::string& shown) {
                return shown.size() > member.size() && shown.compare(shown.size() - member.size() - 1, std::string::npos, " " + member) == 0;
            });
            ASSERT_GE(row, 0) << dumpRows(tree);
            FileSetTableViewer* viewer = selectTable(files, row);
            ASSERT_NE(viewer, nullptr);
            Table table = tableOf(viewer);
            ASSERT_FALSE(table.header.empty());
            EXPECT_EQ(table.header[0], "Name");
            for (const char* fileColumn : {"Diff", "Size", "Type", "Modified", "Created"})
                EXPECT_EQ(table.column(fileColumn), -1) << fileColumn << "\n" << table.dump();
            expectNoMemoryShown(table);
            auto data = std::find_if(table.rows.begin(), table.rows.end(),
                                     [](const std::vector<std::string>& row) { return row[0].rfind("Data", 0) == 0; });
            ASSERT_NE(data, table.rows.end()) << table.dump();
            ASSERT_GE(table.column("m_offset"), 0) << table.dump();
            ASSERT_GE(table.column("m_size"), 0) << table.dump();
            int64_t offset = number((*data)[table.column("m_offset")]);
            int64_t size = number((*data)[table.column("m_size")]);
            ASSERT_GE(offset, 0);
            ASSERT_LE(offset + size, static_cast<int64_t>(deb.size()));
            EXPECT_TRUE(deb.substr(offset, size) == TempDir::read(package + "/member-" + member)) << table.dump();
            expectDrawnWhole(viewer);
        }

        int project = rowBelow(tree, look, [](const std::string& shown) { return shown == "Hello.dsp"; });
        ASSERT_GE(project, 0) << dumpRows(tree);
        tree->expandRow(project);
        int properties = rowBelow(tree, project, [](const std::string& shown) { return shown.rfind("Properties", 0) == 0; });
        ASSERT_GE(properties, 0) << dumpRows(tree);
        FileSetTableViewer* viewer = selectTable(files, properties);
        ASSERT_NE(viewer, nullptr);
        Table table = tableOf(viewer);
        int name = table.column("m_name");
        int value = table.column("m_value");
        ASSERT_GE(name, 0) << table.dump();
        ASSERT_GE(value, 0) << table.dump();
        struct Expected {
            const char* name;
            const char* value;
        } expected[] = {{"CFG", "Hello - Win32 Debug"}, {"AllowPerConfigDependencies", "0"}, {"CPP", ""}, {"Name", "Hello - Win32 Debug"}};
        for (const Expected& e : expected) {
            auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                    [&](const std::vector<std::string>& cells) { return cells[name] == e.name; });
            ASSERT_NE(row, table.rows.end()) << e.name << "\n" << table.dump();
            EXPECT_EQ((*row)[value], e.value) << table.dump();
            EXPECT_NE((*row)[0].find(e.name), std::string::npos) << "the entry as the tree names it\n" << table.dump();
        }
        expectNoMemoryShown(table);
        expectDrawnWhole(viewer);

        // Back on the folder, the table lists its files under the file columns.
        tree->selectRow(look);
        drainEvents();
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    });
}

// "Compress..." and "Create Tar..." from a folder's "Tools" menu: each
// entry carries its file's time as the peers read it, the new archive
// shows beside the folder in the tree (the folder stays selected), and the
// project log says what was written.
TEST(ArchiveFilesTest, ArchivesOfAFolderCarryTheFilesTimesAndShowInTheTreeAndTheLog) {
    TempDir dir;
    fs::create_directories(dir / "work/pack");
    ASSERT_TRUE(writeDatedFile(dir / "work/pack/notes.txt", "notes\n", utcSeconds(2021, 3, 4, 5, 6, 8)));
    ASSERT_TRUE(writeDatedFile(dir / "work/pack/data.bin", std::string("\x00\x01\xff", 3), utcSeconds(2019, 7, 8, 9, 10, 12)));
    struct Case {
        int command;
        const char* archive;
        std::vector<std::string> lister;
        std::vector<std::string> listed;  // one piece of the lister's line per file
    } cases[] = {
        {kCommandCompress, "pack.zip", {"zipinfo", "-T"}, {"20190708.091012 data.bin", "20210304.050608 notes.txt"}},
        {kCommandTar, "pack.tar", {"tar", "--full-time", "-tvf"},
         {"1000/1000         3 2019-07-08 09:10:12 data.bin", "1000/1000         6 2021-03-04 05:06:08 notes.txt"}},
    };
    runInFolder(dir / "work", [&](WendleApp* app, FileSetBrowser* files, ITreeControl* tree, int work) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.archive);
            int pack = rowBelow(tree, work, [](const std::string& shown) { return shown.rfind("pack", 0) == 0 && shown.find('.') == std::string::npos; });
            ASSERT_GE(pack, 0) << dumpRows(tree);
            tree->selectRow(pack);
            drainEvents();
            std::string out = dir / (std::string("work/") + c.archive);
            chooseWithFile(files, c.command, out);
            EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
            EXPECT_NE(Script::get().getLog().find(dir / "work/pack."), std::string::npos) << "the folder's path proposed";

            std::vector<std::string> lister = c.lister;
            lister.push_back(out);
            ProgramResult listing = runProgram(lister, ProgramErrors::merged, {"TZ=UTC"});
            ASSERT_TRUE(listing.ok()) << listing.output;
            for (const std::string& piece : c.listed) EXPECT_NE(listing.output.find(piece), std::string::npos) << listing.output;

            std::string line = "Wrote " + out + ": 2 files, " + std::to_string(fs::file_size(out)) + " bytes";
            EXPECT_TRUE(logHolds(app, line)) << line;

            EXPECT_GE(rowBelow(tree, work, [&](const std::string& shown) { return shown == c.archive; }), 0) << dumpRows(tree);
            EXPECT_EQ(rowText(tree, tree->getSelectedRow()).rfind("pack", 0), 0u) << dumpRows(tree);
        }
        // Python's readers agree on the times.
        ProgramResult zip = runProgram({python(), "-c", "import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, *i.date_time)",
                                        dir / "work/pack.zip"});
        EXPECT_EQ(zip.output, "data.bin 2019 7 8 9 10 12\nnotes.txt 2021 3 4 5 6 8\n");
        ProgramResult tar = runProgram({python(), "-c", "import sys,tarfile\nfor m in tarfile.open(sys.argv[1]): print(m.name, m.mtime)",
                                        dir / "work/pack.tar"});
        EXPECT_EQ(tar.output, "data.bin " + std::to_string(utcSeconds(2019, 7, 8, 9, 10, 12)) + "\nnotes.txt " +
                                  std::to_string(utcSeconds(2021, 3, 4, 5, 6, 8)) + "\n");
    });
}

// "Create Gzip..." from a file's menu: gzip reads the new file back as the
// old one, the new file shows beside it in the tree, and the log says so.
TEST(ArchiveFilesTest, AGzipOfAFileShowsInTheTreeAndTheLog) {
    TempDir dir;
    fs::create_directories(dir / "work");
    std::string contents;
    for (int i = 0; i < 2000; ++i) contents += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(writeDatedFile(dir / "work/notes.txt", contents, utcSeconds(2021, 3, 4, 5, 6, 8)));
    runInFolder(dir / "work", [&](WendleApp* app, FileSetBrowser* files, ITreeControl* tree, int work) {
        int notes = rowBelow(tree, work, [](const std::string& shown) { return shown == "notes.txt"; });
        ASSERT_GE(notes, 0) << dumpRows(tree);
        tree->selectRow(notes);
        drainEvents();
        std::string out = dir / "work/notes.txt.gz";
        chooseWithFile(files, kCommandGzip, out);
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();

        ProgramResult unpacked = runProgram({"gzip", "-dc", out}, ProgramErrors::discarded);
        ASSERT_TRUE(unpacked.ok()) << unpacked.output;
        EXPECT_TRUE(unpacked.output == contents) << "gzip reads back the file";

        std::string line = "Wrote " + out + ": 1 file, " + std::to_string(fs::file_size(out)) + " bytes";
        EXPECT_TRUE(logHolds(app, line)) << line;
        EXPECT_GE(rowBelow(tree, work, [](const std::string& shown) { return shown == "notes.txt.gz"; }), 0) << dumpRows(tree);
    });
}

// Kilobytes of the process's anonymous memory (the heaps, every copy made),
// as the kernel counts them; a mapped file's pages are not among them.
long anonymousKb() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Anonymous:", 0) == 0) return std::stol(line.substr(10));
    return -1;
}

// A ZIP of 50,000 members of 4,000 bytes (200 MB), shown and opened in the
// tree: the tree and the views cost under 2 KB a member, so nothing holds a
// copy of the archive's bytes (the binary view shows the mapped file in
// place).
TEST(ArchiveFilesTest, AZipOfFiftyThousandMembersOpensWithinTwoKilobytesAMember) {
    constexpr int kMembers = 50000;
    TempDir dir;
    fs::create_directories(dir / "look");
    ProgramResult made = runProgram(
        {python(), "-c",
         "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED)\n"
         "for i in range(int(sys.argv[2])): z.writestr('project/src/module%03d/file%05d.txt' % (i//500, i), bytes([i % 251]) * 4000)\n"
         "z.close()\n",
         dir / "look/many.zip", std::to_string(kMembers)});
    ASSERT_TRUE(made.ok()) << made.output;
    runInFolder(dir / "look", [&](WendleApp*, FileSetBrowser*, ITreeControl* tree, int look) {
        int zipRow = rowBelow(tree, look, [](const std::string& shown) { return shown == "many.zip"; });
        ASSERT_GE(zipRow, 0) << dumpRows(tree);
        const long before = anonymousKb();
        tree->selectRow(zipRow);
        drainEvents();
        tree->expandRow(zipRow);
        drainEvents();
        const int root = rowBelow(tree, zipRow, [](const std::string& shown) { return shown == "many.zip"; });
        ASSERT_GE(root, 0) << dumpRows(tree);
        tree->expandRow(root);
        drainEvents();
        ASSERT_GE(rowBelow(tree, root, [](const std::string& shown) { return shown == "project"; }), 0) << dumpRows(tree);
        const long grown = anonymousKb() - before;
        EXPECT_LT(grown * 1024 / kMembers, 2048) << grown << " KB for " << kMembers << " members";
    });
}

}  // namespace ArchiveFilesTestLocal
