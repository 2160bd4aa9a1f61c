#include "net/URL.h"

#include "lang/Throwable.h"

URL::URL(const String& text) : m_port(-1) {
    int separator = text.indexOf(String::borrowConstant("://"));
    if (separator <= 0) {
        m_file = text;
        return;
    }
    m_protocol = text.substring(0, separator - 1).toLowerCase();
    bool known = m_protocol.equals(String::borrowConstant("http")) || m_protocol.equals(String::borrowConstant("ftp")) ||
                 m_protocol.equals(String::borrowConstant("file"));
    int hostStart = separator + 3;
    if (!known || (hostStart < text.length() && text.charAt(hostStart) == ':'))
        throw new IllegalArgumentException(String("Malformed URL protocol"));
    int slash = text.indexOf(String::borrowConstant("/"), hostStart);
    int hostEnd = slash < 0 ? text.length() : slash;
    String host = text.substring(hostStart, hostEnd - 1);
    int colon = host.indexOf(String::borrowConstant(":"));
    if (colon >= 0) {
        String port = host.substring(colon + 1);
        host = host.substring(0, colon - 1);
        int value = 0;
        bool digits = !port.isEmpty() && port.length() <= 5;
        for (int i = 0; digits && i < port.length(); i++) {
            char c = port.charAt(i);
            digits = c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        if (digits) m_port = value;
    }
    m_host = host;
    if (slash >= 0) m_file = text.substring(slash);
}
