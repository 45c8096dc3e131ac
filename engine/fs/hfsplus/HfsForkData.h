#pragma once
// An HFS+ fork record (80 bytes, big-endian): logical size, total blocks and the first eight
// extents.

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/hfsplus/HfsCatalogRecord.h"

namespace vanterra {

struct HfsForkData {
    static constexpr std::size_t kSize = 80;

    std::uint64_t logicalSize = 0;
    std::uint32_t totalBlocks = 0;
    std::vector<HfsExtent> extents;  // before the first empty one

    // Bytes short of a fork record decode as zeros.
    static HfsForkData Decode(ByteView bytes);
};

// The extents of an eight-extent list (a fork's or an overflow record's), before the first
// empty one: the list ends there.
std::vector<HfsExtent> DecodeExtentList(ByteView bytes);

}  // namespace vanterra
