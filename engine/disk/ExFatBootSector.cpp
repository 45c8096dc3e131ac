/*
 * Picks the exFAT geometry out of fixed little-endian positions, then judges whether it describes
 * a possible volume. Decoding rejects nothing, so Check has to pass before the shifts are used.
 */
#include "engine/disk/ExFatBootSector.h"

#include <cstdint>

namespace vanterra {

ExFatBootSector DecodeExFatBootSector(ByteView sector) {
    const ByteView s = sector.Sub(0, 512);
    ExFatBootSector boot;
    boot.named = s.Matches(3, "EXFAT   ");
    boot.volumeLength = s.Le64(72);
    boot.fatOffset = s.Le32(80);
    boot.clusterHeapOffset = s.Le32(88);
    boot.clusterCount = s.Le32(92);
    boot.firstClusterOfRootDirectory = s.Le32(96);
    boot.bytesPerSectorShift = s.U8(108);
    boot.sectorsPerClusterShift = s.U8(109);
    return boot;
}

bool ExFatBootSector::Check() const {
    if (!named || bytesPerSectorShift < 9 || bytesPerSectorShift > 12) return false;
    // The range test above keeps this subtraction positive: 512-byte sectors (shift 9) allow a
    // cluster shift up to 16.
    if (sectorsPerClusterShift > 25 - bytesPerSectorShift) return false;
    // A length whose bytes cannot be counted in a signed 64-bit number is no disk's.
    if (volumeLength == 0 || volumeLength > (static_cast<std::uint64_t>(INT64_MAX) >> bytesPerSectorShift)) return false;
    if (fatOffset == 0 || fatOffset >= volumeLength) return false;
    if (clusterHeapOffset == 0 || clusterHeapOffset >= volumeLength) return false;
    const std::uint64_t root = firstClusterOfRootDirectory;
    // Heap clusters are numbered from 2 to `clusterCount` + 1; the 64-bit sum cannot wrap.
    if (root < 2 || root >= std::uint64_t{clusterCount} + 2) return false;
    // Root cluster 5 with shift 3 starts 3 << 3 = 24 sectors into the heap.
    const std::uint64_t rootSector = clusterHeapOffset + ((root - 2) << sectorsPerClusterShift);
    return rootSector < volumeLength;
}

}  // namespace vanterra
