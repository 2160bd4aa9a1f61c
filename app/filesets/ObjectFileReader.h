// Loading the program's own saved files (project and workspace archives) and
// files of unknown type that may be such archives. The bytes come from
// outside, so the load is bounded: the archive reader checks every length
// against the bytes, limits nesting, and only a registered data class is
// ever made for the root object.
#pragma once

#include "io/Stream.h"

// The archive's root object, one reference for the caller; null for a null
// reference. A damaged or foreign file throws the archive's exception. The
// owner (the data file being read, not counted) is the archive's owner
// object while the objects are read.
SmartObject<Object> loadObjectFile(InputStream* in, const String& path, Object* owner = nullptr);
