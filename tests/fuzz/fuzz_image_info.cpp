// Feeds arbitrary files to the image page's readings: the sparse VMDK header and embedded
// descriptor, the VHD footer and the VDI header. The file is read as it is and once more as
// if it were far larger (what follows the input reads as zeros), so header values that point
// beyond the input reach the range and size checks instead of failing on a short read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/disk/ImageInfo.h"

namespace {

class ClaimedSize final : public vanterra::ByteSource {
public:
    ClaimedSize(const std::uint8_t* data, std::size_t size, std::uint64_t claimed)
        : m_data(data), m_size(size), m_claimed(claimed) {}
    std::uint64_t Size() const override { return m_claimed; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        if (offset >= m_claimed) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_claimed - offset));
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, n);
        if (offset < m_size) std::memcpy(out, m_data + offset, std::min<std::size_t>(n, m_size - static_cast<std::size_t>(offset)));
        return n;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint64_t m_claimed;
};

void Check(const vanterra::ByteSource& file) {
    vanterra::ImageInfoTexts info;
    if (vanterra::ReadVmdkInfo(file, info)) {
        // The descriptor was capped, and the size text is the exact count in megabytes.
        if (info.m_strVersion.size() > vanterra::kMaxDescriptorBytes) __builtin_trap();
        if (info.m_strSize.empty()) __builtin_trap();
    }
    (void)vanterra::ReadVhdInfo(file, info);
    (void)vanterra::ReadVdiInfo(file, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vanterra::MemoryByteSource file(std::vector<std::uint8_t>(data, data + size));
    Check(file);
    Check(ClaimedSize(data, size, 1ull << 62));
    return 0;
}
