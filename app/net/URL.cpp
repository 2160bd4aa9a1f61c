/*
 * Splits URL text into its parts once, at construction, and joins them again on request. The
 * parsing constructor cuts off protocol and authority, then hands the rest to setFile, which
 * separates ref, path and query; the constructor from parts shares that last step. The second
 * argument of substring is the index of the last character taken, hence the "- 1" at each such
 * call.
 */
#include "net/URL.h"

#include "lang/Number.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS_WITH(URL, "ObjectRefCount", new (storage) URL())

void URL::throwMalformed() { throw new IllegalArgumentException(String("Malformed URL protocol")); }

URL::URL(const String& text) : m_port(-1) {
    int separator = text.indexOf(String::borrowConstant("://"));
    // Without a separator the index is -1; both that and 0 leave protocol and host empty and the
    // port at -1.
    if (separator <= 0) {
        setFile(text);
        return;
    }
    m_protocol = text.substring(0, separator - 1).toLowerCase();
    if (m_protocol.equals(String::borrowConstant("http")))
        m_port = 80;
    else if (m_protocol.equals(String::borrowConstant("ftp")) || m_protocol.equals(String::borrowConstant("file")))
        m_port = 21;
    else
        throwMalformed();
    int authorityStart = separator + 3;
    int slash = text.indexOf('/', authorityStart);
    int authorityEnd = slash < 0 ? text.length() : slash;
    m_authority = authorityEnd > authorityStart ? text.substring(authorityStart, authorityEnd - 1) : String();
    // "user:password@host:port" names the host after the last "@".
    String hostAndPort = m_authority.substring(m_authority.lastIndexOf('@') + 1);
    int colon = hostAndPort.indexOf(':');
    if (colon == 0) throwMalformed();
    if (colon > 0) {
        m_port = Integer::parseInt(hostAndPort.substring(colon + 1));
        m_host = hostAndPort.substring(0, colon - 1);
    } else {
        m_host = hostAndPort;
    }
    if (slash >= 0) setFile(text.substring(slash));
}

URL::URL(const String& protocol, const String& host, int32_t port, const String& file)
    : m_protocol(protocol), m_host(host), m_port(port) {
    m_authority = port == -1 ? host : host + ":" + String::valueOf(static_cast<int>(port));
    setFile(file);
}

URL::URL(const URL& other)
    : ObjectRefCount(), m_protocol(other.m_protocol), m_host(other.m_host), m_port(other.m_port),
      m_path(other.m_path), m_query(other.m_query), m_ref(other.m_ref), m_authority(other.m_authority),
      m_file(other.m_file) {}

URL::~URL() = default;

// Relies on m_ref and m_query being empty beforehand, since each is set only when its mark is
// found. The ref is cut first, so "/a#b?c" gives path "/a", ref "b?c" and no query.
void URL::setFile(const String& text) {
    int hash = text.indexOf('#');
    if (hash >= 0) {
        m_ref = text.substring(hash + 1);
        m_file = hash > 0 ? text.substring(0, hash - 1) : String();
    } else {
        m_file = text;
    }
    int question = m_file.indexOf('?');
    if (question >= 0) {
        m_path = question > 0 ? m_file.substring(0, question - 1) : String();
        m_query = m_file.substring(question + 1);
    } else {
        m_path = m_file;
    }
}

String URL::toString() const {
    String text = m_protocol.isEmpty() ? m_file : m_protocol + "://" + m_authority + m_file;
    // An empty ref adds nothing, so a bare "#" at the end of the parsed text does not come back.
    if (!m_ref.isEmpty()) text += "#" + m_ref;
    return text;
}

int32_t URL::hashCode() const {
    return m_file.hashCode() ^ m_ref.hashCode() ^ m_host.hashCode() ^ m_protocol.hashCode() ^ m_port;
}
