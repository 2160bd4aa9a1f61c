// Compiled-in resources: declarative tables of menus, strings, bitmaps and
// dialogs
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

struct MenuDefinition {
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

struct BitmapDefinition {
    int id;
    int width;
    int height;
    BitmapPainter paint;
};

// One item of a dialog table: a predefined class by its ordinal (0x80
// button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85
// combo box), the text, the id, the full style and the bounds in dialog
// units.
struct DialogItemLine {
    uint16_t classOrdinal;
    const char* text;
    int id;
    uint32_t style;
    int16_t x, y, cx, cy;
};

// A dialog, written as a standard template (DLGTEMPLATE) with DS_SETFONT
// when a face is given.
struct DialogDefinition {
    int id;
    uint32_t style;
    int16_t x, y, cx, cy;
    const char* title;
    uint16_t points;
    const char* face;
    const DialogItemLine* items;
    int count;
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
    ResourceBuilder& addMenus(const MenuDefinition* menus, int count);
    ResourceBuilder& addStrings(const StringResource* strings, int count);
    ResourceBuilder& addBitmaps(const BitmapDefinition* bitmaps, int count);
    ResourceBuilder& addDialogs(const DialogDefinition* dialogs, int count);

    // Builds the entry on first lookup; null when the table has no such
    // resource or its definition is malformed (traced once).
    const ResourceEntry* find(int type, int id) override;

private:
    struct Tables;
    Tables* m_pTables;
};
