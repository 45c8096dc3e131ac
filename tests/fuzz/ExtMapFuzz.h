#pragma once
// The body the two ext mapping targets share: the first 60 bytes are i_block, the rest a small
// volume of 1 KiB blocks; the runs that come out must be sorted, apart, inside the file and,
// where stored, inside the volume.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/fs/ext/ExtFileMap.h"

namespace vanterra::fuzz {

template <class Walker>
void FuzzExtMap(const std::uint8_t* data, std::size_t size) {
    if (size < 60) return;
    const ByteView blockArray(data, 60);
    const std::uint8_t* volume = data + 60;
    const std::size_t volumeSize = size - 60;
    for (const std::uint64_t fileBlocks : {std::uint64_t{16}, std::uint64_t{100000}}) {
        ExtFileMap map;
        map.blockSize = 1024;
        map.volumeBlocks = volumeSize / 1024 + 8;
        map.fileBlocks = fileBlocks;
        map.readBlock = [&](std::uint64_t block, std::uint8_t* out) {
            std::memset(out, 0, 1024);
            const std::uint64_t at = block * 1024;
            if (at < volumeSize) std::memcpy(out, volume + at, volumeSize - at < 1024 ? volumeSize - at : 1024);
            return true;
        };
        Walker::Walk(blockArray, map);
        std::int64_t end = 0;
        for (const DataRun& run : map.runs) {
            if (run.firstVcn < end || run.clusterCount == 0) __builtin_trap();
            end = run.firstVcn + static_cast<std::int64_t>(run.clusterCount);
            if (static_cast<std::uint64_t>(end) > fileBlocks) __builtin_trap();
            if (!run.sparse && static_cast<std::uint64_t>(run.startCluster) + run.clusterCount > map.volumeBlocks)
                __builtin_trap();
        }
    }
}

}  // namespace vanterra::fuzz
