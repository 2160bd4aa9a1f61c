// Real HTTP servers for the client's tests and bench, on 127.0.0.1 only:
// nginx with a configuration and a prefix of its own in a temporary folder
// (static files, redirections, Basic authentication, Set-Cookie, an echo
// of the request's Authorization, Cookie and Host lines, chunked answers,
// and a second server as the target of redirections to another host:port),
// and the Python answer server of answer_server.py for answers nginx does
// not give.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <fstream>
#include <string>
#include <thread>

#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace localservers {

// A port nothing listens on at the moment of asking.
inline int freeLoopbackPort() {
    // Binding to port 0, left by the zeroed address, makes the system choose a free port, which
    // getsockname then reads back. The socket is closed before returning, so the port is not
    // reserved and a caller must cope with finding it taken.
    int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(handle);
    return ntohs(address.sin_port);
}

// Tries a real connection and drops it at once, so the server sees a client that sends nothing.
inline bool acceptsConnections(int port) {
    int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return ok;
}

inline void writeFile(const std::string& path, const std::string& text) {
    // The stream is closed on return, so a server started afterwards reads the whole text. An
    // existing file is replaced.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Bytes that show where they sit: each run of 16 names its offset.
inline std::string patternBytes(size_t size) {
    std::string bytes;
    bytes.reserve(size);
    char piece[17];
    for (size_t offset = 0; bytes.size() < size; offset += 16) {
        // Fifteen hexadecimal digits and a line feed make 16 bytes, and the 17th place takes the
        // closing zero. The second piece is 000000000000010 and a line feed.
        std::snprintf(piece, sizeof piece, "%015zx\n", offset);
        bytes.append(piece, 16);
    }
    // The loop adds whole pieces, so the last one may go too far: for a size of 20 it builds 32
    // bytes and cuts them back.
    bytes.resize(size);
    return bytes;
}

}  // namespace localservers

// Construct it, check ready(), and only then use the ports or the URL. The constructor does not
// throw when nginx fails to come up; it just leaves ready() false.
class NginxServer {
public:
    // The user and password its "/private/" folder asks for.
    static constexpr const char* kUser = "Aladdin";
    static constexpr const char* kPassword = "open sesame";

    NginxServer() {
        using namespace localservers;
        m_root = m_dir.path() + "/html";
        // Parents come before their children because mkdir makes one level only. The chunked
        // folder must exist before addFile() puts its first link there.
        for (const char* folder : {"/html", "/html/private", "/html/chunked", "/html/short", "/tmp"})
            ::mkdir((m_dir.path() + folder).c_str(), 0755);
        writeFile(m_root + "/private/secret.txt", "the secret\n");
        writeFile(m_root + "/short/hello.txt", "hello from nginx\n");
        // The PLAIN mark tells nginx that the password stands in the file unhashed.
        writeFile(m_dir.path() + "/htpasswd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
        addFile("hello.txt", "hello from nginx\n");
        // Each attempt asks for new ports, since another process may take one between the asking
        // and nginx's own bind. The loop ends with the first start that succeeds.
        for (int attempt = 0; attempt < 5 && !m_ready; attempt++) start();
    }

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    int otherPort() const { return m_otherPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string root() const { return m_root; }
    std::string errorLog() const { return m_dir.path() + "/error.log"; }
    // A file served as it stands at "/name" and chunked at "/chunked/name".
    void addFile(const std::string& name, const std::string& bytes) {
        // The link makes both addresses serve the same bytes. Adding a name again rewrites the
        // file, and the link already there still leads to it.
        localservers::writeFile(m_root + "/" + name, bytes);
        ::symlink((m_root + "/" + name).c_str(), (m_root + "/chunked/" + name).c_str());
    }

private:
    // Makes one attempt and leaves m_ready telling how it went; the constructor decides whether to
    // try again.
    void start() {
        using namespace localservers;
        m_port = freeLoopbackPort();
        m_otherPort = freeLoopbackPort();
        // The first port is free again when the second is asked for, so both can be the same
        // number. The two servers need different ones, and returning here lets the next attempt
        // choose again.
        if (m_otherPort == m_port) return;
        std::string conf = m_dir.path() + "/nginx.conf";
        // The ports are written into the configuration, so it is made anew for each attempt and
        // before nginx starts.
        writeFile(conf, config());
        // The prefix, configuration and error log are all given on the command line, so nginx uses
        // nothing of an installed setup's own files for them.
        m_nginx = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"nginx", "-p", m_dir.path() + "/", "-c", conf, "-e", errorLog()},
            m_dir.path() + "/nginx.out");
        // An nginx that could not have its ports (taken meanwhile) exits at once.
        bool settled = waitUntil(
            [&] { return !m_nginx->running() || (acceptsConnections(m_port) && acceptsConnections(m_otherPort)); },
            std::chrono::milliseconds(20));
        // The wait also ends when nginx has exited, so being settled is not enough; the process
        // must still be running.
        m_ready = settled && m_nginx->running();
        if (!m_ready) m_nginx.reset();
    }

    std::string config() const {
        std::string prefix = m_dir.path();
        // Nginx fills in the variables for each request, so a test sees the headers that really
        // arrived. The doubled backslash leaves an escape that nginx itself turns into a line end.
        std::string echo = "return 200 \"auth=[$http_authorization] cookie=[$http_cookie] host=[$http_host] "
                           "connection=[$connection]\\n\";";
        // Without daemon and master process, the program started is the server itself, so
        // running() tells the truth about it. The temporary paths lie in the test's folder because
        // the default ones may not be writable. Under /chunked/ the sub_filter never matches, but
        // having it active makes nginx drop Content-Length and send chunks to HTTP/1.1 clients.
        // From /r1 it takes four redirections to reach /hello.txt.
        return "daemon off;\nmaster_process off;\nworker_processes 1;\n"
               "error_log " + prefix + "/error.log;\npid " + prefix + "/nginx.pid;\n"
               "events { worker_connections 256; }\n"
               "http {\n"
               "  access_log off;\n"
               "  client_body_temp_path " + prefix + "/tmp/body;\n"
               "  proxy_temp_path " + prefix + "/tmp/proxy;\n"
               "  fastcgi_temp_path " + prefix + "/tmp/fastcgi;\n"
               "  uwsgi_temp_path " + prefix + "/tmp/uwsgi;\n"
               "  scgi_temp_path " + prefix + "/tmp/scgi;\n"
               "  types { text/plain txt; }\n  default_type application/octet-stream;\n"
               "  keepalive_requests 1000000;\n  keepalive_timeout 120s;\n"
               "  sendfile on;\n"
               "  server {\n"
               "    listen 127.0.0.1:" + std::to_string(m_port) + ";\n"
               "    root " + m_root + ";\n"
               "    location = /echo { " + echo + " }\n"
               "    location = /found { return 302 /hello.txt; }\n"
               "    location = /r1 { return 302 /r2; }\n"
               "    location = /r2 { return 302 /r3; }\n"
               "    location = /r3 { return 302 /r4; }\n"
               "    location = /r4 { return 302 /hello.txt; }\n"
               "    location = /setcookie { add_header Set-Cookie \"SID=abc; path=/\"; return 200 \"set\\n\"; }\n"
               "    location = /cross { return 302 http://127.0.0.1:" + std::to_string(m_otherPort) + "/echo; }\n"
               "    location = /crosscookie { return 302 http://127.0.0.1:" + std::to_string(m_otherPort) +
               "/setcookie; }\n"
               "    location /private/ { auth_basic \"zone\"; auth_basic_user_file " + prefix + "/htpasswd; }\n"
               "    location /chunked/ { sub_filter 'NEVER-IN-THE-FILE' 'x'; sub_filter_once off;"
               " sub_filter_types *; }\n"
               "    location /short/ { keepalive_timeout 1s; }\n"
               "  }\n"
               "  server {\n"
               "    listen 127.0.0.1:" + std::to_string(m_otherPort) + ";\n"
               "    location = /echo { " + echo + " }\n"
               "    location = /setcookie { add_header Set-Cookie \"OTHER=1; path=/\"; return 200 \"set\\n\"; }\n"
               "  }\n"
               "}\n";
    }

    // Members are destroyed in reverse order, so the program object, declared last, goes before
    // the folder its files are in.
    TempDir m_dir;
    std::string m_root;
    int m_port = 0;
    int m_otherPort = 0;
    bool m_ready = false;
    std::unique_ptr<BackgroundProgram> m_nginx;
};

#ifdef MIROVEX_NET_TEST_DIR
// Runs the Python server for the life of the object. It is compiled only when the build names the
// folder holding the script. As with NginxServer, check ready() before using the port.
class AnswerServer {
public:
    AnswerServer() {
        std::string portFile = m_dir.path() + "/port";
        m_server = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"python3", std::string(MIROVEX_NET_TEST_DIR) + "/answer_server.py", portFile},
            m_dir.path() + "/server.out");
        // A server that could not start ends without a port.
        waitUntil(
            [&] {
                // The file is opened anew on each try, as it may not exist yet. Until a number can
                // be read m_port stays 0, which also serves as the sign of failure below.
                std::ifstream in(portFile);
                return (static_cast<bool>(in >> m_port) && m_port > 0) || !m_server->running();
            },
            std::chrono::milliseconds(20));
        m_ready = m_port > 0;
    }

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // Declared before the program, so that it is destroyed after it.
    TempDir m_dir;
    std::unique_ptr<BackgroundProgram> m_server;
    int m_port = 0;
    bool m_ready = false;
};
#endif
