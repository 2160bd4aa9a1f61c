// A test's wait for what another thread or process does. The wait ends when
// that has happened, however long a loaded machine takes; its one bound,
// kHangGuard, is far above the time ctest gives a test, so it is never what
// decides a test, while a real hang is still ended by ctest's time-out.
// (The window layer's waitFor, which runs events while it waits, has the
// same guard.)
#pragma once

#include <chrono>
#include <thread>

inline constexpr std::chrono::minutes kHangGuard{10};

// Asks `done` until it answers true, resting `pause` between asks; false
// only when the guard ran out. `done` may do a step of its own (post a
// probe, run a queue) before it answers.
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return done();
        std::this_thread::sleep_for(pause);
    }
    return true;
}
