// The image exports of the resource view: a bitmap resource as a ".bmp"
// file or as a GIF file, and a picture as a GIF file. Each file is written
// beside its target and put in its place when whole, so a refused picture
// or a failing disk leaves the target as it was; the failure reaches the
// caller.
#pragma once

#include "larkwin/Images.h"
#include "lang/String.h"
#include "winbin/res/ResourceModel.h"

void saveBitmapResourceAsBmp(ResourceObject* resource, const String& path);
// Bitmaps of 1, 2, 4 or 8 bits; others write nothing.
void saveBitmapResourceAsGif(ResourceObject* resource, const String& path);
// The picture must come with an index model of at most 256 entries, else
// IllegalArgumentException.
void saveImageAsGif(Picture* image, const String& path);
