// The folder tree's set-up as its owners see it: the browser and the
// folder pick dialog drive the file-set tree viewer through it.
#pragma once

#include "core/Class.h"

// How the browser's owners set up its folder tree.
class IDirectoryCtrl : public IUnknown {
public:
    virtual void setShowFiles(bool show) = 0;
    // Kept for the owners; no operation reads it.
    virtual void setOption(bool option) = 0;
    // A new root from the path (empty: all drives); the extensions, joined
    // by ";", narrow the files shown. Answers true.
    virtual bool setDirectory(const String& path, const String& extensions) = 0;

protected:
    ~IDirectoryCtrl() = default;
};

extern const IID IID_IDirectoryCtrl;
