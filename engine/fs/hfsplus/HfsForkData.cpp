/*
 * Decodes a fork record's sizes and its extent list, which starts at byte 16.
 */
#include "engine/fs/hfsplus/HfsForkData.h"

namespace vanterra {

HfsForkData HfsForkData::Decode(ByteView bytes) {
    HfsForkData fork;
    fork.logicalSize = bytes.Be64(0);
    fork.totalBlocks = bytes.Be32(12);
    fork.extents = DecodeExtentList(bytes.Sub(16, 64));
    return fork;
}

std::vector<HfsExtent> DecodeExtentList(ByteView bytes) {
    std::vector<HfsExtent> used;
    for (std::size_t i = 0; i < 8; ++i) {
        const HfsExtent e{bytes.Be32(8 * i), bytes.Be32(8 * i + 4)};
        // Later entries are dropped even when filled: block counts 5, 3, 0, 7 give two extents.
        if (e.blockCount == 0) break;
        used.push_back(e);
    }
    return used;
}

}  // namespace vanterra
