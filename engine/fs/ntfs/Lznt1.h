#pragma once
// LZNT1, the compression of NTFS compression units.

#include <cstddef>
#include <cstdint>

namespace vanterra {

struct Lznt1State {
    std::uint8_t* output = nullptr;
    const std::uint8_t* input = nullptr;
    std::size_t inputLength = 0;     // bytes of the unit that hold data
    std::size_t outputLength = 0;    // bytes produced so far
    std::size_t outputCapacity = 0;  // bytes of one unit
};

// Decodes one unit: 0 when the input ended normally, 1 when decoding stopped early (damaged
// data or a full output). The output produced so far is usable either way.
int DecompressLznt1(Lznt1State& state);

}  // namespace vanterra
