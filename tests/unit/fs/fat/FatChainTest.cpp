// Cluster chains of the three table widths, the 1 MiB pieces a large table is read in, and the
// deleted-file rule: chains that loop, leave the data area or end at the marks each width uses.
#include "engine/fs/fat/FatChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra {
namespace {

// A volume that holds only its table, at byte `kFatOffset`; it counts and sizes its reads.
struct TableVolume {
    static constexpr std::int64_t kFatOffset = 0x4200;  // on no 1 MiB boundary
    FatWidth width;
    std::vector<std::uint8_t> table;
    std::int64_t badFrom = -1;  // reads at or past this table byte fail
    std::atomic<int> reads{0};
    std::atomic<std::size_t> largestRead{0};

    TableVolume(FatWidth w, std::uint64_t entries) : width(w), table(entries * EntrySize()) {}

    std::size_t EntrySize() const { return width == FatWidth::Fat16 ? 2 : 4; }
    void Set(std::uint64_t cluster, std::uint32_t value) {
        StoreLe(table.data() + cluster * EntrySize(), value, EntrySize());
    }
    // Links `clusters` into a chain that ends with `last` (an end-of-chain mark).
    void Chain(const std::vector<std::uint32_t>& clusters, std::uint32_t last) {
        for (std::size_t k = 0; k < clusters.size(); ++k) Set(clusters[k], k + 1 < clusters.size() ? clusters[k + 1] : last);
    }
    VolumeByteReader Reader() {
        return [this](std::int64_t offset, void* buffer, std::size_t count) {
            ++reads;
            if (count > largestRead) largestRead = count;
            const std::int64_t at = offset - kFatOffset;
            if (at < 0 || at + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(table.size())) return false;
            if (badFrom >= 0 && at + static_cast<std::int64_t>(count) > badFrom) return false;
            std::copy_n(table.data() + at, count, static_cast<std::uint8_t*>(buffer));
            return true;
        };
    }
    FatChain Chains(std::uint32_t clusterCount) {
        return FatChain(width, Reader(), kFatOffset, table.size(), clusterCount);
    }
};

struct Span {
    std::int64_t firstVcn, startCluster;
    std::uint64_t clusterCount;
    friend bool operator==(const Span&, const Span&) = default;
};

std::vector<Span> Plain(const std::vector<DataRun>& runs) {
    std::vector<Span> plain;
    for (const DataRun& r : runs) {
        EXPECT_FALSE(r.sparse);
        plain.push_back({r.firstVcn, r.startCluster, r.clusterCount});
    }
    return plain;
}

std::string Show(const std::vector<Span>& runs) {
    std::string text;
    for (const Span& r : runs)
        text += "(" + std::to_string(r.firstVcn) + " " + std::to_string(r.startCluster) + " " +
                std::to_string(r.clusterCount) + ")";
    return text;
}

constexpr std::uint32_t kClusters = 1000;  // data clusters 2 .. 1001

TEST(FatChain, ChainsOfEveryWidthEndWhereTheTableSays) {
    struct Case {
        std::string what;
        std::vector<std::uint32_t> chain;  // linked in this order
        std::uint32_t last;                // the last cluster's entry
        std::uint64_t first;
        std::uint64_t maxClusters;
        std::vector<Span> fat16, fat32, exfat;
    };
    const std::vector<Case> cases = {
        {"consecutive clusters merge", {10, 11, 12, 13}, 0xFFFFFFFF, 10, 100, {{0, 10, 4}}, {{0, 10, 4}}, {{0, 10, 4}}},
        {"fragments, forwards and back", {20, 21, 40, 41, 42, 5}, 0xFFFFFFFF, 20, 100,
         {{0, 20, 2}, {2, 40, 3}, {5, 5, 1}}, {{0, 20, 2}, {2, 40, 3}, {5, 5, 1}}, {{0, 20, 2}, {2, 40, 3}, {5, 5, 1}}},
        {"the length bound", {10, 11, 12, 13}, 0xFFFFFFFF, 10, 3, {{0, 10, 3}}, {{0, 10, 3}}, {{0, 10, 3}}},
        {"a loop 5 6 5", {5, 6}, 5, 5, 100, {{0, 5, 2}}, {{0, 5, 2}}, {{0, 5, 2}}},
        {"a cluster naming itself", {7}, 7, 7, 100, {{0, 7, 1}}, {{0, 7, 1}}, {{0, 7, 1}}},
        {"a loop into the middle", {30, 31, 32, 33}, 31, 30, 100, {{0, 30, 4}}, {{0, 30, 4}}, {{0, 30, 4}}},
        {"a run grown into an earlier one", {50, 51, 48, 49}, 50, 50, 100,
         {{0, 50, 2}, {2, 48, 2}}, {{0, 50, 2}, {2, 48, 2}}, {{0, 50, 2}, {2, 48, 2}}},
        {"a free entry ends it", {60, 61}, 0, 60, 100, {{0, 60, 2}}, {{0, 60, 2}}, {{0, 60, 2}}},
        {"reserved 1 ends it", {60, 61}, 1, 60, 100, {{0, 60, 2}}, {{0, 60, 2}}, {{0, 60, 2}}},
        {"a number past the data area", {70}, kClusters + 2, 70, 100, {{0, 70, 1}}, {{0, 70, 1}}, {{0, 70, 1}}},
        {"the last data cluster", {kClusters, kClusters + 1}, 0xFFFFFFFF, kClusters, 100,
         {{0, kClusters, 2}}, {{0, kClusters, 2}}, {{0, kClusters, 2}}},
        // 0xFFF7, 0x0FFFFFF7 and 0xFFFFFFF7 are each width's bad-cluster mark: the chain ends.
        {"the 16-bit bad mark", {80}, 0xFFF7, 80, 100, {{0, 80, 1}}, {{0, 80, 1}}, {{0, 80, 1}}},
        {"the 28-bit bad mark", {80}, 0x0FFFFFF7, 80, 100, {{0, 80, 1}}, {{0, 80, 1}}, {{0, 80, 1}}},
        // FAT32 ignores the top four bits: 0xF0000051 is cluster 81; exFAT reads it whole (and
        // 16 bits of it are 81 too).
        {"the top four bits", {80}, 0xF0000051, 80, 100, {{0, 80, 2}}, {{0, 80, 2}}, {{0, 80, 1}}},
        {"first cluster 0", {}, 0, 0, 100, {}, {}, {}},
        {"first cluster 1", {}, 0, 1, 100, {}, {}, {}},
        {"first cluster past the data area", {}, 0, kClusters + 2, 100, {}, {}, {}},
        {"no clusters wanted", {10, 11}, 0xFFFFFFFF, 10, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        for (const auto& [width, expected] :
             {std::pair{FatWidth::Fat16, c.fat16}, std::pair{FatWidth::Fat32, c.fat32}, std::pair{FatWidth::ExFat, c.exfat}}) {
            TableVolume volume(width, kClusters + 2);
            volume.Chain(c.chain, width == FatWidth::Fat16 ? (c.last & 0xFFFF) : c.last);
            volume.Set(81, width == FatWidth::Fat16 ? 0xFFFF : 0xFFFFFFFF);
            const FatChain chains = volume.Chains(kClusters);
            const auto got = Plain(chains.Runs(c.first, c.maxClusters));
            EXPECT_EQ(got, expected) << c.what << ", width " << static_cast<int>(width) << ": " << Show(got);
        }
    }
}

TEST(FatChain, EntriesAndMarks) {
    TableVolume fat32(FatWidth::Fat32, 16);
    fat32.Set(0, 0x0FFFFFF8);
    fat32.Set(1, 0xFFFFFFFF);
    fat32.Set(3, 0xA0000004);
    const FatChain chains = fat32.Chains(14);
    EXPECT_EQ(chains.Entry(1), 0x0FFFFFFFu);
    EXPECT_EQ(chains.Entry(3), 4u);
    EXPECT_TRUE(chains.InUse(3));
    EXPECT_FALSE(chains.InUse(4));
    EXPECT_EQ(chains.Entry(16), 0u);          // past the table
    EXPECT_EQ(chains.Entry(UINT64_MAX), 0u);  // no overflow into the table
    EXPECT_EQ(chains.BadMark(), 0x0FFFFFF7u);
    EXPECT_TRUE(chains.IsDataCluster(15));
    EXPECT_FALSE(chains.IsDataCluster(16));
    EXPECT_FALSE(chains.IsDataCluster(1));
    EXPECT_EQ(FatChain(FatWidth::Fat16, fat32.Reader(), 0, 0, 10).BadMark(), 0xFFF7u);
    EXPECT_EQ(FatChain(FatWidth::ExFat, fat32.Reader(), 0, 0, 10).BadMark(), 0xFFFFFFF7u);
}

TEST(FatChain, ATableShorterThanTheDataAreaOrUnreadable) {
    // The boot sector may claim fewer table bytes than the clusters need, or the table may lie
    // past the image's end: entries that are not there are free, so chains end there.
    for (const FatWidth width : {FatWidth::Fat16, FatWidth::Fat32, FatWidth::ExFat}) {
        TableVolume volume(width, 200);
        volume.Chain({100, 101, 150, 199}, 0xFFFF);
        const FatChain shortTable(width, volume.Reader(), TableVolume::kFatOffset, 150 * volume.EntrySize(), 5000);
        EXPECT_EQ(Plain(shortTable.Runs(100, 10)), (std::vector<Span>{{0, 100, 2}, {2, 150, 1}}));
        EXPECT_FALSE(shortTable.InUse(150));

        volume.badFrom = 0;  // nothing of the table reads
        const FatChain unreadable = volume.Chains(198);
        EXPECT_EQ(Plain(unreadable.Runs(100, 10)), (std::vector<Span>{{0, 100, 1}}));
        EXPECT_FALSE(unreadable.InUse(100));

        const FatChain before(width, volume.Reader(), -512, 4096, 198);  // an offset no volume has
        EXPECT_EQ(Plain(before.Runs(100, 10)), (std::vector<Span>{{0, 100, 1}}));
    }
}

TEST(FatChain, ManyFragmentsLoopingBackAreCaught) {
    // Every other cluster, then back into the chain: more fragments than the walk checks one
    // by one, so the loop is caught by its record of every cluster met.
    for (const FatWidth width : {FatWidth::Fat16, FatWidth::Fat32, FatWidth::ExFat}) {
        TableVolume volume(width, kClusters + 2);
        std::vector<std::uint32_t> chain;
        for (std::uint32_t c = 2; c <= 400; c += 2) chain.push_back(c);
        volume.Chain(chain, 100);
        const FatChain chains = volume.Chains(kClusters);
        const auto runs = chains.Runs(2, UINT64_MAX);
        ASSERT_EQ(runs.size(), chain.size());
        EXPECT_EQ(runs.back().firstVcn, 199);
        EXPECT_EQ(runs.back().startCluster, 400);

        // Fragments of two clusters, the last running on into the first fragment.
        TableVolume pairs(width, kClusters + 2);
        std::vector<std::uint32_t> paired;
        for (std::uint32_t c = 500; c >= 10; c -= 10) {
            paired.push_back(c);
            paired.push_back(c + 1);
        }
        pairs.Chain(paired, 251);  // back to the second cluster of a pair in the middle
        const auto pairRuns = pairs.Chains(kClusters).Runs(500, UINT64_MAX);
        std::uint64_t total = 0;
        for (const DataRun& r : pairRuns) total += r.clusterCount;
        EXPECT_EQ(total, paired.size());
    }
}

TEST(FatChain, ALargeTableIsReadInBoundedPieces) {
    // 6 million clusters: a 24 MiB table, more than the pieces kept at once.
    constexpr std::uint32_t kMany = 6'000'000;
    TableVolume volume(FatWidth::Fat32, kMany + 2);
    std::vector<std::uint32_t> chain;
    for (std::uint32_t c = 3; c < kMany; c += 262144) chain.push_back(c);  // one cluster a piece
    volume.Chain(chain, 0x0FFFFFFF);
    const FatChain chains = volume.Chains(kMany);
    const auto runs = chains.Runs(3, UINT64_MAX);
    ASSERT_EQ(runs.size(), chain.size());
    EXPECT_LE(volume.largestRead.load(), 1048576u);
    const int firstWalk = volume.reads.load();
    EXPECT_EQ(firstWalk, static_cast<int>(chain.size()));
    // A short chain reads its piece once, however often it is walked.
    volume.Chain({10, 11, 12}, 0x0FFFFFFF);
    const FatChain again = volume.Chains(kMany);
    const int before = volume.reads.load();
    for (int k = 0; k < 50; ++k) ASSERT_EQ(again.Runs(10, 100).size(), 1u);
    EXPECT_EQ(volume.reads.load() - before, 1);
}

TEST(FatChain, WalksOnSeveralThreadsAgree) {
    constexpr std::uint32_t kMany = 1'000'000;  // four pieces
    TableVolume volume(FatWidth::Fat32, kMany + 2);
    std::vector<std::vector<std::uint32_t>> chains(8);
    for (std::uint32_t f = 0; f < chains.size(); ++f) {
        for (std::uint32_t k = 0; k < 500; ++k) chains[f].push_back(2 + f + 8 * (k * 241 % 124000));
        volume.Chain(chains[f], 0x0FFFFFFF);
    }
    const FatChain table = volume.Chains(kMany);
    std::vector<std::vector<DataRun>> expected;
    for (const auto& c : chains) expected.push_back(table.Runs(c.front(), UINT64_MAX));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t f = 0; f < chains.size(); ++f) {
                    const std::size_t which = (f + static_cast<std::size_t>(t)) % chains.size();
                    if (Plain(table.Runs(chains[which].front(), UINT64_MAX)) != Plain(expected[which])) ++mismatches;
                }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (std::size_t f = 0; f < chains.size(); ++f) EXPECT_EQ(expected[f].size(), 500u);
}

TEST(DeletedFileRuns, FromTheFirstClusterPassingOverClustersInUse) {
    const std::vector<std::uint64_t> inUse = {12, 13, 20, 1001};
    const ClusterInUse used = [&](std::uint64_t c) { return std::find(inUse.begin(), inUse.end(), c) != inUse.end(); };
    const struct {
        std::string what;
        std::uint64_t first, clusters;
        bool withTest;
        std::vector<Span> runs;
    } cases[] = {
        {"contiguous without a test", 10, 5, false, {{0, 10, 5}}},
        {"passing over a file written later", 10, 5, true, {{0, 10, 2}, {2, 14, 3}}},
        {"two files in the way", 10, 12, true, {{0, 10, 2}, {2, 14, 6}, {8, 21, 4}}},
        {"the first cluster in use: overwritten, no other in its place", 12, 2, true, {}},
        {"ended by the data area", 995, 100, false, {{0, 995, 7}}},
        {"ended by the data area, its last cluster in use", 995, 100, true, {{0, 995, 6}}},
        {"nothing to read", 10, 0, true, {}},
        {"first cluster 1", 1, 5, false, {}},
        {"first cluster past the data area", 1002, 5, true, {}},
        {"a size no volume has", 2, UINT64_MAX, false, {{0, 2, 1000}}},
    };
    for (const auto& c : cases) {
        const auto got = Plain(DeletedFileRuns(c.first, c.clusters, kClusters, c.withTest ? used : ClusterInUse{}));
        EXPECT_EQ(got, c.runs) << c.what << ": " << Show(got);
    }
    // With a table as the test: the entries of a chain zeroed on deletion read as free.
    TableVolume volume(FatWidth::Fat32, kClusters + 2);
    volume.Chain({12, 13}, 0x0FFFFFFF);
    const FatChain table = volume.Chains(kClusters);
    EXPECT_EQ(Plain(DeletedFileRuns(10, 4, kClusters, [&](std::uint64_t c) { return table.InUse(c); })),
              (std::vector<Span>{{0, 10, 2}, {2, 14, 2}}));
}

TEST(DeletedFileRuns, ClustersForASize) {
    EXPECT_EQ(ClustersFor(0, 512), 0u);
    EXPECT_EQ(ClustersFor(1, 512), 1u);
    EXPECT_EQ(ClustersFor(512, 512), 1u);
    EXPECT_EQ(ClustersFor(513, 512), 2u);
    EXPECT_EQ(ClustersFor(0xFFFFFFFF, 4096), 0x100000u);
    EXPECT_EQ(ClustersFor(UINT64_MAX, 65536), 0x1000000000000u);
}

}  // namespace
}  // namespace vanterra
