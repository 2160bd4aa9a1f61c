#include "Registration.h"

#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerTavrel.h"
#include "text/TokenizerText.h"
#include "text/TokenizerVbp.h"

// Each phase lists its registration calls in their fixed order. Most
// subsystems that fill them (file sets, projects, viewers, formats, build
// and debug) are not part of the program yet; so far only the text parsers
// and tokenizers register, and the hub keeps the order of the rest.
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
}

// Phase 3: document viewers into the viewer registry.
void registerDocViewersPhase() {}

// Phase 4: the window, viewer and browser classes made by name.
void registerClassesPhase() { registerLogClasses(); }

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
