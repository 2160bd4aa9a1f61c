/*
 * Builds a temporary folder with the driver manager's configuration and runs a PostgreSQL server
 * inside it. The first call of odbcTestSources writes the ini files, points the ODBC environment
 * variables at them and registers the clean-up for program exit. startPostgres works in that
 * folder: it runs initdb, then pg_ctl, and adds the server's section to odbc.ini once the port is
 * known. The one OdbcTestSources object and s_postgresStarted carry the state between start, stop
 * and removal.
 */
#include "OdbcTestSources.h"

#include <arpa/inet.h>
#include <ftw.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "RunProgram.h"

namespace {

const char* const kDriverFolder = "/usr/lib/x86_64-linux-gnu/odbc/";
const char* const kPostgresBin = "/usr/lib/postgresql/15/bin/";

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void appendFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed before the server takes the port, so another process can grab it in between;
// startPostgres therefore tries again with a new one.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The server's programs run as "nobody" when we are root.
struct ServerUser {
    bool asOther = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerUser serverUser() {
    ServerUser user;
    if (::geteuid() != 0) return user;
    if (passwd* entry = ::getpwnam("nobody")) {
        user.asOther = true;
        user.uid = entry->pw_uid;
        user.gid = entry->pw_gid;
    }
    return user;
}

ProgramResult runServerProgram(const ServerUser& user, std::vector<std::string> arguments) {
    // "--" ends runuser's own options, so that "-D" and the like reach the server program.
    if (user.asOther) arguments.insert(arguments.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    return runProgram(arguments, ProgramErrors::merged);
}

// The server's account must own what root makes here: the pg folder has mode 0700, and initdb
// creates its data folder inside it.
void handOver(const ServerUser& user, const std::string& path) {
    if (user.asOther && ::chown(path.c_str(), user.uid, user.gid) != 0) return;
}

void stopPostgres();

void removeFolder() {
    stopPostgres();
    OdbcTestSources& sources = odbcTestSources();
    // FTW_DEPTH hands over a folder's contents before the folder itself, since remove fails on one
    // that is not empty; FTW_PHYS keeps the walk from following links.
    nftw(sources.folder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

bool s_postgresStarted = false;

void stopPostgres() {
    if (!s_postgresStarted) return;
    s_postgresStarted = false;
    OdbcTestSources& sources = odbcTestSources();
    // An immediate stop skips the orderly shutdown, which would only tidy data that is about to be
    // removed.
    runServerProgram(serverUser(),
                     {std::string(kPostgresBin) + "pg_ctl", "stop", "-m", "immediate", "-D", sources.folder + "/pg/data"});
}

}  // namespace

OdbcTestSources& odbcTestSources() {
    static OdbcTestSources* s_sources = [] {
        // Never deleted, so the exit handler can still read the folder's name.
        OdbcTestSources* sources = new OdbcTestSources;
        // mkdtemp writes the name into this array and makes the folder with mode 0700; the chmod
        // lets "nobody" pass through it.
        char templ[] = "/tmp/mirovex-odbc-XXXXXX";
        sources->folder = ::mkdtemp(templ) ? templ : "/tmp";
        ::chmod(sources->folder.c_str(), 0755);
        // Only our own files: no system-wide driver or data-source list.
        writeFile(sources->folder + "/odbcinst.ini", "");
        writeFile(sources->folder + "/odbc.ini",
                  std::string("[") + kSqliteDsn + "]\nDriver=" + kDriverFolder + "libsqlite3odbc.so\nDatabase=" +
                      sources->folder + "/test.db\n\n[TestDatabase]\nDriver=" + kDriverFolder +
                      "libsqlite3odbc.so\nDatabase=" + sources->folder + "/tables.db\n\n");
        ::setenv("ODBCSYSINI", sources->folder.c_str(), 1);
        ::setenv("ODBCINI", (sources->folder + "/odbc.ini").c_str(), 1);
        std::atexit(&removeFolder);
        return sources;
    }();
    return *s_sources;
}

bool startPostgres() {
    OdbcTestSources& sources = odbcTestSources();
    if (s_postgresStarted) return true;
    // A failure is remembered too: later calls return at once instead of running initdb again.
    if (!sources.postgresFailure.empty()) return false;
    ServerUser user = serverUser();
    std::string pg = sources.folder + "/pg";
    ::mkdir(pg.c_str(), 0700);
    handOver(user, pg);
    writeFile(pg + "/pwfile", std::string(kPostgresPassword) + "\n");
    handOver(user, pg + "/pwfile");
    ProgramResult init = runServerProgram(
        user, {std::string(kPostgresBin) + "initdb", "-D", pg + "/data", "-U", kPostgresUser, "--pwfile=" + pg + "/pwfile",
               "--auth=scram-sha-256", "--no-sync", "--encoding=UTF8", "--locale=C"});
    if (!init.ok()) {
        sources.postgresFailure = "initdb failed: " + init.output;
        return false;
    }
    // Up to five tries, each on a fresh port. With -w, success means that the server is ready for
    // connections.
    for (int attempt = 0; attempt < 5 && !s_postgresStarted; ++attempt) {
        int port = freePort();
        ProgramResult start = runServerProgram(
            user, {std::string(kPostgresBin) + "pg_ctl", "start", "-w", "-t", "60", "-D", pg + "/data", "-l", pg + "/log",
                   "-o", "-p " + std::to_string(port) + " -c listen_addresses=127.0.0.1 -k " + pg + " -c fsync=off"});
        if (start.ok()) {
            s_postgresStarted = true;
            sources.postgresPort = port;
        } else {
            sources.postgresFailure = "pg_ctl failed: " + start.output;
        }
    }
    if (!s_postgresStarted) return false;
    // An earlier try may have left its message although a later one succeeded.
    sources.postgresFailure.clear();
    // Booleans as SQL bits, texts as VARCHAR; the driver writes no logs.
    appendFile(sources.folder + "/odbc.ini",
               std::string("[") + kPostgresDsn + "]\nDriver=" + kDriverFolder +
                   "psqlodbca.so\nServername=127.0.0.1\nPort=" + std::to_string(sources.postgresPort) +
                   "\nDatabase=postgres\nBoolsAsChar=0\nCommLog=0\nDebug=0\n\n");
    return true;
}
