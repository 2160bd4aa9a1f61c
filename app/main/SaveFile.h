// Loading and saving a document by file name; the main window content
// answers it for its workspace.
#pragma once

#include "io/SaveInterfaces.h"
