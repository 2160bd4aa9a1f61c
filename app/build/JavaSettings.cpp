/*
 * Keeps the two process-wide settings objects for the JDK tools and maps their fields for storage.
 * The first getter call goes through ensureJavaSettings, which takes each object from the module
 * registry or makes a default one and hands it over. The two static pointers are shared between
 * threads and are set and cleared under one lock. releaseJavaSettings gives the references back at
 * the end.
 */
#include "build/JavaSettings.h"

#include <mutex>

#include "core/Module.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(SettingsJavaCompile, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(SettingsJavaRun, DataObject)

namespace {

// Tool starts on worker threads ask for the settings too.
std::mutex s_javaSettingsLock;
SettingsJavaCompile* s_compileSettings = nullptr;
SettingsJavaRun* s_runSettings = nullptr;

// The stored object of the class, with a reference for the caller, or a new
// one with the defaults that the registry now also keeps.
template <class T>
T* takeStoredOrDefault() {
    // On both ways out the caller owns one reference, the one releaseJavaSettings later gives
    // back. Without the AddRef that release would take away a reference the registry counts on.
    Object* stored = globalModuleRegistry()->getSetting(&T::s_class);
    if (T* settings = asKind<T>(stored)) {
        settings->AddRef();
        return settings;
    }
    T* settings = new T;
    globalModuleRegistry()->putSetting(settings);
    return settings;
}

}  // namespace

SettingsJavaCompile::SettingsJavaCompile()
    : m_strRootDir(kDefaultJdkFolder), m_strCompiler("javac"), m_strDebugger("jdb"), m_flags(0) {}

// Bits outside the given one keep their value, so a mask of several bits would set or clear them
// together.
void SettingsJavaCompile::setFlag(uint8_t bit, bool on) {
    m_flags = static_cast<uint8_t>(on ? (m_flags | bit) : (m_flags & ~bit));
}

void SettingsJavaCompile::setDebugInfo(int value) {
    // Masking to two bits keeps a larger value out of the neighbouring flags: 5 is taken as 1.
    // With m_flags 0x35 and value 2 the result is 0x25.
    int bits = (value & 3) << kJavaCompileDebugInfoShift;
    m_flags = static_cast<uint8_t>((m_flags & ~kJavaCompileDebugInfoMask) | bits);
}

SettingsJavaRun::SettingsJavaRun() : m_strRootDir(kDefaultJdkFolder), m_strJava("java"), m_strAppletViewer("appletviewer") {}

void SettingsJavaCompile::getFields(ObjectFields* table) {
    FieldTable<SettingsJavaCompile>(table)
        .addString("m_strRootDir", &SettingsJavaCompile::m_strRootDir)
        .addString("m_strClassPath", &SettingsJavaCompile::m_strClassPath)
        .addString("m_strCompiler", &SettingsJavaCompile::m_strCompiler)
        .addString("m_strDebugger", &SettingsJavaCompile::m_strDebugger)
        .addByte("m_flags", &SettingsJavaCompile::m_flags);
}

void SettingsJavaRun::getFields(ObjectFields* table) {
    FieldTable<SettingsJavaRun>(table)
        .addString("m_strRootDir", &SettingsJavaRun::m_strRootDir)
        .addString("m_strClassPath", &SettingsJavaRun::m_strClassPath)
        .addString("m_strJava", &SettingsJavaRun::m_strJava)
        .addString("m_strAppletViewer", &SettingsJavaRun::m_strAppletViewer);
}

void ensureJavaSettings() {
    // Held across both the test and the creation, so two threads asking at once cannot each make
    // an object.
    std::lock_guard<std::mutex> hold(s_javaSettingsLock);
    if (!s_compileSettings) s_compileSettings = takeStoredOrDefault<SettingsJavaCompile>();
    if (!s_runSettings) s_runSettings = takeStoredOrDefault<SettingsJavaRun>();
}

SettingsJavaCompile* getJavaCompileSettings() {
    ensureJavaSettings();
    return s_compileSettings;
}

SettingsJavaRun* getJavaRunSettings() {
    ensureJavaSettings();
    return s_runSettings;
}

void releaseJavaSettings() {
    std::lock_guard<std::mutex> hold(s_javaSettingsLock);
    if (s_compileSettings) s_compileSettings->Release();
    if (s_runSettings) s_runSettings->Release();
    // Cleared after the release, so that a later getter fetches the object anew instead of handing
    // out a pointer whose reference is gone.
    s_compileSettings = nullptr;
    s_runSettings = nullptr;
}

void registerJavaSettingsClasses() {
    SettingsJavaCompile::registerDataObject();
    SettingsJavaRun::registerDataObject();
}
