// Window tests look at a component the way a user would: alone in a frame
// of a given size, shown, with the event queue drained.
#pragma once

#include "core/Class.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"

// The frame stays open for as long as the caller holds it.
inline SmartObject<Object> showInNewFrame(Component* component, int width, int height) {
    SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
    Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
    f->setBounds(0, 0, width, height);
    f->add(component, "Center");
    f->show();
    larkwin::testing::drainEvents();
    return frame;
}
