/*
 * Walks the chunks of a PNG file, shows each as a record node and keeps pointers to the chunks the
 * decoder needs. The record descriptions are built once and shared; pngRecordForType() picks one
 * by the chunk's type, and ParserPng tells chunks apart by comparing those record pointers. Both
 * parse() methods check the signature first. ParserPng then walks the chunks twice, once for the
 * pointers and once for the nodes, while ViewerPng needs the nodes alone.
 */
#include "images/PngParser.h"

#include <cstring>

#include "images/ImageRecords.h"
#include "props/ObjectCollection.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(ObjectPng, ObjectByteArray)
LARK_IMPLEMENT_CLASS(PngChunkWalker, ParserByteArray)
LARK_IMPLEMENT_CLASS(ParserPng, PngChunkWalker)
LARK_IMPLEMENT_CLASS(ViewerPng, PngChunkWalker)

using image_records::addCountedBytes;
using image_records::attachEnum;
using image_records::newRecord;

namespace PngParserLocal {
namespace {

const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Packs the first letter highest, so IHDR becomes 0x49484452; being constexpr, the result can
// serve as a case label.
constexpr uint32_t chunkType(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

struct PngRecords {
    SmartObject<ObjectFields> fileHeader, chunk, imageHeader, palette, trailer, transparency, chroma, gamma,
        imageData, significantBits, sRGB, unknown;
};
PngRecords* s_records = nullptr;  // built once, kept to the end of the process

void addChunkFields(ObjectFields* r) {
    r->addDword(String("length"), 0);
    r->addDword(String("type"), 4);
}

// The size counts the whole chunk: 8 bytes of length and type, the data, and 4 of crc, so gamma
// with 4 data bytes has 16. The bare Chunk record stops after the first 8.
SmartObject<ObjectFields> fixedChunk(const char* name, int32_t size) {
    SmartObject<ObjectFields> r = newRecord("Png", name, size);
    addChunkFields(r);
    return r;
}

// For chunks whose data length comes from the file; the crc follows that data and so has no fixed
// offset to name.
SmartObject<ObjectFields> countedChunk(const char* name, const char* dataName) {
    SmartObject<ObjectFields> r = newRecord("Png", name, -1);
    addChunkFields(r);
    addCountedBytes(r, dataName, "length", 8);
    r->addDword(String("crc"), -1);
    return r;
}

SmartObject<ObjectFields> imageHeaderRecord() {
    SmartObject<ObjectFields> r = fixedChunk("ImageHeader", 25);
    r->addDword(String("width"), 8);
    r->addDword(String("height"), 12);
    r->addByte(String("bit_depth"), 16);
    r->addByte(String("color_type"), 17);
    attachEnum(r, "ColorType", {{"GREYSCALE", 0}, {"TRUE_COLOR", 2}, {"INDEXED_COLOR", 3},
                                {"GREYSCALE_WITH_ALPHA", 4}, {"TRUE_COLOR_WITH_ALPHA", 6}});
    r->addByte(String("compression_method"), 18);
    attachEnum(r, "CompressionMethod", {{"DEFLATE", 0}});
    r->addByte(String("filter_method"), 19);
    attachEnum(r, "FilterMethod", {{"ADAPTIVE", 0}});
    r->addByte(String("interlace_method"), 20);
    attachEnum(r, "InterlaceMethod", {{"NONE", 0}, {"ADAM7", 1}});
    r->addDword(String("crc"), 21);
    return r;
}

SmartObject<ObjectFields> chromaRecord() {
    SmartObject<ObjectFields> r = fixedChunk("Chroma", 44);
    const char* names[] = {"white_point_x", "white_point_y", "red_x", "red_y",
                           "green_x",       "green_y",       "blue_x", "blue_y"};
    int32_t at = 8;
    // Eight 4-byte values fill offsets 8 to 39, which puts the crc at 40 and makes the size 44.
    for (const char* name : names) r->addDword(String(name), at), at += 4;
    r->addDword(String("crc"), 40);
    return r;
}

}  // namespace
}  // namespace PngParserLocal

void registerPngRecords() {
    if (PngParserLocal::s_records) return;
    PngParserLocal::PngRecords* k = new PngParserLocal::PngRecords;
    k->fileHeader = newRecord("Png", "FileHeader", 8);
    k->fileHeader->addArray(String("signature"), String("byte"), 8, 0);
    k->fileHeader->registerTypeRecord();
    k->chunk = PngParserLocal::fixedChunk("Chunk", 8);
    k->chunk->registerTypeRecord();
    k->imageHeader = PngParserLocal::imageHeaderRecord();
    k->imageHeader->registerTypeRecord();
    k->palette = PngParserLocal::countedChunk("Palette", "palette");
    k->palette->registerTypeRecord();
    k->trailer = PngParserLocal::fixedChunk("ImageTrailer", 12);
    k->trailer->addDword(String("crc"), 8);
    k->trailer->registerTypeRecord();
    k->transparency = PngParserLocal::countedChunk("Transparency", "palette");
    k->transparency->registerTypeRecord();
    k->chroma = PngParserLocal::chromaRecord();
    k->chroma->registerTypeRecord();
    k->gamma = PngParserLocal::fixedChunk("Gamma", 16);
    k->gamma->addDword(String("gamma"), 8);
    k->gamma->addDword(String("crc"), 12);
    k->gamma->registerTypeRecord();
    k->imageData = PngParserLocal::countedChunk("ImageData", "pixels");
    k->imageData->registerTypeRecord();
    k->significantBits = PngParserLocal::countedChunk("SignificantBits", "palette");
    k->significantBits->registerTypeRecord();
    k->sRGB = PngParserLocal::fixedChunk("StandardRGBColorSpace", 13);
    k->sRGB->addByte(String("rendering_intent"), 8);
    k->sRGB->addDword(String("crc"), 9);
    k->sRGB->registerTypeRecord();
    k->unknown = PngParserLocal::countedChunk("UnknownChunk", "data");
    k->unknown->registerTypeRecord();
    // Set last, so an exception above leaves it null and the next call builds the records anew.
    PngParserLocal::s_records = k;
}

ObjectFields* pngRecordForType(uint32_t type) {
    registerPngRecords();
    switch (type) {
        case PngParserLocal::chunkType("IHDR"): return PngParserLocal::s_records->imageHeader;
        case PngParserLocal::chunkType("PLTE"): return PngParserLocal::s_records->palette;
        case PngParserLocal::chunkType("gAMA"): return PngParserLocal::s_records->gamma;
        case PngParserLocal::chunkType("sRGB"): return PngParserLocal::s_records->sRGB;
        case PngParserLocal::chunkType("IDAT"): return PngParserLocal::s_records->imageData;
        case PngParserLocal::chunkType("IEND"): return PngParserLocal::s_records->trailer;
        case PngParserLocal::chunkType("cHRM"): return PngParserLocal::s_records->chroma;
        case PngParserLocal::chunkType("tRNS"): return PngParserLocal::s_records->transparency;
        case PngParserLocal::chunkType("sBIT"): return PngParserLocal::s_records->significantBits;
        // A type without a description of its own, such as tEXt, still gets the general layout of
        // length, data and crc, so the walk can pass over it.
        default: return PngParserLocal::s_records->unknown;
    }
}

// ----------------------------------------------------------------- walker

PngChunkWalker::PngChunkWalker() {
    m_swap = 1;
    registerPngRecords();
}

bool PngChunkWalker::hasSignature() const {
    // The size is tested before memcmp, so a file shorter than the signature gives false without a
    // read past its end.
    return m_pBase && m_size >= sizeof PngParserLocal::kSignature && std::memcmp(m_pBase, PngParserLocal::kSignature, sizeof PngParserLocal::kSignature) == 0;
}

// The bytes from the chunk's start to the next one. A variable record adds 12 bytes of length,
// type and crc to the length read at m_pos, so 100 data bytes span 112. In 64 bits a length of
// 0xFFFFFFFF gives 0x10000000B instead of wrapping round to 11.
uint64_t PngChunkWalker::chunkSpan(ObjectFields* record) const {
    if (!record->hasFlag(ObjectFields::kVariableSize)) return uint64_t(record->m_size);
    return 12 + uint64_t(dwordAt(m_pos));
}

// Calls visit with m_pos at the chunk's start. A visitor that moves m_pos must put it back, since
// the step to the next chunk counts from there. The span may reach past the end of the bytes, so
// the visitor has to check it.
template <class Visit>
void PngChunkWalker::walkChunks(Visit visit) {
    m_pos = sizeof PngParserLocal::kSignature;
    // Length and type take 8 bytes, so a shorter tail ends the walk. Testing m_pos < m_size first
    // keeps the subtraction from going below zero.
    while (m_pos < m_size && m_size - m_pos >= 8) {
        ObjectFields* record = pngRecordForType(dwordAt(m_pos + 4));
        uint64_t span = chunkSpan(record);
        visit(record, span);
        advance(span);
    }
}

// ---------------------------------------------------------------- parsers

// The object points at the chunks the decoder needs and shows every chunk
// as a record node, as the structure view does.
SmartObject<Object> ParserPng::parse(const String& fileName) {
    // Cleared first, so a file without the signature leaves no result of an earlier parse behind.
    m_pResult = SmartObject<ObjectPng>();
    if (!hasSignature()) return SmartObject<Object>();
    SmartObject<ObjectPng> png = makeObject<ObjectPng>();
    m_pResult = png;
    png->init(fileName, m_pBytes);
    png->m_pData = m_pBase;
    png->m_nSize = m_size;
    walkChunks([&](ObjectFields* record, uint64_t span) {
        // Only chunks that lie whole in the bytes are kept for the decoder.
        if (span > m_size - m_pos) return;
        // Points at the length field, not the data: an image header's width is 8 bytes further on.
        // Of repeated chunks the last one wins, except for image data, whose chunks are collected
        // in file order because together they form one compressed stream.
        const uint8_t* chunk = m_pBase + m_pos;
        if (record == PngParserLocal::s_records->imageHeader) png->m_pHeader = chunk;
        else if (record == PngParserLocal::s_records->palette) png->m_pPalette = chunk;
        else if (record == PngParserLocal::s_records->gamma) png->m_pGamma = chunk;
        else if (record == PngParserLocal::s_records->sRGB) png->m_pSRGB = chunk;
        else if (record == PngParserLocal::s_records->imageData) png->m_idat.push_back(chunk);
    });
    addRecordNodes(png);
    return SmartObject<Object>(png.get());
}

SmartObject<Object> ViewerPng::parse(const String& fileName) {
    m_pResult = SmartObject<ObjectByteArray>();
    if (!hasSignature()) return SmartObject<Object>();
    SmartObject<ObjectByteArray> tree = makeObject<ObjectByteArray>();
    m_pResult = tree;
    tree->init(fileName, m_pBytes);
    addRecordNodes(tree);
    return SmartObject<Object>(tree.get());
}

// A chunk that runs past the end of the bytes is shown as the bytes that
// are there, under its type's name.
void PngChunkWalker::addRecordNodes(ObjectByteArray* tree) {
    m_pos = 0;
    readRecord(tree, PngParserLocal::s_records->fileHeader, String());
    walkChunks([&](ObjectFields* record, uint64_t span) {
        // The walk guarantees 8 bytes here, so the four type letters can be read even when the
        // chunk is cut short.
        String name(reinterpret_cast<const char*>(m_pBase + m_pos + 4), 4);
        uint32_t start = m_pos;
        if (span <= m_size - m_pos)
            readRecord(tree, record, name);
        else
            addBinaryBlock(tree, name, static_cast<int>(m_size - m_pos));
        m_pos = start;
    });
}

// Registers the classes only; the record descriptions are built on first use, by the constructor
// of the first walker at the latest.
void registerPngParser() {
    ObjectPng::registerClass();
    PngChunkWalker::registerClass();
    ParserPng::registerClass();
    ViewerPng::registerClass();
    // Parsers are few: small pool blocks.
    PngChunkWalker::s_class.setElementsPerBlock(4);
    ParserPng::s_class.setElementsPerBlock(4);
    ViewerPng::s_class.setElementsPerBlock(4);
}
