#pragma once
// The entries of one directory block (or of an inline directory's area), walked with every
// length checked: an entry that does not fit ends the walk of its block, an entry whose
// inode is 0 (a free slot, the checksum tail) is stepped over by its record length.

#include <cstddef>
#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

struct ExtDirectoryEntry {
    std::uint32_t inode = 0;
    ByteView name;
    std::uint8_t fileType = 0;  // 0 where the volume keeps no file types
};

class ExtDirectoryBlock {
public:
    // `fileTypes`: entries carry a one-byte name length and a file type (else a 16-bit name
    // length, as revision 0 writes them).
    ExtDirectoryBlock(ByteView block, bool fileTypes) : m_block(block), m_fileTypes(fileTypes) {}

    // The next entry in use; false at the end of the block or at the first damaged entry.
    bool Next(ExtDirectoryEntry& entry);

private:
    ByteView m_block;
    bool m_fileTypes = true;
    std::size_t m_offset = 0;
};

}  // namespace vanterra
