// Images and the shared image list of tool bars, trees and tables.
#pragma once

#include "larkwin/Values.h"

// Pixels held as 32-bit 0xAARRGGBB values, rows top first.
class LARKWIN_API Image : public CodeObject {
    LARK_DECLARE_CLASS(Image)
public:
    Image() : m_nWidth(0), m_nHeight(0), m_pPixels(nullptr) {}
    Image(int width, int height);
    ~Image() override;

    int getWidth() const { return m_nWidth; }
    int getHeight() const { return m_nHeight; }
    uint32_t getPixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t argb);
    // Row y from getWidth() values; nothing for a row outside the image.
    void setRow(int y, const uint32_t* argb);
    const uint32_t* getPixels() const { return m_pPixels; }

private:
    int m_nWidth;
    int m_nHeight;
    uint32_t* m_pPixels;
};

// Equal cells cut from one bitmap resource; pixels of the mask colour are
// transparent. An icon value carries an image index in its low 16 bits and
// an overlay index (0 none) in its high 16 bits.
class LARKWIN_API ImageList : public CodeObject {
    LARK_DECLARE_CLASS(ImageList)
public:
    ImageList();
    ~ImageList() override;

    // Cuts the bitmap resource into cells cellWidth pixels wide (cells are as
    // high as the bitmap); growth is how many cells the list grows by. False
    // when no module holds the bitmap or it cannot be read.
    bool load(int bitmapId, int growth, int cellWidth);
    void setMaskColor(Color color) { m_maskColor = color; m_bMask = true; }
    Color getMaskColor() const { return m_maskColor; }
    int getImageCount() const { return m_nCount; }
    int getCellWidth() const { return m_nCellWidth; }
    int getCellHeight() const { return m_pStrip ? m_pStrip->getHeight() : 0; }
    // A new image of the cell, one reference for the caller; null past the
    // end.
    SmartObject<Image> getImage(int index) const;
    // The picture of an icon value: the cell with its overlay drawn on top.
    SmartObject<Image> getIcon(uint32_t iconValue) const;
    // Reads a 24-bit packed DIB into an image; null for any other bytes.
    static SmartObject<Image> readPackedDib(const uint8_t* data, uint32_t size);

private:
    Image* m_pStrip;
    int m_nCount;
    int m_nCellWidth;
    int m_nGrowth;
    Color m_maskColor;
    bool m_bMask;
};

// A new, empty image list; one reference for the caller.
LARKWIN_API SmartObject<ImageList> newImageList();

LARKWIN_API void registerImageClasses();
