#pragma once
// The framework's uniform random number. One generator for the program,
// seeded from the system at first use; safe to call from any thread.
#include <cstdint>

namespace fw {

// A uniform double in [0, 1).
double Rnd();
// Restarts the generator from a fixed seed (tests that need a known sequence).
void SeedRnd(std::uint64_t seed);

} // namespace fw
