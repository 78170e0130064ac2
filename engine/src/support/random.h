// Per-thread pseudo-random generator for the few places that draw at random
// (test-data helpers). Fast, non-cryptographic, seeded from the system at first use
// on each thread; runs are not reproducible.
#pragma once

#include <random>

namespace kovra::random {

inline std::mt19937_64& 线程随机源() {
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return generator;
}

}  // namespace kovra::random
