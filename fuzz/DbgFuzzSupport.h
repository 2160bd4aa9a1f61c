// What the debug-data fuzz targets share: their registration.
#pragma once

#include "FuzzSupport.h"
#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"
#include "winbin/debug/ParseDBG.h"

namespace dbgfuzz {

inline void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerBinaryParserClasses();
    registerParseDBG();
}

inline SmartObject<ObjectVector> newRoot() { return makeObject<ObjectVector>(String("root")); }

}  // namespace dbgfuzz
