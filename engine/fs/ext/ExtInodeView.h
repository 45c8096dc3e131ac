#pragma once
// One on-disk inode (s_inode_size bytes), decoded: type and permissions, size, times with
// their extra epoch bits and nanoseconds, and where its data is described (i_block, or the
// inline bytes of i_block and the in-inode "system.data" attribute).

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/base/FileTime.h"

namespace vanterra {

constexpr std::uint32_t kExtFlagExtents = 0x80000;
constexpr std::uint32_t kExtFlagInlineData = 0x10000000;
constexpr std::size_t kExtBlockArrayOffset = 40;
constexpr std::size_t kExtBlockArraySize = 60;

class ExtInodeView {
public:
    // Keeps a view of the inode's bytes (at least 128); false when the view is shorter.
    bool Decode(ByteView bytes);

    std::uint16_t Mode() const { return m_bytes.Le16(0); }
    std::uint64_t Size() const { return m_bytes.Le32(4) | (std::uint64_t{m_bytes.Le32(108)} << 32); }
    std::uint16_t Links() const { return m_bytes.Le16(26); }
    std::uint32_t Dtime() const { return m_bytes.Le32(20); }
    std::uint32_t Flags() const { return m_bytes.Le32(32); }
    bool UsesExtents() const { return (Flags() & kExtFlagExtents) != 0; }
    bool InlineData() const { return (Flags() & kExtFlagInlineData) != 0; }
    // The 60 bytes of i_block: block numbers, an extent tree root, inline data or a fast
    // symlink's target.
    ByteView BlockArray() const { return m_bytes.Sub(kExtBlockArrayOffset, kExtBlockArraySize); }
    // A symbolic link whose target is kept in i_block itself.
    bool FastSymlink() const;

    // Times as UTC file times: signed 32-bit seconds, plus the extra fields' epoch bits and
    // nanoseconds where the inode is large enough to hold them. False when a time cannot be
    // represented (the value is then 0).
    FileTime ChangeTime() const { return Time(12, 0x84); }
    FileTime AccessTime() const { return Time(8, 0x8C); }
    FileTime ModificationTime() const { return Time(16, 0x88); }

    // The value of the in-inode extended attribute "system.data" (the part of inline data that
    // does not fit in i_block); empty when there is none or it does not fit the inode.
    ByteView InlineDataTail() const;

private:
    FileTime Time(std::size_t secondsAt, std::size_t extraAt) const;
    bool HasExtra(std::size_t extraAt) const;
    ByteView m_bytes;
};

}  // namespace vanterra
