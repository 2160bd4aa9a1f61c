// Compression streams over zlib.
//
// Decoder is the base of every decompressor of the program: read answers up
// to the asked number of bytes, or -1 at the end of the data. DecoderInput
// inflates the bytes of another InputStream (zlib format, or raw deflate
// after startRaw); EncoderOutput deflates what is written to it into
// another OutputStream (zlib format, or raw deflate after startRaw).
//
// Contracts the readers of archives rely on:
//   - a call that decodes some bytes and then meets the end of the source
//     answers those bytes; the next call answers -1;
//   - a source that ends before the compressed stream does is an IOException
//     ("Unexpected end of compressed data"); reading past the stream's end
//     answers -1;
//   - raw mode is true raw deflate: nothing is written after the deflate
//     data, and bytes after it in the source (the 4-byte trailer that older
//     writers added) are ignored.
#pragma once

#include <cstdint>

#include "io/ByteArray.h"
#include "io/Stream.h"

struct z_stream_s;

// The CRC-32 of the bytes, fed to zlib in steps its length type holds.
uint32_t crcOf(const uint8_t* data, uint32_t length);

class Decoder : public CodeObject {
    LARK_DECLARE_CLASS(Decoder)
public:
    Decoder() {}

    // Places up to length bytes at buffer + offset; answers the count, or -1
    // at the end of the data.
    virtual int read(unsigned char* buffer, int offset, int length);
    // Returns the decoder to its starting state.
    virtual void reset() {}

    // Decodes everything into the sink, growing it 4096 bytes at a time.
    void readAll(IGrowableByteArray* sink);
    // The decoded bytes as a new in-memory stream, read from their start.
    InputStreamPtr toInputStream();
};

class DecoderInput : public WithInterfaces<Decoder, InputStream> {
    LARK_DECLARE_CLASS(DecoderInput)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Throws NullPointerException without a source and IOException when
    // zlib refuses to start.
    explicit DecoderInput(InputStream* source);
    ~DecoderInput() override;


    // Switches to raw deflate data; call before the first read.
    int startRaw();

    int read(unsigned char* buffer, int offset, int length) override;
    void reset() override;

    int available() override { return 1; }
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* buffer, int length) override { return read(buffer, 0, length); }
    int read() override;
    int32_t skip(int32_t n) override;

    static const int kBufferSize = 1024;

private:
    enum State { reading, atEnd, truncated };
    bool refill();
    int endOfSource(int produced);

    InputStream* m_pSource;
    z_stream_s* m_pInflater;
    unsigned char m_bufInput[kBufferSize];
    State m_state;
};

class EncoderOutput : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(EncoderOutput)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Throws NullPointerException without a target and IOException when
    // zlib refuses the level.
    EncoderOutput(OutputStream* target, int level);
    ~EncoderOutput() override;


    // Makes the output raw deflate data: no header, no trailer.
    void startRaw();
    // Ends the current compressed stream; does nothing when nothing was
    // written since the last finish.
    void finish();
    // The bytes the last finish produced since the stream began.
    int32_t getCompressedSize() const { return m_nCompressedSize; }

    void write(const unsigned char* buffer, int offset, int length) override;
    void close() override;
    void flush() override;
    void write(const unsigned char* buffer, int length) override { write(buffer, 0, length); }
    void write(int value) override;

    static const int kBufferSize = 1024;

private:
    void checkReady() const;
    void drainBuffer();
    void finishStream();
    void recover();

    OutputStream* m_pTarget;
    z_stream_s* m_pDeflater;
    unsigned char m_bufOutput[kBufferSize];
    int32_t m_nLevel;
    bool m_bClean;
    int32_t m_nCompressedSize;
};
