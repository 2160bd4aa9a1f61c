// What releasing objects cost, counted: for work that frees a large model a
// piece at a time and bounds each piece by the objects it frees.
#pragma once

#include <cstdint>

#include "core/Object.h"

// How many objects the calling thread has deleted through destroyReleased
// so far, those it deleted from its waiting list included.
LARKOBJ_API uint64_t destroyedObjectCount();
