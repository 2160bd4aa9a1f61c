// The header table of an HTTP message: the "name: value" lines up to the
// empty line, kept in arrival order, with the few fields that decide how a
// body is delimited (content length, chunked, connection close) noted as
// they arrive. Reading a block: CR is dropped, a line starting with a blank
// or tab continues the field before it (joined with one blank), blanks in
// a name are dropped, and a line without ":" after a field replaces that
// field's value. The server-side operations (request cookies, Set-Cookie,
// Last-modified) are reached through the two interfaces. Also the HTTP date
// forms: "Sun, 06 Nov 1994 08:49:37 GMT", "06 Nov 1994 08:49:37 GMT",
// "Sun, 06-Nov-1994 08:49:37 GMT", with named or "+hhmm" zones.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Class.h"
#include "io/Stream.h"
#include "lang/String.h"
#include "lang/StringBuffer.h"
#include "util/Date.h"
#include "util/HashTable.h"

class HeaderEnumeration;

class IHTTPRequestHeaders : public IUnknown {
public:
    virtual String getHeader(const String& name) const = 0;
    virtual void getHeaderNames(HeaderEnumeration** out) = 0;
    virtual String getContentType() const = 0;
    virtual int32_t getContentLength() const = 0;
    virtual int64_t getIfModifiedSince() const = 0;
    virtual String getCookie(const String& name) = 0;
    virtual String getUserAgent() const = 0;
};

class IHTTPResponseHeaders : public IUnknown {
public:
    virtual void setContentType(const String& type) = 0;
    virtual void setContentLength(int32_t length) = 0;
    virtual void setLastModified(int64_t millis) = 0;
    virtual bool addCookie(const String& name, const String& value, int32_t maxAge, const String& domain,
                           const String& path, bool secure) = 0;
    virtual bool setHeader(const String& name, const String& value) = 0;
};

class HTTPHeaders : public WithInterfaces<CodeObject, IHTTPRequestHeaders, IHTTPResponseHeaders> {
    LARK_DECLARE_CLASS(HTTPHeaders)
public:
    HTTPHeaders();
    ~HTTPHeaders() override;

    void reset();
    // Reads one header block, up to and including its empty line. A limit
    // above 0 caps the counted bytes (those of names and values): reaching
    // it throws a Throwable "Maximum request length exceeded". A null
    // stream throws NullPointerException.
    void read(InputStream* in, int32_t limit);
    void addHeader(const String& name, const String& value);
    // The first field of that name, ignoring case; empty when none.
    String getHeader(const String& name) const override;
    int32_t getHeaderCount() const { return static_cast<int32_t>(m_fields.size()); }
    String getHeaderName(int32_t index) const;
    String getHeaderValue(int32_t index) const;
    bool isChunked() const { return m_bChunked; }
    bool isConnectionClose() const { return m_bConnectionClose; }
    bool isDateSeen() const { return m_bDateSeen; }
    int32_t getContentLength() const override { return m_nContentLength; }
    String getContentType() const override { return m_contentType; }
    // The caller owns one reference of the new enumeration.
    void getHeaderNames(HeaderEnumeration** out) override;
    // The "Last-modified" field as a date; null when absent or empty.
    void getLastModified(Date** out) const;

    int64_t getIfModifiedSince() const override;
    // A cookie of the "Cookie" field; a malformed field throws "Bad Cookie
    // format : " and its value, and is tried again on the next lookup.
    String getCookie(const String& name) override;
    String getUserAgent() const override;

    void setContentType(const String& type) override { m_contentType = type; }
    void setContentLength(int32_t length) override { m_nContentLength = length; }
    void setLastModified(int64_t millis) override;
    bool addCookie(const String& name, const String& value, int32_t maxAge, const String& domain,
                   const String& path, bool secure) override;
    // Content-Type sets the member only; fields that the transport owns
    // (content-length, server, connection, keep-alive, allow,
    // transfer-encoding) are refused with false; others are appended.
    bool setHeader(const String& name, const String& value) override;

private:
    struct Field {
        String name;
        String value;
    };
    void appendField(const String& name, const String& value);
    void noteHeader(const Field& field);
    void readCookies();

    std::vector<Field> m_fields;  // capacity grows by 8 and never shrinks
    String m_contentType;
    int32_t m_nContentLength;
    bool m_bChunked;
    bool m_bConnectionClose;
    bool m_bDateSeen;
    HashTableStringString m_requestCookies;
    bool m_bCookiesRead;
    StringBuffer m_workText;
};

// Walks the fields of a table as "name = value" texts. Holds no reference:
// the table must outlive it.
class HeaderEnumeration : public CodeObject {
    LARK_DECLARE_CLASS(HeaderEnumeration)
public:
    HeaderEnumeration() : m_pHeaders(nullptr), m_nIndex(0) {}
    explicit HeaderEnumeration(const HTTPHeaders* headers) : m_pHeaders(headers), m_nIndex(0) {}

    bool hasMoreElements() const;
    // The next text, valid until the next call; null at the end.
    const String* nextElement();

private:
    const HTTPHeaders* m_pHeaders;
    int32_t m_nIndex;
    String m_current;
};

// A new date, or a Throwable "not a month name", "failed to find time
// section" or "Cannot convert to time".
SmartObject<Date> parseHttpDate(const String& text);
// "%a, %d %b %Y %H:%M:%S GMT" in UTC with English names; empty when the
// date cannot be broken down.
String formatHttpDate(const Date* date);
// The current time plus the seconds as "%a, %d %b %Y %H:%M:%S UTC".
void appendCookieExpiry(int32_t seconds, StringBuffer& out);
