// The parts of a URL text: protocol, host, port and file part (path with
// query and reference). Only the parsing the log statistics need is here.
#pragma once

#include "lang/String.h"

class URL {
public:
    // Throws IllegalArgumentException "Malformed URL protocol" for a
    // protocol other than http, ftp or file, or a host that begins with
    // ":". A text without "://" (or with it at its start) is all file part.
    explicit URL(const String& text);

    String getProtocol() const { return m_protocol; }
    String getHost() const { return m_host; }
    int getPort() const { return m_port; }
    String getFile() const { return m_file; }

private:
    String m_protocol;
    String m_host;
    int m_port;  // -1 when none
    String m_file;
};
