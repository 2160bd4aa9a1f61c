/*
 * Collects texts by id, packs them into string blocks of 16 and looks the blocks up by resource
 * type and block number. StringTableBuilder::add only records a text; build sorts a copy, writes
 * one block for each group of ids in use and returns entries that point into the builder's own
 * storage. StringResourceTable runs its filler and build on the first find and keeps that result
 * for later lookups. The library's own texts are served by such a table, which
 * installLibraryResources hands to the module.
 */
#include "core/resources/StringTable.h"

#include "io/ByteReader.h"

#include <algorithm>
#include <cstring>

void StringTableBuilder::add(int id, const char* text) { m_texts.push_back({id, text}); }

// Bytes 0-255 become the code units of the same value, as the 8-bit text
// conversions do.
static void appendText(std::vector<uint8_t>& block, const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    // The prefix has 16 bits, so a longer text is cut to 65535 bytes to keep prefix and contents
    // in step.
    if (length > 0xFFFF) length = 0xFFFF;
    uint8_t prefix[2];
    ByteReader::encode(length, prefix, 2, ByteReader::littleEndian);
    block.insert(block.end(), prefix, prefix + 2);
    for (size_t i = 0; i < length; ++i) {
        block.push_back(static_cast<uint8_t>(text[i]));
        // The high byte of the little-endian code unit: "A" is stored as 0x41, 0x00.
        block.push_back(0);
    }
}

const std::vector<ResourceEntry>& StringTableBuilder::build() {
    std::vector<Text> texts = m_texts;
    // Stable, so texts with the same id stay in the order they were added, on which the rule for
    // duplicates below depends.
    std::stable_sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) { return a.id < b.id; });
    // Starting afresh lets build run again after further calls of add, but entries obtained from
    // an earlier run are no longer valid then.
    m_blocks.clear();
    m_entries.clear();
    std::vector<int> blockIds;
    for (size_t first = 0; first < texts.size();) {
        // Id 61857 gives 61857 >> 4 = 3866, hence block 3867, and slot 61857 & 15 = 1. Slots
        // without a text are written with length 0.
        int blockId = (texts[first].id >> 4) + 1;
        const char* slots[16] = {};
        size_t next = first;
        for (; next < texts.size() && (texts[next].id >> 4) + 1 == blockId; ++next)
            slots[texts[next].id & 15] = texts[next].text;  // the last one given wins
        std::vector<uint8_t> block;
        for (const char* text : slots) appendText(block, text);
        m_blocks.push_back(std::move(block));
        blockIds.push_back(blockId);
        first = next;
    }
    for (size_t i = 0; i < m_blocks.size(); ++i)
        m_entries.push_back({RT_STRING, blockIds[i], m_blocks[i].data(), static_cast<uint32_t>(m_blocks[i].size())});
    return m_entries;
}

const ResourceEntry* StringResourceTable::find(int type, int id) {
    // Null means not built yet; a table without texts is also built only once, as the pointer then
    // leads to an empty list.
    if (!m_pEntries) {
        if (m_pfnFiller) m_pfnFiller(m_builder);
        m_pEntries = &m_builder.build();
    }
    for (const ResourceEntry& entry : *m_pEntries)
        if (entry.type == type && entry.id == id) return &entry;
    return nullptr;
}

// The library's texts (language English (United States)).
static void fillLibraryStrings(StringTableBuilder& table) {
    table.add(61446, "an unnamed file");
    table.add(61472, "No error message is available.");
    table.add(61473, "An unsupported operation was attempted.");
    table.add(61475, "Out of memory.");

    // File exceptions, one per cause.
    table.add(61856, "No error occurred.");
    // The file texts take slots 0 to 14 of block 3867; the archive texts, from 61872 on, start
    // block 3868.
    table.add(61857, "An unknown error occurred while accessing ");
    table.add(61858, "File not found ");
    table.add(61859, "File contains an invalid path ");
    table.add(61860, "File could not be opened because there are too many open files ");
    table.add(61861, "Access to file was denied ");
    table.add(61862, "An invalid file handle was associated with ");
    table.add(61863, "File could not be removed because it is the current directory ");
    table.add(61864, "File could not be created because the directory is full ");
    table.add(61865, "Seek failed on ");
    table.add(61866, "A hardware I/O error was reported while accessing ");
    table.add(61867, "A sharing violation occurred while accessing ");
    table.add(61868, "A locking violation occurred while accessing ");
    table.add(61869, "Disk full while accessing ");
    table.add(61870, "An attempt was made to access file past its end ");

    // Archive exceptions, one per cause.
    table.add(61872, "No error occurred.");
    table.add(61873, "An unknown error occurred while accessing ");
    table.add(61874, "An attempt was made to write to the read only archive  ");
    table.add(61875, "An attempt was made to access archive past its end ");
    table.add(61876, "An attempt was made to read from the write only archive ");
    table.add(61877, "Archive has a bad format ");
    table.add(61878, "Archive contained an unexpected object ");
    table.add(61879, "Archive contains an incorrect schema ");
}

ResourceTable* libraryResources() {
    // Created on the first call and never deleted, so its entries outlast the destruction of
    // static objects at exit.
    static StringResourceTable* s_table = new StringResourceTable(&fillLibraryStrings);
    return s_table;
}

void installLibraryResources() { libraryModule().setResources(libraryResources()); }
