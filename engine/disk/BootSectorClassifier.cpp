#include "engine/disk/BootSectorClassifier.h"

#include "engine/disk/FatBootSector.h"

#include "engine/disk/ExFatBootSector.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kDiskSector = 512;

// The jump the Windows formatters write in front of NTFS and exFAT boot code (FAT is told by
// its structure instead, since other formatters write other jumps and OEM names).
bool HasShortJump(ByteView s, bool ntfs) {
    if (s.U8(0) != 0xEB) return false;
    const std::uint8_t target = s.U8(1);
    return ntfs ? target == 0x52 : (target == 0x3C || target == 0x58 || target == 0x76);
}

BootSectorClass ClassifyNtfs(ByteView s) {
    if (!HasShortJump(s, true) || !s.Matches(3, "NTFS    ") || s.Le16(11) != kDiskSector) return {};
    const std::uint64_t total = s.Le64(40);
    if (total == 0) return {};
    return {BootSectorKind::Ntfs, total};
}

BootSectorClass ClassifyExFat(ByteView s) {
    if (!HasShortJump(s, false)) return {};
    const ExFatBootSector boot = DecodeExFatBootSector(s);
    if (!boot.named) return {};
    return {BootSectorKind::ExFat, boot.volumeLength};
}

// A FAT boot sector by its BIOS parameter block, through the decoder the FAT parsers use:
// whatever the OEM name, a formatter writes a jump and a block that passes its checks.
BootSectorClass ClassifyFat(ByteView s) {
    const std::uint8_t jump = s.U8(0);
    if (jump != 0xEB && jump != 0xE9) return {};
    const FatBootSector bpb = DecodeFatBootSector(s);
    if (!bpb.valid) return {};
    const BootSectorKind kind = bpb.fat32 ? BootSectorKind::Fat32 : BootSectorKind::Fat16;
    // Totals count the volume's own sectors; at most 2^32 of 4096 bytes, so this cannot overflow.
    return {kind, bpb.totalSectors * (bpb.bytesPerSector / kDiskSector)};
}

BootSectorClass ClassifyHfsPlus(ByteView s) {
    if (s.U8(0) != 'H' || s.U8(1) != '+' || s.U8(2) != 0) return {};
    // Both factors are 32-bit, so the product fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t{s.Be32(40)} * s.Be32(44);
    return {BootSectorKind::HfsPlus, bytes / kDiskSector};
}

}  // namespace

BootSectorClass ClassifyBootSector(ByteView sector) {
    const ByteView s = sector.Sub(0, kDiskSector);
    for (auto classify : {ClassifyExFat, ClassifyNtfs, ClassifyFat, ClassifyHfsPlus}) {
        const BootSectorClass found = classify(s);
        if (found.kind != BootSectorKind::None) return found;
    }
    return {};
}

}  // namespace vanterra
