#include "TraceCapture.h"

TraceCapture::TraceCapture() {
    getTraceSink(&m_previousSink, &m_previousContext);
    setTraceSink(&TraceCapture::receive, this);
}

TraceCapture::~TraceCapture() { setTraceSink(m_previousSink, m_previousContext); }

void TraceCapture::receive(const char* piece, void* context) {
    TraceCapture* self = static_cast<TraceCapture*>(context);
    self->m_text += piece;
    if (self->m_nPieces++) self->m_pieces += '|';
    self->m_pieces += piece;
}

std::string TraceCapture::lines() const {
    std::string out;
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') continue;
        out += m_text[i];
    }
    return out;
}
