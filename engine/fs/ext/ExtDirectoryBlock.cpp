/*
 * Steps through a directory block by record length, handing out one used entry per call and
 * keeping the offset between calls.
 */
#include "engine/fs/ext/ExtDirectoryBlock.h"

namespace vanterra {
namespace {

constexpr std::size_t kEntryHeader = 8;
constexpr std::size_t kSmallestEntry = 12;

}  // namespace

bool ExtDirectoryBlock::Next(ExtDirectoryEntry& entry) {
    while (m_block.Has(m_offset, kSmallestEntry)) {
        std::size_t recordLength = m_block.Le16(m_offset + 4);
        // 64 KiB blocks store a whole-block record length as 0 or 65535.
        if (m_block.size() == 65536 && m_offset == 0 && (recordLength == 0 || recordLength == 65535))
            recordLength = 65536;
        const std::size_t nameLength = m_fileTypes ? m_block.U8(m_offset + 6) : m_block.Le16(m_offset + 6);
        // A 12-byte record holds at most 4 name bytes: 8 + 5 is already too long. The offset stays
        // put on failure, so later calls return false too.
        if (recordLength < kSmallestEntry || recordLength % 4 != 0 || kEntryHeader + nameLength > recordLength ||
            !m_block.Has(m_offset, recordLength))
            return false;
        const std::size_t at = m_offset;
        // Moved before the free-slot test, so that skipping an entry still advances the loop.
        m_offset += recordLength;
        const std::uint32_t inode = m_block.Le32(at);
        if (inode == 0 || nameLength == 0) continue;
        entry.inode = inode;
        entry.name = m_block.Sub(at + kEntryHeader, nameLength);
        entry.fileType = m_fileTypes ? m_block.U8(at + 7) : 0;
        return true;
    }
    return false;
}

}  // namespace vanterra
