/*
 * Checks how Set-Cookie values are stored in a hash table, which stored cookies are written back
 * for a given URL, and how bytes are encoded as base64. The cookie tests share one path: store()
 * parses a value as if the origin URL had sent it, entry() looks at the parsed result, and line()
 * renders the request header for a target. Every test builds its own table, so no cookie passes
 * from one test to another. The base64 tests compare against fixed strings first and then against
 * the output of an external program.
 */
#include "net/HTTPCookies.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "RunProgram.h"
#include "TempDir.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace HTTPCookiesTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// A cookie table that frees its entries.
struct CookieTable {
    HashTableString table;
    ~CookieTable() { clearCookies(table); }
    void store(const char* value, const char* origin = "http://srv/") { storeCookie(table, String(value), URL(String(origin))); }
    CookieEntry* entry(const char* name) { return static_cast<CookieEntry*>(table.get(String(name))); }
    // The result is the whole header line with its CRLF, or an empty string when no stored cookie
    // fits the target.
    std::string line(const char* target = "http://srv/") {
        SmartObject<StreamByteArray> out = makeObject<StreamByteArray>();
        writeCookieLine(table, URL(String(target)), out.get());
        return std::string(reinterpret_cast<const char*>(out->getData()), out->getLength());
    }
};

}  // namespace

TEST(HTTPCookiesTest, StoresTheAttributes) {
    CookieTable cookies;
    cookies.store("SID=abc; path=/; domain=srv; secure");
    CookieEntry* sid = cookies.entry("SID");
    ASSERT_NE(sid, nullptr);
    EXPECT_EQ(str(sid->m_value), "abc");
    EXPECT_EQ(str(sid->m_path), "/");
    EXPECT_EQ(str(sid->m_domain), "srv");
    EXPECT_TRUE(sid->m_secure);
    // A time of 0 marks a cookie without an expiry date; an expiry that can't be read gives the
    // same value and still keeps the cookie.
    EXPECT_EQ(sid->m_expires->getTime(), 0);
}

TEST(HTTPCookiesTest, PairsAndAttributeForms) {
    CookieTable cookies;
    cookies.store("SID=abc; HttpOnly");
    EXPECT_EQ(str(cookies.entry("SID")->m_value), "abc");
    EXPECT_FALSE(cookies.entry("SID")->m_secure);
    // The first '=' splits the pair and outer blanks are dropped, so the value keeps its own '=':
    // name "a", value "b=c".
    cookies.store(" a = b=c ");
    EXPECT_EQ(str(cookies.entry("a")->m_value), "b=c");
    cookies.store("e=1; expires=Thu, 01-Jan-2026 00:00:00 GMT");
    EXPECT_EQ(cookies.entry("e")->m_expires->getTimeT(), 1767225600);
    cookies.store("u=1; expires=someday");
    ASSERT_NE(cookies.entry("u"), nullptr);
    EXPECT_EQ(cookies.entry("u")->m_expires->getTime(), 0);
    // An empty value adds no entry, which leaves SID, a, e and u in the table.
    cookies.store("");
    EXPECT_EQ(cookies.table.size(), 4);
}

TEST(HTTPCookiesTest, NameAloneIsAnEmptyPair) {
    CookieTable cookies;
    cookies.store("SID");
    ASSERT_NE(cookies.entry(""), nullptr);
    EXPECT_EQ(cookies.line(), "Cookie:=;\r\n");
}

TEST(HTTPCookiesTest, ALaterCookieReplacesTheStoredOne) {
    CookieTable cookies;
    cookies.store("SID=abc");
    cookies.store("SID=xyz");
    EXPECT_EQ(cookies.line(), "Cookie:SID=xyz;\r\n");
}

TEST(HTTPCookiesTest, LineHoldsEveryMatchingCookieWithoutBlanks) {
    CookieTable cookies;
    EXPECT_EQ(cookies.line(), "");
    cookies.store("a=1");
    cookies.store("b=2");
    std::string line = cookies.line();
    // The table promises no order, so both sequences are accepted.
    EXPECT_TRUE(line == "Cookie:a=1;b=2;\r\n" || line == "Cookie:b=2;a=1;\r\n") << line;
}

TEST(HTTPCookiesTest, GoesOnlyToTheHostAndPathThatSetIt) {
    CookieTable cookies;
    // Without a path attribute the cookie takes the directory of its origin: /app/login gives
    // /app. That covers /app and /app/x but not /application. The port plays no part, since a
    // cookie set on 8080 also goes to port 81.
    cookies.store("host=1", "http://srv:8080/app/login");
    cookies.store("root=1; path=/", "http://srv/app/login");
    cookies.store("wide=1; domain=.example.org", "http://www.example.org/");
    cookies.store("foreign=1; domain=other.org", "http://srv/");
    // Every target below is plain http, so this name appears in no expected set.
    cookies.store("safe=1; secure", "http://srv/");
    cookies.store("tld=1; domain=org", "http://www.example.org/");
    EXPECT_EQ(cookies.entry("foreign"), nullptr);
    EXPECT_EQ(cookies.entry("tld"), nullptr);
    struct Case {
        const char* target;
        std::set<std::string> sent;
    };
    const Case cases[] = {
        {"http://srv/app/x", {"host", "root"}},
        {"http://SRV:81/app", {"host", "root"}},
        {"http://srv/application", {"root"}},
        {"http://srv/", {"root"}},
        {"http://other/app/x", {}},
        {"http://a.example.org/", {"wide"}},
        {"http://example.org/x", {"wide"}},
        {"http://badexample.org/", {}},
        {"http://srv.evil/app/x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string line = cookies.line(c.target);
        std::set<std::string> sent;
        if (!line.empty()) {
            ASSERT_EQ(line.rfind("Cookie:", 0), 0u);
            // Cuts the 7 characters of "Cookie:" and the 2 of CRLF, 9 in all. The loop needs the
            // ';' that closes each pair, the last included, to step forward.
            std::string pairs = line.substr(7, line.size() - 9);
            for (size_t start = 0; start < pairs.size();) {
                size_t end = pairs.find(';', start);
                sent.insert(pairs.substr(start, pairs.find('=', start) - start));
                start = end + 1;
            }
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(Base64Test, EncodesAsTheStandardHasIt) {
    struct Case {
        std::string text;
        const char* encoded;
    };
    // The texts leave 0, 1 or 2 bytes after the last full group of three, giving no, two or one
    // '='. The last case passes its length explicitly because it contains a zero byte.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(encodeBase64(String(c.text.data(), static_cast<int>(c.text.size())))), c.encoded);
    }
}

// coreutils' base64 judges every length remainder and every byte value.
TEST(Base64Test, AgreesWithCoreutils) {
    TempDir dir;
    for (int length : {1, 2, 3, 4, 5, 255, 256, 257}) {
        std::string bytes;
        // 97 is odd, so 256 successive steps modulo 256 hit each byte value once; lengths 256 and
        // 257 therefore cover them all.
        for (int i = 0; i < length; i++) bytes += static_cast<char>((i * 97 + length) & 0xFF);
        std::string path = dir / ("in" + std::to_string(length));
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the program reads them.
        std::ofstream(path, std::ios::binary) << bytes;
        // -w0 turns off line wrapping and the final newline, which allows an exact comparison.
        ProgramResult peer = runProgram({"base64", "-w0", path});
        ASSERT_TRUE(peer.ok());
        EXPECT_EQ(str(encodeBase64(String(bytes.data(), length))), peer.output) << length;
    }
}

}  // namespace HTTPCookiesTestLocal
