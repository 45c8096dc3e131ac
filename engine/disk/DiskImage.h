#pragma once
// An opened virtual disk as a map from disk offsets to where their bytes live, plus the one
// read routine every image format shares. Each format only answers "what is at this offset
// and for how long"; the routine turns that into reads, merging neighbouring stored runs of
// the same file into a single call.
//
// An image is immutable after it has been built, apart from its caches, which lock
// themselves; so one image may be read by any number of threads and readers at once.

#include <cstddef>
#include <cstdint>

#include "engine/base/ByteSource.h"

namespace vanterra {

struct DiskRun {
    enum class Kind {
        Stored,      // the bytes are in `source` from `sourceOffset` on
        Hole,        // not stored in the image: reads as zeros
        Unreadable,  // should be there but cannot be read (a missing file, a table past the end)
    };
    Kind kind = Kind::Hole;
    // How many bytes from the asked offset this answer covers; at least 1.
    std::uint64_t length = 0;
    const ByteSource* source = nullptr;
    std::uint64_t sourceOffset = 0;
};

class DiskImage {
public:
    virtual ~DiskImage() = default;

    // The virtual disk's length in bytes; nothing is mapped at or beyond it.
    virtual std::uint64_t Size() const = 0;

    // What lies at `offset` (< Size()), for at most `maxLength` (>= 1) bytes. A hole or an
    // unreadable stretch is answered as far as the format's tables tell cheaply, not block by
    // block, so that RunAt can step over the unmapped part of a huge disk at once. Must be
    // thread-safe.
    virtual DiskRun Map(std::uint64_t offset, std::uint64_t maxLength) const = 0;

    // True when the image's own tables point at data its files do not hold (a file cut short,
    // a table or block past the end, a missing extent file): reads there come back as zeros
    // and report failure. One pass over the tables, read afresh; thread-safe.
    virtual bool RefersPastEnd() const { return false; }

    // Reads `count` bytes of the disk at `offset` (which may be negative or beyond the end).
    // Holes, bytes outside the disk and bytes that cannot be read come back as zeros; true
    // only when every byte was read.
    bool Read(std::int64_t offset, void* buffer, std::size_t count) const;

    // True when the byte at `offset` is stored in the image.
    bool IsStored(std::int64_t offset) const;

    // What lies at `offset`, for at most `maxLength` (>= 1) bytes, with a run of holes or of
    // unreadable bytes followed to its end; bytes at or beyond Size() are unreadable. A stored
    // answer may be shorter than its stretch. The cost follows the number of runs, not their
    // length, so a scan can skip what stores nothing however large the disk claims to be.
    DiskRun RunAt(std::uint64_t offset, std::uint64_t maxLength) const;

private:
    // Map, its length kept within 1 to `maxLength`, and a stored run without a file unreadable.
    DiskRun MapWithin(std::uint64_t offset, std::uint64_t maxLength) const;
};

// The bytes from `inBlock` in block `first` to the end of the longest row of blocks from it
// for which `same(block)` holds (`first` included, blocks up to `blocks` - 1 looked at), at
// most `maxLength`. The formats answer their holes with it.
template <class Same>
std::uint64_t SameBlocksLength(std::uint64_t first, std::uint64_t inBlock, std::uint64_t blockSize,
                               std::uint64_t blocks, std::uint64_t maxLength, Same same) {
    std::uint64_t length = blockSize - inBlock;
    for (std::uint64_t block = first + 1; length < maxLength && block < blocks && same(block); ++block)
        length = maxLength - length <= blockSize ? maxLength : length + blockSize;
    return length < maxLength ? length : maxLength;
}

}  // namespace vanterra
