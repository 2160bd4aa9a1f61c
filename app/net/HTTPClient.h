// An HTTP/1.1 client bound to one server (and optionally one proxy). It
// sends GET, HEAD and POST requests over one TCP connection, kept open
// between requests while keep-alive is on, follows redirections, keeps
// cookies and sends a Basic credential. Each answer comes back as an
// IHTTPClientRequest with its header table and body stream.
//
// What goes to whom: the credential, the cookies and the caller's extra
// lines go with every request to the client's own server (host and port),
// never to another host a redirection leads to; such a request gets its
// own Host line and its own connection. A redirected POST keeps its body
// only where the status keeps the method: 303 turns any request into a
// GET without a body, and so does 301 or 302 when it leads to another
// host. Hosts holding a blank or a control character are refused; blanks
// and control characters of a target go percent-encoded, and the "#ref"
// of a URL is never sent.
//
// Time: every read and write waits at most the time-out; connecting waits
// at most the connect time-out (the time-out when none is set); and a
// deadline, when set, bounds a whole request, its answer's body included.
// cancel, callable from any thread, ends the request under way and makes
// every later one fail at once (WSAEINTR [10004]): a cancelled client is
// done. A kept connection carries the next request only after the
// previous body was read to its end. Request targets, extra lines and
// content types holding CR, LF or NUL are refused before anything is
// written. Interim answers (1xx but 101) before the real one are passed
// over. The status lines and header blocks of an answer, its interim
// answers included, may hold at most kMaxHeaderBytes bytes in all.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Class.h"
#include "io/Stream.h"
#include "lang/String.h"
#include "lang/Throwable.h"
#include "net/HTTPHeaders.h"
#include "net/HTTPInputStream.h"
#include "net/Socket.h"
#include "net/URL.h"
#include "util/Date.h"
#include "util/HashTable.h"

// ------------------------------------------------------------ exceptions

#define NET_DECLARE_HTTP_EXCEPTION(X, Base)              \
    class X : public Base {                              \
        LARK_DECLARE_CLASS(X)                            \
    public:                                              \
        X() {}                                           \
        static String ms_message;                        \
    };

NET_DECLARE_HTTP_EXCEPTION(HTTPClientBadRequest, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPClientBadServer, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPClientIncompleteRead, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPClientIncompleteWrite, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPClientReadException, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPEncodedStringParseError, Throwable)
NET_DECLARE_HTTP_EXCEPTION(HTTPEncodedStringParseEOD, HTTPEncodedStringParseError)
NET_DECLARE_HTTP_EXCEPTION(HTTPEncodedStringInvalidCode, HTTPEncodedStringParseError)
NET_DECLARE_HTTP_EXCEPTION(HTTPEncodedStringUnexpected, HTTPEncodedStringParseError)

// A redirection not followed, or one too many; the catcher reads where it
// led and its status code.
class HTTPClientRedirection : public Throwable {
    LARK_DECLARE_CLASS(HTTPClientRedirection)
public:
    HTTPClientRedirection() : m_nStatus(0) {}
    HTTPClientRedirection(URL* location, int32_t status) : m_pLocation(location), m_nStatus(status) {}
    String getMessage() const override { return String("Connection redirected"); }

    SmartObject<URL> m_pLocation;
    int32_t m_nStatus;
};

// ------------------------------------------------------------ interfaces

// Extra header lines: complete lines without their line end, ended by a
// null or empty entry; or no array.
typedef const char* const* HTTPExtraLines;

class IHTTPClientRequest : public IUnknown {
public:
    virtual double getVersion() const = 0;
    virtual int32_t getStatusCode() const = 0;
    virtual String getReason() const = 0;
    virtual int32_t getContentLength() const = 0;
    virtual String getContentType() const = 0;
    virtual void getLastModified(Date** out) const = 0;
    virtual String getHeader(int32_t index) const = 0;
    virtual String getHeader(const String& name) const = 0;
    virtual String getHeaderName(int32_t index) const = 0;
    // The body, or null when the answer has none; the caller owns one reference.
    virtual void getInputStream(IHTTPInputStream** out) = 0;
    // A copy of the URL the answer belongs to; the caller owns it.
    virtual URL* getURL() const = 0;

protected:
    ~IHTTPClientRequest() = default;
};

class IHTTPClient : public IUnknown {
public:
    virtual IHTTPClientRequest* get(const URL* url, HTTPExtraLines extra) = 0;
    virtual IHTTPClientRequest* get(const String& target, HTTPExtraLines extra) = 0;
    virtual IHTTPClientRequest* head(const URL* url, HTTPExtraLines extra) = 0;
    virtual IHTTPClientRequest* head(const String& target, HTTPExtraLines extra) = 0;
    virtual IHTTPClientRequest* post(const URL* url, const String& contentType, int32_t length,
                                     const unsigned char* bytes, HTTPExtraLines extra) = 0;
    virtual IHTTPClientRequest* post(const String& target, const String& contentType, int32_t length,
                                     const unsigned char* bytes, HTTPExtraLines extra) = 0;
    virtual void setCredentials(const String& user, const String& password) = 0;
    virtual bool isConnected() const = 0;
    virtual void setKeepAlive(bool keepAlive) = 0;
    virtual void close() = 0;
    virtual void setTimeout(int32_t seconds) = 0;
    virtual void setFollowRedirects(bool follow) = 0;
    virtual void getInputStream(InputStream** out) = 0;
    // Seconds a connect may take; 0: the time-out.
    virtual void setConnectTimeout(int32_t seconds) = 0;
    // Seconds a whole request may take, its body included; 0: no limit.
    virtual void setDeadline(int32_t seconds) = 0;
    // Thread-safe: ends the request under way and refuses later ones.
    virtual void cancel() = 0;

protected:
    ~IHTTPClient() = default;
};

// ------------------------------------------------------------ one answer

class HTTPClientRequestImpl : public WithInterfaces<CodeObject, IHTTPClientRequest> {
    LARK_DECLARE_CLASS(HTTPClientRequestImpl)
public:
    HTTPClientRequestImpl() : m_version(0), m_nStatus(0) {}
    // headers is null for an HTTP/0.9 answer; body null when there is none.
    HTTPClientRequestImpl(URL* url, double version, int32_t status, const String& reason, HTTPHeaders* headers,
                          HTTPInputStreamImpl* body);

    double getVersion() const override { return m_version; }
    int32_t getStatusCode() const override { return m_nStatus; }
    String getReason() const override { return m_reason; }
    int32_t getContentLength() const override;
    String getContentType() const override;
    void getLastModified(Date** out) const override;
    String getHeader(int32_t index) const override;
    String getHeader(const String& name) const override;
    String getHeaderName(int32_t index) const override;
    void getInputStream(IHTTPInputStream** out) override;
    URL* getURL() const override;

    // Whether the body has been read to its end (true without a body).
    bool isBodyComplete() const { return !m_pBody || m_pBody->isComplete(); }

    SmartObject<URL> m_pURL;
    double m_version;
    int32_t m_nStatus;
    String m_reason;
    SmartObject<HTTPInputStreamImpl> m_pBody;
    SmartObject<HTTPHeaders> m_pHeaders;
};

// ------------------------------------------------------------ the client

class HTTPClientImpl : public WithInterfaces<CodeObject, IHTTPClient> {
    LARK_DECLARE_CLASS(HTTPClientImpl)
public:
    static constexpr int32_t kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxRedirects = 3;

    // A client without a server; not usable for requests.
    HTTPClientImpl();
    ~HTTPClientImpl() override;

    // A client of server (an "http" URL, else "Not an HTTP URL"), through
    // proxy when that is not empty; the caller owns one reference.
    static void create(IHTTPClient** out, const String& server, const String& proxy);

    IHTTPClientRequest* get(const URL* url, HTTPExtraLines extra) override;
    IHTTPClientRequest* get(const String& target, HTTPExtraLines extra) override;
    IHTTPClientRequest* head(const URL* url, HTTPExtraLines extra) override;
    IHTTPClientRequest* head(const String& target, HTTPExtraLines extra) override;
    IHTTPClientRequest* post(const URL* url, const String& contentType, int32_t length, const unsigned char* bytes,
                             HTTPExtraLines extra) override;
    IHTTPClientRequest* post(const String& target, const String& contentType, int32_t length,
                             const unsigned char* bytes, HTTPExtraLines extra) override;
    void setCredentials(const String& user, const String& password) override;
    bool isConnected() const override;
    void setKeepAlive(bool keepAlive) override { m_bKeepAlive = keepAlive; }
    void close() override;
    void setTimeout(int32_t seconds) override;
    void setFollowRedirects(bool follow) override { m_bFollowRedirects = follow; }
    void getInputStream(InputStream** out) override;
    void setConnectTimeout(int32_t seconds) override { m_nConnectTimeout = seconds < 0 ? 0 : seconds; }
    void setDeadline(int32_t seconds) override { m_nDeadline = seconds < 0 ? 0 : seconds; }
    void cancel() override;

    // The target of a text form: "" stays empty, "/..." is taken as it
    // stands, anything else is parsed as a URL and gives its file and ref.
    static String toRequestTarget(const String& text);

    SmartObject<Socket> m_pSocket;
    InputStreamPtr m_pInput;
    OutputStreamPtr m_pOutput;
    SmartObject<URL> m_pServer;
    SmartObject<URL> m_pProxy;
    SmartObject<HTTPClientRequestImpl> m_pCurrent;
    HashTableString m_cookies;
    bool m_bKeepAlive;
    int32_t m_nTimeout;  // seconds; 0 means none
    bool m_bFollowRedirects;
    String m_credentials;
    String m_connectedHost;  // where the socket leads
    int32_t m_nConnectedPort;
    int32_t m_nConnectTimeout;  // seconds; 0: the time-out
    int32_t m_nDeadline;        // seconds per request; 0: none
    int64_t m_nRequestEnd;      // monotonic end of the request under way; 0: none
    int m_hCancel;              // event descriptor that cancel fires
    std::atomic<bool> m_bCancelled;

private:
    struct Body {
        String contentType;
        int32_t length;
        const unsigned char* bytes;
    };
    struct StatusLine {
        double version = 1.0;
        int32_t status = 0;
        String reason;
    };

    IHTTPClientRequest* perform(const char* method, const String& target, HTTPExtraLines extra,
                                const Body* body);
    IHTTPClientRequest* performOnConnection(const char* method, const String& target, HTTPExtraLines extra,
                                            const Body* body);
    URL* requestURL(const String& target) const;
    String checkedTarget(const URL* url) const;
    void finishPrevious();
    bool exchange(const char* method, const URL& url, HTTPExtraLines extra, const Body* body, StatusLine& status,
                  int32_t& budget);
    void sendRequest(const char* method, const URL& url, HTTPExtraLines extra, bool finish);
    void writeRequestTarget(const URL& url);
    void writeBody(const Body& body);
    void connectFor(const URL& url);
    void checkNotCancelled() const;
    bool connectedTo(const URL& url) const;
    bool isOwnServer(const URL& url) const;
    bool readStatusLine(StatusLine& status, int32_t& budget);
    void parseStatusLine(const String& line, StatusLine& status);
    SmartObject<HTTPHeaders> readHeaders(int32_t& budget);
    // The header block of the final answer, interim answers passed over.
    SmartObject<HTTPHeaders> readFinalHeaders(StatusLine& status, int32_t& budget);
    URL* redirectTarget(const StatusLine& status, const HTTPHeaders& headers, const URL& from);
    HTTPClientRequestImpl* makeAnswer(const char* method, URL* url, const StatusLine& status,
                                      HTTPHeaders* headers);
    void storeCookies(const HTTPHeaders& headers, const URL& url);
    bool keepsMethod(int32_t status, const char* method, const URL& next) const;
    void write(const String& text);

    bool m_bCloseAfterAnswer;  // the current answer does not keep the connection
};
