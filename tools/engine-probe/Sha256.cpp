/*
 * Hashes a byte stream with SHA-256. Update gathers input of any length into 64-byte blocks, and
 * Blocks runs them through the SHA-extension code or the portable code, as the constructor settled
 * for the life of the object. Both routines take and leave the eight state words in the same
 * order. Final feeds the padding through Update as well, so it changes the state: take one digest
 * per object, after the last Update.
 */
#include "Sha256.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace probe {
namespace {

// The alignment is required: HardwareBlocks loads four constants at a time with _mm_load_si128,
// which faults on an address that is not a multiple of 16.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31, since n = 0 would shift a 32-bit value by 32, which is undefined.
constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PortableBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t count) {
    for (; count > 0; --count, data += 64) {
        std::uint32_t w[64];
        // The message words are big-endian whatever the host's order: bytes 61 62 63 80 (hex)
        // become 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
                   std::uint32_t{data[4 * i + 2]} << 8 | data[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The sums wrap modulo 2^32, as the algorithm requires; adding the old state chains each
        // block to those before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__)
// The message schedule and rounds on the SHA extensions: four rounds per group; each group also
// finishes the schedule words of a later group.
__attribute__((target("sha,sse4.1,ssse3"))) void HardwareBlocks(std::uint32_t* state, const std::uint8_t* data,
                                                                  std::size_t count) {
    // Reverses the bytes within each 32-bit lane, so the little-endian loads below yield
    // big-endian message words.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // The round instruction wants the state split as ABEF and CDGH, not in the a to h order of
    // memory. These four shuffles regroup it once, outside the block loop.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);              // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);        // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);     // CDGH

    for (; count > 0; --count, data += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);

#pragma GCC unroll 16
        // w is a ring of the last 16 schedule words, four to a vector. Group 3, for example, uses
        // words 12 to 15 and completes words 16 to 19 in w[0], which group 4 then takes as its
        // current vector.
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group & 3];
            __m128i& next = w[(group + 1) & 3];
            __m128i& previous = w[(group + 3) & 3];
            __m128i msg = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            // Before group 3 the loaded message words suffice, and after group 14 all 64 schedule
            // words exist. msg2 must follow the addition, and needs the msg1 step that was applied
            // to the same vector two groups earlier.
            if (group >= 3 && group <= 14) {
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // sha256rnds2 does two rounds with the low two lanes of msg, so the upper two move
            // down for the second pair. The halves of the state swap roles between the calls.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            // Starts the words due three groups after this one. It has to wait until here, because
            // the alignr above still reads the unmodified previous vector.
            if (group >= 1 && group <= 12) previous = _mm_sha256msg1_epu32(previous, current);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);          // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);       // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);    // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);       // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#endif

bool UseHardware() {
#if defined(__x86_64__)
    // ENGINE_PROBE_PORTABLE_SHA lets the tests check the portable code on any machine.
    if (std::getenv("ENGINE_PROBE_PORTABLE_SHA")) return false;
    __builtin_cpu_init();
    // These are the features named in HardwareBlocks' target attribute; without any one of them
    // the call could hit an illegal instruction.
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

}  // namespace

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      m_hardware(UseHardware()) {}

void Sha256::Blocks(const std::uint8_t* data, std::size_t count) {
#if defined(__x86_64__)
    if (m_hardware) return HardwareBlocks(m_state.data(), data, count);
#endif
    PortableBlocks(m_state.data(), data, count);
}

void Sha256::Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_totalBytes += size;
    // A partly filled block must be completed first, or bytes would be hashed out of order. With
    // 60 bytes pending and 10 arriving, 4 complete the block and 6 are left over for the next one.
    if (m_pendingSize > 0) {
        const std::size_t take = std::min(size, m_pending.size() - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, bytes, take);
        m_pendingSize += take;
        bytes += take;
        size -= take;
        if (m_pendingSize < m_pending.size()) return;
        Blocks(m_pending.data(), 1);
        m_pendingSize = 0;
    }
    Blocks(bytes, size / 64);
    bytes += size / 64 * 64;
    m_pendingSize = size % 64;
    std::memcpy(m_pending.data(), bytes, m_pendingSize);
}

std::array<std::uint8_t, 32> Sha256::Final() {
    // Taken before Update below, which would count the padding as message bytes.
    const std::uint64_t bits = m_totalBytes * 8;
    std::uint8_t tail[72] = {0x80};
    // The 0x80 byte, zeros and the 8-byte length must end on a block boundary. With 3 bytes
    // pending, padding is 53 and 3 + 53 + 8 = 64. With 56 pending the length no longer fits, so
    // padding is 64 and a second block is filled; that is the largest case and uses all 72 bytes
    // of tail.
    const std::size_t padding = (m_pendingSize < 56 ? 56 : 120) - m_pendingSize;
    for (int i = 0; i < 8; ++i) tail[padding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(tail, padding + 8);
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return digest;
}

std::string Sha256::FinalHex() {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : Final()) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace probe
