#pragma once
// One block group descriptor (32 bytes, or s_desc_size with 64bit): where the group's inode
// table lies and how much of it is in use.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

constexpr std::uint16_t kExtGroupInodeUninit = 0x1;

struct ExtGroupDescriptor {
    std::uint64_t inodeTable = 0;   // block number, bg_inode_table_hi above it in large descriptors
    std::uint16_t flags = 0;
    std::uint32_t itableUnused = 0; // inodes at the table's end never used

    // `size` is the descriptor size (32, or 64 and up); false when the view is shorter.
    bool Decode(ByteView bytes, std::uint32_t size);
};

}  // namespace vanterra
