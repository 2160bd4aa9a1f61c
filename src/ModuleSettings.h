// The settings objects of the program, one per settings class, kept in the
// main module's settings file: in $XDG_CONFIG_HOME/mirovex/ (by default
// ~/.config/mirovex/), named after the main module with "Settings.set". The
// file holds one archive: a count, then that many objects.
#pragma once

#include "core/Module.h"

class HashTable;

class LARKOBJ_API ModuleSettings {
public:
    ModuleSettings();
    ~ModuleSettings();
    ModuleSettings(const ModuleSettings&) = delete;
    ModuleSettings& operator=(const ModuleSettings&) = delete;

    // Both load the file on first use (or once a main module appears).
    Object* get(IClass* cls, CodeModule* main);
    void put(Object* object, CodeModule* main);
    // Writes the file in full beside the old one and renames it over it. A
    // file found damaged stays as it is.
    void save(CodeModule* main);
    // Forgets the objects; the next use loads the file again.
    void release();

    // The file's path; empty without a main module or a home folder.
    static String getFileName(CodeModule* main);
    // The program's settings folder ("mirovex" in the configuration
    // folder); empty without a home folder.
    static String getFolder();

private:
    void ensureLoaded(CodeModule* main);
    // Adds the file's objects; those of a class already present are skipped
    // unless replacing.
    void readFile(const String& fileName, bool replace);
    void store(Object* object, bool replace);

    HashTable* m_pTable;    // class to settings object, owned values
    String m_strLoadedFrom; // the file the table was loaded from
    bool m_bDamaged;        // the file could not be read and is kept
};
