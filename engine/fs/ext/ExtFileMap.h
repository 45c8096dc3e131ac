#pragma once
// What the two ways an inode maps its data (block maps and extent trees) share: the volume's
// bounds, the file's own bound, a reader of one block, and the runs they produce.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/fs/DataRun.h"

namespace vanterra {

struct ExtFileMap {
    std::uint32_t blockSize = 0;
    std::uint64_t volumeBlocks = 0;  // blocks the volume holds: a block number at or past it is not read
    std::uint64_t fileBlocks = 0;    // ceil(i_size / block size): nothing is mapped past it
    // Reads one block into `out` (blockSize bytes); false when it cannot be read.
    std::function<bool(std::uint64_t block, std::uint8_t* out)> readBlock;

    std::vector<DataRun> runs;
    // Set when part of the map could not be read or made no sense: the places it would have
    // described stay undescribed (written as zeros and reported), not holes.
    bool damaged = false;

    // Adds `count` blocks from file block `logical` at volume block `physical` (a hole or an
    // unwritten extent when `sparse`), cut at the file's end; blocks past the volume's end
    // are left undescribed and mark the map damaged. Joins a run that continues the last one.
    void Add(std::uint64_t logical, std::uint64_t physical, std::uint64_t count, bool sparse);
    // Sorts the runs, drops overlaps, and, unless the map is damaged, describes the places no
    // run covers as holes.
    void Finish();
};

}  // namespace vanterra
