#pragma once
// The 512-byte VHD footer ("conectix"), big-endian, decoded field by field. A dynamic VHD keeps
// a copy at offset 0 and the footer in its last 512 bytes; a fixed VHD only the latter.

#include <cstdint>

#include "engine/base/ByteSource.h"
#include "engine/base/ByteView.h"

namespace vanterra {

struct VhdFooter {
    bool hasCookie = false;
    std::uint32_t features = 0;
    std::uint32_t formatVersion = 0;
    std::uint64_t dataOffset = 0;     // bytes: where the dynamic header is
    std::uint32_t timeStamp = 0;
    std::uint32_t creatorApplication = 0;
    std::uint32_t creatorVersion = 0;
    std::uint32_t creatorHostOs = 0;
    std::uint64_t originalSize = 0;   // bytes, at creation
    std::uint64_t currentSize = 0;    // bytes: the disk's size
    std::uint16_t cylinders = 0;
    std::uint8_t heads = 0;
    std::uint8_t sectorsPerTrack = 0;
    std::uint32_t diskType = 0;
    std::uint32_t checksum = 0;
    std::uint8_t savedState = 0;
    // The stored checksum matches the bytes: the footer is whole.
    bool checksumHolds = false;

    static constexpr std::uint32_t kFixed = 2;
    static constexpr std::uint32_t kDynamic = 3;
    static constexpr std::uint32_t kDifferencing = 4;

    // True when this footer, read from the last 512 bytes of a file of `fileSize` bytes, ends
    // a fixed VHD whose data is the file's start.
    bool EndsFixedDisk(std::uint64_t fileSize) const;
};

VhdFooter DecodeVhdFooter(ByteView bytes);

// The footer that describes the disk: the one in the file's last 512 bytes when it is whole
// (cookie and checksum), since every writer updates it last; else the copy at the start, which
// a dynamic disk keeps and a cut-short or damaged end leaves as the only witness; else the
// end's footer if it carries at least the cookie. `hasCookie` is false when neither does.
VhdFooter ReadVhdFooter(const ByteSource& file);

}  // namespace vanterra
