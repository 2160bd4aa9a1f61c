// PNG files as records: ViewerPng turns the chunks into a tree of record
// nodes, ParserPng into an ObjectPng that points at the chunks the picture
// decoder needs and holds the same record nodes. Both read the big-endian
// numbers through the parser's byte-swap flag and never check CRCs or the
// order of chunks.
#pragma once

#include <vector>

#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"

class ObjectPng : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectPng)
public:
    ObjectPng() : m_pHeader(nullptr), m_pPalette(nullptr), m_pGamma(nullptr), m_pSRGB(nullptr), m_pData(nullptr),
                  m_nSize(0) {}

    // Each points at the length field of the last chunk of its type, or is
    // null; the IDAT list holds every IDAT chunk in file order. The children
    // are the file header's and the chunks' record nodes.
    const uint8_t* m_pHeader;
    const uint8_t* m_pPalette;
    const uint8_t* m_pGamma;
    const uint8_t* m_pSRGB;
    std::vector<const uint8_t*> m_idat;
    // The bytes the pointers point into.
    const uint8_t* m_pData;
    uint32_t m_nSize;
};

// The chunk walk both parsers share.
class PngChunkWalker : public ParserByteArray {
    LARK_DECLARE_CLASS(PngChunkWalker)
public:
    PngChunkWalker();

protected:
    // False when the bytes do not start with the PNG signature.
    bool hasSignature() const;
    // Walks every chunk after the signature, calling visit for each whose
    // 8-byte header lies in the bytes.
    template <class Visit>
    void walkChunks(Visit visit);
    // The bytes a chunk spans: its record's size (fixed records whatever
    // their length field says), else 12 plus the length field.
    uint64_t chunkSpan(ObjectFields* record) const;
    // Adds the file header's node, then one node per chunk named by its
    // type ("IHDR"), in file order.
    void addRecordNodes(ObjectByteArray* tree);
};

class ParserPng : public PngChunkWalker {
    LARK_DECLARE_CLASS(ParserPng)
public:
    ParserPng() {}
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectPng> m_pResult;
};

class ViewerPng : public PngChunkWalker {
    LARK_DECLARE_CLASS(ViewerPng)
public:
    ViewerPng() {}
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectByteArray> m_pResult;
};

// The record of a chunk type (the big-endian dword at offset 4 of a chunk).
ObjectFields* pngRecordForType(uint32_t type);
// Registers the twelve records of namespace "Png" once per process.
void registerPngRecords();
// Registers ObjectPng, ParserPng and ViewerPng with the class registry.
void registerPngParser();
