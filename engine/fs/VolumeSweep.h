#pragma once
// One pass over a whole volume for the searches and sweeps of the rebuilds (copies of a table,
// lost folder entries): the volume is read in large chunks, one buffer for the whole pass, and
// the caller looks at every step-th position in them. A record that starts near a chunk's end
// is seen whole, as the caller says how far a record reaches; the last chunk ends at the
// volume's end, never past it. Between chunks the job is asked whether to go on (a paused job
// holds the pass there), and told how far the pass has come.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/fs/RunWriter.h"

namespace vanterra {

struct SweepArea {
    std::int64_t start = 0;        // the first position (a volume byte)
    std::int64_t end = 0;          // the volume's size: no byte at or past it is read
    std::int64_t step = 512;       // positions are start, start + step, ... below end (> 0)
    std::int64_t reach = 512;      // bytes a record at a position may span (>= 1)
    std::int64_t chunkBytes = 10 * 1048576;  // positions per chunk times the step, at least one step
};

// Told `position` and the volume's bytes from there: `available` of them, at least
// min(reach, end - position). Returns false when the pass has found what it wanted.
using SweepVisitor = std::function<bool(std::int64_t position, const std::uint8_t* bytes, std::size_t available)>;
// The job's check between chunks (Job::Continue): false ends the pass.
using SweepContinue = std::function<bool()>;
// Bytes of the area passed so far and its total, after each chunk.
using SweepProgress = std::function<void(std::int64_t done, std::int64_t total)>;

enum class SweepEnd {
    Done,     // every position was visited
    Found,    // the visitor ended the pass
    Stopped,  // the job's check said stop; positions visited until then stand
};

// Bytes that cannot be read are zeros (ReadOrZero). An area that is empty, or whose step or
// reach is not positive, visits nothing and is done.
SweepEnd VolumeSweep(const VolumeByteReader& read, const SweepArea& area, const SweepVisitor& visit,
                     const SweepContinue& keepGoing = {}, const SweepProgress& progress = {});

}  // namespace vanterra
