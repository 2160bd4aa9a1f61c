/*
 * Represents loaded images as CodeModule objects and keeps the process-wide registry that finds
 * them by name, handle or resource. A module enters the registry before its init hook runs and
 * leaves it after its exit hook, so both hooks work with the module registered. The registry also
 * remembers the main module, which titles message boxes and goes along when settings are read,
 * stored or saved. Trace text is cut into pieces that reach one shared sink under a lock, while
 * message boxes and the wait cursor go through replaceable hooks.
 */
#include "core/Module.h"

#include "io/ByteReader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ModuleSettings.h"
#include "memory/Memory.h"
#include "util/LinkedList.h"

// ---------------------------------------------------------------------------
// Trace output

namespace {

struct TraceTarget {
    TraceSink sink = nullptr;
    void* context = nullptr;
};

// Allocated once and never destroyed, so code that runs during process exit can still trace.
std::mutex& traceLock() {
    static std::mutex* s_lock = new std::mutex;
    return *s_lock;
}

void writeToFile(const char* piece, void* context) {
    FILE* file = static_cast<FILE*>(context);
    std::fputs(piece, file);
    // Flushing after each piece keeps the text written so far even if the process then dies
    // abruptly.
    std::fflush(file);
}

// Callers hold traceLock. The environment is read on the first call only: "stderr" selects that
// stream, another non-empty value names a file to append to. With no value, or a file that cannot
// be opened, the sink stays null and trace text is dropped.
TraceTarget& traceTarget() {
    static TraceTarget* s_target = [] {
        TraceTarget* target = new TraceTarget;
        const char* where = std::getenv("MIROVEX_TRACE");
        if (where && *where) {
            FILE* file = std::strcmp(where, "stderr") == 0 ? stderr : std::fopen(where, "a");
            if (file) {
                target->sink = writeToFile;
                target->context = file;
            }
        }
        return target;
    }();
    return *s_target;
}

// The sink runs with the lock held, and the lock is not recursive: a sink must not trace or change
// the sink itself. Pieces from several threads cannot overlap, but the pieces of one long text may
// have another thread's between them.
void sendPiece(const char* piece) {
    std::lock_guard<std::mutex> guard(traceLock());
    TraceTarget& target = traceTarget();
    if (target.sink) target.sink(piece, target.context);
}

}  // namespace

// The first traceTarget call consults the environment before the assignment, so a sink set here is
// not overridden by it later. A null sink turns tracing off.
void setTraceSink(TraceSink sink, void* context) {
    std::lock_guard<std::mutex> guard(traceLock());
    traceTarget().sink = sink;
    traceTarget().context = context;
}

void getTraceSink(TraceSink* sink, void** context) {
    std::lock_guard<std::mutex> guard(traceLock());
    *sink = traceTarget().sink;
    *context = traceTarget().context;
}

// Line feeds become CR LF and the text goes out in pieces of at most 511
// bytes, never splitting a CR LF pair.
void CodeModule::trace(const char* text) const {
    if (!text) return;
    char buffer[512];
    int used = 0;
    // Empty text still reaches the sink, as one empty piece.
    if (!*text) {
        sendPiece("");
        return;
    }
    for (const char* p = text; *p; ++p) {
        // One round adds at most two bytes. With 509 used, a line feed brings the count to 511 and
        // the terminator takes the last byte of the buffer; with 510 there would be no room for
        // it, so the piece goes out first.
        if (used >= 510) {
            buffer[used] = '\0';
            sendPiece(buffer);
            used = 0;
        }
        if (*p == '\n') buffer[used++] = '\r';
        buffer[used++] = *p;
    }
    // The buffer is emptied only just before a character is added, so at least one byte is waiting
    // here.
    buffer[used] = '\0';
    sendPiece(buffer);
}

void CodeModule::trace(int value) const {
    char text[16];
    formatC(text, sizeof text, "%d", value);
    trace(text);
}

// Written in hexadecimal without a prefix: 255 comes out as ff.
void CodeModule::trace(uint32_t value) const {
    char text[16];
    formatC(text, sizeof text, "%x", value);
    trace(text);
}

// ---------------------------------------------------------------------------
// Message boxes and the wait cursor

namespace {

std::atomic<MessageBoxHook> s_messageBoxHook{nullptr};
std::atomic<WaitCursorHook> s_waitCursorHook{nullptr};

}  // namespace

// The answer given when nobody can be asked: the button the style marks as default. The low four
// bits pick the row and bits 8 and 9 the column, so style 0x104 gives row 4, column 1, which is
// IDNO.
int defaultMessageBoxAnswer(uint32_t style) {
    static const int answers[][3] = {
        {IDOK, IDOK, IDOK},           // OK
        {IDOK, IDCANCEL, IDCANCEL},   // OK, Cancel
        {IDCANCEL, IDCANCEL, IDCANCEL},
        {IDYES, IDNO, IDCANCEL},      // Yes, No, Cancel
        {IDYES, IDNO, IDNO},          // Yes, No
        {IDCANCEL, IDCANCEL, IDCANCEL},
    };
    uint32_t kind = style & 0xF;
    // Kinds without a row count as a plain OK box, and a fourth default button counts as the
    // first, which keeps both indexes inside the table.
    if (kind > 5) kind = 0;
    uint32_t button = (style >> 8) & 0x3;
    if (button > 2) button = 0;
    return answers[kind][button];
}

// Both setters hand back the previous hook, so a caller can put it back afterwards.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook) { return s_messageBoxHook.exchange(hook); }
WaitCursorHook setWaitCursorHook(WaitCursorHook hook) { return s_waitCursorHook.exchange(hook); }

static int showMessageBox(const String& text, const String& caption, uint32_t style) {
    // The hook is loaded once into a local, so another thread clearing it between the test and the
    // call does no harm.
    if (MessageBoxHook hook = s_messageBoxHook.load()) return hook(text.c_str(), caption.c_str(), style);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return defaultMessageBoxAnswer(style);
}

CursorHelper::CursorHelper() : m_bActive(true) {
    if (WaitCursorHook hook = s_waitCursorHook.load()) hook(true);
}

// Only the first call reports the end to the hook; the flag makes later calls do nothing.
void CursorHelper::end() {
    if (!m_bActive) return;
    m_bActive = false;
    if (WaitCursorHook hook = s_waitCursorHook.load()) hook(false);
}

// ---------------------------------------------------------------------------
// CodeModule

CodeModule::CodeModule() : m_hModule(nullptr), m_pInit(nullptr), m_pResources(nullptr) {}
CodeModule::CodeModule(const String& name) : m_strName(name), m_hModule(nullptr), m_pInit(nullptr), m_pResources(nullptr) {}
CodeModule::CodeModule(const String& name, CodeModuleInit* hook)
    : m_strName(name), m_hModule(nullptr), m_pInit(hook), m_pResources(nullptr) {}
CodeModule::~CodeModule() {}

void* CodeModule::operator new(size_t size) { return globalAllocObject(size); }
void* CodeModule::operator new(size_t size, const char* file, int line) { return globalAllocObject(size, file, line); }
void CodeModule::operator delete(void* p) { globalFreeObject(p, sizeof(CodeModule)); }
// The language calls this form when a constructor throws after the matching new with file and
// line.
void CodeModule::operator delete(void* p, const char*, int) { globalFreeObject(p, sizeof(CodeModule)); }

// Registration comes first, so the init hook can already look this module up by name, and the
// handle is set before the hook can ask for it.
void CodeModule::init(Handle handle) {
    globalModuleRegistry()->registerModule(this);
    m_hModule = handle;
    trace(m_strName + " Initializing!\n");
    if (m_pInit) m_pInit->init();
}

// Makes a module for an image that never went through init: it is not registered and has no hook.
// The caller owns the result.
CodeModule* CodeModule::forImage(const String& name, Handle base) {
    CodeModule* module = new CodeModule(name);
    module->m_hModule = base;
    return module;
}

// Undoes init in reverse. For the main module, deregistering also saves the settings, so what the
// exit hook stores is still included.
void CodeModule::exit() {
    if (m_pInit) m_pInit->exit();
    trace(m_strName + " Terminating!\n");
    globalModuleRegistry()->deregisterModule(this);
}

// The image's file: the shared object that holds the handle address, or the
// executable itself.
String CodeModule::getFullFilename() const {
    if (m_hModule) {
        Dl_info info;
        if (dladdr(m_hModule, &info) && info.dli_fname && *info.dli_fname) {
            char resolved[4096];
            // If the path cannot be resolved, the name the loader reported is returned as it
            // stands.
            if (realpath(info.dli_fname, resolved)) return String(resolved);
            return String(info.dli_fname);
        }
    }
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return String();
    return String(path, static_cast<int>(n));
}

String CodeModule::getFilename() const {
    String full = getFullFilename();
    int slash = full.lastIndexOf('/');
    return slash < 0 ? full : full.substring(slash + 1);
}

String CodeModule::getFullPath() const {
    String full = getFullFilename();
    int slash = full.lastIndexOf('/');
    // A file directly under the root gives an empty path, just like a name without a slash.
    return slash <= 0 ? String() : full.substring(0, slash - 1);
}

const ResourceEntry* CodeModule::findResource(int id, int type) const {
    return m_pResources ? m_pResources->find(type, id) : nullptr;
}

bool CodeModule::hasResource(int id, int type) const { return findResource(id, type) != nullptr; }

// String resources live in blocks of 16 length-prefixed UTF-16LE strings,
// block (id >> 4) + 1; texts come back as their low bytes, at most 1024.
String CodeModule::loadString(int id) const {
    const ResourceEntry* block = findResource((id >> 4) + 1, RT_STRING);
    if (!block) return String();
    ByteReader reader(block->data, block->size);
    for (int index = 0; index < 16; ++index) {
        uint16_t length;
        const uint8_t* units;
        // The length counts 16-bit units, hence twice as many bytes. Reading the units of unwanted
        // strings too is what moves the reader to the next length.
        if (!reader.readU16(&length) || !reader.readView(2 * size_t{length}, &units)) return String();
        if (index == (id & 15)) {
            char text[1024];
            // Strings of 1024 units or more are cut to 1023 characters.
            uint32_t n = length < sizeof text ? length : sizeof text - 1;
            for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<char>(units[2 * i]);
            return String(text, static_cast<int>(n));
        }
    }
    return String();
}

// A box belongs to the program the user runs, whichever of its modules
// asks: the main module names it once there is one, so a message of the
// library is not titled with a file name the user never saw.
String CodeModule::getMessageBoxCaption() const {
    CodeModule* main = globalModuleRegistry()->getMainModule();
    return main ? main->getName() : m_strName;
}

int CodeModule::messageBox(const String& text) const {
    return showMessageBox(text, getMessageBoxCaption(), MB_ICONINFORMATION);
}

int CodeModule::messageBox(const String& text, uint32_t style) const {
    // The added icon bit leaves the button bits alone, so it does not change the default answer.
    return showMessageBox(text, getMessageBoxCaption(), style == 0 ? MB_ICONINFORMATION : (style | MB_ICONQUESTION));
}

int CodeModule::messageBox(const String& text, uint32_t style, int) const { return messageBox(text, style); }

int CodeModule::messageBoxId(int stringId, uint32_t style, int) const { return messageBox(loadString(stringId), style); }

CursorHelper CodeModule::setWaitCursor() const { return CursorHelper(); }

// ---------------------------------------------------------------------------
// The module registry

namespace {

// Holds registered modules by borrowed pointer, but owns those in m_others. It takes no lock, so
// calls from several threads must be kept apart by the callers.
class ModuleRegistry final : public ICodeModuleRegistry {
public:
    // A module registered under a name already taken replaces the earlier entry.
    void registerModule(CodeModule* module) override { m_modules[key(module->getName())] = module; }

    // Deregistering the main module saves the settings once and forgets them.
    void deregisterModule(CodeModule* module) override {
        if (module == m_pMain) {
            // Saving must come before m_pMain is cleared, because the save is handed the main
            // module.
            saveSettings();
            m_pMain = nullptr;
            m_settings.release();
        }
        auto found = m_modules.find(key(module->getName()));
        // The pointer is compared as well, so a module whose name was since taken over does not
        // remove its successor.
        if (found != m_modules.end() && found->second == module) m_modules.erase(found);
    }

    CodeModule* findModule(const String& name) override {
        auto found = m_modules.find(key(name));
        return found == m_modules.end() ? nullptr : found->second;
    }

    // The map has no fixed order: if several registered modules have the resource, any of them may
    // be returned. Other images are not searched.
    CodeModule* findResourceModule(int id, int type) override {
        for (auto& entry : m_modules)
            if (entry.second->hasResource(id, type)) return entry.second;
        return nullptr;
    }

    // Registered modules first, then every other image of the process.
    void getModules(LinkedList* list) override {
        forEachModule([](CodeModule* module, void* param) { static_cast<LinkedList*>(param)->addLast(static_cast<void*>(module)); }, list);
    }

    void forEachModule(void (*callback)(CodeModule*, void*), void* param) override {
        // The callback must not register or deregister modules, as that could invalidate this
        // iteration.
        for (auto& entry : m_modules) callback(entry.second, param);
        collectOtherImages();
        for (CodeModule* module : m_others) callback(module, param);
    }

    CodeModule* findModuleByHandle(CodeModule::Handle handle) override {
        for (auto& entry : m_modules)
            if (entry.second->getId() == handle) return entry.second;
        return nullptr;
    }

    void setMainModule(CodeModule* module) override { m_pMain = module; }
    CodeModule* getMainModule() override { return m_pMain; }

    Object* getSetting(IClass* cls) override { return m_settings.get(cls, m_pMain); }
    void putSetting(Object* object) override { m_settings.put(object, m_pMain); }
    void saveSettings() override { m_settings.save(m_pMain); }

private:
    static std::string key(const String& name) { return std::string(name.c_str(), name.length()); }

    // Where an image's first loaded page lies: its ELF header, as a
    // module handle is where its headers are.
    static CodeModule::Handle imageBase(const struct dl_phdr_info* info) {
        uintptr_t lowest = UINTPTR_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i)
            if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
                lowest = static_cast<uintptr_t>(info->dlpi_phdr[i].p_vaddr);
        if (lowest == UINTPTR_MAX) return nullptr;
        uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        return reinterpret_cast<CodeModule::Handle>((info->dlpi_addr + lowest) & ~(page - 1));
    }

public:
    // Pointers to these modules obtained earlier become invalid. Emptying the list also lets the
    // next walk collect the images afresh.
    void releaseOtherImages() {
        for (CodeModule* module : m_others) delete module;
        m_others.clear();
    }

private:
    // The other images of the process, found once.
    void collectOtherImages() {
        // A filled list is kept as it is, so images loaded later do not appear until
        // releaseOtherImages has run.
        if (!m_others.empty()) return;
        dl_iterate_phdr(
            [](struct dl_phdr_info* info, size_t, void* param) -> int {
                ModuleRegistry* self = static_cast<ModuleRegistry*>(param);
                const char* path = info->dlpi_name;
                // The loader reports the main executable with an empty name, so it is passed over
                // here. Returning 0 continues the walk.
                if (!path || !*path) return 0;
                const char* slash = std::strrchr(path, '/');
                String name(slash ? slash + 1 : path);
                // Images already registered under their file name are left out, so they are not
                // visited twice.
                if (self->findModule(name)) return 0;
                self->m_others.push_back(CodeModule::forImage(name, imageBase(info)));
                return 0;
            },
            this);
    }

    std::unordered_map<std::string, CodeModule*> m_modules;
    std::vector<CodeModule*> m_others;
    CodeModule* m_pMain = nullptr;
    ModuleSettings m_settings;
};

}  // namespace

namespace {
// Created on first use and never destroyed, so modules can still deregister while static objects
// are being torn down.
ModuleRegistry* moduleRegistry() {
    static ModuleRegistry* s_registry = new ModuleRegistry;
    return s_registry;
}
}  // namespace

ICodeModuleRegistry* globalModuleRegistry() { return moduleRegistry(); }

void releaseImageModules() { moduleRegistry()->releaseOtherImages(); }
