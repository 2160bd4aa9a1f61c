// Windows bitmaps: the structure of the file (headers and colour table) as
// the children of an ObjectBmp, the picture of its pixels for the image
// viewer, and the bitmap export of a device-independent bitmap.
#pragma once

#include "filesets/ParserByteArray.h"
#include "larkwin/Images.h"
#include "props/ObjectProperties.h"

class ObjectBmp : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectBmp)
public:
    ObjectBmp() {}
};

class ParserBmp : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserBmp)
public:
    ParserBmp();
    SmartObject<Object> parse(const String& fileName) override;

private:
    bool step(ObjectBmp* bmp);
};

// Colour-table entries of an info header: "biClrUsed" when not 0, else 2 to
// the power "biBitCount"; none from 16 bits on.
uint32_t bmpColorTableEntries(uint16_t bitCount, uint32_t clrUsed);

// The picture of a whole bitmap file (1, 4, 8, 24 and 32 bits, RLE4 and
// RLE8); throws IllegalArgumentException for what it cannot decode. A
// negative height means rows stored top row first.
SmartObject<Picture> decodeBmpPicture(const uint8_t* data, size_t size);

// The bitmap file of a device-independent bitmap (info header first):
// a 14-byte file header, then the bytes unchanged.
void saveBitmapAsBmp(const uint8_t* dib, size_t size, const String& path);

void registerBitmapRecords();
void registerBmpParser();
