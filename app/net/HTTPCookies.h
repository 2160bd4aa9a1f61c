// The client's cookie table and the Basic credential. Cookies come from the
// "Set-Cookie" fields of answers ("name=value; expires=...; path=/;
// domain=d; secure") and go back as one request line "Cookie:a=1;b=2;".
// A cookie goes back only to the server that set it (or, with a domain
// attribute, to hosts inside that domain), only under its path, and a
// "secure" cookie never goes over this plain-text client.
#pragma once

#include <cstdint>

#include "io/Stream.h"
#include "lang/String.h"
#include "net/URL.h"
#include "util/Date.h"
#include "util/HashTable.h"

// A plain record from the global allocator, owned by the cookie table.
struct CookieEntry {
    String m_name;
    String m_value;
    SmartObject<Date> m_expires;  // 1970-01-01 unless "expires" was readable
    String m_path;                // as the "path" attribute gave it
    String m_domain;              // as the "domain" attribute gave it
    uint8_t m_secure;
    String m_originHost;          // the host of the answer that set it
    String m_originPath;          // that answer's request path

    static CookieEntry* create();
    static void destroy(CookieEntry* entry);
};

// Stores the cookie of one Set-Cookie value, set by an answer to a request
// for origin; an empty value does nothing. A cookie whose domain attribute
// does not cover the origin host is refused; one of a stored name replaces
// the stored one.
void storeCookie(HashTableString& table, const String& value, const URL& origin);
void parseSetCookie(CookieEntry* entry, const String& value);
void parseCookiePair(CookieEntry* entry, const String& text);
void parseCookieAttribute(CookieEntry* entry, const String& text);
// Whether the entry may go with a request for target.
bool cookieMatches(const CookieEntry* entry, const URL& target);
// Writes the Cookie line of the entries that match target; nothing when
// none does.
void writeCookieLine(const HashTableString& table, const URL& target, OutputStream* out);
// Frees every entry and empties the table.
void clearCookies(HashTableString& table);
// RFC 2045 base64 of the text's bytes, without line breaks.
String encodeBase64(const String& text);
