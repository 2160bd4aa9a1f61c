// Shared steps of the image-format fuzz targets: class registration once,
// a small picture cap so that a lying header cannot ask for gigabytes, and
// a walk over a result tree that makes every node show itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/BmpParser.h"
#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "images/PsdRenderer.h"
#include "images/PngParser.h"
#include "images/PngRenderer.h"
#include "images/TiffParser.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"

inline void prepareImageFuzz() {
    static bool s_ready = false;
    if (s_ready) return;
    s_ready = true;
    registerPictureClasses();
    registerBinaryParserClasses();
    registerPngParser();
    registerPngRenderer();
    registerBmpParser();
    registerTiffParser();
    registerGifParser();
    registerGifDecoder();
    registerGifEncoder();
    registerPsdParser();
    MemoryImage::setPixelLimit(1 << 16);
}

inline void showTree(Object* node, int depth = 0) {
    if (!node || depth > 4) return;
    node->toString();
    if (ObjectVector* group = dynamic_cast<ObjectVector*>(node))
        for (int i = 0; i < group->size(); ++i) showTree(group->getObject(i), depth + 1);
}

template <class F>
void runCatching(F f) {
    try {
        f();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}
