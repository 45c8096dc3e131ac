#pragma once
// The ext parser's records: one per directory entry that names an inode of the volume, in a
// table sorted by key. The first name of an inode is keyed by the inode number; each further
// name of a hard-linked file is a copy of that record under a key above every inode number.
// The scan keeps from each inode what the file list and the save need, so the row texts read
// nothing again and the extraction reads only the inode it writes. Links are positions in the
// table and the name is a reference into the parser's name arena, so a record is a few words.

#include <cstdint>

#include "engine/base/FileTime.h"
#include "engine/fs/NameArena.h"

namespace vanterra {

// "No record" for keys.
constexpr std::int64_t kNoInode = -1;
// The root directory's inode, and the key of the "ROOT" item.
constexpr std::int64_t kExtRootInode = 2;
// "No record" for the links, which are table positions.
constexpr std::uint32_t kNoExtSlot = UINT32_MAX;

// i_mode's type field.
constexpr std::uint16_t kExtModeTypeMask = 0xF000;
constexpr std::uint16_t kExtModeDirectory = 0x4000;
constexpr std::uint16_t kExtModeRegular = 0x8000;
constexpr std::uint16_t kExtModeSymlink = 0xA000;

struct ExtInode {
    std::uint32_t parent = 0;                 // inode number of the directory whose entry gives the name; 0 none
    std::uint32_t firstChild = kNoExtSlot;
    std::uint32_t nextSibling = kNoExtSlot;
    NameArena::Ref name;                      // from the directory entry that named it
    std::uint16_t mode = 0;                   // i_mode
    bool named = false;
    bool live = false;                        // linked and not deleted
    std::uint64_t size = 0;                   // i_size_lo with i_size_high above it
    FileTime creation = 0;                    // i_ctime, as the file list shows it
    FileTime access = 0;
    FileTime modification = 0;

    bool IsFolder() const { return (mode & kExtModeTypeMask) == kExtModeDirectory; }
    // Symbolic links are listed and written as files (their target is the content).
    bool IsFile() const {
        const std::uint16_t type = mode & kExtModeTypeMask;
        return type == kExtModeRegular || type == kExtModeSymlink;
    }
};
// A volume of millions of inodes pays this for each: it must not grow.
static_assert(sizeof(ExtInode) <= 56);

}  // namespace vanterra
