// Revision dates. An archive keeps each revision's date as a UTC stamp of
// six period-separated numbers, year.month.day.hour.minute.second, the year
// in four digits from 2000 on and as year - 1900 (two digits) before. A
// stamp is read back through its readable form "year/month/day h:m:s" by a
// general date parser that also knows month, weekday and zone names and
// several numeric orders. Times are 64-bit seconds since 1970 UTC.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "lang/String.h"

class Date;

// What the parser fills; -1 means not given.
struct PartialTime {
    int second = -1, minute = -1, hour = -1, day = -1, month = -1, year = -1, weekday = -1, yearDay = -1;
};

// Calendar fields as gmtime_r and localtime_r give them.
struct CalendarFields {
    int second = 0, minute = 0, hour = 0, day = 1, month = 0, year = 70, weekday = -1, yearDay = -1, daylight = 0;
};

namespace RcsDate {
// The zone value that means local time, and the one of a text that names no zone.
constexpr int kLocalZone = 2880;
constexpr int kNoZone = 2881;
}  // namespace RcsDate

// Writes the stamp of a time (at least 32 bytes of buffer).
void formatStamp(int64_t time, char* buffer);
// The stamp of a date's second (the one it falls in) into the buffer.
void formatDateStamp(const Date* date, char* buffer);
String stampOfDate(const Date* date);
String readableStamp(const char* stamp);
int64_t timeOfStamp(const char* stamp);
SmartObject<Date> dateOfStamp(const String& stamp);
// The time of any accepted text; raises ERcsMisc 6 (not parsed) or 7 (no
// such time).
int64_t parseTimeText(const char* text);
// Fills the fields and the zone (minutes west of UTC, kLocalZone or
// kNoZone); false when the text is not accepted.
bool parseDateText(const char* text, PartialTime& fields, int& zone);
// The time, or -1.
int64_t makeTime(const PartialTime& fields, int zone);
// The time whose calendar fields are the given ones, or -1.
int64_t timeOfFields(CalendarFields& fields, bool local);
