// Records the message boxes shown for the length of a scope; each answers
// its default button.
#pragma once

#include <string>
#include <vector>

#include "core/Module.h"

class MessageCapture {
public:
    MessageCapture() : m_previous(setMessageBoxHook(record)) { texts().clear(); }
    ~MessageCapture() { setMessageBoxHook(m_previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<std::string>& shown() const { return texts(); }
    void clear() { texts().clear(); }

private:
    static std::vector<std::string>& texts() {
        static std::vector<std::string> s_texts;
        return s_texts;
    }
    static int record(const char* text, const char*, uint32_t style) {
        texts().push_back(text);
        return defaultMessageBoxAnswer(style);
    }

    MessageBoxHook m_previous;
};
