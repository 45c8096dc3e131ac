/*
 * Translates offsets on a dynamic VHD disk into stored, hole or unreadable runs by looking up the
 * block's table entry. Map and RefersPastEnd share one layout rule: an entry is the sector where
 * the block's bitmap starts, and the data follows that bitmap. The bitmap is stepped over and its
 * bits are not consulted.
 */
#include "engine/disk/VhdDynamicImage.h"

#include <algorithm>

namespace vanterra {

VhdDynamicImage::VhdDynamicImage(std::shared_ptr<const ByteSource> source, std::uint64_t diskSize,
                                 std::uint32_t blockSize, std::uint64_t bitmapSectors,
                                 std::vector<std::uint32_t> table)
    : m_source(std::move(source)),
      m_diskSize(diskSize),
      m_blockSize(blockSize),
      m_bitmapBytes(bitmapSectors * 512),
      m_blockTable(std::move(table)) {}

DiskRun VhdDynamicImage::Map(std::uint64_t offset, std::uint64_t maxLength) const {
    DiskRun run;
    const std::uint64_t block = offset / m_blockSize;
    const std::uint64_t inBlock = offset % m_blockSize;
    if (block >= m_blockTable.size()) {
        // The table ends before the disk does: nothing after it can be read.
        run.kind = DiskRun::Kind::Unreadable;
        // Relies on `offset` being below the disk size; otherwise this unsigned subtraction would
        // wrap to a huge length.
        run.length = std::min(maxLength, m_diskSize - offset);
        return run;
    }
    const std::uint32_t entry = m_blockTable[block];
    if (entry == kUnstored) {
        run.kind = DiskRun::Kind::Hole;
        run.length = SameBlocksLength(block, inBlock, m_blockSize, m_blockTable.size(), maxLength,
                                      [&](std::uint64_t next) { return m_blockTable[next] == kUnstored; });
        return run;
    }
    run.length = std::min(maxLength, m_blockSize - inBlock);
    run.kind = DiskRun::Kind::Stored;
    run.source = m_source.get();
    // Entry 4 with a 512-byte bitmap puts byte 100 of the block at 2048 + 512 + 100 = 2660. The
    // entry is widened before multiplying, because from sector 8388608 (4 GiB) on a 32-bit product
    // would wrap.
    run.sourceOffset = std::uint64_t{entry} * 512 + m_bitmapBytes + inBlock;
    return run;
}

bool VhdDynamicImage::RefersPastEnd() const {
    if (m_blockTable.size() * m_blockSize < m_diskSize) return true;
    const std::uint64_t fileSize = m_source->Size();
    for (std::uint64_t block = 0; block < m_blockTable.size(); ++block) {
        const std::uint64_t diskOffset = block * m_blockSize;
        if (m_blockTable[block] == kUnstored || diskOffset >= m_diskSize) continue;
        const std::uint64_t needed = std::min(m_blockSize, m_diskSize - diskOffset);
        if (std::uint64_t{m_blockTable[block]} * 512 + m_bitmapBytes + needed > fileSize) return true;
    }
    return false;
}

}  // namespace vanterra
