// Name tables of Win32 numbers for the resource views: languages, dialog
// control classes and the styles of buttons, edit boxes, combo boxes and
// static controls. An enumeration table names a whole value or its masked
// part (index = (value & mask) - base); a flag table names every bit that
// is set. The tables are built once at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/String.h"

struct NameTableEntry {
    String m_strDisplay;  // the text printed
    String m_strName;     // the Win32 constant or resource-script keyword
    uint32_t m_nValue = 0;

    // An empty display text takes the name.
    void set(const char* display, const char* name, uint32_t value);
};

class EnumNameTable {
public:
    explicit EnumNameTable(int count, uint32_t mask = 0xFFFFFFFFu, uint32_t base = 0)
        : m_entries(count), m_nMask(mask), m_nBase(base) {}

    // The entry of a value, or null when its index is outside the table or
    // the entry has no name.
    const NameTableEntry* find(uint32_t value) const;
    // The entry's display text, else the whole value in decimal.
    String getText(uint32_t value) const;

    NameTableEntry& entry(int index) { return m_entries[index]; }
    int getCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<NameTableEntry> m_entries;
    uint32_t m_nMask;
    uint32_t m_nBase;
};

class FlagNameTable {
public:
    static constexpr int kSlots = 16;

    // The display texts of every slot sharing a bit with the value, joined
    // by "|"; slots of value 0 never match.
    String getText(uint32_t value) const;

    NameTableEntry m_slots[kSlots];
    int m_nCount = kSlots;
};

// The resource views' entry points.
String getLanguageName(uint16_t languageId);
String getItemStyleText(const String& classText, uint32_t style);
String getButtonStyleText(uint32_t style);
String getComboBoxStyleText(uint32_t style);
String getStaticStyleText(uint32_t style);
// The control-class table of dialog item class ordinals (0x80-0x85).
const EnumNameTable& globalControlClassNames();
// Builds every table; called by the subsystem's start-up (a later call, or
// a first use before it, finds them built).
void buildResourceNameTables();
