/*
 * Wraps POSIX IPv4 TCP sockets in a Socket class with an input and an output stream, and reports
 * failures by Windows Sockets numbers and names. A failing call puts its translated errno into the
 * thread's s_nLastError, from which the exception text is built, so the order of recording,
 * formatting and closing matters. initSocketLayer() has to run first, because connecting and
 * transferring check its count. Waiting happens inside the blocking calls or, in waiting mode and
 * for a connect with a limit, in waitFor(), which also watches a deadline and a cancel handle.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstring>

#include "core/Module.h"

// Defines the class together with the storage of its static message, so that each exception type
// below takes one line.
#define NET_IMPLEMENT_SOCKET_EXCEPTION(X, Base, text) \
    LARK_IMPLEMENT_CLASS(X, Base)                     \
    String X::ms_message(text);

NET_IMPLEMENT_SOCKET_EXCEPTION(SocketException, IOException, "Socket Exception")
NET_IMPLEMENT_SOCKET_EXCEPTION(ConnectException, SocketException, "Connect Exception")
NET_IMPLEMENT_SOCKET_EXCEPTION(BindException, SocketException, "Bind Exception")
NET_IMPLEMENT_SOCKET_EXCEPTION(UnknownHostException, IOException, "Unknown host")
#undef NET_IMPLEMENT_SOCKET_EXCEPTION

LARK_IMPLEMENT_CLASS(InetAddress, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Socket, ObjectRefCount)
LARK_IMPLEMENT_CLASS(ServerSocket, ObjectRefCount)
LARK_IMPLEMENT_CLASS(SocketInputStream, ObjectRefCount)
LARK_BEGIN_INTERFACE_MAP(SocketInputStream, CodeObject)
LARK_INTERFACE(SocketInputStream, InputStream)
LARK_END_INTERFACE_MAP()
LARK_IMPLEMENT_CLASS(SocketOutputStream, ObjectRefCount)
LARK_BEGIN_INTERFACE_MAP(SocketOutputStream, CodeObject)
LARK_INTERFACE(SocketOutputStream, OutputStream)
LARK_END_INTERFACE_MAP()

namespace {

// Exceptions are taken singly from the global allocator.
const bool s_socketPoolsSet = [] {
    SocketException::s_class.setElementsPerBlock(0);
    ConnectException::s_class.setElementsPerBlock(0);
    BindException::s_class.setElementsPerBlock(0);
    UnknownHostException::s_class.setElementsPerBlock(0);
    return true;
}();

int32_t s_nStartups = 0;
// One per thread, like errno, so that a failure elsewhere cannot replace the code a thread is
// about to format.
thread_local int32_t s_nLastError = 0;

struct ErrorName {
    int32_t code;
    const char* name;
};
// A code without an entry, such as kAddressInUse, is shown as "UNKNOWN" next to its number.
const ErrorName kErrorNames[] = {
    {WsaError::kInterrupted, "WSAEINTR"},
    {WsaError::kAccess, "WSAEACCES"},
    {WsaError::kFault, "WSAEFAULT"},
    {WsaError::kInvalid, "WSAEINVAL"},
    {WsaError::kWouldBlock, "WSAEWOULDBLOCK"},
    {WsaError::kInProgress, "WSAEINPROGRESS"},
    {WsaError::kNotSocket, "WSAENOTSOCK"},
    {WsaError::kMessageSize, "WSAEMSGSIZE"},
    {WsaError::kNotSupported, "WSAEOPNOTSUPP"},
    {WsaError::kNetDown, "WSAENETDOWN"},
    {WsaError::kNetReset, "WSAENETRESET"},
    {WsaError::kConnectionAborted, "WSAECONNABORTED"},
    {WsaError::kConnectionReset, "WSAECONNRESET"},
    {WsaError::kNoBuffers, "WSAENOBUFS"},
    {WsaError::kNotConnected, "WSAENOTCONN"},
    {WsaError::kShutdown, "WSAESHUTDOWN"},
    {WsaError::kTimedOut, "WSAETIMEDOUT"},
    {WsaError::kConnectionRefused, "WSAECONNREFUSED"},
    {WsaError::kHostUnreachable, "WSAEHOSTUNREACH"},
    {WsaError::kNotInitialised, "WSANOTINITIALISED"},
};

// The Windows Sockets number of an errno. The sockets are blocking, so
// EAGAIN only comes from a receive or send time-out.
int32_t wsaErrorOf(int error) {
    switch (error) {
    case EACCES: case EPERM: return WsaError::kAccess;
    case EFAULT: return WsaError::kFault;
    case EINVAL: return WsaError::kInvalid;
    case EAGAIN: case ETIMEDOUT: return WsaError::kTimedOut;
    case EINPROGRESS: case EALREADY: return WsaError::kInProgress;
    case ENOTSOCK: case EBADF: return WsaError::kNotSocket;
    case EMSGSIZE: return WsaError::kMessageSize;
    case EOPNOTSUPP: return WsaError::kNotSupported;
    case EADDRINUSE: return WsaError::kAddressInUse;
    case EADDRNOTAVAIL: return WsaError::kAddressNotAvailable;
    case ENETDOWN: return WsaError::kNetDown;
    case ENETUNREACH: return WsaError::kNetUnreachable;
    case ENETRESET: return WsaError::kNetReset;
    case ECONNABORTED: case EPIPE: return WsaError::kConnectionAborted;
    case ECONNRESET: return WsaError::kConnectionReset;
    case ENOBUFS: case ENOMEM: case EMFILE: case ENFILE: return WsaError::kNoBuffers;
    case ENOTCONN: return WsaError::kNotConnected;
    case ESHUTDOWN: return WsaError::kShutdown;
    case ECONNREFUSED: return WsaError::kConnectionRefused;
    case EHOSTUNREACH: return WsaError::kHostUnreachable;
    // Keeps an unlisted errno recognisable: 5 becomes 10005.
    default: return 10000 + error;
    }
}

// Every call records its failure; -1 is the failure result of each.
int failWith(int32_t code) {
    s_nLastError = code;
    return -1;
}

// Has to follow the failed call directly, since another library call may overwrite errno.
int failFromErrno() { return failWith(wsaErrorOf(errno)); }

// Socket calls fail as the platform's do before the layer is started.
bool layerStarted() {
    if (s_nStartups > 0) return true;
    failWith(WsaError::kNotInitialised);
    return false;
}

void traceLastError() { libraryModule().trace(lastSocketErrorText() + "\n"); }

// A connect interrupted by a signal goes on in the background; wait for it.
int finishInterruptedConnect(int handle) {
    // A second connect() would not wait for the first one. The socket turns writable when the
    // attempt is over, whether it succeeded or not, and SO_ERROR then holds the outcome.
    pollfd waiting = {handle, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return failFromErrno();
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return failFromErrno();
    return error == 0 ? 0 : failWith(wsaErrorOf(error));
}

int connectHandle(int handle, const sockaddr_in& address) {
    if (!layerStarted()) return -1;
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno == EINTR) return finishInterruptedConnect(handle);
    return failFromErrno();
}

int setIntOption(int handle, int name, int value) {
    return ::setsockopt(handle, SOL_SOCKET, name, &value, sizeof value) == 0 ? 0 : failFromErrno();
}

int setTimeOption(int handle, int name, int32_t millis) {
    // 2500 ms become 2 s and 500000 microseconds. A value of 0 turns the kernel's time-out off.
    timeval time = {millis / 1000, static_cast<suseconds_t>(millis % 1000) * 1000};
    return ::setsockopt(handle, SOL_SOCKET, name, &time, sizeof time) == 0 ? 0 : failFromErrno();
}

}  // namespace

// ------------------------------------------------------------ the layer

void initSocketLayer() {
    // POSIX sockets need no start-up; the count alone tells whether the
    // layer is open for socket calls.
    s_nStartups++;
}

void releaseSocketLayer() {
    // Stops at 0, so that a surplus release cannot cancel a later start.
    if (s_nStartups > 0) s_nStartups--;
}

int32_t socketLayerCount() { return s_nStartups; }

int32_t lastSocketError() { return s_nLastError; }

String wsaErrorName(int32_t code) {
    for (const ErrorName& entry : kErrorNames)
        if (entry.code == code) return String(entry.name);
    return String("UNKNOWN");
}

String lastSocketErrorText() {
    int32_t code = lastSocketError();
    return wsaErrorName(code) + "[" + code + "]";
}

String socketErrorMessage(const String& message, int32_t code) {
    return message + " " + wsaErrorName(code) + " [" + code + "]";
}

void closeSocketHandle(int handle) {
    // Fails on a socket that never got connected; that is only traced, and the handle is closed
    // all the same. Both steps may overwrite the last error, so a caller that wants to report an
    // earlier one must save it first.
    if (::shutdown(handle, SHUT_RDWR) != 0) {
        failFromErrno();
        traceLastError();
    }
    if (::close(handle) != 0) {
        failFromErrno();
        traceLastError();
    }
}

int64_t monotonicMillis() {
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 3 s and 250000000 ns give 3250. The monotonic clock is not moved when the system time is
    // set, so deadlines built on it hold.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ------------------------------------------------------------ InetAddress

InetAddress::InetAddress() : m_bResolved(0) {
    std::memset(&m_address, 0, sizeof m_address);
    // Marks an address that is not resolved yet; an all-zero address would mean INADDR_ANY.
    m_address.sin_addr.s_addr = INADDR_NONE;
}

InetAddress* InetAddress::getByName(const String& host) {
    SmartObject<InetAddress> address = makeObject<InetAddress>();
    in_addr_t dotted = ::inet_addr(host.c_str());
    if (dotted == INADDR_NONE) {
        addrinfo hints = {};
        // The result is read as a sockaddr_in below, so only IPv4 entries may come back. The first
        // one found is used.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // A NUL inside the name would resolve a shorter name than asked.
        if (host.isEmpty() || static_cast<int>(std::strlen(host.c_str())) != host.length() ||
            ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
            throw new UnknownHostException();
        dotted = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(found);
    }
    address->m_address.sin_addr.s_addr = dotted;
    address->m_hostName = host;
    address->m_bResolved = 1;
    InetAddress* result = address.get();
    // The smart pointer gives up its reference on return; this one is for the caller, who has to
    // release it.
    result->AddRef();
    return result;
}

int32_t InetAddress::hashCode() const {
    // XOR with a constant maps different addresses to different hash codes.
    return static_cast<int32_t>(static_cast<uint32_t>(m_address.sin_addr.s_addr) ^ 0x12345678u);
}

// ------------------------------------------------------------ Socket

Socket::Socket()
    : m_hSocket(-1), m_nRemotePort(0), m_nLocalPort(0), m_bEndOfInput(0), m_hCancel(-1), m_nDeadline(0),
      m_nTimeoutMillis(0) {}

Socket::Socket(const String& host, int32_t port, int32_t localPort) : Socket() {
    // getByName() returns an owned reference, which adopt() takes over without adding another.
    SmartObject<InetAddress> address = SmartObject<InetAddress>::adopt(InetAddress::getByName(host));
    connect(address.get(), port, localPort);
}

Socket::~Socket() { close(); }

void Socket::setDefaultOptions() {
    setIntOption(m_hSocket, SO_OOBINLINE, 0);
    // With lingering off, close() returns at once and the system sends what is still queued in the
    // background.
    linger noLinger = {0, 0};
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    // Takes effect only if set before bind(); it lets a fixed local port be bound again while old
    // connections on it are still timing out.
    setIntOption(m_hSocket, SO_REUSEADDR, 1);
}

void Socket::connect(const InetAddress* address, int32_t port, int32_t localPort) {
    connect(address, port, localPort, 0);
}

void Socket::connect(const InetAddress* address, int32_t port, int32_t localPort, int32_t connectMillis) {
    if (port < 1 || port > 65535) throw new IllegalArgumentException(String("Invalid port"));
    if (!layerStarted()) throw new SocketException(lastSocketErrorText());
    m_hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_hSocket < 0) {
        m_hSocket = -1;
        failFromErrno();
        throw new SocketException(lastSocketErrorText());
    }
    setDefaultOptions();
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Both -1 and 0 let the system choose a free port.
    local.sin_port = htons(static_cast<uint16_t>(localPort == -1 ? 0 : localPort));
    if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        failFromErrno();
        // Copied before close(), whose shutdown() of the unconnected socket fails and records an
        // error of its own.
        String text = lastSocketErrorText();
        close();
        throw new BindException(text);
    }
    sockaddr_in remote = {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    // Only the IP address is taken from the InetAddress; family and port are filled in here.
    remote.sin_addr = address->m_address.sin_addr;
    bool bounded = connectMillis > 0 || isWaitingMode();
    int result = bounded ? -1 : connectHandle(m_hSocket, remote);
    if (bounded) {
        // Non-blocking, connect() returns at once with EINPROGRESS and the wait can be bounded.
        // The old flags are put back afterwards, on success and on failure.
        int flags = ::fcntl(m_hSocket, F_GETFL);
        ::fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK);
        result = ::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
        if (result != 0) result = (errno == EINPROGRESS || errno == EINTR) ? finishConnect(connectMillis) : failFromErrno();
        ::fcntl(m_hSocket, F_SETFL, flags);
    }
    if (result != 0) {
        String text = lastSocketErrorText();
        close();
        throw new ConnectException(text);
    }
}

// The end of a connect under way: its own limit, the deadline and the
// cancel handle bound the wait.
int Socket::finishConnect(int32_t connectMillis) {
    // The wait is limited by lending the earlier end to m_nDeadline. At time 10000 a limit of 3000
    // gives 13000; a deadline of 12000 would stay in force, one of 20000 would be replaced.
    int64_t connectEnd = connectMillis > 0 ? monotonicMillis() + connectMillis : 0;
    int64_t deadline = m_nDeadline;
    if (connectEnd != 0 && (deadline == 0 || connectEnd < deadline)) m_nDeadline = connectEnd;
    int waited = waitFor(POLLOUT, 0);
    // Restored before the result is looked at, so that later reads and writes are not bound by the
    // connect's limit.
    m_nDeadline = deadline;
    if (waited != 0) return -1;
    // A refused connect makes the socket ready as well; only SO_ERROR tells the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return failFromErrno();
    return error == 0 ? 0 : failWith(wsaErrorOf(error));
}

// Returns 0 once the socket is ready, or -1 with the reason recorded. A limit of 0 means none, and
// so does a deadline of 0; without either, poll() waits until an event comes.
int Socket::waitFor(short events, int32_t limitMillis) {
    for (;;) {
        int64_t wait = limitMillis > 0 ? limitMillis : -1;
        if (m_nDeadline != 0) {
            // Worked out anew on each pass, so that signals do not push the deadline back. With a
            // limit of 5000 and 1200 left, the wait is 1200.
            int64_t left = m_nDeadline - monotonicMillis();
            if (left <= 0) return failWith(WsaError::kTimedOut);
            if (wait < 0 || left < wait) wait = left;
        }
        // poll() takes an int. A deadline more than about 24 days off is waited for in several
        // passes.
        if (wait > 0x7FFFFFFF) wait = 0x7FFFFFFF;
        pollfd waiting[2] = {{m_hSocket, events, 0}, {m_hCancel, POLLIN, 0}};
        int ready = ::poll(waiting, m_hCancel == -1 ? 1 : 2, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return failFromErrno();
        // Tested before the socket's own result, so a cancel wins when both are ready. The handle
        // is not read here.
        if (m_hCancel != -1 && waiting[1].revents != 0) return failWith(WsaError::kInterrupted);
        if (ready > 0) return 0;
        // Nothing came: the deadline is checked again, the time-out has run out.
        if (m_nDeadline == 0 || (limitMillis > 0 && wait == limitMillis)) return failWith(WsaError::kTimedOut);
    }
}

void Socket::close() {
    // Makes a repeated close harmless, such as the destructor's after an explicit one.
    if (m_hSocket == -1) return;
    closeSocketHandle(m_hSocket);
    m_hSocket = -1;
}

void Socket::getInputStream(InputStream** out) {
    *out = static_cast<InputStream*>(new SocketInputStream(this));
}

void Socket::getOutputStream(OutputStream** out) {
    *out = static_cast<OutputStream*>(new SocketOutputStream(this));
}

int32_t Socket::getLocalPort() {
    // Asked of the system once and then kept, so the port can still be read after close() if it
    // was queried before. It is 0 while unknown.
    if (m_nLocalPort < 1 && m_hSocket != -1) {
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        if (::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_nLocalPort = ntohs(address.sin_port);
            m_localAddress.m_address = address;
        }
    }
    return m_nLocalPort;
}

int32_t Socket::getPort() {
    // Cached in the same way as the local port; the peer's address is stored along with it.
    if (m_nRemotePort < 1 && m_hSocket != -1) {
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        if (::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_nRemotePort = ntohs(address.sin_port);
            m_remoteAddress.m_address = address;
        }
    }
    return m_nRemotePort;
}

int32_t Socket::getSoTimeout() {
    timeval time = {};
    socklen_t length = sizeof time;
    if (!layerStarted() || ::getsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, &time, &length) != 0) {
        // With no socket, the code becomes kNotSocket. When only the layer is closed,
        // layerStarted() has already recorded the reason and errno says nothing about it.
        if (m_hSocket == -1 || errno == EBADF) failWith(WsaError::kNotSocket);
        else if (s_nStartups > 0) failFromErrno();
        throw new SocketException(lastSocketErrorText());
    }
    return static_cast<int32_t>(time.tv_sec * 1000 + time.tv_usec / 1000);
}

void Socket::setSoTimeout(int32_t millis) {
    if (millis < 0) millis = 0;
    // Kept besides the kernel options because waiting mode uses MSG_DONTWAIT, where the kernel's
    // time-outs play no part; waitFor() gets this value instead.
    m_nTimeoutMillis = millis;
    if (!layerStarted() || setTimeOption(m_hSocket, SO_RCVTIMEO, millis) != 0 ||
        setTimeOption(m_hSocket, SO_SNDTIMEO, millis) != 0)
        throw new SocketException(lastSocketErrorText());
}

// The code is passed in by value, since close() may record another error before the message is
// built.
void Socket::failAndClose(const String& message, int32_t code) {
    close();
    throw new SocketException(socketErrorMessage(message, code));
}

int32_t Socket::read(unsigned char* buffer, int32_t count) {
    if (m_hSocket == -1) throw new NotActiveException();
    // The peer's end of input is remembered, so further reads return -1 without another recv().
    // After a failure the handle is gone, and the check above throws instead.
    if (m_bEndOfInput) return -1;
    // recv() with a count of 0 returns 0, which would be mistaken for the peer's end.
    if (count <= 0) return 0;
    if (!layerStarted()) {
        m_bEndOfInput = 1;
        failAndClose(String("Socket read error"), lastSocketError());
    }
    ssize_t received;
    do {
        if (isWaitingMode() && waitFor(POLLIN, m_nTimeoutMillis) != 0) {
            m_bEndOfInput = 1;
            failAndClose(String("Socket read error"), lastSocketError());
        }
        // MSG_DONTWAIT keeps recv() from blocking if the data poll() announced is not there after
        // all; the loop then waits again. Outside waiting mode EAGAIN means that SO_RCVTIMEO ran
        // out, so it is not retried and is reported as kTimedOut.
        received = ::recv(m_hSocket, buffer, static_cast<size_t>(count), isWaitingMode() ? MSG_DONTWAIT : 0);
    } while (received < 0 && (errno == EINTR || (isWaitingMode() && (errno == EAGAIN || errno == EWOULDBLOCK))));
    if (received > 0) return static_cast<int32_t>(received);
    if (received == 0) {
        m_bEndOfInput = 1;
        return -1;
    }
    // errno is translated before failAndClose(), whose system calls may change it.
    int32_t code = wsaErrorOf(errno);
    s_nLastError = code;
    m_bEndOfInput = 1;
    failAndClose(String("Socket read error"), code);
}

int32_t Socket::write(const unsigned char* buffer, int32_t count) {
    if (m_hSocket == -1) throw new NotActiveException();
    if (!layerStarted()) failAndClose(String("Socket write error"), lastSocketError());
    int32_t total = 0;
    while (total < count) {
        // The time-out applies to each wait for buffer space, not to the write as a whole.
        if (isWaitingMode() && waitFor(POLLOUT, m_nTimeoutMillis) != 0)
            failAndClose(String("Socket write error"), lastSocketError());
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default. With it the call fails with EPIPE, reported as
        // kConnectionAborted.
        int flags = MSG_NOSIGNAL | (isWaitingMode() ? MSG_DONTWAIT : 0);
        ssize_t sent = ::send(m_hSocket, buffer + total, static_cast<size_t>(count - total), flags);
        if (sent < 0 && (errno == EINTR || (isWaitingMode() && (errno == EAGAIN || errno == EWOULDBLOCK)))) continue;
        if (sent == 0) break;
        if (sent < 0) {
            int32_t code = wsaErrorOf(errno);
            s_nLastError = code;
            failAndClose(String("Socket write error"), code);
        }
        // send() may take only a part: if 400 of 1000 bytes went out, the next pass sends 600 from
        // buffer + 400.
        total += static_cast<int32_t>(sent);
    }
    return total;
}

int32_t Socket::available() {
    // FIONREAD gives the bytes that can be read without blocking; 0 does not tell an idle
    // connection from one the peer has ended.
    int pending = 0;
    if (!layerStarted() || m_hSocket == -1 || ::ioctl(m_hSocket, FIONREAD, &pending) != 0) {
        if (m_hSocket == -1) failWith(WsaError::kNotSocket);
        else if (s_nStartups > 0) failFromErrno();
        // The text is fixed before close() can record a different error.
        String text = lastSocketErrorText();
        close();
        throw new SocketException(text);
    }
    return pending;
}

// Ends one direction only: the handle stays open and m_hSocket valid until close().
int32_t Socket::shutdownInput() {
    if (!layerStarted()) return -1;
    return ::shutdown(m_hSocket, SHUT_RD) == 0 ? 0 : failFromErrno();
}

int32_t Socket::shutdownOutput() {
    if (!layerStarted()) return -1;
    return ::shutdown(m_hSocket, SHUT_WR) == 0 ? 0 : failFromErrno();
}

// ------------------------------------------------------------ ServerSocket

ServerSocket::~ServerSocket() {
    if (m_hSocket != -1) closeSocketHandle(m_hSocket);
}

// ------------------------------------------------------------ streams

namespace {

// A stream made without a socket (by its class's constructor hook) is not
// connected to anything.
Socket* socketOf(const SmartObject<Socket>& socket) {
    if (!socket) throw new NotActiveException();
    return socket.get();
}

}  // namespace

int SocketInputStream::available() { return socketOf(m_pSocket)->available(); }

// Only the receiving side is shut, so an output stream on the same socket can go on sending.
void SocketInputStream::close() { socketOf(m_pSocket)->shutdownInput(); }

int SocketInputStream::read(unsigned char* b, int len) { return read(b, 0, len); }

int SocketInputStream::read(unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    return socketOf(m_pSocket)->read(b + off, len);
}

int SocketInputStream::read() {
    Socket* socket = socketOf(m_pSocket);
    unsigned char byte = 0;
    int32_t n;
    do {
        n = socket->read(&byte, 1);
    } while (n == 0);
    // The byte is unsigned, so 0xFF is returned as 255 and cannot be confused with the -1 of the
    // end.
    return n < 0 ? -1 : byte;
}

int32_t SocketInputStream::skip(int32_t n) {
    if (n < 1) return 0;
    Socket* socket = socketOf(m_pSocket);
    // Sockets cannot seek, so skipped bytes are read into a scratch buffer and dropped: 600 bytes
    // need at least three reads, of up to 256, 256 and 88.
    unsigned char piece[256];
    int32_t consumed = 0;
    while (consumed < n) {
        int32_t want = n - consumed < static_cast<int32_t>(sizeof piece) ? n - consumed : sizeof piece;
        int32_t got = socket->read(piece, want);
        if (got < 0) break;
        consumed += got;
    }
    // A partial count means the end came during the skip, and -1 that it came before the first
    // byte. HTTPInputStreamImpl::readChunked() relies on the -1 to detect a body that was cut off.
    return consumed == 0 ? -1 : consumed;
}

// The peer sees the end of input once the queued data has arrived, while its reply can still be
// read here.
void SocketOutputStream::close() { socketOf(m_pSocket)->shutdownOutput(); }

void SocketOutputStream::write(const unsigned char* b, int len) { write(b, 0, len); }

void SocketOutputStream::write(const unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    socketOf(m_pSocket)->write(b + off, len);
}

void SocketOutputStream::write(int b) {
    // Keeps the low 8 bits: 0x141 is sent as 0x41.
    unsigned char byte = static_cast<unsigned char>(b);
    socketOf(m_pSocket)->write(&byte, 1);
}
