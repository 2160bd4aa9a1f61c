// Where the JDK lives and how its tools are called: SettingsJavaCompile for
// the compiler and the console debugger, SettingsJavaRun for the launcher
// and the applet viewer. One instance of each lives for the whole process;
// the module registry keeps it in the module settings file, and every JDK
// command line reads it when it starts a tool. Values are never checked:
// any text is accepted.
#pragma once

#include "reflect/DataObject.h"

// The folder that both settings name by default.
constexpr const char* kDefaultJdkFolder = "c:/jdk1.3/bin";

// Bits of SettingsJavaCompile::m_flags. Bits 6 and 7 have no meaning and
// are kept by every change of a single option.
constexpr uint8_t kJavaCompileDeprecation = 0x01;
constexpr uint8_t kJavaCompileNoWarnings = 0x02;
constexpr uint8_t kJavaCompileVerbose = 0x04;
constexpr uint8_t kJavaCompileOptimize = 0x08;
constexpr uint8_t kJavaCompileDebugInfoMask = 0x30;
constexpr int kJavaCompileDebugInfoShift = 4;

// Values of the debug-information bits.
enum JavaDebugInfo { kJavaDebugAll = 0, kJavaDebugLines = 1, kJavaDebugVars = 2, kJavaDebugSource = 3 };

class SettingsJavaCompile : public DataObject {
    LARK_DECLARE_DATA_OBJECT(SettingsJavaCompile)
public:
    SettingsJavaCompile();

    bool hasFlag(uint8_t bit) const { return (m_flags & bit) != 0; }
    // Sets or clears one option bit; the other bits stay.
    void setFlag(uint8_t bit, bool on);
    int getDebugInfo() const { return (m_flags & kJavaCompileDebugInfoMask) >> kJavaCompileDebugInfoShift; }
    // The two debug-information bits from the low two bits of value.
    void setDebugInfo(int value);

    String m_strRootDir;    // folder of the JDK programs and their working folder
    String m_strClassPath;  // class path, also the compiler's output folder
    String m_strCompiler;
    String m_strDebugger;
    uint8_t m_flags;
};

class SettingsJavaRun : public DataObject {
    LARK_DECLARE_DATA_OBJECT(SettingsJavaRun)
public:
    SettingsJavaRun();

    String m_strRootDir;
    String m_strClassPath;
    String m_strJava;
    String m_strAppletViewer;
};

// Makes sure both process-wide instances exist: the ones the module
// registry loaded from the settings file, or new ones with the defaults,
// handed to the registry so that they are saved at exit.
void ensureJavaSettings();
// The process-wide instances (made on first use); no reference for the caller.
SettingsJavaCompile* getJavaCompileSettings();
SettingsJavaRun* getJavaRunSettings();
// At exit: lets go of both instances.
void releaseJavaSettings();

// Enters both classes in the class registry with their field tables.
void registerJavaSettingsClasses();
