// The Win32 resource functions, over the compiled-in resource tables of the
// modules in the module registry. A module handle is the CodeModule; type
// and name are integer ids of at most 0xFFFF (the compiled-in tables know
// no named resources, so a name given as text finds nothing). Resources
// are static data of their module: loading and locking answer the bytes
// and freeing does nothing.
#pragma once

#include <cstdint>

class CodeModule;
struct ResourceEntry;

typedef CodeModule* HMODULE;
typedef const ResourceEntry* HRSRC;
typedef const uint8_t* HGLOBAL;

// A type or name above this is not an id but a pointer to a name.
constexpr uintptr_t kLargestResourceId = 0xFFFF;

// The resource of that type, name and language, or null. The compiled-in
// tables hold one language, which every language asked for finds.
HRSRC FindResourceExA(HMODULE module, uintptr_t type, uintptr_t name, uint16_t language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
uint32_t SizeofResource(HMODULE module, HRSRC resource);
bool FreeResource(HGLOBAL loaded);
