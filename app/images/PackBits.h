// The PackBits run-length scheme (PSD channels compressed with method 1):
// a signed header byte h gives a repeat of the next byte 1 - h times
// (h -1 to -127), h + 1 literal bytes (h 0 to 127), or nothing (h -128).
// RleDecoder expands it from a stream in pieces of any size; a run split
// between two reads goes on where it stopped.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/Compression.h"

// The refill buffer, the source and the run state of a decoder that reads
// its compressed bytes ahead.
class BufferedDecoder : public Decoder {
public:
    static constexpr int32_t kUnit = 256;

    explicit BufferedDecoder(InputStream* source);
    ~BufferedDecoder() override;

    int read(unsigned char* buffer, int offset, int length) override = 0;

    enum RunState { betweenRuns = 0, inRepeat = 1, inLiteral = 2 };

    std::vector<uint8_t> m_buffer;  // 2 units
    int32_t m_available;            // -1 once the source reported its end
    int32_t m_position;
    int32_t m_runState;
    int32_t m_repeatCount;
    int32_t m_literalCount;
    InputStreamPtr m_pSource;

protected:
    // True when a byte is ready at the position, refilling when needed.
    bool ensureByte();
};

class RleDecoder : public BufferedDecoder {
public:
    explicit RleDecoder(InputStream* source) : BufferedDecoder(source), m_repeatValue(0) {}

    // length bytes, fewer only when the source ended between runs, -1 when
    // it ended before any; throws Exception "Unexpected end-of-file." when
    // it ends inside a run.
    int read(unsigned char* buffer, int offset, int length) override;
    // Forgets the buffered bytes and the run; the source stays where it is.
    void reset() override;

    uint8_t m_repeatValue;

private:
    uint8_t nextByteInRun();
};
