// Small JPEG files made byte by byte for the structure and entropy tests:
// segments with their length fields, and entropy-coded bits packed most
// significant first, filled with ones and with 0xFF stuffed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JpegBitWriter {
    std::string bytes;
    uint32_t current = 0;
    int used = 0;

    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current = (current << 1) | ((bits >> i) & 1);
            if (++used == 8) emit();
        }
    }
    void emit() {
        bytes += char(current);
        if (uint8_t(current) == 0xFF) bytes += '\0';
        current = 0;
        used = 0;
    }
    std::string finish() {
        while (used) put(1, 1);
        return bytes;
    }
};

struct JpegBuilder {
    std::string bytes;

    static std::string u16(int v) { return std::string{char(v >> 8), char(v & 0xFF)}; }
    JpegBuilder& marker(uint8_t m) {
        bytes += char(0xFF);
        bytes += char(m);
        return *this;
    }
    JpegBuilder& segment(uint8_t m, const std::string& body) {
        marker(m);
        bytes += u16(int(body.size()) + 2) + body;
        return *this;
    }
    JpegBuilder& soi() { return marker(0xD8); }
    JpegBuilder& eoi() { return marker(0xD9); }
    JpegBuilder& jfif() { return segment(0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14)); }
    // One table, every value the same; precision 1 stores 16-bit values.
    JpegBuilder& dqt(int id, int precision, int value) {
        std::string body(1, char(precision << 4 | id));
        for (int k = 0; k < 64; ++k) body += precision ? u16(value) : std::string(1, char(value));
        return segment(0xDB, body);
    }
    struct Component {
        int id, h, v, tq;
    };
    JpegBuilder& sof(uint8_t m, int width, int height, const std::vector<Component>& components) {
        std::string body = std::string(1, char(8)) + u16(height) + u16(width) + char(components.size());
        for (const Component& c : components) body += std::string{char(c.id), char(c.h << 4 | c.v), char(c.tq)};
        return segment(m, body);
    }
    static std::string table(int tableClass, int id, const std::vector<int>& counts, const std::vector<int>& symbols) {
        std::string body(1, char(tableClass << 4 | id));
        for (int i = 0; i < 16; ++i) body += char(i < int(counts.size()) ? counts[i] : 0);
        for (int s : symbols) body += char(s);
        return body;
    }
    JpegBuilder& dht(const std::string& tables) { return segment(0xC4, tables); }
    struct ScanComponent {
        int id, dc, ac;
    };
    JpegBuilder& sos(const std::vector<ScanComponent>& components, int ss = 0, int se = 63, int ah = 0, int al = 0) {
        std::string body(1, char(components.size()));
        for (const ScanComponent& c : components) body += std::string{char(c.id), char(c.dc << 4 | c.ac)};
        body += std::string{char(ss), char(se), char(ah << 4 | al)};
        return segment(0xDA, body);
    }
    JpegBuilder& dri(int interval) { return segment(0xDD, u16(interval)); }
    JpegBuilder& raw(const std::string& data) {
        bytes += data;
        return *this;
    }
};

// The test tables. DC: 00 -> category 0, 01 -> 1, 10 -> 2.
// AC: 00 -> EOB, 01 -> ZRL, 10 -> run 0 size 1, 110 -> run 5 size 0
// (invalid in a sequential scan), 111 -> run 14 size 1.
inline std::string testDcTable(int id = 0) { return JpegBuilder::table(0, id, {0, 3}, {0x00, 0x01, 0x02}); }
inline std::string testAcTable(int id = 0) {
    return JpegBuilder::table(1, id, {0, 3, 2}, {0x00, 0xF0, 0x01, 0x50, 0xE1});
}
enum TestCode : uint32_t { kDc0 = 0b00, kDc1 = 0b01, kEob = 0b00, kZrl = 0b01, kAc01 = 0b10 };
const uint32_t kAc50 = 0b110, kAcE1 = 0b111;

// A grey picture of the size with quantisation 1, the test tables and the
// scan data given.
inline std::string greyFile(int width, int height, const std::string& data, int restart = 0) {
    JpegBuilder b;
    b.soi().jfif().dqt(0, 0, 1).sof(0xC0, width, height, {{1, 1, 1, 0}});
    b.dht(testDcTable() + testAcTable());
    if (restart) b.dri(restart);
    b.sos({{1, 0, 0}}).raw(data).eoi();
    return b.bytes;
}

// An MCU of one grey block: DC difference category 0, then EOB.
inline void flatBlock(JpegBitWriter& w) {
    w.put(kDc0, 2);
    w.put(kEob, 2);
}
