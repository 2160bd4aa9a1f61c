// The pictures of a parsed JPEG file: the whole picture, decoded from every
// scan the structure walk met (a progressive file's scans refine one set of
// coefficients, which is rendered once at the end), and the picture of one
// MCU as its tile holds it. Chrominance planes are widened by repeating
// samples; Y, Cb, Cr become red, green, blue; a picture of one component is
// grey (Y in all three channels).
#pragma once

#include "images/JpegParser.h"
#include "larkwin/Images.h"

// The four quantisation tables the file defines (tables it never defines
// hold zeros); none when a table has a precision other than 0 or 1.
SmartObject<JpegQuantTables> buildJpegQuantTables(ObjectJpeg* jpeg);

// Null when the file has no scan or no usable tables; throws the decoding
// errors of the format.
SmartObject<Picture> buildJpegPicture(ObjectJpeg* jpeg);
// The MCU of a tile, decoded with the last scan's header and the tables in
// force at the end of the file: its blocks' samples, with neither
// upsampling nor colour conversion. Its DC values are the MCU's own.
SmartObject<Picture> buildJpegTilePicture(JpegTile* tile);
