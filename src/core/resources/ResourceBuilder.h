// Compiled-in resources: declarative tables of menus, strings and bitmaps
// that are turned into the Windows resource layouts their readers expect,
// each entry on its first lookup. The bytes never change afterwards.
#pragma once

#include <cstdint>

#include "core/Module.h"

// One line of a menu table. A Popup opens a nesting level that End closes;
// texts keep "&" before the access letter and "\t" before the key text.
struct MenuLine {
    enum Kind : uint8_t { Item, Separator, Popup, End };
    Kind kind;
    const char* text;
    int id;
};

struct MenuResource {
    int id;
    const MenuLine* lines;
    int count;
};

// Texts are bytes; each byte becomes the UTF-16 code unit of the same value.
struct StringResource {
    int id;
    const char* text;
};

// Paints a bitmap into 24-bit pixels: rows top first, bytes R, G, B.
typedef void (*BitmapPainter)(uint8_t* rgb, int width, int height);

struct BitmapResource {
    int id;
    int width;
    int height;
    BitmapPainter paint;
};

// Layout constants of the Windows menu template.
constexpr uint16_t kMenuFlagPopup = 0x10;
constexpr uint16_t kMenuFlagEnd = 0x80;

class LARKOBJ_API ResourceBuilder final : public ResourceTable {
public:
    ResourceBuilder();
    ~ResourceBuilder() override;
    ResourceBuilder(const ResourceBuilder&) = delete;
    ResourceBuilder& operator=(const ResourceBuilder&) = delete;

    // The tables are borrowed: they are static data of the module.
    ResourceBuilder& addMenus(const MenuResource* menus, int count);
    ResourceBuilder& addStrings(const StringResource* strings, int count);
    ResourceBuilder& addBitmaps(const BitmapResource* bitmaps, int count);

    // Builds the entry on first lookup; null when the table has no such
    // resource or its definition is malformed (traced once).
    const ResourceEntry* find(int type, int id) override;

private:
    struct Tables;
    Tables* m_pTables;
};
