#pragma once
// What the reader fuzz targets do with a reader that opened: read a few places of its disk and
// the first runs its map tells of, each bounded, and check the promises every read keeps. The
// readers are single-file images: a read inside the disk fails only where the image's tables
// refer past its end, which the image then says.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "engine/disk/readWriteInterface.h"

namespace vanterra::fuzz {

// The buffer is filled and checked with single calls: a loop over its 64 KiB, counted byte by
// byte by the coverage instrumentation, would cost ten times the reads it checks.
// Whether the bytes are all zeros.
inline bool AllZeros(std::span<const std::uint8_t> bytes) {
    return bytes.empty() || (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

inline void ExerciseReader(readWriteInterface& reader) {
    const std::uint64_t size = reader.Image() ? reader.Image()->Size() : 0;
    // Filled before each read (as far as the read goes), so never zeroed here: filling 64 KiB
    // is most of what a run costs.
    constexpr std::size_t kBufferBytes = 1 << 16;
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
    const std::span<std::uint8_t> buffer(bytes.get(), kBufferBytes);
    const std::uint64_t places[] = {0, 511, size / 2 + 3, size > 70000 ? size - 70000 : 0, size - 1, size};
    bool failedInside = false;
    for (const std::uint64_t place : places) {
        if (place > static_cast<std::uint64_t>(INT64_MAX)) continue;
        std::memset(buffer.data(), 0xCC, buffer.size());
        const bool complete = reader.ReadAt(static_cast<std::int64_t>(place), buffer.data(), buffer.size());
        if (!complete && place + buffer.size() <= size) failedInside = true;
        // Nothing past the disk's end is ever read as data.
        if (complete && place + buffer.size() > size) __builtin_trap();
        if (place >= size && !AllZeros(buffer)) __builtin_trap();
    }
    // The runs the map tells of read as it says: holes as zeros and whole, unreadable bytes
    // not whole.
    std::uint64_t at = 0;
    for (int runs = 0; runs < 16 && at < size && at <= static_cast<std::uint64_t>(INT64_MAX); ++runs) {
        const DiskRun run = reader.RunAt(static_cast<std::int64_t>(at), size - at);
        if (run.length == 0 || run.length > size - at) __builtin_trap();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(run.length, buffer.size()));
        std::memset(buffer.data(), 0xCC, n);
        const bool complete = reader.ReadAt(static_cast<std::int64_t>(at), buffer.data(), n);
        if (run.kind == DiskRun::Kind::Unreadable && complete) __builtin_trap();
        if (!complete) failedInside = true;
        if (run.kind == DiskRun::Kind::Hole && (!complete || !AllZeros(buffer.first(n)))) __builtin_trap();
        at += run.length;
    }
    if (failedInside && reader.Image() && !reader.Image()->RefersPastEnd()) __builtin_trap();
    if (reader.Seek(0, 0)) reader.Read(buffer.data(), 4096);
    auto view = reader.View();
    view->m_nVolumeBase = 512;
    view->ReadAt(-1024, buffer.data(), 2048);
}

}  // namespace vanterra::fuzz
