/*
 * Holds the name tables and turns Win32 numbers into display text by looking them up. The tables
 * are members of one Tables object, filled in its constructor and reached through tables(), which
 * hands out a const reference. A style text joins the name of the masked type part with the names
 * of the flag bits, while a language text joins the primary language with its sublanguage where
 * there is a table for it. getItemStyleText picks the tables by the display text of the class, so
 * those texts also serve as keys.
 */
#include "winbin/dialogs/ResourceNameTables.h"

#include <bit>
#include <initializer_list>
#include <string>

#include "lang/Number.h"
#include "lang/StringBuffer.h"

namespace {

// One more than the highest primary id in the language rows, 97, since the id is used directly as
// the index; a row with a higher id needs a larger count.
constexpr int kPrimaryLanguages = 98;
constexpr uint16_t kLanguageEnglish = 9;
constexpr uint16_t kLanguageSpanish = 10;

// A null m_pSubTable means that the language prints without a sublanguage.
struct LanguageNameEntry : NameTableEntry {
    const EnumNameTable* m_pSubTable = nullptr;
};

struct Row {
    uint32_t value;
    const char* name;
    const char* display = nullptr;  // null: the name
};

// A row goes to the slot value - base, so the table's count must cover the highest value: 0x85 -
// 0x80 = 5 is the last of the six control classes. Slots that no row names keep an empty name,
// which find treats as missing.
void fill(EnumNameTable& table, std::initializer_list<Row> rows, uint32_t base = 0) {
    for (const Row& row : rows) table.entry(static_cast<int>(row.value - base)).set(row.display, row.name, row.value);
}

// Slot = bit for most flag tables; the edit table fills its slots in order.
void fillFlags(FlagNameTable& table, std::initializer_list<Row> rows, bool slotIsBit) {
    // The running number counts the rows and also places a row of value 0, which has no bit to go
    // by. By bit, 0x20 goes to slot 5 and 0x8000 to slot 15, the last of the 16.
    int slot = 0;
    for (const Row& row : rows) {
        int at = slot++;
        if (slotIsBit && row.value) at = std::countr_zero(row.value);
        table.m_slots[at].set(row.display, row.name, row.value);
    }
}

// The word after "LANG_" in title case.
std::string titleCase(const char* constant) {
    // Skips the five characters of LANG_ and lowers all but the first letter, so LANG_GERMAN gives
    // German. The arithmetic holds only for the capitals A to Z; a name with a digit or an
    // underscore needs its own display text in the row.
    std::string word(constant + 5);
    for (size_t i = 1; i < word.size(); ++i) word[i] = static_cast<char>(word[i] - 'A' + 'a');
    return word;
}

// Two language entries point at sublanguage tables inside the same object, so it must stay where
// it was built: a copy would still point into the old one.
struct Tables {
    // In the order of start-up.
    EnumNameTable englishSubLanguages{14};
    EnumNameTable spanishSubLanguages{21};
    std::vector<LanguageNameEntry> languages = std::vector<LanguageNameEntry>(kPrimaryLanguages);
    EnumNameTable controlClasses{6, 0xFFFFFFFFu, 0x80};
    FlagNameTable buttonFlags;
    EnumNameTable buttonTypes{12, 0xF};
    FlagNameTable editFlags;
    FlagNameTable comboBoxFlags;
    EnumNameTable comboBoxTypes{4, 3};
    FlagNameTable staticFlags;
    EnumNameTable staticTypes{19, 0x1F};

    Tables() {
        buildLanguages();
        buildControlClasses();
        buildButtons();
        buildEdit();
        buildComboBoxes();
        buildStatics();
    }

    void buildLanguages();
    void buildControlClasses();
    void buildButtons();
    void buildEdit();
    void buildComboBoxes();
    void buildStatics();
};

void Tables::buildLanguages() {
    static const Row s_primary[] = {
        {0, "LANG_NEUTRAL"}, {1, "LANG_ARABIC"}, {2, "LANG_BULGARIAN"}, {3, "LANG_CATALAN"}, {4, "LANG_CHINESE"},
        {5, "LANG_CZECH"}, {6, "LANG_DANISH"}, {7, "LANG_GERMAN"}, {8, "LANG_GREEK"}, {9, "LANG_ENGLISH"},
        {10, "LANG_SPANISH"}, {11, "LANG_FINNISH"}, {12, "LANG_FRENCH"}, {13, "LANG_HEBREW"},
        {14, "LANG_HUNGARIAN"}, {15, "LANG_ICELANDIC"}, {16, "LANG_ITALIAN"}, {17, "LANG_JAPANESE"},
        {18, "LANG_KOREAN"}, {19, "LANG_DUTCH"}, {20, "LANG_NORWEGIAN"}, {21, "LANG_POLISH"},
        {22, "LANG_PORTUGUESE"}, {24, "LANG_ROMANIAN"}, {25, "LANG_RUSSIAN"}, {26, "LANG_SERBIAN"},
        {27, "LANG_SLOVAK"}, {28, "LANG_ALBANIAN"}, {29, "LANG_SWEDISH"}, {30, "LANG_THAI"}, {31, "LANG_TURKISH"},
        {32, "LANG_URDU"}, {33, "LANG_INDONESIAN"}, {34, "LANG_UKRAINIAN", "Unkrainian"}, {35, "LANG_BELARUSIAN"},
        {36, "LANG_SLOVENIAN"}, {37, "LANG_ESTONIAN"}, {38, "LANG_LATVIAN"}, {39, "LANG_LITHUANIAN"},
        {41, "LANG_FARSI"}, {42, "LANG_VIETNAMESE"}, {43, "LANG_ARMENIAN"}, {44, "LANG_AZERI"},
        {45, "LANG_BASQUE"}, {47, "LANG_MACEDONIAN"}, {54, "LANG_AFRIKAANS"}, {55, "LANG_GEORGIAN"},
        {56, "LANG_FAEROESE"}, {57, "LANG_HINDI"}, {62, "LANG_MALAY"}, {63, "LANG_KAZAK"}, {65, "LANG_SWAHILI"},
        {67, "LANG_UZBEK"}, {68, "LANG_TATAR"}, {69, "LANG_BENGALI"}, {70, "LANG_PUNJABI"}, {71, "LANG_GUJARATI"},
        {72, "LANG_ORIYA"}, {73, "LANG_TAMIL"}, {74, "LANG_TELUGU"}, {75, "LANG_KANNADA"}, {76, "LANG_MALAYALAM"},
        {77, "LANG_ASSAMESE"}, {78, "LANG_MARATHI"}, {79, "LANG_SANSKRIT"}, {87, "LANG_KONKANI"},
        {88, "LANG_MANIPURI"}, {89, "LANG_SINDHI"}, {96, "LANG_KASHMIRI"}, {97, "LANG_NEPALI"},
    };
    for (const Row& row : s_primary) {
        std::string display = row.display ? row.display : titleCase(row.name);
        languages[row.value].set(display.c_str(), row.name, row.value);
    }
    fill(englishSubLanguages,
         {{0, "SUBLANG_NEUTRAL", "Neutral"}, {1, "SUBLANG_ENGLISH_US", "USA-Default"}, {2, "SUBLANG_ENGLISH_UK", "UK"},
          {3, "SUBLANG_ENGLISH_AUS", "Australian"}, {4, "SUBLANG_ENGLISH_CAN", "Canadian"},
          {5, "SUBLANG_ENGLISH_NZ", "New Zealand"}, {6, "SUBLANG_ENGLISH_EIRE", "Irish"},
          {7, "SUBLANG_ENGLISH_SOUTH_AFRICA", "South Africa"}, {8, "SUBLANG_ENGLISH_JAMAICA", "Jamaica"},
          {9, "SUBLANG_ENGLISH_CARIBBEAN", "Caribbean"}, {10, "SUBLANG_ENGLISH_BELIZE", "Belize"},
          {11, "SUBLANG_ENGLISH_TRINIDAD", "Trinidad"}, {12, "SUBLANG_ENGLISH_ZIMBABWE", "Zimbabwe"},
          {13, "SUBLANG_ENGLISH_PHILIPPINES", "Philippines"}});
    fill(spanishSubLanguages,
         {{0, "SUBLANG_NEUTRAL", "Neutral"}, {1, "SUBLANG_SPANISH", "Castilian"},
          {2, "SUBLANG_SPANISH_MEXICAN", "Mexican"}, {3, "SUBLANG_SPANISH_MODERN", "Modern"},
          {4, "SUBLANG_SPANISH_GUATEMALA", "Guatemala"}, {5, "SUBLANG_SPANISH_COSTA_RICA", "Costa Rica"},
          {6, "SUBLANG_SPANISH_PANAMA", "Panama"}, {7, "SUBLANG_SPANISH_DOMINICAN_REPUBLIC", "Dominican Republic"},
          {8, "SUBLANG_SPANISH_VENEZUELA", "Venezuela"}, {9, "SUBLANG_SPANISH_COLOMBIA", "Colombia"},
          {10, "SUBLANG_SPANISH_PERU", "Peru"}, {11, "SUBLANG_SPANISH_ARGENTINA", "Argentina"},
          {12, "SUBLANG_SPANISH_ECUADOR", "Ecuador"}, {13, "SUBLANG_SPANISH_CHILE", "Chile"},
          {14, "SUBLANG_SPANISH_URUGUAY", "Uruguay"}, {15, "SUBLANG_SPANISH_PARAGUAY", "Paraguay"},
          {16, "SUBLANG_SPANISH_BOLIVIA", "Bolivia"}, {17, "SUBLANG_SPANISH_EL_SALVADOR", "El Salvador"},
          {18, "SUBLANG_SPANISH_HONDURAS", "Honduras"}, {19, "SUBLANG_SPANISH_NICARAGUA", "Nicaragua"},
          {20, "SUBLANG_SPANISH_PUERTO_RICO", "Puerto Rico"}});
    languages[kLanguageEnglish].m_pSubTable = &englishSubLanguages;
    languages[kLanguageSpanish].m_pSubTable = &spanishSubLanguages;
}

void Tables::buildControlClasses() {
    // The base has to equal the one controlClasses was declared with, because fill places entries
    // by this one and find looks them up by the other. Button, Edit, Static and Combo box are also
    // compared in getItemStyleText, so a change to these texts must be made in both places.
    fill(controlClasses,
         {{0x80, "PUSHBUTTON", "Button"}, {0x81, "EDITTEXT", "Edit"}, {0x82, "LTEXT", "Static"},
          {0x83, "LISTBOX", "List box"}, {0x84, "SCROLLBAR", "Scroll bar"}, {0x85, "COMBOBOX", "Combo box"}},
         0x80);
}

void Tables::buildButtons() {
    fillFlags(buttonFlags,
              {{0, "BS_TEXT"}, {0x20, "BS_LEFTTEXT"}, {0x40, "BS_ICON"}, {0x80, "BS_BITMAP"}, {0x100, "BS_LEFT"},
               {0x200, "BS_RIGHT"}, {0x400, "BS_TOP"}, {0x800, "BS_BOTTOM"}, {0x1000, "BS_PUSHLIKE"},
               {0x2000, "BS_MULTILINE"}, {0x4000, "BS_NOTIFY"}, {0x8000, "BS_FLAT"}},
              true);
    // Value 10 has no row, so a style with 10 in its low four bits shows the whole style in
    // decimal where the type name would stand.
    fill(buttonTypes, {{0, "BS_PUSHBUTTON"}, {1, "BS_DEFPUSHBUTTON"}, {2, "BS_CHECKBOX"}, {3, "BS_AUTOCHECKBOX"},
                       {4, "BS_RADIOBUTTON"}, {5, "BS_3STATE"}, {6, "BS_AUTO3STATE"}, {7, "BS_GROUPBOX"},
                       {8, "BS_USERBUTTON"}, {9, "BS_AUTORADIOBUTTON"}, {11, "BS_OWNERDRAW"}});
}

void Tables::buildEdit() {
    // Filled in row order, because by bit ES_CENTER (0x1) would land in slot 0 on top of ES_LEFT.
    // Edit styles have no type table, so centre and right alignment appear as flags, and left
    // alignment, being 0, leaves no trace in the text.
    fillFlags(editFlags,
              {{0, "ES_LEFT"}, {0x1, "ES_CENTER"}, {0x2, "ES_RIGHT"}, {0x4, "ES_MULTILINE"}, {0x8, "ES_UPPERCASE"},
               {0x10, "ES_LOWERCASE"}, {0x20, "ES_PASSWORD"}, {0x40, "ES_AUTOVSCROLL"}, {0x80, "ES_AUTOHSCROLL"},
               {0x100, "ES_NOHIDESEL"}, {0x400, "ES_OEMCONVERT"}, {0x800, "ES_READONLY"}, {0x1000, "ES_WANTRETURN"},
               {0x2000, "ES_NUMBER"}},
              false);
}

void Tables::buildComboBoxes() {
    fillFlags(comboBoxFlags,
              {{0x10, "CBS_OWNERDRAWFIXED"}, {0x20, "CBS_OWNERDRAWVARIABLE"}, {0x40, "CBS_AUTOHSCROLL"},
               {0x80, "CBS_OEMCONVERT"}, {0x100, "CBS_SORT"}, {0x200, "CBS_HASSTRINGS"},
               {0x400, "CBS_NOINTEGRALHEIGHT"}, {0x800, "CBS_DISABLENOSCROLL"}, {0x2000, "CBS_UPPERCASE"},
               {0x4000, "CBS_LOWERCASE"}},
              true);
    // There is no row for 0, so a style with both low bits clear gets a number in place of its
    // type: 0x100 gives "256 - CBS_SORT".
    fill(comboBoxTypes, {{1, "CBS_SIMPLE"}, {2, "CBS_DROPDOWN"}, {3, "CBS_DROPDOWNLIST"}});
}

void Tables::buildStatics() {
    fillFlags(staticFlags,
              {{0x80, "SS_NOPREFIX"}, {0x100, "SS_NOTIFY"}, {0x200, "SS_CENTERIMAGE"}, {0x400, "SS_RIGHTJUST"},
               {0x800, "SS_REALSIZEIMAGE"}, {0x1000, "SS_SUNKEN"}, {0x4000, "SS_ENDELLIPSIS"},
               {0x8000, "SS_PATHELLIPSIS"}},
              true);
    // The mask 0x1F lets through 0 to 31, but the names end at 18. Style 0x100B splits into type
    // 0x0B and flag 0x1000 and gives "SS_SIMPLE - SS_SUNKEN".
    fill(staticTypes, {{0, "SS_LEFT"}, {1, "SS_CENTER"}, {2, "SS_RIGHT"}, {3, "SS_ICON"}, {4, "SS_BLACKRECT"},
                       {5, "SS_GRAYRECT"}, {6, "SS_WHITERECT"}, {7, "SS_BLACKFRAME"}, {8, "SS_GRAYFRAME"},
                       {9, "SS_WHITEFRAME"}, {10, "SS_USERITEM"}, {11, "SS_SIMPLE"}, {12, "SS_LEFTNOWORDWRAP"},
                       {13, "SS_OWNERDRAW"}, {14, "SS_BITMAP"}, {15, "SS_ENHMETAFILE"}, {16, "SS_ETCHEDHORZ"},
                       {17, "SS_ETCHEDVERT"}, {18, "SS_ETCHEDFRAME"}});
}

const Tables& tables() {
    // Built during the first call; the language makes other threads that arrive meanwhile wait
    // until the object is complete.
    static const Tables s_tables;
    return s_tables;
}

// An enumeration text, then " - " and the flag text when there is one.
String typeAndFlags(const EnumNameTable& types, const FlagNameTable& flags, uint32_t style) {
    // Both lookups get the full style, since the type table applies its own mask and the flag
    // table tests single bits. For a button, 0x2003 gives "BS_AUTOCHECKBOX - BS_MULTILINE".
    String type = types.getText(style);
    String names = flags.getText(style);
    if (names.isEmpty()) return type;
    return type + " - " + names;
}

}  // namespace

void NameTableEntry::set(const char* display, const char* name, uint32_t value) {
    // The name is stored first because the display text may be taken from it. It must not be
    // empty, as find reads an empty name as a slot that was never filled.
    m_strName = String(name);
    m_strDisplay = display && *display ? String(display) : m_strName;
    m_nValue = value;
}

const NameTableEntry* EnumNameTable::find(uint32_t value) const {
    // Signed 64-bit arithmetic lets a value below the base come out negative instead of wrapping:
    // class 0x7F gives -1 and no entry, while 0x83 gives 3, the list box.
    int64_t index = static_cast<int64_t>(value & m_nMask) - static_cast<int64_t>(m_nBase);
    if (index < 0 || index >= static_cast<int64_t>(m_entries.size())) return nullptr;
    const NameTableEntry& entry = m_entries[static_cast<size_t>(index)];
    return entry.m_strName.isEmpty() ? nullptr : &entry;
}

// The whole value in decimal when no entry names it; styles are unsigned,
// so a style with its top bit set prints as the positive number it is.
String EnumNameTable::getText(uint32_t value) const {
    if (const NameTableEntry* entry = find(value)) return entry->m_strDisplay;
    return String(std::to_string(value).c_str());
}

String FlagNameTable::getText(uint32_t value) const {
    StringBuffer text;
    // Names come out in slot order, and bits that no slot names are dropped. Edit style 0x84 gives
    // "ES_MULTILINE|ES_AUTOHSCROLL".
    for (int i = 0; i < m_nCount && i < kSlots; ++i) {
        if (!(m_slots[i].m_nValue & value)) continue;
        if (text.length()) text.append('|');
        text.append(m_slots[i].m_strDisplay);
    }
    return text.toString();
}

void buildResourceNameTables() { (void)tables(); }

const EnumNameTable& globalControlClassNames() { return tables().controlClasses; }

String getLanguageName(uint16_t languageId) {
    static const String s_unknown("Unknown");
    // The low ten bits are the primary language and the upper six the sublanguage: 0x0409 splits
    // into 9 and 1 and gives "English - USA-Default", while 0x0407 gives just "German", which has
    // no sublanguage table.
    int primary = languageId & 0x3FF;
    int sub = languageId >> 10;
    if (primary >= kPrimaryLanguages) return s_unknown;
    const LanguageNameEntry& entry = tables().languages[primary];
    if (!entry.m_pSubTable) return entry.m_strDisplay;
    const NameTableEntry* subEntry = entry.m_pSubTable->find(static_cast<uint32_t>(sub));
    if (!subEntry) return entry.m_strDisplay;
    return entry.m_strDisplay + " - " + subEntry->m_strDisplay;
}

String getButtonStyleText(uint32_t style) { return typeAndFlags(tables().buttonTypes, tables().buttonFlags, style); }

String getComboBoxStyleText(uint32_t style) {
    return typeAndFlags(tables().comboBoxTypes, tables().comboBoxFlags, style);
}

String getStaticStyleText(uint32_t style) { return typeAndFlags(tables().staticTypes, tables().staticFlags, style); }

String getItemStyleText(const String& classText, uint32_t style) {
    if (classText.equals(String("Button"))) return getButtonStyleText(style);
    if (classText.equals(String("Edit"))) return tables().editFlags.getText(style);
    if (classText.equals(String("Combo box"))) return getComboBoxStyleText(style);
    if (classText.equals(String("Static"))) return getStaticStyleText(style);
    // List boxes, scroll bars and custom classes have no style table here, so their class-specific
    // low half is shown in hexadecimal. The upper half holds the general window styles and is cut
    // off: 0x50210003 becomes 0x0003.
    return Integer::toHexString(style & 0xFFFF);
}
