// Dates in the test programs' pinned zone, UTC, and checked against the
// system's own date tool where a text is involved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "RunProgram.h"
#include "Throws.h"
#include "lang/System.h"
#include "util/Date.h"

namespace DateTestLocal {

namespace {

// What `date` prints for a moment, in UTC and the C locale.
std::string systemDate(int64_t seconds, const char* format) {
    // The "@" makes the tool read the number as seconds since 1970. Fixing the locale and zone
    // keeps names and hours independent of the host.
    ProgramResult date = runProgram({"date", "-u", "-d", "@" + std::to_string(seconds), std::string("+") + format},
                                    ProgramErrors::passThrough, {"LC_ALL=C", "TZ=UTC"});
    std::string line = date.output;
    // Without a newline, find gives npos and substr keeps the whole output.
    return line.substr(0, line.find('\n'));
}

// Passes packed 16-bit date and time words on to Calendar, so that a test can build one from a DOS
// stamp.
class CalendarOf : public Calendar {
public:
    CalendarOf(uint16_t dosDate, uint16_t dosTime) : Calendar(dosDate, dosTime, 0) {}
};

TEST(DateTest, HoldsMillisecondsAndThirtyTwoBitSeconds) {
    // The argument type picks the unit: an int is seconds, an int64_t is milliseconds. Without the
    // cast, 1000 would mean 1000 seconds.
    Date second(1), thousand(static_cast<int64_t>(1000));
    EXPECT_TRUE(second.equals(&thousand));
    EXPECT_EQ(Date(static_cast<int64_t>(1999)).getTimeT(), 1);
    // Conversion to seconds truncates toward zero: -1999 ms gives -1, where rounding down would
    // give -2.
    EXPECT_EQ(Date(static_cast<int64_t>(-1999)).getTimeT(), -1);
    EXPECT_EQ(Date::toJavaTime(-3), -3000);
    EXPECT_EQ(Date::fromJavaTime(-3999), -3);
    Date date(static_cast<int64_t>(0));
    date.setTimeT(5);
    EXPECT_EQ(date.getTime(), 5000);
    date.setTime(42);
    EXPECT_EQ(date.getTime(), 42);
    EXPECT_FALSE(date.equals(static_cast<const Date*>(nullptr)));

    // Reading the clock before and after brackets the default date, provided the clock is not set
    // back in between.
    int64_t before = System::currentTimeMillis();
    Date now;
    EXPECT_GE(now.getTime(), before);
    EXPECT_LE(now.getTime(), System::currentTimeMillis());
}

TEST(DateTest, OrderAndHash) {
    Date early(static_cast<int64_t>(-5)), late(static_cast<int64_t>(7));
    EXPECT_TRUE(late.after(&early));
    EXPECT_FALSE(late.before(&early));
    EXPECT_TRUE(early.before(&late));
    EXPECT_FALSE(early.after(&early));
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { early.after(nullptr); }));
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { early.before(nullptr); }));
    // The expected hash is the high 32 bits xor the low 32 bits: 1 xor 1 is 0, and with a zero
    // high half the low half comes out unchanged.
    EXPECT_EQ(Date(static_cast<int64_t>(0x0000000100000001LL)).hashCode(), 0);
    EXPECT_EQ(Date(static_cast<int64_t>(0x12345678)).hashCode(), 0x12345678);
    Date same(static_cast<int64_t>(-5));
    // The casts select the overload taking any Object, which must also compare by time and not by
    // address.
    EXPECT_TRUE(early.equals(static_cast<const Object*>(&same)));
    EXPECT_FALSE(early.equals(static_cast<const Object*>(&late)));
}

TEST(DateTest, SpansMoveDatesInWholeSeconds) {
    Date date(static_cast<int64_t>(1500));
    // The date is cut to whole seconds before the span is applied, so even a zero span loses the
    // 500 ms: 1500 becomes 1 s, hence 1000. Subtracting 2 s from that 1 s gives -1000.
    EXPECT_EQ((date + TimeSpan(0)).getTime(), 1000);
    EXPECT_EQ((date - TimeSpan(2)).getTime(), -1000);
    date += TimeSpan(10);
    EXPECT_EQ(date.getTime(), 11000);
    date -= TimeSpan(1);
    EXPECT_EQ(date.getTime(), 10000);
    EXPECT_EQ((Date(100) - Date(40)).GetTotalSeconds(), 60);
    // The sum wraps in 32 bits.
    EXPECT_EQ((Date(INT32_MAX) + TimeSpan(1)).getTimeT(), INT32_MIN);
}

TEST(DateTest, TimeSpanBreaksDown) {
    TimeSpan span(1, 2, 3, 4);
    // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784. The plain getters return the remainder within the
    // next larger unit, the total getters the whole span: 93784 / 3600 is 26 hours and 93784 / 60
    // is 1563 minutes.
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.GetTotalHours(), 26);
    EXPECT_EQ(span.GetTotalMinutes(), 1563);

    // -3661 is -(3600 + 60 + 1). Each part truncates toward zero and keeps the sign, so the days
    // are 0 and not -1.
    TimeSpan negative(-3661);
    EXPECT_EQ(negative.GetHours(), -1);
    EXPECT_EQ(negative.GetMinutes(), -1);
    EXPECT_EQ(negative.GetSeconds(), -1);
    EXPECT_EQ(negative.GetDays(), 0);

    EXPECT_TRUE(TimeSpan(5) + TimeSpan(6) == TimeSpan(11));
    EXPECT_TRUE(TimeSpan(5) - TimeSpan(6) == TimeSpan(-1));
    EXPECT_TRUE(TimeSpan(INT32_MAX) + TimeSpan(1) == TimeSpan(INT32_MIN));
    EXPECT_TRUE(TimeSpan(1) < TimeSpan(2) && TimeSpan(2) > TimeSpan(1));
    EXPECT_TRUE(TimeSpan(2) <= TimeSpan(2) && TimeSpan(2) >= TimeSpan(2) && TimeSpan(2) != TimeSpan(3));
    TimeSpan total(10);
    total += TimeSpan(5);
    total -= TimeSpan(1);
    EXPECT_EQ(total.GetTotalSeconds(), 14);
    EXPECT_EQ(TimeSpan().GetTotalSeconds(), 0);
}

TEST(DateTest, TimeSpanFormats) {
    // Numbers are written without padding. An unknown letter after the percent sign stands for
    // itself, and a lone percent sign at the end is dropped.
    const struct {
        int32_t seconds;
        const char* format;
        const char* text;
    } cases[] = {
        {93784, "%D days %H:%M:%S", "1 days 2:3:4"},
        {0, "100%%", "100%"},
        {0, "%X", "X"},
        {0, "trailing %", "trailing "},
        {-3661, "%H:%M:%S", "-1:-1:-1"},
        {59, "", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(TimeSpan(c.seconds).Format(c.format).c_str(), c.text) << c.format;
}

// Texts against the system's date tool.
TEST(DateTest, TextsAreLocalTimeInTheCLocale) {
    // The moments include the epoch, a day before it, a morning and an afternoon for the AM/PM
    // text, and the leap day 2000-02-29.
    const int64_t moments[] = {0, 1105785000, 1110204300, -86400, 951782400};
    for (int64_t seconds : moments) {
        SCOPED_TRACE(seconds);
        Date date(seconds * 1000);
        EXPECT_EQ(date.toString().c_str(), systemDate(seconds, "%a %b %d %Y, %H:%M:%S"));
        EXPECT_EQ(DateFormat::format(&date).c_str(), systemDate(seconds, "%m/%d/%y %I:%M %p"));
    }
    EXPECT_STREQ(Date(static_cast<int64_t>(0)).toString().c_str(), "Thu Jan 01 1970, 00:00:00");
    Date afternoon(static_cast<int64_t>(1110204300) * 1000);  // 2005-03-07 14:05 UTC
    EXPECT_STREQ(DateFormat::format(&afternoon).c_str(), "03/07/05 02:05 PM");
}

TEST(DateTest, DatesOutsideFileTimesHaveNoText) {
    // File times start at 1601, which is -11644473600000 ms, so this date lies one millisecond
    // below the range. toString throws for it, while DateFormat::format answers with an empty
    // string.
    Date ancient(static_cast<int64_t>(-11644473600001LL));  // just before 1601
    EXPECT_TRUE(throwsA<Throwable>([&] { ancient.toString(); }));
    EXPECT_TRUE(DateFormat::format(&ancient).isEmpty());
    Date first(static_cast<int64_t>(-11644473600000LL));
    EXPECT_STREQ(first.toString().c_str(), "Mon Jan 01 1601, 00:00:00");
    // In the 100-nanosecond units of file times this would be 10000 times larger, far beyond 64
    // bits.
    Date huge(INT64_MAX);
    EXPECT_TRUE(throwsA<Throwable>([&] { huge.toString(); }));
    EXPECT_TRUE(DateFormat::format(nullptr).isEmpty());
    // Exceptions travel as pointers, so whoever catches one must dispose of it with
    // Throwable::Delete after reading the message.
    try {
        ancient.toString();
    } catch (Throwable* e) {
        EXPECT_STREQ(e->getMessage().c_str(), "cannot convert time");
        Throwable::Delete(e);
    }
}

TEST(DateTest, FileTimesCountFrom1601) {
    Date epoch(static_cast<int64_t>(0));
    // 11644473600 seconds from 1601 to 1970, times 10000000 units per second.
    EXPECT_EQ(dateToFileTime(&epoch), 116444736000000000ULL);
    // A millisecond is 10000 units. The extra 9999 fall short of another one and are dropped.
    EXPECT_EQ(fileTimeToDate(116444736000000000ULL + 15 * 10000 + 9999)->getTime(), 15);
    EXPECT_EQ(fileTimeToDate(116444736000000000ULL - 10000)->getTime(), -1);
    EXPECT_EQ(fileTimeToDate(0)->getTime(), -11644473600000LL);
    // The third field is the day of the week, not the day. It says 0 although that day was a
    // Monday, and the conversion still succeeds.
    SYSTEMTIME st = {1601, 1, 0, 1, 0, 0, 0, 0};
    // Starting from 1 shows that the expected 0 was really written.
    uint64_t ft = 1;
    EXPECT_TRUE(systemTimeToFileTime(st, &ft));
    EXPECT_EQ(ft, 0u);
}

TEST(DateTest, CalendarsBuildDatesFromFields) {
    EXPECT_EQ(Calendar(2005, 1, 15, 10, 30, 0, 0).getDate()->getTime(), 1105785000000LL);
    // The year 1899 gives time 0 instead of an exception, whereas 1900 is converted properly to a
    // negative time.
    EXPECT_EQ(Calendar(1899, 1, 1, 0, 0, 0, 0).getDate()->getTime(), 0);
    EXPECT_EQ(Calendar(2000, 2, 29, 0, 0, 0, 0).getDate()->getTime(), 951782400000LL);
    EXPECT_EQ(Calendar(1900, 1, 1, 0, 0, 0, 0).getDate()->getTime(), -2208988800000LL);
    // Each row has exactly one field out of range, so no other field can cause the exception. The
    // first is a leap day in a common year.
    const int invalid[][6] = {{2001, 2, 29, 0, 0, 0}, {2005, 13, 1, 0, 0, 0}, {2005, 0, 1, 0, 0, 0},
                              {2005, 1, 32, 0, 0, 0}, {2005, 1, 1, 24, 0, 0}, {2005, 1, 1, 0, 60, 0}};
    for (const auto& f : invalid)
        EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { Calendar(f[0], f[1], f[2], f[3], f[4], f[5], 0); }))
            << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4];
}

TEST(DateTest, CalendarReadsLocalFields) {
    Calendar sunday(2005, 1, 16, 23, 59, 58, 0);
    EXPECT_EQ(sunday.getYear(), 2005);
    EXPECT_EQ(sunday.getMonth(), 1);
    EXPECT_EQ(sunday.getDay(), 16);
    EXPECT_EQ(sunday.getHour(), 23);
    EXPECT_EQ(sunday.getMinute(), 59);
    EXPECT_EQ(sunday.getSecond(), 58);
    // Days of the week run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(sunday.getDayOfWeek(), 1);
    EXPECT_EQ(Calendar(2005, 1, 22, 0, 0, 0, 0).getDayOfWeek(), 7);

    // Copying a calendar shares its Date object. setDate then swaps the object in the copy alone,
    // so the original keeps its year.
    Calendar copy = sunday;
    EXPECT_EQ(copy.getDate().get(), sunday.getDate().get());
    SmartObject<Date> other = makeObject<Date>(static_cast<int64_t>(0));
    copy.setDate(other);
    EXPECT_EQ(copy.getYear(), 1970);
    EXPECT_EQ(sunday.getYear(), 2005);
    // One reference belongs to the local variable, the other to the copy.
    EXPECT_EQ(other->getRefCount(), 2);

    // A calendar without a date can be built, and getDate returns null for it, but reading a field
    // throws.
    Calendar empty;
    EXPECT_TRUE(throwsA<NullPointerException>([&] { empty.getYear(); }));
    EXPECT_FALSE(Calendar(static_cast<Date*>(nullptr)).getDate());
}

// MS-DOS stamps: 2005-03-07 14:05:08 is date 0x3267, time 0x70A4.
TEST(DateTest, CalendarFromDosDateAndTime) {
    // The date word packs years since 1980, month and day in 7, 4 and 5 bits, so 25 means 2005.
    // The time word packs hour, minute and half seconds in 5, 6 and 5 bits, so 4 means 8 seconds.
    CalendarOf stamp(static_cast<uint16_t>((25 << 9) | (3 << 5) | 7), static_cast<uint16_t>((14 << 11) | (5 << 5) | 4));
    EXPECT_EQ(stamp.getDate()->getTime(), 1110204308000LL);
    EXPECT_EQ(stamp.getHour(), 14);
    EXPECT_EQ(stamp.getSecond(), 8);
}

}  // namespace

}  // namespace DateTestLocal
