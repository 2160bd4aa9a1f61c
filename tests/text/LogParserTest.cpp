// The web access log parser: directive lines, the fixed field order, shared
// addresses, 64-bit byte counts, and a log that a local web server wrote
// while answering real requests, compared field by field with a small
// Python reader of the same lines.
#include "RunProgram.h"
#include "TempDir.h"
#include "TextTreeSupport.h"
#include "TokenRoundTrip.h"
#include "lang/Throwable.h"
#include "text/ParserLog.h"

namespace LogParserTestLocal {

namespace {

struct ParsedLog {
    treetest::Parsed parsed;
    ObjectLog* log = nullptr;
    bool threw = false;
};

ParsedLog parseLog(const std::string& text) {
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        treetest::registerOnce();
        registerTokenizerLogClasses();
        registerParserLogClasses();
    }
    ParsedLog p;
    try {
        p.parsed = treetest::parse("TokenizerLog", "ParserLog", text, "ex.log");
    } catch (Throwable* error) {
        error->Release();
        p.threw = true;
        return p;
    }
    p.log = dynamic_cast<ObjectLog*>(p.parsed.root.get());
    return p;
}

LogObject* hit(ObjectLog* log, int i) { return dynamic_cast<LogObject*>(log->m_hits.get(i)); }

const char* const kDirectives =
    "#Software: Test Server 1.0\n#Version: 1.0\n#Date: 2024-03-08 09:05:07\n"
    "#Fields: date time s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username "
    "c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) cs-host sc-status sc-substatus sc-win32-status sc-bytes "
    "cs-bytes time-taken\n";

std::string line(const std::string& client, const std::string& uri, const std::string& query,
                 const std::string& bytes = "512") {
    return "2024-03-08 09:05:07 W3SVC1 HOST 10.0.0.1 GET " + uri + " " + query + " 80 - " + client +
           " HTTP/1.1 Mozilla/5.0+(X11;+Linux) - http://example.com/a.html www.example.com 200 0 0 " + bytes +
           " 300 15\n";
}

TEST(LogParserTest, DirectivesAreCommentsAndRequestsAreHits) {
    ParsedLog p = parseLog(std::string(kDirectives) + line("192.168.1.2", "/index.htm", "a=1&b=2") + "\n#Remark\n" +
                           line("192.168.1.2", "/x.gif", "-"));
    ASSERT_TRUE(p.log);
    EXPECT_EQ(treetest::dumpChildren(p.log),
              "comment Software: Test Server 1.0\ncomment Version: 1.0\ncomment Date: 2024-03-08 09:05:07\n"
              "comment Fields: date time s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query s-port "
              "cs-username c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) cs-host sc-status sc-substatus "
              "sc-win32-status sc-bytes cs-bytes time-taken\ncomment Remark\n");
    ASSERT_EQ(p.log->m_hits.size(), 2);
    LogObject* first = hit(p.log, 0);
    EXPECT_STREQ(first->m_query.c_str(), "a=1&b=2");
    EXPECT_STREQ(first->m_userAgent.c_str(), "Mozilla/5.0+(X11;+Linux)");
    EXPECT_STREQ(first->m_userName.c_str(), "");
    EXPECT_STREQ(first->m_serverSiteName.c_str(), "W3SVC1");
    EXPECT_STREQ(first->m_referer.c_str(), "http://example.com/a.html");
    EXPECT_EQ(first->m_port, 80);
    EXPECT_EQ(first->m_status, 200);
    EXPECT_EQ(first->m_sentBytes, 512);
    EXPECT_EQ(first->m_receivedBytes, 300);
    EXPECT_EQ(first->m_timeTaken, 15);
    EXPECT_STREQ(hit(p.log, 1)->m_query.c_str(), "");
    // One object per address.
    EXPECT_EQ(first->m_clientIP.get(), hit(p.log, 1)->m_clientIP.get());
    EXPECT_STREQ(first->m_clientIP->toString().c_str(), "192.168.1.2");
    Calendar when(first->m_date.get());
    EXPECT_EQ(when.getYear(), 2024);
    EXPECT_EQ(when.getMonth(), 3);
    EXPECT_EQ(when.getDay(), 8);
    EXPECT_EQ(when.getHour(), 9);
    EXPECT_EQ(when.getSecond(), 7);
}

TEST(LogParserTest, ByteCountsBeyondThirtyOneBits) {
    ParsedLog p = parseLog(line("1.2.3.4", "/big.iso", "-", "5000000000"));
    ASSERT_TRUE(p.log);
    ASSERT_EQ(p.log->m_hits.size(), 1);
    EXPECT_EQ(hit(p.log, 0)->m_sentBytes, 5000000000LL);
}

TEST(LogParserTest, AddressTheFormatCannotHoldFailsOnlyItsLine) {
    std::string bad = line("1.2.3.4", "/a", "-");
    bad.replace(bad.find("1.2.3.4"), 7, "::1");
    ParsedLog p = parseLog(line("1.2.3.4", "/first", "-") + bad + line("5.6.7.8", "/last", "-"));
    ASSERT_TRUE(p.log);
    ASSERT_EQ(p.log->m_hits.size(), 2);
    EXPECT_STREQ(hit(p.log, 1)->m_uri.c_str(), "/last");
    // The failed line is kept as its tokens.
    ASSERT_EQ(p.log->getChildCount(), 1);
    EXPECT_NE(treetest::dumpChildren(p.log).find("line 2024"), std::string::npos);
}

TEST(LogParserTest, NumericFieldWrittenAsDashEndsTheParse) {
    std::string bad = line("1.2.3.4", "/a", "-");
    bad.replace(bad.find(" 80 "), 4, " - ");
    EXPECT_TRUE(parseLog(bad).threw);
}

TEST(LogParserTest, EmptyLogHasNoHits) {
    ParsedLog p = parseLog("");
    ASSERT_TRUE(p.log);
    EXPECT_EQ(p.log->getChildCount(), 0);
    EXPECT_EQ(p.log->m_hits.size(), 0);
    EXPECT_STREQ(p.log->getName().c_str(), "ex.log");
}

// A final line end starts no line of its own.
TEST(LogParserTest, TheLogsLastLineIsItsLastLine) {
    std::string two = line("1.2.3.4", "/a", "-") + line("1.2.3.4", "/b", "-");
    EXPECT_EQ(parseLog(two).log->m_lineLast, 1);
    EXPECT_EQ(parseLog(two.substr(0, two.size() - 1)).log->m_lineLast, 1);
    EXPECT_EQ(parseLog("").log->m_lineLast, -1);
}

TEST(LogParserTest, LineShowsDateUriAndClientAndItsFields) {
    ParsedLog p = parseLog(line("1.2.3.4", "/p.html", "-"));
    ASSERT_TRUE(p.log);
    LogObject* first = hit(p.log, 0);
    std::string text = first->toString().c_str();
    EXPECT_NE(text.find(" /p.html 1.2.3.4"), std::string::npos) << text;
    ASSERT_TRUE(first->hasChildren());
    EXPECT_GE(first->getChildren()->size(), 21);
}

// --- a real server ------------------------------------------------------------

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Serves a bounded series of requests on 127.0.0.1 and logs each in the
// W3C extended format with the full field set; then reads the log back by
// splitting at blanks and prints the fields of each request, one line each.
const char* const kServerScript = R"(
import http.server, threading, urllib.request, time, sys
log = open(sys.argv[1], 'w')
log.write('#Software: test\n#Version: 1.0\n#Fields: date time s-sitename s-computername s-ip cs-method cs-uri-stem '
          'cs-uri-query s-port cs-username c-ip cs-version cs(User-Agent) cs(Cookie) cs(Referer) cs-host sc-status '
          'sc-substatus sc-win32-status sc-bytes cs-bytes time-taken\n')
def w(v):
    v = (v or '-').replace(' ', '+')
    return v
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'x' * (len(self.path) * 3)
        self.send_response(404 if 'missing' in self.path else 200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        stem, _, query = self.path.partition('?')
        host, port = self.server.server_address[:2]
        log.write(' '.join([time.strftime('%Y-%m-%d %H:%M:%S'), 'W3SVC1', 'LOCAL', host, self.command, stem, w(query),
                            str(port), '-', self.client_address[0], self.request_version,
                            w(self.headers.get('User-Agent')), w(self.headers.get('Cookie')),
                            w(self.headers.get('Referer')), w(self.headers.get('Host')),
                            str(404 if 'missing' in self.path else 200), '0', '0', str(len(body)), '0',
                            str(len(self.path))]) + '\n')
    def log_message(self, *a): pass
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
t = threading.Thread(target=srv.serve_forever); t.start()
base = 'http://127.0.0.1:%d' % srv.server_address[1]
paths = ['/index.html', '/img/logo.gif?v=2', '/search.aspx?q=a&page=3', '/missing.png', '/', '/doc.htm?x=1']
for i in range(24):
    req = urllib.request.Request(base + paths[i % len(paths)],
        headers={'User-Agent': 'Agent %d (test)' % (i % 3), 'Referer': 'http://ref%d.example/p' % (i % 4)})
    if i % 5 == 0: req.add_header('Cookie', 'id=%d' % i)
    try: urllib.request.urlopen(req).read()
    except Exception: pass
srv.shutdown(); log.close()
for row in open(sys.argv[1]):
    if row.startswith('#'): continue
    f = row.split()
    f = ['' if v == '-' else v for v in f]
    print('|'.join(f[:2] + f[2:]))
)";

std::string text(const String& s) { return s.c_str(); }
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

TEST(LogServerPeerTest, LogOfALocalServerReadsTheSameAsSplittingAtBlanks) {
    TempDir dir;
    std::string path = dir / "ex.log";
    ProgramResult peer = runProgram({python(), "-c", kServerScript, path});
    ASSERT_TRUE(peer.ok()) << peer.output;
    ParsedLog p = parseLog(TempDir::read(path));
    ASSERT_TRUE(p.log);
    EXPECT_EQ(p.log->m_hits.size(), 24);
    std::string ours;
    for (int i = 0; i < p.log->m_hits.size(); i++) {
        LogObject* o = hit(p.log, i);
        Calendar c(o->m_date.get());
        std::string date = std::to_string(c.getYear()) + "-" + two(c.getMonth()) + "-" + two(c.getDay());
        std::string time = two(c.getHour()) + ":" + two(c.getMinute()) + ":" + two(c.getSecond());
        const std::string fields[] = {date, time, text(o->m_serverSiteName), text(o->m_serverComputerName),
                                      text(o->m_serverIP->toString()), text(o->m_method), text(o->m_uri),
                                      text(o->m_query), std::to_string(o->m_port), text(o->m_userName),
                                      text(o->m_clientIP->toString()), text(o->m_httpVersion), text(o->m_userAgent),
                                      text(o->m_cookie), text(o->m_referer), text(o->m_host),
                                      std::to_string(o->m_status), std::to_string(o->m_subStatus),
                                      std::to_string(o->m_win32Status), std::to_string(o->m_sentBytes),
                                      std::to_string(o->m_receivedBytes), std::to_string(o->m_timeTaken)};
        for (size_t f = 0; f < std::size(fields); f++) ours += (f ? "|" : "") + fields[f];
        ours += "\n";
    }
    EXPECT_EQ(ours, peer.output);
}

// Serves requests on 127.0.0.1 and logs each in the combined format (the
// common one plus the quoted referer and user agent), with the time in the
// zone of the line; then reads the log with the usual pattern and prints
// each line's fields, the time in UTC.
const char* const kCombinedLogScript = R"py(
import http.server, threading, urllib.request, sys, re, datetime
zones = [datetime.timezone.utc, datetime.timezone(datetime.timedelta(hours=-7)),
         datetime.timezone(datetime.timedelta(hours=5, minutes=30))]
count = [0]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'x' * (len(self.path) * 2)
        self.send_response(404 if 'missing' in self.path else 200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers(); self.wfile.write(body)
    def log_request(self, code='-', size='-'):
        n = count[0]; count[0] += 1
        when = datetime.datetime.now(zones[n % 3]).strftime('%d/%b/%Y:%H:%M:%S %z')
        user = 'frank' if n % 4 == 1 else '-'
        size = len(self.path) * 2 if code == 200 else '-'
        with open(sys.argv[1], 'a') as f:
            f.write('%s - %s [%s] "%s" %s %s "%s" "%s"\n' % (self.client_address[0], user, when, self.requestline,
                    code, size, self.headers.get('Referer', '-'), self.headers.get('User-Agent', '-')))
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
t = threading.Thread(target=srv.serve_forever); t.start()
base = 'http://127.0.0.1:%d' % srv.server_address[1]
paths = ['/index.html', '/img/logo.gif?v=2', '/search?q=a&page=3', '/missing.png', '/']
for i in range(15):
    req = urllib.request.Request(base + paths[i % len(paths)], headers={'User-Agent': 'Agent %d (X11; Linux)' % (i % 3)})
    if i % 2: req.add_header('Referer', 'http://ref%d.example/p' % (i % 4))
    try: urllib.request.urlopen(req).read()
    except Exception: pass
srv.shutdown()
pattern = re.compile(r'(\S+) \S+ (\S+) \[([^]]+)\] "(\S+) ([^ ?]*)\??(\S*) (\S+)" (\d+) (\S+) "([^"]*)" "([^"]*)"')
for row in open(sys.argv[1]):
    m = pattern.match(row)
    f = list(m.groups())
    f[2] = datetime.datetime.strptime(f[2], '%d/%b/%Y:%H:%M:%S %z').astimezone(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M:%S')
    f = ['' if v == '-' else v for v in f]
    f[8] = f[8] or '0'
    print('|'.join(f))
)py";

TEST(LogServerPeerTest, CombinedLogOfALocalServerReadsAsItsPatternReadsIt) {
    TempDir dir;
    std::string path = dir / "access.log";
    ProgramResult peer = runProgram({python(), "-c", kCombinedLogScript, path});
    ASSERT_TRUE(peer.ok()) << peer.output;
    ParsedLog p = parseLog(TempDir::read(path));
    ASSERT_TRUE(p.log);
    EXPECT_EQ(p.log->m_hits.size(), 15);
    EXPECT_EQ(p.log->getChildCount(), 0) << "no line is left unread";
    std::string ours;
    for (int i = 0; i < p.log->m_hits.size(); i++) {
        LogObject* o = hit(p.log, i);
        Calendar c(o->m_date.get());
        std::string when = std::to_string(c.getYear()) + "-" + two(c.getMonth()) + "-" + two(c.getDay()) + " " +
                           two(c.getHour()) + ":" + two(c.getMinute()) + ":" + two(c.getSecond());
        const std::string fields[] = {text(o->m_clientIP->toString()), text(o->m_userName), when, text(o->m_method),
                                      text(o->m_uri), text(o->m_query), text(o->m_httpVersion),
                                      std::to_string(o->m_status), std::to_string(o->m_sentBytes), text(o->m_referer),
                                      text(o->m_userAgent)};
        for (size_t f = 0; f < std::size(fields); f++) ours += (f ? "|" : "") + fields[f];
        ours += "\n";
    }
    EXPECT_EQ(ours, peer.output);
}

// The log tokenizer gives every line back as it stands, so the text view of a
// log shows what the server wrote: a quoted request followed by its status
// keeps the blank between them. The lines are those Python's web server
// writes in the common log format, and a W3C extended log.
const char* const kCommonLogScript = R"(
import http.server, threading, urllib.request, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200 if self.path != '/missing.png' else 404)
        self.end_headers(); self.wfile.write(b'body')
    def log_message(self, format, *args):
        with open(sys.argv[1], 'a') as f:
            f.write('%s - - [%s] %s\n' % (self.address_string(), self.log_date_time_string(), format % args))
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
t = threading.Thread(target=srv.serve_forever); t.start()
base = 'http://127.0.0.1:%d' % srv.server_address[1]
for p in ['/index.html', '/a%20long/path/with%20several/parts.html?q=1', '/missing.png', '/']:
    try: urllib.request.urlopen(base + p).read()
    except Exception: pass
srv.shutdown()
)";

TEST(LogTokenizerTest, TokensGiveEveryLineBack) {
    parseLog("");
    TempDir dir;
    std::string path = dir / "access.log";
    ProgramResult peer = runProgram({python(), "-c", kCommonLogScript, path});
    ASSERT_TRUE(peer.ok()) << peer.output;
    std::string common = TempDir::read(path);
    ASSERT_NE(common.find("\" 404 "), std::string::npos) << common;
    const std::string logs[] = {common, kDirectives + line("192.168.1.2", "/index.html", "-") +
                                            line("192.168.1.3", "/a.gif", "\"quoted\"")};
    for (const std::string& bytes : logs) {
        SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerLog"));
        ASSERT_TRUE(tokenizer);
        SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, bytes);
        ASSERT_TRUE(tokenized);
        EXPECT_EQ(roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray()),
                  roundtrip::linesText(roundtrip::readerLines(bytes)));
    }
}

}  // namespace

}  // namespace LogParserTestLocal
