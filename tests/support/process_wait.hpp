/*
 * Polls a condition, testing it before the deadline so that even a zero timeout calls it once; a
 * slow call can overrun.
 */
#pragma once
#include <chrono>
#include <thread>

namespace fixtures {

template <typename Pred>
bool wait_until(Pred done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace fixtures
