// A uniform resource locator: protocol "://" authority file, where the
// authority is a host with an optional ":port" and the file is a path with
// an optional "?query"; a "#ref" may follow. Only "http", "ftp" and "file"
// are accepted as protocols. A URL never changes after construction; the
// HTTP client reads its members directly.
#pragma once

#include <cstdint>

#include "core/Class.h"
#include "lang/String.h"

class URL : public ObjectRefCount {
    LARK_DECLARE_CLASS(URL)
public:
    // All texts empty, port 0 (the class record's constructor hook).
    URL() : m_port(0) {}
    // Throws IllegalArgumentException "Malformed URL protocol" for a
    // protocol other than http, ftp or file, or an authority that begins
    // with ":". A text without "://" (or with it at its start) is all file
    // part. A port that is not a number reads as its leading digits, or 0.
    explicit URL(const String& text);
    // Takes protocol, host and port as given (no check, no lower-casing).
    URL(const String& protocol, const String& host, int32_t port, const String& file);
    URL(const URL& other);
    ~URL() override;

    String getProtocol() const { return m_protocol; }
    String getHost() const { return m_host; }
    int32_t getPort() const { return m_port; }
    String getFile() const { return m_file; }
    String getRef() const { return m_ref; }

    String toString() const override;
    int32_t hashCode() const override;

    String m_protocol;   // lower-cased when parsed; empty without "://"
    String m_host;       // as written
    int32_t m_port;      // -1 when none; 80 for http, 21 for ftp and file
    String m_path;       // file part before the first "?"
    String m_query;      // file part after the first "?"
    String m_ref;        // text after the first "#"
    String m_authority;  // host and port as written, or built from them
    String m_file;       // path and query

private:
    // Splits a file part into file, path, query and ref.
    void setFile(const String& text);
    [[noreturn]] static void throwMalformed();
};
