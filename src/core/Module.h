// Loaded modules, the module registry, the trace output, message boxes and
// compiled-in resources.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class LinkedList;

// Resource types of the compiled-in tables, with the Windows numbers.
enum ResourceTypeId : int {
    RT_CURSOR = 1,
    RT_BITMAP = 2,
    RT_ICON = 3,
    RT_MENU = 4,
    RT_DIALOG = 5,
    RT_STRING = 6,
    RT_ACCELERATOR = 9,
};

// One resource of a module: type, id and the bytes in their Windows layout.
struct ResourceEntry {
    int type;
    int id;
    const uint8_t* data;
    uint32_t size;
};

// A module's resources: a fixed list of entries, built on first lookup.
class LARKOBJ_API ResourceTable {
public:
    virtual ~ResourceTable() = default;
    virtual const ResourceEntry* find(int type, int id) = 0;
};

// Message-box styles and answers.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

class LARKOBJ_API CodeModuleInit {
public:
    virtual void init() = 0;
    virtual void exit() = 0;

protected:
    ~CodeModuleInit() = default;
};

class CursorHelper;

class LARKOBJ_API CodeModule {
public:
    typedef void* Handle;

    CodeModule();
    explicit CodeModule(const String& name);
    CodeModule(const String& name, CodeModuleInit* hook);
    CodeModule(const CodeModule& other) = default;
    CodeModule& operator=(const CodeModule& other) = default;
    ~CodeModule();

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);

    void init(Handle handle);
    void exit();
    // An image of the process that no module of ours initialises: named and
    // given its load address as handle, not registered.
    static CodeModule* forImage(const String& name, Handle base);
    String getName() const { return m_strName; }
    Handle getId() const { return m_hModule; }

    String getFullFilename() const;
    String getFilename() const;
    String getFullPath() const;

    void setResources(ResourceTable* table) { m_pResources = table; }
    ResourceTable* getResources() const { return m_pResources; }
    bool hasResource(int id, int type) const;
    const ResourceEntry* findResource(int id, int type) const;
    String loadString(int id) const;
    const ResourceEntry* loadMenu(int id) const { return findResource(id, RT_MENU); }

    int messageBox(const String& text) const;
    int messageBox(const String& text, uint32_t style) const;
    int messageBox(const String& text, uint32_t style, int ignored) const;
    int messageBoxId(int stringId, uint32_t style, int ignored = 0) const;
    // The title of this module's message boxes: the main module's name
    // once one is set, else this module's own.
    String getMessageBoxCaption() const;

    void trace(const char* text) const;
    void trace(const String& text) const { trace(text.c_str()); }
    void trace(int value) const;
    void trace(uint32_t value) const;

    CursorHelper setWaitCursor() const;

private:
    String m_strName;
    Handle m_hModule;
    CodeModuleInit* m_pInit;
    ResourceTable* m_pResources;
};

class LARKOBJ_API ICodeModuleRegistry {
public:
    virtual void registerModule(CodeModule* module) = 0;
    virtual void deregisterModule(CodeModule* module) = 0;
    virtual CodeModule* findModule(const String& name) = 0;
    virtual CodeModule* findResourceModule(int id, int type) = 0;
    virtual void getModules(LinkedList* list) = 0;
    virtual void forEachModule(void (*callback)(CodeModule* module, void* param), void* param) = 0;
    virtual CodeModule* findModuleByHandle(CodeModule::Handle handle) = 0;
    virtual void setMainModule(CodeModule* module) = 0;
    virtual CodeModule* getMainModule() = 0;
    // The settings object stored for a class, or null; the registry keeps it.
    // The first use loads the main module's settings file.
    virtual Object* getSetting(IClass* cls) = 0;
    // Stores an object under its class, replacing an earlier one.
    virtual void putSetting(Object* object) = 0;
    // Writes the settings file; deregistering the main module does it once.
    virtual void saveSettings() = 0;

protected:
    ~ICodeModuleRegistry() = default;
};

LARKOBJ_API ICodeModuleRegistry* globalModuleRegistry();
// At the library's end: lets go of the modules that stand for the process's
// other images (found when the modules were first listed).
LARKOBJ_API void releaseImageModules();

// The library's own module; every trace of the library goes through it.
LARKOBJ_API CodeModule& libraryModule();

// Trace output: off unless MIROVEX_TRACE names "stderr" or a file, or a
// sink is installed (tests capture traces this way). A sink receives the
// pieces exactly as they would reach a debugger.
typedef void (*TraceSink)(const char* piece, void* context);
LARKOBJ_API void setTraceSink(TraceSink sink, void* context);
LARKOBJ_API void getTraceSink(TraceSink* sink, void** context);

// Message boxes and the wait cursor go through hooks that the window layer
// installs; without one, the text goes to standard error and the box answers
// its default button.
typedef int (*MessageBoxHook)(const char* text, const char* caption, uint32_t style);
LARKOBJ_API MessageBoxHook setMessageBoxHook(MessageBoxHook hook);
LARKOBJ_API int defaultMessageBoxAnswer(uint32_t style);

typedef void (*WaitCursorHook)(bool show);
LARKOBJ_API WaitCursorHook setWaitCursorHook(WaitCursorHook hook);

// Shows the wait cursor for the length of a scope; nests.
class LARKOBJ_API CursorHelper {
public:
    CursorHelper();
    CursorHelper(CursorHelper&& other) noexcept : m_bActive(other.m_bActive) { other.m_bActive = false; }
    CursorHelper(const CursorHelper&) = delete;
    CursorHelper& operator=(const CursorHelper&) = delete;
    ~CursorHelper() { end(); }
    void end();

private:
    bool m_bActive;
};

// The formatted printf of the C locale, whatever the process locale.
LARKOBJ_API int formatC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
