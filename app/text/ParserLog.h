// Web access logs read into a document: directive lines become comments,
// every request line a LogObject of 21 fields. A W3C extended log's line
// is read in the fixed order of a log written with the full field set; a
// line in the common or combined format (client, ident, user, [date],
// "request", status, bytes, then "referer" and "user agent") fills the
// fields it has. Addresses are shared:
// every line naming one address holds the same ObjectIP.
#pragma once

#include <unordered_map>

#include "text/TextParser.h"
#include "text/TokenizerLog.h"
#include "util/Date.h"

class ObjectIP : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ObjectIP)
public:
    ObjectIP() : m_a(0), m_b(0), m_c(0), m_d(0) {}

    // The four parts in decimal joined by ".".
    String toString() const override;
    uint32_t toKey() const { return (uint32_t(m_a) << 24) | (uint32_t(m_b) << 16) | (uint32_t(m_c) << 8) | m_d; }

    uint8_t m_a;
    uint8_t m_b;
    uint8_t m_c;
    uint8_t m_d;
};

class LogObject : public ObjectTokenized {
    LARK_DECLARE_DATA_OBJECT(LogObject)
public:
    LogObject() : m_port(0), m_status(0), m_subStatus(0), m_win32Status(0), m_sentBytes(0), m_receivedBytes(0), m_timeTaken(0) {}

    // Date, path and client address, separated by blanks.
    String toString() const override;
    bool hasChildren() override { return true; }
    // One property per field.
    SmartObject<VectorObject> getChildren() override;

    SmartObject<Date> m_date;
    String m_serverSiteName;
    String m_serverComputerName;
    SmartObject<ObjectIP> m_serverIP;
    String m_method;
    String m_uri;
    String m_query;
    int32_t m_port;
    String m_userName;
    SmartObject<ObjectIP> m_clientIP;
    String m_httpVersion;
    String m_userAgent;
    String m_cookie;
    String m_referer;
    String m_host;
    int32_t m_status;
    int32_t m_subStatus;
    int32_t m_win32Status;
    // Byte counts go beyond 2^31 on large transfers.
    int64_t m_sentBytes;
    int64_t m_receivedBytes;
    int32_t m_timeTaken;
};

class ObjectLog : public ObjectFileBlock {
    LARK_DECLARE_DATA_OBJECT(ObjectLog)
public:
    ObjectLog() {}

    ObjectGroup m_hits;  // the request lines in file order
};

class ParserLog : public TextParser {
    LARK_DECLARE_CLASS(ParserLog)
public:
    ParserLog() {}
    ~ParserLog() override;

    SmartObject<Object> parse() override;
    // The next request line, or none at the end. A line whose address is
    // not a dotted IPv4 address is kept as a line of tokens in the
    // document and does not end the parse.
    SmartObject<Object> parseObject() override;
    bool addObject(Object* object) override;

    Token readToken();
    void skipDirectives();
    String readText();
    // A numeric field; a field that is not a number throws an Error.
    int64_t readInt();
    SmartObject<Date> readDateTime();
    // The shared address, or none when the field is not a dotted IPv4 address.
    SmartObject<ObjectIP> readAddress();

    ObjectGroup m_logObjects;

private:
    SmartObject<Object> readRequest();
    SmartObject<Object> readCommonRequest();
    SmartObject<Date> readBracketedDate();
    bool readRequestLine(LogObject* line);
    String readQuotedField();
    // The tokens of the failed line from its first token through its end.
    SmartObject<Object> keepFailedLine(int32_t lineStart);
    int64_t numberValue(const Token& token);

    std::unordered_map<uint32_t, SmartObject<ObjectIP>> m_addresses;
};

// Enters ObjectIP, LogObject and ObjectLog with their field tables, then ParserLog.
void registerParserLogClasses();
