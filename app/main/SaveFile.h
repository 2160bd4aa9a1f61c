// Loading and saving a document by file name; the main window content
// answers it for its workspace.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class ISaveFile : public IUnknown {
public:
    virtual bool saveFile(const String& fileName) = 0;
    virtual bool loadFile(const String& fileName) = 0;

protected:
    ~ISaveFile() = default;
};
