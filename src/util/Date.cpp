/*
 * Converts millisecond dates to and from file times and calendar fields, prints them, and gives
 * dates, spans and calendars their arithmetic and archive forms. SYSTEMTIME fields pass through
 * systemTimeToFileTime, which checks them and counts days with daysFromCivil, and then through
 * fileTimeToDate. Text goes the other way: dateToLocalTm applies the range checks and formatTm
 * prints the result. SYSTEMTIME fields are read as UTC, while the fields that come back out are
 * local. Sums, differences and archives work on whole 32-bit seconds, so a Date that passes
 * through them loses its milliseconds.
 */
#include "util/Date.h"

#include <locale.h>

#include "archive/Archive.h"
#include "core/Module.h"
#include "io/OsLayer.h"
#include "lang/StringBuffer.h"
#include "lang/System.h"
#include <cstring>
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"

namespace {

// The first and last milliseconds that file times can hold: 1601-01-01 and
// the largest positive 64-bit count of 100 ns steps.
constexpr int64_t kFirstFileTimeMillis = -kFileTimeOf1970 / 10000;
constexpr int64_t kLastFileTimeMillis = (INT64_MAX - kFileTimeOf1970) / 10000;
// The last year that the Windows calendar conversions accept.
constexpr int kLastSystemYear = 30827;

// Texts of times in the C locale, whatever the process locale is.
locale_t cLocale() {
    // Made once, on the first call, and kept for the life of the process, so callers must not free
    // it.
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

String formatTm(const struct tm& fields, const char* format, size_t capacity) {
    char text[256];
    // strftime_l returns 0 when the text and its terminator do not fit, and the length of 0 then
    // keeps the undefined buffer content out of the String.
    size_t n = strftime_l(text, capacity < sizeof text ? capacity : sizeof text, format, &fields, cLocale());
    return String(text, static_cast<int>(n));
}

// Rounds toward negative infinity where C++ division rounds toward zero: floorDiv(-1, 1000) is -1,
// not 0. Times before 1970 need this to land in the second that contains them.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
    // The year is made to start in March, so January and February belong to the year before and a
    // leap day comes last, where it shifts no other month.
    year -= month <= 2;
    int64_t era = floorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    // March counts as month 0, and the formula gives the days before each month. For 1970-01-01
    // the year is 1969, the era 4, the year of the era 369 and the day of the year 306; 4 * 146097
    // + 135080 - 719468 is 0.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The month must already be known to be 1 to 12, as it indexes the table. February has 28 days in
// 1900 and 29 in 2000.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions

uint64_t dateToFileTime(const Date* date) {
    // Unsigned arithmetic, so a date outside the file-time range wraps around instead of
    // overflowing a signed type. The date must not be null.
    return static_cast<uint64_t>(date->m_date) * 10000 + static_cast<uint64_t>(kFileTimeOf1970);
}

SmartObject<Date> fileTimeToDate(uint64_t fileTime) {
    // The unsigned difference read as signed makes file times before 1970 negative. The division
    // then drops the part below a millisecond toward zero: -15000 steps become -1 ms.
    int64_t steps = static_cast<int64_t>(fileTime - static_cast<uint64_t>(kFileTimeOf1970));
    return makeObject<Date>(steps / 10000);
}

bool systemTimeToFileTime(const SYSTEMTIME& st, uint64_t* fileTime) {
    // The month is checked before the day because daysInMonth indexes with it. The day of the week
    // is not looked at, and *fileTime is written only when all the checks pass.
    if (st.wYear < 1601 || st.wYear > kLastSystemYear || st.wMonth < 1 || st.wMonth > 12) return false;
    if (st.wDay < 1 || st.wDay > daysInMonth(st.wYear, st.wMonth)) return false;
    if (st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999) return false;
    // daysFromCivil returns 64 bits, which carries the whole sum in 64 bits; in 32 bits the
    // seconds would overflow for years after 2038.
    int64_t seconds = daysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400 + st.wHour * 3600 + st.wMinute * 60 +
                      st.wSecond;
    int64_t millis = seconds * 1000 + st.wMilliseconds;
    *fileTime = static_cast<uint64_t>(millis * 10000 + kFileTimeOf1970);
    return true;
}

SmartObject<Date> systemTimeToDate(const SYSTEMTIME& st) {
    // Tested before the fields are checked, so a year below 1900 gives the epoch even when its
    // month or day is impossible. From 1900 on, bad fields give a null date instead.
    if (st.wYear < 1900) return makeObject<Date>(static_cast<int64_t>(0));
    uint64_t fileTime;
    if (!systemTimeToFileTime(st, &fileTime)) return SmartObject<Date>();
    return fileTimeToDate(fileTime);
}

bool dateToLocalTm(const Date* date, struct tm* result) {
    if (!date || date->m_date < kFirstFileTimeMillis || date->m_date > kLastFileTimeMillis) return false;
    // Floored, so that -1 ms reads as 23:59:59 on the day before the epoch in UTC, not as
    // midnight.
    time_t seconds = static_cast<time_t>(floorDiv(date->m_date, 1000));
    struct tm local;
    if (!localtime_r(&seconds, &local)) return false;
    int year = local.tm_year + 1900;
    // The local offset can carry a time near either end of the range into a year outside it: the
    // first moment of 1601 UTC is still 1600 in zones west of Greenwich.
    if (year < 1601 || year > kLastSystemYear) return false;
    // Only the seven fields below are filled. The day of the year and the daylight flag stay 0, so
    // a format with "%j" would print 001 for any date.
    std::memset(result, 0, sizeof *result);
    result->tm_sec = local.tm_sec;
    result->tm_min = local.tm_min;
    result->tm_hour = local.tm_hour;
    result->tm_mday = local.tm_mday;
    result->tm_mon = local.tm_mon;
    result->tm_year = local.tm_year;
    result->tm_wday = local.tm_wday;
    return true;
}

// ---------------------------------------------------------------------------
// Date

LARK_IMPLEMENT_DATA_OBJECT(Date, DataObject)

Date::Date() : m_date(System::currentTimeMillis()) {}

void Date::getFields(ObjectFields* table) { FieldTable<Date>(table).addLong("m_date", &Date::m_date); }

bool Date::after(const Date* other) const {
    if (!other) throw new IllegalArgumentException();
    return m_date > other->m_date;
}

bool Date::before(const Date* other) const {
    if (!other) throw new IllegalArgumentException();
    return m_date < other->m_date;
}

int32_t Date::hashCode() const {
    uint64_t bits = static_cast<uint64_t>(m_date);
    // Both halves are folded together, so equal dates hash alike and the high bits count too. For
    // -1 the halves cancel out to 0.
    return static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits));
}

String Date::toString() const {
    struct tm fields;
    // A date without local fields throws here, where DateFormat::Format returns an empty text.
    if (!dateToLocalTm(this, &fields)) throw new Throwable(String("cannot convert time"));
    return formatTm(fields, "%a %b %d %Y, %H:%M:%S", 256);
}

// wrap returns an int32_t, which selects the Date constructor that takes seconds. The milliseconds
// are dropped even for a zero span: 1500 ms plus one second gives 2000 ms.
Date Date::operator+(const TimeSpan& span) const { return Date(TimeSpan::wrap(getTimeT(), span.m_span, 1)); }
Date Date::operator-(const TimeSpan& span) const { return Date(TimeSpan::wrap(getTimeT(), span.m_span, -1)); }
Date& Date::operator+=(const TimeSpan& span) { return *this = *this + span; }
Date& Date::operator-=(const TimeSpan& span) { return *this = *this - span; }
// Each side is cut to whole seconds before the subtraction, so 2000 ms minus 1999 ms is a span of
// one second.
TimeSpan Date::operator-(const Date& other) const { return TimeSpan(TimeSpan::wrap(getTimeT(), other.getTimeT(), -1)); }

// ---------------------------------------------------------------------------
// TimeSpan

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds)
    : m_span(static_cast<int32_t>(((static_cast<int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds)) {}

// The letters are case-sensitive, and each gives the remainder below the next larger unit, not a
// total. A span of 93784 seconds has 1 day, 2 hours, 3 minutes and 4 seconds. In a negative span
// each part carries the sign: -90 seconds are -1 minute and -30 seconds. A null format counts as
// empty.
String TimeSpan::Format(const char* format) const {
    StringBuffer text(128);
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            text.append(*p);
            continue;
        }
        if (!*++p) break;  // a "%" at the very end is dropped
        switch (*p) {
            case 'D': text.append(static_cast<int>(GetDays())); break;
            case 'H': text.append(static_cast<int>(GetHours())); break;
            case 'M': text.append(static_cast<int>(GetMinutes())); break;
            case 'S': text.append(static_cast<int>(GetSeconds())); break;
            default: text.append(*p); break;
        }
    }
    return text.toString();
}

String TimeSpan::Format(uint32_t resourceId) const {
    // The loaded String is a temporary that lives until the end of the full expression, so its
    // characters stay valid throughout the inner Format.
    return Format(libraryModule().loadString(static_cast<int>(resourceId)).c_str());
}

// ---------------------------------------------------------------------------
// Calendar

Calendar::Calendar(int year, int month, int day, int hour, int minute, int second, int) {
    SYSTEMTIME st = {static_cast<uint16_t>(year),   static_cast<uint16_t>(month),
                     0,                             static_cast<uint16_t>(day),
                     static_cast<uint16_t>(hour),   static_cast<uint16_t>(minute),
                     static_cast<uint16_t>(second), 0};
    m_date = systemTimeToDate(st);
    // systemTimeToDate gives a null date for fields that it refuses.
    if (!m_date) throw new IllegalArgumentException();
}

// The fields are local time; the daylight flag says whether summer time
// applies.
Calendar::Calendar(uint16_t dosDate, uint16_t dosTime, int daylight) {
    struct tm fields;
    std::memset(&fields, 0, sizeof fields);
    // The time word holds seconds in steps of two in its low 5 bits, then 6 bits of minutes and 5
    // of hours; the date word holds 5 bits of day, 4 of month and 7 of years since 1980. Date
    // 0x3267 with time 0x70A5 is 2005-03-07 14:05:10.
    fields.tm_sec = (dosTime & 31) * 2;
    fields.tm_min = (dosTime >> 5) & 63;
    fields.tm_hour = dosTime >> 11;
    fields.tm_mday = dosDate & 31;
    fields.tm_mon = ((dosDate >> 5) & 15) - 1;
    fields.tm_year = (dosDate >> 9) + 80;
    fields.tm_isdst = daylight;
    // mktime reads the fields as local time; a negative daylight flag leaves it to decide whether
    // summer time applies.
    time_t seconds = mktime(&fields);
    m_date = makeObject<Date>(static_cast<int64_t>(seconds) * 1000);
}

Calendar& Calendar::operator=(int32_t seconds) {
    // A new Date replaces the handle's old one, so other calendars that share the old Date keep
    // their time.
    m_date = makeObject<Date>(seconds);
    return *this;
}

// Runs anew for each getter, so a caller that reads several fields converts the same date several
// times.
struct tm Calendar::localFields() const {
    if (!m_date) throw new NullPointerException();
    time_t seconds = m_date->getTimeT();
    struct tm fields;
    std::memset(&fields, 0, sizeof fields);
    localtime_r(&seconds, &fields);
    return fields;
}

// struct tm counts years from 1900, and months and weekdays from 0, hence the offsets in the
// getters below.
int Calendar::getYear() const { return localFields().tm_year + 1900; }
int Calendar::getMonth() const { return localFields().tm_mon + 1; }
int Calendar::getDay() const { return localFields().tm_mday; }
int Calendar::getHour() const { return localFields().tm_hour; }
int Calendar::getMinute() const { return localFields().tm_min; }
int Calendar::getSecond() const { return localFields().tm_sec; }
int Calendar::getDayOfWeek() const { return localFields().tm_wday + 1; }

// ---------------------------------------------------------------------------
// DateFormat

String DateFormat::format(const Date* date) { return Format(date, String("%m/%d/%y %I:%M %p")); }

String DateFormat::Format(const Date* date, const String& format) {
    struct tm fields;
    // Also covers a null date, which dateToLocalTm refuses.
    if (!dateToLocalTm(date, &fields)) return String();
    return formatTm(fields, format.c_str(), 128);
}

// ---------------------------------------------------------------------------
// Archive forms

void Date::serialize(Archive& ar) {
    // The signed cast on loading restores times before 1970: -1 is stored as 0xFFFFFFFF and read
    // back as -1. A date of 1500 ms comes back as 1000 ms.
    if (ar.IsStoring())
        ar.writeDword(static_cast<uint32_t>(getTimeT()));
    else
        setTimeT(static_cast<int32_t>(ar.readDword()));
}

Archive& operator<<(Archive& ar, const TimeSpan& span) {
    ar.writeDword(static_cast<uint32_t>(span.m_span));
    return ar;
}

Archive& operator>>(Archive& ar, TimeSpan& span) {
    // The bits are taken back as signed, so negative spans survive the round trip.
    span.m_span = static_cast<int32_t>(ar.readDword());
    return ar;
}

Archive& operator<<(Archive& ar, const Calendar& calendar) {
    ar.writeObject(calendar.getDate());
    return ar;
}

// The calendar keeps the reference that the archive hands over.
Archive& operator>>(Archive& ar, Calendar& calendar) {
    SmartObject<Date> date = SmartObject<Date>::adopt(static_cast<Date*>(ar.readObject(&Date::s_class)));
    calendar.setDate(date);
    return ar;
}
