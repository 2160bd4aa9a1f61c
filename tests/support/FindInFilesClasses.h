// What a search through the files of disk folders needs registered, as the
// program's start-up registers it: the log's items, disk folders and their
// files, the tokenizers of every type searched, the cache objects the token
// actions keep, and folders listed through the file sets.
#pragma once

#include "actions/ActionOptions.h"
#include "actions/ActionRegistry.h"
#include "actions/LogItems.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "text/TokenizeHTML.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerLog.h"
#include "text/TokenizerText.h"

inline void registerFindInFilesClasses() {
    registerLogClasses();
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerTokenObjectClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTextClasses();
    registerTokenizeHTMLClasses();
    registerTokenizerLogClasses();
    TypeActionHolder::registerDataObject();
    ActionCacheObject::registerDataObject();
    setFolderListing(fileSetFolderListing());
}
