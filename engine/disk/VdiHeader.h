#pragma once
// The VDI header (the first 472 bytes), little-endian, decoded field by field.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

struct VdiHeader {
    std::uint32_t signature = 0;
    std::uint32_t version = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t imageType = 0;
    std::uint32_t flags = 0;
    std::uint32_t blockMapOffset = 0;   // bytes
    std::uint32_t dataOffset = 0;       // bytes
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::uint32_t sectors = 0;
    std::uint32_t sectorSize = 0;
    std::uint64_t diskSize = 0;         // bytes
    std::uint32_t blockSize = 0;        // bytes
    std::uint32_t blockExtraData = 0;   // bytes before each block's data
    std::uint32_t blocks = 0;
    std::uint32_t allocatedBlocks = 0;

    static constexpr std::uint32_t kSignature = 0xBEDA107F;
    static constexpr std::uint32_t kNormal = 1;
    static constexpr std::uint32_t kFixed = 2;
    static constexpr std::uint32_t kUndo = 3;
    static constexpr std::uint32_t kDifferencing = 4;
    // Block-map entries from here up: the block is not stored (free, or known to be zeros).
    static constexpr std::uint32_t kFirstUnstoredEntry = 0xFFFFFFFE;
};

VdiHeader DecodeVdiHeader(ByteView bytes);

}  // namespace vanterra
