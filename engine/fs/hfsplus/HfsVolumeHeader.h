#pragma once
// The HFS+ volume header: 512 bytes, big-endian, 1024 bytes into the volume (its alternate
// copy 1024 bytes before the volume's end).

#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/fs/hfsplus/HfsForkData.h"

namespace vanterra {

struct HfsVolumeHeader {
    static constexpr std::size_t kSize = 512;
    static constexpr std::int64_t kOffset = 1024;

    std::uint16_t signature = 0;
    std::uint16_t version = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t totalBlocks = 0;
    std::uint32_t freeBlocks = 0;
    HfsForkData allocationFile;
    HfsForkData extentsFile;
    HfsForkData catalogFile;

    static HfsVolumeHeader Decode(ByteView bytes);
    // "H+" version 4 or "HX" version 5.
    bool SignatureValid() const;
    // Allocation blocks are a power of two from 512 to 65536 bytes.
    bool BlockSizeValid() const;
    // Both: a header the volume can be read by.
    bool Valid() const { return SignatureValid() && BlockSizeValid(); }
};

}  // namespace vanterra
