/*
 * Turns the tokens of a web access log into an ObjectLog whose hits are LogObjects. parse sets up
 * the document and runs parseDocument; parseObject supplies one line at a time and addObject sorts
 * the results into hits and other nodes. The line readers share one token cursor, and most field
 * readers also consume the separator after their field, so the order of calls has to match the
 * order of columns. A reader that returns none makes parseObject rewind and keep the line as
 * tokens, while a thrown Error leaves parseObject altogether.
 */
#include "text/ParserLog.h"

#include <algorithm>
#include <ctime>

#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectIP, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(LogObject, ObjectTokenized)
LARK_IMPLEMENT_DATA_OBJECT(ObjectLog, ObjectFileBlock)
LARK_IMPLEMENT_CLASS(ParserLog, TextParser)

namespace {

// Operator ids of the log dictionary.
constexpr uint32_t kDot = 25;
// Compared with the zone sign of a bracketed date. The dashes of a W3C date are passed over
// without a check.
constexpr uint32_t kMinus = 20;
constexpr uint32_t kOpenBracket = 48;
constexpr uint32_t kCloseBracket = 51;

}  // namespace

// ---------------------------------------------------------------------------
// ObjectIP

void ObjectIP::getFields(ObjectFields* table) {
    // Each adder has to fit the type of its member: addByte goes with the uint8_t parts.
    FieldTable<ObjectIP>(table)
        .addByte("m_a", &ObjectIP::m_a)
        .addByte("m_b", &ObjectIP::m_b)
        .addByte("m_c", &ObjectIP::m_c)
        .addByte("m_d", &ObjectIP::m_d);
}

String ObjectIP::toString() const {
    StringBuffer text(16);
    text.append(String::valueOf(int32_t(m_a)));
    for (uint8_t part : {m_b, m_c, m_d}) {
        text.append(".");
        text.append(String::valueOf(int32_t(part)));
    }
    return text.toString();
}

// ---------------------------------------------------------------------------
// LogObject

void LogObject::getFields(ObjectFields* table) {
    // The two byte counts use addLong because their members are int64_t; the other numbers are
    // int32_t and use addInteger. Both addresses name their class as text, so that text has to
    // follow a renaming of ObjectIP.
    FieldTable<LogObject>(table)
        .addDate("m_date", &LogObject::m_date)
        .addString("m_serverSiteName", &LogObject::m_serverSiteName)
        .addString("m_serverComputerName", &LogObject::m_serverComputerName)
        .addObject("m_serverIP", "ObjectIP", &LogObject::m_serverIP)
        .addString("m_method", &LogObject::m_method)
        .addString("m_uri", &LogObject::m_uri)
        .addString("m_query", &LogObject::m_query)
        .addInteger("m_port", &LogObject::m_port)
        .addString("m_userName", &LogObject::m_userName)
        .addObject("m_clientIP", "ObjectIP", &LogObject::m_clientIP)
        .addString("m_httpVersion", &LogObject::m_httpVersion)
        .addString("m_userAgent", &LogObject::m_userAgent)
        .addString("m_cookie", &LogObject::m_cookie)
        .addString("m_referer", &LogObject::m_referer)
        .addString("m_host", &LogObject::m_host)
        .addInteger("m_status", &LogObject::m_status)
        .addInteger("m_subStatus", &LogObject::m_subStatus)
        .addInteger("m_win32Status", &LogObject::m_win32Status)
        .addLong("m_sentBytes", &LogObject::m_sentBytes)
        .addLong("m_receivedBytes", &LogObject::m_receivedBytes)
        .addInteger("m_timeTaken", &LogObject::m_timeTaken);
}

// A date without a local text (far outside the calendar) shows as empty
// rather than failing the tree that asks for the label.
String LogObject::toString() const {
    StringBuffer text(128);
    if (m_date) {
        try {
            text.append(m_date->toString());
        } catch (Throwable* error) {
            // Exceptions are thrown as pointers to counted objects, so the handler that swallows
            // one has to release it.
            error->Release();
        }
    }
    text.append(" ");
    text.append(m_uri);
    text.append(" ");
    if (m_clientIP) text.append(m_clientIP->toString());
    return text.toString();
}

// The qualified call picks DataObject's getProperties whatever the classes between define.
SmartObject<VectorObject> LogObject::getChildren() { return DataObject::getProperties(0); }

// ---------------------------------------------------------------------------
// ObjectLog

void ObjectLog::getFields(ObjectFields* table) {
    // Declared as plain "Object", although addObject puts nothing but LogObjects into the group
    // that ends up here.
    FieldTable<ObjectLog>(table).addObject("m_hits", "Object", &ObjectLog::m_hits);
}

// ---------------------------------------------------------------------------
// ParserLog

ParserLog::~ParserLog() {
    // Drops the parser's own references; an ObjectIP lives on through the LogObjects that hold it.
    m_addresses.clear();
    m_logObjects.clear();
}

// Returns none when there is no tokenized source to read. An Error thrown while a line is read is
// not caught here, so the caller gets no document in that case.
SmartObject<Object> ParserLog::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    SmartObject<ObjectLog> log = makeObject<ObjectLog>();
    m_root = log.get();
    log->setDictionary(m_dictionary);
    log->setName(m_name);
    parseDocument(log);
    // Read after parseDocument, once the lines have been passed.
    log->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    // addObject gathers the request lines in the parser and not in the document's block, so they
    // are handed over here, after the last one has been read.
    log->m_hits = m_logObjects;
    return SmartObject<Object>(log.get());
}

// A W3C line starts with its date ("2024-03-08"); a line of the common or
// combined format with the client's address ("10.0.0.1 - - [").
SmartObject<Object> ParserLog::parseObject() {
    // Has to run before lineStart is taken, so that a rewind lands on the first token of the
    // request and not on a directive or an empty line.
    skipDirectives();
    if (!m_tokenParser || !m_tokenParser->hasMoreTokens()) return SmartObject<Object>();
    int32_t lineStart = m_tokenParser->m_position;
    bool common = m_tokenParser->lookAhead(0).isNumber() && m_tokenParser->lookAhead(1).isOperator(kDot);
    SmartObject<Object> request = common ? readCommonRequest() : readRequest();
    return request ? request : keepFailedLine(lineStart);
}

// The common format, "client ident user [date] "request" status bytes",
// and the combined one, which adds the quoted referer and user agent.
// A line that does not fit is kept as its tokens.
SmartObject<Object> ParserLog::readCommonRequest() {
    SmartObject<LogObject> line = makeObject<LogObject>();
    line->setDictionary(m_dictionary);
    if (!(line->m_clientIP = readAddress())) return SmartObject<Object>();
    // The ident column is read to move past it and its blank; its text is dropped.
    readText();
    line->m_userName = readText();
    if (!(line->m_date = readBracketedDate())) return SmartObject<Object>();
    // readRequestLine leaves the blank after the closing quote, which is checked and consumed
    // here.
    if (!readRequestLine(line) || !readToken().isWhiteSpace()) return SmartObject<Object>();
    Token status = readToken();
    if (!status.isNumber()) return SmartObject<Object>();
    line->m_status = static_cast<int32_t>(numberValue(status));
    readToken();
    Token sent = readToken();
    // A "-" in place of the byte count gives 0, and so does a number that numberValue rejects with
    // -1.
    line->m_sentBytes = sent.isNumber() ? std::max<int64_t>(numberValue(sent), 0) : 0;
    line->m_referer = readQuotedField();
    line->m_userAgent = readQuotedField();
    // Fields a server adds after these are not read.
    while (m_tokenParser->hasMoreTokens() && !m_tokenParser->peekToken().isNewLine()) m_tokenParser->nextToken();
    return SmartObject<Object>(line.get());
}

// "[10/Oct/2000:13:55:36 -0700]" and the blank after it; the zone makes
// the time a moment, as a W3C log's time is one.
SmartObject<Date> ParserLog::readBracketedDate() {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A failure from here on leaves the cursor in the middle of the line; keepFailedLine repairs
    // that.
    if (!readToken().isOperator(kOpenBracket)) return SmartObject<Date>();
    int64_t day = numberValue(readToken());
    readToken();
    String monthText = m_dictionary->toString(readToken());
    // Stays -1 when no name matches, which the range check below rejects. The match is exact, so
    // "oct" fails.
    int month = -1;
    for (int i = 0; i < 12; i++)
        if (monthText.equals(String::borrowConstant(kMonths[i]))) month = i;
    readToken();
    // Year, hour, minute and second. Parts that are not plain numbers come back as -1 and fail the
    // check below; the separators between them are skipped unchecked.
    int64_t fields[4] = {numberValue(readToken()), 0, 0, 0};
    for (int i = 1; i < 4; i++) {
        readToken();
        fields[i] = numberValue(readToken());
    }
    if (!readToken().isWhiteSpace()) return SmartObject<Date>();
    Token sign = readToken();
    int64_t zone = numberValue(readToken());
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (!readToken().isOperator(kCloseBracket) || month < 0 || day < 1 || day > 31 || fields[0] < 0 || zone < 0 ||
        fields[1] > 23 || fields[2] > 59 || fields[3] > 60 || fields[1] < 0 || fields[2] < 0 || fields[3] < 0)
        return SmartObject<Date>();
    readToken();
    struct tm utc = {};
    // The year is capped before the cast, since a number of up to 18 digits would not fit an int.
    utc.tm_year = static_cast<int>(std::min<int64_t>(fields[0], 100000)) - 1900;
    utc.tm_mon = month;
    utc.tm_mday = static_cast<int>(day);
    utc.tm_hour = static_cast<int>(fields[1]);
    utc.tm_min = static_cast<int>(fields[2]);
    utc.tm_sec = static_cast<int>(fields[3]);
    // The zone is hours and minutes written as one number: 530 gives 5 * 60 + 30 = 330 minutes, or
    // 19800 seconds. Subtracting the signed offset leads to UTC: 13:55:36 with -0700 has offset
    // -25200 and becomes 20:55:36.
    int64_t offset = (zone / 100 * 60 + zone % 100) * 60;
    if (sign.isOperator(kMinus)) offset = -offset;
    int64_t seconds = static_cast<int64_t>(::timegm(&utc)) - offset;
    return makeObject<Date>(seconds * 1000);
}

// The quoted request "GET /path?query HTTP/1.1": method, path, query and
// version; "-" when the client sent none. False without the quotes.
bool ParserLog::readRequestLine(LogObject* line) {
    // Checked before readQuotedField, which would return the same empty string for a missing field
    // as for "-".
    if (!m_tokenParser->peekToken().isString()) return false;
    String request = readQuotedField();
    if (request.isEmpty()) return true;
    int methodEnd = request.indexOf(' ');
    // A request of a single word is taken as the path, with method and version left empty.
    if (methodEnd < 0) {
        line->m_uri = request;
        return true;
    }
    // The end index of substring is inclusive, hence the - 1. In "GET /a?b=1 HTTP/1.1" the first
    // blank is at 3, so the method is characters 0 to 2; the target "/a?b=1" has its "?" at 2,
    // giving path "/a" and query "b=1".
    line->m_method = request.substring(0, methodEnd - 1);
    int uriStart = methodEnd + 1;
    int uriEnd = request.indexOf(' ', uriStart);
    String target = uriEnd < 0 ? request.substring(uriStart) : request.substring(uriStart, uriEnd - 1);
    if (uriEnd >= 0) line->m_httpVersion = request.substring(uriEnd + 1);
    int query = target.indexOf('?');
    line->m_uri = query < 0 ? target : target.substring(0, query - 1);
    if (query >= 0) line->m_query = target.substring(query + 1);
    return true;
}

// A quoted field after its blank, without the quotes; "-" and a missing
// field are empty. The blank after it stays to be read.
String ParserLog::readQuotedField() {
    // Nothing is consumed when the next token is neither a blank nor a string, so at the end of a
    // line the new line stays in place.
    if (!m_tokenParser->peekToken().isWhiteSpace() && !m_tokenParser->peekToken().isString()) return String();
    if (m_tokenParser->peekToken().isWhiteSpace()) m_tokenParser->nextToken();
    Token field = m_tokenParser->peekToken();
    if (!field.isString()) return String();
    m_tokenParser->nextToken();
    String text = m_dictionary->toString(field);
    // Cuts one character at each end; a bare pair of quotes has length 2 and gives the inclusive
    // range 1 to 0, which is empty.
    if (text.length() >= 2) text = text.substring(1, text.length() - 2);
    return text.equals(String::borrowConstant("-")) ? String() : text;
}

// Reads the W3C columns strictly in order; moving a call shifts the columns that follow. A
// malformed address returns none and the line is kept as tokens, but a date or numeric column that
// does not start with a number throws an Error.
SmartObject<Object> ParserLog::readRequest() {
    SmartObject<LogObject> line = makeObject<LogObject>();
    line->setDictionary(m_dictionary);
    line->m_date = readDateTime();
    line->m_serverSiteName = readText();
    line->m_serverComputerName = readText();
    if (!(line->m_serverIP = readAddress())) return SmartObject<Object>();
    line->m_method = readText();
    line->m_uri = readText();
    line->m_query = readText();
    line->m_port = static_cast<int32_t>(readInt());
    line->m_userName = readText();
    if (!(line->m_clientIP = readAddress())) return SmartObject<Object>();
    line->m_httpVersion = readText();
    line->m_userAgent = readText();
    line->m_cookie = readText();
    line->m_referer = readText();
    line->m_host = readText();
    line->m_status = static_cast<int32_t>(readInt());
    line->m_subStatus = static_cast<int32_t>(readInt());
    line->m_win32Status = static_cast<int32_t>(readInt());
    line->m_sentBytes = readInt();
    line->m_receivedBytes = readInt();
    line->m_timeTaken = static_cast<int32_t>(readInt());
    return SmartObject<Object>(line.get());
}

// Copies the line's tokens up to its new line, then puts the cursor on that new line. The failed
// reader may have stopped anywhere, so the cursor first goes back to lineStart and then forward
// token by token. The new line itself is left for skipDirectives to pass, which lets the next call
// start on a fresh line.
SmartObject<Object> ParserLog::keepFailedLine(int32_t lineStart) {
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    TokenArray* all = m_tokenParser->getTokens();
    int32_t position = lineStart;
    for (; position < all->size() && !all->get(position).isNewLine(); position++) tokens->add(all->get(position));
    m_tokenParser->backUp(m_tokenParser->m_position - lineStart);
    while (m_tokenParser->m_position < position) m_tokenParser->nextToken();
    SmartObject<ObjectTokenArray> line = makeObject<ObjectTokenArray>();
    line->setToken(m_dictionary, m_dictionary->addTokenGroup(tokens, 0));
    return SmartObject<Object>(line.get());
}

// Request lines go to the hits; comments and failed lines go to the current block, or are dropped
// when there is none. The result is false for all of them.
bool ParserLog::addObject(Object* object) {
    if (LogObject::s_class.isKindOf(object)) m_logObjects.add(object);
    else if (m_block) m_block->add(object);
    return false;
}

// Gives an invalid Token at the end of the input, so the field readers can run off a short line
// without testing for the end at each step.
Token ParserLog::readToken() {
    if (!m_tokenParser || !m_tokenParser->hasMoreTokens()) return Token();
    return m_tokenParser->nextToken();
}

// Passes over empty lines and "#" lines, and stops before the first other token.
void ParserLog::skipDirectives() {
    for (;;) {
        Token token = readToken();
        if (token.isOperator(LogTokenDictionary::kHash)) {
            readLineComment(token);
        } else if (token.isNewLine()) {
            continue;
        } else {
            // The token that ends the loop belongs to the request, so it is put back. At the end
            // of the input nothing was consumed and there is nothing to put back.
            if (token.isValid()) m_tokenParser->unreadToken();
            return;
        }
    }
}

// Joins the tokens up to the next blank, which is consumed: a path such as "/a/b.html" may be
// several tokens but is one column. A column holding just "-" and an empty one both give an empty
// string.
String ParserLog::readText() {
    TokenGroup tokens;
    for (Token token = readToken(); token.isValid() && !token.isWhiteSpace(); token = readToken()) tokens.add(token);
    tokens.compact();
    if (tokens.getCount() == 0) return String();
    String text;
    if (tokens.getCount() == 1) {
        text = m_dictionary->toString(tokens.get(0));
    } else {
        StringBuffer joined(64);
        for (int i = 0; i < tokens.getCount(); i++) joined.append(m_dictionary->toString(tokens.get(i)));
        text = joined.toString();
    }
    return text.equals(String::borrowConstant("-")) ? String() : text;
}

// Decimal digits in 64 bits; -1 for a number token of another shape or
// one too large.
int64_t ParserLog::numberValue(const Token& token) {
    if (!token.isNumber()) return -1;
    String text = m_dictionary->numberToString(token);
    // 18 digits stay below 10^18, well within int64_t, so the loop needs no overflow test. Leading
    // zeros count towards the limit.
    if (text.isEmpty() || text.length() > 18) return -1;
    int64_t value = 0;
    for (int i = 0; i < text.length(); i++) {
        char c = text.charAt(i);
        if (c < '0' || c > '9') return -1;
        // "404" builds up as 4, 40, 404.
        value = value * 10 + (c - '0');
    }
    return value;
}

// Also consumes the token after the number: a blank between columns, or the new line after the
// last one. A number token that numberValue cannot convert yields -1 and does not throw.
int64_t ParserLog::readInt() {
    Token token = readToken();
    if (!token.isNumber()) throw new Error();
    int64_t value = numberValue(token);
    readToken();
    return value;
}

// Local time: the conversion decides daylight saving.
SmartObject<Date> ParserLog::readDateTime() {
    Token token = readToken();
    if (!token.isNumber()) throw new Error();
    int64_t fields[6] = {numberValue(token), 0, 0, 0, 0, 0};
    // Month, day, hour, minute and second, each after one separator that is skipped unchecked.
    // Date and time are two columns in the log but are read as one field here.
    for (int i = 1; i < 6; i++) {
        readToken();
        fields[i] = numberValue(readToken());
    }
    readToken();
    struct tm local = {};
    // Keeps the 64-bit values within int range before the cast and the subtractions below.
    // Moderate excess is left to mktime, which normalises it: day 32 of January becomes February
    // 1.
    auto clamp = [](int64_t v) { return static_cast<int>(v < -100000 ? -100000 : v > 100000 ? 100000 : v); };
    // tm counts years from 1900 and months from 0, so 2024 and 3 become 124 and 2.
    local.tm_year = clamp(fields[0]) - 1900;
    local.tm_mon = clamp(fields[1]) - 1;
    local.tm_mday = clamp(fields[2]);
    local.tm_hour = clamp(fields[3]);
    local.tm_min = clamp(fields[4]);
    local.tm_sec = clamp(fields[5]);
    local.tm_isdst = -1;
    time_t seconds = ::mktime(&local);
    return makeObject<Date>(static_cast<int64_t>(seconds) * 1000);
}

SmartObject<ObjectIP> ParserLog::readAddress() {
    int64_t parts[4];
    for (int i = 0; i < 4; i++) {
        Token token = readToken();
        parts[i] = numberValue(token);
        // numberValue gives -1 for a token that is not a number, so a "-" in the address column
        // fails here too.
        if (parts[i] < 0 || parts[i] > 255) return SmartObject<ObjectIP>();
        Token after = readToken();
        // The first three parts need a dot after them. The fourth needs a blank, a new line or the
        // end of the input, so "10.0.0.1.5" is refused. The separator is consumed in each case.
        bool separatorOk = i < 3 ? after.isOperator(kDot) : (!after.isValid() || after.isWhiteSpace() || after.isNewLine());
        if (!separatorOk) return SmartObject<ObjectIP>();
    }
    SmartObject<ObjectIP> address = makeObject<ObjectIP>();
    address->m_a = static_cast<uint8_t>(parts[0]);
    address->m_b = static_cast<uint8_t>(parts[1]);
    address->m_c = static_cast<uint8_t>(parts[2]);
    address->m_d = static_cast<uint8_t>(parts[3]);
    auto found = m_addresses.find(address->toKey());
    if (found != m_addresses.end()) return found->second;
    m_addresses.emplace(address->toKey(), address);
    return address;
}

// Block sizes are set before the classes are registered. ObjectIP is registered ahead of
// LogObject, whose field table names it; ParserLog has no field table and goes through
// registerClass.
void registerParserLogClasses() {
    ObjectIP::s_class.setElementsPerBlock(32);
    LogObject::s_class.setElementsPerBlock(32);
    ObjectLog::s_class.setElementsPerBlock(32);
    ParserLog::s_class.setElementsPerBlock(0);
    ObjectIP::registerDataObject();
    LogObject::registerDataObject();
    ObjectLog::registerDataObject();
    ParserLog::registerClass();
}
