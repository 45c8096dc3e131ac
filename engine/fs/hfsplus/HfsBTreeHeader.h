#pragma once
// The header record of an HFS+ B-tree: node 0 of the tree file, 14 bytes in (after the node
// descriptor).

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

struct HfsBTreeHeader {
    std::uint16_t treeDepth = 0;
    std::uint32_t rootNode = 0;
    std::uint32_t leafRecords = 0;
    std::uint32_t firstLeafNode = 0;
    std::uint32_t lastLeafNode = 0;
    std::uint16_t nodeSize = 0;
    std::uint32_t totalNodes = 0;

    // `node` holds at least the header node's first 46 bytes; a node of another kind than a
    // header node decodes as zeros.
    static HfsBTreeHeader Decode(ByteView node);
    // A power of two from 512 to 32768 bytes.
    static bool NodeSizeValid(std::uint64_t nodeSize);
    // The node size is one a tree can have and the nodes fit in the tree file's `forkBytes`.
    bool Valid(std::uint64_t forkBytes) const;
};

}  // namespace vanterra
