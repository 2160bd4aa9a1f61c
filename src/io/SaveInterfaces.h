// Loading and saving a document: by file name (ISaveFile) and from a stream
// (ISaveIOStream). Viewers and the main window's content answer them; the
// library only names them.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class InputStream;
class OutputStream;

class ISaveFile : public IUnknown {
public:
    // Writes the document to the file; true on success.
    virtual bool saveFile(const String& fileName) = 0;
    // Reads the document from the file; true when it was read.
    virtual bool loadFile(const String& fileName) = 0;

protected:
    ~ISaveFile() = default;
};

class ISaveIOStream : public IUnknown {
public:
    // Writes the document to the stream; true on success.
    virtual bool saveStream(OutputStream* out) = 0;
    // Reads the document from the stream; true when it was read.
    virtual bool loadStream(InputStream* in) = 0;

protected:
    ~ISaveIOStream() = default;
};
