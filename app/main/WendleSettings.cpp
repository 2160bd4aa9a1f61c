/*
 * Holds what the application remembers between runs, with the fields listed by name in getFields.
 * setFileName sets the current file and also keeps the recent list in order.
 */
#include "WendleSettings.h"

#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_DATA_OBJECT(WendleSettings, DataObject)

// A new object has empty texts, no recent list and zero numbers; the
// application sets the defaults.
WendleSettings::WendleSettings() : m_x(0), m_y(0), m_width(0), m_height(0), m_fontSize(0), m_flags(0) {}

WendleSettings::~WendleSettings() {}

// An index below 0 or past the count gives an empty text instead of reaching into the list.
String WendleSettings::getRecentFile(int index) const {
    return index >= 0 && index < getRecentCount() ? m_recentFiles->get(index) : String();
}

void WendleSettings::setFileName(const String& name) {
    // An empty name, as for a new workspace, clears the current file and leaves the list alone.
    if (!name.isEmpty()) {
        if (!m_recentFiles) m_recentFiles = makeObject<VectorString>();
        VectorString& recent = *m_recentFiles;
        int last = recent.size() - 1;
        // The newest name stands last, and an older entry moves instead of repeating: with A, B,
        // C, setting A gives B, C, A, while setting C changes nothing.
        if (last < 0 || !recent.get(last).equals(name)) {
            int found = recent.indexOf(name);
            if (found >= 0) recent.remove(found, 1);
            recent.add(name);
        }
    }
    m_fileName = name;
}

void WendleSettings::getFields(ObjectFields* table) {
    FieldTable<WendleSettings>(table)
        .addString("m_fileName", &WendleSettings::m_fileName)
        .addInteger("m_x", &WendleSettings::m_x)
        .addInteger("m_y", &WendleSettings::m_y)
        .addInteger("m_width", &WendleSettings::m_width)
        .addInteger("m_height", &WendleSettings::m_height)
        .addString("m_fontName", &WendleSettings::m_fontName)
        .addInteger("m_fontSize", &WendleSettings::m_fontSize)
        .addObject("m_recentFiles", "VectorString", &WendleSettings::m_recentFiles)
        .addString("m_strToolbarPos", &WendleSettings::m_strToolbarPos);
    // The two bar switches share one byte, a bit each from bit 0 up.
    TypeFlags* flags = new TypeFlags;
    flags->setType(String("byte"));
    flags->addBitfield(String("m_showToolBar"), 1);
    flags->addBitfield(String("m_showStatusBar"), 1);
    FieldTable<WendleSettings>(table).addField("m_flags", flags, &WendleSettings::m_flags);
    // Gives up the reference from new, only after addField has received the type.
    flags->Release();
}

void registerWendleSettingsClass() { WendleSettings::registerDataObject(); }
