// Dialog templates made byte by byte for the tests, standard or extended
// from one description, as a resource compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestItem {
    // A predefined class by ordinal (0x80...), else a class name.
    uint16_t ordinal;
    std::string className;
    std::string text;
    uint32_t id;
    uint32_t style;
    uint32_t exStyle;
    int16_t x, y, cx, cy;
    std::string creationData = std::string();
    // A title given by ordinal (0 for a text title).
    uint16_t textOrdinal = 0;
};

struct TestDialog {
    uint32_t style;
    std::string title;
    int16_t x, y, cx, cy;
    uint16_t points;
    std::string face;
    uint16_t weight = 400;
    uint8_t italic = 0;
    std::vector<TestItem> items;
};

namespace dialogbytes {

// The low byte goes first whatever the host's own order. Bits above the low 16 are dropped, so a
// larger size or id is cut.
inline void put16(std::string& b, uint32_t v) { b.push_back(char(v & 0xFF)), b.push_back(char((v >> 8) & 0xFF)); }
inline void put32(std::string& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }
inline void putText(std::string& b, const std::string& text) {
    for (char c : text) put16(b, uint8_t(c));
    put16(b, 0);
}
// Pads by the length of b, so b must hold the template from its very first byte.
inline void align4(std::string& b) {
    while (b.size() % 4) b.push_back(0);
}

// Padding goes before an item and not after it, so the template ends with the last item's creation
// data.
inline void putItem(std::string& b, const TestItem& item, bool extended) {
    align4(b);
    // The two forms hold the styles in opposite order, and the extended one leads with a help id,
    // left 0 here.
    if (extended) {
        put32(b, 0), put32(b, item.exStyle), put32(b, item.style);
    } else {
        put32(b, item.style), put32(b, item.exStyle);
    }
    for (int16_t v : {item.x, item.y, item.cx, item.cy}) put16(b, uint16_t(v));
    extended ? put32(b, item.id) : put16(b, item.id);
    if (item.ordinal)
        put16(b, 0xFFFF), put16(b, item.ordinal);
    else
        putText(b, item.className);
    if (item.textOrdinal)
        put16(b, 0xFFFF), put16(b, item.textOrdinal);
    else
        putText(b, item.text);
    put16(b, uint32_t(item.creationData.size()));
    b += item.creationData;
}

}  // namespace dialogbytes

inline std::string templateBytes(const TestDialog& dialog, bool extended) {
    using namespace dialogbytes;
    std::string b;
    if (extended) {
        put16(b, 1), put16(b, 0xFFFF), put32(b, 0), put32(b, 0), put32(b, dialog.style);
    } else {
        put32(b, dialog.style), put32(b, 0);
    }
    put16(b, uint32_t(dialog.items.size()));
    for (int16_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy}) put16(b, uint16_t(v));
    // No menu and the default window class, a zero word each.
    put16(b, 0), put16(b, 0), putText(b, dialog.title);
    // The font fields may be there only when this bit is set; a reader would otherwise take them
    // for the first item.
    if (dialog.style & 0x40) {
        put16(b, dialog.points);
        // Italic and character set take one byte each, so together they keep the face name on a
        // word boundary.
        if (extended) put16(b, dialog.weight), b.push_back(char(dialog.italic)), b.push_back(1);
        putText(b, dialog.face);
    }
    for (const TestItem& item : dialog.items) putItem(b, item, extended);
    return b;
}
