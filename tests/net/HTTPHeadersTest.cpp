/*
 * Checks the parsing of HTTP header blocks, the lookup and setting of fields, cookies in both
 * directions, and the reading and formatting of HTTP dates. Most header tests feed text through an
 * in-memory stream into read() and then query the resulting fields by index or name. Failures
 * arrive as exceptions thrown by pointer, which the helpers turn into a message or a flag and then
 * free. The date tests tie many spellings to one known moment, and the header tests for expiry and
 * modification times rely on the same date functions.
 */
#include "net/HTTPHeaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace HTTPHeadersTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

SmartObject<StreamByteArray> streamOf(const std::string& bytes) {
    SmartObject<StreamByteArray> stream = makeObject<StreamByteArray>();
    stream->write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return stream;
}

// The message of the Throwable that f throws; empty when none.
template <class F>
std::string thrownMessage(F f) {
    try {
        f();
    } catch (Throwable* e) {
        // The text is copied out first, because Delete ends the life of the exception that holds
        // it.
        std::string message = str(e->getMessage());
        Throwable::Delete(e);
        return message;
    }
    return std::string();
}

// Catches just the null pointer exception; another type passes through and fails the calling test.
template <class F>
bool throwsNull(F f) {
    try {
        f();
    } catch (NullPointerException* e) {
        Throwable::Delete(e);
        return true;
    }
    return false;
}

}  // namespace

TEST(HTTPHeadersTest, ReadsABlockAndStopsAfterItsEmptyLine) {
    auto stream = streamOf("Content-Type: text/html\r\nContent-Length: 12\r\n\r\nBODY");
    HTTPHeaders headers;
    headers.read(stream.get(), 0);
    EXPECT_EQ(headers.getHeaderCount(), 2);
    EXPECT_EQ(str(headers.getContentType()), "text/html");
    EXPECT_EQ(headers.getContentLength(), 12);
    // The read must stop right after the empty line, so that the body is still there for the next
    // reader.
    EXPECT_EQ(stream->read(), 'B');
}

TEST(HTTPHeadersTest, LineFormsGiveTheExpectedFields) {
    struct Case {
        const char* block;
        const char* name;
        const char* value;
    };
    // A line starting with a blank or tab continues the previous value, joined by one space.
    // Blanks inside a name are dropped. A line with no colon, or with no name before it, replaces
    // the value of the field above. Bare LF ends a line too, and just the first colon splits. In
    // the last case the continuation has no field to join and is lost, while "X-A: a" lacks a line
    // end and so keeps an empty value.
    const Case cases[] = {
        {"X-A: one\r\n two\r\n\r\n", "X-A", "one two"},
        {"X-A: one\r\n\t  two\r\n\r\n", "X-A", "one two"},
        {"Content Type : a\r\n\r\n", "ContentType", "a"},
        {"X-A: a  \r\n\r\n", "X-A", "a  "},
        {"X-A: a\r\nno colon\r\n\r\n", "X-A", "nocolon"},
        {"X-A: a\r\n: b\r\n\r\n", "X-A", "b"},
        {"X-A:b:c\n\n", "X-A", "b:c"},
        {" lost\r\nX-A: a", "X-A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        HTTPHeaders headers;
        headers.read(streamOf(c.block).get(), 0);
        EXPECT_EQ(str(headers.getHeaderName(0)), c.name);
        EXPECT_EQ(str(headers.getHeaderValue(0)), c.value);
    }
}

TEST(HTTPHeadersTest, NotesTransferEncodingAndConnection) {
    struct Case {
        const char* block;
        bool chunked;
        bool close;
    };
    // Chunked is noted when it is the whole value, in any letter case, and not as part of a list.
    // A later Connection field overrides an earlier one.
    const Case cases[] = {
        {"Transfer-Encoding: Chunked\r\n\r\n", true, false},
        {"Transfer-Encoding: gzip, chunked\r\n\r\n", false, false},
        {"Connection: Close\r\n\r\n", false, true},
        {"Connection: close\r\nConnection: keep-alive\r\n\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        HTTPHeaders headers;
        headers.read(streamOf(c.block).get(), 0);
        EXPECT_EQ(headers.isChunked(), c.chunked);
        EXPECT_EQ(headers.isConnectionClose(), c.close);
    }
}

TEST(HTTPHeadersTest, LookupIgnoresCaseAndFindsTheFirstField) {
    HTTPHeaders headers;
    headers.read(streamOf("Content-Type: a\r\nX: 1\r\nx: 2\r\n\r\n").get(), 0);
    EXPECT_EQ(str(headers.getHeader(String("CONTENT-TYPE"))), "a");
    EXPECT_EQ(str(headers.getHeader(String("X"))), "1");
    EXPECT_TRUE(headers.getHeader(String("Y")).isEmpty());
    // The two X fields are kept separately, so the valid indexes are 0 to 2; an index outside them
    // gives an empty string instead of failing.
    EXPECT_TRUE(headers.getHeaderName(3).isEmpty());
    EXPECT_TRUE(headers.getHeaderValue(-1).isEmpty());
}

TEST(HTTPHeadersTest, LimitCountsNameAndValueBytes) {
    HTTPHeaders headers;
    // The sum must stay below the limit: "abcd" and "e" make 5 and are refused, "abc" and "d" make
    // 4 and pass. Colon, blank and line ends don't count. The other tests pass 0, which sets no
    // limit.
    EXPECT_EQ(thrownMessage([&] { headers.read(streamOf("abcd: e\r\n\r\n").get(), 5); }),
              "Maximum request length exceeded");
    EXPECT_EQ(thrownMessage([&] { headers.read(streamOf("abc: d\r\n\r\n").get(), 5); }), "");
    EXPECT_EQ(str(headers.getHeader(String("abc"))), "d");
    EXPECT_TRUE(throwsNull([&] { headers.read(nullptr, 0); }));
}

TEST(HTTPHeadersTest, BlockWithoutEmptyLineKeepsCompleteLines) {
    HTTPHeaders headers;
    headers.read(streamOf("A: 1\r\nB: 2\r\nC: 3").get(), 0);
    // The cut-off third line still counts as a field, but its value is never completed.
    EXPECT_EQ(headers.getHeaderCount(), 3);
    EXPECT_EQ(str(headers.getHeaderValue(1)), "2");
    EXPECT_TRUE(headers.getHeaderValue(2).isEmpty());
}

TEST(HTTPHeadersTest, SetHeaderRefusesTransportFields) {
    HTTPHeaders headers;
    EXPECT_FALSE(headers.setHeader(String("Server"), String("x")));
    EXPECT_FALSE(headers.setHeader(String("Content-Length"), String("9")));
    EXPECT_EQ(headers.getHeaderCount(), 0);
    EXPECT_TRUE(headers.setHeader(String("X-Y"), String("z")));
    // The content type is accepted in any letter case but held apart from the listed fields, so
    // the count stays at 1.
    EXPECT_TRUE(headers.setHeader(String("content-type"), String("text/plain")));
    EXPECT_EQ(headers.getHeaderCount(), 1);
    EXPECT_EQ(str(headers.getContentType()), "text/plain");
}

TEST(HTTPHeadersTest, RequestCookies) {
    HTTPHeaders headers;
    headers.addHeader(String("Cookie"), String("a=1; b=2"));
    EXPECT_EQ(str(headers.getCookie(String("b"))), "2");
    EXPECT_TRUE(headers.getCookie(String("c")).isEmpty());
    HTTPHeaders bad;
    bad.addHeader(String("Cookie"), String("a"));
    EXPECT_EQ(thrownMessage([&] { bad.getCookie(String("a")); }), "Bad Cookie format : a");
    // Asked twice on purpose: a failed parse must not leave the cookies marked as parsed, or the
    // second call would quietly find nothing.
    EXPECT_EQ(thrownMessage([&] { bad.getCookie(String("a")); }), "Bad Cookie format : a");
}

TEST(HTTPHeadersTest, SetCookieValue) {
    HTTPHeaders headers;
    // A lifetime of -1 writes no expires attribute. Path comes before domain in the result,
    // although the arguments are passed the other way round.
    EXPECT_TRUE(headers.addCookie(String("id"), String("7"), -1, String("srv"), String("/"), true));
    EXPECT_EQ(str(headers.getHeader(String("Set-Cookie"))), "id=7; path=/; domain=srv; secure");
    HTTPHeaders timed;
    timed.addCookie(String("id"), String("7"), 60, String(), String(), false);
    std::string value = str(timed.getHeader(String("Set-Cookie")));
    ASSERT_EQ(value.rfind("id=7; expires=", 0), 0u);
    EXPECT_EQ(value.substr(value.size() - 4), " UTC");
    // "id=7; expires=" is 14 characters long, and with empty domain and path and no secure flag
    // the date runs to the end of the value.
    SmartObject<Date> expires = parseHttpDate(String(value.substr(14).c_str()));
    // The clock is read again after the cookie was made, so the remainder may be a little under
    // 60; the bounds leave room for a slow run.
    int64_t ahead = expires->getTimeT() - static_cast<int64_t>(time(nullptr));
    EXPECT_GE(ahead, 55);
    EXPECT_LE(ahead, 61);
}

TEST(HTTPHeadersTest, EnumerationNamesEachField) {
    HTTPHeaders headers;
    headers.read(streamOf("A: 1\r\nB: 2\r\n\r\n").get(), 0);
    HeaderEnumeration* names = nullptr;
    headers.getHeaderNames(&names);
    ASSERT_TRUE(names->hasMoreElements());
    EXPECT_EQ(str(*names->nextElement()), "A = 1");
    EXPECT_EQ(str(*names->nextElement()), "B = 2");
    EXPECT_FALSE(names->hasMoreElements());
    // Past the end the enumeration returns null, so callers can also loop without
    // hasMoreElements().
    EXPECT_EQ(names->nextElement(), nullptr);
    names->Release();
}

TEST(HTTPDateTest, ReadsTheDateFormsAndZones) {
    // All spellings name 08:49:37 GMT. The zone offset is subtracted: 09:49:37 +0100 loses an
    // hour, 07:19:37 -0130 gains an hour and a half, and EST and PST add 5 and 8 hours. A missing
    // zone counts as GMT, and the year 94 as 1994.
    const char* forms[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT", "06 Nov 1994 08:49:37 GMT",     "Sun, 06 Nov 1994 03:49:37 EST",
        "Sun, 06 Nov 1994 09:49:37 +0100", "Sun, 06 Nov 1994 07:19:37 -0130", "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun, 06-Nov-1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37",    "Sun, 06 nov 1994 08:49:37 Z",
        "Sun, 06 Nov 1994 00:49:37 PST",
    };
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        SmartObject<Date> date = parseHttpDate(String(form));
        // The 64-bit literal matters, since the product in milliseconds doesn't fit in 32 bits.
        EXPECT_EQ(date->getTime(), int64_t{784111777} * 1000);
    }
    EXPECT_EQ(parseHttpDate(String("Thu, 01-Jan-2026 00:00:00 GMT"))->getTimeT(), 1767225600);
}

// A numeric zone of absurdly many minutes moves the time that far, without
// the sum of hours and minutes running over 32 bits.
TEST(HTTPDateTest, HugeNumericZoneMovesTheTimeWithoutOverflow) {
    SmartObject<Date> date = parseHttpDate(String("06 Nov 1994 08:49:37 +012147483647"));
    // The first two digits, 01, are hours and give 60 minutes; the remaining 2147483647 are
    // minutes. As the zone lies east, the total is subtracted.
    EXPECT_EQ(date->getTime(), (784111777 - (int64_t{60} + 2147483647) * 60) * 1000);
}

TEST(HTTPDateTest, UnreadableDatesSayWhy) {
    EXPECT_EQ(thrownMessage([] { parseHttpDate(String("Sun, 06 Xyz 1994 08:49:37 GMT")); }), "not a month name");
    EXPECT_EQ(thrownMessage([] { parseHttpDate(String("Sun, 06 Nov 1994 GMT")); }), "failed to find time section");
    // Empty text fails at the month, the same check that rejects "Xyz"; hour 99 below gets through
    // the splitting and fails on conversion.
    EXPECT_EQ(thrownMessage([] { parseHttpDate(String("")); }), "not a month name");
    EXPECT_EQ(thrownMessage([] { parseHttpDate(String("06 Nov 1994 99:00:00")); }), "Cannot convert to time");
}

TEST(HTTPDateTest, FormatsInEnglishAndReadsBack) {
    Date date(int64_t{784111777} * 1000);
    EXPECT_EQ(str(formatHttpDate(&date)), "Sun, 06 Nov 1994 08:49:37 GMT");
    HTTPHeaders headers;
    headers.setLastModified(date.getTime());
    Date* read = nullptr;
    headers.getLastModified(&read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getTime(), date.getTime());
    // The caller owns the date handed out and must release it.
    read->Release();
    HTTPHeaders none;
    // The pointer still holds the released date here, so the check proves that a missing field
    // overwrites it with null.
    none.getLastModified(&read);
    EXPECT_EQ(read, nullptr);
}

TEST(HTTPDateTest, IfModifiedSinceInMilliseconds) {
    HTTPHeaders headers;
    // Without the field the answer is 0, not an error.
    EXPECT_EQ(headers.getIfModifiedSince(), 0);
    headers.addHeader(String("If-Modified-Since"), String("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(headers.getIfModifiedSince(), int64_t{784111777} * 1000);
}

}  // namespace HTTPHeadersTestLocal
