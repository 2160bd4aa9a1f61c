// The library's start-up and exit lists.
#pragma once

#include "core/Module.h"

// The library's module name, as its file is called.
constexpr const char* kLibraryModuleName = "libLarkobj.so";

// Registers the root classes and the borrowed-text descriptor.
LARKOBJ_API void registerCoreClasses();
