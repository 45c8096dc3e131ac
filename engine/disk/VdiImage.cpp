/*
 * Translates offsets on a VDI disk into runs that are stored bytes of the source file, holes or
 * unreadable stretches. Map divides the offset into a block and a remainder and lets that block's
 * map entry decide the kind. RefersPastEnd walks the same map beforehand-style, without reading
 * data, to tell whether the disk needs more than the map, the allocated blocks or the file
 * provide.
 */
#include "engine/disk/VdiImage.h"

#include <algorithm>

#include "engine/disk/VdiHeader.h"

namespace vanterra {

VdiImage::VdiImage(std::shared_ptr<const ByteSource> source, std::uint64_t diskSize, std::uint32_t blockSize,
                   std::uint64_t dataOffset, std::uint32_t allocatedBlocks, std::vector<std::uint32_t> blockMap)
    : m_source(std::move(source)),
      m_diskSize(diskSize),
      m_blockSize(blockSize),
      m_dataOffset(dataOffset),
      m_allocatedBlocks(allocatedBlocks),
      m_blockMap(std::move(blockMap)) {}

// Expects `offset` below the disk size and a block size other than zero: it divides by the one and
// subtracts the other unchecked.
DiskRun VdiImage::Map(std::uint64_t offset, std::uint64_t maxLength) const {
    DiskRun run;
    const std::uint64_t block = offset / m_blockSize;
    const std::uint64_t inBlock = offset % m_blockSize;
    if (block >= m_blockMap.size()) {
        // The map ends before the disk does: nothing after it can be read.
        run.kind = DiskRun::Kind::Unreadable;
        run.length = std::min(maxLength, m_diskSize - offset);
        return run;
    }
    const std::uint32_t entry = m_blockMap[block];
    if (entry >= VdiHeader::kFirstUnstoredEntry) {
        run.kind = DiskRun::Kind::Hole;
        run.length = SameBlocksLength(block, inBlock, m_blockSize, m_blockMap.size(), maxLength, [&](std::uint64_t next) {
            return m_blockMap[next] >= VdiHeader::kFirstUnstoredEntry;
        });
        return run;
    }
    run.length = std::min(maxLength, m_blockSize - inBlock);
    if (entry >= m_allocatedBlocks) {
        // Points beyond the blocks the image says it holds: damage, not data.
        run.kind = DiskRun::Kind::Unreadable;
        return run;
    }
    run.kind = DiskRun::Kind::Stored;
    run.source = m_source.get();
    // With data at 2097152, blocks of 1048576 bytes and entry 3, byte 10 of the block lies at
    // 2097152 + 3145728 + 10 = 5242890.
    run.sourceOffset = m_dataOffset + std::uint64_t{entry} * m_blockSize + inBlock;
    return run;
}

bool VdiImage::RefersPastEnd() const {
    if (m_blockMap.size() * m_blockSize < m_diskSize) return true;
    const std::uint64_t fileSize = m_source->Size();
    for (std::uint64_t block = 0; block < m_blockMap.size(); ++block) {
        const std::uint64_t diskOffset = block * m_blockSize;
        const std::uint32_t entry = m_blockMap[block];
        if (entry >= VdiHeader::kFirstUnstoredEntry || diskOffset >= m_diskSize) continue;
        if (entry >= m_allocatedBlocks) return true;
        // The last block counts only up to the disk's end: a disk of 2.5 MiB in 1 MiB blocks needs
        // just 512 KiB of block 2.
        const std::uint64_t needed = std::min(m_blockSize, m_diskSize - diskOffset);
        if (m_dataOffset + std::uint64_t{entry} * m_blockSize + needed > fileSize) return true;
    }
    return false;
}

}  // namespace vanterra
