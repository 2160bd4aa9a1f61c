// The statistics nodes of a parsed web access log: their order, and the
// grouping by client, path category, query and referer host.
#include <gtest/gtest.h>

#include <string>

#include "TokenRoundTrip.h"
#include "actions/ActionMenus.h"
#include "filesets/FileType.h"
#include "actions/WebLogActions.h"
#include "net/URL.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "text/ParserLog.h"

namespace WebLogActionsTestLocal {

namespace {

// Turns log text into the statistics tree and compares that tree as one string. The text is
// tokenized and parsed into a log object, ObjectLogActions::getChildren groups its lines, and show
// writes the nested nodes in order, so a change of order fails a test just as a wrong group does.
// The URL and line image tests stand apart and call their classes directly.
SmartObject<Object> parseLog(const std::string& text) {
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        registerParserFrameworkClasses();
        registerTokenizerLogClasses();
        registerParserLogClasses();
    }
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerLog"));
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserLog"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    // The parser takes its input from this member, so it has to be set before parse is called.
    parser->m_tokenizeObject = tokenized;
    parser->m_name = String("ex.log");
    return parser->parse();
}

// Builds one log line whose fields are separated by spaces, so an argument must be neither empty
// nor contain a space. Callers pass "-" for a missing query or referer.
std::string request(const std::string& client, const std::string& uri, const std::string& query,
                    const std::string& referer) {
    return "2024-03-08 09:05:07 W3SVC1 HOST 10.0.0.1 GET " + uri + " " + query + " 80 - " + client +
           " HTTP/1.1 Agent - " + referer + " www.example.com 200 0 0 100 50 1\n";
}

// A node as "name[children]"; a request line as "uri@client".
std::string show(Object* node) {
    if (auto* line = dynamic_cast<LogObject*>(node))
        return std::string(line->m_uri.c_str()) + "@" + line->m_clientIP->toString().c_str();
    auto* vector = dynamic_cast<ObjectVector*>(node);
    // Also reached for a null node, since the casts then give null, so a bad tree shows up as "?"
    // in the comparison.
    if (!vector) return "?";
    std::string out = std::string(vector->m_name.c_str()) + "[";
    for (int i = 0; i < vector->size(); i++) out += (i ? " " : "") + show(vector->getObject(i));
    return out + "]";
}

std::string statistics(const std::string& text) {
    // Comes before the grouping, which sorts paths into pages, images and others.
    initFileTypeTable();
    SmartObject<Object> log = parseLog(text);
    auto* parsed = dynamic_cast<ObjectLog*>(log.get());
    // A failed parse becomes a readable mismatch in the caller's comparison instead of a null
    // access.
    if (!parsed) return "no log";
    SmartObject<VectorObject> nodes = ObjectLogActions::getChildren(parsed);
    std::string out;
    for (int i = 0; i < nodes->size(); i++) out += show(static_cast<Object*>(nodes->get(i))) + "\n";
    return out;
}

TEST(WebLogActionsTest, EmptyLogGivesSixEmptyNodesInOrder) {
    EXPECT_EQ(statistics(""), "Hits[]\nVisits[]\nPages[]\nImages[]\nOther[]\nReferers[]\n");
}

TEST(WebLogActionsTest, GroupsByClientCategoryQueryAndReferer) {
    std::string text = request("1.1.1.1", "/a.htm", "-", "-") + request("2.2.2.2", "/a.htm", "-", "-") +
                       request("1.1.1.1", "/a.htm", "-", "http://h.example/x") +
                       request("2.2.2.2", "/a.htm", "-", "http://h.example/y") +
                       request("1.1.1.1", "/p.gif", "q=1", "relative/page") +
                       request("1.1.1.1", "/p.gif", "q=1", "bogus://z/") +
                       request("3.3.3.3", "/p.gif", "q=2", "-") + request("3.3.3.3", "/f.zip", "-", "-") +
                       request("3.3.3.3", "/noext", "-", "-");
    EXPECT_EQ(statistics(text),
              "Hits[/a.htm@1.1.1.1 /a.htm@2.2.2.2 /a.htm@1.1.1.1 /a.htm@2.2.2.2 /p.gif@1.1.1.1 /p.gif@1.1.1.1 "
              "/p.gif@3.3.3.3 /f.zip@3.3.3.3 /noext@3.3.3.3]\n"
              "Visits[1.1.1.1[/a.htm@1.1.1.1 /a.htm@1.1.1.1 /p.gif@1.1.1.1 /p.gif@1.1.1.1] "
              "2.2.2.2[/a.htm@2.2.2.2 /a.htm@2.2.2.2] 3.3.3.3[/p.gif@3.3.3.3 /f.zip@3.3.3.3 /noext@3.3.3.3]]\n"
              "Pages[/a.htm[1.1.1.1[/a.htm@1.1.1.1 /a.htm@1.1.1.1] 2.2.2.2[/a.htm@2.2.2.2 /a.htm@2.2.2.2]]]\n"
              "Images[/p.gif[q=1[1.1.1.1[/p.gif@1.1.1.1 /p.gif@1.1.1.1]] q=2[/p.gif@3.3.3.3]]]\n"
              "Other[/f.zip[/f.zip@3.3.3.3] /noext[/noext@3.3.3.3]]\n"
              "Referers[[/a.htm@1.1.1.1 /a.htm@2.2.2.2 3.3.3.3[/p.gif@3.3.3.3 /f.zip@3.3.3.3 /noext@3.3.3.3]] "
              "h.example[http://h.example/x[/a.htm@1.1.1.1] http://h.example/y[/a.htm@2.2.2.2]] "
              "relative/page[/p.gif@1.1.1.1] bogus://z/[/p.gif@1.1.1.1]]\n");
}

TEST(WebLogActionsTest, UrlSplitsProtocolHostAndFile) {
    URL url(String("HTTP://www.example.com:8080/a/b?x=1#r"));
    EXPECT_STREQ(url.getProtocol().c_str(), "http");
    EXPECT_STREQ(url.getHost().c_str(), "www.example.com");
    EXPECT_EQ(url.getPort(), 8080);
    // The file part keeps the query but drops the fragment after "#".
    EXPECT_STREQ(url.getFile().c_str(), "/a/b?x=1");
    // Text without a protocol does not throw: the host is empty, and for "://x" the whole text
    // becomes the file.
    EXPECT_STREQ(URL(String("no/scheme")).getHost().c_str(), "");
    EXPECT_STREQ(URL(String("://x")).getFile().c_str(), "://x");
    // The first has an unsupported protocol. The second has a known one but an empty host, and it
    // fails with the same message.
    for (const char* bad : {"gopher://x/", "http://:80/"}) {
        bool threw = false;
        try {
            // Braces are needed, because with parentheses this would declare a function taking a
            // String named bad.
            URL url2{String(bad)};
        } catch (Throwable* error) {
            threw = std::string(error->getMessage().c_str()) == "Malformed URL protocol";
            error->Release();
        }
        EXPECT_TRUE(threw) << bad;
    }
}

// A line's image: HEAD and empty answers one image, others their path's
// file type (3 without an extension), with the status as overlay.
TEST(WebLogActionsTest, LineImageFollowsMethodBytesTypeAndStatus) {
    // Looked up at run time, so the cases do not depend on the order of the type table. A negative
    // index would spoil the combined values below.
    const int page = getFileTypeImageIndex(findFileType(String("html")));
    ASSERT_GE(page, 0);
    struct Case {
        const char* method;
        int64_t sent;
        const char* uri;
        int status;
        // The image sits in the low 16 bits and the overlay above them. The shift binds tighter
        // than the "or", so 49 | 39 << 16 is 49 + 2555904 = 2555953.
        int image;
    };
    // HEAD in either case, or zero bytes sent, wins over the path's type. Status 200 adds no
    // overlay, 206 adds 66, 304 adds 32, and both 404 and 500 add 39.
    const Case cases[] = {
        {"HEAD", 100, "/a.html", 200, 49},         {"head", 100, "/a.html", 200, 49},
        {"GET", 0, "/a.html", 200, 49},            {"GET", 10, "/", 200, 3},
        {"GET", 10, "/a.html", 200, page},         {"GET", 10, "/a.html", 206, page | 66 << 16},
        {"GET", 10, "/a.html", 304, page | 32 << 16}, {"GET", 10, "/a.html", 404, page | 39 << 16},
        {"HEAD", 0, "/", 500, 49 | 39 << 16},
    };
    for (const Case& c : cases) {
        // A fresh line for each case, so no field carries over from the one before.
        SmartObject<LogObject> line = makeObject<LogObject>();
        line->m_method = String(c.method);
        line->m_sentBytes = c.sent;
        line->m_uri = String(c.uri);
        line->m_status = c.status;
        EXPECT_EQ(LogObjectActions::imageOf(line.get()), c.image) << c.method << " " << c.uri << " " << c.status;
    }
}

}  // namespace

}  // namespace WebLogActionsTestLocal
