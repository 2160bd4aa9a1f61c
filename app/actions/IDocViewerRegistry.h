// The interfaces of the document-viewer registry that the dispatcher uses:
// finding and showing a viewer component for an object or a stream. The
// window layer declares them, since it adds viewers of its own.
#pragma once

#include "larkwin/DocViewer.h"

extern const IID IID_IDocViewerRegistry;
extern const IID IID_IDocViewerRegistryConfig;

// The program's viewer registry, made on the first call; not counted for
// the caller.
IDocViewerRegistryConfig* globalDocViewerRegistry();
