/*
 * Keeps one object per class in a hash table, filled from an archive file on first use and written
 * back only by save. get and put first call ensureLoaded, which derives the file name from the
 * main module and passes it to readFile; store then decides whether an object may displace one
 * already there. An empty m_strLoadedFrom marks a table made without a file. m_bDamaged, set by a
 * failed read, blocks saving until release.
 */
#include "ModuleSettings.h"

#include <pwd.h>
#include <unistd.h>

#include "archive/Archive.h"
#include "io/FileException.h"
#include "io/ReplacementFile.h"
#include "lang/System.h"
#include "util/HashTable.h"

namespace {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config.
String configHome() {
    const char* xdg = System::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return String(xdg);
    const char* home = System::getenv("HOME");
    if (!home || !*home) {
        // With HOME unset or empty, the effective user's password entry supplies the folder. If
        // that fails too, the result is empty and the settings live in memory only.
        struct passwd* entry = ::getpwuid(::geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !*home) return String();
    return String(home) + "/.config";
}

// A file that is not there (nor its folder) is no damage.
bool isMissingFile(Throwable* e) {
    if (!FileException::s_class.isKindOf(e)) return false;
    int cause = static_cast<FileException*>(e)->getCause();
    return cause == FileException::fileNotFound || cause == FileException::badPath;
}

}  // namespace

ModuleSettings::ModuleSettings() : m_pTable(nullptr), m_bDamaged(false) {}

ModuleSettings::~ModuleSettings() { release(); }

String ModuleSettings::getFileName(CodeModule* main) {
    if (!main) return String();
    String folder = getFolder();
    if (folder.isEmpty()) return String();
    return folder + "/" + main->getName() + "Settings.set";
}

String ModuleSettings::getFolder() {
    String home = configHome();
    return home.isEmpty() ? String() : home + "/mirovex";
}

Object* ModuleSettings::get(IClass* cls, CodeModule* main) {
    ensureLoaded(main);
    return static_cast<Object*>(m_pTable->get(cls));
}

void ModuleSettings::put(Object* object, CodeModule* main) {
    ensureLoaded(main);
    store(object, true);
}

void ModuleSettings::store(Object* object, bool replace) {
    // The key is the object's exact class, so a derived class gets its own entry. A null object,
    // which an archive may hold, is skipped.
    if (!object || (!replace && m_pTable->containsKey(object->getClass()))) return;
    m_pTable->put(object->getClass(), object);
}

// A table made before there was a main module takes in the file's objects
// once there is one, so that saving does not drop them.
void ModuleSettings::ensureLoaded(CodeModule* main) {
    String fileName = getFileName(main);
    if (!m_pTable) {
        m_pTable = new HashTable;
        m_pTable->setTypes(2, 0);
        m_bDamaged = false;
        m_strLoadedFrom = fileName;
        if (!fileName.isEmpty()) readFile(fileName, true);
    } else if (m_strLoadedFrom.isEmpty() && !fileName.isEmpty()) {
        // Set before reading, so a missing or unreadable file is not tried again on every call.
        // Objects put earlier win over the file's.
        m_strLoadedFrom = fileName;
        readFile(fileName, false);
    }
}

// A missing file gives nothing and says nothing; any other failure is
// reported, and the objects read before it stay.
void ModuleSettings::readFile(const String& fileName, bool replace) {
    try {
        InputStreamPtr in = globalFileSystem()->openInputStream(fileName);
        Archive ar(in.get(), fileName, 1);
        ar.setLoadParams(256);
        int32_t count = ar.readInt();
        if (count < 0) throwArchiveException(EArchive::kBadFormat, fileName);
        for (int32_t i = 0; i < count; ++i) {
            // readObject hands the caller a reference, which the smart pointer takes over and
            // drops at the end of each round.
            SmartObject<Object> object = SmartObject<Object>::adopt(ar.readObject());
            store(object, replace);
        }
    } catch (Throwable* e) {
        if (!isMissingFile(e)) {
            m_bDamaged = true;
            e->showErrorMessage();
        }
        Throwable::Delete(e);
    }
}

void ModuleSettings::save(CodeModule* main) {
    String fileName = getFileName(main);
    if (!m_pTable || fileName.isEmpty()) return;
    // This may still merge in the file, so it must precede the damage check, whose flag that read
    // can set.
    ensureLoaded(main);
    if (m_bDamaged) {
        libraryModule().trace("Settings not saved: " + fileName + " could not be read and is kept\n");
        return;
    }
    try {
        globalFileSystem()->createDirectories(fileName.substring(0, fileName.lastIndexOf('/') - 1));
        replaceFile(fileName, [&](OutputStream* out) {
            // Leaving the lambda destroys the archive, which flushes the stream before replaceFile
            // goes on.
            Archive ar(out, fileName, 0);
            ar.setStoreParams(127, 256);
            // A count of 3 is stored as the single byte 130 (3 + 127), which readInt turns back
            // into 3.
            ar.writeInt(m_pTable->size());
            for (__Position* pos = m_pTable->getFirstAssoc(); pos;) {
                void* cls;
                void* object;
                m_pTable->getNextAssoc(pos, &cls, &object);
                ar.writeObject(static_cast<Object*>(object));
            }
        });
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

void ModuleSettings::release() {
    if (m_pTable) m_pTable->Release();
    // A null table is what makes ensureLoaded read the file again; changes not saved before are
    // lost.
    m_pTable = nullptr;
    m_strLoadedFrom = String();
    m_bDamaged = false;
}
