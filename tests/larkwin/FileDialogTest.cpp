// The file and folder dialogs list a folder without opening anything in it:
// a file whose reader blocks (/proc/kmsg, a device, a pipe) must not hang
// the window, and reading some files consumes what they hold. The kernel
// reports every open of a file in the folder, so the test sees any read,
// also one made by the window toolkit on its own threads.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "larkwin/Prompts.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"

namespace FileDialogTestLocal {

using namespace larkwin::testing;

namespace {

struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

// Names of the files (not folders) in a folder that anything opened or
// read while it lived.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& folder) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) m_watch = inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    std::vector<std::string> openedFiles() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR)) names.push_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// A folder as a user meets one: a file whose type only its bytes tell (a
// PDF without an extension), a text, a named pipe nobody writes to (which
// the dialogs do not list) and a sub-folder.
struct ListedFolder {
    TempDir dir;
    ListedFolder() {
        TempDir::write(dir / "report", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< >>\nendobj\n");
        TempDir::write(dir / "notes.txt", "hello\n");
        ::mkfifo((dir / "pipe").c_str(), 0600);
        ::mkdir((dir / "sub").c_str(), 0700);
    }
};

bool listsAll(const std::vector<std::string>& rows, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        bool found = false;
        for (const std::string& row : rows) {
            size_t tab = row.find('\t');
            // A row is whole once its type column is filled.
            size_t typeTab = tab == std::string::npos ? tab : row.find('\t', tab + 1);
            bool typed = typeTab != std::string::npos && typeTab + 1 < row.size() && row[typeTab + 1] != '\t';
            if (row.compare(0, tab, name) == 0 && typed) found = true;
        }
        if (!found) return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct DialogCase {
    const char* name;
    // Shows the dialog on the folder; answers when it closes.
    std::function<void(const std::string& folder)> show;
    std::vector<std::string> listed;
};

void showFileDialog(const std::string& folder, int mode) {
    SmartObject<JFileDialog> dialog = makeObject<JFileDialog>();
    dialog->setMode(mode);
    dialog->setFilter(String("All Files (*)|*||"));
    dialog->setDirectory(String(folder.c_str()));
    EXPECT_FALSE(dialog->show()) << "dismissed";
}

}  // namespace

TEST(FileDialogTest, ListingAFolderOpensNoneOfItsFiles) {
    RealPrompts real;
    const DialogCase cases[] = {
        {"save", [](const std::string& folder) { showFileDialog(folder, FileDialog::SAVE); },
         {"report", "notes.txt", "sub"}},
        {"open", [](const std::string& folder) { showFileDialog(folder, FileDialog::LOAD); },
         {"report", "notes.txt", "sub"}},
        {"folder",
         [](const std::string& folder) {
             DirDialog dialog{String(folder.c_str())};
             EXPECT_EQ(dialog.doModal(), IDCANCEL);
         },
         {"sub"}},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListedFolder folder;
        OpenWatch watch(folder.dir.path());
        ASSERT_TRUE(watch.watching());
        std::vector<std::string> rows;
        bool listed = false;
        afterModalShows([&] {
            listed = waitFor([&] { return listsAll(rows = modalListedRows(), c.listed); });
            drainEvents();
        });
        c.show(folder.dir.path());
        EXPECT_TRUE(sawModal());
        EXPECT_TRUE(listed) << joined(rows);
        EXPECT_EQ(joined(watch.openedFiles()), "") << "files the dialog opened";
    }
}

}  // namespace FileDialogTestLocal
