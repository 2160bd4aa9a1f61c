// A viewer registry that keeps the frames a command opens, so a test can
// look into them, and closes them when asked or when it goes.
#pragma once

#include <vector>

#include "actions/DocViewerRegistry.h"
#include "larkwin/Frame.h"

class FrameCatcher : public DocViewerRegistryImpl {
public:
    void showViewer(SmartObject<Object>& frame, Component* component, const String& title) override {
        DocViewerRegistryImpl::showViewer(frame, component, title);
        if (frame) m_frames.push_back(frame);
    }
    void closeFrames() {
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
    }
    ~FrameCatcher() override { closeFrames(); }
    std::vector<SmartObject<Object>> m_frames;
};
