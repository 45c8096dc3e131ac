#pragma once
// What the reader fuzz targets do with a reader that opened: read a few places of its disk,
// each bounded, and check the promises every read keeps.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/disk/readWriteInterface.h"

namespace vanterra::fuzz {

inline void ExerciseReader(readWriteInterface& reader) {
    const std::uint64_t size = reader.Image() ? reader.Image()->Size() : 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    const std::uint64_t places[] = {0, 511, size / 2 + 3, size > 70000 ? size - 70000 : 0, size - 1, size};
    for (const std::uint64_t place : places) {
        if (place > static_cast<std::uint64_t>(INT64_MAX)) continue;
        std::fill(buffer.begin(), buffer.end(), 0xCC);
        const bool complete = reader.ReadAt(static_cast<std::int64_t>(place), buffer.data(), buffer.size());
        // Nothing past the disk's end is ever read as data.
        if (complete && place + buffer.size() > size) __builtin_trap();
        if (place >= size)
            for (const std::uint8_t b : buffer)
                if (b != 0) __builtin_trap();
    }
    if (reader.Seek(0, 0)) reader.Read(buffer.data(), 4096);
    auto view = reader.View();
    view->m_nVolumeBase = 512;
    view->ReadAt(-1024, buffer.data(), 2048);
}

}  // namespace vanterra::fuzz
