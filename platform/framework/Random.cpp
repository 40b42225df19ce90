#include "platform/framework/Random.h"

#include <mutex>
#include <random>

namespace fw {
namespace {

struct Generator {
    std::mutex lock;
    std::mt19937_64 engine{std::random_device{}()};
};

Generator &generator() {
    static Generator g;
    return g;
}

} // namespace

double Rnd() {
    Generator &g = generator();
    std::lock_guard<std::mutex> hold(g.lock);
    // 53 random bits give every double of the form k / 2^53, so 1.0 never comes out.
    return static_cast<double>(g.engine() >> 11) * 0x1.0p-53;
}

void SeedRnd(std::uint64_t seed) {
    Generator &g = generator();
    std::lock_guard<std::mutex> hold(g.lock);
    g.engine.seed(seed);
}

} // namespace fw
