#pragma once
// Patches of single fields of a real FAT16 or FAT32 volume, for the damaged shapes no tool
// makes: a folder whose chain comes back to itself and whose "." is its own sub-folder, and a
// file whose size passes the volume's end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/disk/FatBootSector.h"

namespace vanterra::test {

// The volume offset of the first live root slot of the kind asked for (a folder or a file
// with a first cluster), or -1.
inline std::int64_t FirstRootSlot(const std::vector<std::uint8_t>& v, const FatBootSector& b, bool folder) {
    const std::int64_t root = b.fat32 ? b.dataOffset + (std::int64_t{b.rootCluster} - 2) * b.clusterBytes : b.rootDirOffset;
    const std::int64_t bytes = b.fat32 ? b.clusterBytes : b.rootDirBytes;
    for (std::int64_t at = root; at + 32 <= root + bytes && at + 32 <= static_cast<std::int64_t>(v.size()); at += 32) {
        const ByteView slot(v.data() + at, 32);
        const std::uint8_t attributes = slot.U8(11);
        if (slot.U8(0) == 0 || slot.U8(0) == 0xE5 || attributes == 0x0F || (attributes & 0x08) != 0) continue;
        const bool isFolder = (attributes & 0x10) != 0;
        if (isFolder == folder && (slot.Le16(26) != 0 || slot.Le16(20) != 0)) return at;
    }
    return -1;
}

inline void LoopInTheTreeOfFat(std::vector<std::uint8_t>& v) {
    const FatBootSector b = DecodeFatBootSector(ByteView(v.data(), v.size()));
    ASSERT_TRUE(b.valid);
    const std::int64_t at = FirstRootSlot(v, b, true);
    ASSERT_GE(at, 0);
    const std::uint32_t cluster = std::uint32_t{ByteView(v.data() + at, 32).Le16(20)} << 16 | ByteView(v.data() + at, 32).Le16(26);
    // The folder's chain ends at itself, and its first entry after ".." is itself again.
    for (std::int64_t fat = 0; fat < b.fatCount; ++fat)
        StoreLe(&v[static_cast<std::size_t>(b.fatOffset + fat * b.fatBytes + cluster * (b.fat32 ? 4 : 2))], cluster,
                b.fat32 ? 4 : 2);
    const std::int64_t dir = b.dataOffset + (std::int64_t{cluster} - 2) * b.clusterBytes;
    std::copy_n(v.begin() + at, 32, v.begin() + dir + 64);
}

inline void SizePastTheVolumeOfFat(std::vector<std::uint8_t>& v) {
    const FatBootSector b = DecodeFatBootSector(ByteView(v.data(), v.size()));
    ASSERT_TRUE(b.valid);
    const std::int64_t at = FirstRootSlot(v, b, false);
    ASSERT_GE(at, 0);
    StoreLe(&v[static_cast<std::size_t>(at + 28)], 0xFFFFFFFF, 4);
}

}  // namespace vanterra::test
