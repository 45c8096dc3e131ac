#pragma once
// A disk stored sector for sector in one file: a raw image, a VMDK flat extent, a fixed VHD
// without its footer, or bytes in memory.

#include <cstdint>
#include <memory>

#include "engine/disk/DiskImage.h"

namespace vanterra {

class FlatDiskImage final : public DiskImage {
public:
    // The disk is the first `size` bytes of `source`.
    FlatDiskImage(std::shared_ptr<const ByteSource> source, std::uint64_t size)
        : m_source(std::move(source)), m_size(size) {}

    std::uint64_t Size() const override { return m_size; }
    DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const override;

private:
    std::shared_ptr<const ByteSource> m_source;
    std::uint64_t m_size;
};

}  // namespace vanterra
