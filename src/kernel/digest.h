#pragma once
// A 128-bit digest of a stream of 64-bit words, for caches keyed by everything a computation
// reads: two lanes mixed differently, so that two different streams practically never share a
// digest. The seeds set a digest family apart from others.

#include <array>
#include <cstdint>
#include <cstring>

class Digest128 {
public:
    Digest128(uint64_t seed1, uint64_t seed2) : m_h1(seed1), m_h2(seed2) {}

    void Put(uint64_t w) {
        m_h1 = Mix(m_h1 ^ w);
        m_h2 = Mix(m_h2 ^ (w + 0x9e3779b97f4a7c15ull * ++m_count));
    }
    // The bits of d, so that values that differ in the last place differ.
    void PutDouble(double d) {
        uint64_t w;
        std::memcpy(&w, &d, sizeof w);
        Put(w);
    }
    std::array<uint64_t, 2> Value() const { return {m_h1, m_h2}; }

private:
    static uint64_t Mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    uint64_t m_h1, m_h2, m_count = 0;
};
