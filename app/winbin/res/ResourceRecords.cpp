/*
 * Builds the field-by-field descriptions of Win32 resource structures that other code looks up by
 * name. registerResourceRecords runs the declare functions in turn; these create short-lived
 * RecordBuilder objects, whose chained calls add fields and whose destructor publishes the
 * finished record. Later records find earlier ones through resourceRecord, so a record must be
 * declared, and its builder destroyed, before another refers to it. State lives in the handles
 * behind findRecordTemplate, in the namespaces "Res" and "Bmp", and in four static objects for the
 * dialog fonts.
 */
#include "winbin/res/ResourceRecords.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "winbin/WinBinConstants.h"

namespace {

// As a field offset, -1 places the field behind the one added before it. Fields after strings,
// unions and counted arrays need it, because the length of those is known only from the bytes.
constexpr int32_t kAfter = -1;
// As a record size, -1 is turned by the constructor into the kVariableSize flag. It has the same
// value as kAfter, but one is a size and the other an offset.
constexpr int32_t kVariable = -1;
constexpr const char* kRes = "Res";
constexpr int32_t kSetFont = 0x40;  // DS_SETFONT

struct EnumValue {
    const char* name;
    // Signed, so a value with the top bit set, such as WS_POPUP, needs a cast in a braced list,
    // where a narrowing conversion does not compile.
    int32_t value;
};

// Builds one record into its subsystem-wide handle; a handle already set is
// left alone, so every record is built at most once.
class RecordBuilder {
public:
    // Leaves m_table null when the name has no handle or its handle is already filled. The chained
    // calls and the destructor test m_table, so such a builder adds and publishes nothing. A new
    // record therefore needs a name that findRecordTemplate knows.
    RecordBuilder(const char* name, int32_t size, const char* ns = kRes) {
        SmartObject<ObjectFields>* slot = findRecordTemplate(name);
        m_pSlot = slot;
        if (!slot || *slot) return;
        m_table = makeObject<ObjectFields>();
        m_table->m_name = String(name);
        m_table->setNamespace(String(ns));
        if (size == kVariable) {
            m_table->m_flags |= ObjectFields::kVariableSize;
            m_table->m_size = -1;
        } else {
            m_table->m_size = size;
        }
    }
    // Publishes the record once its fields are complete, first through registerTypeRecord and then
    // in the handle that resourceRecord reads. For a temporary this happens at the end of the
    // statement, for a named builder at the closing brace of its block; until then resourceRecord
    // does not find it.
    ~RecordBuilder() {
        if (!m_table) return;
        m_table->registerTypeRecord();
        *m_pSlot = m_table;
    }
    // A copy would share m_table and publish the same record again from its own destructor.
    RecordBuilder(const RecordBuilder&) = delete;
    RecordBuilder& operator=(const RecordBuilder&) = delete;

    // Tested before table() is used directly, since table() is null in an inactive builder, and
    // before enumerations are added that belong to the record.
    bool active() const { return m_table != nullptr; }
    ObjectFields* table() const { return m_table.get(); }

    // Offsets are in bytes from the start of the record. Two fields may have the same offset,
    // which shows the same bytes in two ways.
    RecordBuilder& byte(const char* n, int32_t at) { return apply([&] { m_table->addByte(String(n), at); }); }
    RecordBuilder& word(const char* n, int32_t at) { return apply([&] { m_table->addWord(String(n), at); }); }
    RecordBuilder& shortField(const char* n, int32_t at) { return apply([&] { m_table->addShort(String(n), at); }); }
    RecordBuilder& dword(const char* n, int32_t at) { return apply([&] { m_table->addDword(String(n), at); }); }
    RecordBuilder& integer(const char* n, int32_t at) { return apply([&] { m_table->addInteger(String(n), at); }); }
    RecordBuilder& wstring(const char* n) {
        return apply([&] { m_table->addField(String(n), makeObject<TypeWString>().get(), kAfter); });
    }
    // The inner record is looked up while the field is being added, so it must already be
    // published; before that the lookup gives null.
    RecordBuilder& record(const char* n, const char* recordName, int32_t at) {
        return apply([&] { m_table->addRecord(String(n), resourceRecord(recordName), at); });
    }
    RecordBuilder& chars(const char* n, const char* basicType, int32_t count, int32_t at) {
        return apply([&] { m_table->addArray(String(n), String(basicType), count, at); });
    }
    // Appends the fields of a published record, so a fixed header and a variable tail can each be
    // declared once and joined, as DialogItemAll does.
    RecordBuilder& base(const char* recordName) {
        return apply([&] { m_table->addAllFields(resourceRecord(recordName)); });
    }
    // The enumeration of the namespace, bound to the field added last.
    RecordBuilder& named(const char* enumName) {
        // setEnum is given no field name, so this call must directly follow the one that adds its
        // field; one call later it would bind to another field.
        return apply([&] { m_table->setEnum(String(), String(enumName)); });
    }
    // A dword or word shown as the names of the enumeration's bits.
    RecordBuilder& flags(const char* n, const char* basicType, int32_t at, const char* enumName) {
        return apply([&] {
            SmartObject<TypeFlags> type = makeObject<TypeFlags>();
            type->setType(String(basicType));
            m_table->addField(String(n), type.get(), at);
            m_table->setEnum(String(), String(enumName));
        });
    }
    // Elements back to back, counted by an earlier field.
    RecordBuilder& counted(const char* n, TypeBase* element, const char* countField) {
        return apply([&] {
            SmartObject<TypeVarArray> type = makeObject<TypeVarArray>();
            type->setBaseType(element);
            // The count field is looked up by name at this point, so it must have been added
            // earlier in the same chain. The array keeps only its index.
            type->m_sizeIndex = static_cast<int16_t>(m_table->findFieldIndex(String(countField)));
            type->m_op = TypeVarArray::value;
            m_table->addField(String(n), type.get(), kAfter);
        });
    }
    RecordBuilder& countedBasic(const char* n, const char* basicType, const char* countField) {
        // The object returned by getBasicType lives until counted returns, so the raw pointer
        // taken from it stays valid during the call.
        return counted(n, TypeBase::getBasicType(String(basicType)).get(), countField);
    }
    RecordBuilder& countedRecord(const char* n, const char* recordName, const char* countField) {
        // An array element has to be a type, not a field table, so this goes from the record to
        // the TypeRecord that its namespace holds under the same name.
        return counted(n, resourceRecord(recordName) ? findRecordType(recordName) : nullptr, countField);
    }
    RecordBuilder& padding(const char* n, int32_t multiple) {
        return apply([&] {
            SmartObject<TypePadding> type = makeObject<TypePadding>();
            type->m_padding = multiple;
            m_table->addField(String(n), type.get(), kAfter);
        });
    }
    // A union over the members of a definition record, chosen by a
    // selector: the word or dword at the union's own place (selectorField
    // null) or an earlier field of this record; the masked selector value
    // `value` picks `member`, any other value `fallback` (-1: none).
    RecordBuilder& unionOf(const char* n, ObjectFields* definition, const char* selectorType, const char* selectorField,
                           int32_t mask, int32_t value, int member, int fallback) {
        return apply([&] {
            SmartObject<TypeUnion> type = makeObject<TypeUnion>();
            type->setDefinition(definition);
            type->m_size = TypeBase::kVariableSize;
            // An index of -1 stands for the selector at the union's own place. A named selector
            // must be a field added before the union.
            type->m_selectorIndex = selectorField ? m_table->findFieldIndex(String(selectorField)) : -1;
            holdReference(type->m_selectorType, TypeBase::getBasicType(String(selectorType)).get());
            type->m_selectorMask = mask;
            type->addSelectorValue(value, member);
            // Stored one higher than the member number: fallback 1 becomes 2, and fallback -1
            // becomes 0, which means no default.
            type->m_defaultIndex = fallback + 1;
            m_table->addField(String(n), type.get(), kAfter);
        });
    }
    // The ordinal-or-string fields: 0xFFFF at the field's start picks the
    // first member (the ordinal), anything else the second.
    RecordBuilder& ordinalOrString(const char* n, const char* definitionName) {
        // The bytes FF FF 65 00 select member 0 and give the ordinal 101; the bytes 41 00 00 00
        // select member 1 and give the string "A".
        return unionOf(n, resourceRecord(definitionName), "word", nullptr, 0, kResourceOrdinalTag, 0, 1);
    }

    static TypeRecord* findRecordType(const char* name) {
        ObjectFields* record = resourceRecord(name);
        return record && record->m_ns ? record->m_ns->findType(String(name)) : nullptr;
    }

private:
    template <class F>
    RecordBuilder& apply(F f) {
        // The lambda runs before apply returns, so its references to the caller's arguments are
        // still valid. Arguments worked out before apply, such as the element type in
        // countedBasic, are evaluated even when the builder is inactive.
        if (m_table) f();
        return *this;
    }

    SmartObject<ObjectFields>* m_pSlot = nullptr;
    SmartObject<ObjectFields> m_table;
};

void addEnum(const char* name, std::initializer_list<EnumValue> values, const char* ns = kRes) {
    Namespace* space = Namespace::getNamespace(String(ns), true);
    // An enumeration already in the namespace is kept with the values it has; the new list is then
    // ignored.
    if (!space || space->getEnum(String(name))) return;
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const EnumValue& v : values) e->addValue(String(v.name), v.value);
    space->addEnum(e.get());
}

// Definition records of the unions that choose whether a dialog header
// carries its font; they are not entered into the namespace.
SmartObject<ObjectFields> s_fontUnion, s_fontExUnion;

// A union definition of one member, "font", over a private record.
SmartObject<ObjectFields> fontUnion(const char* name, ObjectFields* font) {
    SmartObject<ObjectFields> def = makeObject<ObjectFields>();
    def->m_name = String(name);
    def->setNamespace(String(kRes));
    // Both flags are needed: the members overlap at offset 0, and the size depends on the length
    // of the face name.
    def->m_flags |= ObjectFields::kVariableSize | ObjectFields::kUnionFields;
    def->m_size = -1;
    def->addRecord(String("font"), font, 0);
    return def;
}

// The font of a standard header (point size and face), present with
// DS_SETFONT; kept outside the namespace like the unions that hold it.
SmartObject<ObjectFields> s_fontStd, s_fontExVar;

// Both forms end with the face name. A 2-byte point size comes before it in the standard form and
// the 6-byte "DialogFontEx" in the extended one, so the name starts at byte 2 or byte 6. The
// extended form needs "DialogFontEx" published first.
SmartObject<ObjectFields> fontRecord(const char* name, bool extended) {
    SmartObject<ObjectFields> r = makeObject<ObjectFields>();
    r->m_name = String(name);
    r->setNamespace(String(kRes));
    r->m_flags |= ObjectFields::kVariableSize;
    r->m_size = -1;
    if (extended)
        r->addRecord(String("font"), resourceRecord("DialogFontEx"), 0);
    else
        r->addWord(String("font_size"), 0);
    r->addField(String("font_name"), makeObject<TypeWString>().get(), kAfter);
    return r;
}

void declareFileAndDirectory() {
    // The fixed 32 bytes fit an entry whose type and name are both ordinals, each a 0xFFFF word
    // and a number in one dword. A type or name given as a string has another length and would
    // move the fields behind it.
    RecordBuilder("Header", 32)
        .dword("DataSize", 0).dword("HeaderSize", 4).dword("Type", 8).dword("Name", 12).dword("DataVersion", 16)
        .word("MemoryFlags", 20).word("LanguageId", 22).dword("Version", 24).dword("Characteristics", 28);
    RecordBuilder("ResourceDirectory", 16)
        .dword("Characteristics", 0).dword("TimeDateStamp", 4).word("MajorVersion", 8).word("MinorVersion", 10)
        .word("NumberOfNamedEntries", 12).word("NumberOfIdEntries", 14);
    RecordBuilder("ResourceEntry", 8);
    RecordBuilder("ResourceData", 16).dword("OffsetToData", 0).dword("Size", 4).dword("CodePage", 8).dword("Reserved", 12);
    RecordBuilder("DirectoryUString", kVariable).word("Length", 0).countedBasic("NameString", "char", "Length");
    RecordBuilder("DirectoryString", kVariable).word("Length", 0).countedBasic("NameString", "asciichar", "Length");
}

void declareMenus() {
    // Several names share a value: ENABLED, UNCHECKED, STRING and UNHILITE are 0, and HILITE and
    // END are both 0x80. In a menu template 0x80 marks the last entry of its level.
    addEnum("MenuItemOptions", {{"ENABLED", 0}, {"GRAYED", 1}, {"DISABLED", 2}, {"UNCHECKED", 0}, {"CHECKED", 8},
                                {"USECHECKBITMAPS", 0x200}, {"STRING", 0}, {"BITMAP", 4}, {"OWNERDRAW", 0x100},
                                {"POPUP", 0x10}, {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}, {"UNHILITE", 0},
                                {"HILITE", 0x80}, {"END", 0x80}});
    // A normal item has an identifier between option word and text, so its text starts at byte 4.
    // A pop-up has no identifier and its text starts at byte 2, which is why the two need separate
    // records.
    RecordBuilder("MenuItem", kVariable).word("mtOption", 0).named("MenuItemOptions").word("mtID", kAfter).wstring("mtString");
    RecordBuilder("PopupMenuItem", kVariable).word("mtOption", 0).wstring("mtString");
    RecordBuilder("MenuHeader", 4).word("versionNumber", 0).word("offset", 2);
    RecordBuilder("MenuHeaderEx", 8).word("wVersion", 0).word("wOffset", 2).dword("dwHelpId", 4);
}

void declareDialogEnums() {
    // These bits fill the high half of the style dword, from 0x10000 up, while those of
    // "DialogStyle" stay in the low half. Both can therefore be shown from the same dword without
    // a clash.
    addEnum("WindowStyle", {{"WS_TABSTOP", 0x10000}, {"WS_GROUP", 0x20000}, {"WS_THICKFRAME", 0x40000},
                            {"WS_SYSMENU", 0x80000}, {"WS_HSCROLL", 0x100000}, {"WS_VSCROLL", 0x200000},
                            {"WS_DLGFRAME", 0x400000}, {"WS_BORDER", 0x800000}, {"WS_MAXIMIZE", 0x1000000},
                            {"WS_CLIPCHILDREN", 0x2000000}, {"WS_CLIPSIBLINGS", 0x4000000}, {"WS_DISABLED", 0x8000000},
                            {"WS_VISIBLE", 0x10000000}, {"WS_MINIMIZE", 0x20000000}, {"WS_CHILD", 0x40000000},
                            {"WS_POPUP", static_cast<int32_t>(0x80000000u)}});
    addEnum("WindowStyleEx", {{"WS_EX_DLGMODALFRAME", 1}, {"WS_EX_NOPARENTNOTIFY", 4}, {"WS_EX_TOPMOST", 8},
                              {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_MDICHILD", 0x40},
                              {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200},
                              {"WS_EX_CONTEXTHELP", 0x400}, {"WS_EX_RIGHT", 0x1000}, {"WS_EX_RTLREADING", 0x2000},
                              {"WS_EX_LEFTSCROLLBAR", 0x4000}, {"WS_EX_CONTROLPARENT", 0x10000},
                              {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_APPWINDOW", 0x40000}});
    addEnum("DialogStyle", {{"DS_ABSALIGN", 1}, {"DS_SYSMODAL", 2}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
                            {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200},
                            {"DS_3DLOOK", 4}, {"DS_FIXEDSYS", 8}, {"DS_NOFAILCREATE", 0x10}, {"DS_CONTROL", 0x400},
                            {"DS_CENTER", 0x800}, {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}});
}

void declareDialogHeaders() {
    RecordBuilder("DialogPosition", 8).shortField("x", 0).shortField("y", 2).shortField("cx", 4).shortField("cy", 6);
    {
        // The enumerations are added before the chain that names them. The extended template and
        // both control records below use them too, so this block has to come first.
        RecordBuilder r("DialogTemplate", 18);
        if (r.active()) declareDialogEnums();
        // The style is declared three times at offset 0: as a number and as two sets of names. For
        // 0x80C80080, dialog_style holds DS_MODALFRAME, and window_style holds WS_POPUP,
        // WS_BORDER, WS_DLGFRAME and WS_SYSMENU.
        r.dword("style", 0)
            .flags("dialog_style", "dword", 0, "DialogStyle")
            .flags("window_style", "dword", 0, "WindowStyle")
            .dword("dwExtendedStyle", 4)
            .flags("window_style_ex", "dword", 4, "WindowStyleEx")
            .word("cdit", 8)
            .record("pos", "DialogPosition", 10);
    }
    // The extended header puts exStyle before style, the reverse of the standard one, and its
    // position starts at 18, which with 8 bytes gives the size of 26.
    RecordBuilder("DialogTemplateEx", 26)
        .word("dlgVer", 0).word("signature", 2).dword("helpID", 4)
        .dword("exStyle", 8).flags("window_style_ex", "dword", 8, "WindowStyleEx")
        .dword("style", 12).flags("dialog_style", "dword", 12, "DialogStyle").flags("window_style", "dword", 12, "WindowStyle")
        .word("cDlgItems", 16).record("pos", "DialogPosition", 18);
    RecordBuilder("DialogFontEx", 6).word("pointsize", 0).word("weight", 2).byte("italic", 4).byte("charset", 5);
    RecordBuilder("DialogItem", 18)
        .dword("style", 0).flags("window_style", "dword", 0, "WindowStyle")
        .dword("dwExtendedStyle", 4).flags("window_style_ex", "dword", 4, "WindowStyleEx")
        .record("pos", "DialogPosition", 8).word("id", 16);
    RecordBuilder("DialogItemEx", 24)
        .dword("helpID", 0).dword("exStyle", 4).flags("window_style_ex", "dword", 4, "WindowStyleEx")
        .dword("style", 8).flags("window_style", "dword", 8, "WindowStyle")
        .record("pos", "DialogPosition", 12).dword("id", 20);
    RecordBuilder("OrdinalString", 4).word("ordinal_tag", 0).word("ordinal_id", 2);
}

// A union definition: its members all start at the union's start.
void declareUnionDefinition(const char* name, std::initializer_list<std::pair<const char*, const char*>> members) {
    RecordBuilder r(name, kVariable);
    // The code below uses table() directly, which is null when the record exists already, so the
    // function must leave here.
    if (!r.active()) return;
    r.table()->m_flags |= ObjectFields::kUnionFields;
    // A null record name declares a string member; any other name must belong to a published
    // record.
    for (const auto& [member, recordName] : members) {
        if (recordName)
            r.record(member, recordName, 0);
        else
            r.table()->addField(String(member), makeObject<TypeWString>().get(), 0);
    }
}

void declareDialogControls() {
    // The order of the members counts, because ordinalOrString picks by position: 0 is the ordinal
    // and 1 the string.
    declareUnionDefinition("StringUnion", {{"ordinal", "OrdinalString"}, {"string", nullptr}});
    RecordBuilder("StringVar", 2).ordinalOrString("text", "StringUnion");
    {
        RecordBuilder r("DialogItemClass", 4);
        if (r.active())
            addEnum("DialogItemClassId", {{"PUSHBUTTON", 0x80}, {"EDITTEXT", 0x81}, {"LTEXT", 0x82}, {"LISTBOX", 0x83},
                                          {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}});
        r.word("class_tag", 0).word("class_id", 2).named("DialogItemClassId");
    }
    declareUnionDefinition("DialogItemClassVar", {{"ordinal", "DialogItemClass"}, {"name", nullptr}});
    // Each field follows the one before it and none has a fixed offset, so the same tail fits
    // behind the 18-byte and the 24-byte control header.
    RecordBuilder("DialogItemVar", kVariable)
        .ordinalOrString("class_name", "DialogItemClassVar")
        .ordinalOrString("text", "StringUnion")
        .word("extra_size", kAfter)
        .countedBasic("extra_bytes", "byte", "extra_size");
    RecordBuilder("DialogItemExAll", kVariable).base("DialogItemEx").base("DialogItemVar").padding("padding", 4);
    // The padding brings the next control to a 4-byte boundary. A control with an ordinal class,
    // empty text and no extra bytes takes 18 + 4 + 2 + 2 = 26 bytes and is padded to 28.
    RecordBuilder("DialogItemAll", kVariable).base("DialogItem").base("DialogItemVar").padding("padding", 4);
}

// The font follows the caption only when the style has DS_SETFONT, and the
// first control starts at the next 4-byte boundary; menu and class names
// may be ordinals as well as strings.
void declareDialogTemplates() {
    // The font records and unions have no handle that would stop a second build, so this test does
    // it. "DialogFontEx" must be published by now, because the extended font record includes it.
    if (!s_fontStd) {
        s_fontStd = fontRecord("DialogFont", false);
        s_fontUnion = fontUnion("DialogFontUnion", s_fontStd.get());
        s_fontExVar = fontRecord("DialogFontExVar", true);
        s_fontExUnion = fontUnion("DialogFontExUnion", s_fontExVar.get());
    }
    {
        // The font depends on the style field that the base record brings in. Style 0x80C800C0
        // masked with 0x40 gives 0x40, so the font is read; 0x80C80080 gives 0, and with no
        // fallback the padding comes straight after the caption.
        RecordBuilder r("DialogTemplateVar", kVariable);
        r.base("DialogTemplate")
            .ordinalOrString("menu_name", "StringUnion")
            .ordinalOrString("class_name", "StringUnion")
            .wstring("caption")
            .unionOf("font", s_fontUnion.get(), "dword", "style", kSetFont, kSetFont, 0, -1)
            .padding("padding", 4)
            .countedRecord("items", "DialogItemAll", "cdit");
    }
    // The extended header needs the font union of its own: the standard font has its face name at
    // byte 2, where the extended one keeps the weight.
    RecordBuilder("DialogTemplateExVar", kVariable)
        .base("DialogTemplateEx")
        .ordinalOrString("menu_name", "StringUnion")
        .ordinalOrString("class_name", "StringUnion")
        .wstring("caption")
        .unionOf("font", s_fontExUnion.get(), "dword", "style", kSetFont, kSetFont, 0, -1);
    // The extended form must be member 0, since the selector below picks by position. A first
    // dword of 0xFFFF0001 masks to 0xFFFF0000 and picks dlgEx; a style of 0x80C800C0 masks to
    // 0x80C80000 and falls back to dlg.
    declareUnionDefinition("DialogTemplateObjectUnion", {{"dlgEx", "DialogTemplateExVar"}, {"dlg", "DialogTemplateVar"}});
    // The extended header's second word is 0xFFFF: the high half of the first dword.
    RecordBuilder("DialogTemplateObject", kVariable)
        .unionOf("dlg", resourceRecord("DialogTemplateObjectUnion"), "dword", nullptr,
                 static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFFFF0000u), 0, 1);
}

void declareIconsAndCursors() {
    {
        RecordBuilder r("CursorIconHeader", 6);
        if (r.active()) addEnum("CursorIconType", {{"iconType", 1}, {"cursorType", 2}});
        r.word("Reserved", 0).word("ResType", 2).named("CursorIconType").word("ResCount", 4);
    }
    RecordBuilder("ICOIcon", 16)
        .byte("Width", 0).byte("Height", 1).byte("ColorCount", 2).byte("reserved", 3)
        .word("Planes", 4).word("BitCount", 6).dword("BytesInRes", 8).dword("Offset", 12);
    // A cursor file entry has the layout of an icon file entry, except that the hot spot takes the
    // place of Planes and BitCount.
    RecordBuilder("CURCursor", 16)
        .byte("Width", 0).byte("Height", 1).byte("ColorCount", 2).byte("reserved", 3)
        .word("xHotSpot", 4).word("yHotSpot", 6).dword("BytesInRes", 8).dword("Offset", 12);
    RecordBuilder("HotSpot", 4).word("xHotSpot", 0).word("yHotSpot", 2);
    // An entry of a group resource ends in a 2-byte Id where a file entry has a 4-byte Offset,
    // hence 14 bytes and not 16. Its first four bytes are left out here because they differ: two
    // words for a cursor ("CursorDir"), four single bytes for an icon ("IconResDir").
    RecordBuilder("CursorIcon", 14).word("Planes", 4).word("BitCount", 6).dword("BytesInRes", 8).word("Id", 12);
    RecordBuilder("CursorDir", 4).word("Width", 0).word("Height", 2);
    RecordBuilder("IconResDir", 4).byte("Width", 0).byte("Height", 1).byte("ColorCount", 2).byte("reserved", 3);
}

void declareMessagesAndVersion() {
    RecordBuilder("ResourceMessageBlock", 12).dword("LowId", 0).dword("HighId", 4).dword("OffsetToEntries", 8);
    // The array starts right behind the count, so a table with two blocks has 4 + 2 * 12 = 28
    // bytes before its messages.
    RecordBuilder("ResourceMessageTable", kVariable)
        .dword("NumberOfBlocks", 0)
        .countedRecord("Blocks", "ResourceMessageBlock", "NumberOfBlocks");
    {
        RecordBuilder r("FixedFileInfo", 52);
        if (r.active()) {
            addEnum("FileFlags", {{"FF_DEBUG", 1}, {"FF_PRERELEASE", 2}, {"FF_PATCHED", 4}, {"FF_PRIVATEBUILD", 8},
                                  {"FF_INFOINFERRED", 0x10}, {"FF_SPECIALBUILD", 0x20}});
            // Each value joins a system in the high word with a windowing layer in the low word:
            // 0x40004 is 0x40000 for NT and 4 for 32-bit Windows. The field is therefore bound
            // with named as one value, not with flags.
            addEnum("FileOS", {{"OS_DOS_WINDOWS16", 0x10001}, {"OS_DOS_WINDOWS32", 0x10004}, {"OS_OS216_PM16", 0x20002},
                               {"OS_OS232_PM32", 0x30003}, {"OS_NT_WINDOWS32", 0x40004}});
            addEnum("FileType", {{"FT_APP", 1}, {"FT_DLL", 2}, {"FT_DRV", 3}, {"FT_FONT", 4}, {"FT_VXD", 5},
                                 {"FT_STATIC_LIB", 7}});
            // These names hold only when dwFileType is 3, FT_DRV, and dwFileSubtype itself is
            // declared below as a plain number.
            addEnum("FileSubType_Driver",
                    {{"FT2_DRV_PRINTER", 1}, {"FT2_DRV_KEYBOARD", 2}, {"FT2_DRV_LANGUAGE", 3}, {"FT2_DRV_DISPLAY", 4},
                     {"FT2_DRV_MOUSE", 5}, {"FT2_DRV_NETWORK", 6}, {"FT2_DRV_SYSTEM", 7}, {"FT2_DRV_INSTALLABLE", 8},
                     {"FT2_DRV_SOUND", 9}, {"FT2_DRV_COMM", 10}, {"FT2_DRV_INPUTMETHOD", 11}});
        }
        r.dword("dwSignature", 0).dword("dwStrucVersion", 4).dword("dwFileVersionMS", 8).dword("dwFileVersionLS", 12)
            .dword("dwProductVersionMS", 16).dword("dwProductVersionLS", 20).dword("dwFileFlagsMask", 24)
            .flags("dwFileFlags", "dword", 28, "FileFlags")
            .dword("dwFileOS", 32).named("FileOS")
            .dword("dwFileType", 36).named("FileType")
            .dword("dwFileSubtype", 40).dword("dwFileDateMS", 44).dword("dwFileDateLS", 48);
    }
    // The key takes 16 units of 2 bytes from offset 6, so it ends at 38; the padding word then
    // brings the fixed information to offset 40, a multiple of 4.
    RecordBuilder("Version", kVariable)
        .word("wLength", 0).word("wValueLength", 2).word("wType", 4).chars("szKey", "jchar", 16, 6)
        .word("Padding1", 38).record("file_info", "FixedFileInfo", 40).padding("Padding2", 4);
}

ObjectFields* findInNamespace(const char* ns, const char* name) {
    Namespace* space = Namespace::getNamespace(String(ns), false);
    return space ? space->findRecord(String(name)) : nullptr;
}

}  // namespace

ObjectFields* resourceRecord(const char* name) {
    if (!name) return nullptr;
    // The handles of these two stay empty when "Bmp" held the records before registration, because
    // registerBitmapRecordsOnce then returns early. The lookup in the namespace covers that case.
    if (std::strcmp(name, "BitmapInfoHeader") == 0 || std::strcmp(name, "FileHeader") == 0) {
        SmartObject<ObjectFields>* slot = findRecordTemplate(name);
        if (slot && *slot) return slot->get();
        return findInNamespace("Bmp", name);
    }
    SmartObject<ObjectFields>* slot = findRecordTemplate(name);
    return slot ? slot->get() : nullptr;
}

void registerBitmapRecordsOnce() {
    // Testing one record is enough for what is built here, because "FileHeader" is published last,
    // after "BitmapInfoHeader".
    if (findInNamespace("Bmp", "FileHeader")) return;
    addEnum("Compression", {{"BI_RGB", 0}, {"BI_RLE8", 1}, {"BI_RLE4", 2}, {"BI_BITFIELDS", 3}}, "Bmp");
    // Width and height are signed: a negative height marks a bitmap stored from the top row down.
    RecordBuilder("BitmapInfoHeader", 40, "Bmp")
        .dword("biSize", 0).integer("biWidth", 4).integer("biHeight", 8).word("biPlanes", 12).word("biBitCount", 14)
        .dword("biCompression", 16).named("Compression")
        .dword("biSizeImage", 20).integer("biXPelsPerMeter", 24).integer("biYPelsPerMeter", 28)
        .dword("biClrUsed", 32).dword("biClrImportant", 36);
    // The file header is packed, so bfSize stands at offset 2, directly behind the 2-byte bfType.
    RecordBuilder("FileHeader", 14, "Bmp")
        .word("bfType", 0).dword("bfSize", 2).word("bfReserved1", 6).word("bfReserved2", 8).dword("bfOffBits", 10);
}

void registerResourceRecords() {
    static bool s_done = false;
    if (s_done) return;
    // Set before the work starts, so a call made during registration returns at once instead of
    // starting over.
    s_done = true;
    declareFileAndDirectory();
    declareMenus();
    // The three dialog steps depend on each other: the controls append the item headers declared
    // here, and the templates use "StringUnion" and "DialogItemAll" from the controls. In another
    // order the lookups would give null.
    declareDialogHeaders();
    declareDialogControls();
    declareDialogTemplates();
    declareIconsAndCursors();
    declareMessagesAndVersion();
    registerBitmapRecordsOnce();
}
