/*
 * Tests Socket, its streams, InetAddress and the counted start-up of the socket layer over real
 * loopback connections. Typically a test starts the layer, sets up a Peer whose thread serves one
 * connection, connects a Socket to its port and compares the bytes or the exception message.
 * LayerStarted comes first in such a test so that it is destroyed last, after the sockets that
 * need the layer. Failures are expected under Winsock names and numbers, although the tests
 * themselves use POSIX sockets.
 */
#include "net/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "LocalServers.h"
#include "TraceCapture.h"

namespace SocketTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// E is caught before the general Throwable, and any other class gets an "other: " prefix, so the
// right message from the wrong class cannot pass. The caught pointer must be deleted, so the
// message is copied first.
template <class E, class F>
std::string messageOf(F f) {
    try {
        f();
    } catch (E* e) {
        std::string message = str(e->getMessage());
        Throwable::Delete(e);
        return message;
    } catch (Throwable* e) {
        std::string message = "other: " + str(e->toString());
        Throwable::Delete(e);
        return message;
    }
    return "nothing thrown";
}

// The sockets layer started for the length of a test.
struct LayerStarted {
    LayerStarted() { initSocketLayer(); }
    ~LayerStarted() { releaseSocketLayer(); }
};

// A listening loopback socket whose single connection is served by a
// function on a thread of its own.
class Peer {
public:
    // Binding and listening are done before the thread starts, so port() is valid at once. A
    // client can connect even before accept() is reached, because the system queues the
    // connection.
    explicit Peer(std::function<void(int)> serve) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The function is copied into the thread, since the constructor's argument is gone by the
        // time it runs. Things that function captured by reference must be declared before the
        // Peer, whose destructor waits for the thread.
        m_thread = std::thread([this, serve] {
            int connection = ::accept(m_listener, nullptr, nullptr);
            // Accept fails when the destructor shuts the listener down before anyone has
            // connected.
            if (connection < 0) return;
            serve(connection);
            ::close(connection);
        });
    }
    ~Peer() {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown above wakes a thread still waiting in accept(), without which this join
        // could wait forever. The listener is closed only afterwards, so its number cannot be
        // reused while the thread still has it.
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener;
    int m_port;
    std::thread m_thread;
};

// One send may take only part of the bytes, hence the loop. A failure just ends it, and the test
// then notices the missing bytes; MSG_NOSIGNAL keeps a vanished client from ending the process.
void sendAll(int handle, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Returns only when the other side has shut its sending half or the connection fails.
std::string receiveUntilEnd(int handle) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(handle, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

SmartObject<Socket> connectTo(int port) {
    return makeObject<Socket>(String("127.0.0.1"), port, -1);
}

}  // namespace

TEST(SocketLayerTest, CountsStartUpsAndFailsCallsWhileStopped) {
    // The count is shared by the whole process, so a test that forgot a release would be noticed
    // here.
    ASSERT_EQ(socketLayerCount(), 0);
    initSocketLayer();
    initSocketLayer();
    EXPECT_EQ(socketLayerCount(), 2);
    releaseSocketLayer();
    EXPECT_EQ(socketLayerCount(), 1);
    releaseSocketLayer();
    EXPECT_EQ(socketLayerCount(), 0);
    // A stopped layer fails socket calls as the platform does.
    int port = localservers::freeLoopbackPort();
    // No LayerStarted is alive here, so the call must fail for the stopped layer and not as a
    // refused connection.
    EXPECT_EQ(messageOf<SocketException>([&] { connectTo(port); }), "WSANOTINITIALISED[10093]");
}

TEST(SocketLayerTest, ErrorNamesAndTexts) {
    struct Case {
        // A code without a name in the layer, such as 10051, gives UNKNOWN.
        int32_t code;
        const char* name;
    } cases[] = {{10013, "WSAEACCES"},       {10035, "WSAEWOULDBLOCK"}, {10053, "WSAECONNABORTED"},
                 {10054, "WSAECONNRESET"},   {10060, "WSAETIMEDOUT"},   {10061, "WSAECONNREFUSED"},
                 {10065, "WSAEHOSTUNREACH"}, {10093, "WSANOTINITIALISED"}, {10051, "UNKNOWN"},
                 {0, "UNKNOWN"}};
    for (const Case& c : cases) EXPECT_EQ(str(wsaErrorName(c.code)), c.name) << c.code;
    EXPECT_EQ(str(socketErrorMessage(String("Socket read error"), 10054)), "Socket read error WSAECONNRESET [10054]");
    EXPECT_EQ(str(SocketException::ms_message), "Socket Exception");
    EXPECT_EQ(str(UnknownHostException::ms_message), "Unknown host");
}

TEST(InetAddressTest, DottedAddressAndNames) {
    LayerStarted layer;
    // The address comes back with a reference that belongs to the caller; adopt() takes it over
    // without adding another.
    SmartObject<InetAddress> dotted = SmartObject<InetAddress>::adopt(InetAddress::getByName(String("127.0.0.1")));
    EXPECT_EQ(str(dotted->toString()), "127.0.0.1");
    EXPECT_TRUE(dotted->m_bResolved);
    // The hash is the address in network byte order, XORed with a constant.
    EXPECT_EQ(static_cast<uint32_t>(dotted->hashCode()), inet_addr("127.0.0.1") ^ 0x12345678u);
    SmartObject<InetAddress> named = SmartObject<InetAddress>::adopt(InetAddress::getByName(String("localhost")));
    EXPECT_EQ(named->m_address.sin_addr.s_addr, inet_addr("127.0.0.1"));
    // Names under .invalid are reserved and never resolve, so the result does not depend on the
    // network.
    EXPECT_EQ(messageOf<UnknownHostException>([] { InetAddress::getByName(String("no-such-host.invalid")); }), "");
    // The length of 11 takes in the zero byte and the x. Were the name cut at the zero, it would
    // be localhost and resolve.
    EXPECT_EQ(messageOf<UnknownHostException>([] { InetAddress::getByName(String("localhost\0x", 11)); }), "");
}

TEST(SocketTest, RefusedConnectionAndInvalidPorts) {
    LayerStarted layer;
    SmartObject<Socket> socket = makeObject<Socket>();
    SmartObject<InetAddress> address = SmartObject<InetAddress>::adopt(InetAddress::getByName(String("127.0.0.1")));
    int port = localservers::freeLoopbackPort();
    EXPECT_EQ(messageOf<ConnectException>([&] { socket->connect(address.get(), port, -1); }), "WSAECONNREFUSED[10061]");
    EXPECT_FALSE(socket->isConnected());
    // Valid ports run from 1 to 65535, so 0 and 65536 test both edges.
    for (int bad : {0, -1, 65536, 100000})
        EXPECT_EQ(messageOf<IllegalArgumentException>([&] { socket->connect(address.get(), bad, -1); }), "Invalid port")
            << bad;
    EXPECT_FALSE(socket->isConnected());
}

TEST(SocketTest, ReadsUntilTheEndWhichStays) {
    LayerStarted layer;
    // The last byte must arrive as 255. Read as a signed char it would be -1, the mark of the end,
    // and the loop below would stop after abc.
    Peer peer([](int connection) { sendAll(connection, "abc\xff"); });
    SmartObject<Socket> socket = connectTo(peer.port());
    EXPECT_EQ(socket->getPort(), peer.port());
    EXPECT_GT(socket->getLocalPort(), 0);
    unsigned char buffer[16];
    EXPECT_EQ(socket->read(buffer, 0), 0);
    InputStream* in = nullptr;
    socket->getInputStream(&in);
    InputStreamPtr input;
    input = in;
    // The smart pointer has its own reference, so the one from getInputStream() is released.
    in->Release();
    std::string got;
    for (int c = input->read(); c != -1; c = input->read()) got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "abc\xff");
    // Reaching the end is not a failure: it can be read again, and the socket still counts as
    // connected.
    EXPECT_EQ(socket->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(socket->read(buffer, sizeof buffer), -1);
    EXPECT_TRUE(socket->isConnected());
}

TEST(SocketTest, SkipsThroughTheStream) {
    LayerStarted layer;
    std::string bytes = localservers::patternBytes(1200);
    Peer peer([&](int connection) { sendAll(connection, bytes); });
    SmartObject<Socket> socket = connectTo(peer.port());
    InputStream* in = nullptr;
    socket->getInputStream(&in);
    EXPECT_EQ(in->skip(0), 0);
    EXPECT_EQ(in->skip(1000), 1000);
    EXPECT_EQ(in->read(), static_cast<unsigned char>(bytes[1000]));
    // Of 1200 bytes, 1000 were skipped and one read, so only 199 are left. After that a skip
    // reports the end with -1, whereas skipping nothing gives 0.
    EXPECT_EQ(in->skip(1000), 199);
    EXPECT_EQ(in->skip(10), -1);
    in->Release();
}

TEST(SocketTest, ClosingTheOutputStreamShutsTheSendingSideOnly) {
    LayerStarted layer;
    // Filled by the peer's thread before it answers, and compared only once the answer has been
    // read to its end.
    std::string received;
    Peer peer([&](int connection) {
        received = receiveUntilEnd(connection);
        sendAll(connection, "bye");
    });
    SmartObject<Socket> socket = connectTo(peer.port());
    OutputStream* out = nullptr;
    socket->getOutputStream(&out);
    out->write(reinterpret_cast<const unsigned char*>("hi"), 2);
    out->write('!');
    // This end of sending is what lets receiveUntilEnd() return in the peer. Without it each side
    // would wait for the other.
    out->close();
    out->Release();
    unsigned char buffer[8] = {};
    int total = 0;
    for (int n; (n = socket->read(buffer + total, 8 - total)) > 0;) total += n;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), total), "bye");
    EXPECT_EQ(received, "hi!");
}

TEST(SocketTest, ReadTimeOutFailsWithTimedOut) {
    LayerStarted layer;
    // Keeps the peer holding its connection open and silent. It must be set before the test ends,
    // or the Peer's destructor would wait for its thread forever.
    std::atomic<bool> done{false};
    Peer peer([&](int) {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    SmartObject<Socket> socket = connectTo(peer.port());
    EXPECT_EQ(socket->getSoTimeout(), 0);
    socket->setSoTimeout(200);
    EXPECT_EQ(socket->getSoTimeout(), 200);
    unsigned char buffer[4];
    EXPECT_EQ(messageOf<SocketException>([&] { socket->read(buffer, 4); }), "Socket read error WSAETIMEDOUT [10060]");
    // A timeout gives the connection up, so the next read finds no active socket instead of
    // waiting again.
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(messageOf<NotActiveException>([&] { socket->read(buffer, 4); }), "");
    done = true;
}

// With SIGPIPE at its default a write to a closed peer would end the
// process; the layer must turn it into an exception.
TEST(SocketTest, WritingToAClosedPeerRaisesInsteadOfSignalling) {
    LayerStarted layer;
    Peer peer([](int connection) { ::shutdown(connection, SHUT_RDWR); });
    SmartObject<Socket> socket = connectTo(peer.port());
    unsigned char end;
    // Waiting for the end first makes sure that the peer has shut down before anything is written.
    ASSERT_EQ(socket->read(&end, 1), -1);
    struct sigaction saved = {}, byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, &saved);
    std::string message = messageOf<SocketException>([&] {
        std::string block(65536, 'x');
        // The first writes may still succeed, since the system only learns of the reset after
        // sending. Up to 4 MiB are written so that one of them meets it.
        for (int i = 0; i < 64; i++) socket->write(reinterpret_cast<const unsigned char*>(block.data()), 65536);
    });
    sigaction(SIGPIPE, &saved, nullptr);
    // Which of the two errors shows up depends on how the system reports the broken connection at
    // that moment.
    EXPECT_TRUE(message == "Socket write error WSAECONNABORTED [10053]" ||
                message == "Socket write error WSAECONNRESET [10054]")
        << message;
    EXPECT_FALSE(socket->isConnected());
}

namespace {
std::atomic<int> s_alarms{0};
void countAlarm(int) { s_alarms++; }
}  // namespace

// Signals that interrupt a blocked receive must not turn into failures.
TEST(SocketTest, InterruptedReadsAreMadeAgain) {
    LayerStarted layer;
    Peer peer([](int connection) {
        // With an alarm each 50 ms, about twelve arrive before the data does, far inside the 30
        // second timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        sendAll(connection, "late");
    });
    SmartObject<Socket> socket = connectTo(peer.port());
    socket->setSoTimeout(30000);
    struct sigaction handler = {}, saved = {};
    handler.sa_handler = countAlarm;  // no SA_RESTART: recv sees EINTR
    sigaction(SIGALRM, &handler, &saved);
    itimerval every = {{0, 50000}, {0, 50000}};
    itimerval off = {};
    s_alarms = 0;
    setitimer(ITIMER_REAL, &every, nullptr);
    unsigned char buffer[4];
    int total = 0;
    for (int n; total < 4 && (n = socket->read(buffer + total, 4 - total)) > 0;) total += n;
    // The timer is stopped before the old handler returns, as an alarm under the default action
    // would end the process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), total), "late");
    // Shows that alarms really came; otherwise the test would pass without having tried anything.
    EXPECT_GT(s_alarms.load(), 0);
}

TEST(SocketTest, ClosingTracesNothingForAHealthySocket) {
    LayerStarted layer;
    Peer peer([](int connection) { receiveUntilEnd(connection); });
    SmartObject<Socket> socket = connectTo(peer.port());
    // Capturing begins after the connection is made, so only what closing writes is seen. The
    // second close must be as silent as the first.
    TraceCapture trace;
    socket->close();
    socket->close();
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(trace.text(), "");
    SmartObject<ServerSocket> server = makeObject<ServerSocket>();
    EXPECT_EQ(server->m_hSocket, -1);
}

TEST(SocketTest, StreamsWithoutASocketAreNotActive) {
    // No layer is started here: having no socket must be noticed first and give
    // NotActiveException, not a layer error.
    SmartObject<SocketInputStream> in = makeObject<SocketInputStream>();
    SmartObject<SocketOutputStream> out = makeObject<SocketOutputStream>();
    EXPECT_EQ(messageOf<NotActiveException>([&] { in->read(); }), "");
    EXPECT_EQ(messageOf<NotActiveException>([&] { out->write('x'); }), "");
    SmartObject<Socket> unconnected = makeObject<Socket>();
    unsigned char byte;
    EXPECT_EQ(messageOf<NotActiveException>([&] { unconnected->write(&byte, 1); }), "");
}

}  // namespace SocketTestLocal
