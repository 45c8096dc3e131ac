// The run writer against a byte-by-byte model of a file laid out on a volume: holes, the
// initialized size, runs shorter or longer than the file, unreadable sectors, origins off the
// cluster grid, every cluster size NTFS uses, and stopping or pausing between blocks.
#include "engine/fs/RunWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Job.h"

namespace vanterra {
namespace {

// Also the largest block the writer may read or write at once, and the step in which the stop and
// pause tests expect progress.
constexpr std::int64_t kMiB = 1048576;

// Volume bytes that are never 0, so a byte written as zero shows. A read that touches a bad
// sector fails and leaves garbage behind, as the writer must not rely on zeros from it.
struct Volume {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::int64_t, std::int64_t>> bad;  // sector ranges [first, last)
    // Kept across reads to check that the writer works in bounded blocks.
    std::size_t largestRead = 0;

    explicit Volume(std::int64_t size) : bytes(static_cast<std::size_t>(size)) {
        // The values run from 1 to 255. The first term alone would repeat every 255 bytes; adding
        // k / 4093 shifts the pattern along the volume, so data taken from a wrong place is likely
        // to show.
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(1 + (k * 131 + k / 4093) % 255);
    }
    bool Bad(std::int64_t sector) const {
        return std::any_of(bad.begin(), bad.end(),
                           [&](const auto& r) { return sector >= r.first && sector < r.second; });
    }
    // The bounds are tested first, so a true result also means the offset is a valid index into
    // bytes. A negative offset is simply unreadable, which the model uses for clusters that lie
    // nowhere.
    bool Readable(std::int64_t at) const {
        return at >= 0 && at < static_cast<std::int64_t>(bytes.size()) && !Bad(at / 512);
    }
    // The reader holds a pointer to this volume, so the volume must outlive it.
    VolumeByteReader Reader() {
        return [this](std::int64_t offset, void* buffer, std::size_t count) {
            largestRead = std::max(largestRead, count);
            std::memset(buffer, 0xEE, count);
            // Visits the first byte and then each sector start: from 1000 the step is 512 - 488 =
            // 24, which lands on 1024. One bad sector fails the whole read, so the writer has to
            // read in smaller pieces to save the good sectors around it.
            for (std::int64_t at = offset; at < offset + static_cast<std::int64_t>(count); at += 512 - at % 512)
                if (!Readable(at)) return false;
            std::memcpy(buffer, bytes.data() + offset, count);
            return true;
        };
    }
};

class Collect final : public OutputFile {
public:
    bool Write(const void* data, std::size_t count) override {
        // Refused calls are counted too, and the count starts at 0, so refuseAt = 1 accepts the
        // first block and refuses the second. A refused block leaves bytes as it was.
        if (writes++ == refuseAt) return false;
        largestWrite = std::max(largestWrite, count);
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    bool SetTimes(const FileTimes&) override { return true; }
    bool Close() override { return true; }
    std::vector<std::uint8_t> bytes;
    std::size_t largestWrite = 0;
    std::size_t writes = 0;
    std::size_t refuseAt = SIZE_MAX;
};

// One file as it lies on a volume, with the loss it must lead to. Both the writer and the model
// work from it.
struct Layout {
    const char* what;
    std::int64_t clusterSize;
    // The volume offset of cluster 0, which can be negative when the numbering starts higher:
    // 16384 - 2 * 32768 is -49152, and cluster 2 then lies at 16384.
    std::int64_t origin;
    std::vector<DataRun> runs;
    std::int64_t realSize;
    std::int64_t initializedSize;  // -1: the real size
    // Sector ranges counted from the start of the volume, with the end left out; they need not
    // line up with clusters.
    std::vector<std::pair<std::int64_t, std::int64_t>> bad;
    std::uint64_t zeroBytes;       // what the result must count
};

// The file as each of its bytes reads on its own, and how many of them are lost.
std::pair<std::vector<std::uint8_t>, std::uint64_t> Model(const Layout& c, const Volume& v) {
    // All zeros to begin with, so holes, lost bytes and the tail past the initialized size need no
    // writing.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.realSize), 0);
    std::uint64_t lost = 0;
    // Bytes from here to the real size are zeros by definition, so they are never looked up and
    // never counted as lost.
    const std::int64_t initialized = c.initializedSize < 0 ? c.realSize : std::min(c.initializedSize, c.realSize);
    for (std::int64_t b = 0; b < initialized; ++b) {
        const std::int64_t vcn = b / c.clusterSize;
        const auto run = std::find_if(c.runs.begin(), c.runs.end(), [&](const DataRun& r) { return r.Contains(vcn); });
        // A hole is zero by right and not a loss; only a missing run or an unreadable sector
        // counts.
        if (run != c.runs.end() && run->sparse) continue;
        // A cluster number this large would overflow when multiplied by the cluster size, as
        // INT64_MAX / 2 times 4096 does. The limit is about 2^43, which stays in range even with
        // 64 KiB clusters. Such clusters, and those with no run, get offset -1, which Readable
        // refuses.
        const std::int64_t at = run == c.runs.end() || run->startCluster > (INT64_MAX >> 20)
                                    ? -1
                                    : c.origin + (run->startCluster + vcn - run->firstVcn) * c.clusterSize + b % c.clusterSize;
        if (v.Readable(at))
            out[static_cast<std::size_t>(b)] = v.bytes[static_cast<std::size_t>(at)];
        else
            ++lost;
    }
    return {out, lost};
}

struct Written {
    bool ok;
    DumpResult result;
    Collect file;
    std::size_t largestRead;
};

// Runs the writer over one layout, replacing the volume's bad sectors with the layout's. The -1
// for the initialized size is turned into the real size here, as the writer is given a plain
// number.
Written Write(const Layout& c, Volume& v, const BlockWritten& onBlock = {}) {
    v.bad = c.bad;
    Written w{false, {}, {}, 0};
    w.ok = WriteRuns(v.Reader(), c.runs, c.realSize, c.initializedSize < 0 ? c.realSize : c.initializedSize,
                     c.clusterSize, c.origin, w.file, w.result, onBlock);
    w.largestRead = v.largestRead;
    return w;
}

// vcn is the cluster's place in the file, lcn its place on the volume. Runs are given in file
// order, and a jump in vcn leaves a gap that counts as lost.
DataRun Stored(std::int64_t vcn, std::int64_t lcn, std::uint64_t count) { return {vcn, lcn, count, false}; }
// The start cluster of a hole is a filler; the model checks the sparse flag before it would use
// it.
DataRun Hole(std::int64_t vcn, std::uint64_t count) { return {vcn, 0, count, true}; }

// Each layout has a loss worked out by hand. With 2 of 4 clusters mapped and a size of 4 * 4096 -
// 5, the missing part is 2 * 4096 - 5 bytes, as bytes past the real size do not count. Likewise
// sector 1388 lies in the file's last cluster but at byte 301,056 of it, past the 300,000 that
// matter, so nothing is lost.
TEST(RunWriter, WritesEachByteInItsPlace) {
    // Cluster 100 on: the 300,000-byte file; sector 809 lies 5,000 bytes into it.
    const Layout cases[] = {
        {"one run", 4096, 0, {Stored(0, 10, 4)}, 3 * 4096 + 100, -1, {}, 0},
        {"holes read as zeros", 4096, 0, {Stored(0, 10, 2), Hole(2, 3), Stored(5, 20, 2)}, 7 * 4096, -1, {}, 0},
        {"initialized below the real size", 4096, 0, {Stored(0, 10, 4)}, 4 * 4096, 4096 + 10, {}, 0},
        {"runs shorter than the size", 4096, 0, {Stored(0, 10, 2)}, 4 * 4096 - 5, -1, {}, 2 * 4096 - 5},
        {"runs longer than the size", 4096, 0, {Stored(0, 10, 8)}, 5000, -1, {}, 0},
        {"a gap between runs", 4096, 0, {Stored(0, 10, 2), Stored(4, 30, 2)}, 6 * 4096, -1, {}, 2 * 4096},
        {"no runs at all", 4096, 0, {}, 10000, -1, {}, 10000},
        {"lost clusters past the initialized size are only zeros", 4096, 0, {Stored(0, 10, 1)}, 4 * 4096, 4096, {}, 0},
        {"one unreadable sector", 4096, 0, {Stored(0, 100, 74)}, 300000, -1, {{809, 810}}, 512},
        {"nothing readable counts the file's bytes", 4096, 0, {Stored(0, 100, 74)}, 300000, -1, {{0, 8192}}, 300000},
        {"an unreadable sector past the real size", 4096, 0, {Stored(0, 100, 74)}, 300000, -1,
         {{(173 * 4096 + 2048) / 512, 1400}}, 0},
        {"an unreadable sector past the initialized size", 4096, 0, {Stored(0, 10, 4)}, 4 * 4096, 4096, {{100, 101}}, 0},
        {"unreadable sectors on both sides of a hole", 4096, 0, {Stored(0, 10, 2), Hole(2, 1), Stored(3, 40, 1)}, 4 * 4096,
         -1, {{81, 82}, {320, 321}}, 1024},
        {"clusters beyond the volume's end", 4096, 0, {Stored(0, 2000, 2)}, 8192, -1, {}, 8192},
        {"clusters beyond any volume", 4096, 0, {Stored(0, INT64_MAX / 2, 2)}, 8192, -1, {}, 8192},
        // The data area of a FAT volume at 0x4200 starts with cluster 2.
        {"origin off the cluster grid", 2048, 0x4200 - 2 * 2048, {Stored(0, 2, 3), Stored(3, 9, 2)}, 5 * 2048 - 7, -1,
         {}, 0},
        {"origin below zero", 32768, 16384 - 2 * 32768, {Stored(0, 2, 2)}, 40000, -1, {}, 0},
        // Sector bounds are the volume's, not the clusters': bytes 924..1435 of the file.
        {"unreadable sector off the cluster grid", 4096, 100, {Stored(0, 1, 4)}, 16384, -1, {{10, 11}}, 512},
    };
    for (const auto& c : cases) {
        // 4 MiB is 1024 clusters of 4096 bytes, so a run that starts at cluster 2000 lies wholly
        // past the end.
        Volume v(4 * kMiB);
        const Written w = Write(c, v);
        const auto [bytes, lost] = Model(c, v);
        // Lost data is not a failure: the call succeeds, the file gets its full length, and the
        // loss shows only in zeroBytes.
        EXPECT_TRUE(w.ok) << c.what;
        EXPECT_TRUE(w.file.bytes == bytes) << c.what;
        EXPECT_EQ(w.result.bytesWritten, static_cast<std::uint64_t>(c.realSize)) << c.what;
        EXPECT_EQ(w.result.zeroBytes, c.zeroBytes) << c.what;
        // Holds the model itself to the hand-worked number, so a mistake shared by model and
        // writer does not go unseen.
        EXPECT_EQ(lost, c.zeroBytes) << c.what;
    }
}

TEST(RunWriter, EveryClusterSizeInBoundedBlocks) {
    for (std::int64_t cs = 512; cs <= 65536; cs *= 2) {
        // 2.5 MiB and a bit: a run, a hole, a run elsewhere; unreadable sectors in both runs,
        // one of them where a block of the writer ends.
        const std::int64_t size = 5 * kMiB / 2 + 123;
        // Rounded up so the last, partly used cluster has a run: 2,621,563 bytes need 5121
        // clusters of 512 but 41 of 65536.
        const std::int64_t clusters = (size + cs - 1) / cs;
        const auto first = static_cast<std::uint64_t>(clusters / 2);
        const auto hole = static_cast<std::uint64_t>(clusters / 6 + 1);
        // A multiple of every cluster size tried, since 256 KiB is a multiple of 65536. The
        // division into a start cluster below is therefore exact.
        const std::int64_t firstStart = kMiB / 4 + cs;  // on the volume
        // The first run is about 1.25 MiB long, so the first 1 MiB block ends inside it. The bad
        // range takes the last sector of that block and the first of the next, which makes two
        // lost sectors; the one in the second run is the third.
        const std::int64_t blockEnd = (firstStart + kMiB) / 512;  // the sector after the first block
        const std::int64_t secondStart = 5 * kMiB;
        const Layout c{"sizes",
                       cs,
                       0,
                       {Stored(0, firstStart / cs, first), Hole(static_cast<std::int64_t>(first), hole),
                        Stored(static_cast<std::int64_t>(first + hole), secondStart / cs,
                               static_cast<std::uint64_t>(clusters) - first - hole)},
                       size,
                       size - 1000,
                       {{blockEnd - 1, blockEnd + 1}, {secondStart / 512 + 7, secondStart / 512 + 8}},
                       3 * 512};
        Volume v(8 * kMiB);
        const Written w = Write(c, v);
        const auto [bytes, lost] = Model(c, v);
        EXPECT_TRUE(w.ok) << cs;
        EXPECT_TRUE(w.file.bytes == bytes) << cs;
        EXPECT_EQ(w.result.zeroBytes, lost) << cs;
        EXPECT_EQ(w.result.zeroBytes, c.zeroBytes) << cs;
        // Neither reads nor writes may grow with the cluster size or the run length; 1 MiB is the
        // limit for both.
        EXPECT_LE(w.largestRead, static_cast<std::size_t>(kMiB)) << cs;
        EXPECT_LE(w.file.largestWrite, static_cast<std::size_t>(kMiB)) << cs;
    }
}

// The file is one byte short of 3 MiB, so the blocks are 1 MiB, 1 MiB and 1 MiB - 1. The callback
// hears of a block once it is written, and its false result keeps the next one from starting.
// After the last block there is nothing left to stop, so the call still succeeds.
TEST(RunWriter, StopsBetweenBlocksAndReportsEachOne) {
    const Layout c{"stop", 4096, 0, {Stored(0, 10, 3 * kMiB / 4096)}, 3 * kMiB - 1, -1, {}, 0};
    const struct {
        std::uint64_t stopAfter;  // bytes reported when the job is asked to stop
        bool ok;
        std::uint64_t written;
    } cases[] = {
        {1 * kMiB, false, 1 * kMiB},
        {2 * kMiB, false, 2 * kMiB},
        // Asked after the last block: the file is whole.
        {3 * kMiB - 1, true, 3 * kMiB - 1},
    };
    for (const auto& s : cases) {
        Volume v(4 * kMiB);
        Job job;
        std::uint64_t reported = 0;
        const Written w = Write(c, v, [&](std::uint64_t bytes) {
            reported += bytes;
            // An exact match is enough, because the running sum lands on each stopAfter value at a
            // block's end.
            if (reported == s.stopAfter) job.RequestStop();
            return job.Continue();
        });
        EXPECT_EQ(w.ok, s.ok) << s.stopAfter;
        EXPECT_EQ(reported, s.written) << s.stopAfter;
        EXPECT_EQ(w.result.bytesWritten, s.written) << s.stopAfter;
        // What was written before the stop stays in the output, and the counts agree with it.
        EXPECT_EQ(w.file.bytes.size(), s.written) << s.stopAfter;
    }
}

// Continue blocks the writer's thread while the job is paused, so the writer runs on a thread of
// its own and the test watches it through the two atomics.
TEST(RunWriter, APausedJobHoldsTheFileBetweenBlocks) {
    const Layout c{"pause", 4096, 0, {Stored(0, 10, 3 * kMiB / 4096)}, 3 * kMiB, -1, {}, 0};
    Volume v(4 * kMiB);
    Job job;
    std::atomic<std::uint64_t> reported{0};
    std::atomic<bool> done{false};
    // Set by the worker and read here only after the join, so it needs no lock.
    Written w{false, {}, {}, 0};
    std::thread worker([&] {
        w = Write(c, v, [&](std::uint64_t bytes) {
            // The sum equals 1 MiB only after the first block, so the job is paused once and
            // Resume is not undone by a later block.
            if ((reported += bytes) == kMiB) job.Pause();
            return job.Continue();
        });
        done = true;
    });
    // Waits up to 5 seconds for the first block. The further 100 ms give a writer that ignored the
    // pause time to go on and be noticed.
    for (int k = 0; k < 1000 && reported < kMiB; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(reported.load(), static_cast<std::uint64_t>(kMiB));
    // Must come before the join, which would otherwise wait for a thread that is still held.
    job.Resume();
    worker.join();
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.file.bytes.size(), static_cast<std::size_t>(3 * kMiB));
}

// When the output refuses the second block, bytesWritten stays at the 1 MiB that was accepted. A
// cluster size of 0 fails before any byte goes out, unless there is nothing to write.
TEST(RunWriter, RefusedBytesAndNoClusterSizeFail) {
    const Layout c{"refused", 4096, 0, {Stored(0, 10, 3 * kMiB / 4096)}, 3 * kMiB, -1, {}, 0};
    Volume v(4 * kMiB);
    v.bad = {};
    Collect file;
    file.refuseAt = 1;
    DumpResult result;
    EXPECT_FALSE(WriteRuns(v.Reader(), c.runs, c.realSize, c.realSize, 4096, 0, file, result));
    EXPECT_EQ(result.bytesWritten, static_cast<std::uint64_t>(kMiB));
    Collect other;
    EXPECT_FALSE(WriteRuns(v.Reader(), c.runs, c.realSize, c.realSize, 0, 0, other, result));
    EXPECT_TRUE(other.bytes.empty());
    // An empty file needs no cluster size.
    EXPECT_TRUE(WriteRuns(v.Reader(), {}, 0, 0, 0, 0, other, result));
}

}  // namespace
}  // namespace vanterra
