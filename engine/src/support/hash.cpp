/*
 * Implements SipHash-1-3 over a small four-word State that starts from the key mixed with
 * SipHash's initialisation constants. Each 8-byte message word goes through compress, which runs
 * one round, and finish runs three. siphash13 feeds the whole little-endian words, then one last
 * word holding the tail bytes and the length's low byte. 浮点序列哈希 feeds each double's bit pattern as
 * a word and ends with the same kind of length word.
 */
#include "support/hash.h"

#include <bit>
#include <cstring>

namespace kovra::hash {

namespace {

// memcpy reads from any alignment, and the swap on big-endian hosts makes every platform see the
// same word for the same bytes.
inline std::uint64_t load_le64(const unsigned char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    State(std::uint64_t k0, std::uint64_t k1) noexcept
        : v0(k0 ^ 0x736f6d6570736575ULL),
          v1(k1 ^ 0x646f72616e646f6dULL),
          v2(k0 ^ 0x6c7967656e657261ULL),
          v3(k1 ^ 0x7465646279746573ULL) {}

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void compress(std::uint64_t m) noexcept {  // the "1" of SipHash-1-3
        v3 ^= m;
        round();
        v0 ^= m;
    }
    std::uint64_t finish() noexcept {  // the "3"
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

}  // namespace

std::uint64_t siphash13(const void* data, std::size_t len, std::uint64_t k0,
                        std::uint64_t k1) noexcept {
    State s(k0, k1);
    const auto* p = static_cast<const unsigned char*>(data);
    // The length rounded down to a multiple of 8, e.g. len 13 gives whole 8 and leaves 5 tail
    // bytes.
    const std::size_t whole = len & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(p + i));
    // The top byte holds len mod 256, so len 13 starts from 0x0D << 56 and the loop below ORs the
    // 5 tail bytes into the low bytes. Even len 0 compresses this one word.
    std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
    for (std::size_t i = 0; i < (len & 7); ++i)
        last |= static_cast<std::uint64_t>(p[whole + i]) << (8 * i);
    s.compress(last);
    return s.finish();
}

std::int64_t 浮点序列哈希(const double* values, std::size_t count) noexcept {
    // Each value is one whole 8-byte message word (its bit pattern read little-endian),
    // so the words go straight into the compression without a byte buffer.
    State s(0, 0);
    for (std::size_t i = 0; i < count; ++i) s.compress(std::bit_cast<std::uint64_t>(values[i]));
    // count * 8 is the byte length, so the result equals siphash13 over the values' bytes stored
    // little-endian.
    s.compress(static_cast<std::uint64_t>((count * 8) & 0xff) << 56);
    auto h = static_cast<std::int64_t>(s.finish());
    // -1 never comes out. A raw -1 is reported as -2.
    return h == -1 ? -2 : h;
}

}  // namespace kovra::hash
