/*
 * Walks an area chunk by chunk, reading each chunk with up to reach extra bytes and handing the
 * visitor each position in it. The next chunk starts at positionsEnd, not at the end of the read,
 * so the extra bytes are read again.
 */
#include "engine/fs/VolumeSweep.h"

#include <algorithm>
#include <vector>

namespace vanterra {

SweepEnd VolumeSweep(const VolumeByteReader& read, const SweepArea& area, const SweepVisitor& visit,
                     const SweepContinue& keepGoing, const SweepProgress& progress) {
    if (area.step <= 0 || area.reach <= 0 || area.start < 0 || area.start >= area.end) return SweepEnd::Done;
    // Whole steps a chunk, so every chunk starts on a position.
    const std::int64_t chunk = std::max(area.step, area.chunkBytes - area.chunkBytes % area.step);
    const std::int64_t total = area.end - area.start;
    std::vector<std::uint8_t> buffer;
    for (std::int64_t at = area.start; at < area.end;) {
        if (keepGoing && !keepGoing()) return SweepEnd::Stopped;
        // Comparing the remaining distance avoids overflow in at + chunk.
        const std::int64_t positionsEnd = area.end - at > chunk ? at + chunk : area.end;
        // The last position's record may run on past the chunk, but never past the volume.
        const std::int64_t readEnd = area.end - positionsEnd > area.reach ? positionsEnd + area.reach : area.end;
        const auto size = static_cast<std::size_t>(readEnd - at);
        // The buffer only grows, so a shorter last chunk reuses it.
        if (buffer.size() < size) buffer.resize(size);
        ReadOrZero(read, at, buffer.data(), size);
        for (std::int64_t position = at;;) {
            const auto offset = static_cast<std::size_t>(position - at);
            if (!visit(position, buffer.data() + offset, size - offset)) return SweepEnd::Found;
            // With step 512 and positionsEnd 1300, positions 0, 512 and 1024 are visited; at 1024
            // only 276 bytes remain.
            if (area.step >= positionsEnd - position) break;
            position += area.step;
        }
        if (progress) progress(positionsEnd - area.start, total);
        at = positionsEnd;
    }
    return SweepEnd::Done;
}

}  // namespace vanterra
