// JPEG files as a tree of their segments. A file is a series of markers
// (0xFF and a code); all but SOI, EOI and RSTn are followed by a big-endian
// 16-bit length that counts itself, then the segment's fields. After each
// SOS header comes entropy-coded data up to the next marker other than
// RSTn, which the walk steps through MCU by MCU so that every MCU shows as a
// byte block (JpegTile) under a "Data" node. The walk keeps the tables,
// frame and scan headers and the restart interval in the ObjectJpeg it
// builds; the picture decoder reads them from there.
#pragma once

#include <vector>

#include "filesets/ParserByteArray.h"
#include "images/JpegEntropy.h"
#include "lang/StringBuffer.h"
#include "props/ObjectProperties.h"

// What one scan of the file needs to be decoded again: its header, the
// tables in force when it started (the offset of each slot's DHT entry, or
// none) and the offset of its data.
struct JpegScanRecord {
    static constexpr uint32_t kNoTable = 0xFFFFFFFF;
    JpegScanInfo scan;
    uint32_t tableRefs[8];
    int32_t restartInterval;
    uint32_t dataOffset;
};

class ObjectJpeg : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectJpeg)
public:
    ObjectJpeg();

    JpegHuffmanTable m_huffmanTables[8];  // DC 0-3, AC 0-3
    JpegScanInfo m_scanInfo;
    std::vector<const uint8_t*> m_quantTableRefs;  // by table id: the Pq/Tq byte, or null
    int32_t m_restartInterval;
    std::vector<uint32_t> m_tileStarts;  // offset of every MCU of every scan walked
    int32_t m_lastTileLength;
    int32_t m_mcusPerRow;
    uint32_t m_scanData;  // offset of the first byte after the last SOS header
    int32_t m_scanDataLength;

    // Every scan walked, in file order, and the DHT entries now in force.
    std::vector<JpegScanRecord> m_scans;
    uint32_t m_tableRefs[8];
    const uint8_t* m_pData;
    uint32_t m_nSize;
};

class ParserJpeg : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserJpeg)
public:
    ParserJpeg();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectJpeg> m_pResult;
    StringBuffer m_label;

private:
    bool readSegment();
    // The segment's node: its length field at the position, read into
    // m_segmentEnd; false when the length field is cut off.
    bool beginSegment();
    void endSegment(ObjectVector* node);
    void appendRecord(ObjectVector* node, ObjectFields* record);
    void restBlock(ObjectVector* node, const char* name);
    void readCStringBounded(ObjectVector* node);
    void readQuantTables();
    void readQuantTable(ObjectVector* node);
    void readHuffmanTables();
    void readHuffmanTable(ObjectVector* node);
    void readFrame(uint8_t marker);
    void readScan();
    void readScanData();
    void walkScanData(JpegDecoder& decoder);
    void readRestartInterval();
    void readComment();
    void readJfif();
    void readAdobe();
    void readApp(uint8_t marker);
    void readMiscSegment(const char* label);

    uint64_t m_segmentStart, m_segmentEnd;
    // Progressive scans refine what earlier ones brought; the walk keeps
    // the coefficients while it parses.
    SmartObject<JpegCoefficients> m_pWalkStore;
};

// One MCU's bytes.
class JpegTile : public ObjectBinaryVector {
    LARK_DECLARE_CLASS(JpegTile)
public:
    JpegTile() : m_pOwner(nullptr) {}
    ObjectJpeg* m_pOwner;  // not owned: the tile lives in its tree
};

// "Data": one "Row = r - Tile =i" node per MCU row of all scans walked.
class JpegDataNode : public ObjectCollection {
    LARK_DECLARE_CLASS(JpegDataNode)
public:
    explicit JpegDataNode(ObjectJpeg* owner) : m_pOwner(owner) {}
    String toString() const override { return String("Data"); }
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    ObjectJpeg* m_pOwner;
};

class JpegTileRow : public ObjectCollection {
    LARK_DECLARE_CLASS(JpegTileRow)
public:
    JpegTileRow(ObjectJpeg* owner, int row) : m_pOwner(owner), m_row(row) {}
    String toString() const override;
    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;
    ObjectJpeg* m_pOwner;
    int m_row;
};

// Loads a slot's table from its DHT entry at an offset of the bytes.
void loadJpegHuffmanTable(JpegHuffmanTable& table, const uint8_t* data, size_t size, uint32_t offset);

void registerJpegRecords();
void registerJpegParser();
