// The record templates of Win32 resources: resource-file entry headers, the
// resource directory of an image, menu templates, dialog templates and
// their controls, icon and cursor files and groups, message tables,
// version information and bitmaps. Everything is in namespace "Res" except
// the two bitmap records, which are in "Bmp" and shared with the BMP
// reader. Records are registered once per process and kept until it ends;
// code reaches them through resourceRecord by name.
#pragma once

#include <cstdint>

class ObjectFields;

// The word that starts a name-or-ordinal field holding an ordinal (the
// ordinal is the word after it); any other word starts a name.
constexpr uint16_t kResourceOrdinalTag = 0xFFFF;

// Registers every record of the resources once per process, in the order
// in which later records refer to earlier ones and to their enumerations.
void registerResourceRecords();
// Registers "BitmapInfoHeader" and "FileHeader" unless namespace "Bmp"
// already holds them.
void registerBitmapRecordsOnce();

// The registered record of that name, or null before registration (and for
// a name the resources do not declare). The bitmap records are looked up
// in namespace "Bmp".
ObjectFields* resourceRecord(const char* name);
