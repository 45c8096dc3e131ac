#pragma once
// The disk of a hosted sparse VMDK extent, mapped through its grain directory and grain tables.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk/DiskImage.h"
#include "engine/disk/GrainTableCache.h"
#include "engine/disk/VmdkSparseHeader.h"

namespace vanterra {

class VmdkSparseImage final : public DiskImage {
public:
    // `header` has passed IsUsable; `directory` holds its grain-directory entries.
    VmdkSparseImage(std::shared_ptr<const ByteSource> source, const VmdkSparseHeader& header,
                    std::vector<std::uint32_t> directory);

    std::uint64_t Size() const override { return m_capacity * 512; }
    DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const override;
    bool RefersPastEnd() const override;

private:
    GrainTable LoadTable(std::uint32_t tableSector) const;

    std::shared_ptr<const ByteSource> m_source;
    std::uint64_t m_capacity;           // sectors
    std::uint64_t m_grainBytes;
    std::uint64_t m_tableBytes;         // disk bytes one grain table covers
    std::uint32_t m_entriesPerTable;
    std::vector<std::uint32_t> m_directory;
    mutable GrainTableCache m_tables;
};

}  // namespace vanterra
