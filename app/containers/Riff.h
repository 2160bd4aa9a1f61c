// RIFF files (wav, avi) as a tree of their chunks.
//
//   file   "RIFF" size:u32 formType:4 chunk*          (size counts formType)
//   chunk  id:4 size:u32 data[size] pad[size & 1]
//   list   "LIST" size:u32 listType:4 chunk*          (size counts listType)
// All numbers little-endian. Nothing inside a chunk is interpreted: a chunk
// is a node over its data bytes, a list a node holding its chunks. No read
// passes the end of the bytes: a chunk cut by the end shows the bytes there
// are, a list ends at the end of the bytes at the latest, and lists nested
// deeper than kMaxDepth are not walked (their bytes stay unlisted).
#pragma once

#include <cstdint>

#include "filesets/ParserByteArray.h"

class ObjectRiff : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectRiff)
public:
    ObjectRiff() {}
};

// "type length": a LIST chunk and the chunks inside it.
class ObjectList : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectList)
public:
    ObjectList() : m_length(0), m_offset(0) {}
    String toString() const override;

    int32_t m_length;   // the list's size field less 4
    uint32_t m_offset;  // where its first inner chunk starts
};

// "id size": one chunk's data bytes.
class ObjectChunk : public ObjectBinaryVector {
    LARK_DECLARE_CLASS(ObjectChunk)
public:
    ObjectChunk() {}
    String toString() const override;
};

class ParserRIFF : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserRIFF)
public:
    static const int kMaxDepth = 64;

    ParserRIFF() {}
    // The tree of a file that starts with "RIFF"; null for anything else.
    SmartObject<Object> parse(const String& fileName) override;

private:
    void readList(ObjectVector* node, int depth);
    SmartObject<Object> readChunk(int depth);
};

// Registers ObjectChunk, ObjectList, ObjectRiff and ParserRIFF.
void registerRiffParser();
