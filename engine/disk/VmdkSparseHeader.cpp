#include "engine/disk/VmdkSparseHeader.h"

namespace vanterra {
namespace {

// Generous bounds: VMware writes 128-sector grains and 512-entry tables; anything far past
// these is damage, and the products below stay far from overflow.
constexpr std::uint64_t kMaxGrainSize = 1ull << 20;            // sectors (512 MiB)
constexpr std::uint32_t kMaxEntriesPerGrainTable = 1u << 16;
constexpr std::uint64_t kMaxCapacity = 1ull << 53;             // sectors, so bytes fit in int64

}  // namespace

bool VmdkSparseHeader::IsCompressed() const {
    return (flags & kCompressedGrainsFlag) != 0 || compression != 0 || directoryOffset == kDirectoryAtEnd;
}

std::uint64_t VmdkSparseHeader::ChosenDirectoryOffset() const {
    if ((flags & kRedundantDirectoryFlag) != 0 && redundantDirectoryOffset != 0) return redundantDirectoryOffset;
    return directoryOffset;
}

std::uint64_t VmdkSparseHeader::DirectoryEntries() const {
    const std::uint64_t perTable = SectorsPerGrainTable();
    if (perTable == 0) return 0;
    return capacity / perTable + (capacity % perTable != 0 ? 1 : 0);
}

bool VmdkSparseHeader::IsUsable(std::uint64_t fileSize) const {
    if (!hasMagic || grainSize == 0 || grainSize > kMaxGrainSize) return false;
    if (entriesPerGrainTable == 0 || entriesPerGrainTable > kMaxEntriesPerGrainTable) return false;
    if (capacity > kMaxCapacity) return false;
    const std::uint64_t directory = ChosenDirectoryOffset();
    if (directory == 0 || directory >= fileSize / 512) return false;
    // The directory must lie inside the file, which also bounds what is allocated for it.
    const std::uint64_t directoryBytes = DirectoryEntries() * 4;
    return directoryBytes <= fileSize - directory * 512;
}

VmdkSparseHeader DecodeVmdkSparseHeader(ByteView bytes) {
    VmdkSparseHeader h;
    h.hasMagic = bytes.Has(0, 4) && bytes.Le32(0) == VmdkSparseHeader::kMagic;
    h.version = bytes.Le32(4);
    h.flags = bytes.Le32(8);
    h.capacity = bytes.Le64(12);
    h.grainSize = bytes.Le64(20);
    h.descriptorOffset = bytes.Le64(28);
    h.descriptorSize = bytes.Le64(36);
    h.entriesPerGrainTable = bytes.Le32(44);
    h.redundantDirectoryOffset = bytes.Le64(48);
    h.directoryOffset = bytes.Le64(56);
    h.overhead = bytes.Le64(64);
    h.uncleanShutdown = bytes.U8(72);
    h.compression = bytes.Le16(77);
    return h;
}

}  // namespace vanterra
