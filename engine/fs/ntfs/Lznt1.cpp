/*
 * Expands a unit chunk by chunk: a two-byte header, then either 4096 plain bytes or groups of a
 * flag byte and up to eight literals or back references. The output count is updated in the
 * caller's state directly, so it is right on early returns too.
 */
#include "engine/fs/ntfs/Lznt1.h"

#include <cstring>

namespace vanterra {

int DecompressLznt1(Lznt1State& state) {
    state.outputLength = 0;
    const std::uint8_t* in = state.input;
    const std::size_t inLength = state.inputLength;
    if (in == nullptr || state.output == nullptr || inLength <= 1) return 0;
    std::uint8_t* out = state.output;
    std::size_t& produced = state.outputLength;
    const std::size_t capacity = state.outputCapacity;

    std::size_t i = 0;
    while (i + 1 < inLength) {
        const unsigned header = static_cast<unsigned>(in[i] | (in[i + 1] << 8));
        const std::size_t sizeField = header & 0x0FFF;
        // A zero size field, as in zero padding after the last chunk, is a normal end.
        if (sizeField == 0) return 0;
        // The field is the whole chunk's size less 3: 4095 stands for 4098 bytes, header included.
        const std::size_t chunkEnd = i + sizeField + 3;
        if (chunkEnd > inLength) return 1;
        const std::size_t chunkStart = produced;
        std::size_t pos = i + 2;
        if ((header & 0x8000) == 0 && sizeField + 1 == 4096) {
            if (capacity - produced < 4096) return 1;
            std::memcpy(out + produced, in + pos, 4096);
            produced += 4096;
        } else {
            while (pos < chunkEnd) {
                const std::uint8_t flags = in[pos++];
                for (int bit = 0; bit < 8 && pos < chunkEnd; ++bit) {
                    if (((flags >> bit) & 1) == 0) {
                        if (produced >= capacity) return 1;
                        out[produced++] = in[pos++];
                        continue;
                    }
                    if (pos + 1 >= chunkEnd) return 1;
                    const unsigned token = static_cast<unsigned>(in[pos] | (in[pos + 1] << 8));
                    pos += 2;
                    const std::size_t p = produced - chunkStart;
                    if (p == 0) return 1;
                    unsigned shift = 0;
                    // The further into the chunk, the more token bits go to the distance: at p =
                    // 16 shift is 0 (4 bits distance, 12 length), at p = 100 it is 3 (7 and 9).
                    for (std::size_t q = p - 1; q >= 16; q >>= 1) ++shift;
                    if (shift > 12) return 1;
                    const std::size_t displacement = (token >> (12 - shift)) + 1;
                    const std::size_t length = (token & (0x0FFFu >> shift)) + 3;
                    if (displacement > p) return 1;
                    for (std::size_t k = 0; k < length; ++k) {
                        if (produced >= capacity) return 1;
                        // Copied bytewise because source and target may overlap: displacement 1
                        // repeats the last byte.
                        out[produced] = out[produced - displacement];
                        ++produced;
                    }
                }
            }
        }
        i = chunkEnd;
    }
    return 0;
}

}  // namespace vanterra
