// The window styles that the program's dialog templates use: the dialog's
// own and its items', with the ordinals of the predefined item classes.
#pragma once

#include <cstdint>

// Popup, caption, system menu, modal frame.
constexpr uint32_t kDialogStyle = 0x80000000 | 0x00C00000 | 0x00080000 | 0x80;
constexpr uint32_t kChild = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kTab = 0x00010000, kBorder = 0x00800000, kDisabled = 0x08000000, kGroup = 0x00020000;
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;
// Button types.
constexpr uint32_t kDefaultPush = 0x1, kAutoCheckBox = 0x3;
// ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL.
constexpr uint32_t kMultiLineEdit = 0x4 | 0x40 | 0x1000 | 0x00200000;
// CBS_DROPDOWNLIST | WS_VSCROLL.
constexpr uint32_t kDropDownList = 0x3 | 0x00200000;
// SS_BITMAP: the static shows the bitmap its text names.
constexpr uint32_t kBitmapStatic = 0xE;
