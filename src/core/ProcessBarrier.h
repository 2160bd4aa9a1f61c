// A full memory barrier run on every thread of the process (membarrier), for
// handshakes whose frequent side is one thread using its own table with
// plain stores: the owner marks itself inside, then looks for a visitor; a
// visitor marks itself waiting, runs the barrier, then looks for the owner.
// One of the two always sees the other. Builds under the thread sanitizer,
// which does not know the barrier, order both sides with sequentially
// consistent atomics instead, and the barrier does nothing there.
#pragma once

// False when the kernel does not run the barrier: both sides then take a
// lock. Registers the process on the first call.
bool processBarrierUsable();

// The visitors' side: returns once every thread of the process has passed
// a full barrier. The registration carries over into a forked child; should
// the kernel refuse all the same, registering again is all it asks.
void processBarrier();
