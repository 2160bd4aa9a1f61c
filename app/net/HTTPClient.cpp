/*
 * Runs HTTP requests one at a time over a connection to one server, straight or through a proxy.
 * get, head and post reduce their argument to a target and meet in perform, which checks the
 * input, settles the previous answer and sets the time limit. performOnConnection then sends the
 * request, reads status line and headers and follows redirections until makeAnswer wraps the final
 * answer. The body is read later from the client's own input stream, so the next request closes
 * the connection if that body was not read to its end. Errors are thrown as pointers, and one
 * raised during the exchange closes the connection.
 */
#include "net/HTTPClient.h"

#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/Uncounted.h"
#include "lang/Number.h"
#include "net/HTTPCookies.h"

// Defines the class entry and the fixed message of an exception type together.
// HTTPClientRedirection carries a target and a status instead of a fixed message, so it uses the
// plain macro below.
#define NET_IMPLEMENT_HTTP_EXCEPTION(X, Base, text) \
    LARK_IMPLEMENT_CLASS(X, Base)                   \
    String X::ms_message(text);

NET_IMPLEMENT_HTTP_EXCEPTION(HTTPClientBadRequest, Throwable, "Bad request")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPClientBadServer, Throwable, "Bad server response")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPClientIncompleteRead, Throwable, "Incomplete read")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPClientIncompleteWrite, Throwable, "Incomplete write")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPClientReadException, Throwable, "Read exception")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPEncodedStringParseError, Throwable, "Parse error")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPEncodedStringParseEOD, HTTPEncodedStringParseError, "Parse end-of-data")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPEncodedStringInvalidCode, HTTPEncodedStringParseError, "Invalid data encoding")
NET_IMPLEMENT_HTTP_EXCEPTION(HTTPEncodedStringUnexpected, HTTPEncodedStringParseError, "Unexpected character")
#undef NET_IMPLEMENT_HTTP_EXCEPTION
LARK_IMPLEMENT_CLASS(HTTPClientRedirection, Throwable)

LARK_IMPLEMENT_CLASS(HTTPClientRequestImpl, CodeObject)
LARK_IMPLEMENT_CLASS(HTTPClientImpl, CodeObject)

namespace {

// The lambda runs during static initialisation for its side effect; the bool merely gives it a
// place to run from. It stands below the class entries because objects of one source file are
// initialised in the order they are written.
const bool s_httpPoolsSet = [] {
    for (ClassHelper* helper :
         {&HTTPClientBadRequest::s_class, &HTTPClientBadServer::s_class, &HTTPClientIncompleteRead::s_class,
          &HTTPClientIncompleteWrite::s_class, &HTTPClientReadException::s_class,
          &HTTPEncodedStringParseError::s_class, &HTTPEncodedStringParseEOD::s_class,
          &HTTPEncodedStringInvalidCode::s_class, &HTTPEncodedStringUnexpected::s_class,
          &HTTPClientRedirection::s_class})
        helper->setElementsPerBlock(0);
    HTTPClientRequestImpl::s_class.setElementsPerBlock(4);
    HTTPClientImpl::s_class.setElementsPerBlock(4);
    return true;
}();

constexpr int kInputBufferSize = 4096;
constexpr int kOutputBufferSize = 512;

// CR and LF would end the line early and let the text add lines of its own.
bool isUnsafeLineText(const char* text, int length) {
    // Counting by length instead of stopping at the terminator also finds a NUL in the middle of a
    // String.
    for (int i = 0; i < length; i++)
        if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return true;
    return false;
}

bool isUnsafeLineText(const String& text) { return isUnsafeLineText(text.c_str(), text.length()); }

// The list ends at a null pointer or at an empty line, and a null list is valid. The loop in
// sendRequest must stop at the same place, or it would send lines that were not checked here.
void checkExtraLines(HTTPExtraLines extra) {
    if (!extra) return;
    for (int i = 0; extra[i] && extra[i][0]; i++)
        if (isUnsafeLineText(extra[i], static_cast<int>(std::strlen(extra[i])))) throw new HTTPClientBadRequest();
}

// "/a.html" with the reference "top" gives "/a.html#top". The reference stays with the request's
// URL, but writeRequestTarget leaves it out of what is sent.
String fileAndRef(const URL& url) { return url.m_ref.isEmpty() ? url.m_file : url.m_file + "#" + url.m_ref; }

// A host goes into the Host line and to the resolver as it stands.
bool isUnsafeHost(const String& host) {
    for (int i = 0; i < host.length(); i++) {
        // Without the cast a byte such as 0xC3 would be negative where char is signed, and would
        // be refused as a control character.
        unsigned char c = static_cast<unsigned char>(host.charAt(i));
        if (c <= ' ' || c == 0x7F) return true;
    }
    return false;
}

// Blanks and control characters would end or bend the request line.
String percentEncodedTarget(const String& target) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < target.length(); i++) {
        unsigned char c = static_cast<unsigned char>(target.charAt(i));
        // A space is 0x20, so its high half 2 and low half 0 give "%20". A '%' passes unchanged,
        // so a target that is already encoded is not encoded twice; bytes from 0x80 up pass too.
        if (c <= ' ' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return String(out.data(), static_cast<int>(out.size()));
}

// Caps the result instead of overflowing: 2147483 seconds give 2147483000, while 2147484 would
// exceed the 32-bit range and gives MAX_VALUE.
int32_t secondsToMillis(int32_t seconds) {
    return seconds > Integer::MAX_VALUE / 1000 ? Integer::MAX_VALUE : seconds * 1000;
}

bool isRedirectStatus(int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The comparison is made in float because 1.1f is slightly larger than the double 1.1; without the
// cast a version held as the double 1.1 would count as older than 1.1.
bool atLeast11(double version) { return static_cast<float>(version) >= 1.1f; }

bool isInterimStatus(int32_t status) { return status >= 100 && status < 200 && status != 101; }

// The header block of an answer, counted against what is left of the
// answer's header budget; running out is a bad server.
class BudgetInputStream : public Uncounted<InputStream> {
public:
    // The source is borrowed without a reference, so it must outlive this object; readHeaders
    // keeps the object on its stack for one header block.
    BudgetInputStream(InputStream* source, int32_t budget) : m_pSource(source), m_nBudget(budget) {}

    int available() override { return m_pSource->available(); }
    // Closing must not reach the source: the answer's body is still to be read from it.
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override {
        // Counted before the read: with a budget of 2, two reads pass and the third throws without
        // touching the source.
        if (--m_nBudget < 0) throw new HTTPClientBadServer();
        return m_pSource->read();
    }
    // Delivers one byte however much is asked for, so that each byte is counted and nothing past
    // the header block is taken from the connection.
    int read(unsigned char* b, int off, int len) override {
        int c = read();
        if (c < 0 || len < 1) return -1;
        b[off] = static_cast<unsigned char>(c);
        return 1;
    }
    void reset() override {}
    int32_t skip(int32_t) override { return 0; }
    int32_t left() const { return m_nBudget < 0 ? 0 : m_nBudget; }

private:
    InputStream* m_pSource;
    int32_t m_nBudget;
};

// Every "content-length" field must be the same count of 0 to 2^31-1.
void checkContentLength(const HTTPHeaders& headers) {
    String seen;
    for (int i = 0; i < headers.getHeaderCount(); i++) {
        if (!headers.getHeaderName(i).equalsIgnoreCase(String::borrowConstant("content-length"))) continue;
        String value = headers.getHeaderValue(i).trim();
        // At most ten digits are let through, so the sum below cannot overflow 64 bits: the
        // largest is 9999999999, which the check against MAX_VALUE then refuses.
        if (value.isEmpty() || value.length() > 10) throw new HTTPClientBadServer();
        int64_t count = 0;
        for (int k = 0; k < value.length(); k++) {
            char c = value.charAt(k);
            if (c < '0' || c > '9') throw new HTTPClientBadServer();
            count = count * 10 + (c - '0');
        }
        if (count > Integer::MAX_VALUE) throw new HTTPClientBadServer();
        if (!seen.isEmpty() && !seen.equals(value)) throw new HTTPClientBadServer();
        seen = value;
    }
}

// Runs a step whose failure must not stop the caller. Exceptions here are thrown as pointers, so
// the catcher has to free them; anything that is not a Throwable* still passes through.
template <class F>
void quietly(F step) {
    try {
        step();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

}  // namespace

// ------------------------------------------------------------ HTTPClientRequestImpl

HTTPClientRequestImpl::HTTPClientRequestImpl(URL* url, double version, int32_t status, const String& reason,
                                             HTTPHeaders* headers, HTTPInputStreamImpl* body)
    : m_pURL(url), m_version(version), m_nStatus(status), m_reason(reason), m_pBody(body), m_pHeaders(headers) {}

// An HTTP/0.9 answer has no header block, so m_pHeaders is null and the getters fall back to 0 or
// an empty String. The 0 does not mean that the body is empty.
int32_t HTTPClientRequestImpl::getContentLength() const {
    return m_pHeaders ? m_pHeaders->getContentLength() : 0;
}

String HTTPClientRequestImpl::getContentType() const {
    return m_pHeaders ? m_pHeaders->getContentType() : String();
}

void HTTPClientRequestImpl::getLastModified(Date** out) const {
    *out = nullptr;
    if (m_pHeaders) m_pHeaders->getLastModified(out);
}

String HTTPClientRequestImpl::getHeader(int32_t index) const {
    return m_pHeaders ? m_pHeaders->getHeaderValue(index) : String();
}

String HTTPClientRequestImpl::getHeader(const String& name) const {
    return m_pHeaders ? m_pHeaders->getHeader(name) : String();
}

String HTTPClientRequestImpl::getHeaderName(int32_t index) const {
    return m_pHeaders ? m_pHeaders->getHeaderName(index) : String();
}

// Gives null when the answer has no body, as after HEAD or a 204. Otherwise the caller gets a
// reference of its own, but to the one shared stream: a second call goes on where reading stopped.
void HTTPClientRequestImpl::getInputStream(IHTTPInputStream** out) {
    *out = nullptr;
    if (!m_pBody) return;
    *out = static_cast<IHTTPInputStream*>(m_pBody.get());
    (*out)->AddRef();
}

// A copy that the caller owns, so changing it does not touch the answer.
URL* HTTPClientRequestImpl::getURL() const { return m_pURL ? new URL(*m_pURL) : nullptr; }

// ------------------------------------------------------------ HTTPClientImpl

HTTPClientImpl::HTTPClientImpl()
    : m_bKeepAlive(true), m_nTimeout(30), m_bFollowRedirects(true), m_nConnectedPort(0), m_nConnectTimeout(0),
      m_nDeadline(0), m_nRequestEnd(0), m_hCancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_bCancelled(false),
      m_bCloseAfterAnswer(false) {}

// The event descriptor is closed last because the socket was given it as its cancel handle and
// must be gone first.
HTTPClientImpl::~HTTPClientImpl() {
    close();
    clearCookies(m_cookies);
    if (m_hCancel != -1) ::close(m_hCancel);
}

// Only the flag and the event descriptor are touched: the thread of the
// request owns everything else.
void HTTPClientImpl::cancel() {
    // The flag is set before the event is signalled, so a request woken by the event finds it set
    // and performOnConnection does not try again.
    m_bCancelled = true;
    if (m_hCancel == -1) return;
    uint64_t one = 1;
    // The descriptor is non-blocking, so this cannot hold up the cancelling thread. The write
    // would be refused only with the counter full, and then the event is already signalled.
    ssize_t written = ::write(m_hCancel, &one, sizeof one);
    (void)written;
}

// Stops a request that was cancelled before it began, before the connection is touched. close()
// does not clear the flag.
void HTTPClientImpl::checkNotCancelled() const {
    if (m_bCancelled) throw new SocketException(socketErrorMessage(String("Request cancelled"), WsaError::kInterrupted));
}

// Nothing is connected yet; that waits for the first request. *out is written only on success, and
// the new client's first reference passes to the caller.
void HTTPClientImpl::create(IHTTPClient** out, const String& server, const String& proxy) {
    SmartObject<URL> serverURL = makeObject<URL>(server);
    if (!serverURL->m_protocol.equalsIgnoreCase(String::borrowConstant("http")))
        throw new Throwable(String("Not an HTTP URL"));
    SmartObject<URL> proxyURL;
    if (!proxy.isEmpty()) proxyURL = makeObject<URL>(proxy);
    if (isUnsafeHost(serverURL->m_host) || (proxyURL && isUnsafeHost(proxyURL->m_host)))
        throw new HTTPClientBadRequest();
    HTTPClientImpl* client = new HTTPClientImpl();
    client->m_pServer = serverURL;
    client->m_pProxy = proxyURL;
    *out = static_cast<IHTTPClient*>(client);
}

// Text starting with '/' is taken as it is, and empty text stands for the server URL itself.
// Anything else is parsed as a URL and cut to its file and reference, so the request goes to the
// client's own server.
String HTTPClientImpl::toRequestTarget(const String& text) {
    if (text.isEmpty() || text.charAt(0) == '/') return text;
    URL parsed(text);
    return fileAndRef(parsed);
}

// Unlike the text form, a URL object must name the client's server, host and port; another one is
// a bad request.
String HTTPClientImpl::checkedTarget(const URL* url) const {
    if (!url) throw new NullPointerException(String("uri"));
    if (!url->m_host.equalsIgnoreCase(m_pServer->m_host) || url->m_port != m_pServer->m_port)
        throw new HTTPClientBadRequest();
    return fileAndRef(*url);
}

IHTTPClientRequest* HTTPClientImpl::get(const URL* url, HTTPExtraLines extra) {
    return perform("GET", checkedTarget(url), extra, nullptr);
}

IHTTPClientRequest* HTTPClientImpl::get(const String& target, HTTPExtraLines extra) {
    return perform("GET", toRequestTarget(target), extra, nullptr);
}

IHTTPClientRequest* HTTPClientImpl::head(const URL* url, HTTPExtraLines extra) {
    return perform("HEAD", checkedTarget(url), extra, nullptr);
}

IHTTPClientRequest* HTTPClientImpl::head(const String& target, HTTPExtraLines extra) {
    return perform("HEAD", toRequestTarget(target), extra, nullptr);
}

IHTTPClientRequest* HTTPClientImpl::post(const URL* url, const String& contentType, int32_t length,
                                         const unsigned char* bytes, HTTPExtraLines extra) {
    // The Body points at the caller's bytes without copying them. That is enough because perform
    // has finished sending, repeats and redirections included, when it returns.
    Body body = {contentType, length, bytes};
    return perform("POST", checkedTarget(url), extra, &body);
}

IHTTPClientRequest* HTTPClientImpl::post(const String& target, const String& contentType, int32_t length,
                                         const unsigned char* bytes, HTTPExtraLines extra) {
    Body body = {contentType, length, bytes};
    return perform("POST", toRequestTarget(target), extra, &body);
}

// Encoded once here and sent by sendRequest to the client's own server: "a" and "b" are joined to
// "a:b" and become "YTpi".
void HTTPClientImpl::setCredentials(const String& user, const String& password) {
    m_credentials = encodeBase64(user + ":" + password);
}

bool HTTPClientImpl::isConnected() const { return m_pSocket && m_pSocket->isConnected(); }

// A negative value counts as 0, for which connectFor sets no read timeout. An open socket takes
// the new value at once, not just from the next connection on.
void HTTPClientImpl::setTimeout(int32_t seconds) {
    m_nTimeout = seconds < 0 ? 0 : seconds;
    if (m_pSocket && m_pSocket->isConnected()) m_pSocket->setSoTimeout(secondsToMillis(m_nTimeout));
}

// Null while nothing is connected. This is the same stream the answer's body reads from, so bytes
// taken here are missing there.
void HTTPClientImpl::getInputStream(InputStream** out) {
    *out = m_pInput.get();
    if (*out) (*out)->AddRef();
}

// The socket goes first, so that dropping the answer afterwards cannot
// start reading what is left of its body.
void HTTPClientImpl::close() {
    // Closing a broken connection may itself fail; each stream is closed quietly so that the
    // remaining steps still run.
    if (m_pOutput) quietly([&] { m_pOutput->close(); });
    m_pOutput = OutputStreamPtr();
    if (m_pInput) quietly([&] { m_pInput->close(); });
    m_pInput = InputStreamPtr();
    if (m_pSocket) m_pSocket->close();
    m_pSocket = nullptr;
    m_pCurrent = nullptr;
    m_bCloseAfterAnswer = false;
}

// The connection carries the next request only when the previous answer
// has been read to its end and nothing more has arrived.
void HTTPClientImpl::finishPrevious() {
    if (!m_pCurrent) return;
    bool keep = m_bKeepAlive && !m_bCloseAfterAnswer && m_pCurrent->isBodyComplete() &&
                (!m_pSocket || m_pSocket->isConnected());
    if (keep && m_pInput) {
        try {
            // Bytes already waiting belong to no request, and the next one would take them for the
            // start of its answer. A failure of the test counts as an unusable connection.
            keep = m_pInput->available() == 0;
        } catch (Throwable* e) {
            Throwable::Delete(e);
            keep = false;
        }
    }
    if (!keep) close();
    m_pCurrent = nullptr;
}

// The caller owns the result. An empty target gives a copy of the server URL; otherwise the target
// is joined to the server's protocol, host and port.
URL* HTTPClientImpl::requestURL(const String& target) const {
    if (target.isEmpty()) return new URL(*m_pServer);
    return new URL(m_pServer->m_protocol, m_pServer->m_host, m_pServer->m_port, target);
}

bool HTTPClientImpl::isOwnServer(const URL& url) const {
    return url.m_host.equalsIgnoreCase(m_pServer->m_host) && url.m_port == m_pServer->m_port;
}

bool HTTPClientImpl::connectedTo(const URL& url) const {
    if (!m_pSocket || !m_pSocket->isConnected()) return false;
    // One proxy connection serves requests to different hosts, because the request line then
    // carries the whole URL.
    if (m_pProxy) return true;
    return m_connectedHost.equalsIgnoreCase(url.m_host) && m_nConnectedPort == url.m_port;
}

// Connects to the proxy if there is one, otherwise to the URL's host. The members are set only
// after connect has succeeded, so a failed attempt leaves no half-open socket behind.
void HTTPClientImpl::connectFor(const URL& url) {
    const URL& peer = m_pProxy ? *m_pProxy : url;
    SmartObject<InetAddress> address = SmartObject<InetAddress>::adopt(InetAddress::getByName(peer.m_host));
    SmartObject<Socket> socket = makeObject<Socket>();
    socket->setCancelHandle(m_hCancel);
    socket->setDeadline(m_nRequestEnd);
    // A connect timeout of 0 means that none was set, and the general timeout is used instead.
    socket->connect(address.get(), peer.m_port, -1, secondsToMillis(m_nConnectTimeout ? m_nConnectTimeout : m_nTimeout));
    if (m_nTimeout != 0) socket->setSoTimeout(secondsToMillis(m_nTimeout));
    m_pSocket = socket;
    // The host of the URL is noted, not that of the proxy, since connectedTo compares it with the
    // next URL.
    m_connectedHost = url.m_host;
    m_nConnectedPort = url.m_port;
}

void HTTPClientImpl::write(const String& text) {
    m_pOutput->write(reinterpret_cast<const unsigned char*>(text.c_str()), text.length());
}

// A proxy needs the whole URL to know where to go, while the server itself gets just the file, or
// "/" if that is empty. The URL is rebuilt from m_file to leave out the reference.
void HTTPClientImpl::writeRequestTarget(const URL& url) {
    if (m_pProxy) {
        URL withoutRef(url.m_protocol, url.m_host, url.m_port, url.m_file);
        write(percentEncodedTarget(withoutRef.toString()));
        return;
    }
    write(url.m_file.isEmpty() ? String("/") : percentEncodedTarget(url.m_file));
}

// Writes the request line and headers, connecting first if needed. With finish false the header
// block stays open, and writeBody must follow to add its own lines and the closing blank line.
void HTTPClientImpl::sendRequest(const char* method, const URL& url, HTTPExtraLines extra, bool finish) {
    if (isUnsafeHost(url.m_host)) throw new HTTPClientBadRequest();
    if (!connectedTo(url)) {
        // close() also drops both streams, so that new ones are made for the new socket; kept ones
        // would still belong to the old connection.
        if (m_pSocket) close();
        connectFor(url);
    }
    // A kept socket still has the deadline of the previous request, so it is set again here.
    m_pSocket->setDeadline(m_nRequestEnd);
    if (!m_pOutput) {
        OutputStream* socketOutput = nullptr;
        m_pSocket->getOutputStream(&socketOutput);
        // Buffering gathers the many short writes below; the flush at the end of the request sends
        // what is still held.
        BufferedOutputStream* buffered = new BufferedOutputStream(socketOutput, kOutputBufferSize);
        socketOutput->Release();
        m_pOutput = static_cast<OutputStream*>(buffered);
        buffered->Release();
    }
    write(String(method) + " ");
    writeRequestTarget(url);
    write(String(" HTTP/1.1\r\n"));
    // After a redirection to another host, neither the credentials nor the cookies are sent along.
    bool own = isOwnServer(url);
    const URL& hostOf = own ? *m_pServer : url;
    write(String("Host:") + hostOf.m_host + ":" + hostOf.m_port + "\r\n");
    if (own) {
        if (!m_credentials.isEmpty()) write(String("Authorization:Basic ") + m_credentials + "\r\n");
        writeCookieLine(m_cookies, url, m_pOutput.get());
    }
    if (!m_bKeepAlive) write(String("Connection:close\r\n"));
    for (int i = 0; extra && extra[i] && extra[i][0]; i++) write(String(extra[i]) + "\r\n");
    if (finish) {
        write(String("\r\n"));
        m_pOutput->flush();
    }
}

// Completes a header block that sendRequest left open: the length line ends with the blank line
// that separates headers from body. A length of 0 is still announced.
void HTTPClientImpl::writeBody(const Body& body) {
    if (!body.contentType.isEmpty()) write(String("content-type:") + body.contentType + "\r\n");
    write(String("content-length:") + body.length + "\r\n\r\n");
    if (body.bytes && body.length > 0) m_pOutput->write(body.bytes, body.length);
    m_pOutput->flush();
}

// Sends one request and reads the status line of its answer. False means the connection ended
// before a whole status line came, which performOnConnection may answer with another attempt.
bool HTTPClientImpl::exchange(const char* method, const URL& url, HTTPExtraLines extra, const Body* body,
                              StatusLine& status, int32_t& budget) {
    sendRequest(method, url, extra, body == nullptr);
    if (body) writeBody(*body);
    // Without keep-alive no further request goes over this connection, so its output is finished
    // here; the input stays open for the answer.
    if (!m_bKeepAlive) {
        m_pOutput->close();
        m_pOutput = OutputStreamPtr();
    }
    if (!m_pInput) {
        InputStream* socketInput = nullptr;
        m_pSocket->getInputStream(&socketInput);
        BufferedInputStream* buffered = new BufferedInputStream(socketInput, kInputBufferSize);
        socketInput->Release();
        m_pInput = static_cast<InputStream*>(*buffered);
        buffered->Release();
    }
    status = StatusLine();
    // The budget starts afresh with each exchange. Status line, interim answers and headers of
    // that exchange share it.
    budget = kMaxHeaderBytes;
    return readStatusLine(status, budget);
}

// An answer that does not start with "http" is HTTP/0.9: all of it is body.
bool HTTPClientImpl::readStatusLine(StatusLine& status, int32_t& budget) {
    // The mark lets reset() give back the letters read for the test below, so that an HTTP/0.9
    // body keeps its beginning.
    m_pInput->mark(8);
    std::string line;
    for (;;) {
        if (--budget < 0) throw new HTTPClientBadServer();
        int c = m_pInput->read();
        if (c < 0) return false;
        if (c == '\r') continue;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
        // Decided at the fourth letter: "<htm" is not "http", so the answer is taken as status 200
        // and reading starts over at '<'.
        if (line.size() == 4 && strncasecmp(line.c_str(), "http", 4) != 0) {
            status.version = 0.9;
            status.status = 200;
            status.reason = String("OK");
            m_pInput->reset();
            return true;
        }
    }
    if (line.empty()) throw new HTTPClientBadServer();
    parseStatusLine(String(line.data(), static_cast<int>(line.size())), status);
    return true;
}

// From "HTTP/1.1 404 Not Found" come the version 1.1, the status 404 and the reason "Not Found";
// the reason may be missing. Several blanks or tabs between the parts count as one.
void HTTPClientImpl::parseStatusLine(const String& line, StatusLine& status) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    int length = line.length();
    int pos = 0;
    while (pos < length && isBlank(line.charAt(pos))) pos++;
    int versionStart = pos;
    while (pos < length && !isBlank(line.charAt(pos))) pos++;
    // substring takes the index of the last character, hence pos - 1: for "HTTP/1.1" that is 0 to
    // 7.
    String version = line.substring(versionStart, pos - 1);
    if (version.length() <= 4 || version.charAt(4) != '/') throw new HTTPClientBadServer();
    try {
        status.version = Float::valueOf(version.substring(5));
    } catch (Throwable* e) {
        Throwable::Delete(e);
        throw new HTTPClientBadServer();
    }
    while (pos < length && isBlank(line.charAt(pos))) pos++;
    if (pos >= length) throw new NoSuchElementException();
    int codeStart = pos;
    while (pos < length && !isBlank(line.charAt(pos))) pos++;
    status.status = Integer::parseInt(line.substring(codeStart, pos - 1));
    status.reason = pos < length ? line.substring(pos).trim() : String();
}

// The budget goes in as what the status line left over and comes out reduced by the header block,
// ready for a further answer.
SmartObject<HTTPHeaders> HTTPClientImpl::readHeaders(int32_t& budget) {
    SmartObject<HTTPHeaders> headers = makeObject<HTTPHeaders>();
    BudgetInputStream counted(m_pInput.get(), budget);
    headers->read(&counted, 0);
    budget = counted.left();
    checkContentLength(*headers);
    return headers;
}

// Interim answers (100 Continue, 102, 103 Early Hints) come before the
// real one and are passed over; their lines count against the same header
// budget, so a server that sends nothing else is refused, not followed
// forever. 101 is final: it ends HTTP on the connection.
SmartObject<HTTPHeaders> HTTPClientImpl::readFinalHeaders(StatusLine& status, int32_t& budget) {
    for (;;) {
        SmartObject<HTTPHeaders> headers = readHeaders(budget);
        if (!isInterimStatus(status.status)) return headers;
        status = StatusLine();
        if (!readStatusLine(status, budget) || static_cast<float>(status.version) <= 0.9f)
            throw new HTTPClientBadServer();
    }
}

// Where a redirection leads, resolved against the URL it answered; null
// for an answer that is not followed.
URL* HTTPClientImpl::redirectTarget(const StatusLine& status, const HTTPHeaders& headers, const URL& from) {
    // Other 3xx answers, such as 300 or 304, are final and go to the caller.
    if (!isRedirectStatus(status.status)) return nullptr;
    String location = headers.getHeader(String::borrowConstant("location")).trim();
    // The target will be written into a new request, so a location with a line break is refused as
    // early as a missing one.
    if (location.isEmpty() || isUnsafeLineText(location)) throw new HTTPClientBadServer();
    SmartObject<URL> target;
    if (location.indexOf(String::borrowConstant("://")) > 0) {
        target = makeObject<URL>(location);
    } else if (location.startsWith(String::borrowConstant("//"))) {
        target = makeObject<URL>(String("http:") + location);
    } else if (location.charAt(0) == '/') {
        target = makeObject<URL>(from.m_protocol, from.m_host, from.m_port, location);
    } else {
        // A relative location replaces what follows the last slash: from "/a/b.html", "c.html"
        // leads to "/a/c.html". The slash at index 2 is kept because the end index is included.
        int slash = from.m_path.lastIndexOf('/');
        String folder = slash < 0 ? String("/") : from.m_path.substring(0, slash);
        target = makeObject<URL>(from.m_protocol, from.m_host, from.m_port, folder + location);
    }
    if (!target->m_protocol.equals(String::borrowConstant("http")) || target->m_host.isEmpty() ||
        isUnsafeHost(target->m_host))
        throw new HTTPClientBadServer();
    // The smart pointer gives up its reference on return; the extra one belongs to the caller,
    // which adopts it.
    URL* result = target.get();
    result->AddRef();
    return result;
}

HTTPClientRequestImpl* HTTPClientImpl::makeAnswer(const char* method, URL* url, const StatusLine& status,
                                                  HTTPHeaders* headers) {
    // After a 101 the connection no longer speaks HTTP.
    bool persistent =
        headers && atLeast11(status.version) && !headers->isConnectionClose() && status.status != 101;
    // Chunked coding came with HTTP/1.1, so it is ignored in older answers. Where it applies, it
    // takes precedence over a content length.
    bool chunked = headers && atLeast11(status.version) && headers->isChunked();
    int32_t length = headers ? headers->getContentLength() : -1;
    // These answers end with their headers even if they state a content length; waiting for a body
    // would block or take bytes of the next answer.
    bool noBody = std::strcmp(method, "HEAD") == 0 || (status.status >= 100 && status.status < 200) ||
                  status.status == 204 || status.status == 304;
    SmartObject<HTTPInputStreamImpl> body;
    m_bCloseAfterAnswer = !persistent;
    if (!noBody) {
        body = makeObject<HTTPInputStreamImpl>(m_pInput.get());
        if (chunked) {
            body->setChunked(true);
        } else {
            // Without a length the body runs to the end of the connection.
            if (length < 0) m_bCloseAfterAnswer = true;
            // The limit keeps the body's reader from running into the next answer on a kept
            // connection; MAX_VALUE stands for no known length.
            body->setLimit(length < 0 ? Integer::MAX_VALUE : length);
        }
    }
    return new HTTPClientRequestImpl(url, status.version, status.status, status.reason, headers, body.get());
}

// Whether a redirected request goes on as it was sent: a HEAD or GET
// always does; a request with a body keeps it after 307 and 308, and after
// 301 and 302 on its own server.
bool HTTPClientImpl::keepsMethod(int32_t status, const char* method, const URL& next) const {
    if (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0) return true;
    if (status == 303) return false;
    if (status == 301 || status == 302) return isOwnServer(next);
    return true;
}

void HTTPClientImpl::storeCookies(const HTTPHeaders& headers, const URL& url) {
    // m_cookies is sent to the client's own server, so cookies from a host reached by redirection
    // are not taken in.
    if (!isOwnServer(url)) return;
    for (int i = 0; i < headers.getHeaderCount(); i++)
        if (headers.getHeaderName(i).equalsIgnoreCase(String::borrowConstant("Set-Cookie")))
            storeCookie(m_cookies, headers.getHeaderValue(i), url);
}

IHTTPClientRequest* HTTPClientImpl::perform(const char* method, const String& target, HTTPExtraLines extra,
                                            const Body* body) {
    // The arguments are checked before finishPrevious, so a bad request leaves the previous answer
    // and its connection as they were.
    checkExtraLines(extra);
    // Null bytes are accepted with a length of 0, which posts an empty body.
    bool badBody = body && (isUnsafeLineText(body->contentType) || body->length < 0 ||
                            (body->length > 0 && !body->bytes));
    if (isUnsafeLineText(target) || badBody)
        throw new HTTPClientBadRequest();
    checkNotCancelled();
    finishPrevious();
    // One point in time covers the whole request, with its second attempt and its redirections; 0
    // means no limit. The product is made in 64 bits because it passes the 32-bit range from
    // 2147484 seconds on.
    m_nRequestEnd = m_nDeadline == 0 ? 0 : monotonicMillis() + int64_t(m_nDeadline) * 1000;
    // A request that failed half way leaves the connection at an unknown
    // place in the answer; it is never used again.
    try {
        return performOnConnection(method, target, extra, body);
    } catch (...) {
        close();
        throw;
    }
}

IHTTPClientRequest* HTTPClientImpl::performOnConnection(const char* method, const String& target,
                                                        HTTPExtraLines extra, const Body* body) {
    // Loops once for each hop of a redirection. url, method and body carry over from hop to hop,
    // while status, budget and headers start afresh.
    SmartObject<URL> url = SmartObject<URL>::adopt(requestURL(target));
    for (int redirects = 0;; redirects++) {
        // The caller's lines may carry credentials of their own.
        HTTPExtraLines lines = isOwnServer(*url) ? extra : nullptr;
        StatusLine status;
        int32_t budget = 0;
        bool answered = false;
        // The second attempt begins after close(), so it uses a new connection and kept is false:
        // a SocketException there goes to the caller.
        for (int attempt = 0; attempt < 2 && !answered; attempt++) {
            bool kept = connectedTo(*url);
            try {
                answered = exchange(method, *url, lines, body, status, budget);
            } catch (SocketException* e) {
                // A kept connection the server has dropped meanwhile: try a new
                // one, unless the request was cancelled or is out of time.
                bool overdue = m_nRequestEnd != 0 && monotonicMillis() >= m_nRequestEnd;
                // The exception is passed on by throw and must not be deleted before this test; it
                // is freed only if another attempt follows.
                if (!kept || m_bCancelled || overdue) throw;
                Throwable::Delete(e);
            }
            if (!answered) close();
        }
        if (!answered) throw new HTTPClientBadServer();
        SmartObject<HTTPHeaders> headers;
        // The double 0.9 is slightly larger than 0.9f, so without the cast an HTTP/0.9 answer
        // would be searched for headers it does not have.
        if (static_cast<float>(status.version) > 0.9f) headers = readFinalHeaders(status, budget);
        SmartObject<URL> next;
        if (headers) next = SmartObject<URL>::adopt(redirectTarget(status, *headers, *url));
        if (!next) {
            SmartObject<HTTPClientRequestImpl> answer =
                SmartObject<HTTPClientRequestImpl>::adopt(makeAnswer(method, url.get(), status, headers.get()));
            // The client keeps a reference too, because finishPrevious must be able to ask whether
            // the body was read to its end, even after the caller has let go of the answer.
            m_pCurrent = answer;
            if (headers && body == nullptr) storeCookies(*headers, *url);
            IHTTPClientRequest* result = static_cast<IHTTPClientRequest*>(answer.get());
            result->AddRef();
            return result;
        }
        // The body of the redirecting answer has not been read, so the connection cannot carry the
        // next request, even to the same server.
        close();
        // With redirections switched off or the limit used up, the exception hands the caller the
        // target and the status. kMaxRedirects hops are followed; the one after them throws.
        if (!m_bFollowRedirects || redirects == kMaxRedirects) throw new HTTPClientRedirection(next.get(), status.status);
        if (!keepsMethod(status.status, method, *next)) {
            // The change lasts for the remaining hops: once the body is dropped, a later 307 does
            // not bring it back.
            method = "GET";
            body = nullptr;
        }
        url = next;
    }
}
