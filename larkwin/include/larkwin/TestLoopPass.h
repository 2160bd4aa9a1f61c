// A test seam for the order of the window's work: what one pass of its loop
// runs. Kept apart from TestSeams.h, which nearly every test includes.
#pragma once

#include "larkwin/Larkwin.h"

namespace larkwin::testing {

// One pass over the window system's posted events, as the loop makes
// between looks at input: events posted during the pass wait for the next.
LARKWIN_API void sendPostedEventsOnce();

}  // namespace larkwin::testing
