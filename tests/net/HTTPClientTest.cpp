// The HTTP client against real servers on loopback: nginx for what a
// common server does, the Python answer server for HTTP/1.0, relative
// redirections, chunked trailers, silence and broken answers.
#include "net/HTTPClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <thread>

#include "LocalServers.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TraceCapture.h"

namespace HTTPClientTestLocal {

namespace {

// The length is passed on its own, so a NUL inside the String survives into the std::string
// instead of cutting it short.
std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// Runs f and turns its outcome into one line that a test can compare: the class name of the thrown
// Throwable, then ": " and the message if there is one, as in "NullPointerException: uri". A throw
// without a message gives the class name alone. Only pointers to Throwable and its subclasses are
// caught; anything else passes on to the test framework.
template <class F>
std::string failure(F f) {
    try {
        f();
    } catch (Throwable* e) {
        std::string text = str(e->getClass()->getClassName());
        if (!e->getMessage().isEmpty()) text += ": " + str(e->getMessage());
        // The text is copied out before this call ends the exception object, so nothing may read e
        // after it.
        Throwable::Delete(e);
        return text;
    }
    return "nothing thrown";
}

// Ties the socket layer to a scope. As a member of the fixture it is started before a test body
// runs and released after the body's own clients are gone.
struct LayerStarted {
    LayerStarted() { initSocketLayer(); }
    ~LayerStarted() { releaseSocketLayer(); }
};

// A client and helpers that read whole answers.
class Client {
public:
    explicit Client(const std::string& server, const std::string& proxy = "") {
        IHTTPClient* made = nullptr;
        // A bad URL makes this call throw out of the constructor, which is why tests can wrap the
        // mere declaration of a Client in failure().
        HTTPClientImpl::create(&made, String(server.c_str()), String(proxy.c_str()));
        // The cast gives tests the setters of the implementation. m_client has to hold a reference
        // of its own here, because the one that create handed out is given back on the next line.
        m_client = static_cast<HTTPClientImpl*>(made);
        made->Release();
    }
    HTTPClientImpl* operator->() { return m_client.get(); }

    // The target goes over with its size, so a NUL in it reaches the client, which one test
    // depends on. The returned reference is adopted, not counted again.
    SmartObject<IHTTPClientRequest> get(const std::string& target, HTTPExtraLines extra = nullptr) {
        return SmartObject<IHTTPClientRequest>::adopt(
            m_client->get(String(target.data(), static_cast<int>(target.size())), extra));
    }
    SmartObject<IHTTPClientRequest> head(const std::string& target) {
        return SmartObject<IHTTPClientRequest>::adopt(m_client->head(String(target.c_str()), nullptr));
    }
    SmartObject<IHTTPClientRequest> post(const std::string& target, const std::string& type, const std::string& body,
                                         HTTPExtraLines extra = nullptr) {
        return SmartObject<IHTTPClientRequest>::adopt(m_client->post(
            String(target.c_str()), String(type.c_str()), static_cast<int32_t>(body.size()),
            reinterpret_cast<const unsigned char*>(body.data()), extra));
    }
    // The whole body; "<none>" without a body stream.
    static std::string body(IHTTPClientRequest* answer, int piece = 65536) {
        IHTTPInputStream* in = nullptr;
        answer->getInputStream(&in);
        if (!in) return "<none>";
        std::string bytes;
        // The piece size bounds each read. Tests pass small or odd sizes to make the stream stop
        // and resume in the middle of the data.
        std::string buffer(static_cast<size_t>(piece), '\0');
        // Reading goes on until read gives 0 or less, not merely until the expected bytes are
        // there. Reaching the end of the body is what lets the client use the connection again.
        for (int n; (n = in->read(reinterpret_cast<unsigned char*>(buffer.data()), piece)) > 0;)
            bytes.append(buffer.data(), static_cast<size_t>(n));
        in->Release();
        return bytes;
    }
    // The temporary answer lives until the full expression ends, so it is still there while its
    // body is read.
    std::string getBody(const std::string& target) { return body(get(target).get()); }

private:
    SmartObject<HTTPClientImpl> m_client;
};

// Both servers, started once for all tests of this file.
class HTTPClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        // 3145745 bytes. The odd 17 leaves a short last read: 48 full pieces of 65536 and then 17
        // bytes, or 3145 pieces of 1000 and then 745.
        s_nginx->addFile("big.bin", localservers::patternBytes(3 * 1024 * 1024 + 17));
        s_answers = new AnswerServer();
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        delete s_answers;
    }
    // A fatal failure here keeps the test body from running, so a server that did not start is
    // reported as such and not as a string of failed requests.
    void SetUp() override {
        ASSERT_TRUE(s_nginx->ready()) << "nginx did not start; see " << s_nginx->errorLog();
        ASSERT_TRUE(s_answers->ready()) << "the Python answer server did not start";
    }

    static std::string nginx() { return s_nginx->url(); }
    static std::string answers() { return s_answers->url(); }
    static std::string nginxHost() { return "127.0.0.1:" + std::to_string(s_nginx->port()); }

    LayerStarted m_layer;
    static NginxServer* s_nginx;
    static AnswerServer* s_answers;
};

NginxServer* HTTPClientTest::s_nginx = nullptr;
AnswerServer* HTTPClientTest::s_answers = nullptr;

// "connection=[N]" of nginx's echo: the serial number of the connection.
std::string connectionOf(const std::string& echo) {
    // "connection=[" is 12 characters long. For "connection=[7]" at 0 the bracket is at 13, so 13
    // - 0 - 12 = 1 character is taken from position 12: "7". Without the field the result is
    // empty, and two empty results would compare equal, so a caller has to check for that.
    size_t at = echo.find("connection=[");
    return at == std::string::npos ? "" : echo.substr(at + 12, echo.find(']', at) - at - 12);
}

// A loopback port whose listener never accepts and whose queue is full:
// a connect to it hangs until the client gives up.
class FullListener {
public:
    FullListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes bind choose a free one; getsockname
        // then reads back which it was, and the fillers connect to that same address.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Three fillers for a backlog of 0, since the kernel may still queue a connection. They
        // are non-blocking because a connect to a full queue would otherwise hang this
        // constructor.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the fillers take the queue
    }
    // The fillers stay open until here to keep the queue full, so the object has to outlive every
    // connect that is meant to hang.
    ~FullListener() {
        for (int filler : m_fillers) ::close(filler);
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

// Runs f while another thread cancels the client after a pause.
template <class F>
std::string failureCancelled(HTTPClientImpl* client, F f) {
    std::thread canceller([client] {
        // The pause gives f time to get into its blocking connect or read before the cancel
        // arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        client->cancel();
    });
    std::string text = failure(f);
    // The join comes before the return because the thread uses the caller's client, and because
    // destroying a joinable std::thread ends the program. failure() turns a Throwable into text,
    // so the join is reached when f throws one.
    canceller.join();
    return text;
}

}  // namespace

TEST_F(HTTPClientTest, WritesTheRequestBytesExactly) {
    Client client(answers());
    std::string port = std::to_string(s_answers->port());
    // The answer server sends back the request it received, so the body is the client's own
    // output. The expected text pins the order of the lines and the missing blank after "Host:".
    EXPECT_EQ(client.getBody("/a?b=1"), "GET /a?b=1 HTTP/1.1\r\nHost:127.0.0.1:" + port + "\r\n\r\n");
    client->setKeepAlive(false);
    EXPECT_EQ(client.getBody("/echo?b=1"),
              "GET /echo?b=1 HTTP/1.1\r\nHost:127.0.0.1:" + port + "\r\nConnection:close\r\n\r\n");
    client->setKeepAlive(true);
    // The null ends the list. The empty entry in the middle must not be written as a line, since a
    // blank line ends the header. The expected text has X-A and no X-B, so nothing from the empty
    // entry on shows up.
    const char* extra[] = {"X-A: 1", "", "X-B: 2", nullptr};
    EXPECT_EQ(Client::body(client.get("/echo", extra).get()),
              "GET /echo HTTP/1.1\r\nHost:127.0.0.1:" + port + "\r\nX-A: 1\r\n\r\n");
    EXPECT_EQ(Client::body(client.post("/echo", "text/plain", "abc").get()),
              "POST /echo HTTP/1.1\r\nHost:127.0.0.1:" + port +
                  "\r\ncontent-type:text/plain\r\ncontent-length:3\r\n\r\nabc");
}

TEST_F(HTTPClientTest, ServerURLForms) {
    // The two bad schemes fail differently: ftp is refused for not being HTTP, while gopher is
    // already refused as a malformed protocol. Both come from creating the client, before any
    // request.
    EXPECT_EQ(failure([] { Client client("ftp://127.0.0.1/"); }), "Throwable: Not an HTTP URL");
    EXPECT_EQ(failure([] { Client client("gopher://127.0.0.1/"); }), "IllegalArgumentException: Malformed URL protocol");
    Client client(nginx());
    URL other(String(("http://localhost:" + std::to_string(s_nginx->port()) + "/echo").c_str()));
    EXPECT_EQ(failure([&] { client->get(&other, nullptr); }), "HTTPClientBadRequest");
    EXPECT_FALSE(client->isConnected());
    // The cast picks the overload that takes a URL; a bare nullptr would not say which one is
    // meant.
    EXPECT_EQ(failure([&] { client->get(static_cast<const URL*>(nullptr), nullptr); }), "NullPointerException: uri");
    URL same(String((nginx() + "/hello.txt").c_str()));
    SmartObject<IHTTPClientRequest> answer = SmartObject<IHTTPClientRequest>::adopt(client->get(&same, nullptr));
    EXPECT_EQ(Client::body(answer.get()), "hello from nginx\n");
}

TEST_F(HTTPClientTest, StaticFileAndHeaders) {
    Client client(nginx());
    SmartObject<IHTTPClientRequest> answer = client.get("/hello.txt");
    EXPECT_EQ(answer->getStatusCode(), 200);
    EXPECT_EQ(str(answer->getReason()), "OK");
    EXPECT_FLOAT_EQ(static_cast<float>(answer->getVersion()), 1.1f);
    // "hello from nginx" has 16 characters, and the line feed makes 17.
    EXPECT_EQ(answer->getContentLength(), 17);
    EXPECT_EQ(str(answer->getContentType()), "text/plain");
    // The name is asked for in capitals to show that the case of a header name does not matter.
    EXPECT_EQ(str(answer->getHeader(String("SERVER"))).substr(0, 5), "nginx");
    Date* modified = nullptr;
    answer->getLastModified(&modified);
    ASSERT_NE(modified, nullptr);
    EXPECT_GT(modified->getTime(), 0);
    modified->Release();
    // Pieces of 5 take the 17 bytes in four reads: 5, 5, 5 and 2.
    EXPECT_EQ(Client::body(answer.get(), 5), "hello from nginx\n");
    EXPECT_EQ(client.getBody("/big.bin"), localservers::patternBytes(3 * 1024 * 1024 + 17));
    // An error status is an ordinary answer for the caller to look at, not an exception.
    EXPECT_EQ(client.get("/missing.txt")->getStatusCode(), 404);
}

TEST_F(HTTPClientTest, ChunkedAnswersFromNginx) {
    Client client(nginx());
    SmartObject<IHTTPClientRequest> answer = client.get("/chunked/big.bin");
    EXPECT_EQ(str(answer->getHeader(String("Transfer-Encoding"))), "chunked");
    // Reads of 1000 bytes need not match the chunk borders, so the stream has to carry its place
    // within a chunk from one read to the next.
    EXPECT_EQ(Client::body(answer.get(), 1000), localservers::patternBytes(3 * 1024 * 1024 + 17));
}

// One connection carries every request while bodies are read to their end.
TEST_F(HTTPClientTest, KeptConnectionIsReusedOnlyAfterTheBodyEnded) {
    Client client(nginx());
    std::string first = connectionOf(client.getBody("/echo"));
    // The answer to a HEAD names the length of the file but no bytes follow it. A client that
    // waited for them would hang, and one that counted them as unread could not keep the
    // connection.
    EXPECT_EQ(client.head("/big.bin")->getContentLength(), 3 * 1024 * 1024 + 17);
    EXPECT_EQ(Client::body(client.head("/big.bin").get()), "<none>");
    EXPECT_EQ(client.getBody("/chunked/hello.txt"), "hello from nginx\n");
    std::string second = connectionOf(client.getBody("/echo"));
    // Guards the comparison below, which would also hold if both echoes lacked the serial number.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // A body left half read: the next request takes a new connection and
    // still gets its own answer.
    SmartObject<IHTTPClientRequest> big = client.get("/big.bin");
    IHTTPInputStream* in = nullptr;
    big->getInputStream(&in);
    unsigned char some[1000];
    // At most 1000 of the 3145745 bytes are taken, so the rest is still to come on this
    // connection.
    ASSERT_GT(in->read(some, sizeof some), 0);
    std::string third = client.getBody("/echo");
    EXPECT_NE(connectionOf(third), second);
    // The echo starts with its auth field. Leftover bytes of big.bin at the front would show that
    // the old connection had been read on.
    EXPECT_EQ(third.substr(0, 7), "auth=[]");
    in->Release();
}

TEST_F(HTTPClientTest, NoBodyFor204And304) {
    Client client(answers());
    for (const char* path : {"/nocontent", "/notmodified"}) {
        SmartObject<IHTTPClientRequest> answer = client.get(path);
        EXPECT_EQ(Client::body(answer.get()), "<none>") << path;
    }
    EXPECT_EQ(client.get("/notmodified")->getStatusCode(), 304);
    // The kept connection is still in step: the next answer is its own.
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
    // Equal answers mean that no connection was opened between the two requests. The order in
    // which the arguments are evaluated does not matter here.
    EXPECT_EQ(client.getBody("/connections"), client.getBody("/connections"));
}

// Interim answers (100, 102, 103) before the real one are passed over, as
// curl passes them over on the same server; the connection stays in step.
TEST_F(HTTPClientTest, InterimAnswersArePassedOver) {
    struct Case {
        const char* path;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"/continue", 200, "after continue"},
        {"/interims", 200, "abcdefghijklmnopqrstuvwxyz0123456789abcdef"},
        {"/early", 204, ""},
        {"/interim-redirect", 200, "folder index"},
    };
    TempDir dir;
    Client client(answers());
    for (const Case& c : cases) {
        SmartObject<IHTTPClientRequest> answer = client.get(c.path);
        EXPECT_EQ(answer->getStatusCode(), c.status) << c.path;
        std::string body = Client::body(answer.get());
        // The client reports a 204 as having no stream, while the table and the file that curl
        // writes use empty text; this maps one to the other.
        EXPECT_EQ(body == "<none>" ? "" : body, c.body) << c.path;
        // Any bytes left over from the interim answers would turn up here in place of the folder
        // index.
        EXPECT_EQ(client.getBody("/dir/"), "folder index") << c.path;

        const std::string saved = dir.path() + "/curl.out";
        // The body goes to the file and -w prints only the status, so the output is exactly "200"
        // or "204". With the error stream merged in, a message from curl breaks that comparison
        // and shows up in the failure. -L follows redirections, as the client does.
        ProgramResult curl = runProgram({"curl", "-s", "-S", "-L", "--max-time", "30", "-o", saved, "-w",
                                         "%{http_code}", answers() + c.path},
                                        ProgramErrors::merged);
        EXPECT_EQ(curl.output, std::to_string(c.status)) << c.path;
        EXPECT_EQ(TempDir::read(saved), c.body) << c.path;
    }
    // Interim answers are passed over for a request with a body too, not only for a GET.
    SmartObject<IHTTPClientRequest> posted = client.post("/continue", "text/plain", "payload");
    EXPECT_EQ(posted->getStatusCode(), 200);
    EXPECT_EQ(Client::body(posted.get()), "after continue");
}

// A 101 ends HTTP on its connection: it is the answer, without a body, and
// the next request goes over a new connection. A server that sends
// nothing but interim answers, or nothing after one, is a bad server.
TEST_F(HTTPClientTest, SwitchingAndEndlessInterimAnswers) {
    Client client(answers());
    SmartObject<IHTTPClientRequest> switched = client.get("/switching");
    EXPECT_EQ(switched->getStatusCode(), 101);
    EXPECT_EQ(Client::body(switched.get()), "<none>");
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
    for (const char* path : {"/interim-only", "/interim-then-nothing", "/interim-then-09"}) {
        EXPECT_EQ(failure([&] { client.get(path); }), "HTTPClientBadServer") << path;
        // A bad answer ends only its own request. The same client then has to work again without
        // being reset.
        EXPECT_EQ(client.getBody("/dir/"), "folder index") << path;
    }
}

TEST_F(HTTPClientTest, RedirectionsFollowedAndRefused) {
    Client client(nginx());
    SmartObject<IHTTPClientRequest> found = client.get("/found");
    EXPECT_EQ(found->getStatusCode(), 200);
    // getURL names the place where the redirections ended, not the one first asked for, and hands
    // over a reference that is adopted here.
    SmartObject<URL> where = SmartObject<URL>::adopt(found->getURL());
    EXPECT_EQ(str(where->m_path), "/hello.txt");
    EXPECT_EQ(Client::body(found.get()), "hello from nginx\n");
    EXPECT_EQ(client.getBody("/r2"), "hello from nginx\n");  // three in a row

    // Not done with failure(), because the status and the location have to be read from the
    // exception, and before it is deleted.
    try {
        client.get("/r1");  // a fourth
        ADD_FAILURE() << "a fourth redirection was followed";
    } catch (HTTPClientRedirection* e) {
        EXPECT_EQ(e->m_nStatus, 302);
        // The location is the step that was refused: three redirections were followed, and the
        // fourth pointed here.
        EXPECT_EQ(str(e->m_pLocation->m_path), "/hello.txt");
        EXPECT_EQ(str(e->getMessage()), "Connection redirected");
        Throwable::Delete(e);
    }

    // With following turned off the very first redirection is thrown, and its location is given as
    // a full URL.
    client->setFollowRedirects(false);
    try {
        client.get("/found");
        ADD_FAILURE() << "a redirection was followed";
    } catch (HTTPClientRedirection* e) {
        EXPECT_EQ(e->m_nStatus, 302);
        EXPECT_EQ(str(e->m_pLocation->toString()), nginx() + "/hello.txt");
        Throwable::Delete(e);
    }
    EXPECT_FALSE(client->isConnected());
}

TEST_F(HTTPClientTest, RelativeAndOtherRedirections) {
    Client client(answers());
    SmartObject<IHTTPClientRequest> relative = client.get("/dir/relative");
    SmartObject<URL> where = SmartObject<URL>::adopt(relative->getURL());
    // The path lies below /dir/, the folder of the request, so a relative location is resolved
    // against the URL that was asked for and not against the root.
    EXPECT_EQ(str(where->m_path), "/dir/sub/target");
    EXPECT_EQ(Client::body(relative.get()), "relative reached");
    EXPECT_EQ(client.getBody("/toslash"), "folder index");
    SmartObject<IHTTPClientRequest> multiple = client.get("/multiple");
    // A 300 is handed to the caller with its body even though following is on.
    EXPECT_EQ(multiple->getStatusCode(), 300);
    EXPECT_EQ(Client::body(multiple.get()), "choose");
    EXPECT_EQ(failure([&] { client.get("/nolocation"); }), "HTTPClientBadServer");
}

TEST_F(HTTPClientTest, CredentialsGoWithEveryRequestToTheirServerOnly) {
    Client client(nginx());
    // Without credentials the 401 comes back as a plain answer, which shows that the file really
    // is protected before the credential is set.
    EXPECT_EQ(client.get("/private/secret.txt")->getStatusCode(), 401);
    client->setCredentials(String(NginxServer::kUser), String(NginxServer::kPassword));
    // Capturing starts before the first request that carries the credential, so the checks at the
    // end cover all of them.
    TraceCapture trace;
    for (int i = 0; i < 3; i++) {
        SmartObject<IHTTPClientRequest> answer = client.get("/private/secret.txt");
        EXPECT_EQ(answer->getStatusCode(), 200) << i;
        EXPECT_EQ(Client::body(answer.get()), "the secret\n");
    }
    std::string echo = client.getBody("/echo");
    EXPECT_NE(echo.find("auth=[Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==]"), std::string::npos) << echo;
    EXPECT_NE(echo.find("host=[" + nginxHost() + "]"), std::string::npos) << echo;

    // /cross leads to another port of the same host. A different port is a different server, so
    // neither the credential nor a cookie goes along.
    std::string other = client.getBody("/cross");
    EXPECT_EQ(other.substr(0, 7), "auth=[]") << other;
    EXPECT_NE(other.find("cookie=[]"), std::string::npos) << other;
    EXPECT_NE(other.find("host=[127.0.0.1:" + std::to_string(s_nginx->otherPort()) + "]"), std::string::npos) << other;
    // Back at its own server, the credential goes again.
    echo = client.getBody("/echo");
    EXPECT_NE(echo.find("auth=[Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==]"), std::string::npos) << echo;
    // The encoded and the plain form are each looked for by a part only, so a trace that prints
    // just a piece of the credential is found too.
    EXPECT_EQ(trace.text().find("QWxhZGRp"), std::string::npos);
    EXPECT_EQ(trace.text().find("sesame"), std::string::npos);
}

TEST_F(HTTPClientTest, CookiesComeBackToTheirServerOnly) {
    Client client(nginx());
    EXPECT_NE(client.getBody("/echo").find("cookie=[]"), std::string::npos);
    client.post("/setcookie", "text/plain", "x");
    EXPECT_NE(client.getBody("/echo").find("cookie=[]"), std::string::npos);  // not from a post
    EXPECT_EQ(client.getBody("/setcookie"), "set\n");
    for (int i = 0; i < 2; i++) {
        std::string echo = client.getBody("/echo");
        EXPECT_NE(echo.find("cookie=[SID=abc;]"), std::string::npos) << echo;
    }
    // Closing drops the connection but not the cookies, which belong to the client.
    client->close();
    EXPECT_NE(client.getBody("/echo").find("cookie=[SID=abc;]"), std::string::npos);
    EXPECT_NE(client.getBody("/cross").find("cookie=[]"), std::string::npos);
    // A cookie that another host sets is not kept for this server.
    EXPECT_EQ(client.getBody("/crosscookie"), "set\n");
    std::string echo = client.getBody("/echo");
    EXPECT_EQ(echo.find("OTHER"), std::string::npos) << echo;
}

TEST_F(HTTPClientTest, EverySetCookieFieldIsKept) {
    Client client(answers());
    client.getBody("/twocookies");
    std::string echo = client.getBody("/echo");
    // Each pair is looked for on its own, so the test does not fix the order in which the two
    // cookies are sent.
    EXPECT_NE(echo.find("a=1;"), std::string::npos) << echo;
    EXPECT_NE(echo.find("b=2;"), std::string::npos) << echo;
}

TEST_F(HTTPClientTest, LineBreaksAndNulsAreRefusedBeforeAnythingIsWritten) {
    Client client(answers());
    EXPECT_EQ(failure([&] { client.get("/echo\r\nX-Injected: 1"); }), "HTTPClientBadRequest");
    // The size of 7 counts "/echo", the NUL and the "x". Without it the literal would end at the
    // NUL and become a valid target.
    EXPECT_EQ(failure([&] { client.get(std::string("/echo\0x", 7)); }), "HTTPClientBadRequest");
    const char* injected[] = {"X-A: 1\r\nX-B: 2", nullptr};
    EXPECT_EQ(failure([&] { client.get("/echo", injected); }), "HTTPClientBadRequest");
    const char* bare[] = {"X-A: 1\nX-B: 2", nullptr};
    EXPECT_EQ(failure([&] { client.get("/echo", bare); }), "HTTPClientBadRequest");
    // The content type is written into the header like any other line, so it has to pass the same
    // check.
    EXPECT_EQ(failure([&] { client.post("/echo", "text/plain\r\nX-B: 2", "x"); }), "HTTPClientBadRequest");
    // A body of a length its bytes cannot give would leave the server waiting.
    EXPECT_EQ(failure([&] { client->post(String("/echo"), String("text/plain"), 5, nullptr, nullptr); }),
              "HTTPClientBadRequest");
    EXPECT_EQ(failure([&] {
                  client->post(String("/echo"), String("text/plain"), -1,
                               reinterpret_cast<const unsigned char*>("x"), nullptr);
              }),
              "HTTPClientBadRequest");
    // Each call above was refused before the client connected, so the server never saw part of a
    // request.
    EXPECT_FALSE(client->isConnected());
}

TEST_F(HTTPClientTest, OlderAndOddAnswers) {
    Client client(answers());
    SmartObject<IHTTPClientRequest> old = client.get("/http10");
    EXPECT_FLOAT_EQ(static_cast<float>(old->getVersion()), 1.0f);
    std::string tenThousand;
    for (int i = 0; i < 10000; i++) tenThousand += "0123456789";
    // 100000 bytes in pieces of 333 take 300 full reads and a last one of 100.
    EXPECT_EQ(Client::body(old.get(), 333), tenThousand);
    SmartObject<IHTTPClientRequest> ancient = client.get("/version09");
    // An answer without a status line is taken as version 0.9, and the status 200 and the reason
    // "OK" are filled in. The body below must hold the answer from its first byte, so what was
    // read in search of a status line has to be given back.
    EXPECT_DOUBLE_EQ(ancient->getVersion(), 0.9);
    EXPECT_EQ(ancient->getStatusCode(), 200);
    EXPECT_EQ(str(ancient->getReason()), "OK");
    EXPECT_EQ(str(ancient->getHeader(String("Content-Type"))), "");
    EXPECT_EQ(Client::body(ancient.get()), "<html>old server</html>");
    SmartObject<IHTTPClientRequest> empty = client.get("/emptyreason");
    EXPECT_EQ(str(empty->getReason()), "");
    EXPECT_EQ(Client::body(empty.get()), "ok");
    EXPECT_EQ(client.getBody("/nolength11"), "until the end");
    EXPECT_EQ(failure([&] { client.get("/badstatus"); }), "HTTPClientBadServer");
}

TEST_F(HTTPClientTest, ChunkedWithExtensionsAndTrailers) {
    Client client(answers());
    // Taken first so that it can be compared with the value after the loop. Bytes of a trailer
    // left unread would spoil the next answer or force a new connection, and either would show.
    std::string before = client.getBody("/connections");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(client.getBody("/chunked"), "abcdefghijklmnopqrstuvwxyz0123456789abcdef") << i;
    EXPECT_EQ(client.getBody("/connections"), before);  // all on one connection
}

TEST_F(HTTPClientTest, OversizedAnswersAreRefused) {
    Client client(answers());
    EXPECT_EQ(failure([&] { client.get("/bigheader"); }), "HTTPClientBadServer");
    EXPECT_EQ(failure([&] { client.get("/hugelength"); }), "HTTPClientBadServer");
    EXPECT_EQ(failure([&] { client.get("/negativelength"); }), "HTTPClientBadServer");
    // The header is acceptable, so get succeeds and the fault comes up only when the body is read.
    // That is why only the reading is wrapped in failure().
    SmartObject<IHTTPClientRequest> huge = client.get("/hugechunk");
    EXPECT_EQ(failure([&] { Client::body(huge.get()); }), "Throwable: chunked HTTP input is corrupted");
    SmartObject<IHTTPClientRequest> cut = client.get("/cutshort");
    // A body that ends before its length is reached must throw; returning the short text would
    // make it look complete.
    EXPECT_EQ(failure([&] { Client::body(cut.get()); }), "IOException: HTTP body ended early");
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
}

TEST_F(HTTPClientTest, SilentServerTimesOut) {
    Client client(answers());
    client->setTimeout(1);
    // Socket errors carry Winsock names and numbers, on this POSIX system as well.
    EXPECT_EQ(failure([&] { client.get("/silent"); }), "SocketException: Socket read error WSAETIMEDOUT [10060]");
    // The connection has to go: an answer that came late would otherwise be read as the answer to
    // the next request.
    EXPECT_FALSE(client->isConnected());
    client->setTimeout(30);
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
}

TEST_F(HTTPClientTest, ConnectionDroppedByTheServerIsReplaced) {
    Client client(nginx());
    EXPECT_EQ(client.getBody("/short/hello.txt"), "hello from nginx\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past its 1 s keep-alive
    // The server has closed the kept connection by now, and the caller must not notice: the client
    // opens another one instead of reporting an error.
    EXPECT_EQ(client.getBody("/short/hello.txt"), "hello from nginx\n");
}

TEST_F(HTTPClientTest, RefusedAndUnknownServers) {
    Client refused("http://127.0.0.1:" + std::to_string(localservers::freeLoopbackPort()));
    EXPECT_EQ(failure([&] { refused.get("/"); }), "ConnectException: WSAECONNREFUSED[10061]");
    // The top-level name "invalid" is reserved never to exist, so the lookup fails on any network.
    Client unknown("http://no-such-host.invalid/");
    EXPECT_EQ(failure([&] { unknown.get("/"); }), "UnknownHostException");
    // A port above 65535 gets through the creation of the client and is refused only by the first
    // request.
    Client bigPort("http://127.0.0.1:70000/");
    EXPECT_EQ(failure([&] { bigPort.get("/"); }), "IllegalArgumentException: Invalid port");
}

TEST_F(HTTPClientTest, ThroughAProxyTheTargetIsTheWholeURL) {
    // The answer server stands in for a proxy and shows what it was sent.
    Client client("http://srv:8080", answers());
    // The name srv is never looked up. The client connects to the proxy and names the server only
    // in the target and in the Host line.
    std::string request = Client::body(client.get("/echo").get());
    EXPECT_EQ(request, "GET http://srv:8080/echo HTTP/1.1\r\nHost:srv:8080\r\n\r\n");
    Client plain("http://srv", answers());
    // A URL without a port is sent with :80 written out, in the target and in the Host line alike.
    EXPECT_EQ(Client::body(plain.get("/a").get()), "GET http://srv:80/a HTTP/1.1\r\nHost:srv:80\r\n\r\n");
}

// Needs neither a server nor the socket layer, so it is a plain TEST outside the fixture.
TEST(HTTPClientTargetTest, TargetsOfTheTextForms) {
    EXPECT_EQ(str(HTTPClientImpl::toRequestTarget(String(""))), "");
    EXPECT_EQ(str(HTTPClientImpl::toRequestTarget(String("/a?b=1"))), "/a?b=1");
    // Only the scheme, host and port are cut off. The ref stays in the text at this step, although
    // a request is sent without it.
    EXPECT_EQ(str(HTTPClientImpl::toRequestTarget(String("http://other:81/x?y#z"))), "/x?y#z");
    EXPECT_EQ(str(HTTPClientImpl::toRequestTarget(String("x/y"))), "x/y");
    EXPECT_EQ(str(HTTPClientBadServer::ms_message), "Bad server response");
    EXPECT_EQ(str(HTTPClientBadRequest::ms_message), "Bad request");
}

// What a redirected POST takes to its next server: the status decides the
// method and the body; the caller's lines and the credential stay home.
TEST_F(HTTPClientTest, RedirectedPostsCarryOnlyWhatIsSafe) {
    // callerLines also stands for the client's own credential, as both follow the same rule: they
    // go along to the same server and not to another one.
    struct Case {
        const char* target;
        const char* method;
        bool body;
        bool callerLines;
    } cases[] = {
        {"/to-other/301", "GET", false, false}, {"/to-other/302", "GET", false, false},
        {"/to-other/303", "GET", false, false}, {"/to-other/307", "POST", true, false},
        {"/to-other/308", "POST", true, false}, {"/to-here/303", "GET", false, true},
        {"/to-here/302", "POST", true, true},   {"/to-here/307", "POST", true, true},
    };
    const char* extra[] = {"Authorization: Bearer CALLER-TOKEN", "X-Api-Key: CALLER-KEY", nullptr};
    for (const Case& c : cases) {
        Client client(answers());
        client->setCredentials(String("user"), String("pw"));
        std::string sent = Client::body(client.post(c.target, "text/plain", "the-payload", extra).get());
        // The method is what stands before the first blank, so "GET /echo HTTP/1.1" gives "GET".
        EXPECT_EQ(sent.substr(0, sent.find(' ')), c.method) << c.target << "\n" << sent;
        EXPECT_EQ(sent.find("the-payload") != std::string::npos, c.body) << c.target << "\n" << sent;
        EXPECT_EQ(sent.find("CALLER-TOKEN") != std::string::npos, c.callerLines) << c.target << "\n" << sent;
        EXPECT_EQ(sent.find("CALLER-KEY") != std::string::npos, c.callerLines) << c.target << "\n" << sent;
        EXPECT_EQ(sent.find("Basic ") != std::string::npos, c.callerLines) << c.target << "\n" << sent;
        if (!c.body) {
            // A length without its body would leave the next server waiting for bytes that never
            // come.
            EXPECT_EQ(sent.find("content-length"), std::string::npos) << c.target << "\n" << sent;
        }
    }
}

TEST_F(HTTPClientTest, HostsWithBlanksOrControlsAreRefused) {
    // The second host needs its size of 11, 9 for the address and 2 for the NUL and the "x",
    // because the literal would otherwise end at the NUL.
    for (const std::string& host : {std::string("127.0.0.1\r\nX-Injected:P"), std::string("127.0.0.1\0x", 11),
                                    std::string("127.0.0.1 x"), std::string("127.0.0.1\tx"),
                                    std::string("127.0.0.1\nx")}) {
        std::string server = "http://" + host + ":" + std::to_string(s_answers->port()) + "/";
        EXPECT_EQ(failure([&] {
                      // create is called directly because the Client helper passes its text by
                      // c_str(), which would cut the URL at the NUL and leave a valid host.
                      IHTTPClient* made = nullptr;
                      HTTPClientImpl::create(&made, String(server.data(), static_cast<int>(server.size())),
                                             String());
                      made->Release();
                  }),
                  "HTTPClientBadRequest")
            << host;
        // The same URL as a proxy goes through the Client helper, so the host with the NUL is left
        // out: cut at the NUL, it would be accepted.
        if (host.find('\0') == std::string::npos) {
            EXPECT_EQ(failure([&] { Client client("http://srv/", server); }), "HTTPClientBadRequest") << host;
        }
    }
    Client client(answers());
    // A blank in the host of a redirection is the server's mistake, so it gives
    // HTTPClientBadServer and not the HTTPClientBadRequest that a caller gets.
    EXPECT_EQ(failure([&] { client.get("/to-blank-host"); }), "HTTPClientBadServer");
}

TEST_F(HTTPClientTest, TargetsGoPercentEncodedAndWithoutTheirRef) {
    Client client(answers());
    std::string port = std::to_string(s_answers->port());
    // The blank becomes %20, the byte 1 becomes %01, and everything from the # on is dropped. The
    // hex escape stops at the # because that is not a hex digit.
    std::string sent = client.getBody("/echo?q=a b\x01#frag");
    EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET /echo?q=a%20b%01 HTTP/1.1");
    // A target given as a URL object must lose its ref just like one given as text.
    URL withRef(String((answers() + "/echo#top").c_str()));
    sent = Client::body(SmartObject<IHTTPClientRequest>::adopt(client->get(&withRef, nullptr)).get());
    EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET /echo HTTP/1.1");
    Client proxied("http://srv:8080", answers());
    sent = Client::body(proxied.get("/echo?x y#top").get());
    EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET http://srv:8080/echo?x%20y HTTP/1.1");
}

TEST_F(HTTPClientTest, DeadlineEndsAnAnswerThatTrickles) {
    Client client(answers());
    client->setTimeout(30);
    // The time-out of 30 bounds a single wait, which a trickle of bytes keeps renewing. The
    // deadline bounds the whole request, so it is the one that ends these two.
    client->setDeadline(1);
    EXPECT_EQ(failure([&] { client.get("/drip-head"); }), "SocketException: Socket read error WSAETIMEDOUT [10060]");
    SmartObject<IHTTPClientRequest> slow = client.get("/drip-body");
    EXPECT_EQ(slow->getStatusCode(), 200);
    // The header came in time, but the deadline goes on running while the body is read, and it
    // ends with the same error as a time-out.
    EXPECT_EQ(failure([&] { Client::body(slow.get()); }), "SocketException: Socket read error WSAETIMEDOUT [10060]");
    // Each request has its own deadline.
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
    EXPECT_EQ(client.getBody("/dir/"), "folder index");
}

TEST_F(HTTPClientTest, ConnectGivesUpAfterItsTimeOut) {
    FullListener full;
    Client client(full.url());
    client->setTimeout(30);
    client->setConnectTimeout(1);
    // The connect time-out of 1 ends the attempt, although the general one would allow 30. The
    // text has no blank before the number, unlike that of a read error.
    EXPECT_EQ(failure([&] { client.get("/"); }), "ConnectException: WSAETIMEDOUT[10060]");
    EXPECT_FALSE(client->isConnected());
}

// Another thread ends a request stuck in connecting or in reading; the
// client refuses every later request.
TEST_F(HTTPClientTest, CancelFromAnotherThreadEndsTheRequest) {
    FullListener full;
    Client connecting(full.url());
    connecting->setTimeout(0);
    std::string text = failureCancelled(connecting.operator->(), [&] { connecting.get("/"); });
    EXPECT_NE(text.find("WSAEINTR"), std::string::npos) << text;

    Client reading(answers());
    reading->setTimeout(0);
    // A finished request leaves a kept connection behind, so the next one is stuck in reading and
    // not in connecting when the cancel arrives.
    EXPECT_EQ(reading.getBody("/dir/"), "folder index");
    text = failureCancelled(reading.operator->(), [&] { reading.get("/silent"); });
    EXPECT_NE(text.find("WSAEINTR [10004]"), std::string::npos) << text;
    EXPECT_FALSE(reading->isConnected());
    // A cancel is not used up by the request it ended: a path that worked a moment ago is now
    // refused, with a message of its own.
    EXPECT_EQ(failure([&] { reading.get("/dir/"); }), "SocketException: Request cancelled WSAEINTR [10004]");
}

}  // namespace HTTPClientTestLocal
