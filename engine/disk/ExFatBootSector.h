#pragma once
// The exFAT boot sector, decoded once for everyone who reads it: the volume finder, which only
// asks for the name and the stated length, and the exFAT parser, which needs the geometry and
// trusts it only when Check() passes. The same decoder reads the backup boot sector (sector 12
// of the main boot region), which survives when sector 0 is lost.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

struct ExFatBootSector {
    bool named = false;                        // "EXFAT   " at byte 3
    std::uint64_t volumeLength = 0;            // sectors, byte 72
    std::uint32_t fatOffset = 0;               // sectors, byte 80
    std::uint32_t clusterHeapOffset = 0;       // sectors, byte 88
    std::uint32_t clusterCount = 0;            // byte 92
    std::uint32_t firstClusterOfRootDirectory = 0;  // byte 96
    std::uint8_t bytesPerSectorShift = 0;      // byte 108
    std::uint8_t sectorsPerClusterShift = 0;   // byte 109

    // The geometry is one a volume can have: a sector of 512 to 4096 bytes, a cluster of at
    // most 32 MiB, the FAT, the heap and the root folder inside the volume, the root a cluster
    // of the heap.
    bool Check() const;

    // Only meaningful once Check() passed (they cannot overflow then).
    std::int64_t BytesPerSector() const { return std::int64_t{1} << bytesPerSectorShift; }
    std::int64_t ClusterSize() const { return BytesPerSector() << sectorsPerClusterShift; }
    std::int64_t FatBytes() const { return std::int64_t{fatOffset} * BytesPerSector(); }
    std::int64_t HeapBytes() const { return std::int64_t{clusterHeapOffset} * BytesPerSector(); }
    std::int64_t VolumeBytes() const { return static_cast<std::int64_t>(volumeLength) * BytesPerSector(); }
};

// The backup boot sector's place, in sectors of the volume's own size.
constexpr std::int64_t kExFatBackupBootSector = 12;

// Reads the first 512 bytes of `sector`; shorter views read as if padded with zeros.
ExFatBootSector DecodeExFatBootSector(ByteView sector);

}  // namespace vanterra
