// Feeds arbitrary texts to the VMDK descriptor parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/disk/VmdkDescriptorInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vanterra::VmdkDescriptorInfo info = vanterra::ParseVmdkDescriptor(text);
    // Every extent comes from a line of its own.
    if (info.m_extents.size() > size / 2 + 1) __builtin_trap();
    return 0;
}
