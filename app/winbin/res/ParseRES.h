// The reader of Win32 resources: 32-bit resource files (.res), icon files,
// cursor files and the resource directory of a PE image become trees whose
// leaves are the typed resource objects. The PE parser drives it: a file
// is given with setByteArray and read by its entry; an image's directory
// is read with parseResourceDirectory over the image's bytes.
//
// Offsets are relative: the byte of offset x is at base + (m_origin +
// m_recordOrigin + x) modulo 2^32, as in the PE parser, and every read is
// checked against the bytes first. Every walk is bounded: a .res entry
// always advances, a directory tree visits at most as many entries as the
// bytes could hold, and menus nest at most kMaxMenuDepth levels.
#pragma once

#include <cstdint>

#include "filesets/ParserByteArray.h"

class ResourceObject;
class MenuResource;

class ParseRES : public ParserByteArray {
    LARK_DECLARE_CLASS(ParseRES)
public:
    static constexpr int kMaxMenuDepth = 64;

    ParseRES();

    // Driven through the entries below only.
    SmartObject<Object> parse(const String&) override { return SmartObject<Object>(); }

    // The tree of a file, or null when the bytes are not of that kind. The
    // root holds the byte array; the resources point into it.
    SmartObject<ObjectByteArray> parseResFile(const String& name);
    SmartObject<ObjectByteArray> parseIconFile(const String& name);
    SmartObject<ObjectByteArray> parseCursorFile(const String& name);
    // Walks the resource directory at the relative virtual address into the
    // node. The bytes given before hold the address x at offset x under the
    // record origin (see above).
    void parseResourceDirectory(ObjectVector* node, uint32_t directoryAddress);

    // The objects of one resource, added to the node.
    void createResourceObject(ObjectVector* node, int32_t type, uint16_t language, uint32_t name, uint32_t offset,
                              uint32_t size);
    // Walks menu items from p into the menu; answers the bytes they took.
    uint32_t addMenuItems(MenuResource* menu, const uint8_t* p, uint32_t size, int depth = 0);

    // The pointer for `size` bytes at a relative offset, or null when they
    // do not all lie in the bytes.
    const uint8_t* bytesAt(uint32_t offset, uint64_t size) const;
    // The bytes available from a relative offset (0 outside).
    uint32_t availableAt(uint32_t offset) const;

private:
    SmartObject<ObjectByteArray> makeRoot(const String& name);
    SmartObject<ObjectByteArray> parseIconOrCursor(const String& name, uint16_t kind);
    void readResEntry(ObjectVector* root, uint32_t offset, uint32_t dataSize, uint32_t headerSize);
    void appendFields(ObjectVector* node, const char* recordName, uint32_t offset);
    void addMenu(ObjectVector* node, uint16_t language, uint32_t offset, uint32_t size);
    void walkDirectory(ObjectVector* node, uint32_t offset, int level, int32_t type, uint32_t nameId);
    void walkEntry(ObjectVector* node, uint32_t entry, int level, bool named, int32_t type, uint32_t nameId);
    void addDirectoryResource(ObjectVector* node, uint32_t dataEntry, int32_t type, uint32_t nameId, uint16_t language);
    String directoryName(uint32_t nameField) const;
    void setResourceData(ResourceObject* resource, uint32_t offset, uint32_t size, uint16_t language) const;

    uint32_t m_directoryAddress = 0;
    uint64_t m_entryBudget = 0;
};

void registerParseRES();
