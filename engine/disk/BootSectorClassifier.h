#pragma once
// Tells what a 512-byte sector is the start of: an NTFS, FAT32, FAT16 or exFAT boot sector, or
// an HFS+ volume header (which lies 1024 bytes into its volume). The partition-table read and
// the boot-sector scan both decide through this one function, so a volume is recognised the
// same way wherever it is found. Every field is untrusted; nothing here reads past the sector.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

enum class BootSectorKind { None, Ntfs, Fat32, Fat16, ExFat, HfsPlus };

struct BootSectorClass {
    BootSectorKind kind = BootSectorKind::None;
    // The volume's size in 512-byte disk sectors, as its boot sector or header states it. For
    // NTFS this is the counted total; the backup boot sector lies in the sector after it.
    std::uint64_t sectors = 0;

    std::uint64_t Megabytes() const { return sectors / 2048; }
};

// Only the first 512 bytes of `sector` are looked at; a shorter view is read as if padded with
// zeros.
BootSectorClass ClassifyBootSector(ByteView sector);

}  // namespace vanterra
