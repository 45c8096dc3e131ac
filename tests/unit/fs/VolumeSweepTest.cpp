// The whole-volume pass: every position once, records across chunk ends seen whole, nothing read
// past the volume's end, and the job's stop request obeyed between chunks and left standing.
#include "engine/fs/VolumeSweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Job.h"

namespace vanterra {
namespace {

constexpr std::int64_t kMiB = 1048576;

struct Volume {
    std::vector<std::uint8_t> bytes;
    // With both at -1 the stretch is empty: no read from offset 0 or later falls in it.
    std::int64_t unreadableFrom = -1, unreadableTo = -1;  // a stretch whose reads fail
    // Counted apart from the failure itself, because the sweep turns failed reads into zeros and a
    // read past the end could pass unnoticed.
    std::int64_t readsPastEnd = 0;
    int reads = 0;

    explicit Volume(std::int64_t size) : bytes(static_cast<std::size_t>(size)) {
        // Values run from 1 to 251, so a zero seen by a visitor can only come from a failed read.
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(1 + (k * 7 + k / 509) % 251);
    }
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
    VolumeByteReader Reader() {
        return [this](std::int64_t offset, void* buffer, std::size_t count) {
            ++reads;
            const std::int64_t end = offset + static_cast<std::int64_t>(count);
            if (end > Size()) {
                ++readsPastEnd;
                return false;
            }
            // Touching the stretch anywhere fails the whole read, so the good bytes of such a
            // chunk are found only by reading it again in smaller parts.
            if (offset < unreadableTo && end > unreadableFrom) return false;
            std::copy_n(bytes.data() + offset, count, static_cast<std::uint8_t*>(buffer));
            return true;
        };
    }
    // What a visitor should see at an offset: the stored byte, or zero where it cannot be read.
    std::uint8_t At(std::int64_t k) const {
        return k >= unreadableFrom && k < unreadableTo ? 0 : bytes[static_cast<std::size_t>(k)];
    }
};

// An area is given as start, end, step, reach and chunk size, the last of which may be left out.
// Chunks smaller than a step or not a multiple of it must neither skip nor repeat a position.
TEST(VolumeSweep, EveryPositionOnceWithItsRecordWhole) {
    const struct {
        std::string what;
        std::int64_t size;
        SweepArea area;
    } cases[] = {
        {"sectors, chunks of 8 KiB", 100 * 512 + 200, {0, 100 * 512 + 200, 512, 32, 8192}},
        {"records across chunk ends", 70000, {0, 70000, 512, 1536, 4096}},
        {"clusters from a data area off the grid", 300000, {0x4200, 300000, 4096, 608, 16384}},
        {"a chunk smaller than a step", 50000, {100, 50000, 8192, 8192, 1000}},
        {"a chunk that is no multiple of the step", 65536, {0, 65536, 3000, 40, 10000}},
        {"a reach past the whole volume", 9000, {0, 9000, 512, 1 << 20, 2048}},
        {"the default chunk, clamped at the end", 25 * kMiB + 4608, {0, 25 * kMiB + 4608, 512, 512}},
        {"one position", 10, {0, 10, 512, 512, 4096}},
    };
    for (const auto& c : cases) {
        Volume volume(c.size);
        std::vector<std::int64_t> seen;
        bool bytesRight = true;
        const SweepEnd end = VolumeSweep(volume.Reader(), c.area, [&](std::int64_t p, const std::uint8_t* b, std::size_t n) {
            seen.push_back(p);
            // A record is cut only by the end of the volume: in the 70000-byte case the last
            // position is 69632 and just 368 bytes remain. More bytes than the reach may be
            // passed, but none past the end.
            const std::int64_t wanted = std::min(c.area.reach, c.size - p);
            if (static_cast<std::int64_t>(n) < wanted || p + static_cast<std::int64_t>(n) > c.size) bytesRight = false;
            for (std::int64_t k = 0; k < wanted && bytesRight; ++k)
                if (b[k] != volume.At(p + k)) bytesRight = false;
            return true;
        });
        EXPECT_EQ(end, SweepEnd::Done) << c.what;
        std::vector<std::int64_t> expected;
        // Any position before the end counts, even when less than a full step is left after it.
        for (std::int64_t p = c.area.start; p < c.area.end; p += c.area.step) expected.push_back(p);
        EXPECT_EQ(seen, expected) << c.what;
        EXPECT_TRUE(bytesRight) << c.what;
        EXPECT_EQ(volume.readsPastEnd, 0) << c.what;
    }
}

// The bad stretch is 1024 bytes inside the first chunk of 8192. Exactly two sectors may be zero,
// at 4096 and 4608, so a failed read must not blank the rest of its chunk.
TEST(VolumeSweep, UnreadableBytesAreZeros) {
    Volume volume(20000);
    volume.unreadableFrom = 4096;
    volume.unreadableTo = 5120;
    int zeroSectors = 0;
    VolumeSweep(volume.Reader(), {0, 20000, 512, 512, 8192}, [&](std::int64_t p, const std::uint8_t* b, std::size_t) {
        if (std::all_of(b, b + 512, [](std::uint8_t x) { return x == 0; })) {
            ++zeroSectors;
            EXPECT_TRUE(p == 4096 || p == 4608) << p;
        }
        return true;
    });
    EXPECT_EQ(zeroSectors, 2);
}

// A visitor's false ends the pass at once with Found. Each chunk holds 8 positions, so the
// eleventh, at 5120, is the third of the second chunk, and its other five are not visited.
TEST(VolumeSweep, EndsWhenTheVisitorHasFoundEnough) {
    Volume volume(100000);
    std::vector<std::int64_t> seen;
    const SweepEnd end = VolumeSweep(volume.Reader(), {0, 100000, 512, 512, 4096}, [&](std::int64_t p, auto, auto) {
        seen.push_back(p);
        return seen.size() < 11;
    });
    EXPECT_EQ(end, SweepEnd::Found);
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.back(), 10 * 512);
    EXPECT_EQ(volume.reads, 2);  // the second chunk held the eleventh position
}

TEST(VolumeSweep, StopsBetweenChunksAndLeavesTheStopRequest) {
    Volume volume(10 * 4096);
    const SweepArea area{0, 10 * 4096, 512, 512, 4096};
    // Stop before the pass begins: nothing is read or visited, and the request stands.
    Job job;
    job.RequestStop();
    int visits = 0;
    // Always true, so this visitor never ends the pass and only counts.
    const auto count = [&](std::int64_t, const std::uint8_t*, std::size_t) { return ++visits > 0; };
    // The callback is asked before the first chunk as well, which is why an early stop leaves the
    // volume unread.
    EXPECT_EQ(VolumeSweep(volume.Reader(), area, count, [&] { return job.Continue(); }), SweepEnd::Stopped);
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(volume.reads, 0);
    EXPECT_TRUE(job.StopRequested());

    // Stop asked for during the third chunk: that chunk ends, the fourth never starts.
    Job later;
    std::vector<std::pair<std::int64_t, std::int64_t>> told;
    const SweepEnd end = VolumeSweep(
        volume.Reader(), area,
        [&](std::int64_t p, const std::uint8_t*, std::size_t) {
            // Goes on from the count above, which the first pass left at 0.
            ++visits;
            // The second position of the third chunk. The remaining six are still visited, giving
            // 3 * 8 visits in all.
            if (p == 2 * 4096 + 512) later.RequestStop();
            return true;
        },
        [&] { return later.Continue(); }, [&](std::int64_t done, std::int64_t total) { told.emplace_back(done, total); });
    EXPECT_EQ(end, SweepEnd::Stopped);
    EXPECT_EQ(visits, 3 * 8);
    EXPECT_TRUE(later.StopRequested());
    // A chunk is reported once it is finished, the one in which the stop was asked for included.
    const std::vector<std::pair<std::int64_t, std::int64_t>> progress = {
        {4096, 10 * 4096}, {2 * 4096, 10 * 4096}, {3 * 4096, 10 * 4096}};
    EXPECT_EQ(told, progress);
}

// Progress is counted from the area's start, not the volume's: 50000 - 1000 is 49000. The third
// chunk would bring it to 49152, so the last report is cut to the total. The empty callback means
// there is no stop to ask about.
TEST(VolumeSweep, ProgressReachesTheWholeArea) {
    Volume volume(50000);
    std::vector<std::int64_t> done;
    VolumeSweep(volume.Reader(), {1000, 50000, 512, 512, 16384}, [](auto, auto, auto) { return true; }, {},
                [&](std::int64_t d, std::int64_t total) {
                    EXPECT_EQ(total, 49000);
                    done.push_back(d);
                });
    EXPECT_EQ(done, (std::vector<std::int64_t>{16384, 32768, 49000}));
}

// Empty or reversed areas, a negative start, a step that is not positive and a reach of 0 all end
// as Done without a read. A step of 0 would otherwise never move forward.
TEST(VolumeSweep, AnAreaWithNothingToVisit) {
    Volume volume(4096);
    const SweepArea areas[] = {
        {0, 0, 512, 512}, {4096, 4096, 512, 512}, {5000, 4096, 512, 512}, {-512, 4096, 512, 512},
        {0, 4096, 0, 512}, {0, 4096, -512, 512}, {0, 4096, 512, 0},
    };
    for (const SweepArea& area : areas) {
        int visits = 0;
        EXPECT_EQ(VolumeSweep(volume.Reader(), area, [&](auto, auto, auto) { return ++visits > 0; }), SweepEnd::Done);
        EXPECT_EQ(visits, 0);
    }
    EXPECT_EQ(volume.reads, 0);
}

}  // namespace
}  // namespace vanterra
