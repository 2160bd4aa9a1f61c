#include "Registration.h"

#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "filesets/ReadOnlyFileSetType.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerTavrel.h"
#include "text/TokenizerText.h"
#include "text/TokenizerVbp.h"
#include "text/TokenizeHTML.h"
#include "text/ParserXml.h"
#include "text/FormaterXml.h"

// Each phase lists its registration calls in their fixed order. Of the
// subsystems that fill them the file sets, the log and the text parsers and
// tokenizers are part of the program so far; projects, viewers, formats,
// build and debug join later.
namespace {

// Phase 1: object actions of every subsystem into the dispatcher.
void registerObjectActionsPhase(ObjectActions*) {}

// Phase 2: parser classes and file actions into the action registry.
void registerFileActionsPhase() {
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTavrelClasses();
    registerTokenizerTextClasses();
    registerTokenizerSQLClasses();
    registerTokenizerVbpClasses();
    registerTokenizeHTMLClasses();
    registerParserXmlClasses();
    registerFormaterXmlClass();
}

// Phase 3: document viewers into the viewer registry.
void registerDocViewersPhase() {}

// Phase 4: the window, viewer and browser classes made by name, and the
// file-set drivers and nodes that archives make by name.
void registerClassesPhase() {
    registerLogClasses();
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerMemFileSetClasses();
    registerReadOnlyFileSetTypeClasses();
    registerFileListClasses();
}

}  // namespace

void registerAll() {
    ObjectActions* actions = globalObjectActions();
    registerObjectActionsPhase(actions);
    registerFileActionsPhase();
    registerDocViewersPhase();
    registerClassesPhase();
}

// The build, Java and debugger action tables follow the four phases once
// those subsystems exist.
void registerAllModules() { registerAll(); }

// Releases the build settings and the text viewer settings once they exist;
// every other registry keeps its contents until the process ends.
void unregisterAll() {}

void unregisterAllModules() { unregisterAll(); }
