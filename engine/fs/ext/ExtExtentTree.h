#pragma once
// An ext4 extent tree: the root node in i_block, index nodes in blocks of their own, leaf
// extents at their logical blocks (unwritten ones read as zeros). Every node's magic, counts
// and depth are checked; the walk is iterative, at most five levels deep, and reads each
// block once.

#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/fs/ext/ExtFileMap.h"

namespace vanterra {

constexpr std::uint16_t kExtExtentMagic = 0xF30A;
constexpr std::uint16_t kExtMaxExtentDepth = 5;

// A node's header: 12 bytes, then `entries` entries of 12 bytes.
struct ExtExtentHeader {
    std::uint16_t entries = 0;
    std::uint16_t maximum = 0;
    std::uint16_t depth = 0;

    // False unless the magic is there, the depth is at most five and the entries fit both the
    // stated maximum and the node's bytes.
    bool Decode(ByteView node);
};

class ExtExtentTree {
public:
    // Maps the file whose tree's root is `root` (i_block) into `map.runs`, then finishes it.
    static void Walk(ByteView root, ExtFileMap& map);
};

}  // namespace vanterra
