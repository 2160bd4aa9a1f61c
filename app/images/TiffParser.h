// TIFF files as structure: the header and the first image file directory
// with its entries, each named after its tag. Nothing is decoded.
#pragma once

#include <vector>

#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"

class ObjectTiff : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectTiff)
public:
    ObjectTiff() : m_pHeader(nullptr), m_pDirectory(nullptr) {}

    const uint8_t* m_pHeader;
    const uint8_t* m_pDirectory;
    std::vector<const uint8_t*> m_entries;
};

class ParserTiff : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserTiff)
public:
    ParserTiff();
    SmartObject<Object> parse(const String& fileName) override;

    SmartObject<ObjectTiff> m_pResult;

private:
    bool step(ObjectTiff* tiff);
};

// The TIFF 6.0 name of a tag; empty for none.
String getTiffTagName(uint16_t tag);

void registerTiffRecords();
void registerTiffParser();
