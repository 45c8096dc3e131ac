#pragma once
// The 512-byte header of a hosted sparse VMDK extent ("KDMV"), decoded field by field, and the
// checks it must pass before anything is allocated from its values.

#include <cstdint>
#include <string>

#include "engine/base/ByteView.h"

namespace vanterra {

struct VmdkSparseHeader {
    bool hasMagic = false;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::uint64_t capacity = 0;            // sectors
    std::uint64_t grainSize = 0;           // sectors
    std::uint64_t descriptorOffset = 0;    // sectors
    std::uint64_t descriptorSize = 0;      // sectors
    std::uint32_t entriesPerGrainTable = 0;
    std::uint64_t redundantDirectoryOffset = 0;  // sectors
    std::uint64_t directoryOffset = 0;           // sectors
    std::uint64_t overhead = 0;                  // sectors
    std::uint8_t uncleanShutdown = 0;
    std::uint16_t compression = 0;

    static constexpr std::uint32_t kMagic = 0x564D444B;  // "KDMV"
    static constexpr std::uint32_t kRedundantDirectoryFlag = 1u << 1;
    static constexpr std::uint32_t kCompressedGrainsFlag = 1u << 16;
    // The directory offset of a stream-optimized extent, whose directory follows the grains.
    static constexpr std::uint64_t kDirectoryAtEnd = 0xFFFFFFFFFFFFFFFFull;

    // Grain data is deflated: such extents are not read.
    bool IsCompressed() const;
    // The grain directory to read: the redundant one only when the header says it is kept.
    std::uint64_t ChosenDirectoryOffset() const;
    std::uint64_t SectorsPerGrainTable() const { return grainSize * entriesPerGrainTable; }
    // Entries of the grain directory: the capacity in grain tables, rounded up.
    std::uint64_t DirectoryEntries() const;

    // True when the values can be used on a file of `fileSize` bytes: grain size and table
    // length within sane limits, the disk no larger than 64-bit byte offsets allow, and the
    // chosen grain directory inside the file. Call only on an uncompressed header.
    bool IsUsable(std::uint64_t fileSize) const;
};

// Decodes the first 512 bytes of a file; `hasMagic` tells whether it is a sparse extent.
VmdkSparseHeader DecodeVmdkSparseHeader(ByteView bytes);

}  // namespace vanterra
