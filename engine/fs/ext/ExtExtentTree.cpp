#include "engine/fs/ext/ExtExtentTree.h"

#include <unordered_set>
#include <vector>

namespace vanterra {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEntrySize = 12;
// Lengths above this mark an unwritten extent of (length - this) blocks.
constexpr std::uint32_t kInitializedMax = 32768;

struct Pending {
    std::uint64_t block;
    std::uint16_t depth;  // the depth its header must state
};

// Adds a node's leaves, or queues its children; false when the node is not a sound one of
// the expected depth.
bool Visit(ByteView node, std::uint16_t expectedDepth, ExtFileMap& map, std::vector<Pending>& children) {
    ExtExtentHeader header;
    if (!header.Decode(node) || header.depth != expectedDepth) return false;
    for (std::size_t i = 0; i < header.entries; ++i) {
        const std::size_t at = kHeaderSize + i * kEntrySize;
        const std::uint64_t logical = node.Le32(at);
        if (header.depth == 0) {
            std::uint32_t length = node.Le16(at + 4);
            const bool unwritten = length > kInitializedMax;
            if (unwritten) length -= kInitializedMax;
            const std::uint64_t start = node.Le32(at + 8) | (std::uint64_t{node.Le16(at + 6)} << 32);
            map.Add(logical, start, length, unwritten);
        } else {
            const std::uint64_t child = node.Le32(at + 4) | (std::uint64_t{node.Le16(at + 8)} << 32);
            if (logical < map.fileBlocks) children.push_back({child, static_cast<std::uint16_t>(header.depth - 1)});
        }
    }
    return true;
}

}  // namespace

bool ExtExtentHeader::Decode(ByteView node) {
    if (node.Le16(0) != kExtExtentMagic) return false;
    entries = node.Le16(2);
    maximum = node.Le16(4);
    depth = node.Le16(6);
    return depth <= kExtMaxExtentDepth && entries <= maximum && node.Has(0, kHeaderSize + entries * kEntrySize);
}

void ExtExtentTree::Walk(ByteView root, ExtFileMap& map) {
    std::vector<Pending> pending;
    ExtExtentHeader header;
    if (!header.Decode(root) || !Visit(root, header.depth, map, pending)) {
        map.damaged = map.fileBlocks > 0;
        map.Finish();
        return;
    }
    // Children come out in reverse, so the file is walked in order.
    std::vector<Pending> stack(pending.rbegin(), pending.rend());
    std::unordered_set<std::uint64_t> read;
    std::vector<std::uint8_t> buffer(map.blockSize);
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        std::vector<Pending> children;
        if (p.block >= map.volumeBlocks || !read.insert(p.block).second || !map.readBlock(p.block, buffer.data()) ||
            !Visit(ByteView(buffer.data(), buffer.size()), p.depth, map, children)) {
            map.damaged = true;
            continue;
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    map.Finish();
}

}  // namespace vanterra
