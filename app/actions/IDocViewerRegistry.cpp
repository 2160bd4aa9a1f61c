/*
 * Defines the viewer registry's interface identifiers and holds the program-wide registry pointer.
 */
#include "IDocViewerRegistry.h"

const IID IID_IDocViewerRegistry = {0xC3F7CDE9, 0x245D, 0x11D0, {0xBB, 0xA6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// The same value as the file-set actions' identifier.
const IID IID_IDocViewerRegistryConfig = {0xC3F7CDCD, 0x245D, 0x11D0, {0xBB, 0xA6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

static RegisterIIDHelper s_registerDocViewerRegistry("IDocViewerRegistry", &IID_IDocViewerRegistry);

// Null until setGlobalDocViewerRegistry stores one; no reference is taken, so whoever owns the
// registry must keep it alive.
static IDocViewerRegistryConfig* s_pRegistry = nullptr;

IDocViewerRegistryConfig* globalDocViewerRegistry() { return s_pRegistry; }
void setGlobalDocViewerRegistry(IDocViewerRegistryConfig* registry) { s_pRegistry = registry; }
