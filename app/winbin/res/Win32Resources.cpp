/*
 * Answers each Win32-style resource call straight from the module's static entry, so a null module
 * or entry gives null bytes and size 0.
 */
#include "winbin/res/Win32Resources.h"

#include "core/Module.h"

HRSRC FindResourceExA(HMODULE module, uintptr_t type, uintptr_t name, uint16_t) {
    if (!module || type > kLargestResourceId || name > kLargestResourceId) return nullptr;
    // findResource takes the name first and the type second.
    return module->findResource(static_cast<int>(name), static_cast<int>(type));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) { return module && resource ? resource->data : nullptr; }

const void* LockResource(HGLOBAL loaded) { return loaded; }

uint32_t SizeofResource(HMODULE module, HRSRC resource) { return module && resource ? resource->size : 0; }

bool FreeResource(HGLOBAL) { return false; }
