/*
 * Turns date text and archive stamps into seconds since 1970, and writes such times back as UTC
 * stamps. Text passes through cutTokens, then DateParser, which decides what each token means,
 * then makeTime, which fills gaps, applies the zone and has timeOfFields find the time. Stamps in
 * the plain form are computed directly by timeOfPlainStamp; others are rewritten by readableStamp
 * and take the text path. While parsing, -1 marks a field not yet given, and as a resulting time
 * it means failure. Errors reach callers as ERcsMisc pointers, so handlers must catch a pointer.
 */
#include "revisions/engine/RcsDate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "revisions/engine/RcsExceptions.h"
#include "util/Date.h"

namespace RcsDateLocal {
namespace {

// ---------------------------------------------------------------------------
// Names

enum class NameKind { month, weekday, zone, daylightZone, localTime, daylight, meridian };

// The kind decides how value is read: months and weekdays count from 0 (Sunday is 0), zones hold
// minutes west of UTC (est is 300, jst is -540), and daylight entries hold the minutes that parse
// takes off the zone.
struct Name {
    const char* text;
    NameKind kind;
    int value;
};

// Meridian values: 0 am, 1 pm, 2 noon, 3 midnight.
const Name s_names[] = {
    {"january", NameKind::month, 0},   {"february", NameKind::month, 1}, {"march", NameKind::month, 2},
    {"april", NameKind::month, 3},     {"may", NameKind::month, 4},      {"june", NameKind::month, 5},
    {"july", NameKind::month, 6},      {"august", NameKind::month, 7},   {"september", NameKind::month, 8},
    {"october", NameKind::month, 9},   {"november", NameKind::month, 10}, {"december", NameKind::month, 11},
    {"sunday", NameKind::weekday, 0},  {"monday", NameKind::weekday, 1}, {"tuesday", NameKind::weekday, 2},
    {"wednesday", NameKind::weekday, 3}, {"thursday", NameKind::weekday, 4}, {"friday", NameKind::weekday, 5},
    {"saturday", NameKind::weekday, 6},
    {"gmt", NameKind::zone, 0},        {"utc", NameKind::zone, 0},       {"cut", NameKind::zone, 0},
    {"ut", NameKind::zone, 0},         {"wet", NameKind::zone, 0},       {"nzst", NameKind::zone, -720},
    {"jst", NameKind::zone, -540},     {"kst", NameKind::zone, -540},    {"ist", NameKind::zone, -330},
    {"eet", NameKind::zone, -120},     {"cet", NameKind::zone, -60},     {"met", NameKind::zone, -60},
    {"nst", NameKind::zone, 210},      {"ast", NameKind::zone, 240},     {"est", NameKind::zone, 300},
    {"cst", NameKind::zone, 360},      {"mst", NameKind::zone, 420},     {"pst", NameKind::zone, 480},
    {"akst", NameKind::zone, 540},     {"hast", NameKind::zone, 600},    {"hst", NameKind::zone, 600},
    {"nzdt", NameKind::daylightZone, -720}, {"kdt", NameKind::daylightZone, -540},
    {"bst", NameKind::daylightZone, 0},     {"ndt", NameKind::daylightZone, 210},
    {"adt", NameKind::daylightZone, 240},   {"edt", NameKind::daylightZone, 300},
    {"cdt", NameKind::daylightZone, 360},   {"mdt", NameKind::daylightZone, 420},
    {"pdt", NameKind::daylightZone, 480},   {"akdt", NameKind::daylightZone, 540},
    {"hadt", NameKind::daylightZone, 600},
    {"lt", NameKind::localTime, 0},    {"dst", NameKind::daylight, 60},  {"ddst", NameKind::daylight, 120},
    {"am", NameKind::meridian, 0},     {"pm", NameKind::meridian, 1},    {"noon", NameKind::meridian, 2},
    {"midnight", NameKind::meridian, 3},
};

// Words of these kinds, standing after a bare number, make the parser read that number as a time
// instead of a date.
bool isTimeLike(NameKind kind) { return kind != NameKind::month && kind != NameKind::weekday; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name a word equals, or the one name it begins; null otherwise.
const Name* lookUpName(const std::string& word) {
    // An exact match wins at once, even after a prefix match: "ut" first begins "utc" and then
    // equals its own entry. A shortened word must fit one entry, so "mar" gives march, while "ma"
    // also fits may and gives null.
    const Name* prefixOf = nullptr;
    int prefixCount = 0;
    for (const Name& name : s_names) {
        const size_t length = std::strlen(name.text);
        if (word.size() > length) continue;
        bool begins = true;
        for (size_t i = 0; i < word.size() && begins; ++i) begins = lower(word[i]) == name.text[i];
        if (!begins) continue;
        if (word.size() == length) return &name;
        prefixOf = &name;
        ++prefixCount;
    }
    return prefixCount == 1 ? prefixOf : nullptr;
}

// ---------------------------------------------------------------------------
// Tokens

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The test for a zero character is needed because strchr finds the terminator too, which would
// make the end of the text a separator.
bool isSeparator(char c) { return c && std::strchr("()+,-./:", c) != nullptr; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One word or number with the punctuation around it, which the parser needs to tell dates from
// times. The digit count is kept beside the value because leading zeros matter: "0930" has the
// value 930 but four digits, so it is not read like "930".
struct Token {
    bool number = false;
    std::string text;
    int64_t value = 0;
    int digits = 0;
    int sign = 0;          // +1 or -1 when "+" or "-" stood right before the digits
    char leading = 0;      // the last separator before the token
    char trailing = 0;     // the separator that ends it
    const Name* name = nullptr;

    // A zone offset: a sign and exactly four digits.
    bool isSignedNumber() const { return number && sign != 0 && digits == 4; }
    // Reading name needs the null test as well as the number test, since number tokens carry no
    // name.
    bool isTimeLikeWord() const { return !number && name && isTimeLike(name->kind); }
    bool isMonthName() const { return !number && name && name->kind == NameKind::month; }
};

// False when a word names nothing or a number does not fit 32 bits.
bool cutTokens(const char* text, std::vector<Token>& tokens) {
    // Holds the last separator since the previous token. Blanks do not clear it, so in "5/ 6" the
    // 6 still has "/" as its leading separator.
    char separator = 0;
    const char* p = text;
    while (*p) {
        if (isBlank(*p)) {
            ++p;
            continue;
        }
        if (isSeparator(*p)) {
            separator = *p++;
            continue;
        }
        Token token;
        token.leading = separator;
        const char* start = p;
        if (isDigit(*p)) {
            token.number = true;
            // The sign must touch the digits, unlike the leading separator. The check against the
            // start of the text keeps start[-1] from reading before it.
            if (start > text && (start[-1] == '+' || start[-1] == '-')) token.sign = start[-1] == '+' ? 1 : -1;
            while (isDigit(*p)) {
                token.value = token.value * 10 + (*p++ - '0');
                // Checked after each digit, so the 64-bit value cannot overflow however long the
                // run of digits is.
                if (token.value > INT32_MAX) return false;
                ++token.digits;
            }
        } else {
            while (*p && !isBlank(*p) && !isSeparator(*p) && !isDigit(*p)) ++p;
        }
        token.text.assign(start, static_cast<size_t>(p - start));
        if (!token.number && !(token.name = lookUpName(token.text))) return false;
        // The separator is looked at but not consumed. The next pass stores it as the leading
        // separator of the following token, so in "5/6" both numbers see the "/".
        token.trailing = isSeparator(*p) ? *p : 0;
        separator = 0;
        tokens.push_back(token);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The parser

class DateParser {
public:
    // Keeps a reference to the token list, which must outlive the parser; the pointers handed out
    // by peek point into that list too.
    explicit DateParser(const std::vector<Token>& tokens) : m_tokens(tokens) {}
    bool parse(PartialTime& fields, int& zone);

private:
    // Looks ahead without moving. A method that uses up the token it peeked at must advance
    // m_index itself, or parse would read that token a second time.
    const Token* peek(size_t ahead = 1) const {
        return m_index + ahead < m_tokens.size() ? &m_tokens[m_index + ahead] : nullptr;
    }
    // Fills a field once. A second value for the same field makes the parse fail, so a text with
    // two months or two hours is rejected.
    static bool set(int& field, int64_t value) {
        if (field != -1) return false;
        field = static_cast<int>(value);
        return true;
    }
    bool word(const Token& token);
    bool zoneOffset(const Token& token);
    bool number(const Token& token);
    bool fourDigits(const Token& token);
    bool hourAndMore(const Token& token);
    bool smallNumber(const Token& token);
    bool placeBySeparator(const Token& token, char separator, bool& placed);
    bool applyMeridian();
    // Month 0 must be refused here, since it would be stored as -1 and look like a month not
    // given. Months above 12 pass and are turned down later by makeTime.
    bool setMonth(int64_t value) { return value >= 1 && set(m_fields.month, value - 1); }
    bool nextIsTimeish() const {
        const Token* next = peek();
        return next && (next->isSignedNumber() || next->isTimeLikeWord());
    }

    const std::vector<Token>& m_tokens;
    size_t m_index = 0;
    PartialTime m_fields;
    int m_zone = -1;
    bool m_zoneNamed = false;
    // True just for the token that follows a zone name, which lets "gmt+0200" adjust the named
    // zone.
    bool m_afterZoneName = false;
    int m_daylight = -1;
    int m_meridian = -1;
};

bool DateParser::parse(PartialTime& fields, int& zone) {
    for (m_index = 0; m_index < m_tokens.size(); ++m_index) {
        const Token& token = m_tokens[m_index];
        // The flag is cleared before every token and restored for a signed number alone, so
        // anything standing between the zone name and the offset breaks the link.
        const bool afterZone = m_afterZoneName;
        m_afterZoneName = false;
        bool ok;
        if (!token.number)
            ok = word(token);
        else if (token.isSignedNumber()) {
            m_afterZoneName = afterZone;
            ok = zoneOffset(token);
            m_afterZoneName = false;
        } else
            ok = number(token);
        if (!ok) return false;
    }
    // Runs after all tokens because "pm" may come before or after the hour it changes. The results
    // are copied out below on success alone.
    if (!applyMeridian()) return false;
    fields = m_fields;
    // Daylight time lies east of the standard zone, so its minutes come off the westward offset:
    // "edt" is 300 - 60 = 240. Without a zone, a lone "dst" has no effect.
    zone = !m_zoneNamed ? RcsDate::kNoZone : m_zone - (m_daylight > 0 ? m_daylight : 0);
    return true;
}

bool DateParser::word(const Token& token) {
    const Name& name = *token.name;
    switch (name.kind) {
        case NameKind::month: return set(m_fields.month, name.value);
        case NameKind::weekday: return set(m_fields.weekday, name.value);
        case NameKind::zone:
        case NameKind::daylightZone:
            if (m_zoneNamed) return false;
            m_zoneNamed = true;
            m_zone = name.value;
            m_afterZoneName = true;
            // A daylight zone also fills m_daylight, so a further "dst" after "edt" is refused as
            // a duplicate instead of taking off another hour.
            return name.kind == NameKind::zone || set(m_daylight, 60);
        case NameKind::localTime:
            if (m_zoneNamed) return false;
            m_zoneNamed = true;
            m_zone = RcsDate::kLocalZone;
            return true;
        case NameKind::daylight: return set(m_daylight, name.value);
        case NameKind::meridian: return set(m_meridian, name.value);
    }
    return false;
}

// "+hhmm" is east of UTC, "-hhmm" west; after a zone name it adds to the
// zone, elsewhere it replaces any zone set before.
bool DateParser::zoneOffset(const Token& token) {
    const int hours = static_cast<int>(token.value / 100);
    const int minutes = static_cast<int>(token.value % 100);
    if (token.value > 2400 || minutes >= 60) return false;
    // The sign flips because zones are kept as minutes west: "+0530" becomes -(5 * 60 + 30) =
    // -330.
    const int west = -token.sign * (hours * 60 + minutes);
    if (m_afterZoneName) {
        m_zone += west;
    } else {
        m_zoneNamed = true;
        m_zone = west;
    }
    return true;
}

// The digit count picks the reading: three digits are a time ("930" is 9:30), five or more a year,
// and four can be either. Shorter numbers are an hour if a colon follows and otherwise go to
// smallNumber. Years are stored less 1900, and the lower bound of 1900 keeps them from going
// negative.
bool DateParser::number(const Token& token) {
    if (token.digits == 3) return set(m_fields.hour, token.value / 100) && set(m_fields.minute, token.value % 100);
    if (token.digits >= 5) return token.value >= 1900 && set(m_fields.year, token.value - 1900);
    if (token.digits == 4) return fourDigits(token);
    if (token.trailing == ':') return hourAndMore(token);
    return smallNumber(token);
}

bool DateParser::fourDigits(const Token& token) {
    auto asTime = [&] { return set(m_fields.hour, token.value / 100) && set(m_fields.minute, token.value % 100); };
    auto asYear = [&] { return token.value >= 1900 && set(m_fields.year, token.value - 1900); };
    // What is already known decides first: once the year is set, four digits must be a time, and
    // once the hour is set, a year. Just after that do the punctuation and the next token count,
    // so "0930 est" is a time and "2024/05/06" starts with a year.
    if (m_fields.year != -1) return asTime();
    if (m_fields.hour != -1) return asYear();
    if (token.trailing == ':') {
        const Token* seconds = peek();
        if (!seconds || !seconds->number || seconds->digits != 2) return false;
        // Steps past the seconds of "hhmm:ss". The pointer stays valid because it refers to the
        // token list and not to m_index.
        ++m_index;
        return asTime() && set(m_fields.second, seconds->value);
    }
    if (token.trailing == ',' || token.trailing == '/') return asYear();
    return nextIsTimeish() ? asTime() : asYear();
}

// "h:", then "mmss", or "mm" and optionally ":ss".
bool DateParser::hourAndMore(const Token& token) {
    if (!set(m_fields.hour, token.value)) return false;
    const Token* next = peek();
    // A text ending in "7:" is accepted with the hour alone. Otherwise minutes need two digits, so
    // "7:08" passes and "7:8" fails, while "7:0809" gives minute 8 and second 9.
    if (!next) return true;
    if (!next->number) return false;
    ++m_index;
    if (next->digits == 4) return set(m_fields.minute, next->value / 100) && set(m_fields.second, next->value % 100);
    if (next->digits != 2 || !set(m_fields.minute, next->value)) return false;
    if (next->trailing != ':') return true;
    const Token* seconds = peek();
    if (!seconds || !seconds->number || seconds->digits != 2) return false;
    ++m_index;
    return set(m_fields.second, seconds->value);
}

bool DateParser::smallNumber(const Token& token) {
    if (token.value > 31) return false;
    // Separators next to the number outrank the guesses below, and the first one that settles its
    // meaning ends the search, even if storing the value then fails.
    for (char separator : {'/', '-', '.'}) {
        bool placed = false;
        const bool ok = placeBySeparator(token, separator, placed);
        if (placed) return ok;
    }
    const int64_t value = token.value;
    // With no telling separator, the fields already set decide. After "May" a 6 is the day; with
    // nothing known, "10 pm" is an hour because of the word that follows, and "6 May" is a day.
    if (m_fields.hour != -1) return set(m_fields.day, value);
    if (m_fields.day != -1) return set(m_fields.hour, value);
    if (m_fields.month != -1) return set(m_fields.day, value);
    if (value > 24) return set(m_fields.day, value);
    return nextIsTimeish() ? set(m_fields.hour, value) : set(m_fields.day, value);
}

// "/" and "-" put the month first, "." the day first.
bool DateParser::placeBySeparator(const Token& token, char separator, bool& placed) {
    const bool monthFirst = separator != '.';
    const bool before = token.leading == separator;
    const bool after = token.trailing == separator;
    const int64_t value = token.value;
    placed = true;
    if (before && after) {
        if (m_fields.day == -1 && m_fields.year != -1) return setMonth(value);
        return monthFirst ? set(m_fields.day, value) : setMonth(value);
    }
    if (after) {
        const Token* next = peek();
        // A month name after the separator leaves just the day for this number, so "6/May" does
        // not put 6 in the month.
        if (next && next->isMonthName()) return set(m_fields.day, value);
        return monthFirst ? setMonth(value) : set(m_fields.day, value);
    }
    if (before) {
        const int first = monthFirst ? m_fields.month : m_fields.day;
        const int other = monthFirst ? m_fields.day : m_fields.month;
        // Fills the second half of a pair whose first half is set. If that does not apply, placed
        // becomes false and smallNumber goes on to its other rules.
        if (first != -1 && other == -1) return monthFirst ? set(m_fields.day, value) : setMonth(value);
    }
    placed = false;
    return true;
}

bool DateParser::applyMeridian() {
    int& hour = m_fields.hour;
    switch (m_meridian) {
        case 0:
        case 1:
            if (hour > 12) return false;
            // Hour 12 becomes 0 before the afternoon's 12 is added, so "12 am" is 0, "12 pm" is 12
            // and "3 pm" is 15. A "pm" without an hour means 12, while a lone "am" leaves the hour
            // unset.
            if (hour == 12) hour = 0;
            if (m_meridian == 1) hour = (hour < 0 ? 0 : hour) + 12;
            return true;
        case 2:
        case 3:
            // Unset minutes and seconds are -1 and pass, as does an explicit zero.
            if (m_fields.minute > 0 || m_fields.second > 0) return false;
            if (hour == -1 || hour == 12) {
                hour = m_meridian == 2 ? 12 : 0;
                return true;
            }
            return m_meridian == 2 || (hour != 0 && hour != 24);
        default: return true;
    }
}

// ---------------------------------------------------------------------------
// Calendar arithmetic

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Expects a month from 0 to 11, which indexes the table unchecked, and the full year, not one
// counted from 1900.
int daysInMonth(int month, int64_t year) {
    static const int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && isLeap(year) ? 29 : s_days[month];
}

// Days since 1970-01-01 of a civil date (month 0-11).
int64_t daysOfDate(int64_t year, int month, int day) {
    // Years run from March here, so the leap day comes last and January and February belong to the
    // year before. 1970-01-01 thus has year 1969, era 4 and day 135080 of the era: 4 * 146097 +
    // 135080 - 719468 = 0.
    year -= month < 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down and keep
    // yearOfEra between 0 and 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t shifted = (month + 10) % 12;
    // Gives the days before a month counted from March: April has shifted 1, and (153 + 2) / 5 is
    // 31. A day beyond the month's end runs on into the next month, which timeOfFields relies on
    // to expose such dates.
    const int64_t dayOfYear = (153 * shifted + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Moves the fields by up to a day of minutes, carrying into hours, days,
// months and years.
void adjustByMinutes(CalendarFields& fields, int minutes) {
    fields.minute += minutes;
    while (fields.minute < 0) {
        fields.minute += 60;
        --fields.hour;
    }
    while (fields.minute >= 60) {
        fields.minute -= 60;
        ++fields.hour;
    }
    // Makes at most one day step, so the hour must be between -24 and 47 by now. For example,
    // December 31 at 23:30 plus 300 minutes reaches hour 28, which becomes 04:30 on January 1 of
    // the next year.
    int dayStep = 0;
    if (fields.hour < 0) {
        fields.hour += 24;
        dayStep = -1;
    } else if (fields.hour >= 24) {
        fields.hour -= 24;
        dayStep = 1;
    }
    if (!dayStep) return;
    // An unset weekday is negative and must stay so; adding 7 before the remainder keeps Sunday
    // minus one day from going below 0.
    if (fields.weekday >= 0) fields.weekday = (fields.weekday + dayStep + 7) % 7;
    fields.day += dayStep;
    if (fields.day < 1) {
        if (--fields.month < 0) {
            fields.month = 11;
            --fields.year;
        }
        fields.day = daysInMonth(fields.month, fields.year + 1900);
    } else if (fields.day > daysInMonth(fields.month, fields.year + 1900)) {
        fields.day = 1;
        if (++fields.month > 11) {
            fields.month = 0;
            ++fields.year;
        }
    }
}

CalendarFields fieldsOf(const struct tm& t) {
    CalendarFields fields;
    fields.second = t.tm_sec;
    fields.minute = t.tm_min;
    fields.hour = t.tm_hour;
    fields.day = t.tm_mday;
    fields.month = t.tm_mon;
    fields.year = t.tm_year;
    fields.weekday = t.tm_wday;
    fields.yearDay = t.tm_yday;
    fields.daylight = t.tm_isdst;
    return fields;
}

bool calendarOf(int64_t time, bool local, CalendarFields& fields) {
    struct tm t {};
    const time_t when = static_cast<time_t>(time);
    // If the UTC conversion fails, control falls through to the local one. When that fails too,
    // fields is left as it was.
    if (!local && gmtime_r(&when, &t)) {
        fields = fieldsOf(t);
        return true;
    }
    if (!localtime_r(&when, &t)) return false;
    fields = fieldsOf(t);
    return true;
}

// Reads the fields as if they were UTC and without range checks, which makes two sets of fields
// comparable by a plain difference whatever zone they came from.
int64_t secondsOf(const CalendarFields& f) {
    return (daysOfDate(f.year + 1900LL, f.month, f.day) * 24 + f.hour) * 3600LL + f.minute * 60LL + f.second;
}

}  // namespace
}  // namespace RcsDateLocal

// ---------------------------------------------------------------------------
// Public functions

namespace RcsDateLocal {
namespace {

// "%.2d" of a value from 0 up, written by hand: an archive writes six per
// revision.
char* putTwoDigitsAtLeast(char* out, int value) {
    char digits[12];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    if (n == 1) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the given day of the Gregorian calendar.
int64_t daysFromEpoch(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
}

// Digits at `at` of the stamp, `count` of them; -1 when any is no digit.
int digitsAt(const char* stamp, int at, int count) {
    // Does not look for the end of the text, so the caller must have checked that the stamp is
    // long enough.
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        if (stamp[i] < '0' || stamp[i] > '9') return -1;
        value = value * 10 + (stamp[i] - '0');
    }
    return value;
}

// The time of a stamp in the form archives hold ("2024.05.06.07.08.09", or
// "99.05.06.07.08.09" before 2000) with every field in its plain range,
// read directly; -1 for any other stamp, which the general parser reads.
int64_t timeOfPlainStamp(const char* stamp) {
    const size_t length = std::strlen(stamp);
    // The five later fields take three characters each, dot included: 4 + 15 = 19 or 2 + 15 = 17.
    const int yearDigits = length == 19 ? 4 : length == 17 ? 2 : 0;
    if (yearDigits == 0) return -1;
    int fields[6];
    fields[0] = digitsAt(stamp, 0, yearDigits);
    // Here at is the position of the dot before each field, so the digits start one further on.
    for (int i = 1, at = yearDigits; i < 6; ++i, at += 3) {
        if (stamp[at] != '.') return -1;
        fields[i] = digitsAt(stamp, at + 1, 2);
    }
    for (int field : fields)
        if (field < 0) return -1;
    const int year = yearDigits == 2 ? fields[0] + 1900 : fields[0];
    const int month = fields[1], day = fields[2], hour = fields[3], minute = fields[4], second = fields[5];
    // Refusing years before 1970 keeps results at 0 or above, so -1 cannot be mistaken for a time.
    // Hour 24 and second 60 are left to the general parser.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return -1;
    const int monthDays = kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > monthDays) return -1;
    // For "70.01.02.00.00.01" this is 1 * 86400 + 1 = 86401.
    return daysFromEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace
}  // namespace RcsDateLocal

// The buffer must have room for 32 characters.
void formatStamp(int64_t time, char* buffer) {
    CalendarFields f;
    if (!RcsDateLocal::calendarOf(time, false, f)) f = CalendarFields();
    // Years up to 1999 are written without the century: 1999 is held as 99 and stays 99, while
    // 2024 is held as 124 and becomes 2024.
    const int year = f.year >= 100 ? f.year + 1900 : f.year;
    const int fields[6] = {year, f.month + 1, f.day, f.hour, f.minute, f.second};
    // putTwoDigitsAtLeast cannot write a minus sign, so a negative field, such as the year of a
    // date before 1900, goes through snprintf.
    if (std::any_of(std::begin(fields), std::end(fields), [](int field) { return field < 0; })) {
        std::snprintf(buffer, 32, "%.2d.%.2d.%.2d.%.2d.%.2d.%.2d", year, f.month + 1, f.day, f.hour, f.minute,
                      f.second);
        return;
    }
    char* out = buffer;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) *out++ = '.';
        out = RcsDateLocal::putTwoDigitsAtLeast(out, fields[i]);
    }
    *out = '\0';
}

void formatDateStamp(const Date* date, char* buffer) {
    const int64_t millis = date->getTime();
    // Rounds down for times before 1970 as well: -1 ms gives -(1000 / 1000) = -1 second, where
    // plain division would give 0.
    formatStamp(millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000), buffer);
}

String stampOfDate(const Date* date) {
    char buffer[32];
    formatDateStamp(date, buffer);
    return String(buffer);
}

// "19" before a two-digit year; then year/month/day hour:minute:second,
// taking two characters after each of the first four periods.
String readableStamp(const char* stamp) {
    const std::string text(stamp ? stamp : "");
    const size_t period = text.find('.');
    if (period == std::string::npos) return String(text.c_str());
    // substr throws when it starts beyond the end, so a stamp that is too short yields empty
    // pieces here and is left for the parser to judge.
    auto piece = [&](size_t at, size_t count) { return at < text.size() ? text.substr(at, count) : std::string(); };
    std::string readable = text.size() > 2 && text[2] == '.' ? "19" : "";
    // "99.05.06.07.08.09" becomes "1999/05/06 07:08:09". Later fields are cut at fixed distances
    // from the first period, and the last piece takes all that remains.
    readable += text.substr(0, period) + "/" + piece(period + 1, 2) + "/" + piece(period + 4, 2) + " " +
                piece(period + 7, 2) + ":" + piece(period + 10, 2) + ":" + piece(period + 13, std::string::npos);
    return String(readable.c_str(), static_cast<int>(readable.size()));
}

int64_t timeOfStamp(const char* stamp) {
    if (!stamp || !std::strchr(stamp, '.')) throw new ERcsMisc(6, String(stamp ? stamp : ""));
    const int64_t plain = RcsDateLocal::timeOfPlainStamp(stamp);
    // The temporary String lives until the whole expression is done, so its characters stay valid
    // during the parse.
    return plain >= 0 ? plain : parseTimeText(readableStamp(stamp).c_str());
}

// A stamp whose time cannot be held in milliseconds is a bad date.
SmartObject<Date> dateOfStamp(const String& stamp) {
    const int64_t seconds = timeOfStamp(stamp.c_str());
    // Tested before the multiplication by 1000, which could otherwise overflow.
    if (seconds > INT64_MAX / 1000 || seconds < INT64_MIN / 1000) throw new ERcsMisc(6, stamp);
    SmartObject<Date> date(new Date(seconds * 1000));
    date->Release();
    return date;
}

int64_t parseTimeText(const char* text) {
    PartialTime fields;
    int zone = 0;
    if (!parseDateText(text, fields, zone)) throw new ERcsMisc(6, String(text ? text : ""));
    // Zone values above kLocalZone are taken as UTC.
    if (zone > RcsDate::kLocalZone) zone = 0;
    const int64_t time = makeTime(fields, zone);
    if (time == -1) throw new ERcsMisc(7, String(text ? text : ""));
    return time;
}

bool parseDateText(const char* text, PartialTime& fields, int& zone) {
    std::vector<RcsDateLocal::Token> tokens;
    if (!RcsDateLocal::cutTokens(text ? text : "", tokens)) return false;
    // Clears what the caller passed in, but not before the text has been cut successfully. The
    // zone is written just when the whole parse succeeds.
    fields = PartialTime();
    return RcsDateLocal::DateParser(tokens).parse(fields, zone);
}

int64_t makeTime(const PartialTime& partial, int zone) {
    const bool local = zone == RcsDate::kLocalZone;
    CalendarFields f;
    f.second = partial.second;
    f.minute = partial.minute;
    f.hour = partial.hour;
    f.day = partial.day;
    f.month = partial.month;
    f.year = partial.year;
    f.weekday = partial.weekday;
    // Today's date fills gaps from the largest field down: the month is taken when the year is
    // missing too, and the day when both are. So "10:00" means today, "May" the first of May this
    // year, and "1999" January 1, 1999.
    if (f.year == -1) {
        CalendarFields now;
        if (!RcsDateLocal::calendarOf(static_cast<int64_t>(std::time(nullptr)), local, now)) return -1;
        // The current UTC time is moved into the given zone first, because the date there may
        // already differ. The sign is negative since zone counts minutes west.
        if (!local) RcsDateLocal::adjustByMinutes(now, -zone);
        f.year = now.year;
        if (f.month == -1) {
            f.month = now.month;
            if (f.day == -1) f.day = now.day;
        }
    }
    if (f.month == -1) f.month = 0;
    if (f.day == -1) f.day = 1;
    if (f.hour == -1) f.hour = 0;
    if (f.minute == -1) f.minute = 0;
    if (f.second == -1) f.second = 0;
    // This must come before adjustByMinutes, which indexes a table by month. Hour 24 may pass:
    // with zone 0 the adjustment turns it into hour 0 of the next day.
    if (f.month >= 12 || f.day > 31 || f.hour > 24 || f.minute > 59 || f.second > 60) return -1;
    // Adding the minutes west turns the zone's clock time into UTC, so 10:00 with zone 300 becomes
    // 15:00.
    if (!local) RcsDateLocal::adjustByMinutes(f, zone);
    const int wantedWeekday = partial.weekday;
    const int64_t time = timeOfFields(f, local);
    if (time != -1 && wantedWeekday != -1 && f.weekday != wantedWeekday) return -1;
    return time;
}

// Successive approximation: each round adds the difference between the
// wanted fields and those of the guess; a date such as February 30, or a
// local time that the zone skips, is found to name no time.
int64_t timeOfFields(CalendarFields& fields, bool local) {
    if (fields.month < 0 || fields.month >= 12) return -1;
    const int64_t wanted = RcsDateLocal::secondsOf(fields);
    int64_t guess = wanted;
    CalendarFields found;
    bool matched = false;
    // In UTC the first guess already fits. For 12:00 local in a zone five hours west, the first
    // guess shows 07:00, the difference of 18000 seconds is added, and the second round matches.
    // The limit ends the search for local times that do not exist.
    for (int round = 0; round < 8; ++round) {
        if (!RcsDateLocal::calendarOf(guess, local, found)) return -1;
        const int64_t difference = wanted - RcsDateLocal::secondsOf(found);
        if (difference == 0) {
            matched = true;
            break;
        }
        guess += difference;
    }
    if (!matched) return -1;
    // Equal seconds are not enough: February 30 runs on into March and matches in seconds, but its
    // month and day differ from those found.
    if (found.year != fields.year || found.month != fields.month || found.day != fields.day ||
        found.hour != fields.hour || found.minute != fields.minute || found.second != fields.second)
        return -1;
    // The derived fields are written back on success alone, so a caller can read the weekday after
    // a valid result.
    fields.weekday = found.weekday;
    fields.yearDay = found.yearDay;
    fields.daylight = found.daylight;
    return guess;
}
