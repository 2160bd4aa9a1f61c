/*
 * Turns borrowed definition tables into packed Windows resource bytes on demand and keeps the
 * results. A lookup takes the lock, tries the cache under the pair of type and id, and otherwise
 * lets Tables::build search the tables of that type and hand the first match to its builder, which
 * appends to a byte vector through the put functions. A builder that returns false may leave
 * partial bytes behind; find drops them together with the Built. Cached entries are not removed
 * before the ResourceBuilder is destroyed, so the pointers handed out last as long as it does.
 */
#include "core/resources/ResourceBuilder.h"

#include "io/ByteReader.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Little-endian, as the resource readers take them.
void putNumber(Bytes& out, uint32_t value, size_t size) {
    // Room for the widest number written here; size must not exceed 4.
    uint8_t bytes[4];
    ByteReader::encode(value, bytes, size, ByteReader::littleEndian);
    out.insert(out.end(), bytes, bytes + size);
}

void put16(Bytes& out, uint32_t value) { putNumber(out, value & 0xFFFF, 2); }
void put32(Bytes& out, uint32_t value) { putNumber(out, value, 4); }

// Bytes map to the code units of the same value, as in the C locale.
void putText(Bytes& out, const char* text) {
    // Read as unsigned so that byte 0xE9 becomes 0x00E9; a signed char would extend to 0xFFE9. A
    // null text writes the terminator alone.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) put16(out, *p);
    put16(out, 0);
}

void traceMalformed(const char* kind, int id) {
    char text[96];
    formatC(text, sizeof text, "Resource error : %s %d is malformed\n", kind, id);
    libraryModule().trace(text);
}

// --- Menus ---------------------------------------------------------------

struct MenuNode {
    // Points into the borrowed table, which must outlive the tree.
    const MenuLine* line;
    std::vector<MenuNode> children;
};

// Reads one nesting level; a nested level ends at its End line, the top
// level at the end of the table. Empty pop-ups cannot be written.
bool parseMenuLevel(const MenuLine* lines, int count, int& index, std::vector<MenuNode>& out, bool nested) {
    // All recursion levels share index, so once a pop-up returns, its parent goes on with the line
    // after the matching End.
    while (index < count) {
        const MenuLine& line = lines[index++];
        // End is valid only inside a pop-up: at the top level this returns false. The opposite
        // mistake, a pop-up still open when the lines run out, fails at the final return.
        if (line.kind == MenuLine::End) return nested;
        // The id of a Popup line is checked as well, although writeMenuLevel does not write it.
        if (line.kind != MenuLine::Separator && (line.id < 0 || line.id > 0xFFFF)) return false;
        MenuNode node{&line, {}};
        if (line.kind == MenuLine::Popup &&
            (!parseMenuLevel(lines, count, index, node.children, true) || node.children.empty()))
            return false;
        out.push_back(std::move(node));
    }
    return !nested;
}

void writeMenuLevel(const std::vector<MenuNode>& nodes, Bytes& out) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        const MenuLine& line = *nodes[i].line;
        // The end flag on the last node is how a reader knows that the level is over; a pop-up in
        // last place gets 0x80 | 0x10 = 0x90, and its children then end with a flag of their own.
        uint16_t flags = i + 1 == nodes.size() ? kMenuFlagEnd : 0;
        if (line.kind == MenuLine::Popup) {
            put16(out, flags | kMenuFlagPopup);
            putText(out, line.text);
            writeMenuLevel(nodes[i].children, out);
        } else {
            bool separator = line.kind == MenuLine::Separator;
            put16(out, flags);
            put16(out, separator ? 0 : static_cast<uint32_t>(line.id));
            putText(out, separator ? "" : line.text);
        }
    }
}

bool buildMenu(const MenuDefinition& menu, Bytes& out) {
    std::vector<MenuNode> top;
    int index = 0;
    // The whole table is parsed before the first byte is written, so a malformed menu leaves out
    // untouched.
    if (!menu.lines || !parseMenuLevel(menu.lines, menu.count, index, top, false) || top.empty()) return false;
    put16(out, 0);  // version
    put16(out, 0);  // header size
    writeMenuLevel(top, out);
    return true;
}

// --- String blocks -------------------------------------------------------

// Block n holds the ids (n - 1) * 16 ... (n - 1) * 16 + 15, each as a 16-bit
// length and that many UTF-16LE code units; missing ids are empty.
bool buildStringBlock(const StringResource* strings, int count, int block, Bytes& out) {
    const char* texts[16] = {};
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // Id 100 gives 100 >> 4 = 6, hence block 7, and 100 & 15 = 4, hence slot 4. Ids of other
        // blocks and negative ids are passed over.
        if (strings[i].id < 0 || (strings[i].id >> 4) + 1 != block) continue;
        const char*& slot = texts[strings[i].id & 15];
        // A duplicate id, a null text or one too long for the 16-bit length spoils the whole
        // block, not just its own slot.
        if (slot || !strings[i].text || std::strlen(strings[i].text) > 0xFFFF) return false;
        slot = strings[i].text;
        any = true;
    }
    if (!any) return false;
    for (const char* text : texts) {
        size_t length = text ? std::strlen(text) : 0;
        // The length alone delimits the string; unlike putText, no terminator follows.
        put16(out, static_cast<uint32_t>(length));
        for (size_t k = 0; k < length; ++k) put16(out, static_cast<unsigned char>(text[k]));
    }
    return true;
}

// Separates a block the table does not hold from a malformed one, since buildStringBlock returns
// false for both.
bool hasStringBlock(const StringResource* strings, int count, int block) {
    for (int i = 0; i < count; ++i)
        if (strings[i].id >= 0 && (strings[i].id >> 4) + 1 == block) return true;
    return false;
}

// --- Bitmaps -------------------------------------------------------------

constexpr int kMaxBitmapSide = 16384;

// A packed DIB: the 40-byte info header, then 24-bit rows bottom-up, each
// padded to four bytes.
bool buildBitmap(const BitmapDefinition& bitmap, Bytes& out) {
    // The limit on both sides keeps the pixel data within the 32-bit size field: 16384 * 16384 * 3
    // = 805306368 bytes.
    if (!bitmap.paint || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > kMaxBitmapSide ||
        bitmap.height > kMaxBitmapSide)
        return false;
    // Starts out white, so pixels the painter leaves alone stay white.
    std::vector<uint8_t> rgb(static_cast<size_t>(bitmap.width) * bitmap.height * 3, 0xFF);
    bitmap.paint(rgb.data(), bitmap.width, bitmap.height);
    // Rounds up to a multiple of four: a width of 5 gives 15 + 3 = 18, masked to 16, so each row
    // ends in one padding byte.
    uint32_t rowBytes = (static_cast<uint32_t>(bitmap.width) * 3 + 3) & ~3u;
    put32(out, 40);
    put32(out, static_cast<uint32_t>(bitmap.width));
    put32(out, static_cast<uint32_t>(bitmap.height));
    put16(out, 1);   // planes
    put16(out, 24);  // bits a pixel
    put32(out, 0);   // no compression
    put32(out, rowBytes * bitmap.height);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = bitmap.height - 1; y >= 0; --y) {
        const uint8_t* row = rgb.data() + static_cast<size_t>(y) * bitmap.width * 3;
        for (int x = 0; x < bitmap.width; ++x) {
            // The painter delivers R, G, B, while a 24-bit DIB stores B, G, R.
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3]);
        }
        for (uint32_t pad = bitmap.width * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return true;
}

// --- Dialogs -------------------------------------------------------------

constexpr uint32_t kDialogSetFont = 0x40;
// The item count is written to a 16-bit field of the header.
constexpr int kMaxDialogItems = 0xFFFF;

// Counts from the start of out, so out must hold the template from its first byte.
void alignTo4(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

// The header, 18 bytes, then no menu, the default class, the title and,
// with a face, the font; each item at a 4-byte boundary with its class
// ordinal, text and no creation data.
bool buildDialog(const DialogDefinition& dialog, Bytes& out) {
    if (dialog.count < 0 || dialog.count > kMaxDialogItems || (dialog.count > 0 && !dialog.items)) return false;
    // The face alone decides the font bit, whatever the table's style says. The bit tells a reader
    // whether point size and face follow the title; if the two disagreed, it would misread
    // everything after it.
    uint32_t style = dialog.face ? dialog.style | kDialogSetFont : dialog.style & ~kDialogSetFont;
    put32(out, style);
    put32(out, 0);
    put16(out, static_cast<uint32_t>(dialog.count));
    // The cast to uint16_t keeps the 16-bit pattern of negative coordinates: -1 is written as
    // 0xFFFF.
    for (int16_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy}) put16(out, static_cast<uint16_t>(v));
    put16(out, 0);
    put16(out, 0);
    putText(out, dialog.title);
    if (dialog.face) {
        put16(out, dialog.points);
        putText(out, dialog.face);
    }
    for (int i = 0; i < dialog.count; ++i) {
        const DialogItemLine& item = dialog.items[i];
        if (item.id < 0 || item.id > 0xFFFF) return false;
        alignTo4(out);
        put32(out, item.style);
        put32(out, 0);
        for (int16_t v : {item.x, item.y, item.cx, item.cy}) put16(out, static_cast<uint16_t>(v));
        put16(out, static_cast<uint32_t>(item.id));
        // This marker says that the class follows as an ordinal and not as a name.
        put16(out, 0xFFFF);
        put16(out, item.classOrdinal);
        putText(out, item.text);
        put16(out, 0);
    }
    return true;
}

struct Built {
    // Its data pointer leads into bytes, which must not change once the entry is filled in.
    ResourceEntry entry;
    Bytes bytes;
};

// What a lookup finds: nothing, a malformed definition (traced), or bytes.
enum Outcome { Missing, Malformed, Done };

// Tables are searched in the order they were added and the first match decides: if it is
// malformed, a later definition with the same id is not tried.
template <class Definition>
Outcome buildById(const std::vector<std::pair<const Definition*, int>>& tables, int id, const char* kind,
                  bool (*build)(const Definition&, Bytes&), Bytes& out) {
    for (auto& table : tables)
        for (int i = 0; i < table.second; ++i)
            if (table.first[i].id == id) {
                if (build(table.first[i], out)) return Done;
                traceMalformed(kind, id);
                return Malformed;
            }
    return Missing;
}

}  // namespace

struct ResourceBuilder::Tables {
    std::vector<std::pair<const MenuDefinition*, int>> menus;
    std::vector<std::pair<const StringResource*, int>> strings;
    std::vector<std::pair<const BitmapDefinition*, int>> bitmaps;
    std::vector<std::pair<const DialogDefinition*, int>> dialogs;
    // Guards the table lists and the cache. It is held while a bitmap painter runs and is not
    // recursive, so a painter must not call back into the same builder.
    std::mutex lock;
    // Malformed definitions are kept as null entries so they are traced once.
    std::map<std::pair<int, int>, std::unique_ptr<Built>> built;

    Outcome build(int type, int id, Bytes& out);
};

Outcome ResourceBuilder::Tables::build(int type, int id, Bytes& out) {
    switch (type) {
    case RT_MENU: return buildById(menus, id, "menu", buildMenu, out);
    case RT_BITMAP: return buildById(bitmaps, id, "bitmap", buildBitmap, out);
    case RT_DIALOG: return buildById(dialogs, id, "dialog", buildDialog, out);
    case RT_STRING:
        // Here id is a block number, not a string id. The first table with a string in the block
        // supplies all of it; strings of one block are not merged across tables.
        for (auto& table : strings)
            if (hasStringBlock(table.first, table.second, id)) {
                if (buildStringBlock(table.first, table.second, id, out)) return Done;
                traceMalformed("string block", id);
                return Malformed;
            }
        return Missing;
    default: return Missing;
    }
}

ResourceBuilder::ResourceBuilder() : m_pTables(new Tables) {}
ResourceBuilder::~ResourceBuilder() { delete m_pTables; }

ResourceBuilder& ResourceBuilder::addMenus(const MenuDefinition* menus, int count) {
    std::lock_guard<std::mutex> guard(m_pTables->lock);
    m_pTables->menus.emplace_back(menus, count);
    return *this;
}

ResourceBuilder& ResourceBuilder::addStrings(const StringResource* strings, int count) {
    std::lock_guard<std::mutex> guard(m_pTables->lock);
    m_pTables->strings.emplace_back(strings, count);
    return *this;
}

ResourceBuilder& ResourceBuilder::addBitmaps(const BitmapDefinition* bitmaps, int count) {
    std::lock_guard<std::mutex> guard(m_pTables->lock);
    m_pTables->bitmaps.emplace_back(bitmaps, count);
    return *this;
}

ResourceBuilder& ResourceBuilder::addDialogs(const DialogDefinition* dialogs, int count) {
    std::lock_guard<std::mutex> guard(m_pTables->lock);
    m_pTables->dialogs.emplace_back(dialogs, count);
    return *this;
}

const ResourceEntry* ResourceBuilder::find(int type, int id) {
    std::lock_guard<std::mutex> guard(m_pTables->lock);
    auto key = std::make_pair(type, id);
    auto found = m_pTables->built.find(key);
    if (found != m_pTables->built.end()) return found->second ? &found->second->entry : nullptr;
    std::unique_ptr<Built> built(new Built);
    Outcome outcome = m_pTables->build(type, id, built->bytes);
    // A miss is not cached, so a table added later can still supply the resource.
    if (outcome == Missing) return nullptr;
    if (outcome == Malformed) built.reset();
    // Filled in only now, because the buffer of bytes may move while the builders append to it.
    if (built) built->entry = {type, id, built->bytes.data(), static_cast<uint32_t>(built->bytes.size())};
    // Taken before the move below, which leaves built null but the Built itself at the same
    // address.
    const ResourceEntry* entry = built ? &built->entry : nullptr;
    m_pTables->built.emplace(key, std::move(built));
    return entry;
}
