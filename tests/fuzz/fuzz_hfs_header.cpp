// Decodes arbitrary bytes as an HFS+ volume header (with its fork records) and as a B-tree
// header node.
#include <cstddef>
#include <cstdint>

#include "engine/fs/hfsplus/HfsBTreeHeader.h"
#include "engine/fs/hfsplus/HfsVolumeHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::ByteView bytes(data, size);
    const vanterra::HfsVolumeHeader header = vanterra::HfsVolumeHeader::Decode(bytes);
    if (header.Valid() && (header.blockSize < 512 || header.blockSize > 65536)) __builtin_trap();
    for (const auto* fork : {&header.allocationFile, &header.extentsFile, &header.catalogFile})
        if (fork->extents.size() > 8) __builtin_trap();
    const vanterra::HfsBTreeHeader tree = vanterra::HfsBTreeHeader::Decode(bytes);
    if (tree.Valid(size) && (tree.nodeSize < 512 || std::uint64_t{tree.totalNodes} * tree.nodeSize > size))
        __builtin_trap();
    return 0;
}
