// Reading a whole stream or file into memory for the viewers.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/String.h"

class InputStream;

// Reads the stream to its end into out, sized at once from what the stream
// says is available; a read error throws as the stream does.
void readWholeStream(InputStream* in, std::vector<uint8_t>* out);
// The same for a file, read with plain reads (a missing file throws, and
// so does anything but a plain file).
void readWholeFile(const String& path, std::vector<uint8_t>* out);
// The same two, answering false instead of throwing when the stream (or no
// stream at all) or the file cannot be read: the viewers' loads answer that.
bool tryReadWholeStream(InputStream* in, std::vector<uint8_t>* out);
bool tryReadWholeFile(const String& path, std::vector<uint8_t>* out);
