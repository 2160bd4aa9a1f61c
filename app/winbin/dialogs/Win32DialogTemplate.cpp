#include "winbin/dialogs/Win32DialogTemplate.h"

#include <cstring>
#include <string>

#include "core/Module.h"
#include "io/ByteReader.h"
#include "lang/Number.h"
#include "winbin/dialogs/ResourceNameTables.h"

namespace {

constexpr uint16_t kOrdinal = 0xFFFF;
constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT
constexpr uint32_t kStandardHeader = 18, kExtendedHeader = 26;
constexpr uint32_t kStandardItem = 18, kExtendedItem = 24;
// A measured template is taken to lie in at most this many bytes.
constexpr uint32_t kMeasureLimit = 0x10000;
// Controls are counted in a word.
constexpr int kMaxItems = 0xFFFF;

uint16_t wordAt(const std::vector<uint8_t>& bytes, int64_t at) {
    uint16_t v = 0;
    ByteReader(bytes.data(), bytes.size()).peekU16(static_cast<size_t>(at), &v);
    return v;
}

uint32_t dwordAt(const std::vector<uint8_t>& bytes, int64_t at) {
    uint32_t v = 0;
    ByteReader(bytes.data(), bytes.size()).peekU32(static_cast<size_t>(at), &v);
    return v;
}

int64_t alignUp4(int64_t at) { return (at + 3) & ~int64_t{3}; }

// The UTF-16 text at `at`, up to its terminator or the end; low bytes kept.
String textAt(const uint8_t* data, size_t size, size_t at) {
    ByteReader reader(data, size);
    if (!reader.seek(at)) return String();
    std::string text;
    uint16_t unit = 0;
    while (reader.readU16LE(&unit) && unit != 0) text.push_back(static_cast<char>(unit));
    return String(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// The template

Win32DialogTemplate::Win32DialogTemplate(const uint8_t* data, uint32_t size) {
    if (!data) return;
    uint32_t limit = size != 0 ? size : kMeasureLimit;
    m_bytes.assign(data, data + limit);
    layOut(limit);
}

int64_t Win32DialogTemplate::skipString(int64_t at, uint32_t limit) const {
    while (at + 2 <= limit) {
        if (wordAt(m_bytes, at) == 0) return at + 2;
        at += 2;
    }
    return -1;
}

int64_t Win32DialogTemplate::skipField(int64_t at, uint32_t limit) const {
    if (at < 0 || at + 2 > limit) return -1;
    uint16_t first = wordAt(m_bytes, at);
    if (first == kOrdinal) return at + 4 <= limit ? at + 4 : -1;
    return skipString(at, limit);
}

// Finds the caption and every control that lies in the bytes, then keeps
// only the bytes the template spans.
void Win32DialogTemplate::layOut(uint32_t limit) {
    m_bExtended = limit >= 4 && wordAt(m_bytes, 2) == kOrdinal;
    uint32_t header = m_bExtended ? kExtendedHeader : kStandardHeader;
    if (limit < header) {
        m_bytes.resize(limit);
        return;
    }
    int64_t at = skipField(skipField(header, limit), limit);
    m_captionAt = at;
    at = skipString(at, limit);
    if (at >= 0 && (getStyle() & kSetFont) != 0) {
        at += m_bExtended ? 6 : 2;
        at = at <= limit ? skipString(at, limit) : -1;
    }
    int64_t end = at;
    int count = getItemCount();
    for (int i = 0; i < count && at >= 0; ++i) {
        at = alignUp4(at);
        int64_t item = at;
        at += m_bExtended ? kExtendedItem : kStandardItem;
        if (at > limit) break;
        at = skipField(skipField(at, limit), limit);
        if (at < 0 || at + 2 > limit) break;
        at += 2 + int64_t{wordAt(m_bytes, at)};
        if (at > limit) break;
        m_items.push_back(item);
        end = at;
    }
    if (end < 0) end = limit;
    m_bytes.resize(static_cast<size_t>(end));
}

uint32_t Win32DialogTemplate::getStyle() const { return dwordAt(m_bytes, m_bExtended ? 12 : 0); }

int Win32DialogTemplate::getItemCount() const {
    if (m_bytes.size() < (m_bExtended ? kExtendedHeader : kStandardHeader)) return 0;
    return wordAt(m_bytes, m_bExtended ? 16 : 8);
}

String Win32DialogTemplate::getCaption() const {
    if (m_captionAt < 0 || m_captionAt + 2 > int64_t(m_bytes.size())) return String();
    if (wordAt(m_bytes, m_captionAt) == kOrdinal) {
        CodeModule* main = globalModuleRegistry()->getMainModule();
        return main ? main->loadString(wordAt(m_bytes, m_captionAt + 2)) : String();
    }
    return textAt(m_bytes.data(), m_bytes.size(), static_cast<size_t>(m_captionAt));
}

SmartObject<Win32DialogItem> Win32DialogTemplate::getItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()) || index >= kMaxItems) return SmartObject<Win32DialogItem>();
    int64_t start = m_items[index];
    int64_t next = index + 1 < static_cast<int>(m_items.size()) ? m_items[index + 1] : int64_t(m_bytes.size());
    return SmartObject<Win32DialogItem>::adopt(new Win32DialogItem(
        this, m_bytes.data() + start, static_cast<uint32_t>(next - start), m_bExtended));
}

// ---------------------------------------------------------------------------
// One control

Win32DialogItem::Win32DialogItem(Win32DialogTemplate* owner, const uint8_t* data, uint32_t size, bool extended)
    : m_pOwner(owner), m_pData(data), m_nSize(size), m_bExtended(extended) {
    if (m_pOwner) m_pOwner->AddRef();
}

Win32DialogItem::~Win32DialogItem() {
    if (m_pOwner) m_pOwner->Release();
}

uint32_t Win32DialogItem::getId() const {
    ByteReader reader(m_pData, m_nSize);
    if (m_bExtended) {
        uint32_t id = 0;
        reader.peekU32(20, &id);
        return id;
    }
    uint16_t id = 0;
    reader.peekU16(16, &id);
    return id;
}

uint32_t Win32DialogItem::getStyle() const {
    uint32_t style = 0;
    ByteReader(m_pData, m_nSize).peekU32(m_bExtended ? 8 : 0, &style);
    return style;
}

String Win32DialogItem::getClassText() const {
    size_t at = m_bExtended ? kExtendedItem : kStandardItem;
    ByteReader reader(m_pData, m_nSize);
    uint16_t first = 0, ordinal = 0;
    if (!reader.peekU16(at, &first)) return String();
    if (first == kOrdinal) {
        reader.peekU16(at + 2, &ordinal);
        if (const NameTableEntry* entry = globalControlClassNames().find(ordinal)) return entry->m_strDisplay;
        return Integer::toString(static_cast<int32_t>(ordinal));
    }
    String name = textAt(m_pData, m_nSize, at);
    static const char* const kClasses[][2] = {
        {"button", "Button"}, {"edit", "Edit"}, {"static", "Static"}, {"listbox", "List box"},
        {"scrollbar", "Scroll bar"}, {"combobox", "Combo box"}};
    for (const auto& entry : kClasses)
        if (name.equalsIgnoreCase(String(entry[0]))) return String(entry[1]);
    return name;
}

String Win32DialogItem::getClassStyleText() const { return getItemStyleText(getClassText(), getStyle()); }
