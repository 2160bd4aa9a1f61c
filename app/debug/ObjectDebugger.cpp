/*
 * Keeps the user's breakpoints by file, named string lists, and a pointer to the running debugger
 * in one process-wide object. The file group is the saved truth, while the name index is a lookup
 * aid rebuilt from it on demand. Changes to files therefore have to reach both. The debugger
 * pointer is handled atomically because the debugger clears it from its own thread. First use of
 * the global accessor registers the classes, then takes the stored settings object or creates and
 * stores a new one.
 */
#include "ObjectDebugger.h"

#include <mutex>

#include "DebuggerRecords.h"
#include "core/Module.h"
#include "reflect/ObjectFields.h"
#include "util/HashTable.h"
#include "util/Vector.h"

const IID IID_IDebugger = {0x80B23660, 0xACB1, 0x4B6E, {0x90, 0x12, 0xFB, 0xEC, 0xDE, 0x34, 0x4F, 0x3C}};
const IID IID_IDebuggerListener = {0x8F1D2A41, 0x6B3C, 0x11D1, {0x9E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// The registered name is the same string that the field table below gives as the type of
// m_debugger.
static RegisterIIDHelper s_registerDebugger("IDebugger", &IID_IDebugger);

LARK_IMPLEMENT_DATA_OBJECT(Breakpoint, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(FileBreakpoints, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ObjectDebugger, DataObject)

void Breakpoint::getFields(ObjectFields* table) {
    FieldTable<Breakpoint>(table)
        .addInteger("m_line", &Breakpoint::m_line)
        .addString("m_strObject", &Breakpoint::m_strObject)
        .addBoolean("m_enabled", &Breakpoint::m_enabled);
}

void FileBreakpoints::getFields(ObjectFields* table) {
    FieldTable<FileBreakpoints>(table)
        .addString("m_strFileName", &FileBreakpoints::m_strFileName)
        .addObject("m_breakpoints", "Object", &FileBreakpoints::m_breakpoints);
}

void ObjectDebugger::getFields(ObjectFields* table) {
    // Each setTransient applies to the field added just before it, so m_modules and m_files are
    // saved while the index and the debugger pointer are not.
    FieldTable<ObjectDebugger>(table)
        .addObject("m_modules", "HashTableString", &ObjectDebugger::m_modules)
        .addObject("m_files", "Object", &ObjectDebugger::m_files)
        .addObject("m_filesIndex", "HashTableString", &ObjectDebugger::m_filesIndex)
        .setTransient()
        .addInterface("m_debugger", "IDebugger", &ObjectDebugger::m_debugger)
        .setTransient();
}

// --- Breakpoints ------------------------------------------------------------------------------

void FileBreakpoints::addBreakpoint(int line, const String& objectName) {
    // Does not look for a breakpoint already on the line; toggleBreakpoint searches before it
    // calls this.
    SmartObject<Breakpoint> breakpoint = makeObject<Breakpoint>();
    breakpoint->m_line = line;
    breakpoint->m_strObject = objectName;
    m_breakpoints.add(breakpoint.get());
}

Breakpoint* FileBreakpoints::getBreakpoint(int i) const {
    // An index out of range or an element of another class gives null, so loops over the group
    // must test each result.
    Object* item = i >= 0 && i < m_breakpoints.size() ? m_breakpoints.get(i) : nullptr;
    return item && Breakpoint::s_class.isKindOf(item) ? static_cast<Breakpoint*>(item) : nullptr;
}

ObjectDebugger::ObjectDebugger() : m_debugger(nullptr) {}

ObjectDebugger::~ObjectDebugger() = default;

void ObjectDebugger::clearDebugger(IDebugger* debugger) {
    // The exchange writes the value it found into its second argument on failure, so it works on a
    // local copy. If debugger B has recorded itself before A clears, the pointer differs from A
    // and B stays recorded. Comparing and storing in separate steps could erase B in between.
    IDebugger* expected = debugger;
    __atomic_compare_exchange_n(&m_debugger, &expected, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

FileBreakpoints* ObjectDebugger::getFile(int i) const {
    Object* item = i >= 0 && i < m_files.size() ? m_files.get(i) : nullptr;
    return item && FileBreakpoints::s_class.isKindOf(item) ? static_cast<FileBreakpoints*>(item) : nullptr;
}

// The index is not saved: after a restart it is built from the saved files.
void ObjectDebugger::rebuildIndex() {
    // Starts from a fresh table, so names of files no longer in the group cannot survive. Elements
    // that are not FileBreakpoints are skipped, which is what lets lookups cast without a class
    // check.
    m_filesIndex = makeObject<HashTableString>();
    m_filesIndex->setType(0);
    for (int i = 0; i < m_files.size(); ++i)
        if (FileBreakpoints* file = getFile(i)) m_filesIndex->put(file->m_strFileName, static_cast<Object*>(file));
}

// Needs an existing index, which toggleBreakpoint ensures. The local reference ends on return, so
// the result relies on the group to keep the file alive.
FileBreakpoints* ObjectDebugger::addFile(const String& fileName) {
    SmartObject<FileBreakpoints> file = makeObject<FileBreakpoints>();
    file->m_strFileName = fileName;
    m_files.add(file.get());
    m_filesIndex->put(fileName, static_cast<Object*>(file.get()));
    return file.get();
}

bool ObjectDebugger::toggleBreakpoint(const String& fileName, const String& objectName, int line) {
    // The index is absent after a load or after clearBreakpoints. With no files it is rebuilt as
    // well, so no old entry can match.
    if (!m_filesIndex || m_files.size() == 0) rebuildIndex();
    auto* file = static_cast<FileBreakpoints*>(static_cast<Object*>(m_filesIndex->get(fileName)));
    if (!file) {
        addFile(fileName)->addBreakpoint(line, objectName);
        return true;
    }
    for (int i = 0; i < file->m_breakpoints.size(); ++i) {
        Breakpoint* breakpoint = file->getBreakpoint(i);
        if (breakpoint && breakpoint->m_line == line) {
            // Returning at once avoids going on with shifted indices. The file's record stays in
            // the group and the index even when this was its last breakpoint.
            file->m_breakpoints.remove(i);
            return false;
        }
    }
    file->addBreakpoint(line, objectName);
    return true;
}

void ObjectDebugger::clearBreakpoints() {
    m_files.clear();
    // Dropped together with the files so that it cannot lead to forgotten ones; the next lookup
    // builds it again.
    m_filesIndex = nullptr;
}

FileBreakpoints* ObjectDebugger::getFileBreakpoints(const String& fileName) {
    if (!m_filesIndex) rebuildIndex();
    return static_cast<FileBreakpoints*>(static_cast<Object*>(m_filesIndex->get(fileName)));
}

// --- Named lists ------------------------------------------------------------------------------

VectorString* ObjectDebugger::getModule(const String& name) const {
    if (!m_modules) return nullptr;
    // The table can hold objects of other classes, so a stored value counts as a list only after
    // the class check.
    Object* list = static_cast<Object*>(m_modules->get(name));
    return list && VectorString::s_class.isKindOf(list) ? static_cast<VectorString*>(list) : nullptr;
}

void ObjectDebugger::setModule(const String& name, VectorString* list) {
    // Turning an empty list into a removal keeps empty entries out of the saved settings.
    if (!list || list->size() == 0) {
        removeModule(name);
        return;
    }
    if (!m_modules) {
        m_modules = makeObject<HashTableString>();
        m_modules->setType(0);
    }
    m_modules->put(name, static_cast<Object*>(list));
}

void ObjectDebugger::removeModule(const String& name) {
    if (!m_modules) return;
    m_modules->remove(name);
    // hasModules tests just the pointer, so the table must go when its last name does.
    if (m_modules->isEmpty()) m_modules = nullptr;
}

// --- Process-wide instance ----------------------------------------------------------------------

String debuggerConsoleText(const String& text) {
    std::string kept;
    for (int i = 0; i < text.length(); ++i) {
        // Without the unsigned cast, bytes from 128 up would be negative where char is signed, and
        // the test for 32 would drop them.
        unsigned char c = static_cast<unsigned char>(text.charAt(i));
        if (c >= 32 && c != 127) kept.push_back(static_cast<char>(c));
    }
    // Equal lengths mean nothing was dropped, so the text itself is returned. "a", line feed, "b"
    // keeps 2 of 3 bytes and gives "ab". Zero bytes are dropped too, so c_str() cannot cut the
    // result short.
    return static_cast<int>(kept.size()) == text.length() ? text : String(kept.c_str());
}

void registerDebuggerModelClasses() {
    Breakpoint::registerDataObject();
    FileBreakpoints::registerDataObject();
    ObjectDebugger::registerDataObject();
    for (ClassHelper* cls : {&Breakpoint::s_class, &FileBreakpoints::s_class, &ObjectDebugger::s_class})
        cls->setElementsPerBlock(32);
    registerDebuggerRecordClasses();
}

namespace {

// The settings registry keeps the instance and saves it at exit; this
// reference keeps it for the process.
ObjectDebugger* loadObjectDebugger() {
    // Must come first, because the lookup below is made by the class it registers.
    registerDebuggerModelClasses();
    Object* stored = globalModuleRegistry()->getSetting(&ObjectDebugger::s_class);
    if (stored && ObjectDebugger::s_class.isKindOf(stored)) {
        stored->AddRef();
        return static_cast<ObjectDebugger*>(stored);
    }
    auto* made = new ObjectDebugger;
    globalModuleRegistry()->putSetting(made);
    return made;
}

}  // namespace

ObjectDebugger* globalObjectDebugger() {
    // The language runs this initializer once even when threads race to the first call; later
    // calls just return the pointer.
    static ObjectDebugger* s_debugger = loadObjectDebugger();
    return s_debugger;
}
