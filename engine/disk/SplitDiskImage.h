#pragma once
// A disk made of extents laid end to end, each read through its own file's image. An extent
// without an image (its file is missing) keeps its place and cannot be read.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk/DiskImage.h"

namespace vanterra {

class SplitDiskImage final : public DiskImage {
public:
    struct Extent {
        std::uint64_t length = 0;                 // bytes of the disk this extent holds
        std::shared_ptr<const DiskImage> image;   // null when its file could not be opened
    };

    explicit SplitDiskImage(std::vector<Extent> extents);

    std::uint64_t Size() const override { return m_size; }
    DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const override;
    bool RefersPastEnd() const override;

private:
    std::vector<Extent> m_extents;
    std::vector<std::uint64_t> m_starts;  // disk offset of each extent, ascending
    std::uint64_t m_size = 0;
};

}  // namespace vanterra
