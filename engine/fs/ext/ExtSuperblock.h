#pragma once
// The ext2/3/4 superblock (1024 bytes), decoded and checked: only a superblock whose geometry
// can be walked safely is accepted, so every later size and count derives from checked values.

#include <cstdint>

#include "engine/base/ByteView.h"

namespace vanterra {

constexpr std::uint16_t kExtMagic = 0xEF53;
constexpr std::size_t kExtSuperblockSize = 1024;
// Where the primary superblock lies from the volume's start.
constexpr std::int64_t kExtSuperblockOffset = 1024;

// Feature bits the parser reads.
constexpr std::uint32_t kExtIncompatFileType = 0x2;
constexpr std::uint32_t kExtIncompatJournalDev = 0x8;
constexpr std::uint32_t kExtIncompatMetaBg = 0x10;
constexpr std::uint32_t kExtIncompat64Bit = 0x80;
constexpr std::uint32_t kExtRoCompatSparseSuper = 0x1;
constexpr std::uint32_t kExtRoCompatGdtCsum = 0x10;
constexpr std::uint32_t kExtRoCompatMetadataCsum = 0x400;

struct ExtSuperblock {
    std::uint32_t inodesCount = 0;
    std::uint64_t blocksCount = 0;      // with s_blocks_count_hi under 64bit
    std::uint32_t freeInodesCount = 0;
    std::uint32_t firstDataBlock = 0;
    std::uint32_t logBlockSize = 0;
    std::uint32_t blocksPerGroup = 0;
    std::uint32_t inodesPerGroup = 0;
    std::uint16_t magic = 0;
    std::uint32_t revLevel = 0;
    std::uint16_t inodeSize = 0;        // 128 at revision 0
    std::uint16_t blockGroupNr = 0;     // the group a backup copy lies in
    std::uint32_t featureCompat = 0;
    std::uint32_t featureIncompat = 0;
    std::uint32_t featureRoCompat = 0;
    std::uint16_t descSize = 0;         // s_desc_size as stored
    std::uint32_t firstMetaBg = 0;

    // Decodes the fields; true when the view holds a whole superblock.
    bool Decode(ByteView bytes);
    // Magic, block size 1 KiB to 64 KiB, non-zero group counts, an inode size that is a power
    // of two from 128 to the block size, a descriptor size that fits a block, a first data
    // block that matches the block size, and a group number whose group exists.
    bool Valid() const;

    std::uint32_t BlockSize() const { return logBlockSize <= 6 ? 1024u << logBlockSize : 0; }
    // Groups that cover blocks firstDataBlock .. blocksCount-1, the last one possibly partial.
    std::uint64_t GroupCount() const;
    std::uint32_t DescriptorSize() const;
    bool FileTypes() const { return (featureIncompat & kExtIncompatFileType) != 0; }
    bool MetaBg() const { return (featureIncompat & kExtIncompatMetaBg) != 0; }
    bool GroupChecksums() const {
        return (featureRoCompat & (kExtRoCompatGdtCsum | kExtRoCompatMetadataCsum)) != 0;
    }
    // Whether group `g` holds a copy of the superblock (and of the descriptors).
    bool GroupHasSuperblock(std::uint64_t g) const;
    // The byte at which the volume this superblock belongs to begins, the superblock having
    // been found `found` bytes into the listed volume; -1 when that would lie before it.
    std::int64_t VolumeOrigin(std::int64_t found) const;
};

}  // namespace vanterra
