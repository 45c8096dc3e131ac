#pragma once
// The BIOS parameter block of a FAT16 or FAT32 volume, decoded once with its checks beside it.
// The volume list (ClassifyBootSector) and the FAT parsers both decide through this decoder,
// so a volume the list names FAT is one the parser reads. The checks are on the geometry,
// never on the OEM name: every formatter writes its own.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

struct FatBootSector {
    // The block passed every check below; the derived values are meaningful only then.
    bool valid = false;
    // The 16-bit FAT size is 0: a FAT32 block.
    bool fat32 = false;

    std::uint16_t bytesPerSector = 0;
    std::uint8_t sectorsPerCluster = 0;
    std::uint16_t reservedSectors = 0;
    std::uint8_t fatCount = 0;
    std::uint16_t rootEntries = 0;
    std::uint64_t totalSectors = 0;
    std::uint32_t fatSectors = 0;   // the 16-bit size, or the 32-bit one on FAT32
    std::uint32_t rootCluster = 0;  // FAT32 only

    // Bytes within the volume; all fit in 64 bits whatever the fields hold.
    std::int64_t clusterBytes = 0;
    std::int64_t fatOffset = 0;
    std::int64_t fatBytes = 0;
    // FAT16's fixed root directory, in whole sectors (zero on FAT32).
    std::int64_t rootDirOffset = 0;
    std::int64_t rootDirBytes = 0;
    // Where cluster 2 lies.
    std::int64_t dataOffset = 0;
    // Clusters the data area holds by the block's count of sectors.
    std::uint64_t dataClusters = 0;

    // Below 4085 clusters a volume carries 12-bit FAT entries, whatever its label says.
    bool IsFat12() const { return !fat32 && dataClusters < 4085; }
};

// Checks: sector size a power of two from 512 to 4096, sectors per cluster a power of two from
// 1 to 128, a cluster of at most 65536 bytes, at least one reserved sector, one or two FATs,
// 0x55AA at bytes 510-511, sectors behind the FATs (and FAT16's root) for the data area;
// FAT32: a 32-bit FAT size above 0 and a root cluster inside the data area; FAT16: root
// entries above 0. Only the first 512 bytes of `sector` are read.
FatBootSector DecodeFatBootSector(ByteView sector);

}  // namespace vanterra
