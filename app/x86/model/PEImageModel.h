// Fills the program model of a 32-bit PE image from its bytes: what the
// executable walker hands to the model while it builds the record tree,
// without the tree. The walker calls the same building operations of
// ObjectFilePE in the same order; this is its entry for images that need a
// model alone (tests, tools) and the place where the hand-off is kept.
//
// Layout read (all through the checked reader, little-endian):
//   MS-DOS header: "MZ", e_lfarlc at 24 (0x40 for new-style images),
//                  e_lfanew at 60
//   "PE\0\0", COFF header (20 bytes: sections at 2, optional size at 16)
//   optional header: Magic 0x10B, entry point 16, ImageBase 28,
//                  SizeOfImage 56, directories at 96 (8 bytes each)
//   section headers (40 bytes: name 0, VirtualSize 8, VirtualAddress 12,
//                  SizeOfRawData 16, PointerToRawData 20, Characteristics 36)
//   export directory, import descriptors (20 bytes), delay-load descriptors
//   (32 bytes), 32-bit thunks, base-relocation blocks.
// Anything cut short ends that walk; what was read stays in the model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "x86/model/ObjectFilePE.h"

class PEImageModel {
public:
    // The model of the image, or none when the bytes are not a PE image.
    // The bytes must outlive the model (the record tree's ObjectExe keeps
    // them). With `mapped` set the bytes are laid out by address, as a
    // loaded module is.
    static SmartObject<ObjectFilePE> build(const uint8_t* bytes, size_t length, bool mapped);
    // The same, held by a new record-tree root named `name` that keeps
    // the byte array.
    static SmartObject<ObjectExe> buildExe(const String& name, IByteArray* bytes, bool mapped);
};
