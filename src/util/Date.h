// Points and spans of time. A Date holds milliseconds since 1970-01-01
// 00:00:00 UTC; it converts to and from C runtime seconds, Windows file
// times (100 ns steps since 1601) and calendar fields, and reads local time
// through localtime_r. Archives keep a Date as 32-bit seconds.
#pragma once

#include <ctime>

#include "reflect/DataObject.h"

class TimeSpan;

class LARKOBJ_API Date : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Date)
public:
    // The current time.
    Date();
    explicit Date(int64_t millis) : m_date(millis) {}
    // Seconds, as the C runtime counts them in 32 bits.
    explicit Date(int32_t seconds) : m_date(toJavaTime(seconds)) {}
    Date(const Date& other) : DataObject(), m_date(other.m_date) {}
    Date& operator=(const Date& other) {
        m_date = other.m_date;
        return *this;
    }

    static int64_t toJavaTime(int32_t seconds) { return static_cast<int64_t>(seconds) * 1000; }
    static int32_t fromJavaTime(int64_t millis) { return static_cast<int32_t>(millis / 1000); }

    int64_t getTime() const { return m_date; }
    void setTime(int64_t millis) { m_date = millis; }
    int32_t getTimeT() const { return fromJavaTime(m_date); }
    void setTimeT(int32_t seconds) { m_date = toJavaTime(seconds); }

    // A null date throws IllegalArgumentException.
    bool after(const Date* other) const;
    bool before(const Date* other) const;
    using DataObject::equals;
    bool equals(const Date* other) const { return other && other->m_date == m_date; }
    int32_t hashCode() const override;
    // The local time as "Thu Jan 01 1970, 00:00:00"; a date outside the
    // file-time range throws a Throwable "cannot convert time".
    String toString() const override;
    // Whole seconds, the span added in 32 bits.
    Date operator+(const TimeSpan& span) const;
    Date operator-(const TimeSpan& span) const;
    Date& operator+=(const TimeSpan& span);
    Date& operator-=(const TimeSpan& span);
    TimeSpan operator-(const Date& other) const;
    // Stored as 32-bit seconds.
    void serialize(Archive& ar) override;

    int64_t m_date;
};

class LARKOBJ_API TimeSpan {
public:
    // Zero seconds.
    TimeSpan() : m_span(0) {}
    explicit TimeSpan(int32_t seconds) : m_span(seconds) {}
    TimeSpan(int days, int hours, int minutes, int seconds);

    int32_t GetTotalSeconds() const { return m_span; }
    int32_t GetTotalMinutes() const { return m_span / 60; }
    int32_t GetTotalHours() const { return m_span / 3600; }
    int32_t GetDays() const { return m_span / 86400; }
    int32_t GetHours() const { return m_span / 3600 - (m_span / 86400) * 24; }
    int32_t GetMinutes() const { return m_span / 60 - (m_span / 3600) * 60; }
    int32_t GetSeconds() const { return m_span - (m_span / 60) * 60; }

    TimeSpan operator+(const TimeSpan& other) const { return TimeSpan(wrap(m_span, other.m_span, 1)); }
    TimeSpan operator-(const TimeSpan& other) const { return TimeSpan(wrap(m_span, other.m_span, -1)); }
    TimeSpan& operator+=(const TimeSpan& other) { return *this = *this + other; }
    TimeSpan& operator-=(const TimeSpan& other) { return *this = *this - other; }
    bool operator==(const TimeSpan& other) const { return m_span == other.m_span; }
    bool operator!=(const TimeSpan& other) const { return m_span != other.m_span; }
    bool operator<(const TimeSpan& other) const { return m_span < other.m_span; }
    bool operator>(const TimeSpan& other) const { return m_span > other.m_span; }
    bool operator<=(const TimeSpan& other) const { return m_span <= other.m_span; }
    bool operator>=(const TimeSpan& other) const { return m_span >= other.m_span; }

    // "%D", "%H", "%M" and "%S" give days, hours, minutes and seconds; a "%"
    // before any other character gives that character.
    String Format(const char* format) const;
    // The same with a string resource of the library.
    String Format(uint32_t resourceId) const;

    // 32-bit arithmetic that wraps around.
    static int32_t wrap(int32_t a, int32_t b, int sign) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(sign) * static_cast<uint32_t>(b));
    }

    int32_t m_span;
};

// The Windows calendar fields.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// File times count 100 ns steps since 1601-01-01 UTC.
LARKOBJ_API uint64_t dateToFileTime(const Date* date);
LARKOBJ_API SmartObject<Date> fileTimeToDate(uint64_t fileTime);
// Fields taken as UTC; a year before 1900 gives Date (0). False (and no
// date) when the fields name no valid time.
LARKOBJ_API bool systemTimeToFileTime(const SYSTEMTIME& st, uint64_t* fileTime);
LARKOBJ_API SmartObject<Date> systemTimeToDate(const SYSTEMTIME& st);
// The local calendar fields of a date; false when it has none (outside the
// file-time range).
LARKOBJ_API bool dateToLocalTm(const Date* date, struct tm* result);

// A handle on a Date: built from calendar fields or an MS-DOS date and
// time, it reads local calendar fields back. Copies share the Date.
class LARKOBJ_API Calendar {
public:
    Calendar() {}
    explicit Calendar(Date* date) : m_date(date) {}
    // The fields taken as UTC; the seventh argument is not used. Fields that
    // name no valid time throw IllegalArgumentException.
    Calendar(int year, int month, int day, int hour, int minute, int second, int unused);
    Calendar(const Calendar& other) = default;
    Calendar& operator=(const Calendar& other) = default;
    ~Calendar() = default;

    SmartObject<Date> getDate() const { return m_date; }
    void setDate(Date* date) { m_date = date; }

    // Local calendar fields; a calendar without a date throws
    // NullPointerException.
    int getYear() const;
    int getMonth() const;      // 1 to 12
    int getDay() const;        // 1 to 31
    int getHour() const;
    int getMinute() const;
    int getSecond() const;
    int getDayOfWeek() const;  // 1 (Sunday) to 7

protected:
    // An MS-DOS date and time in local time.
    Calendar(uint16_t dosDate, uint16_t dosTime, int daylight);
    Calendar& operator=(int32_t seconds);

private:
    struct tm localFields() const;

    SmartObject<Date> m_date;
};

// Short local texts of dates.
class LARKOBJ_API DateFormat {
public:
    // "03/07/05 02:05 PM".
    static String format(const Date* date);

private:
    // strftime in the C locale; empty when the date has no local time or
    // the text does not fit 128 bytes.
    static String Format(const Date* date, const String& format);
};

// The archive forms: a span as an unsigned 32-bit value, a calendar as a
// reference to its Date.
LARKOBJ_API Archive& operator<<(Archive& ar, const TimeSpan& span);
LARKOBJ_API Archive& operator>>(Archive& ar, TimeSpan& span);
LARKOBJ_API Archive& operator<<(Archive& ar, const Calendar& calendar);
LARKOBJ_API Archive& operator>>(Archive& ar, Calendar& calendar);
