/*
 * Decodes a Win32 dialog template, in the plain or the extended form, from raw bytes. The template
 * keeps its own copy; layOut finds the offsets of the title, the font and the items once, and the
 * getters read their fields from the bytes on each call. Items point into that copy and hold a
 * reference on the template. The helpers that step over variable-length fields return -1 when the
 * bytes end and also accept -1, so that steps can be chained and checked once.
 */
#include "winbin/dialogs/Win32DialogTemplate.h"

#include <string>

#include "core/Module.h"
#include "io/ByteReader.h"
#include "lang/Number.h"
#include "larkwin/Values.h"
#include "winbin/dialogs/ResourceNameTables.h"
#include "winbin/dialogs/Utf16Text.h"

namespace {

// The word that announces a numeric id in place of a string, and that marks the extended form when
// it is the template's second word.
constexpr uint16_t kOrdinal = 0xFFFF;
// A template measured without a size is taken to lie in at most this many
// bytes.
constexpr uint32_t kMeasureLimit = 0x10000;
constexpr int kBoldWeight = 700;

uint16_t wordAt(const uint8_t* data, uint32_t size, int64_t at) {
    // A negative offset reads as 0, so callers that must tell a missing word from a zero one
    // compare the offset with the size first.
    uint16_t v = 0;
    if (at >= 0) ByteReader(data, size).peekU16(static_cast<size_t>(at), &v);
    return v;
}

uint32_t dwordAt(const uint8_t* data, uint32_t size, int64_t at) {
    uint32_t v = 0;
    if (at >= 0) ByteReader(data, size).peekU32(static_cast<size_t>(at), &v);
    return v;
}

int16_t shortAt(const uint8_t* data, uint32_t size, int64_t at) { return static_cast<int16_t>(wordAt(data, size, at)); }

// Items start on 4-byte boundaries counted from the start of the template: 61 becomes 64, and 64
// stays.
int64_t alignUp4(int64_t at) { return (at + 3) & ~int64_t{3}; }

// The offset after the NUL-terminated UTF-16 string at `at`, or -1.
int64_t skipString(const uint8_t* data, uint32_t size, int64_t at) {
    if (at < 0) return -1;
    ByteReader reader(data, size);
    if (!reader.seek(static_cast<size_t>(at))) return -1;
    uint16_t unit = 0;
    while (reader.readU16LE(&unit))
        if (unit == 0) return static_cast<int64_t>(reader.offset());
    return -1;
}

// The UTF-16 text at `at`, up to its terminator or the end.
String textAt(const uint8_t* data, uint32_t size, int64_t at) {
    ByteReader reader(data, size);
    if (at < 0 || !reader.seek(static_cast<size_t>(at))) return String();
    std::string text = readUtf16Text(reader);
    return String(text.data(), static_cast<int>(text.size()));
}

// Where the font fields start after the title, and the first item after
// the font; each -1 when the bytes end before.
struct HeaderEnd {
    int64_t titleAt;
    int64_t fontAt;
    int64_t itemsAt;
};

HeaderEnd readHeaderEnd(const uint8_t* data, uint32_t size, bool extended, bool withFont) {
    HeaderEnd end{-1, -1, -1};
    // The fixed header takes 18 bytes, or 26 when extended. The menu and the window class follow,
    // each a string or an ordinal, and after them the title.
    end.titleAt = skipNameOrOrdinal(data, size, skipNameOrOrdinal(data, size, extended ? 26 : 18));
    int64_t at = skipString(data, size, end.titleAt);
    if (at >= 0 && withFont) {
        end.fontAt = at;
        // The plain form stores just the point size before the face name; the extended one adds
        // weight, italic and character set.
        at += extended ? 6 : 2;
        at = at <= int64_t{size} ? skipString(data, size, at) : -1;
    }
    end.itemsAt = at;
    return end;
}

// The end of the item at `at` (after its creation data), or -1 when the
// bytes end inside it.
int64_t itemEnd(const uint8_t* data, uint32_t size, int64_t at, bool extended) {
    // The fixed fields come first, then class and text, then a count word with the creation data.
    at += extended ? 24 : 18;
    if (at > int64_t{size}) return -1;
    at = skipNameOrOrdinal(data, size, skipNameOrOrdinal(data, size, at));
    if (at < 0 || at + 2 > int64_t{size}) return -1;
    at += 2 + int64_t{wordAt(data, size, at)};
    return at <= int64_t{size} ? at : -1;
}

bool isExtendedTemplate(const uint8_t* data, uint32_t size) { return wordAt(data, size, 2) == kOrdinal; }

}  // namespace

int64_t skipNameOrOrdinal(const uint8_t* data, uint32_t size, int64_t at) {
    // There are three encodings: 0xFFFF with an id takes four bytes, a zero word alone is an empty
    // field of two bytes, and anything else is a string up to its NUL.
    if (at < 0 || at + 2 > int64_t{size}) return -1;
    uint16_t first = wordAt(data, size, at);
    if (first == kOrdinal) return at + 4 <= int64_t{size} ? at + 4 : -1;
    if (first == 0) return at + 2;
    return skipString(data, size, at);
}

String readNameOrOrdinal(const uint8_t* data, uint32_t size, uint32_t at) {
    if (int64_t{at} + 2 > int64_t{size}) return String();
    uint16_t first = wordAt(data, size, at);
    if (first == kOrdinal) {
        if (int64_t{at} + 4 > int64_t{size}) return String();
        // An ordinal is used as a string id in the main module; without a main module the text is
        // empty.
        CodeModule* main = globalModuleRegistry()->getMainModule();
        return main ? main->loadString(wordAt(data, size, at + 2)) : String();
    }
    return textAt(data, size, at);
}

// ---------------------------------------------------------------------------
// The template

Win32DialogTemplate::Win32DialogTemplate(const uint8_t* data, uint32_t size) {
    if (!data) return;
    // Size 0 means that the length is not known, so it is worked out from the structure, looking
    // no further than kMeasureLimit.
    if (size == 0) size = measure(data, kMeasureLimit);
    m_bytes.assign(data, data + size);
    layOut();
}

uint32_t Win32DialogTemplate::measure(const uint8_t* data, uint32_t limit) {
    if (!data) return 0;
    bool extended = isExtendedTemplate(data, limit);
    uint32_t style = dwordAt(data, limit, extended ? 12 : 0);
    HeaderEnd end = readHeaderEnd(data, limit, extended, (style & DS_SETFONT) != 0);
    // The limit itself is the answer whenever the structure does not end within it. Otherwise the
    // result is the end of the last item, without any padding after it.
    if (end.itemsAt < 0) return limit;
    int64_t at = end.itemsAt;
    uint16_t count = wordAt(data, limit, extended ? 16 : 8);
    for (int i = 0; i < count; ++i) {
        at = itemEnd(data, limit, alignUp4(at), extended);
        if (at < 0) return limit;
    }
    return static_cast<uint32_t>(at);
}

// Finds the title, the font and every item that starts inside the bytes.
void Win32DialogTemplate::layOut() {
    const uint8_t* data = m_bytes.data();
    uint32_t size = getSize();
    // m_bExtended must be known before getStyle is called, which reads offset 12 or 0 depending on
    // it. The style in turn decides whether font fields follow the title.
    m_bExtended = isExtendedTemplate(data, size);
    m_bNoFont = (getStyle() & DS_SETFONT) == 0;
    if (size < headerSize()) return;
    HeaderEnd end = readHeaderEnd(data, size, m_bExtended, !m_bNoFont);
    m_titleAt = end.titleAt;
    m_fontAt = end.fontAt;
    int64_t at = end.itemsAt;
    int count = wordAt(data, size, m_bExtended ? 16 : 8);
    for (int i = 0; i < count && at >= 0; ++i) {
        at = alignUp4(at);
        if (at >= int64_t{size}) break;
        int64_t next = itemEnd(data, size, at, m_bExtended);
        // An item cut short keeps what it has and is the last one.
        int64_t stop = next < 0 ? int64_t{size} : next;
        m_items.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(stop - at)});
        // After an item that was cut short this is -1, which ends the loop even if the count
        // promises more.
        at = next;
    }
}

uint32_t Win32DialogTemplate::getStyle() const { return dwordAt(getData(), getSize(), m_bExtended ? 12 : 0); }

uint32_t Win32DialogTemplate::getExStyle() const { return dwordAt(getData(), getSize(), m_bExtended ? 8 : 4); }

SmartObject<Win32DialogItem> Win32DialogTemplate::getItem(int index) {
    if (index < 0 || index >= getItemCount()) return SmartObject<Win32DialogItem>();
    const ItemSpan& span = m_items[static_cast<size_t>(index)];
    return SmartObject<Win32DialogItem>::adopt(
        new Win32DialogItem(this, m_bytes.data() + span.start, span.length, m_bExtended));
}

String Win32DialogTemplate::getTitle() const {
    if (m_titleAt < 0) return String();
    return readNameOrOrdinal(getData(), getSize(), static_cast<uint32_t>(m_titleAt));
}

SmartObject<Font> Win32DialogTemplate::getFont() const {
    if (m_bNoFont || m_fontAt < 0) return SmartObject<Font>();
    const uint8_t* data = getData();
    uint32_t size = getSize();
    int points = wordAt(data, size, m_fontAt);
    int style = Font::PLAIN;
    // Only the extended form stores weight and italic, so a plain template's font stays PLAIN. A
    // weight of 700 with the italic byte set gives ITALIC + BOLD.
    if (m_bExtended) {
        uint8_t italic = 0;
        ByteReader(data, size).peekU8(static_cast<size_t>(m_fontAt + 4), &italic);
        if (italic != 0) style = Font::ITALIC;
        if (wordAt(data, size, m_fontAt + 2) >= kBoldWeight) style += Font::BOLD;
    }
    String face = textAt(data, size, m_fontAt + (m_bExtended ? 6 : 2));
    return makeObject<Font>(face, style, points);
}

SmartObject<RectangleOb> Win32DialogTemplate::getBounds() const {
    const uint8_t* data = getData();
    uint32_t size = getSize();
    int64_t at = m_bExtended ? 18 : 10;
    // The fields are read as signed, so 0xFFF6 is -10 and not 65526.
    return makeObject<RectangleOb>(shortAt(data, size, at), shortAt(data, size, at + 2), shortAt(data, size, at + 4),
                                   shortAt(data, size, at + 6));
}

// ---------------------------------------------------------------------------
// One item

Win32DialogItem::Win32DialogItem(Win32DialogTemplate* owner, const uint8_t* data, uint32_t length, bool extended)
    : m_pTemplate(owner), m_pData(data), m_nLength(data ? length : 0), m_bExtended(extended) {
    // m_pData points into the template's bytes, so the item must keep the template alive; the
    // destructor gives the reference back.
    if (m_pTemplate) m_pTemplate->AddRef();
}

Win32DialogItem::~Win32DialogItem() {
    if (m_pTemplate) m_pTemplate->Release();
}

uint32_t Win32DialogItem::getStyle() const { return dwordAt(m_pData, m_nLength, m_bExtended ? 8 : 0); }

// Offset 4 serves both forms: the field follows the style in the plain one and the help id in the
// extended one.
uint32_t Win32DialogItem::getExStyle() const { return dwordAt(m_pData, m_nLength, 4); }

uint32_t Win32DialogItem::getId() const {
    return m_bExtended ? dwordAt(m_pData, m_nLength, 20) : wordAt(m_pData, m_nLength, 16);
}

String Win32DialogItem::getClassName() const {
    uint32_t at = headerSize();
    if (int64_t{at} + 2 > int64_t{m_nLength}) return String();
    if (wordAt(m_pData, m_nLength, at) == kOrdinal) {
        if (int64_t{at} + 4 > int64_t{m_nLength}) return String();
        uint16_t ordinal = wordAt(m_pData, m_nLength, at + 2);
        // Known ordinals give the display text that getItemStyleText compares with, so 0x85
        // becomes "Combo box"; others give their number, 0x90 as "144".
        if (const NameTableEntry* entry = globalControlClassNames().find(ordinal)) return entry->m_strDisplay;
        return Integer::toString(static_cast<int32_t>(ordinal));
    }
    return textAt(m_pData, m_nLength, at);
}

String Win32DialogItem::getText() const {
    // The text comes right after the class, whose length varies, so the class has to be stepped
    // over first.
    int64_t at = skipNameOrOrdinal(m_pData, m_nLength, headerSize());
    if (at < 0) return String();
    return readNameOrOrdinal(m_pData, m_nLength, static_cast<uint32_t>(at));
}

SmartObject<RectangleOb> Win32DialogItem::getBounds() const {
    int64_t at = m_bExtended ? 12 : 8;
    return makeObject<RectangleOb>(shortAt(m_pData, m_nLength, at), shortAt(m_pData, m_nLength, at + 2),
                                   shortAt(m_pData, m_nLength, at + 4), shortAt(m_pData, m_nLength, at + 6));
}

String Win32DialogItem::getStyleText() const { return getItemStyleText(getClassName(), getStyle()); }
