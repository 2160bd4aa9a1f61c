// A dialog template (an RT_DIALOG resource): the template object copies the
// bytes and answers the header's questions; an item object reads one dialog
// item of the copy and keeps the template alive. Standard and extended
// templates are told apart by 0xFFFF in the second word.
//
// Layout (little-endian, offsets from the template's start):
//   standard header, 18 bytes: style u32, exStyle u32, count u16, x y cx cy i16
//   extended header, 26 bytes: version u16, 0xFFFF, helpId u32, exStyle u32,
//                              style u32, count u16, x y cx cy i16
//   then menu and class (name or ordinal each), the title (UTF-16 string)
//   and with DS_SETFONT the point size u16 (extended: + weight u16, italic
//   u8, charset u8) and the typeface string.
//   Each item starts at a 4-byte boundary: standard 18 bytes (style, exStyle,
//   x y cx cy, id u16), extended 24 bytes (helpId, exStyle, style, x y cx cy,
//   id u32); then class and title (name or ordinal each) and a u16 count of
//   creation bytes followed by those bytes. The item ends after them.
//   A name or ordinal is 0xFFFF and an ordinal word, a single 0 word, or a
//   NUL-terminated UTF-16 string.
//
// Every read stays inside the copied bytes: a template cut short answers
// what is there (a missing field reads as 0 or empty, an item cut short
// keeps the bytes it has and is the last one).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Object.h"
#include "lang/String.h"

class Font;
class RectangleOb;
class Win32DialogItem;

constexpr uint32_t DS_SETFONT = 0x40;

class Win32DialogTemplate : public ObjectRefCount {
public:
    // Copies the template. No bytes give an empty template. A size of 0
    // measures the template from the bytes, which the caller vouches for
    // (the walk reads at most 64 KB).
    Win32DialogTemplate(const uint8_t* data, uint32_t size);

    bool isExtended() const { return m_bExtended; }
    const uint8_t* getData() const { return m_bytes.data(); }
    uint32_t getSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t getStyle() const;
    uint32_t getExStyle() const;
    bool hasFont() const { return !m_bNoFont; }

    // The header's item count, less the items the bytes do not reach.
    int getItemCount() const { return static_cast<int>(m_items.size()); }
    // Item i, owned by the caller; null outside 0 to count - 1.
    SmartObject<Win32DialogItem> getItem(int index);
    // The title as a name or ordinal.
    String getTitle() const;
    // The typeface, style (1 bold, 2 italic) and point size; null without
    // DS_SETFONT.
    SmartObject<Font> getFont() const;
    // x, y, cx, cy of the header, in dialog units.
    SmartObject<RectangleOb> getBounds() const;

    // The byte size a template at data spans, measured from its fields.
    static uint32_t measure(const uint8_t* data, uint32_t limit);

private:
    struct ItemSpan {
        uint32_t start;
        uint32_t length;
    };

    void layOut();
    uint32_t headerSize() const { return m_bExtended ? 26 : 18; }

    std::vector<uint8_t> m_bytes;
    std::vector<ItemSpan> m_items;
    bool m_bExtended = false;
    bool m_bNoFont = true;
    int64_t m_titleAt = -1;
    int64_t m_fontAt = -1;
};

class Win32DialogItem : public ObjectRefCount {
public:
    // data and length lie inside the owner's copy; a reference to the owner
    // is held.
    Win32DialogItem(Win32DialogTemplate* owner, const uint8_t* data, uint32_t length, bool extended);
    ~Win32DialogItem() override;
    Win32DialogItem(const Win32DialogItem&) = delete;
    Win32DialogItem& operator=(const Win32DialogItem&) = delete;

    bool isExtended() const { return m_bExtended; }
    const uint8_t* getData() const { return m_pData; }
    uint32_t getSize() const { return m_nLength; }

    uint32_t getStyle() const;
    uint32_t getExStyle() const;
    // The 16-bit id zero-extended (standard) or the 32-bit id (extended).
    uint32_t getId() const;
    // "Button", "Edit", "Static", "List box", "Scroll bar", "Combo box" for
    // the ordinals 0x80 to 0x85, another ordinal in decimal, a class name
    // as written, or empty.
    String getClassName() const;
    // The title as a name or ordinal.
    String getText() const;
    SmartObject<RectangleOb> getBounds() const;
    // The names of the style bits for the item's class.
    String getStyleText() const;

private:
    uint32_t headerSize() const { return m_bExtended ? 24 : 18; }

    Win32DialogTemplate* m_pTemplate;  // one reference held
    const uint8_t* m_pData;            // into the template's copy
    uint32_t m_nLength;
    bool m_bExtended;
};

// A name or ordinal at `at`: an ordinal gives the program's own string
// resource of that id, a 0 word or missing bytes the empty string, else the
// UTF-16 text (each unit to one 8-bit character).
String readNameOrOrdinal(const uint8_t* data, uint32_t size, uint32_t at);
// The offset after the name or ordinal at `at`, or -1 when the bytes end
// inside it.
int64_t skipNameOrOrdinal(const uint8_t* data, uint32_t size, int64_t at);
