/*
 * Decodes the header record in a tree's node 0; a node of another kind leaves nodeSize at 0, which
 * Valid then rejects.
 */
#include "engine/fs/hfsplus/HfsBTreeHeader.h"

#include <bit>

namespace vanterra {

HfsBTreeHeader HfsBTreeHeader::Decode(ByteView node) {
    HfsBTreeHeader h;
    constexpr std::uint8_t kHeaderNode = 1;
    if (!node.Has(0, 46) || node.U8(8) != kHeaderNode) return h;
    h.treeDepth = node.Be16(14);
    h.rootNode = node.Be32(16);
    h.leafRecords = node.Be32(20);
    h.firstLeafNode = node.Be32(24);
    h.lastLeafNode = node.Be32(28);
    h.nodeSize = node.Be16(32);
    h.totalNodes = node.Be32(36);
    return h;
}

bool HfsBTreeHeader::NodeSizeValid(std::uint64_t nodeSize) {
    return nodeSize >= 512 && nodeSize <= 32768 && std::has_single_bit(nodeSize);
}

bool HfsBTreeHeader::Valid(std::uint64_t forkBytes) const {
    // The size check runs first, so the division never meets a zero; 4096-byte nodes in a 1 MiB
    // fork allow at most 256.
    return NodeSizeValid(nodeSize) && totalNodes >= 1 && totalNodes <= forkBytes / nodeSize;
}

}  // namespace vanterra
