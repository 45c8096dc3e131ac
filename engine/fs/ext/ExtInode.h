#pragma once
// The ext parser's records: one per directory entry that names an inode of the volume. The
// first name of an inode is keyed by the inode number; each further name of a hard-linked file
// is a copy of that record under a key above every inode number. The scan keeps from each
// inode what the file list and the save need, so the row texts read nothing again and the
// extraction reads only the inode it writes.

#include <cstdint>
#include <string>

#include "engine/base/FileTime.h"

namespace vanterra {

// "No record" for parent, first-child and next-sibling keys.
constexpr std::int64_t kNoInode = -1;
// The root directory's inode, and the key of the "ROOT" item.
constexpr std::int64_t kExtRootInode = 2;

// i_mode's type field.
constexpr std::uint16_t kExtModeTypeMask = 0xF000;
constexpr std::uint16_t kExtModeDirectory = 0x4000;
constexpr std::uint16_t kExtModeRegular = 0x8000;
constexpr std::uint16_t kExtModeSymlink = 0xA000;

struct ExtInode {
    std::u16string name;              // from the directory entry that named it; empty until one does
    bool named = false;
    std::int64_t index = kNoInode;    // the key: the inode number, or above them all for a further name
    std::int64_t parent = kNoInode;   // inode number of the directory whose entry gives the name
    std::uint16_t mode = 0;           // i_mode
    std::uint64_t size = 0;           // i_size_lo with i_size_high above it
    std::uint16_t links = 0;
    std::uint32_t dtime = 0;
    std::int64_t inodeOffset = -1;    // byte offset of the inode on the volume
    std::int64_t firstChild = kNoInode;
    std::int64_t nextSibling = kNoInode;
    FileTime creation = 0;            // i_ctime, as the file list shows it
    FileTime access = 0;
    FileTime modification = 0;

    bool IsFolder() const { return (mode & kExtModeTypeMask) == kExtModeDirectory; }
    // Symbolic links are listed and written as files (their target is the content).
    bool IsFile() const {
        const std::uint16_t type = mode & kExtModeTypeMask;
        return type == kExtModeRegular || type == kExtModeSymlink;
    }
    bool IsLive() const { return links > 0 && dtime == 0; }
};

}  // namespace vanterra
