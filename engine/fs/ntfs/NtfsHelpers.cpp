/*
 * Turns a boot sector's geometry into a cluster size, and folds a record's decoded file names into
 * one table entry. Neither keeps state: geometry that fails a check gives 0, and an empty name
 * list leaves the entry unchanged.
 */
#include "engine/fs/ntfs/NtfsHelpers.h"

namespace vanterra::ntfs_helpers {
namespace {

bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::int64_t ClusterSizeOf(ByteView boot) {
    const std::uint32_t bytesPerSector = boot.Le16(0x0B);
    if (!IsPowerOfTwo(bytesPerSector) || bytesPerSector < 512 || bytesPerSector > 4096) return 0;
    const std::uint8_t spc = boot.U8(0x0D);
    std::int64_t sectors = 0;
    if (spc <= 0x80) {
        if (!IsPowerOfTwo(spc)) return 0;
        sectors = spc;
    } else {
        // Above 0x80 the byte is a negated power of two: 0xF4 (244) gives a shift of 12, so 4096
        // sectors, which with 512-byte sectors is 2 MiB, just within the limit.
        const int shift = 256 - spc;
        if (shift > 20) return 0;
        sectors = std::int64_t{1} << shift;
    }
    const std::int64_t size = sectors * bytesPerSector;
    return size <= kMaxClusterSize ? size : 0;
}

const NtfsFileName* ChooseName(const std::vector<NtfsFileName>& names) {
    for (const auto& n : names)
        if (n.nameSpace != 2) return &n;
    return names.empty() ? nullptr : &names.front();
}

void TakeNames(const std::vector<NtfsFileName>& names, NtfsEntry& e) {
    for (const auto& n : names)
        if ((n.flags & 0x10000000) != 0) e.kind = 'D';
    const NtfsFileName* chosen = ChooseName(names);
    if (chosen == nullptr) return;
    e.name = chosen->name;
    e.named = true;
    e.parent = chosen->parent;
    e.letterBits = static_cast<std::uint16_t>(chosen->flags & 0xFFFF);
}

}  // namespace vanterra::ntfs_helpers
