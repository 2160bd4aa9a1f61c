/*
 * Reads an HTTP header block into a table of fields, builds such a table for sending, and converts
 * HTTP dates from and to text. read takes the stream character by character and hands a field to
 * noteHeader once its value is known; addHeader does the same for a field given whole. noteHeader
 * copies out what steers the transfer, such as length and chunking. Request cookies are parsed at
 * the first getCookie and kept until reset. read and addCookie share m_workText as scratch space,
 * so neither may run inside the other.
 */
#include "net/HTTPHeaders.h"

#include <cstdio>
#include <ctime>

#include "lang/Number.h"
#include "lang/Throwable.h"
#include "util/StringTokenizer.h"

LARK_IMPLEMENT_CLASS_WITH(HTTPHeaders, "ObjectRefCount", new (storage) HTTPHeaders())
LARK_IMPLEMENT_CLASS_WITH(HeaderEnumeration, "CodeObject", new (storage) HeaderEnumeration())

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZoneHours {
    const char* name;
    int hours;
};
// Hours ahead of UTC, negative to the west. Unlike "gmt" or "ut", these names are compared with
// their case.
const ZoneHours kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6},
                            {"PST", -8}, {"PDT", -7}, {"A", -1},   {"M", -12},  {"N", 1},    {"Y", 12}};

bool named(const String& text, const char* name) { return text.equalsIgnoreCase(String::borrowConstant(name)); }

[[noreturn]] void throwPlain(const char* message) { throw new Throwable(String(message)); }

// The next token, or an empty text when only delimiters are left.
String nextTokenOrEmpty(StringTokenizer& tokens, const char* delimiters) {
    // hasMoreTokens judges by the tokenizer's current delimiters, but the new set may leave
    // nothing to return; the exception then means the same as no token.
    if (!tokens.hasMoreTokens()) return String();
    try {
        return tokens.nextToken(String(delimiters));
    } catch (NoSuchElementException* e) {
        Throwable::Delete(e);
        return String();
    }
}

// Gives 0 to 11 as struct tm wants it. Only the first three letters count, without case, so "Nov"
// and "november" both give 10; a shorter token throws.
int monthOf(const String& token) {
    for (int month = 0; month < 12; month++)
        if (token.length() >= 3 && token.regionMatches(true, 0, String::borrowConstant(kMonthNames[month]), 0, 3))
            return month;
    throwPlain("not a month name");
}

void readTime(const String& token, struct tm& fields) {
    int first = token.indexOf(':');
    if (first < 0) throwPlain("failed to find time section");
    // With inclusive end indexes, "08:49:37" has colons at 2 and 5 and splits into (0, 1), (3, 4)
    // and the rest from 6. "08:49" has no second colon and gets 0 seconds.
    fields.tm_hour = Integer::parseInt(token.substring(0, first - 1));
    int second = token.indexOf(':', first + 1);
    if (second >= 0) {
        fields.tm_min = Integer::parseInt(token.substring(first + 1, second - 1));
        fields.tm_sec = Integer::parseInt(token.substring(second + 1));
    } else {
        fields.tm_min = Integer::parseInt(token.substring(first + 1));
        fields.tm_sec = 0;
    }
}

// Seconds to subtract from the time as written to get UTC.
int64_t zoneCorrection(const String& zone) {
    if (zone.isEmpty() || named(zone, "ut") || named(zone, "gmt") || named(zone, "Z")) return 0;
    for (const ZoneHours& entry : kZones)
        if (zone.equals(String::borrowConstant(entry.name))) return static_cast<int64_t>(entry.hours) * 3600;
    // The sign comes from the text, not from the parsed number, because "-00" parses to 0 and
    // "-0030" would lose its minus. "-0530" gives -(5 * 60 + 30) * 60 = -19800, and subtracting
    // that moves the time 5.5 hours later.
    int sign = zone.charAt(0) == '-' ? -1 : 1;
    int hours = Integer::parseInt(zone.substring(0, 2));
    if (hours < 0) hours = -hours;
    int minutes = Integer::parseInt(zone.substring(3));
    // The minutes are as many as the text names; only 64 bits hold them all.
    return static_cast<int64_t>(sign) * (static_cast<int64_t>(hours) * 60 + minutes) * 60;
}

// Must run before timegm, which would carry an hour of 25 over into the next day instead of
// failing. Second 60 leaves room for a leap second, and the years run from 1900 to 9999.
bool inRange(const struct tm& f) {
    return f.tm_mday >= 1 && f.tm_mday <= 31 && f.tm_hour >= 0 && f.tm_hour <= 23 && f.tm_min >= 0 &&
           f.tm_min <= 59 && f.tm_sec >= 0 && f.tm_sec <= 60 && f.tm_year >= 0 && f.tm_year <= 8099;
}

// English names whatever the process locale.
String formatUtc(int64_t seconds, const char* zoneName) {
    // The names come from the tables above since strftime would follow the locale. A time outside
    // the years 0 to 9999 gives an empty text, which keeps the year at four digits.
    time_t time = static_cast<time_t>(seconds);
    struct tm f;
    if (!gmtime_r(&time, &f) || f.tm_year + 1900 > 9999 || f.tm_year + 1900 < 0) return String();
    char text[64];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", kDayNames[f.tm_wday], f.tm_mday,
             kMonthNames[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, zoneName);
    return String(text);
}

}  // namespace

// Reads "Sun, 06 Nov 1994 08:49:37 GMT": the weekday before the comma is dropped unchecked, then
// day, month, year, time and zone are taken in this order. The delimiters change from token to
// token, so the calls cannot be reordered. A missing zone means UTC.
SmartObject<Date> parseHttpDate(const String& text) {
    int comma = text.indexOf(',');
    StringTokenizer tokens(comma >= 0 ? text.substring(comma + 1) : text, String(" \t,;"));
    struct tm fields = {};
    fields.tm_mday = Integer::parseInt(nextTokenOrEmpty(tokens, " \t,-;"));
    // The month ends at "-" too, so that "06-Nov-1994" is read.
    fields.tm_mon = monthOf(nextTokenOrEmpty(tokens, " \t,-;"));
    int year = Integer::parseInt(nextTokenOrEmpty(tokens, " \t,;"));
    // struct tm counts years from 1900: 1994 becomes 94, and a two-digit "94" is already in that
    // form.
    fields.tm_year = year >= 1900 ? year - 1900 : year;
    readTime(nextTokenOrEmpty(tokens, " \t,;"), fields);
    if (!inRange(fields)) throwPlain("Cannot convert to time");
    // The fields are UTC as written; the zone token says how far off.
    time_t written = timegm(&fields);
    // timegm reports failure as -1, which is also the second before 1970 began; that one moment is
    // refused too.
    if (written == static_cast<time_t>(-1)) throwPlain("Cannot convert to time");
    // "-" is not a delimiter here, so a zone such as "-0500" keeps its sign.
    int64_t seconds = static_cast<int64_t>(written) - zoneCorrection(nextTokenOrEmpty(tokens, " \t,;"));
    return makeObject<Date>(seconds * 1000);
}

String formatHttpDate(const Date* date) {
    if (!date) return String();
    int64_t millis = date->getTime();
    // Rounds down for times before 1970 too: -1 ms gives (-1 - 999) / 1000 = -1 second, where
    // plain division would give 0.
    return formatUtc(millis >= 0 ? millis / 1000 : (millis - 999) / 1000, "GMT");
}

void appendCookieExpiry(int32_t seconds, StringBuffer& out) {
    out.append(formatUtc(static_cast<int64_t>(time(nullptr)) + seconds, "UTC"));
}

HTTPHeaders::HTTPHeaders()
    : m_nContentLength(-1), m_bChunked(false), m_bConnectionClose(false), m_bDateSeen(false), m_bCookiesRead(false),
      m_workText(128) {}

HTTPHeaders::~HTTPHeaders() = default;

void HTTPHeaders::reset() {
    m_fields.clear();
    m_contentType = String();
    m_nContentLength = -1;
    m_bChunked = m_bConnectionClose = m_bDateSeen = false;
    m_requestCookies.clear();
    m_bCookiesRead = false;
    m_workText.setLength(0);
}

// Works line by line with two flags: valueMode is set once the name is over, continuation when a
// line begins with a blank and so extends the previous field. "Host: a" followed by the line " b"
// gives one field "Host" with the value "a b". Earlier contents are dropped first, so one object
// can serve several messages.
void HTTPHeaders::read(InputStream* in, int32_t limit) {
    if (!in) throw new NullPointerException();
    reset();
    bool valueMode = false;
    bool continuation = false;
    for (int c = in->read(); c != -1; c = in->read()) {
        if (c == '\n') {
            // An empty line ends the block and leaves the body unread in the stream. A line
            // holding just a blank has set valueMode and does not end it.
            if (!valueMode && m_workText.length() == 0) return;
            if (!m_fields.empty()) {
                Field& last = m_fields.back();
                if (continuation) {
                    last.value += m_workText.toString();
                } else {
                    last.value = m_workText.toString();
                    // Noted here and not at the colon, because the field is appended there with an
                    // empty value.
                    noteHeader(last);
                }
            }
            m_workText.setLength(0);
            valueMode = continuation = false;
        } else if (c == '\r') {
            // CR is skipped wherever it stands, so lines may end in CR LF or in LF alone.
            continue;
        } else if (c == ' ' || c == '\t') {
            if (!valueMode) {
                if (m_workText.length() == 0) {
                    valueMode = true;
                    // The first line of a block has no field to extend; its text is dropped at the
                    // line end if it starts with a blank. The blank appended next joins the two
                    // parts of a folded value.
                    continuation = !m_fields.empty();
                    m_workText.append(' ');
                }
            } else if (continuation ? m_workText.length() > 1 : m_workText.length() > 0) {
                // Blanks at the start of a value are left out. A continuation compares with 1
                // instead of 0 since its buffer already holds the joining blank.
                m_workText.append(static_cast<char>(c));
            }
        } else if (c == ':' && !valueMode) {
            if (m_workText.length() > 0) {
                appendField(m_workText.toString(), String());
            }
            m_workText.setLength(0);
            valueMode = true;
        } else {
            // A limit of 0 or less turns the check off. With a limit of 3, the third character to
            // reach this branch throws.
            if (limit > 0 && --limit == 0) throwPlain("Maximum request length exceeded");
            m_workText.append(static_cast<char>(c));
        }
    }
}

void HTTPHeaders::appendField(const String& name, const String& value) {
    // Grows by eight slots when full. This can move the fields, so name and value must not refer
    // into m_fields, and references taken earlier are no longer valid.
    if (m_fields.size() == m_fields.capacity()) m_fields.reserve(m_fields.capacity() + 8);
    m_fields.push_back(Field{name, value});
}

void HTTPHeaders::addHeader(const String& name, const String& value) {
    appendField(name, value);
    noteHeader(m_fields.back());
}

// The field must already hold its value. When a name occurs more than once, the last one noted
// wins, whereas getHeader returns the first.
void HTTPHeaders::noteHeader(const Field& field) {
    if (named(field.name, "content-type"))
        m_contentType = field.value;
    else if (named(field.name, "content-length"))
        m_nContentLength = Integer::parseInt(field.value);
    else if (named(field.name, "date"))
        m_bDateSeen = true;
    else if (named(field.name, "connection"))
        m_bConnectionClose = named(field.value, "close");
    else if (named(field.name, "transfer-encoding"))
        m_bChunked = named(field.value, "chunked");
}

String HTTPHeaders::getHeader(const String& name) const {
    for (const Field& field : m_fields)
        if (field.name.equalsIgnoreCase(name)) return field.value;
    // An absent field and one with an empty value look the same to the caller.
    return String();
}

String HTTPHeaders::getHeaderName(int32_t index) const {
    return index >= 0 && index < getHeaderCount() ? m_fields[index].name : String();
}

String HTTPHeaders::getHeaderValue(int32_t index) const {
    return index >= 0 && index < getHeaderCount() ? m_fields[index].value : String();
}

void HTTPHeaders::getHeaderNames(HeaderEnumeration** out) { *out = new HeaderEnumeration(this); }

void HTTPHeaders::getLastModified(Date** out) const {
    *out = nullptr;
    String value = getHeader(String::borrowConstant("Last-modified"));
    if (value.isEmpty()) return;
    // An unreadable date throws and leaves out null. The local pointer gives up its reference on
    // return, so the AddRef below provides the one the caller must release.
    SmartObject<Date> date = parseHttpDate(value);
    *out = date.get();
    (*out)->AddRef();
}

// Gives milliseconds since 1970, or 0 when the field is absent; an unreadable date throws.
int64_t HTTPHeaders::getIfModifiedSince() const {
    String value = getHeader(String::borrowConstant("if-modified-since"));
    return value.isEmpty() ? 0 : parseHttpDate(value)->getTime();
}

String HTTPHeaders::getUserAgent() const { return getHeader(String::borrowConstant("user-agent")); }

void HTTPHeaders::readCookies() {
    String field = getHeader(String::borrowConstant("Cookie"));
    m_requestCookies.clear();
    StringTokenizer tokens(field, String("=;"));
    // Tokens are taken as name and value in turn: "a=1;b=2" has four and takes two rounds. An odd
    // count throws at the last name, before m_bCookiesRead is set, so the next getCookie parses
    // again.
    for (int left = tokens.countTokens(); left > 0; left -= 2) {
        String name = tokens.nextToken().trim();
        if (left < 2) throw new Throwable(String("Bad Cookie format : ") + field);
        m_requestCookies.put(name, tokens.nextToken().trim());
    }
    m_bCookiesRead = true;
}

String HTTPHeaders::getCookie(const String& name) {
    if (!m_bCookiesRead) readCookies();
    return m_requestCookies.get(name);
}

void HTTPHeaders::setLastModified(int64_t millis) {
    Date date(millis);
    setHeader(String("Last-modified"), formatHttpDate(&date));
}

bool HTTPHeaders::addCookie(const String& name, const String& value, int32_t maxAge, const String& domain,
                            const String& path, bool secure) {
    m_workText.setLength(0);
    m_workText.append(name).append('=').append(value);
    // -1 stands for a cookie without an expiry; other values count from now, so 0 expires at once.
    if (maxAge != -1) {
        m_workText.append("; expires=");
        appendCookieExpiry(maxAge, m_workText);
    }
    if (!path.isEmpty()) m_workText.append("; path=").append(path);
    if (!domain.isEmpty()) m_workText.append("; domain=").append(domain);
    if (secure) m_workText.append("; secure");
    return setHeader(String("Set-Cookie"), m_workText.toString());
}

// Adds a field and does not replace one of the same name, which lets several addCookie calls give
// a Set-Cookie line each. The content type is kept in its member alone, so getHeader will not find
// it. The names listed below are refused with false, as the caller may not set them here.
bool HTTPHeaders::setHeader(const String& name, const String& value) {
    if (named(name, "content-type")) {
        m_contentType = value;
        return true;
    }
    for (const char* owned : {"content-length", "server", "connection", "keep-alive", "allow", "transfer-encoding"})
        if (named(name, owned)) return false;
    addHeader(name, value);
    return true;
}

bool HeaderEnumeration::hasMoreElements() const { return m_pHeaders && m_nIndex < m_pHeaders->getHeaderCount(); }

// The text lives in m_current: the pointer stays good until the next call overwrites it or the
// enumeration goes away. Null marks the end.
const String* HeaderEnumeration::nextElement() {
    if (!hasMoreElements()) return nullptr;
    m_current = m_pHeaders->getHeaderName(m_nIndex) + " = " + m_pHeaders->getHeaderValue(m_nIndex);
    m_nIndex++;
    return &m_current;
}
