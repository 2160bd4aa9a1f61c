/*
 * Checks how URL takes a text apart, prints it, hashes it and refuses it, mostly from tables of
 * texts with their expected parts. Parsing a text and building from separate parts are tested
 * apart because they follow different rules: only parsing checks the protocol and puts it in lower
 * case.
 */
#include "net/URL.h"

#include <gtest/gtest.h>

#include <string>

#include "lang/Throwable.h"

namespace URLTestLocal {

namespace {

// Expected results for one text. The authority keeps user, password and port as written, while the
// host has none of them; file is the path together with its query.
struct Parsed {
    const char* text;
    const char* protocol;
    const char* host;
    int port;
    const char* authority;
    const char* file;
    const char* path;
    const char* query;
    const char* ref;
    const char* printed;
};

// A missing port becomes the protocol's default, 80 or 21, and a port that is not a number gives
// 0. Without a protocol the whole text is taken as a file, with port -1. The first # starts the
// ref and the first ? the query, so /a?b?c#d#e gives path /a, query b?c and ref d#e. The host
// begins after the last @.
const Parsed kParsed[] = {
    {"HTTP://srv:8080/a/b?x=1#top", "http", "srv", 8080, "srv:8080", "/a/b?x=1", "/a/b", "x=1", "top",
     "http://srv:8080/a/b?x=1#top"},
    {"http://srv", "http", "srv", 80, "srv", "", "", "", "", "http://srv"},
    {"ftp://srv/pub", "ftp", "srv", 21, "srv", "/pub", "/pub", "", "", "ftp://srv/pub"},
    {"file://srv/c/x.txt", "file", "srv", 21, "srv", "/c/x.txt", "/c/x.txt", "", "", "file://srv/c/x.txt"},
    {"/index.html?a=1", "", "", -1, "", "/index.html?a=1", "/index.html", "a=1", "", "/index.html?a=1"},
    {"http://srv:abc/", "http", "srv", 0, "srv:abc", "/", "/", "", "", "http://srv:abc/"},
    {"http://SRV/", "http", "SRV", 80, "SRV", "/", "/", "", "", "http://SRV/"},
    {"://x/y", "", "", -1, "", "://x/y", "://x/y", "", "", "://x/y"},
    {"http://srv/a?b?c#d#e", "http", "srv", 80, "srv", "/a?b?c", "/a", "b?c", "d#e", "http://srv/a?b?c#d#e"},
    {"http://srv/#only", "http", "srv", 80, "srv", "/", "/", "", "only", "http://srv/#only"},
    {"http://user:pw@srv:81/x", "http", "srv", 81, "user:pw@srv:81", "/x", "/x", "", "", "http://user:pw@srv:81/x"},
    {"http://a@b:c@SRV/", "http", "SRV", 80, "a@b:c@SRV", "/", "/", "", "", "http://a@b:c@SRV/"},
    {"http://srv/?", "http", "srv", 80, "srv", "/?", "/", "", "", "http://srv/?"},
};

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

}  // namespace

TEST(URLTest, ParsesAndPrintsEachPart) {
    for (const Parsed& c : kParsed) {
        SCOPED_TRACE(c.text);
        URL url{String(c.text)};
        EXPECT_EQ(str(url.getProtocol()), c.protocol);
        EXPECT_EQ(str(url.getHost()), c.host);
        EXPECT_EQ(url.getPort(), c.port);
        EXPECT_EQ(str(url.m_authority), c.authority);
        EXPECT_EQ(str(url.getFile()), c.file);
        EXPECT_EQ(str(url.m_path), c.path);
        EXPECT_EQ(str(url.m_query), c.query);
        EXPECT_EQ(str(url.getRef()), c.ref);
        EXPECT_EQ(str(url.toString()), c.printed);
        // A copy must print and hash like its original.
        URL copy(url);
        EXPECT_EQ(str(copy.toString()), c.printed);
        EXPECT_EQ(copy.hashCode(), url.hashCode());
    }
}

TEST(URLTest, RefusesUnknownProtocolsAndEmptyHostBeforePort) {
    // An empty host in front of a colon is refused with the same message as an unknown protocol.
    for (const char* text : {"gopher://srv/", "http://:80/", "HTTPS://srv/", "ftp://:/"}) {
        SCOPED_TRACE(text);
        // Stays empty if the constructor throws nothing, so the comparison below then fails.
        std::string message;
        try {
            URL url{String(text)};
        } catch (IllegalArgumentException* e) {
            message = str(e->getMessage());
            Throwable::Delete(e);
        }
        EXPECT_EQ(message, "Malformed URL protocol");
    }
}

TEST(URLTest, BuiltFromPartsSplitsTheFileAndJoinsTheAuthority) {
    // A port of -1 means none and is left out of the authority. The file is still split at the #,
    // as in a parsed text.
    URL noPort(String("http"), String("srv"), -1, String("/x#y"));
    EXPECT_EQ(str(noPort.m_authority), "srv");
    EXPECT_EQ(str(noPort.getFile()), "/x");
    EXPECT_EQ(str(noPort.getRef()), "y");
    EXPECT_EQ(str(noPort.toString()), "http://srv/x#y");
    URL withPort(String("http"), String("srv"), 81, String("/x#y"));
    EXPECT_EQ(str(withPort.m_authority), "srv:81");
    EXPECT_EQ(str(withPort.toString()), "http://srv:81/x#y");
    // Built from parts, even a protocol that parsing refuses is kept, capitals included.
    URL unchecked(String("Gopher"), String("Srv"), 7, String("/"));
    EXPECT_EQ(str(unchecked.getProtocol()), "Gopher");
}

TEST(URLTest, HashCombinesTheTextsAndThePort) {
    URL url{String("http://srv:81/a?q#r")};
    // The file counts with its query, and XOR makes the order of the parts irrelevant.
    int32_t expected = String("/a?q").hashCode() ^ String("r").hashCode() ^ String("srv").hashCode() ^
                       String("http").hashCode() ^ 81;
    EXPECT_EQ(url.hashCode(), expected);
}

TEST(URLTest, ClassRecordMakesAnEmptyUrl) {
    URL empty;
    // An empty URL has port 0, unlike a text parsed without a protocol, which has -1.
    EXPECT_EQ(empty.getPort(), 0);
    EXPECT_TRUE(empty.toString().isEmpty());
    EXPECT_EQ(str(empty.getClass()->getClassName()), "URL");
}

}  // namespace URLTestLocal
