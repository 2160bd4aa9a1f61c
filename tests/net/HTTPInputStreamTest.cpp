/*
 * Drives HTTPInputStreamImpl over bytes held in memory, both as a chunked body and as a body of a
 * given length. Body builds the stream on a source it keeps hold of, so a test can read the body
 * to its end and then look at what is left in the source. Bytes placed behind the body, such as
 * NEXT, must still be there: the stream may take its own message and nothing beyond it. Failures
 * are turned into text by failure() and compared together with their class name.
 */
#include "net/HTTPInputStream.h"

#include <gtest/gtest.h>

#include <string>

#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

namespace HTTPInputStreamTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// A body stream over bytes in memory.
struct Body {
    SmartObject<StreamByteArray> source = makeObject<StreamByteArray>();
    SmartObject<HTTPInputStreamImpl> body;

    // The limit is set only for an unchunked body, because setLimit() throws on a chunked one.
    Body(const std::string& bytes, bool chunked, int32_t limit = 0) {
        source->write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        IHTTPInputStream* made = nullptr;
        HTTPInputStreamImpl::create(&made, source.get());
        body = static_cast<HTTPInputStreamImpl*>(made);
        // The smart pointer holds a reference of its own by now, so the one handed out by create()
        // is given up.
        made->Release();
        body->setChunked(chunked);
        if (!chunked) body->setLimit(limit);
    }
    // A piece may be at most 64, the size of the buffer. The default of 7 divides neither 26 nor
    // 16, so chunk ends fall in the middle of a request.
    std::string readAll(int piece = 7) {
        std::string got;
        unsigned char buffer[64];
        for (int n; (n = body->read(buffer, piece)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
        return got;
    }
    // Reads the source directly, past the body stream. It uses the bytes up, so a second call
    // finds nothing.
    std::string rest() {
        std::string got;
        for (int c = source->read(); c != -1; c = source->read()) got.push_back(static_cast<char>(c));
        return got;
    }
};

// Throwables are thrown as pointers and the catcher must delete them, so the text is copied out
// first. It reads as class name, two colons, message: an IOException without a message gives
// "IOException::".
template <class F>
std::string failure(F f) {
    try {
        f();
    } catch (Throwable* e) {
        std::string text = str(e->toString());
        Throwable::Delete(e);
        return text;
    }
    return "nothing thrown";
}

// Sizes are hexadecimal: 1a is 26 letters and 10 is 16 digits, 42 bytes of data in all.
const char kSample[] =
    "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n10;name=x\r\n0123456789abcdef\r\n0\r\n\r\n";

}  // namespace

TEST(HTTPInputStreamTest, ChunkedSampleGivesItsDataThenTheEnd) {
    Body sample(std::string(kSample) + "NEXT", true);
    std::string data = sample.readAll();
    EXPECT_EQ(data, "abcdefghijklmnopqrstuvwxyz0123456789abcdef");
    EXPECT_EQ(data.size(), 42u);
    EXPECT_EQ(sample.body->read(), -1);
    EXPECT_TRUE(sample.body->isEnded());
    // The blank line after the last chunk must be consumed too, or it would show up before NEXT.
    EXPECT_EQ(sample.rest(), "NEXT");
}

TEST(HTTPInputStreamTest, SizeLinesInEitherCaseAndWithLeadingZeros) {
    // 0010 is still hexadecimal 10, so 16 bytes follow.
    Body upper("1A\r\n" + std::string(26, 'u') + "\r\n0010\r\n" + std::string(16, 'z') + "\r\n0\r\n\r\n", true);
    EXPECT_EQ(upper.readAll(), std::string(26, 'u') + std::string(16, 'z'));
    Body bytes("3\r\nabc\r\n0\r\n\r\n", true);
    EXPECT_EQ(bytes.body->read(), 'a');
    EXPECT_EQ(bytes.body->read(), 'b');
    EXPECT_EQ(bytes.body->read(), 'c');
    EXPECT_EQ(bytes.body->read(), -1);
}

// Trailer fields after the last chunk are allowed and dropped.
TEST(HTTPInputStreamTest, TrailerFieldsAreReadAndDropped) {
    Body trailed("2\r\nok\r\n0;ext=1\r\nExpires: x\r\nX-T: y\r\n\r\nNEXT", true);
    EXPECT_EQ(trailed.readAll(), "ok");
    EXPECT_EQ(trailed.rest(), "NEXT");
}

TEST(HTTPInputStreamTest, CorruptAndCutChunkedInput) {
    // Broken framing gives a plain Throwable, input that stops too soon an IOException. 80000000
    // is one more than the largest int32_t, and fffffffff does not fit 32 bits at all. Only a cut
    // inside the chunk data carries the "ended early" message; a cut in the framing around it has
    // an empty one.
    struct Case {
        const char* bytes;
        const char* failure;
    } cases[] = {
        {"3\r\nabcX\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"80000000\r\nabc", "Throwable::chunked HTTP input is corrupted"},
        {"fffffffff\r\nabc", "Throwable::chunked HTTP input is corrupted"},
        {"3\r\nabc", "IOException::"},
        {"3\r\nab", "IOException::HTTP body ended early"},
        {"3\r\nabc\r\n", "IOException::"},
        {"0\r\nTrailer: without end", "IOException::"},
        // A size line is hex digits, blanks, an optional extension.
        {"-1\r\nx\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"zz3zz\r\nabc\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"\r\nabc\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {";ext\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"1 2\r\nab\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"0x3\r\nabc\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"+3\r\nabc\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
        {"3\rx\nabc\r\n0\r\n\r\n", "Throwable::chunked HTTP input is corrupted"},
    };
    for (const Case& c : cases) {
        Body cut(c.bytes, true);
        EXPECT_EQ(failure([&] { cut.readAll(); }), c.failure) << c.bytes;
        // A failure ends the stream for good: the next read gives -1 and does not throw again.
        EXPECT_TRUE(cut.body->isEnded()) << c.bytes;
        EXPECT_EQ(cut.body->read(), -1);
    }
    // Blanks after the size are legal, so only the length of the line can refuse this one. Without
    // the limit the input would run out first and give an IOException.
    std::string endless = "1" + std::string(HTTPInputStreamImpl::kMaxChunkLine + 10, ' ');
    Body longLine(endless, true);
    EXPECT_EQ(failure([&] { longLine.readAll(); }), "Throwable::chunked HTTP input is corrupted");
}

TEST(HTTPInputStreamTest, SizeLinesWithBlanksAndExtensionsAreRead) {
    // A line feed alone also ends a size line, as after the 1 before f.
    Body spaced("3 \t;a=\"x y\"\r\nabc\r\n2\t\r\nde\r\n1\nf\r\n0 ;end\r\n\r\nNEXT", true);
    EXPECT_EQ(spaced.readAll(), "abcdef");
    EXPECT_EQ(spaced.rest(), "NEXT");
}

TEST(HTTPInputStreamTest, LengthModeStopsAtTheLimit) {
    Body five("helloworld", false, 5);
    unsigned char buffer[100];
    // The limit wins over the larger buffer, and the five bytes behind it stay in the source.
    EXPECT_EQ(five.body->read(buffer, 100), 5);
    EXPECT_EQ(five.body->read(buffer, 100), -1);
    EXPECT_EQ(five.rest(), "world");

    Body none("hello", false, 0);
    EXPECT_EQ(none.body->read(), -1);
    EXPECT_EQ(none.rest(), "hello");

    // With this limit the end of the source is an ordinary end, while a smaller limit that is not
    // reached is a failure.
    Body all("until the end", false, Integer::MAX_VALUE);
    EXPECT_EQ(all.readAll(), "until the end");
    EXPECT_EQ(all.body->read(), -1);
}

TEST(HTTPInputStreamTest, LengthBodyCutShortIsAFailure) {
    Body cut("only this", false, 100);
    EXPECT_EQ(failure([&] { cut.readAll(); }), "IOException::HTTP body ended early");
}

TEST(HTTPInputStreamTest, SkipAndClose) {
    Body skipping("helloworld", false, 8);
    // In length mode the count returned is 0, though the next read shows that the stream has moved
    // on.
    EXPECT_EQ(skipping.body->skip(3), 0);
    EXPECT_EQ(skipping.body->read(), 'l');
    // Closing reads the rest of the body: 3 skipped and 1 read leave 4 of the 8, so the source
    // continues at "ld".
    skipping.body->close();
    EXPECT_TRUE(skipping.body->isEnded());
    EXPECT_EQ(skipping.rest(), "ld");

    Body chunked(std::string(kSample) + "NEXT", true);
    unsigned char buffer[5];
    EXPECT_EQ(chunked.body->read(buffer, 5), 5);
    chunked.body->close();
    EXPECT_EQ(chunked.body->read(), -1);
    EXPECT_EQ(chunked.rest(), "NEXT");

    Body skipChunks(std::string(kSample) + "NEXT", true);
    // The skip crosses a chunk end: 26 letters and then 0123 from the second chunk.
    EXPECT_EQ(skipChunks.body->skip(30), 30);
    EXPECT_EQ(skipChunks.readAll(), "456789abcdef");
}

TEST(HTTPInputStreamTest, ModesAndRefusals) {
    Body chunked("", true);
    EXPECT_EQ(failure([&] { chunked.body->setLimit(5); }), "Throwable::not in chunked state");
    EXPECT_EQ(failure([&] { chunked.body->mark(1); }), "Throwable::not supported");
    EXPECT_EQ(failure([&] { chunked.body->reset(); }), "Throwable::not supported");
    EXPECT_FALSE(chunked.body->markSupported());
    IHTTPInputStream* made = nullptr;
    EXPECT_EQ(failure([&] { HTTPInputStreamImpl::create(&made, nullptr); }), "NullPointerException::");
    InputStream* asInput = nullptr;
    // Each successful QueryInterface adds a reference, hence the two releases at the end. Both
    // ways must lead to the same InputStream pointer.
    ASSERT_EQ(chunked.body->QueryInterface(IID_InputStream, reinterpret_cast<void**>(&asInput)), S_OK);
    IHTTPInputStream* own = nullptr;
    ASSERT_EQ(chunked.body->QueryInterface(IID_IHTTPInputStream, reinterpret_cast<void**>(&own)), S_OK);
    EXPECT_EQ(static_cast<InputStream*>(own), asInput);
    asInput->Release();
    own->Release();
}

}  // namespace HTTPInputStreamTestLocal
