#pragma once
// The file allocation table of a FAT16, FAT32 or exFAT volume, and the two ways a file's
// clusters are found from it: a live file's chain, and the rule for a deleted file whose chain
// was zeroed. Cluster numbers start at 2 with the first cluster of the data area (the exFAT
// heap); the runs they yield are in those numbers, for WriteRuns with cluster 0 placed two
// clusters before the data area.
//
// Every entry comes from the volume: a chain ends at a free or reserved entry, at the bad-cluster
// mark and everything above it (the end-of-chain marks), at a number outside the data area, at
// a cluster it met before, and at the caller's length bound. Each walk keeps its own bound and
// its own record of clusters met, so walks do not depend on each other and may run on several
// threads at once.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/fs/DataRun.h"
#include "engine/fs/RunWriter.h"

namespace vanterra {

enum class FatWidth {
    Fat16,  // 16-bit entries
    Fat32,  // 32-bit entries of which the low 28 bits count
    ExFat,  // 32-bit entries, every bit counts
};

class FatChain {
public:
    // `read` reads volume bytes; the table starts at volume byte `fatOffset` and is `fatBytes`
    // long (as the boot sector says); the data area holds `clusterCount` clusters, numbered 2
    // to clusterCount + 1. Entries beyond the table's bytes read as free; bytes that cannot be
    // read read as zeros, so they end chains and count as free.
    FatChain(FatWidth width, VolumeByteReader read, std::int64_t fatOffset, std::uint64_t fatBytes,
             std::uint32_t clusterCount);

    FatWidth Width() const { return m_width; }
    std::uint32_t ClusterCount() const { return m_clusterCount; }
    // Whether `cluster` lies in the data area.
    bool IsDataCluster(std::uint64_t cluster) const { return cluster >= 2 && cluster - 2 < m_clusterCount; }
    // The first value that ends a chain: the bad-cluster mark of the width.
    std::uint32_t BadMark() const;

    // The entry of `cluster` (masked to 28 bits on FAT32); 0 for a number outside the table.
    std::uint32_t Entry(std::uint64_t cluster) const;
    // The deleted-file rule's test with the table: a cluster whose entry is not 0.
    bool InUse(std::uint64_t cluster) const { return Entry(cluster) != 0; }

    // The chain from `first` as runs, consecutive clusters merged, file cluster 0 at `first`; at
    // most `maxClusters` clusters. Empty when `first` is not a data cluster.
    std::vector<DataRun> Runs(std::uint64_t first, std::uint64_t maxClusters) const;

private:
    static constexpr std::int64_t kPieceBytes = 1048576;
    // Pieces of a 32-bit table kept at once: a large volume's table is read piece by piece as
    // chains reach it, and its memory stays bounded.
    static constexpr std::size_t kPiecesKept = 16;

    struct Piece {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes;
        std::uint64_t lastUse = 0;
    };

    std::uint32_t Entry32(std::uint64_t cluster) const;

    FatWidth m_width;
    VolumeByteReader m_read;
    std::int64_t m_fatOffset;
    std::uint64_t m_tableBytes;  // the bytes that hold entries 0 .. clusterCount + 1
    std::uint32_t m_clusterCount;
    std::vector<std::uint16_t> m_entries16;  // a 16-bit table, whole

    mutable std::mutex m_mutex;  // guards the pieces: walks may run on several threads
    mutable std::vector<Piece> m_pieces;
    mutable std::uint64_t m_uses = 0;
};

// Tells whether a data cluster is in use: FatChain::InUse, or an exFAT allocation bitmap.
using ClusterInUse = std::function<bool(std::uint64_t cluster)>;

// A deleted file's clusters when its chain is gone: from `first` on, `clusters` clusters not in
// use, passing over those in use (another file's, written after the deletion), never past the
// data area's `clusterCount` clusters. The entry names its first cluster: when that one is in
// use the file's start is overwritten and no other cluster stands in for it, so the result is
// empty. Without a test every cluster counts: a contiguous file. Runs as FatChain::Runs gives
// them; empty when `first` is not a data cluster.
std::vector<DataRun> DeletedFileRuns(std::uint64_t first, std::uint64_t clusters, std::uint32_t clusterCount,
                                     const ClusterInUse& inUse = {});

// The clusters that hold `bytes` bytes (rounded up); `clusterSize` > 0.
std::uint64_t ClustersFor(std::uint64_t bytes, std::uint64_t clusterSize);

}  // namespace vanterra
