// Text files as the Windows tools wrote them: each line ends in CR LF.
#pragma once

#include <initializer_list>
#include <string>

inline std::string crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}
