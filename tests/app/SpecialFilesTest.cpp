// Pipes, devices and sockets in a folder of the Files tree, opened in the
// data-file viewer as selecting them opens them: none is read (reading a
// pipe nobody writes to waits for ever, /dev/zero never ends), the viewer
// shows no page, and the project log says what the node is. A plain file
// beside them still shows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "ShownFileTest.h"
#include "Registration.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "larkwin/Tree.h"
#include "viewers/TabDataFileViewer.h"

namespace SpecialFilesTestLocal {

namespace {

// A socket bound at the path, closed with the scope; the node stays.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_bound = m_fd >= 0 && path.size() < sizeof address.sun_path &&
                  ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

using SpecialFilesTest = ShownFileTest;

}  // namespace

TEST_F(SpecialFilesTest, PipesDevicesAndSocketsAreNamedInTheLogAndNeverRead) {
    FifoGuard pipe(m_dir / "pipe");
    ASSERT_TRUE(pipe.made());
    ASSERT_EQ(::symlink("/dev/zero", (m_dir / "zero").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (m_dir / "null.txt").c_str()), 0);
    BoundSocket socket(m_dir / "socket");
    ASSERT_TRUE(socket.bound());
    TempDir::write(m_dir / "plain.txt", "int x;\n");

    struct Case {
        const char* name;
        const char* kind;  // empty: a plain file, shown
    } cases[] = {
        {"pipe", "a named pipe"},
        {"zero", "a device"},
        {"null.txt", "a device"},
        {"socket", "a socket"},
        {"plain.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile* file = node(c.name);
        ASSERT_TRUE(file) << "listed in its folder";
        Shown shown = show(file);
        if (!*c.kind) {
            EXPECT_EQ(shown.logged, std::vector<std::string>{});
            EXPECT_GT(shown.tabs, 0);
            continue;
        }
        EXPECT_EQ(shown.logged, std::vector<std::string>{"Cannot read " + (m_dir / c.name) + ": it is " + c.kind + ", not a file"});
        EXPECT_EQ(shown.tabs, 0);
    }
    EXPECT_EQ(pipe.stop(), 0) << "readers of the pipe";
}

}  // namespace SpecialFilesTestLocal
