#pragma once
// The disk of a dynamic VHD, mapped through its block allocation table.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk/DiskImage.h"

namespace vanterra {

class VhdDynamicImage final : public DiskImage {
public:
    // `table` holds the entries that were read, at most one per block of the disk.
    VhdDynamicImage(std::shared_ptr<const ByteSource> source, std::uint64_t diskSize, std::uint32_t blockSize,
                    std::uint64_t bitmapSectors, std::vector<std::uint32_t> table);

    std::uint64_t Size() const override { return m_diskSize; }
    DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const override;
    bool RefersPastEnd() const override;

    static constexpr std::uint32_t kUnstored = 0xFFFFFFFF;

private:
    std::shared_ptr<const ByteSource> m_source;
    std::uint64_t m_diskSize;
    std::uint64_t m_blockSize;
    std::uint64_t m_bitmapBytes;
    std::vector<std::uint32_t> m_blockTable;  // sector of each block's bitmap, or kUnstored
};

}  // namespace vanterra
