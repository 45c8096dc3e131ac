#pragma once
// The disk of a VDI image, mapped through its block map at byte granularity.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk/DiskImage.h"

namespace vanterra {

class VdiImage final : public DiskImage {
public:
    // `blockMap` holds the entries that were read, at most one per block of the disk.
    VdiImage(std::shared_ptr<const ByteSource> source, std::uint64_t diskSize, std::uint32_t blockSize,
             std::uint64_t dataOffset, std::uint32_t allocatedBlocks, std::vector<std::uint32_t> blockMap);

    std::uint64_t Size() const override { return m_diskSize; }
    DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const override;
    bool RefersPastEnd() const override;

private:
    std::shared_ptr<const ByteSource> m_source;
    std::uint64_t m_diskSize;
    std::uint64_t m_blockSize;
    std::uint64_t m_dataOffset;
    std::uint32_t m_allocatedBlocks;
    std::vector<std::uint32_t> m_blockMap;
};

}  // namespace vanterra
