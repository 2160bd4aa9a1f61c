// libFuzzer target: arbitrary bytes as what a server answers the HTTP
// client: status line, header block and body (by length, chunked or to the
// end of the connection), possibly several answers on one kept connection.
// The bytes reach the client through one end of a socket pair that the
// client takes as its connection to the server; a GET and a HEAD are made
// and every body is read to its end. Anything that would open a new
// connection (a redirection, a retry) goes to a loopback proxy port where
// nothing listens and fails at once. A Throwable is the client's answer to bad
// bytes; a crash, a hang, a sanitizer report or a leak is a fault.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "lang/Throwable.h"
#include "net/HTTPClient.h"

namespace {

const bool s_layerStarted = (initSocketLayer(), true);

template <class F>
void answered(F f) {
    try {
        f();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void readAnswer(IHTTPClientRequest* answer) {
    answer->getStatusCode();
    answer->getReason();
    answer->getContentLength();
    for (int i = 0; !answer->getHeaderName(i).isEmpty(); i++) answer->getHeader(i);
    Date* modified = nullptr;
    answered([&] { answer->getLastModified(&modified); });
    if (modified) modified->Release();
    IHTTPInputStream* body = nullptr;
    answer->getInputStream(&body);
    if (!body) return;
    unsigned char buffer[1024];
    answered([&] {
        body->available();
        for (int n = body->read(); n >= 0; n = body->read(buffer, 0, sizeof buffer)) {
        }
    });
    body->Release();
}

void request(HTTPClientImpl* client, bool head) {
    answered([&] {
        IHTTPClientRequest* answer = head ? client->head(String("/b"), nullptr) : client->get(String("/a"), nullptr);
        readAnswer(answer);
        answer->Release();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    // The server's end: the answer bytes, then the end of its sending side.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    for (size_t sent = 0; sent < size;) {
        ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(ends[1], SHUT_WR);

    IHTTPClient* made = nullptr;
    // Every new connection goes to the proxy, where nothing listens: no
    // name is ever looked up.
    HTTPClientImpl::create(&made, String("http://srv"), String("http://127.0.0.1:1"));
    HTTPClientImpl* client = static_cast<HTTPClientImpl*>(made);
    SmartObject<Socket> socket = makeObject<Socket>();
    socket->m_hSocket = ends[0];
    socket->setSoTimeout(2000);
    client->m_pSocket = socket;
    client->m_connectedHost = String("srv");
    client->m_nConnectedPort = 80;
    client->setCredentials(String("user"), String("pw"));
    request(client, false);
    request(client, true);
    request(client, false);
    made->Release();
    close(ends[1]);
    return 0;
}
