#pragma once
// The 1024-byte dynamic-disk header of a VHD ("cxsparse"), big-endian, decoded field by field.

#include <cstdint>
#include <string>

#include "engine/base/ByteView.h"

namespace vanterra {

struct VhdDynamicHeader {
    bool hasCookie = false;
    std::uint64_t dataOffset = 0;
    std::uint64_t tableOffset = 0;    // bytes: the block allocation table
    std::uint32_t headerVersion = 0;
    std::uint32_t maxTableEntries = 0;
    std::uint32_t blockSize = 0;      // bytes of data per block
    std::uint32_t checksum = 0;
    std::uint32_t parentTimeStamp = 0;
    std::u16string parentName;

    // A power of two of at least one sector, as the block arithmetic needs.
    bool HasUsableBlockSize() const;
    // Sectors of the bitmap that precedes each block's data: one bit per data sector.
    std::uint64_t BitmapSectors() const;
};

VhdDynamicHeader DecodeVhdDynamicHeader(ByteView bytes);

}  // namespace vanterra
