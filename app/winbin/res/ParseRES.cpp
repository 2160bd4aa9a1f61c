/*
 * Turns Windows resources into property nodes from three sources: .res files, icon or cursor
 * files, and the resource directory of an image. Each entry point checks or sets its starting
 * state, then walks entries and hangs nodes on a root or on the node it was given. The .res
 * entries and the directory's leaves meet in createResourceObject, which picks the node class by
 * type number, while icon and cursor files build their bitmap nodes directly. Offsets pass through
 * bytesAt and availableAt, which add m_origin and m_recordOrigin, so parseResourceDirectory must
 * set m_origin before its walk begins. Cut input ends a walk but keeps the nodes already added.
 */
#include "winbin/res/ParseRES.h"

#include <string>

#include "io/ByteReader.h"
#include "lang/Number.h"
#include "memory/Memory.h"
#include "props/ObjectProperties.h"
#include "util/Vector.h"
#include "winbin/dialogs/Utf16Text.h"
#include "winbin/res/ResourceModel.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceRecords.h"
#include "winbin/res/ResourceTables.h"

LARK_IMPLEMENT_CLASS(ParseRES, ParserByteArray)

namespace {

// The length of an entry header whose type and name are both ordinals: 8 bytes of sizes, 4 for
// each ordinal and 16 of fixed fields. It serves both as the mark of a .res file and as the step
// past an entry that claims no bytes.
constexpr uint32_t kResHeaderSize = 32;
constexpr uint32_t kDirectorySize = 16, kEntrySize = 8, kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint16_t kPopup = 0x10, kLastItem = 0x80;
constexpr uint32_t kIconDirEntry = 16, kIconHeader = 6;
constexpr uint16_t kIconKind = 1, kCursorKind = 2;
constexpr uint32_t kHotSpotSize = 4;

// The type numbers createResourceObject treats apart. Zero is not among them, so a .res entry
// whose type is a string, passed on as 0, gets the plain node.
enum ResourceTypeNumber : int32_t {
    kCursorImage = 1, kBitmap = 2, kIconImage = 3, kMenu = 4, kDialog = 5, kStringTable = 6,
    kMessageTable = 11, kCursorGroup = 12, kIconGroup = 14, kVersion = 16,
    kSpecialTypeA = 376, kSpecialTypeB = 42640,
};

String decimal(uint64_t value) { return String(std::to_string(value).c_str()); }

// One node of the top directory level: "Dialog box", or the type's name.
class ResourceTypeEntry : public ObjectVector {
public:
    ResourceTypeEntry(uint32_t nameField, bool named, const String& name)
        : m_nNameField(nameField), m_bNamed(named), m_strEntryName(name) {}

    String toString() const override {
        // m_bNamed says the entry stood in the table's named part, while the high bit says its
        // field really points to a string. A named entry without that bit shows its number instead
        // of a type name.
        if (m_bNamed) return (m_nNameField & kHighBit) ? m_strEntryName : decimal(m_nNameField & ~kHighBit);
        return getResourceTypeName(static_cast<int32_t>(m_nNameField & 0xFFFF));
    }

    static void* operator new(size_t size) { return globalAllocObject(size); }
    static void operator delete(void* p, size_t size) { globalFreeObject(p, size); }

    uint32_t m_nNameField;
    bool m_bNamed;
    String m_strEntryName;
};

// One node of the name level: the name, or the identifier in decimal.
class ResourceNameEntry : public ObjectVector {
public:
    ResourceNameEntry(uint32_t nameField, const String& name, uint16_t type)
        : m_nNameField(nameField), m_strEntryName(name), m_wType(type) {}

    String toString() const override {
        // Unlike the type level, the high bit alone decides here: 0x00000065 shows as "101", and a
        // field with the bit set shows the string read for it.
        return (m_nNameField & kHighBit) ? m_strEntryName : decimal(m_nNameField & ~kHighBit);
    }

    static void* operator new(size_t size) { return globalAllocObject(size); }
    static void operator delete(void* p, size_t size) { globalFreeObject(p, size); }

    uint32_t m_nNameField;
    String m_strEntryName;
    uint16_t m_wType;
};

// Works in 64 bits so that a sum close to 2^32 is not wrapped to a small offset. 33 becomes 36,
// and 36 stays 36.
uint64_t alignUp4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

// A field of a .res entry header: 0xFFFF and an ordinal, or a string.
struct HeaderId {
    bool ordinal = false;
    uint16_t number = 0;
    String text;
    // The offset after the field, from the header's start; 0 when it does
    // not end inside the header.
    uint32_t end = 0;

    String label() const { return ordinal ? decimal(number) : text; }
};

// Reads the field at an offset counted from the header's start. An ordinal at 8 ends at 12; the
// string "AB" at 8 takes three 16-bit units with its terminator and ends at 14. The caller needs
// end to find the next field, so it is set only once the whole field has been seen.
HeaderId readHeaderId(const uint8_t* header, uint32_t length, uint32_t at) {
    HeaderId id;
    ByteReader reader(header, length);
    uint16_t first = 0;
    if (!reader.seek(at) || !reader.peekU16(at, &first)) return id;
    if (first == kResourceOrdinalTag) {
        id.ordinal = true;
        // An ordinal cut off after its tag still counts as an ordinal, but end stays 0 and nothing
        // after it is looked for.
        if (reader.peekU16(at + 2, &id.number)) id.end = at + 4;
        return id;
    }
    std::string text;
    uint32_t character = 0, units = 0;
    while (readUtf16Character(reader, 2, &character, &units)) {
        if (character == 0) {
            id.end = static_cast<uint32_t>(reader.offset());
            break;
        }
        appendUtf8(text, character);
    }
    // Text without a terminator is kept for the label even though end is 0.
    id.text = String(text.data(), static_cast<int>(text.size()));
    return id;
}

}  // namespace

// The walkers look their record templates up by name, so these are registered before any walk can
// start.
ParseRES::ParseRES() { registerResourceRecords(); }

// ---------------------------------------------------------------------------
// Checked access

const uint8_t* ParseRES::bytesAt(uint32_t offset, uint64_t size) const {
    uint32_t at = m_origin + m_recordOrigin + offset;
    // Testing at first keeps m_size - at from wrapping, and comparing size with the rest avoids an
    // overflowing sum. With 100 bytes, 8 at offset 96 are refused because only 4 remain. A size of
    // 0 exactly at the end gives a non-null pointer that must not be read: it only says the
    // position lies within bounds.
    if (!m_pBase || at > m_size || size > m_size - at) return nullptr;
    return m_pBase + at;
}

uint32_t ParseRES::availableAt(uint32_t offset) const {
    uint32_t at = m_origin + m_recordOrigin + offset;
    // Gives 0 both at the end and outside the bytes; a caller that must tell them apart asks
    // bytesAt with size 0.
    return m_pBase && at <= m_size ? m_size - at : 0;
}

void ParseRES::appendFields(ObjectVector* node, const char* recordName, uint32_t offset) {
    ObjectFields* record = resourceRecord(recordName);
    const uint8_t* p = bytesAt(offset, 0);
    if (!record || !p) return;
    // The fields are gathered in a temporary list and then added one by one, so they become direct
    // children of the node and not of a record node between them.
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    ObjectProperties::appendObjectFields(list.get(), record, p, m_swap != 0, p, availableAt(offset));
    for (int i = 0; i < list->size(); ++i) node->addObject(static_cast<Object*>(list->get(i)));
}

// The bytes that are there: a resource reaching past the end is cut.
void ParseRES::setResourceData(ResourceObject* resource, uint32_t offset, uint32_t size, uint16_t language) const {
    const uint8_t* p = bytesAt(offset, 0);
    uint32_t available = availableAt(offset);
    // A resource of 100 bytes with 40 left is given 40; one that starts outside the bytes gets a
    // null pointer and length 0, and its node is still made.
    resource->setData(p, p ? (size < available ? size : available) : 0, language);
}

SmartObject<ObjectByteArray> ParseRES::makeRoot(const String& name) {
    SmartObject<ObjectByteArray> root = makeObject<ObjectByteArray>();
    root->init(name, m_pBytes);
    return root;
}

// ---------------------------------------------------------------------------
// The factory

void ParseRES::createResourceObject(ObjectVector* node, int32_t type, uint16_t language, uint32_t name,
                                    uint32_t offset, uint32_t size) {
    // Offsets given to this lambda are relative to the current origin, and the nodes appear under
    // the parent in the order of the calls.
    auto add = [&](SmartObject<ResourceObject> resource, uint32_t at, uint32_t length, uint16_t lang) {
        setResourceData(resource.get(), at, length, lang);
        node->addObject(resource.get());
    };
    switch (type) {
        case kCursorImage:
            // The image follows the 4-byte hot spot; shorter data holds none.
            if (size < kHotSpotSize) {
                add(makeObject<ResourceObject>(), offset, size, language);
                break;
            }
            add(makeObject<ResourceObjectEx>(resourceRecord("HotSpot")), offset, size, language);
            // The size is at least 4 here, so the subtraction cannot wrap: 308 bytes give a
            // 304-byte image. The hot spot node before it covers the whole data, image included.
            add(makeObject<BitmapResource>(), offset + kHotSpotSize, size - kHotSpotSize, language);
            break;
        case kBitmap: add(makeObject<BitmapResource>(), offset, size, language); break;
        case kIconImage:
            // Two nodes cover the same bytes, one as plain data and one as a picture.
            add(makeObject<ResourceObject>(), offset, size, language);
            add(makeObject<BitmapResource>(), offset, size, language);
            break;
        case kMenu: addMenu(node, language, offset, size); break;
        case kDialog: add(makeObject<DialogResource>(), offset, size, language); break;
        case kStringTable: {
            SmartObject<StringTableResource> table = makeObject<StringTableResource>();
            // A string table's numeric name is its block number, from which the string identifiers
            // follow: block 7 holds strings 96 to 111.
            table->m_nBlock = static_cast<int32_t>(name);
            add(table, offset, size, language);
            break;
        }
        case kMessageTable: add(makeObject<MessageTableResource>(), offset, size, language); break;
        case kCursorGroup: add(makeObject<CursorResource>(), offset, size, language); break;
        case kIconGroup: add(makeObject<IconResource>(), offset, size, language); break;
        case kVersion: add(makeObject<ResourceObjectEx>(resourceRecord("Version")), offset, size, language); break;
        case kSpecialTypeA:
        case kSpecialTypeB: {
            SmartObject<ResourceObject> resource = makeObject<ResourceObject>();
            resource->m_wImage = ResourceObject::kSpecialImage;
            add(resource, offset, size, language);
            break;
        }
        default: add(makeObject<ResourceObject>(), offset, size, language); break;
    }
}

// Standard menu templates only: an extended one (version 1) adds nothing.
void ParseRES::addMenu(ObjectVector* node, uint16_t language, uint32_t offset, uint32_t size) {
    const uint8_t* header = bytesAt(offset, 4);
    // The declared size is tested as well as the bytes present; otherwise a 2-byte menu would take
    // its header from whatever follows it.
    if (!header || size < 4) return;
    ByteReader reader(header, 4);
    uint16_t version = 0, skip = 0;
    reader.readU16LE(&version);
    reader.readU16LE(&skip);
    if (version != 0) return;
    appendFields(node, "MenuHeader", offset);
    SmartObject<MenuResource> menu = makeObject<MenuResource>();
    // The menu node carries only the language; the bytes belong to its items.
    menu->setData(nullptr, 0, language);
    // The second header word counts the bytes between the header and the first item. With 0 the
    // items start at offset 4, so a 60-byte menu leaves 56 for them. When the count reaches past
    // the span, the menu is added without items.
    uint64_t headerLength = 4 + uint64_t{skip};
    uint32_t available = availableAt(offset);
    uint32_t span = size < available ? size : available;
    if (headerLength < span)
        addMenuItems(menu.get(), bytesAt(offset + static_cast<uint32_t>(headerLength), 0),
                     static_cast<uint32_t>(span - headerLength));
    node->addObject(menu.get());
}

// Reads one list of items and returns the bytes it used, which lets the caller step over a popup's
// nested list. An item "Open" takes 2 for the option, 2 for the identifier and 10 for the text, 14
// in all. A popup "File" holding just that item takes 2 + 10 + 14 = 26.
uint32_t ParseRES::addMenuItems(MenuResource* menu, const uint8_t* p, uint32_t size, int depth) {
    // The depth limit bounds the recursion. At the limit nothing is consumed, and the parent goes
    // on right after the popup's text.
    if (size == 0 || !p || depth >= kMaxMenuDepth) return 0;
    uint32_t used = 0;
    while (used < size) {
        ByteReader reader(p + used, size - used);
        uint16_t option = 0;
        if (!reader.readU16LE(&option)) break;
        bool popup = (option & kPopup) != 0;
        // A popup has no identifier word; its text follows the option directly.
        if (!popup && !reader.skip(2)) break;
        // The text must end inside the range.
        uint16_t unit = 1;
        while (unit != 0 && reader.readU16LE(&unit)) {}
        // A unit that is still not zero means the range ended inside the text. The list stops
        // here, keeping the items before it.
        if (unit != 0) break;
        uint32_t length = static_cast<uint32_t>(reader.offset());
        uint32_t step = length;
        if (popup) {
            SmartObject<MenuResource> sub = makeObject<MenuResource>();
            sub->m_pRecord = resourceRecord("PopupMenuItem");
            // The popup's full length is unknown until its children are read, so it is given the
            // rest of the range, whereas a plain item gets exactly its own bytes.
            sub->setData(p + used, size - used, 0);
            // Cannot wrap, since the reader that measured length was itself limited to size -
            // used.
            uint32_t rest = size - used - length;
            step = length + addMenuItems(sub.get(), p + used + length, rest, depth + 1);
            menu->addItem(sub.get());
        } else {
            SmartObject<MenuItemResource> item = makeObject<MenuItemResource>();
            item->m_pRecord = resourceRecord("MenuItem");
            item->setData(p + used, length, 0);
            menu->addItem(item.get());
        }
        // Each pass takes at least 4 bytes, an option and a text terminator, so the loop must end.
        used += step;
        // The flag closes the list at this level only. It is tested after the step, so a popup
        // that is the last item has its children counted first.
        if (option & kLastItem) break;
    }
    return used;
}

// ---------------------------------------------------------------------------
// Resource files

SmartObject<ObjectByteArray> ParseRES::parseResFile(const String& name) {
    const uint8_t* head = bytesAt(0, 8);
    if (!head) return SmartObject<ObjectByteArray>();
    ByteReader reader(head, 8);
    // The starting values fail the test below, so a read that delivers nothing cannot pass for the
    // mark.
    uint32_t first = 1, second = 0;
    reader.readU32LE(&first);
    reader.readU32LE(&second);
    // A .res file opens with an empty entry, data size 0 and header size 32, which marks the
    // format. The loop starts at offset 0, so that entry gets a node too.
    if (first != 0 || second != kResHeaderSize) return SmartObject<ObjectByteArray>();
    m_pos = 0;
    SmartObject<ObjectByteArray> root = makeRoot(name);
    // Kept in 64 bits because two 32-bit sizes from the file are added to it. The loop condition
    // holds it within the bytes available, so the narrowing casts lose nothing.
    uint64_t offset = 0;
    while (offset + 8 <= availableAt(0)) {
        ByteReader sizes(bytesAt(static_cast<uint32_t>(offset), 8), 8);
        uint32_t dataSize = 0, headerSize = 0;
        sizes.readU32LE(&dataSize);
        sizes.readU32LE(&headerSize);
        readResEntry(root.get(), static_cast<uint32_t>(offset), dataSize, headerSize);
        // Entries start on 4-byte boundaries: one at 32 with a 32-byte header and 10 bytes of data
        // ends at 74, and the next starts at 76.
        uint64_t next = alignUp4(offset + dataSize + headerSize);
        // An entry that claims no bytes still moves on by a whole header.
        offset = next > offset ? next : offset + kResHeaderSize;
    }
    return root;
}

// The header's type and name are ordinals or strings; the fields after
// them start at the next 4-byte boundary.
void ParseRES::readResEntry(ObjectVector* root, uint32_t offset, uint32_t dataSize, uint32_t headerSize) {
    uint32_t available = availableAt(offset);
    uint32_t headerBytes = headerSize < available ? headerSize : available;
    const uint8_t* header = bytesAt(offset, headerBytes);
    HeaderId type = readHeaderId(header, headerBytes, 8);
    // The name begins where the type ends, so without a complete type there is no place to read it
    // from.
    HeaderId name = type.end ? readHeaderId(header, headerBytes, type.end) : HeaderId();
    // With two ordinals the name ends at 16 and the fields start there; with an ordinal type and
    // the name "AB" it ends at 18 and they start at 20. A real tail is past the two sizes, so 0
    // can stand for a header that broke off.
    uint32_t tail = name.end ? static_cast<uint32_t>(alignUp4(name.end)) : 0;
    uint16_t language = 0;
    // The language is read ahead of the branch below because the resource needs it whichever way
    // the header is shown.
    if (tail) ByteReader(header, headerBytes).peekU16(tail + 6, &language);

    SmartObject<ObjectVector> node = makeObject<ObjectVector>(type.label() + " - " + name.label());
    // The template describes a fixed layout, which holds only for two ordinals. A string moves the
    // fields behind it, so they are then read relative to tail.
    if (type.ordinal && name.ordinal) {
        appendFields(node.get(), "Header", offset);
    } else {
        node->addDwordProp(String("DataSize"), dataSize);
        node->addDwordProp(String("HeaderSize"), headerSize);
        node->addStringProp(String("Type"), type.label());
        node->addStringProp(String("Name"), name.label());
        ByteReader fields(header, headerBytes);
        uint32_t version = 0, characteristics = 0, dataVersion = 0;
        uint16_t flags = 0;
        // The four reads succeed together or none of these properties is added, so a cut header
        // shows no half-read tail.
        if (tail && fields.peekU32(tail, &dataVersion) && fields.peekU16(tail + 4, &flags) &&
            fields.peekU32(tail + 8, &version) && fields.peekU32(tail + 12, &characteristics)) {
            node->addDwordProp(String("DataVersion"), dataVersion);
            node->addDwordProp(String("MemoryFlags"), flags);
            node->addDwordProp(String("LanguageId"), language);
            node->addDwordProp(String("Version"), version);
            node->addDwordProp(String("Characteristics"), characteristics);
        }
    }
    int32_t typeNumber = type.ordinal ? type.number : 0;
    uint32_t nameNumber = name.ordinal ? name.number : 0;
    // The data follows the header at its declared size. A sum beyond 32 bits would wrap to an
    // unrelated place, so such an entry keeps its header node but gets no resource.
    uint64_t data = uint64_t{offset} + headerSize;
    if (data <= 0xFFFFFFFFu)
        createResourceObject(node.get(), typeNumber, language, nameNumber, static_cast<uint32_t>(data), dataSize);
    root->addObject(node.get());
}

// ---------------------------------------------------------------------------
// Icon and cursor files

SmartObject<ObjectByteArray> ParseRES::parseIconFile(const String& name) { return parseIconOrCursor(name, kIconKind); }

SmartObject<ObjectByteArray> ParseRES::parseCursorFile(const String& name) {
    return parseIconOrCursor(name, kCursorKind);
}

SmartObject<ObjectByteArray> ParseRES::parseIconOrCursor(const String& name, uint16_t kind) {
    const uint8_t* head = bytesAt(0, kIconHeader);
    if (!head) return SmartObject<ObjectByteArray>();
    ByteReader reader(head, kIconHeader);
    uint16_t reserved = 1, type = 0, count = 0;
    reader.readU16LE(&reserved);
    reader.readU16LE(&type);
    reader.readU16LE(&count);
    // The kind must match as well, so a cursor file given to parseIconFile yields null.
    if (reserved != 0 || type != kind) return SmartObject<ObjectByteArray>();
    // readRecord works at m_pos, and the loop relies on it moving past each record: the 6-byte
    // header, then entries at 6, 22, 38 and so on.
    m_pos = 0;
    SmartObject<ObjectByteArray> root = makeRoot(name);
    readRecord(root.get(), resourceRecord("CursorIconHeader"));
    // Both kinds use 16-byte entries with the image's size at 8 and its offset at 12. They differ
    // in the two words at 4, planes and bit count for an icon but the hot spot for a cursor, hence
    // two templates.
    ObjectFields* entryRecord = resourceRecord(kind == kIconKind ? "ICOIcon" : "CURCursor");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytesAt(m_pos, kIconDirEntry);
        if (!entry) break;
        ByteReader fields(entry, kIconDirEntry);
        uint32_t bytesInRes = 0, imageOffset = 0;
        fields.peekU32(8, &bytesInRes);
        fields.peekU32(12, &imageOffset);
        readRecord(root.get(), entryRecord);
        SmartObject<BitmapResource> image = makeObject<BitmapResource>();
        // The image offset counts from the start of the file, not from the entry. One outside the
        // bytes gives an empty image, and the loop goes on.
        setResourceData(image.get(), imageOffset, bytesInRes, 0);
        root->addObject(image.get());
    }
    return root;
}

// ---------------------------------------------------------------------------
// The resource directory of an image

void ParseRES::parseResourceDirectory(ObjectVector* node, uint32_t directoryAddress) {
    if (!node) return;
    // Kept because data entries hold image addresses, while the directory's tables and names are
    // found by offsets from its start. Those offsets work through m_origin, which stays set after
    // the walk.
    m_directoryAddress = directoryAddress;
    m_origin = directoryAddress;
    // Every real entry has 8 bytes of its own; a tree that visits more
    // reuses its directories.
    m_entryBudget = m_size / kEntrySize + 1;
    walkDirectory(node, 0, 0, 0, 0);
}

String ParseRES::directoryName(uint32_t nameField) const {
    uint32_t at = nameField & ~kHighBit;
    const uint8_t* p = bytesAt(at, 2);
    if (!p) return String();
    uint16_t length = static_cast<uint16_t>(p[0] | p[1] << 8);
    uint32_t available = availableAt(at) - 2;
    // The length counts 16-bit units, not bytes. A name of 10 units with 15 bytes left is cut to
    // 7. The 2 taken off above cannot wrap, since bytesAt has found the length word.
    uint32_t units = 2 * uint32_t{length} <= available ? length : available / 2;
    return utf16Text(p + 2, 2 * units, units);
}

// Level 0 lists types, level 1 names and level 2 languages. The type and name found on the way
// down travel as arguments, because only the leaf creates a resource and it needs both.
void ParseRES::walkDirectory(ObjectVector* node, uint32_t offset, int level, int32_t type, uint32_t nameId) {
    const uint8_t* header = bytesAt(offset, kDirectorySize);
    if (!header) return;
    // A language table gets no record of its own; its resources go straight under the name node.
    if (level != 2) {
        SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(resourceRecord("ResourceDirectory"), header);
        record->setBounds(header, kDirectorySize);
        node->addObject(record.get());
    }
    ByteReader counts(header, kDirectorySize);
    uint16_t named = 0, ids = 0;
    counts.peekU16(12, &named);
    counts.peekU16(14, &ids);
    uint32_t total = uint32_t{named} + ids;
    for (uint32_t i = 0; i < total; ++i) {
        // Computed in 64 bits so that a table near the top of the range cannot wrap to its
        // beginning. In a table at 0x40 the third entry lies at 0x40 + 16 + 16 = 0x60.
        uint64_t entry = uint64_t{offset} + kDirectorySize + uint64_t{kEntrySize} * i;
        if (entry > 0xFFFFFFFFu || !bytesAt(static_cast<uint32_t>(entry), kEntrySize)) break;
        // The budget is shared by the whole walk. Three levels bound the depth, but a table may
        // claim up to 131070 entries, and tables that point at one another would multiply that.
        // Once it is spent, the levels above stop at their next entry too.
        if (m_entryBudget == 0) return;
        --m_entryBudget;
        walkEntry(node, static_cast<uint32_t>(entry), level, i < named, type, nameId);
    }
}

// Named entries come first; one whose Name is 0 is passed over.
void ParseRES::walkEntry(ObjectVector* node, uint32_t entry, int level, bool named, int32_t type, uint32_t nameId) {
    // The caller has checked these 8 bytes, so the pointer is not null.
    ByteReader reader(bytesAt(entry, kEntrySize), kEntrySize);
    uint32_t nameField = 0, target = 0;
    reader.readU32LE(&nameField);
    reader.readU32LE(&target);
    bool isNamed = (nameField & kHighBit) != 0;
    if (named && nameField == 0) return;
    if (level == 0) {
        SmartObject<ResourceTypeEntry> typeNode = SmartObject<ResourceTypeEntry>::adopt(
            new ResourceTypeEntry(nameField, named, isNamed ? directoryName(nameField) : String()));
        // The high bit of target marks a subdirectory; without it the rest is the table's offset
        // from the directory's start.
        walkDirectory(typeNode.get(), target & ~kHighBit, 1, static_cast<int32_t>(nameField & 0xFFFF), 0);
        node->addObject(typeNode.get());
    } else if (level == 1) {
        SmartObject<ResourceNameEntry> nameNode = SmartObject<ResourceNameEntry>::adopt(new ResourceNameEntry(
            nameField, isNamed ? directoryName(nameField) : String(), static_cast<uint16_t>(type)));
        walkDirectory(nameNode.get(), target & ~kHighBit, 2, type, nameField & ~kHighBit);
        node->addObject(nameNode.get());
    } else if (!(target & kHighBit)) {
        // The walk never goes below the language level.
        addDirectoryResource(node, target, type, nameId, static_cast<uint16_t>(nameField & 0xFFFF));
    }
}

void ParseRES::addDirectoryResource(ObjectVector* node, uint32_t dataEntry, int32_t type, uint32_t nameId,
                                    uint16_t language) {
    const uint8_t* entry = bytesAt(dataEntry, kDataEntrySize);
    // A data entry outside the bytes adds neither record nor resource.
    if (!entry) return;
    SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(resourceRecord("ResourceData"), entry);
    record->setBounds(entry, kDataEntrySize);
    node->addObject(record.get());
    ByteReader reader(entry, kDataEntrySize);
    uint32_t address = 0, size = 0;
    reader.readU32LE(&address);
    reader.readU32LE(&size);
    // The entry holds an image address, but the factory expects an offset to which m_origin is
    // added again. With the directory at 0x5000, address 0x5A20 becomes 0xA20. Data placed before
    // the directory works too: 0x4000 gives 0xFFFFF000, and adding 0x5000 modulo 2^32 returns to
    // 0x4000.
    createResourceObject(node, type, language, nameId, address - m_directoryAddress, size);
}

void registerParseRES() { ParseRES::registerClass(); }
