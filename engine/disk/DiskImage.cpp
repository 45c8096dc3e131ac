/*
 * Turns a format's Map answers into reads and scans of the virtual disk. Read and RunAt take their
 * runs through MapWithin, which repairs a bad length or a missing source, so both loops advance by
 * at least one byte a turn. Read then fetches stored runs and zero-fills the rest, while RunAt
 * only measures how far a hole or unreadable stretch goes. Nothing is kept between calls: the
 * position lives in local variables.
 */
#include "engine/disk/DiskImage.h"

#include <algorithm>
#include <cstring>

namespace vanterra {

DiskRun DiskImage::MapWithin(std::uint64_t offset, std::uint64_t maxLength) const {
    // `maxLength` must be at least 1, since std::clamp is undefined when its lower bound exceeds
    // its upper one.
    DiskRun run = Map(offset, maxLength);
    // A format that answers a zero or oversized length must not stall or overrun the buffer.
    run.length = std::clamp<std::uint64_t>(run.length, 1, maxLength);
    // Read dereferences the source of a stored run without testing it and relies on this.
    if (run.kind == DiskRun::Kind::Stored && run.source == nullptr) run.kind = DiskRun::Kind::Unreadable;
    return run;
}

bool DiskImage::Read(std::int64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<std::uint8_t*>(buffer);
    bool complete = true;
    std::size_t done = 0;

    // Adding 1 before negating keeps the most negative offset from overflowing. Offset -3 with
    // count 10 gives three zeros, then seven bytes from disk offset 0, and a false result.
    if (offset < 0) {
        // Bytes before the disk's start do not exist.
        const std::uint64_t before = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        const std::size_t lead = before < count ? static_cast<std::size_t>(before) : count;
        std::memset(out, 0, lead);
        if (lead > 0) complete = false;
        done = lead;
        offset = 0;
    }

    const std::uint64_t size = Size();
    std::uint64_t position = static_cast<std::uint64_t>(offset);
    // The run that ends a merge is kept for the next turn instead of being mapped again. It was
    // mapped for `want - length` bytes, exactly what the next turn still wants.
    DiskRun pending;
    bool havePending = false;

    while (done < count) {
        if (position >= size) {
            std::memset(out + done, 0, count - done);
            return false;
        }
        const std::uint64_t want = std::min<std::uint64_t>(count - done, size - position);
        const DiskRun run = havePending ? pending : MapWithin(position, want);
        havePending = false;

        if (run.kind == DiskRun::Kind::Stored) {
            // Neighbouring runs stored back to back in the same file become one read.
            std::uint64_t length = run.length;
            while (length < want) {
                const DiskRun next = MapWithin(position + length, want - length);
                // A 4096-byte run at source offset 8192 merges only with one at 12288 in the same
                // source.
                if (next.kind != DiskRun::Kind::Stored || next.source != run.source ||
                    next.sourceOffset != run.sourceOffset + length) {
                    pending = next;
                    havePending = true;
                    break;
                }
                length += next.length;
            }
            const auto n = static_cast<std::size_t>(length);
            const std::size_t got = run.source->ReadAt(run.sourceOffset, out + done, n);
            // A short read zeroes its tail and the loop goes on, so later runs are still
            // delivered.
            if (got < n) {
                std::memset(out + done + got, 0, n - got);
                complete = false;
            }
            done += n;
            position += length;
            continue;
        }

        const auto n = static_cast<std::size_t>(run.length);
        std::memset(out + done, 0, n);
        if (run.kind != DiskRun::Kind::Hole) complete = false;
        done += n;
        position += run.length;
    }
    return complete;
}

bool DiskImage::IsStored(std::int64_t offset) const {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= Size()) return false;
    return Map(static_cast<std::uint64_t>(offset), 1).kind == DiskRun::Kind::Stored;
}

DiskRun DiskImage::RunAt(std::uint64_t offset, std::uint64_t maxLength) const {
    const std::uint64_t size = Size();
    DiskRun run;
    run.kind = DiskRun::Kind::Unreadable;
    run.length = maxLength;
    if (offset >= size || maxLength == 0) return run;

    run = MapWithin(offset, std::min(maxLength, size - offset));
    if (run.kind == DiskRun::Kind::Stored) return run;
    // Runs of one kind may come in several answers: at a table's or an extent's end.
    while (run.length < maxLength) {
        const std::uint64_t next = offset + run.length;
        if (next >= size) {
            // Bytes past the end count as unreadable, so only an unreadable run absorbs them. With
            // size 100, offset 90 and `maxLength` 50, it answers 50 and a hole answers 10.
            if (run.kind == DiskRun::Kind::Unreadable) run.length = maxLength;
            break;
        }
        const DiskRun more = MapWithin(next, std::min(maxLength - run.length, size - next));
        if (more.kind != run.kind) break;
        run.length += more.length;
    }
    return run;
}

}  // namespace vanterra
