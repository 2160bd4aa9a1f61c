// Revision dates: stamps written and read back in UTC and in a zone with
// daylight saving, the general parser's forms, and its results against
// GNU date on the same texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "revisions/engine/RcsDate.h"
#include "revisions/engine/RcsExceptions.h"
#include "util/Date.h"

namespace RcsDateTestLocal {

namespace {

// Runs the test body with the process's zone set to `zone`.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (m_hadOld) ::setenv("TZ", m_old.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

std::string stamp(int64_t time) {
    char buffer[32];
    formatStamp(time, buffer);
    return buffer;
}

std::string failure(const char* text) {
    try {
        parseTimeText(text);
        return "accepted";
    } catch (ERcsMisc* e) {
        std::string message(e->getMessage().c_str());
        Throwable::Delete(e);
        return message;
    }
}

constexpr int64_t k20050103 = 1104747630;  // 2005-01-03 10:20:30 UTC

TEST(RcsDateTest, StampsRoundTripWhateverTheZone) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        ZoneScope scope(zone);
        EXPECT_EQ(stamp(k20050103), "2005.01.03.10.20.30") << zone;
        EXPECT_EQ(timeOfStamp("2005.01.03.10.20.30"), k20050103) << zone;
        // Summer time in the zone: the stamp stays UTC.
        EXPECT_EQ(stamp(1120386030), "2005.07.03.10.20.30") << zone;
        EXPECT_EQ(timeOfStamp("2005.07.03.10.20.30"), 1120386030) << zone;
        SmartObject<Date> date = dateOfStamp(String("2005.01.03.10.20.30"));
        EXPECT_EQ(date->getTime(), k20050103 * 1000);
        EXPECT_STREQ(stampOfDate(date.get()).c_str(), "2005.01.03.10.20.30");
    }
}

TEST(RcsDateTest, TwoDigitYearsBefore2000) {
    EXPECT_EQ(stamp(915000000), "98.12.30.06.40.00");
    EXPECT_STREQ(readableStamp("99.12.31.23.59.59").c_str(), "1999/12/31 23:59:59");
    EXPECT_EQ(timeOfStamp("99.12.31.23.59.59"), 946684799);
    EXPECT_EQ(timeOfStamp(stamp(915000000).c_str()), 915000000);
    // Beyond 2038: 64-bit seconds.
    EXPECT_EQ(stamp(4102444800), "2100.01.01.00.00.00");
    EXPECT_EQ(timeOfStamp("2100.01.01.00.00.00"), 4102444800);
}

// Stamps in the form archives hold are read and written without the
// general parser: every second of the range must come out as the general
// parser reads the readable form, as glibc's timegm counts it, and as
// gmtime and "%.2d" print it. Stamps of other forms keep the general way.
TEST(RcsDateTest, PlainStampsAgreeWithTheGeneralParserAndGlibc) {
    ZoneScope scope("America/New_York");
    std::vector<int64_t> times = {0, 86399, 951782400, 951868799, 946684799, 946684800, 1104747630, 4102444799,
                                  4102444800, 253402300799};
    for (int64_t time = 0; time < 4102444800; time += 700021) times.push_back(time);
    for (int64_t time : times) {
        const std::string text = stamp(time);
        const time_t when = static_cast<time_t>(time);
        struct tm fields {};
        ASSERT_TRUE(gmtime_r(&when, &fields));
        char printed[32];
        const int year = fields.tm_year >= 100 ? fields.tm_year + 1900 : fields.tm_year;
        std::snprintf(printed, sizeof printed, "%.2d.%.2d.%.2d.%.2d.%.2d.%.2d", year, fields.tm_mon + 1,
                      fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
        ASSERT_EQ(text, printed) << time;
        ASSERT_EQ(timeOfStamp(text.c_str()), time) << text;
        ASSERT_EQ(timeOfStamp(text.c_str()), parseTimeText(readableStamp(text.c_str()).c_str())) << text;
        ASSERT_EQ(timeOfStamp(text.c_str()), static_cast<int64_t>(timegm(&fields))) << text;
    }
    // Near misses of the form: each read as the general parser reads it.
    for (const char* text : {"2004.02.29.00.00.00", "2005.02.29.00.00.00", "2005.12.31.23.59.60", "2005.12.31.24.00.00",
                             "1969.12.31.23.59.59", "2005.1.3.10.20.30", "05.01.03.10.20.30", "69.12.31.23.59.59",
                             "2005.13.01.00.00.00", "2005.00.10.00.00.00", "2005.01.00.00.00.00", "2005-01-03.10.20.30",
                             "12005.01.03.10.20.30", "2005.01.03.10.20.3x"}) {
        std::string general, direct;
        for (bool plain : {true, false}) {
            std::string& outcome = plain ? direct : general;
            try {
                outcome = std::to_string(plain ? timeOfStamp(text) : parseTimeText(readableStamp(text).c_str()));
            } catch (ERcsMisc* e) {
                outcome = std::string("error ") + e->getMessage().c_str();
                Throwable::Delete(e);
            }
        }
        EXPECT_EQ(direct, general) << text;
    }
}

// A year whose seconds fit but whose milliseconds would not is refused.
TEST(RcsDateTest, AStampBeyondMillisecondsIsABadDate) {
    registerRcsExceptionClasses();
    std::string message;
    try {
        dateOfStamp(String("2033333326.12.15.17.02.10"));
    } catch (ERcsMisc* e) {
        message = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    EXPECT_EQ(message, "can't parse date/time: 2033333326.12.15.17.02.10");
}

TEST(RcsDateTest, DaysThatDoNotExist) {
    EXPECT_NO_THROW(timeOfStamp("2005.01.31.00.00.00"));
    EXPECT_EQ(failure("2005/04/31 00:00:00"), "bad date/time: 2005/04/31 00:00:00");
    try {
        timeOfStamp("2005.04.31.00.00.00");
        FAIL();
    } catch (ERcsMisc* e) {
        EXPECT_STREQ(e->getMessage().c_str(), "bad date/time: 2005/04/31 00:00:00");
        Throwable::Delete(e);
    }
    EXPECT_EQ(failure("2005/02/29 00:00:00"), "bad date/time: 2005/02/29 00:00:00");
    EXPECT_EQ(failure("2004/02/29 00:00:00"), "accepted");
    EXPECT_EQ(failure("Monday 3 Jan 2005"), "accepted");
    EXPECT_EQ(failure("Tuesday 3 Jan 2005"), "bad date/time: Tuesday 3 Jan 2005");
    try {
        timeOfStamp("20050103");
        FAIL();
    } catch (ERcsMisc* e) {
        EXPECT_EQ(e->getErrorCode(), 6);
        Throwable::Delete(e);
    }
}

TEST(RcsDateTest, GeneralForms) {
    const struct { const char* text; int64_t time; } cases[] = {
        {"3 Jan 2005", 1104710400},
        {"1/3/2005", 1104710400},
        {"2005-01-03", 1104710400},
        {"Jan 3, 2005 10:20:30", k20050103},
        {"3 JAN 2005 10:20:30 UTC", k20050103},
        {"3 Jan 2005 10:20 pm", 1104790800},
        {"3 Jan 2005 11:20:30 CET", k20050103},
        {"3 Jan 2005 11:20:30 +0100", k20050103},
        {"3 Jan 2005 05:20:30 est", k20050103},
        {"3 Jul 2005 06:20:30 edt", 1120386030},
        {"1020 GMT 3 Jan 2005", 1104747600},
        {"2005 Jan 3", 1104710400},
        {"noon 3 Jan 2005", 1104753600},
        {"3.1.2005", 1104710400},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(parseTimeText(c.text), c.time) << c.text;
        } catch (ERcsMisc* e) {
            ADD_FAILURE() << c.text << ": " << e->getMessage().c_str();
            Throwable::Delete(e);
        }
    }
    PartialTime fields;
    int zone = 0;
    ASSERT_TRUE(parseDateText("10:20 pm", fields, zone));
    EXPECT_EQ(fields.hour, 22);
    EXPECT_EQ(fields.minute, 20);
    EXPECT_EQ(zone, RcsDate::kNoZone);
    ASSERT_TRUE(parseDateText("2005 Mar", fields, zone));
    EXPECT_EQ(fields.year, 105);
    ASSERT_TRUE(parseDateText("1020 pst", fields, zone));
    EXPECT_EQ(fields.hour, 10);
    EXPECT_EQ(zone, 480);
}

TEST(RcsDateTest, RefusedTexts) {
    // A four-digit number before a time-like word is a time of day.
    EXPECT_EQ(failure("3 Jan 2005 noon"), "can't parse date/time: 3 Jan 2005 noon");
    for (const char* text : {"ma 3 2005", "3 Jan 2005 bogus", "3 Jan 3 Feb 2005", "99999999999", "1:2:3:4"})
        EXPECT_EQ(failure(text), std::string("can't parse date/time: ") + text) << text;
    EXPECT_EQ(failure("2005/13/03"), "bad date/time: 2005/13/03");
    EXPECT_EQ(failure("3 Jan 2005 25:00"), "bad date/time: 3 Jan 2005 25:00");
}

// GNU date reads the same texts to the same seconds.
TEST(RcsDateTest, AgreesWithGnuDate) {
    for (const char* text : {"2005-01-03 10:20:30 UTC", "2001-09-09 01:46:40 UTC", "1999-12-31 23:59:59 UTC",
                             "2024-02-29 12:00:00 UTC", "2038-01-19 03:14:08 UTC", "2005-07-03 06:20:30 EDT"}) {
        int status = -1;
        const std::string seconds = runProgramOutput({"date", "-u", "-d", text, "+%s"}, &status);
        ASSERT_EQ(status, 0) << text;
        EXPECT_EQ(parseTimeText(text), std::stoll(seconds)) << text;
    }
}

TEST(RcsDateTest, LocalTimeInADaylightZone) {
    ZoneScope scope("Europe/Berlin");
    EXPECT_EQ(parseTimeText("2005/01/03 11:20:30 lt"), k20050103);
    EXPECT_EQ(parseTimeText("2005/07/03 12:20:30 lt"), 1120386030);
    // 02:30 on the morning the clocks go forward does not exist there.
    EXPECT_EQ(failure("2005/03/27 02:30:00 lt"), "bad date/time: 2005/03/27 02:30:00 lt");
}

}  // namespace

}  // namespace RcsDateTestLocal
