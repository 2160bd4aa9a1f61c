/*
 * Decodes string tables and message tables into lists of named texts for display. The getChildren
 * of each class reads its counts and headers through a ByteReader; for messages, readMessages then
 * walks the entries of one block. Both get their text from convertRun, which passes each character
 * to appendLiteralChar to be written as UTF-8 or as an escape. Data that ends early gives a
 * shorter list.
 */
#include "winbin/res/ResourceTables.h"

#include <cstdio>
#include <string>

#include "io/ByteReader.h"
#include "util/Vector.h"
#include "winbin/dialogs/Utf16Text.h"
#include "winbin/res/ResourceRecords.h"

LARK_IMPLEMENT_CLASS(StringTableResource, ResourceObject)
LARK_IMPLEMENT_CLASS(MessageTableResource, ResourceObjectEx)

namespace {

constexpr uint32_t kStringsPerBlock = 16;
constexpr uint32_t kEntryHeader = 4;
constexpr uint16_t kUnicodeEntry = 1;

String toText(const std::string& text) { return String(text.data(), static_cast<int>(text.size())); }

// count UTF-16 units (or bytes, read as Latin-1) at the reader's
// position, converted.
std::string convertRun(ByteReader& reader, uint32_t count, bool wide) {
    std::string out;
    out.reserve(128);
    // The step is one byte for 8-bit text; for UTF-16 the reader sets it, so a surrogate pair can
    // count as two units.
    for (uint32_t i = 0, units = 1; i < count; i += units) {
        uint32_t character = 0;
        if (wide) {
            if (!readUtf16Character(reader, count - i, &character, &units)) break;
        } else {
            uint8_t byte = 0;
            if (!reader.readU8(&byte)) break;
            character = byte;
        }
        appendLiteralChar(out, character);
    }
    return out;
}

String hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return String(text);
}

// The messages of one block; a message whose length cannot hold its header
// or leaves the bytes ends the block. Every message of a table has bytes of
// its own, so blocks that read the same entries again stop once the table
// has shown as many messages as its bytes could hold (the budget).
void readMessages(ObjectVector* node, const uint8_t* data, uint32_t size, uint32_t low, uint32_t high,
                  uint32_t offset, uint32_t& budget) {
    uint64_t at = offset;
    // The 64-bit id lets the loop end when high is 0xFFFFFFFF, where a 32-bit one would wrap to 0.
    for (uint64_t id = low; id <= high && budget > 0; ++id, --budget) {
        ByteReader reader(data, size);
        uint16_t length = 0, flags = 0;
        if (at > size || !reader.seek(static_cast<size_t>(at)) || !reader.readU16LE(&length) ||
            !reader.readU16LE(&flags) || length < kEntryHeader || at + length > size)
            return;
        bool wide = flags == kUnicodeEntry;
        // The length includes the 4-byte header: a UTF-16 entry of length 12 has 8 bytes of text,
        // or 4 units.
        uint32_t textBytes = length - kEntryHeader;
        std::string text = convertRun(reader, wide ? textBytes / 2 : textBytes, wide);
        node->addObject(makeObject<ResourceProperty>(hexText(static_cast<uint32_t>(id)), toText(text)).get());
        at += length;
    }
}

}  // namespace

void appendLiteralChar(std::string& out, uint32_t character) {
    switch (character) {
        // Zeros are dropped, so terminators and fill bytes inside a counted text do not show.
        case 0: return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\\': out += "\\\\"; return;
        case '"': out += "\\\""; return;
        default: break;
    }
    // Three octal digits are written in each case, so a digit that follows in the text is not
    // taken for part of the escape: 0x1B gives \033.
    if (character < 0x20 || character == 0x7F) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", character);
        out += octal;
        return;
    }
    appendUtf8(out, character);
}

SmartObject<VectorObject> StringTableResource::getChildren() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    const uint8_t* data = getData();
    ByteReader reader(data, data ? getSize() : 0);
    // Block 7 starts at (7 - 1) * 16 = 96. Signed 64-bit arithmetic gives -16 for block 0 instead
    // of wrapping.
    int64_t first = (int64_t{m_nBlock} - 1) * kStringsPerBlock;
    uint16_t count = 0;
    for (int64_t index = 0; reader.readU16LE(&count); ++index) {
        // An empty slot is not listed but still uses up its number, since continue runs ++index.
        if (count == 0) continue;
        // A count that leaves the bytes ends the block.
        if (!reader.has(2 * size_t{count})) break;
        std::string text = convertRun(reader, count, true);
        String name(std::to_string(first + index).c_str());
        list->add(makeObject<ResourceProperty>(name, toText(text)).get());
    }
    return list;
}

// The record is looked up on construction, so registerResourceRecords must have run before.
MessageTableResource::MessageTableResource() : ResourceObjectEx(resourceRecord("ResourceMessageTable")) {}

SmartObject<VectorObject> MessageTableResource::getChildren() {
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    const uint8_t* data = getData();
    uint32_t size = data ? getSize() : 0;
    ByteReader reader(data, size);
    uint32_t blocks = 0;
    if (!reader.readU32LE(&blocks)) return list;
    // Each message takes at least 4 bytes, so 100 bytes allow 25 messages, shared by all blocks of
    // the table.
    uint32_t budget = size / kEntryHeader;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t low = 0, high = 0, offset = 0;
        if (!reader.readU32LE(&low) || !reader.readU32LE(&high) || !reader.readU32LE(&offset)) break;
        SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Offset = 0x") + hexText(offset));
        // A block with low above high, or one reached after the budget is spent, is still listed,
        // without messages.
        if (low <= high) readMessages(node.get(), data, size, low, high, offset, budget);
        list->add(node.get());
    }
    return list;
}
