#include "WendleSettings.h"

LARK_IMPLEMENT_CLASS(WendleSettings, ObjectRefCount)

// A new object has empty texts, no recent list and zero numbers; the
// application sets the defaults.
WendleSettings::WendleSettings()
    : m_x(0), m_y(0), m_width(0), m_height(0), m_fontSize(0), m_recentFiles(nullptr), m_flags(0) {}

WendleSettings::~WendleSettings() { delete m_recentFiles; }

String WendleSettings::getRecentFile(int index) const {
    return index >= 0 && index < getRecentCount() ? (*m_recentFiles)[index] : String();
}

void WendleSettings::setFileName(const String& name) {
    if (!name.isEmpty()) {
        if (!m_recentFiles) m_recentFiles = new std::vector<String>;
        std::vector<String>& recent = *m_recentFiles;
        if (recent.empty() || !recent.back().equals(name)) {
            for (auto it = recent.begin(); it != recent.end(); ++it)
                if (it->equals(name)) {
                    recent.erase(it);
                    break;
                }
            recent.push_back(name);
        }
    }
    m_fileName = name;
}

// Once a field table exists, the guard is "the class has no field table yet".
void registerWendleSettingsClass() {
    if (!globalRuntime()->findClass(WendleSettings::s_className)) WendleSettings::registerClass();
}
