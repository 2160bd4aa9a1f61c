// Blocking IPv4 TCP sockets: the start-up counter of the sockets layer,
// host addresses resolved by name, stream sockets with time-outs, an input
// and an output stream over a socket, and the socket exceptions.
//
// Errors carry the Windows Sockets numbers and names that callers and
// messages know ("WSAECONNREFUSED[10061]", "Socket read error
// WSAECONNRESET [10054]"); the POSIX errno of each failure is mapped to
// them. A read or write that runs into the socket's time-out fails with
// WSAETIMEDOUT [10060] rather than waiting again. Writes never raise
// SIGPIPE, and calls interrupted by a signal are made again.
//
// A socket may also be given a deadline on the monotonic clock, which
// bounds every later connect, read and write (WSAETIMEDOUT when it has
// passed), and a cancel handle: an event descriptor owned by someone else
// that, once readable, makes every wait of the socket fail with WSAEINTR
// [10004]. Another thread ends a blocked request that way; the socket
// itself is only ever used by one thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "core/Class.h"
#include "io/Stream.h"
#include "lang/String.h"
#include "lang/Throwable.h"

// Windows Sockets error numbers used by this layer.
namespace WsaError {
constexpr int32_t kInterrupted = 10004;
constexpr int32_t kAccess = 10013;
constexpr int32_t kFault = 10014;
constexpr int32_t kInvalid = 10022;
constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kInProgress = 10036;
constexpr int32_t kNotSocket = 10038;
constexpr int32_t kMessageSize = 10040;
constexpr int32_t kNotSupported = 10045;
constexpr int32_t kAddressInUse = 10048;
constexpr int32_t kAddressNotAvailable = 10049;
constexpr int32_t kNetDown = 10050;
constexpr int32_t kNetUnreachable = 10051;
constexpr int32_t kNetReset = 10052;
constexpr int32_t kConnectionAborted = 10053;
constexpr int32_t kConnectionReset = 10054;
constexpr int32_t kNoBuffers = 10055;
constexpr int32_t kNotConnected = 10057;
constexpr int32_t kShutdown = 10058;
constexpr int32_t kTimedOut = 10060;
constexpr int32_t kConnectionRefused = 10061;
constexpr int32_t kHostUnreachable = 10065;
constexpr int32_t kNotInitialised = 10093;
}  // namespace WsaError

// Starts the layer on the first call and counts every call.
void initSocketLayer();
// Lowers the count; the layer stops when it reaches 0.
void releaseSocketLayer();
// Start-ups not yet matched by a release.
int32_t socketLayerCount();

// The error of the calling thread's last failed socket call.
int32_t lastSocketError();
// "WSAECONNREFUSED" for 10061; "UNKNOWN" for a number without a name.
String wsaErrorName(int32_t code);
// The last error as name, "[", number, "]": WSAECONNREFUSED[10061].
String lastSocketErrorText();
// message, " ", name, " [", number, "]": Socket read error WSAECONNRESET [10054].
String socketErrorMessage(const String& message, int32_t code);
// Shuts both directions down and closes; failures are only traced.
void closeSocketHandle(int handle);
// Milliseconds of the monotonic clock, the clock of socket deadlines.
int64_t monotonicMillis();

#define NET_DECLARE_SOCKET_EXCEPTION(X, Base)            \
    class X : public Base {                              \
        LARK_DECLARE_CLASS(X)                            \
    public:                                              \
        X() {}                                           \
        explicit X(String message) : Base(message) {}    \
        static String ms_message;                        \
    };

NET_DECLARE_SOCKET_EXCEPTION(SocketException, IOException)
NET_DECLARE_SOCKET_EXCEPTION(ConnectException, SocketException)
NET_DECLARE_SOCKET_EXCEPTION(BindException, SocketException)
NET_DECLARE_SOCKET_EXCEPTION(UnknownHostException, IOException)

// An IPv4 address, with the host name it was resolved from.
class InetAddress : public ObjectRefCount {
    LARK_DECLARE_CLASS(InetAddress)
public:
    InetAddress();

    // A dotted address or a host name; UnknownHostException (without a
    // message) when neither. The caller owns one reference.
    static InetAddress* getByName(const String& host);

    // The address in network order read as a number, XOR 0x12345678.
    int32_t hashCode() const override;
    // The host name; empty for an address read back from a socket.
    String toString() const override { return m_hostName; }

    sockaddr_in m_address;
    String m_hostName;
    uint8_t m_bResolved;
};

class Socket : public ObjectRefCount {
    LARK_DECLARE_CLASS(Socket)
public:
    // No handle, like a socket whose connection failed.
    Socket();
    // Resolves the host and connects from localPort (-1: any). A failure
    // is passed on and leaves the socket without a handle.
    Socket(const String& host, int32_t port, int32_t localPort);
    ~Socket() override;

    // IllegalArgumentException "Invalid port" outside 1..65535;
    // BindException or ConnectException with the error text.
    void connect(const InetAddress* address, int32_t port, int32_t localPort);
    // As connect, giving up after connectMillis (0: no limit of its own)
    // or at the deadline, or when the cancel handle fires.
    void connect(const InetAddress* address, int32_t port, int32_t localPort, int32_t connectMillis);
    // -1: none. The handle stays its owner's; it must outlive the socket's use.
    void setCancelHandle(int handle) { m_hCancel = handle; }
    // A monotonicMillis() time; 0: none.
    void setDeadline(int64_t at) { m_nDeadline = at; }
    void close();
    // New streams over this socket; the caller owns one reference.
    void getInputStream(InputStream** out);
    void getOutputStream(OutputStream** out);

    virtual int32_t getLocalPort();
    virtual int32_t getPort();
    virtual bool isConnected() const { return m_hSocket != -1; }
    // Milliseconds; 0 when none.
    virtual int32_t getSoTimeout();
    // Bounds reads and writes; 0 means none.
    virtual void setSoTimeout(int32_t millis);
    // Bytes read, or -1 at the end of input (which stays); 0 for a count of 0.
    virtual int32_t read(unsigned char* buffer, int32_t count);
    // Writes all bytes and returns the number written.
    virtual int32_t write(const unsigned char* buffer, int32_t count);
    virtual int32_t available();
    virtual int32_t shutdownInput();
    virtual int32_t shutdownOutput();

    int m_hSocket;
    InetAddress m_remoteAddress;
    InetAddress m_localAddress;
    int32_t m_nRemotePort;
    int32_t m_nLocalPort;
    uint8_t m_bEndOfInput;
    int m_hCancel;
    int64_t m_nDeadline;
    int32_t m_nTimeoutMillis;  // as last set; bounds each wait in waiting mode

private:
    // Deadline or cancel handle given: waits go through poll.
    bool isWaitingMode() const { return m_hCancel != -1 || m_nDeadline != 0; }
    // 0 when the socket is ready for events, else -1 with the error recorded.
    int waitFor(short events, int32_t limitMillis);
    int finishConnect(int32_t connectMillis);
    void setDefaultOptions();
    [[noreturn]] void failAndClose(const String& message, int32_t code);
};

// Nothing opens one; it only closes the handle it may hold.
class ServerSocket : public ObjectRefCount {
    LARK_DECLARE_CLASS(ServerSocket)
public:
    ServerSocket() : m_hSocket(-1) {}
    ~ServerSocket() override;

    int m_hSocket;
};

// The socket's bytes; close shuts the receiving side down only.
class SocketInputStream : public WithInterfaces<CodeObject, InputStream> {
    LARK_DECLARE_CLASS(SocketInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    SocketInputStream() {}
    explicit SocketInputStream(Socket* socket) : m_pSocket(socket) {}

    int available() override;
    void close() override;
    void mark(int) override {}
    bool markSupported() override { return false; }
    void reset() override {}
    int read(unsigned char* b, int len) override;
    int read() override;
    int read(unsigned char* b, int off, int len) override;
    int32_t skip(int32_t n) override;

    SmartObject<Socket> m_pSocket;
};

// Writes to the socket; close shuts the sending side down only.
class SocketOutputStream : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(SocketOutputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    SocketOutputStream() {}
    explicit SocketOutputStream(Socket* socket) : m_pSocket(socket) {}

    void close() override;
    void flush() override {}
    void write(const unsigned char* b, int len) override;
    void write(int b) override;
    void write(const unsigned char* b, int off, int len) override;

    SmartObject<Socket> m_pSocket;
};
