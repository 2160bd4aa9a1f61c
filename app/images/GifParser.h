// GIF files as records: ViewerGif turns the block sequence (header, screen
// descriptor, colour tables, extensions, images, trailer) into a tree of
// record nodes; ParserGif fills an ObjectGif with pointers to what the
// picture decoder and the re-save need: the screen descriptor, the global
// colour table and the last image with its data. Little-endian throughout.
#pragma once

#include <cstdint>

#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"
#include "reflect/DataObject.h"

class ObjectGif : public ObjectByteArray {
    LARK_DECLARE_DATA_OBJECT(ObjectGif)
public:
    ObjectGif()
        : m_fileHeader(nullptr), m_colorTable(nullptr), m_imageDescriptor(nullptr), m_imageColorTable(nullptr),
          m_lzwCodeSize(0), m_imageSize(0), m_imageStart(nullptr) {}

    // Every pointer points into the parsed bytes, or is null.
    const uint8_t* m_fileHeader;       // logical screen descriptor
    const uint8_t* m_colorTable;       // global colour table
    const uint8_t* m_imageDescriptor;  // the last image's descriptor
    const uint8_t* m_imageColorTable;  // the local table of the last image that had one
    uint8_t m_lzwCodeSize;
    int32_t m_imageSize;  // the last image's sub-blocks with their count bytes and terminator
    const uint8_t* m_imageStart;
};

class ParserGif : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserGif)
public:
    ParserGif();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectGif> m_pResult;

private:
    bool step(ObjectGif* gif);
    bool readImage(ObjectGif* gif);
};

class ViewerGif : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerGif)
public:
    ViewerGif();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectByteArray> m_pResult;

private:
    bool step(ObjectByteArray* root);
    bool showExtension(ObjectByteArray* root);
    bool showImage(ObjectByteArray* root);
    bool addColorTable(ObjectVector* group, int bits);
    void addSubBlocks(ObjectVector* group);
};

// Block bytes and labels of the walk.
namespace gif {
constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kPlainText = 0x01, kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;

// Fields of the screen and image descriptors.
inline bool hasGlobalTable(const uint8_t* header) { return (header[4] & 0x80) != 0; }
inline int globalTableBits(const uint8_t* header) { return header[4] & 7; }
inline int colorResolution(const uint8_t* header) { return (header[4] >> 4) & 7; }
inline bool hasLocalTable(const uint8_t* image) { return (image[9] & 0x80) != 0; }
inline int localTableBits(const uint8_t* image) { return image[9] & 7; }
inline bool isInterlaced(const uint8_t* image) { return (image[9] & 0x40) != 0; }
inline uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t colorTableBytes(int bits) { return 3u << (bits + 1); }
}  // namespace gif

// The records of namespace "Gif", registered once per process.
void registerGifRecords();
ObjectFields* gifRecord(const char* name);
// What the workbench lists as a GIF file's properties: its screen
// descriptor and its last image descriptor, as records read within the
// file's bytes, then that image's LZW code size and data size.
SmartObject<VectorObject> buildGifProperties(ObjectGif* gif);
// Registers ObjectGif with its field table, ParserGif and ViewerGif.
void registerGifParser();
