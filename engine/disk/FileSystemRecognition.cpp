#include "engine/disk/FileSystemRecognition.h"

#include "engine/disk/ExFatBootSector.h"
#include "engine/disk/FatBootSector.h"
#include "engine/disk/VolumeInfo.h"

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

std::optional<std::uint64_t> NtfsBootTest(ByteView s) {
    if (!HasShortJump(s, true) || !s.Matches(3, "NTFS    ") || s.Le16(11) != kDiskSector) return std::nullopt;
    const std::uint64_t total = s.Le64(40);
    if (total == 0) return std::nullopt;
    return total;
}

std::optional<std::uint64_t> ExFatBootTest(ByteView s) {
    if (!HasShortJump(s, false)) return std::nullopt;
    const ExFatBootSector boot = DecodeExFatBootSector(s);
    if (!boot.named) return std::nullopt;
    return boot.volumeLength;
}

// A FAT boot sector by its BIOS parameter block, through the decoder the FAT parsers use:
// whatever the OEM name, a formatter writes a jump and a block that passes its checks.
std::optional<std::uint64_t> FatBootTest(ByteView s, bool fat32) {
    const std::uint8_t jump = s.U8(0);
    if (jump != 0xEB && jump != 0xE9) return std::nullopt;
    const FatBootSector bpb = DecodeFatBootSector(s);
    if (!bpb.valid || bpb.fat32 != fat32) return std::nullopt;
    // Totals count the volume's own sectors; at most 2^32 of 4096 bytes, so this cannot overflow.
    return bpb.totalSectors * (bpb.bytesPerSector / kDiskSector);
}

std::optional<std::uint64_t> Fat32BootTest(ByteView s) { return FatBootTest(s, true); }
// Also a block of 12-bit FAT: the FAT16 parser reads both.
std::optional<std::uint64_t> Fat16BootTest(ByteView s) { return FatBootTest(s, false); }

std::optional<std::uint64_t> HfsPlusHeaderTest(ByteView s) {
    if (s.U8(0) != 'H' || s.U8(1) != '+' || s.U8(2) != 0) return std::nullopt;
    // Both factors are 32-bit, so the product fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t{s.Be32(40)} * s.Be32(44);
    return bytes / kDiskSector;
}

constexpr PartitionTypeRow kExFatTypes[] = {
    {.type = 0x07, .primaryStatus = u"found FAT64...", .logicalStatus = u"found FAT64...", .needsBootTest = true},
};
constexpr PartitionTypeRow kNtfsTypes[] = {
    {.type = 0x07, .primaryStatus = u"found NTFS %d...", .logicalStatus = u"found NTFS..."},
    {.type = 0x42, .primaryStatus = u"NTFS...", .primaryOnly = true},
};
constexpr PartitionTypeRow kFat32Types[] = {
    {.type = 0x0B, .primaryStatus = u"found FAT 32...", .logicalStatus = u"found FAT 32..."},
    {.type = 0x0C, .primaryStatus = u"found FAT 32...", .logicalStatus = u"found FAT 32..."},
};
constexpr PartitionTypeRow kFat16Types[] = {
    {.type = 0x04, .primaryStatus = u"found FAT 16...", .logicalStatus = u"found FAT 16..."},
    {.type = 0x06, .primaryStatus = u"found FAT 16...", .logicalStatus = u"found FAT 16..."},
    {.type = 0x0E, .primaryStatus = u"found FAT 16...", .logicalStatus = u"found FAT 16..."},
};
constexpr PartitionTypeRow kFat12Types[] = {{.type = 0x01}};
constexpr PartitionTypeRow kExtTypes[] = {
    {.type = 0x83, .primaryStatus = u"found ext2...", .logicalStatus = u"found extx..."},
};

// exFAT before NTFS, which shares its partition type; the boot tests in the order that decides
// a sector crafted to pass two of them.
constexpr RecognitionRow kRows[] = {
    {.name = u"FAT64",
     .partitionTypes = kExFatTypes,
     .bootTest = ExFatBootTest,
     .foundStatus = u"found FAT 64...",
     .statusWhenUnlisted = true,
     .foundSizeText = VolumeInfo::kSizeTextFound,
     .treatAsItem = u"FAT64",
     .treatAsName = u"fat64"},
    {.name = u"NTFS",
     .partitionTypes = kNtfsTypes,
     .bootTest = NtfsBootTest,
     // The backup boot sector follows the counted sectors.
     .trailingSectors = 1,
     .foundStatus = u"found NTFS %d...",
     .foundSizeText = VolumeInfo::kSizeTextLogical,
     .treatAsItem = u"NTFS",
     .treatAsName = u"ntfs"},
    {.name = u"FAT32",
     .partitionTypes = kFat32Types,
     .bootTest = Fat32BootTest,
     .foundStatus = u"found FAT 32...",
     .statusWhenUnlisted = true,
     .foundSizeText = VolumeInfo::kSizeTextFound,
     .treatAsItem = u"FAT32",
     .treatAsName = u"fat32"},
    {.name = u"FAT16",
     .partitionTypes = kFat16Types,
     .bootTest = Fat16BootTest,
     .foundStatus = u"found FAT 16...",
     .statusWhenUnlisted = true,
     .foundSizeText = VolumeInfo::kSizeTextFound,
     .treatAsItem = u"FAT16",
     .treatAsName = u"fat16"},
    {.name = u"FAT12", .parsed = false, .partitionTypes = kFat12Types},
    {.name = u"extX", .partitionTypes = kExtTypes, .treatAsItem = u"EXTX", .treatAsName = u"extX"},
    // The volume header lies 1024 bytes into the volume; a GPT entry only takes its name.
    {.name = u"HFS+",
     .bootTest = HfsPlusHeaderTest,
     .headerSector = 2,
     .maxMegabytes = 20971519,
     .foundStatus = u"found HFS+...",
     .foundSizeText = VolumeInfo::kSizeTextFound,
     .gptListing = GptListing::ByEntry,
     .treatAsItem = u"HFS+",
     .treatAsName = u"HFS+"},
};

}  // namespace

std::span<const RecognitionRow> RecognitionRows() { return kRows; }

BootSectorClass ClassifyBootSector(ByteView sector) {
    const ByteView s = sector.Sub(0, kDiskSector);
    for (const RecognitionRow& row : kRows) {
        if (!row.bootTest) continue;
        if (const std::optional<std::uint64_t> sectors = row.bootTest(s)) return {&row, *sectors};
    }
    return {};
}

}  // namespace vanterra
