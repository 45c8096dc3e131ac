/*
 * Computes an MD5 digest from bytes fed in pieces of any size. Update gathers them in a 64-byte
 * block and runs Transform each time it is full; HexDigest then pads the rest, adds the length and
 * prints the state. HexDigest alters that state and nothing resets it, so an object serves for one
 * message and one digest. Of does the whole sequence for a single buffer.
 */
#pragma once
// MD5, to compare extracted bytes with the digests sleuthkit's icat gave for the fixtures.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vanterra::test {

class Md5 {
public:
    void Update(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            m_block[m_used++] = data[i];
            // Emptying the block as soon as it is full keeps m_used below 64 between bytes, so the
            // store above always has room.
            if (m_used == 64) {
                Transform();
                m_used = 0;
            }
        }
        m_length += size;
    }

    std::string HexDigest() {
        // Taken before the padding, which goes through Update and would raise m_length. A 3-byte
        // message gives 24 bits.
        const std::uint64_t bits = m_length * 8;
        const std::uint8_t pad = 0x80;
        Update(&pad, 1);
        // Zeros run up to offset 56, leaving 8 bytes for the length. After 3 bytes and the 0x80,
        // 52 zeros follow; after 60 bytes, 3 zeros complete the block and 56 more start another.
        const std::uint8_t zero = 0;
        while (m_used != 56) Update(&zero, 1);
        for (int i = 0; i < 8; ++i) m_block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Transform();
        std::string hex;
        static const char* digits = "0123456789abcdef";
        for (const std::uint32_t word : m_state)
            for (int i = 0; i < 4; ++i) {
                // Low byte first, so a state word 0x67452301 prints as "01234567".
                const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
        return hex;
    }

    static std::string Of(const std::vector<std::uint8_t>& bytes) {
        Md5 md5;
        md5.Update(bytes.data(), bytes.size());
        return md5.HexDigest();
    }

private:
    // c must be from 1 to 31, because a shift by 32 is undefined; the table in Transform stays
    // within 4 to 23.
    static std::uint32_t Rotate(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

    void Transform() {
        static const int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        static const std::array<std::uint32_t, 64> k = [] {
            std::array<std::uint32_t, 64> t{};
            // floor(abs(sin(i + 1)) * 2^32), listed to stay exact.
            const std::uint32_t table[64] = {
                0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
                0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
                0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
                0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
                0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
                0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
                0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
                0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
            for (int i = 0; i < 64; ++i) t[static_cast<std::size_t>(i)] = table[i];
            return t;
        }();
        std::uint32_t m[16];
        // Words are assembled from bytes, low byte first, so the result does not depend on the
        // host's byte order.
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<std::uint32_t>(m_block[4 * i]) | (static_cast<std::uint32_t>(m_block[4 * i + 1]) << 8) |
                   (static_cast<std::uint32_t>(m_block[4 * i + 2]) << 16) |
                   (static_cast<std::uint32_t>(m_block[4 * i + 3]) << 24);
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            // Each group of 16 steps has its own mixing function and its own order of message
            // words: i = 17 takes word (5 * 17 + 1) % 16 = 6.
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
            else { f = c ^ (b | ~d); g = (7 * i) % 16; }
            // Saved because d is overwritten before a receives it; a itself must keep its old
            // value until the sum for b is done.
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b + Rotate(a + f + k[static_cast<std::size_t>(i)] + m[g], shifts[i]);
            a = next;
        }
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    std::array<std::uint32_t, 4> m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint8_t m_block[64] = {};
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

}  // namespace vanterra::test
