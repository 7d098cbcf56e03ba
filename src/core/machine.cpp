/*
 * Each CoreClaim adds its count to one process-wide atomic total while it lives and subtracts it
 * when destroyed.
 */
#include "core/machine.hpp"

#include <atomic>

namespace tavimo {

namespace {
std::atomic<int> g_claimed{0};
}

CoreClaim::CoreClaim(int cores) : cores_(cores) { g_claimed.fetch_add(cores_, std::memory_order_relaxed); }

CoreClaim::~CoreClaim() { g_claimed.fetch_sub(cores_, std::memory_order_relaxed); }

int claimed_cores() { return g_claimed.load(std::memory_order_relaxed); }

}  // namespace tavimo
