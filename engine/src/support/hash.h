// SipHash-1-3 (one compression round, three finalisation rounds), the keyed hash
// used for value hashes that must be stable across runs and platforms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovra::hash {

std::uint64_t siphash13(const void* data, std::size_t len, std::uint64_t k0 = 0,
                        std::uint64_t k1 = 0) noexcept;

// Hash of a sequence of 64-bit floats: SipHash-1-3 with a zero key over their IEEE bit
// patterns, 8 little-endian bytes each, as a signed value; -1 is returned as -2 so the
// result can serve directly as a Python hash.
std::int64_t 浮点序列哈希(const double* values, std::size_t count) noexcept;

}  // namespace kovra::hash
