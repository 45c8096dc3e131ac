#pragma once
// Patches of single fields in the real exfat fixture (exfat.img: the FAT at 1 MiB, the heap at
// 2 MiB, 4 KiB clusters), for the damaged shapes no tool makes: a folder chain turned back on
// itself and a file claiming more than the volume holds.

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra::test {

// Dir1's chain (15 -> 113 -> 146) made to run back to its first cluster.
inline void LoopInTheTreeOfExFat(std::vector<std::uint8_t>& volume) {
    constexpr std::size_t kFat = 1048576;
    if (volume.size() >= kFat + 147 * 4) StoreLe(&volume[kFat + 146 * 4], 15, 4);
}

// Every stream entry of the root's first cluster (cluster 5) claims 2^62 bytes.
inline void SizePastTheVolumeOfExFat(std::vector<std::uint8_t>& volume) {
    constexpr std::size_t kRoot = 2097152 + 3 * 4096;
    for (std::size_t at = kRoot; at + 32 <= kRoot + 4096 && at + 32 <= volume.size(); at += 32)
        if (volume[at] == 0xC0) {
            StoreLe(&volume[at + 8], std::uint64_t{1} << 62, 8);
            StoreLe(&volume[at + 24], std::uint64_t{1} << 62, 8);
        }
}

}  // namespace vanterra::test
