/*
 * Turns the Set-Cookie values of answers into entries of a cookie table, picks the entries that
 * fit a later request, and encodes text as base64. storeCookie parses a value into a fresh entry,
 * checks its domain against the answering host and files it under the cookie's name, together with
 * that host and request path. writeCookieLine later walks the table and lets cookieMatches judge
 * each entry by those saved facts. The table holds bare pointers, so an entry has to go through
 * CookieEntry::destroy when it is refused, replaced or cleared.
 */
#include "net/HTTPCookies.h"

#include <new>

#include "lang/Throwable.h"
#include "memory/Memory.h"
#include "net/HTTPHeaders.h"
#include "util/StringTokenizer.h"

namespace {

// Host names compare without case; a leading "." of a domain is dropped.
bool domainCovers(const String& domainAttribute, const String& host) {
    String domain = domainAttribute.startsWith(String::borrowConstant(".")) ? domainAttribute.substring(1)
                                                                             : domainAttribute;
    if (domain.isEmpty()) return false;
    if (host.equalsIgnoreCase(domain)) return true;
    // A bare top-level name ("org") would spread a cookie to every site under it.
    if (domain.indexOf('.') < 0) return false;
    // A numeric address stands for one machine only.
    if (host.indexOfFirstOf(String::borrowConstant("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) < 0)
        return false;
    int start = host.length() - domain.length();
    return start > 0 && host.charAt(start - 1) == '.' && host.regionMatches(true, start, domain, 0, domain.length());
}

// A URL without a path counts as "/", or a cookie for "/" would not match it in pathCovers.
String requestPath(const URL& url) { return url.m_path.isEmpty() ? String("/") : url.m_path; }

// The folder of the request that set a cookie without a usable path.
String defaultPath(const String& originPath) {
    // The end index of substring is inclusive: "/a/b" has its last slash at 2, so substring(0, 1)
    // gives "/a". "/b" has it at 0 and gives "/".
    int slash = originPath.lastIndexOf('/');
    return slash <= 0 ? String("/") : originPath.substring(0, slash - 1);
}

// A bare prefix is not enough, the match must stop at a folder border: "/a" covers "/a" and "/a/b"
// but not "/ab". A cookie path ending in "/" already carries that border.
bool pathCovers(const String& cookiePath, const String& path) {
    if (!path.startsWith(cookiePath)) return false;
    return path.length() == cookiePath.length() || cookiePath.endsWith(String::borrowConstant("/")) ||
           path.charAt(cookiePath.length()) == '/';
}

void writeBytes(OutputStream* out, const String& text) {
    out->write(reinterpret_cast<const unsigned char*>(text.data()), text.length());
}

}  // namespace

CookieEntry* CookieEntry::create() {
    void* storage = globalAllocObject(sizeof(CookieEntry));
    CookieEntry* entry = new (storage) CookieEntry();
    // These members get their starting values here, so that an entry without "expires" or "secure"
    // still holds a date and a definite flag.
    entry->m_expires = makeObject<Date>(int64_t{0});
    entry->m_secure = 0;
    return entry;
}

// Counterpart of create: the destructor releases the strings and the date, then the storage goes
// back to the allocator it came from with the same size. Plain delete would not fit. Null is
// accepted, which storeCookie relies on when no entry of that name is stored.
void CookieEntry::destroy(CookieEntry* entry) {
    if (!entry) return;
    entry->~CookieEntry();
    globalFreeObject(entry, sizeof(CookieEntry));
}

void parseCookiePair(CookieEntry* entry, const String& text) {
    int equals = text.indexOf('=');
    if (equals < 0) return;
    // The split is at the first "=", so "a=b=c" gives the name "a" and the value "b=c".
    entry->m_name = text.substring(0, equals - 1).trim();
    entry->m_value = text.substring(equals + 1).trim();
}

// Fills one attribute into the entry. A word without "=" matters only if it is "secure"; unknown
// names are passed over, and a repeated attribute overwrites the earlier one.
void parseCookieAttribute(CookieEntry* entry, const String& text) {
    int equals = text.indexOf('=');
    if (equals < 0) {
        if (text.trim().equalsIgnoreCase(String::borrowConstant("secure"))) entry->m_secure = 1;
        return;
    }
    String name = text.substring(0, equals - 1).trim();
    String value = text.substring(equals + 1).trim();
    if (name.equalsIgnoreCase(String::borrowConstant("expires"))) {
        // An unreadable date leaves the cookie without an expiry.
        try {
            entry->m_expires = parseHttpDate(value);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    } else if (name.equalsIgnoreCase(String::borrowConstant("path"))) {
        entry->m_path = value;
    } else if (name.equalsIgnoreCase(String::borrowConstant("domain"))) {
        entry->m_domain = value;
    }
}

void parseSetCookie(CookieEntry* entry, const String& value) {
    StringTokenizer tokens(value, String(";"));
    int count = tokens.countTokens();
    if (count == 0) return;
    // The first piece is the cookie itself, whatever its name: in "path=1; path=/" the first is
    // the pair and the second the attribute.
    parseCookiePair(entry, tokens.nextToken());
    for (int i = 1; i < count; i++) parseCookieAttribute(entry, tokens.nextToken());
}

void storeCookie(HashTableString& table, const String& value, const URL& origin) {
    if (value.isEmpty()) return;
    CookieEntry* entry = CookieEntry::create();
    parseSetCookie(entry, value);
    if (!entry->m_domain.isEmpty() && !domainCovers(entry->m_domain, origin.m_host)) {
        CookieEntry::destroy(entry);
        return;
    }
    entry->m_originHost = origin.m_host;
    entry->m_originPath = requestPath(origin);
    // The old entry is freed just before put replaces its pointer; nothing may use the table
    // between these two lines, as it would find a dangling pointer.
    CookieEntry::destroy(static_cast<CookieEntry*>(table.get(entry->m_name)));
    table.put(entry->m_name, entry);
}

bool cookieMatches(const CookieEntry* entry, const URL& target) {
    if (entry->m_secure) return false;
    // Without a domain attribute the cookie is bound to exactly the host that set it; subdomains
    // get it only through the attribute.
    bool hostFits = entry->m_domain.isEmpty() ? target.m_host.equalsIgnoreCase(entry->m_originHost)
                                              : domainCovers(entry->m_domain, target.m_host);
    if (!hostFits) return false;
    String cookiePath = entry->m_path.startsWith(String::borrowConstant("/")) ? entry->m_path
                                                                                : defaultPath(entry->m_originPath);
    return pathCovers(cookiePath, requestPath(target));
}

void writeCookieLine(const HashTableString& table, const URL& target, OutputStream* out) {
    String line;
    __Position* pos = table.getFirstAssoc();
    while (pos) {
        String name;
        void* value = nullptr;
        table.getNextAssoc(pos, &name, &value);
        const CookieEntry* entry = static_cast<const CookieEntry*>(value);
        if (cookieMatches(entry, target)) line += entry->m_name + "=" + entry->m_value + ";";
    }
    if (line.isEmpty()) return;
    writeBytes(out, String("Cookie:") + line + "\r\n");
}

void clearCookies(HashTableString& table) {
    __Position* pos = table.getFirstAssoc();
    while (pos) {
        String name;
        void* value = nullptr;
        table.getNextAssoc(pos, &name, &value);
        // The table knows the entries as untyped pointers, so they are destroyed here first. Until
        // the clear below, it holds dangling pointers that must not be followed.
        CookieEntry::destroy(static_cast<CookieEntry*>(value));
    }
    table.clear();
}

String encodeBase64(const String& text) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* bytes = text;
    int length = text.length();
    String encoded;
    for (int i = 0; i < length; i += 3) {
        // The bytes are unsigned, so one above 127 does not spread sign bits into the group. "a"
        // (0x61) gives 0x610000, whose six-bit parts 24 and 16 become "YQ", and the two absent
        // bytes become "==".
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < length) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < length) group |= bytes[i + 2];
        char quad[5] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                        i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=', i + 2 < length ? kAlphabet[group & 63] : '=',
                        0};
        encoded += quad;
    }
    return encoded;
}
