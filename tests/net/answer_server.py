# A loopback HTTP server for the client's tests, on Python's http.server:
# each path gives a fixed answer, written byte for byte, so that tests can
# meet HTTP/1.0 close-delimited bodies, relative redirections, chunked
# bodies with extensions and trailers, answers that never come or come a
# byte at a time, redirections to another host name of this server
# ("localhost"), and broken answers that real servers would not send. It listens on 127.0.0.1 at a
# free port and writes that port into the file named by its argument.
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse

connections = 0
connections_lock = threading.Lock()

CHUNKED = (b"1a;name=x\r\nabcdefghijklmnopqrstuvwxyz\r\n"
           b"10;a=b\r\n0123456789abcdef\r\n"
           b"0;last\r\nExpires: x\r\nX-Trailer: y\r\n\r\n")


def fixed(status, headers, body=b""):
    head = "HTTP/1.1 " + status + "\r\n" + "".join(h + "\r\n" for h in headers) + "\r\n"
    return head.encode("latin-1") + body


def sized(body, status="200 OK", extra=()):
    return fixed(status, ["Content-Length: %d" % len(body)] + list(extra), body)


# Interim answers that come before the real one.
CONTINUE = fixed("100 Continue", [])
PROCESSING = fixed("102 Processing", [])
EARLY_HINTS = fixed("103 Early Hints", ["Link: </style.css>; rel=preload", "Content-Length: 5"])


ANSWERS = {
    "/nocontent": (fixed("204 No Content", ["Content-Length: 5"]), True),
    "/notmodified": (fixed("304 Not Modified", ["Content-Length: 5"]), True),
    "/early": (EARLY_HINTS + sized(b"", "204 No Content"), True),
    "/continue": (CONTINUE + sized(b"after continue"), True),
    "/interims": (CONTINUE + PROCESSING + EARLY_HINTS + EARLY_HINTS +
                  fixed("200 OK", ["Transfer-Encoding: chunked"], CHUNKED), True),
    "/interim-redirect": (CONTINUE + sized(b"", "302 Found", ["Location: /dir/"]), True),
    "/interim-only": (CONTINUE * 3000, False),
    "/interim-then-nothing": (CONTINUE, False),
    "/interim-then-09": (CONTINUE + b"<html>no status</html>", False),
    "/switching": (fixed("101 Switching Protocols", ["Upgrade: other", "Connection: Upgrade"], b"other protocol"),
                   False),
    "/chunked": (fixed("200 OK", ["Transfer-Encoding: chunked", "Trailer: Expires"], CHUNKED), True),
    "/http10": (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + b"0123456789" * 10000, False),
    "/version09": (b"<html>old server</html>", False),
    "/badstatus": (b"HTTP 200 OK\r\nContent-Length: 0\r\n\r\n", False),
    "/emptyreason": (b"HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\nok", True),
    "/hugelength": (fixed("200 OK", ["Content-Length: 3000000000"]), False),
    "/negativelength": (fixed("200 OK", ["Content-Length: -5"]), False),
    "/hugechunk": (fixed("200 OK", ["Transfer-Encoding: chunked"], b"80000000\r\nabc"), False),
    "/bigheader": (fixed("200 OK", ["X-Big: " + "a" * 70000, "Content-Length: 0"]), False),
    "/nolength11": (fixed("200 OK", ["Content-Type: text/plain"], b"until the end"), False),
    "/cutshort": (fixed("200 OK", ["Content-Length: 100"], b"only this"), False),
    "/dir/relative": (sized(b"", "302 Found", ["Location: sub/target"]), True),
    "/dir/sub/target": (sized(b"relative reached"), True),
    "/toslash": (sized(b"", "301 Moved Permanently", ["Location: /dir/"]), True),
    "/dir/": (sized(b"folder index"), True),
    "/multiple": (sized(b"choose", "300 Multiple Choices", ["Location: /dir/"]), True),
    "/nolocation": (sized(b"", "302 Found"), True),
    "/twocookies": (sized(b"two", "200 OK", ["Set-Cookie: a=1", "Set-Cookie: b=2"]), True),
}


class AnswerHandler(socketserver.StreamRequestHandler):
    def setup(self):
        global connections
        super().setup()
        with connections_lock:
            connections += 1

    def read_head(self):
        lines = []
        while True:
            line = self.rfile.readline(65537)
            if not line:
                return None
            lines.append(line)
            if line in (b"\r\n", b"\n"):
                return b"".join(lines)

    def handle(self):
        while True:
            head = self.read_head()
            if head is None:
                return
            target = head.split(b" ")[1].decode("latin-1") if head.count(b" ") >= 2 else ""
            target = urllib.parse.urlsplit(target).path
            body = b""
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    body = self.rfile.read(int(line.split(b":", 1)[1]))
            if target == "/silent":
                time.sleep(120)
                return
            if target in ("/drip-head", "/drip-body"):
                self.drip(target == "/drip-body")
                return
            if target.startswith("/to-other/"):
                port = self.server.server_address[1]
                location = "http://localhost:%d/echo" % port
                answer, keep = sized(b"", target[10:] + " Moved", ["Location: " + location]), True
            elif target.startswith("/to-here/"):
                answer, keep = sized(b"", target[9:] + " Moved", ["Location: /echo"]), True
            elif target == "/to-blank-host":
                answer, keep = sized(b"", "302 Found", ["Location: http://127.0.0.1 x/echo"]), True
            elif target in ("/echo", "/a"):
                answer, keep = sized(head + body), True
            elif target == "/connections":
                with connections_lock:
                    answer, keep = sized(str(connections).encode()), True
            else:
                answer, keep = ANSWERS.get(target, (sized(b"no such path", "404 Not Found"), True))
            self.wfile.write(answer)
            self.wfile.flush()
            if not keep or b"connection:close" in head.lower():
                return

    # A byte a tenth of a second, for as long as the client listens.
    def drip(self, head_complete):
        if head_complete:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")
        else:
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
        try:
            while True:
                self.wfile.write(b"a")
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            return


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), AnswerHandler)
    port_file = sys.argv[1]
    with open(port_file + ".part", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".part", port_file)
    server.serve_forever()


main()
