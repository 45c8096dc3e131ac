/*
 * Turns an inode's block pointers into entries of the file map, depth first with a stack of its
 * own instead of recursion. Direct pointers are added at once; indirect blocks wait with their
 * level and first file block, and reading one gives data blocks or further waiting blocks. A bad
 * indirect block marks the map damaged and the walk goes on with the rest.
 */
#include "engine/fs/ext/ExtBlockMap.h"

#include <unordered_set>
#include <vector>

namespace vanterra {
namespace {

constexpr std::size_t kDirectBlocks = 12;

struct Pending {
    std::uint64_t block;    // the indirect block
    int level;              // 1: its pointers are data blocks
    std::uint64_t logical;  // the file block its first pointer maps
};

}  // namespace

void ExtBlockMap::Walk(ByteView blockArray, ExtFileMap& map) {
    const std::uint64_t perBlock = map.blockSize / 4;
    if (perBlock == 0) return;
    for (std::size_t i = 0; i < kDirectBlocks; ++i) {
        const std::uint32_t block = blockArray.Le32(4 * i);
        if (block != 0) map.Add(i, block, 1, false);
    }
    // How many file blocks one pointer of an indirect block of each level maps.
    std::uint64_t span[4] = {1, 1, perBlock, perBlock * perBlock};
    std::uint64_t logical = kDirectBlocks;
    std::vector<Pending> stack;
    for (int level = 1; level <= 3; ++level) {
        const std::uint32_t block = blockArray.Le32(4 * (kDirectBlocks + static_cast<std::size_t>(level) - 1));
        if (block != 0) stack.push_back({block, level, logical});
        // Added even when the pointer is zero, so later levels keep their place. With 1024-byte
        // blocks (256 pointers) the levels start at file blocks 12, 268 and 65804.
        logical += span[level] * perBlock;
    }
    // Reversed, so the walk goes through the file in order.
    std::vector<Pending> ordered(stack.rbegin(), stack.rend());
    std::unordered_set<std::uint64_t> read;
    std::vector<std::uint8_t> buffer(map.blockSize);
    while (!ordered.empty()) {
        const Pending p = ordered.back();
        ordered.pop_back();
        if (p.logical >= map.fileBlocks) continue;
        // The insert also ends loops: a block that points back to itself or its parent fails here
        // the second time.
        if (p.block >= map.volumeBlocks || !read.insert(p.block).second || !map.readBlock(p.block, buffer.data())) {
            map.damaged = true;
            continue;
        }
        const ByteView pointers(buffer.data(), buffer.size());
        std::vector<Pending> children;
        for (std::uint64_t k = 0; k < perBlock; ++k) {
            const std::uint64_t at = p.logical + k * span[p.level];
            if (at >= map.fileBlocks) break;
            const std::uint32_t block = pointers.Le32(static_cast<std::size_t>(4 * k));
            if (block == 0) continue;
            if (p.level == 1)
                map.Add(at, block, 1, false);
            else
                children.push_back({block, p.level - 1, at});
        }
        // The lowest file block ends up on top and is popped next.
        ordered.insert(ordered.end(), children.rbegin(), children.rend());
    }
    map.Finish();
}

}  // namespace vanterra
