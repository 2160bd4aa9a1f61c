// The image viewer and the decoding of the pictures it shows: BMP files,
// packed DIBs (a BMP file without its 14-byte file header, as resources
// and the clipboard hold them) and every format the window system reads
// (PNG among them).
#pragma once

#include <cstdint>
#include <vector>

#include "io/SaveInterfaces.h"
#include "larkwin/Component.h"
#include "larkwin/DocViewer.h"
#include "larkwin/ImageList.h"
#include "larkwin/Images.h"

// A packed DIB with the file header put in front: "BM", the file's size,
// and the offset of the pixels after the info header, its colour masks and
// its colour table. False (out untouched) when the bytes are no DIB or the
// pixels would start past their end.
LARKWIN_API bool bmpFileOfPackedDib(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

// The picture in the bytes, or null when they hold none that can be read.
// Bytes that are no known format are tried as a packed DIB.
LARKWIN_API SmartObject<Image> decodeImage(const uint8_t* data, size_t length);

// Made by class name "ImageViewer". As an object viewer it shows an
// ObjectImage (the picture it holds) and refuses every other object.
class LARKWIN_API ImageViewer : public WithInterfaces<JComponent, ISaveIOStream, ISaveFile, IObjectViewer> {
    LARK_DECLARE_CLASS(ImageViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ImageViewer() : m_pOwner(nullptr) {}

    bool loadStream(InputStream* in) override;
    bool saveStream(OutputStream*) override { return false; }
    bool loadFile(const String& path) override;
    bool saveFile(const String&) override { return false; }
    bool loadBytes(const uint8_t* data, size_t length);

    // Shows an image (null: none).
    void setImage(Image* image);
    Image* getImage() const { return m_pImage.get(); }
    // Shows a decoded picture (null: none).
    void setPicture(Picture* picture);

    // The ObjectImage shown, or null.
    Object* getObject() override;
    void setObject(Object* object) override;
    ObjectActions* getOwner() override { return m_pOwner; }
    void setOwner(ObjectActions* owner) override { m_pOwner = owner; }

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    SmartObject<Image> m_pImage;
    SmartObject<ObjectImage> m_pObject;
    ObjectActions* m_pOwner;  // not counted
};

// The RGBA picture as an image of the layer (ARGB pixels); null for none.
LARKWIN_API SmartObject<Image> imageOfPicture(const Picture* picture);

LARKWIN_API void registerImageViewerClasses();

// Adds the image viewer to a viewer registry by its name, "ImageViewer",
// and binds it to ObjectImage objects and to the extensions of the picture
// files it reads ("png", "bmp", "gif", "jpg", "jpeg").
LARKWIN_API void registerImageViewer(IDocViewerRegistryConfig* registry);
