/*
 * Turns the raw bytes of dialogs, menus, bitmaps, cursors and icons into labels, property lists
 * and child nodes. The typed classes fetch their bytes through getData and getSize at each call
 * and decode them on the spot, so the same code serves parsed files and loaded modules. Labels
 * read a few fixed offsets and fall back to the language name when the bytes are missing or, for
 * images, too short. Properties are laid over the bytes by named field records, bounded by the
 * size. Dialog children are parsed anew on request, while a menu keeps the list that addItem
 * filled.
 */
#include "winbin/res/ResourceObjects.h"

#include <string>

#include "io/ByteReader.h"
#include "lang/Number.h"
#include "props/ObjectProperties.h"
#include "util/Vector.h"
#include "winbin/WinBinConstants.h"
#include "winbin/dialogs/Utf16Text.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/res/ResourceRecords.h"

LARK_IMPLEMENT_CLASS(ResourceObjectEx, ResourceObject)
LARK_IMPLEMENT_CLASS(DialogResource, ResourceObject)
LARK_IMPLEMENT_CLASS(DlgItemResource, ObjectCollection)
LARK_IMPLEMENT_CLASS(MenuResource, ResourceObjectEx)
LARK_IMPLEMENT_CLASS(MenuItemResource, ResourceObjectEx)
LARK_IMPLEMENT_CLASS(BitmapResource, ResourceObject)
LARK_IMPLEMENT_CLASS(CursorResource, ResourceObject)
LARK_IMPLEMENT_CLASS(IconResource, ResourceObject)

namespace {

// Byte sizes in a cursor or icon group: the entry count is the word at offset 4 of the header, and
// entry i starts at 6 + 14 * i.
constexpr uint32_t kGroupHeader = 6, kGroupEntry = 14;
constexpr int kSeparatorWidth = 20;

// The record's fields over the bytes, bounded by them.
void appendRecord(VectorObject* list, const char* recordName, const uint8_t* data, uint32_t size) {
    // A record name that is not found, or null data, adds nothing to the list, so callers need not
    // check for either.
    ObjectFields* record = resourceRecord(recordName);
    if (record && data) ObjectProperties::appendObjectFields(list, record, data, false, data, size);
}

// Language 0 adds no suffix. Resources in the module form have language 0, so their labels stay
// bare.
String withLanguage(const String& label, const ResourceObject& resource) {
    if (resource.m_wLanguage == 0) return label;
    return label + " - " + resource.getLanguageText();
}

// Separates the numbers with a comma and a space and puts none after the prefix, so the prefix
// must bring its own trailing space.
String joinNumbers(const char* prefix, std::initializer_list<int64_t> numbers) {
    std::string text(prefix);
    bool first = true;
    for (int64_t n : numbers) {
        if (!first) text += ", ";
        text += std::to_string(n);
        first = false;
    }
    return String(text.data(), static_cast<int>(text.size()));
}

// A group's label from its count and its first entry; the language name
// when the bytes hold no entry.
String groupLabel(const ResourceObject& group, const char* prefix, bool cursor) {
    const uint8_t* data = group.getData();
    ByteReader reader(data, data ? group.getSize() : 0);
    uint16_t count = 0, bits = 0;
    // The bit count at offset 12 is the furthest field needed. Once it is read, 14 bytes are known
    // to be there, and the size fields at 6 to 9 need no check of their own.
    if (!reader.peekU16(4, &count) || !reader.peekU16(kGroupHeader + 6, &bits)) return group.getLanguageText();
    int64_t width, height;
    // A cursor entry stores width and height as two words, an icon entry as two single bytes. An
    // icon group of 3 whose first entry is 32 by 32 with 8 bits reads "Icon 32, 32, 8, 3", plus
    // any language.
    if (cursor) {
        uint16_t w = 0, h = 0;
        reader.peekU16(kGroupHeader, &w);
        reader.peekU16(kGroupHeader + 2, &h);
        width = w, height = h;
    } else {
        uint8_t w = 0, h = 0;
        reader.peekU8(kGroupHeader, &w);
        reader.peekU8(kGroupHeader + 1, &h);
        width = w, height = h;
    }
    return withLanguage(joinNumbers(prefix, {width, height, bits, count}), group);
}

// The header and, per entry that lies in the bytes, its first four bytes as
// `entryRecord` and the rest as "CursorIcon".
SmartObject<VectorObject> groupProperties(ResourceObject& group, const char* entryRecord) {
    const uint8_t* data = group.getData();
    if (!data) return SmartObject<VectorObject>();
    uint32_t size = group.getSize();
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    group.addResourceProperties(list.get());
    appendRecord(list.get(), "CursorIconHeader", data, size);
    uint16_t count = 0;
    ByteReader(data, size).peekU16(4, &count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = kGroupHeader + uint64_t{kGroupEntry} * i;
        // The stored count is not relied on. With 48 bytes and a count of 5, entries at 6, 20 and
        // 34 fit, and the loop ends at 48 because 62 is past the size.
        if (at + kGroupEntry > size) break;
        appendRecord(list.get(), entryRecord, data + at, static_cast<uint32_t>(size - at));
        // Both records get the start of the entry, not an address past its first four bytes, and
        // both are bounded by what remains of the group.
        appendRecord(list.get(), "CursorIcon", data + at, static_cast<uint32_t>(size - at));
    }
    return list;
}

}  // namespace

String utf16Text(const uint8_t* data, uint32_t size, uint32_t count) {
    // Null data is read as zero bytes whatever size was passed, which keeps the reader off a null
    // pointer.
    ByteReader reader(data, data ? size : 0);
    std::string text = readUtf16Text(reader, count);
    return String(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------------------
// ResourceObjectEx

SmartObject<VectorObject> ResourceObjectEx::getProperties() {
    const uint8_t* data = getData();
    // A record is needed as well as bytes; with either one absent the answer is null, not an empty
    // list.
    if (!data || !m_pRecord) return SmartObject<VectorObject>();
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    addResourceProperties(list.get());
    // The fields go in as one nested node after the address and size, where the other resource
    // types append them directly to the list. The bounds are set before the node is handed on.
    SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(m_pRecord, data);
    record->setBounds(data, getSize());
    list->add(record.get());
    return list;
}

// ---------------------------------------------------------------------------
// Dialogs

SmartObject<Win32DialogTemplate> DialogResource::getDialogTemplate() const {
    // Each call parses a new template, so toString and getChildren share no state, and a change of
    // bytes shows at the next call.
    const uint8_t* data = getData();
    uint32_t size = getSize();
    if (!data || size == 0) return SmartObject<Win32DialogTemplate>();
    return SmartObject<Win32DialogTemplate>::adopt(new Win32DialogTemplate(data, size));
}

String DialogResource::toString() const {
    SmartObject<Win32DialogTemplate> dialog = getDialogTemplate();
    if (!dialog) return getLanguageText();
    return withLanguage(dialog->getTitle(), *this);
}

SmartObject<VectorObject> DialogResource::getProperties() {
    const uint8_t* data = getData();
    if (!data) return SmartObject<VectorObject>();
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    appendRecord(list.get(), "DialogTemplateObject", data, getSize());
    return list;
}

SmartObject<VectorObject> DialogResource::getChildren() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    SmartObject<Win32DialogTemplate> dialog = getDialogTemplate();
    if (!dialog) return list;
    for (int i = 0; i < dialog->getItemCount(); ++i) {
        SmartObject<Win32DialogItem> item = dialog->getItem(i);
        // The first item that cannot be had ends the list, and the children found before it are
        // kept.
        if (!item) break;
        list->add(makeObject<DlgItemResource>(item.get()).get());
    }
    return list;
}

DlgItemResource::DlgItemResource(Win32DialogItem* item) : m_pItem(item) {
    // The node takes its own reference, released in the destructor, because getChildren drops its
    // reference to the item at the end of each loop pass.
    if (m_pItem) m_pItem->AddRef();
}

DlgItemResource::~DlgItemResource() {
    if (m_pItem) m_pItem->Release();
}

String DlgItemResource::toString() const {
    return m_pItem ? String(std::to_string(m_pItem->getId()).c_str()) : String();
}

SmartObject<VectorObject> DlgItemResource::getProperties() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    if (!m_pItem) return list;
    // Extended items have a different layout, so the record must match the item's kind or the
    // fields would be read from the wrong offsets.
    appendRecord(list.get(), m_pItem->isExtended() ? "DialogItemExAll" : "DialogItemAll", m_pItem->getData(),
                 m_pItem->getSize());
    list->add(makeObject<ResourceProperty>(getWinBinText(WinBinText::classStyle), m_pItem->getStyleText()).get());
    return list;
}

// ---------------------------------------------------------------------------
// Menus

MenuResource::MenuResource() : m_lstItems(new VectorObject) {}

MenuResource::~MenuResource() {
    if (m_lstItems) m_lstItems->Release();
}

String MenuResource::getText() const {
    const uint8_t* data = getData();
    uint32_t size = getSize();
    // The text follows the option word, so it starts at offset 2. An entry of 2 bytes or fewer has
    // no text.
    return data && size > 2 ? utf16Text(data + 2, size - 2) : String();
}

String MenuResource::toString() const {
    // A menu without bytes shows its language. One with bytes but no text, such as a popup with an
    // empty caption, shows "No Name".
    if (!getData()) return getLanguageText();
    String text = getText();
    return text.isEmpty() ? String("No Name") : text;
}

bool MenuResource::hasChildren() { return m_lstItems->size() > 0; }

// Hands out the menu's own list, not a copy, so whatever a caller adds or removes changes the
// menu.
SmartObject<VectorObject> MenuResource::getChildren() { return SmartObject<VectorObject>(m_lstItems); }

void MenuResource::addItem(Object* entry) { m_lstItems->add(entry); }

String MenuItemResource::getText() const {
    const uint8_t* data = getData();
    uint32_t size = getSize();
    // An item has an id word between the options and the text, so its text starts at offset 4, two
    // bytes later than in MenuResource.
    return data && size > 4 ? utf16Text(data + 4, size - 4) : String();
}

uint16_t MenuItemResource::getId() const {
    const uint8_t* data = getData();
    uint16_t id = 0;
    ByteReader(data, data ? getSize() : 0).peekU16(2, &id);
    return id;
}

// Decided by the text alone, not by the options or the id, so an item with no bytes or with just
// its 4 leading bytes also counts as a separator.
bool MenuItemResource::isSeparator() const { return getText().isEmpty(); }

namespace {

// Popups and plain items both begin with the option word, so one reader serves both classes;
// without bytes the result stays at its initial 0.
uint16_t optionWord(const ResourceObjectEx& entry) {
    const uint8_t* data = entry.getData();
    uint16_t flags = 0;
    ByteReader(data, data ? entry.getSize() : 0).peekU16(0, &flags);
    return flags;
}

}  // namespace

uint16_t MenuItemResource::getFlags() const { return optionWord(*this); }

uint16_t MenuResource::getFlags() const { return optionWord(*this); }

String MenuItemResource::toString() const {
    String text = getText();
    return text.isEmpty() ? String(std::string(kSeparatorWidth, '-').c_str()) : text;
}

// ---------------------------------------------------------------------------
// Bitmaps, cursors and icons

String BitmapResource::toString() const {
    const uint8_t* data = getData();
    ByteReader reader(data, data ? getSize() : 0);
    uint32_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    // These are the offsets of BITMAPINFOHEADER, and all four reads succeed only with at least 16
    // bytes; otherwise the language name stands in.
    if (!reader.peekU32(4, &width) || !reader.peekU32(8, &height) || !reader.peekU16(12, &planes) ||
        !reader.peekU16(14, &bits))
        return getLanguageText();
    // Width and height are signed in the header, and a negative height marks a top-down bitmap.
    // Stored as 0xFFFFFFF0, the height shows as -16; without the cast it would show as 4294967280.
    return withLanguage(joinNumbers("Bitmap ", {static_cast<int32_t>(width), static_cast<int32_t>(height), planes, bits}),
                        *this);
}

SmartObject<VectorObject> BitmapResource::getProperties() {
    const uint8_t* data = getData();
    if (!data) return SmartObject<VectorObject>();
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    addResourceProperties(list.get());
    appendRecord(list.get(), "BitmapInfoHeader", data, getSize());
    return list;
}

String CursorResource::toString() const { return groupLabel(*this, "Cursor ", true); }

// The record name matches the entry's size fields, words for cursors and bytes for icons, just as
// the flag passed to groupLabel does; the two must be kept in step.
SmartObject<VectorObject> CursorResource::getProperties() { return groupProperties(*this, "CursorDir"); }

String IconResource::toString() const { return groupLabel(*this, "Icon ", false); }

SmartObject<VectorObject> IconResource::getProperties() { return groupProperties(*this, "IconResDir"); }
