/*
 * Copies the superblock's fields and derives the volume's geometry from them. Decode judges
 * nothing, so Valid has to pass before the sizes and counts are relied on. VolumeOrigin then turns
 * the place where a primary or backup copy was found into the start of its volume.
 */
#include "engine/fs/ext/ExtSuperblock.h"

namespace vanterra {

bool ExtSuperblock::Decode(ByteView b) {
    if (!b.Has(0, kExtSuperblockSize)) return false;
    inodesCount = b.Le32(0);
    blocksCount = b.Le32(4);
    freeInodesCount = b.Le32(16);
    firstDataBlock = b.Le32(20);
    logBlockSize = b.Le32(24);
    blocksPerGroup = b.Le32(32);
    inodesPerGroup = b.Le32(40);
    magic = b.Le16(56);
    revLevel = b.Le32(76);
    // Revision 0 has a fixed inode size, and its feature words are taken as empty.
    inodeSize = revLevel == 0 ? 128 : b.Le16(88);
    blockGroupNr = b.Le16(90);
    featureCompat = b.Le32(92);
    featureIncompat = revLevel == 0 ? 0 : b.Le32(96);
    featureRoCompat = revLevel == 0 ? 0 : b.Le32(100);
    descSize = b.Le16(254);
    firstMetaBg = b.Le32(260);
    if ((featureIncompat & kExtIncompat64Bit) != 0) blocksCount |= std::uint64_t{b.Le32(336)} << 32;
    return true;
}

std::uint32_t ExtSuperblock::DescriptorSize() const {
    if ((featureIncompat & kExtIncompat64Bit) == 0) return 32;
    return descSize;
}

bool ExtSuperblock::Valid() const {
    if (magic != kExtMagic || logBlockSize > 6) return false;
    const std::uint32_t blockSize = BlockSize();
    if (blocksPerGroup == 0 || inodesPerGroup == 0 || inodesCount == 0 || blocksCount == 0) return false;
    // A group's bitmaps are one block each.
    if (blocksPerGroup > 8 * blockSize || inodesPerGroup > 8 * blockSize) return false;
    // The last term clears the lowest set bit, so it is zero just for powers of two: 256 & 255 is
    // 0, 384 & 383 is 256.
    if (inodeSize < 128 || inodeSize > blockSize || (inodeSize & (inodeSize - 1)) != 0) return false;
    const std::uint32_t d = DescriptorSize();
    if (d < 32 || d > blockSize || (d & (d - 1)) != 0) return false;
    if (firstDataBlock != (blockSize == 1024 ? 1u : 0u)) return false;
    if (blocksCount <= firstDataBlock) return false;
    return blockGroupNr < GroupCount();
}

std::uint64_t ExtSuperblock::GroupCount() const {
    if (blocksPerGroup == 0 || blocksCount <= firstDataBlock) return 0;
    // Rounds up for a partial last group: 20000 blocks from block 1, at 8192 a group, make 3
    // groups.
    return (blocksCount - firstDataBlock + blocksPerGroup - 1) / blocksPerGroup;
}

bool ExtSuperblock::GroupHasSuperblock(std::uint64_t g) const {
    if (g <= 1 || (featureRoCompat & kExtRoCompatSparseSuper) == 0) return true;
    for (const std::uint64_t base : {3u, 5u, 7u}) {
        // Sparse copies lie in groups that are powers of 3, 5 or 7: group 9 matches as 3 * 3,
        // while 15 is stepped over by all three.
        std::uint64_t p = base;
        while (p < g) p *= base;
        if (p == g) return true;
    }
    return false;
}

std::int64_t ExtSuperblock::VolumeOrigin(std::int64_t found) const {
    const std::uint64_t blockSize = BlockSize();
    // With 1 KiB blocks, 8192 blocks a group and first data block 1, the copy of group 1 lies 8193
    // * 1024 = 8389632 bytes in.
    std::uint64_t into = kExtSuperblockOffset;
    // A backup copy starts its group's first block.
    if (blockGroupNr != 0) into = (std::uint64_t{blockGroupNr} * blocksPerGroup + firstDataBlock) * blockSize;
    if (found < 0 || into > static_cast<std::uint64_t>(found)) return -1;
    return found - static_cast<std::int64_t>(into);
}

}  // namespace vanterra
