/*
 * Turns each attempted change into an exception with one shared text; the two rename overrides
 * only swap their arguments and hand over to the static rename, which never returns.
 */
#include "filesets/ReadOnlyFileSetType.h"

#include "filesets/FileSet.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_ABSTRACT_CLASS(ReadOnlyFileSetType, ArchiveFileSetType)

const String& ReadOnlyFileSetType::readOnlyText() {
    // Built on the first call, so callers do not depend on the order in which static objects are
    // set up.
    static const String s_text("Read Only");
    return s_text;
}

void ReadOnlyFileSetType::create(const String&) { throw new Exception(readOnlyText()); }

void ReadOnlyFileSetType::modify() { throw new Exception(readOnlyText()); }

void ReadOnlyFileSetType::rename(const String&, Object*) { throw new Exception(readOnlyText()); }

void ReadOnlyFileSetType::renameFileSet(FileSet* set, String newName) { rename(newName, set); }

void ReadOnlyFileSetType::renameFile(DataFile* file, String newName) { rename(newName, file); }

void registerReadOnlyFileSetTypeClasses() { ReadOnlyFileSetType::registerClass(); }
