// A viewer registry that keeps the text a viewer would have been given and
// opens no window.
#pragma once

#include <string>

#include "actions/DocViewerRegistry.h"
#include "io/Stream.h"

class TextCatcher : public DocViewerRegistryImpl {
public:
    void createTextViewer(SmartObject<Object>& component, InputStream* stream) override {
        component = SmartObject<Object>();
        ++m_opened;
        unsigned char buffer[4096];
        for (int got; (got = stream->read(buffer, 0, static_cast<int>(sizeof buffer))) > 0;)
            m_text.append(reinterpret_cast<char*>(buffer), got);
    }
    int m_opened = 0;
    std::string m_text;
};
