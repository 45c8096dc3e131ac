/*
 * Decodes a FAT boot sector and lays the volume out in bytes: reserved sectors, FATs, FAT16's root
 * directory, then the data area. Raw fields are filled first; a failed check returns early with
 * `valid` still false, and later steps rely on the earlier checks, such as the divisions by sector
 * and cluster size.
 */
#include "engine/disk/FatBootSector.h"

#include <bit>

namespace vanterra {

FatBootSector DecodeFatBootSector(ByteView sector) {
    const ByteView s = sector.Sub(0, 512);
    FatBootSector b;
    b.bytesPerSector = s.Le16(11);
    b.sectorsPerCluster = s.U8(13);
    b.reservedSectors = s.Le16(14);
    b.fatCount = s.U8(16);
    b.rootEntries = s.Le16(17);
    const std::uint16_t total16 = s.Le16(19);
    // A 16-bit count of 0 means the total is in the 32-bit field.
    b.totalSectors = total16 != 0 ? total16 : s.Le32(32);
    const std::uint16_t fatSize16 = s.Le16(22);
    b.fat32 = fatSize16 == 0;
    b.fatSectors = b.fat32 ? s.Le32(36) : fatSize16;
    b.rootCluster = b.fat32 ? s.Le32(44) : 0;

    if (b.bytesPerSector < 512 || b.bytesPerSector > 4096 || !std::has_single_bit(b.bytesPerSector)) return b;
    if (b.sectorsPerCluster == 0 || !std::has_single_bit(b.sectorsPerCluster)) return b;
    b.clusterBytes = std::int64_t{b.bytesPerSector} * b.sectorsPerCluster;
    // Both factors can pass alone and still fail here: 4096 × 32 = 131072.
    if (b.clusterBytes > 65536) return b;
    if (b.reservedSectors == 0 || (b.fatCount != 1 && b.fatCount != 2)) return b;
    if (s.U8(510) != 0x55 || s.U8(511) != 0xAA) return b;
    if (b.fatSectors == 0 || (!b.fat32 && b.rootEntries == 0)) return b;

    // At most 2^32 sectors of 4096 bytes each: no product below overflows 64 bits.
    const std::int64_t sectorBytes = b.bytesPerSector;
    b.fatOffset = std::int64_t{b.reservedSectors} * sectorBytes;
    b.fatBytes = std::int64_t{b.fatSectors} * sectorBytes;
    const std::int64_t fatsEnd = b.fatOffset + b.fatCount * b.fatBytes;
    if (!b.fat32) {
        b.rootDirOffset = fatsEnd;
        // Rounds up to whole sectors: 100 entries take 3200 bytes, which becomes 7 sectors of 512,
        // or 3584.
        b.rootDirBytes = (std::int64_t{b.rootEntries} * 32 + sectorBytes - 1) / sectorBytes * sectorBytes;
    }
    // On FAT32 `rootDirBytes` is still 0, so the data follows the FATs directly.
    b.dataOffset = fatsEnd + b.rootDirBytes;
    const std::int64_t volumeBytes = static_cast<std::int64_t>(b.totalSectors) * sectorBytes;
    if (volumeBytes <= b.dataOffset) return b;
    b.dataClusters = static_cast<std::uint64_t>((volumeBytes - b.dataOffset) / b.clusterBytes);
    // Testing for below 2 first keeps the unsigned subtraction from wrapping.
    if (b.fat32 && (b.rootCluster < 2 || b.rootCluster - 2 >= b.dataClusters)) return b;
    b.valid = true;
    return b;
}

}  // namespace vanterra
