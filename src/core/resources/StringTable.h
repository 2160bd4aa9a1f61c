// Compiled-in string resources in the layout CodeModule::loadString reads:
// blocks of 16 length-prefixed UTF-16LE strings, block id (n >> 4) + 1.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Module.h"

// Collects texts by id and serialises them into RT_STRING blocks.
class LARKOBJ_API StringTableBuilder {
public:
    void add(int id, const char* text);
    // One entry per block that holds at least one text; the entries point
    // into storage owned by the builder.
    const std::vector<ResourceEntry>& build();

private:
    struct Text {
        int id;
        const char* text;
    };
    std::vector<Text> m_texts;
    std::vector<std::vector<uint8_t>> m_blocks;
    std::vector<ResourceEntry> m_entries;
};

// A resource table over the blocks of a builder, filled on first lookup.
class LARKOBJ_API StringResourceTable : public ResourceTable {
public:
    typedef void (*Filler)(StringTableBuilder& builder);
    explicit StringResourceTable(Filler filler) : m_pfnFiller(filler) {}
    const ResourceEntry* find(int type, int id) override;

private:
    Filler m_pfnFiller;
    StringTableBuilder m_builder;
    const std::vector<ResourceEntry>* m_pEntries = nullptr;
};

// The library's own string table, installed on its module at start-up.
LARKOBJ_API ResourceTable* libraryResources();
LARKOBJ_API void installLibraryResources();
