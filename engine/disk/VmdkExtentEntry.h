#pragma once
// One extent line of a VMDK descriptor: `RW 4194304 SPARSE "disk-s001.vmdk"`.

#include <cstdint>
#include <string>

namespace vanterra {

// The most sectors a descriptor's extents may add up to: 2^53, so that the disk's size in
// bytes still fits a signed 64-bit offset.
inline constexpr std::uint64_t kMaxDescriptorSectors = std::uint64_t{1} << 53;

struct VmdkExtentEntry {
    std::uint64_t m_nSectors = 0;
    std::u16string m_strType;      // as written: "SPARSE", "FLAT", ...
    std::u16string m_strFileName;  // as written, without its quotation marks
};

}  // namespace vanterra
