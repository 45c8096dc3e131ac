#include "engine/fs/fat/FatChain.h"

#include <algorithm>
#include <utility>

#include "engine/base/ByteView.h"

namespace vanterra {
namespace {

// Appends `cluster` to the runs, growing the last run when it follows on.
void AppendCluster(std::vector<DataRun>& runs, std::uint64_t cluster) {
    if (!runs.empty()) {
        DataRun& last = runs.back();
        if (static_cast<std::uint64_t>(last.startCluster) + last.clusterCount == cluster) {
            ++last.clusterCount;
            return;
        }
    }
    const std::int64_t vcn = runs.empty() ? 0 : runs.back().firstVcn + static_cast<std::int64_t>(runs.back().clusterCount);
    runs.push_back({vcn, static_cast<std::int64_t>(cluster), 1, false});
}

// The clusters one walk has met, kept as the walk's own runs. A cluster that follows on from
// the current run can only repeat an earlier run that starts above the current one, so it
// costs one comparison; a jump is checked against every run. Chains of many fragments switch
// to a bitset of the data area, which only they pay for.
class ChainVisits {
public:
    explicit ChainVisits(std::uint32_t clusterCount) : m_clusterCount(clusterCount) {}

    // Adds data cluster `cluster` to `runs`; false when the walk met it before.
    bool Add(std::uint64_t cluster, std::vector<DataRun>& runs) {
        if (m_bits.empty()) {
            if (!runs.empty() &&
                static_cast<std::uint64_t>(runs.back().startCluster) + runs.back().clusterCount == cluster) {
                if (cluster >= m_limit) return false;
                ++runs.back().clusterCount;
                return true;
            }
            if (runs.size() < kFewRuns) return Jump(cluster, runs);
            m_bits.assign((static_cast<std::size_t>(m_clusterCount) + 63) / 64, 0);
            for (const DataRun& run : runs)
                for (std::uint64_t k = 0; k < run.clusterCount; ++k) Mark(static_cast<std::uint64_t>(run.startCluster) + k);
        }
        if (!Mark(cluster)) return false;
        AppendCluster(runs, cluster);
        return true;
    }

private:
    static constexpr std::size_t kFewRuns = 32;

    bool Jump(std::uint64_t cluster, std::vector<DataRun>& runs) {
        std::uint64_t limit = UINT64_MAX;
        for (const DataRun& run : runs) {
            const auto start = static_cast<std::uint64_t>(run.startCluster);
            if (cluster >= start && cluster - start < run.clusterCount) return false;
            if (start > cluster) limit = std::min(limit, start);
        }
        m_limit = limit;
        AppendCluster(runs, cluster);
        return true;
    }

    // Marks a data cluster; false when it was marked already.
    bool Mark(std::uint64_t cluster) {
        const std::uint64_t index = cluster - 2;
        std::uint64_t& word = m_bits[static_cast<std::size_t>(index / 64)];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if ((word & bit) != 0) return false;
        word |= bit;
        return true;
    }

    std::uint32_t m_clusterCount;
    std::uint64_t m_limit = UINT64_MAX;  // the lowest start of an earlier run above the current run
    std::vector<std::uint64_t> m_bits;   // one bit a data cluster, once the chain has many runs
};

}  // namespace

FatChain::FatChain(FatWidth width, VolumeByteReader read, std::int64_t fatOffset, std::uint64_t fatBytes,
                   std::uint32_t clusterCount)
    : m_width(width), m_read(std::move(read)), m_fatOffset(fatOffset), m_clusterCount(clusterCount) {
    const std::uint64_t entrySize = width == FatWidth::Fat16 ? 2 : 4;
    // A 16-bit entry cannot name a cluster above 0xFFF6, so no larger table is needed.
    std::uint64_t entries = std::uint64_t{clusterCount} + 2;
    if (width == FatWidth::Fat16) entries = std::min<std::uint64_t>(entries, 0x10000);
    m_tableBytes = std::min(fatBytes, entries * entrySize);
    if (fatOffset < 0) m_tableBytes = 0;
    m_tableBytes = std::min(m_tableBytes, static_cast<std::uint64_t>(INT64_MAX - std::max<std::int64_t>(fatOffset, 0)));
    m_tableBytes -= m_tableBytes % entrySize;
    if (width != FatWidth::Fat16 || m_tableBytes == 0) return;
    // At most 128 KiB: the whole table stays in memory.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_tableBytes));
    ReadOrZero(m_read, m_fatOffset, bytes.data(), bytes.size());
    m_entries16.resize(bytes.size() / 2);
    const ByteView view(bytes.data(), bytes.size());
    for (std::size_t k = 0; k < m_entries16.size(); ++k) m_entries16[k] = view.Le16(2 * k);
}

std::uint32_t FatChain::BadMark() const {
    switch (m_width) {
    case FatWidth::Fat16: return 0xFFF7;
    case FatWidth::Fat32: return 0x0FFFFFF7;
    case FatWidth::ExFat: break;
    }
    return 0xFFFFFFF7;
}

std::uint32_t FatChain::Entry(std::uint64_t cluster) const {
    if (m_width == FatWidth::Fat16) return cluster < m_entries16.size() ? m_entries16[static_cast<std::size_t>(cluster)] : 0;
    const std::uint32_t value = Entry32(cluster);
    return m_width == FatWidth::Fat32 ? value & 0x0FFFFFFF : value;
}

std::uint32_t FatChain::Entry32(std::uint64_t cluster) const {
    if (cluster >= m_tableBytes / 4) return 0;
    const std::uint64_t at = cluster * 4;
    const auto index = static_cast<std::int64_t>(at / kPieceBytes);
    const auto within = static_cast<std::size_t>(at % kPieceBytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_uses;
    for (Piece& piece : m_pieces)
        if (piece.index == index) {
            piece.lastUse = m_uses;
            return ByteView(piece.bytes.data(), piece.bytes.size()).Le32(within);
        }
    Piece* slot = nullptr;
    if (m_pieces.size() < kPiecesKept) {
        slot = &m_pieces.emplace_back();
    } else {
        slot = &*std::min_element(m_pieces.begin(), m_pieces.end(),
                                  [](const Piece& a, const Piece& b) { return a.lastUse < b.lastUse; });
    }
    const std::uint64_t start = static_cast<std::uint64_t>(index) * kPieceBytes;
    slot->index = index;
    slot->lastUse = m_uses;
    slot->bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, m_tableBytes - start)));
    ReadOrZero(m_read, m_fatOffset + static_cast<std::int64_t>(start), slot->bytes.data(), slot->bytes.size());
    return ByteView(slot->bytes.data(), slot->bytes.size()).Le32(within);
}

std::vector<DataRun> FatChain::Runs(std::uint64_t first, std::uint64_t maxClusters) const {
    std::vector<DataRun> runs;
    if (!IsDataCluster(first)) return runs;
    ChainVisits visits(m_clusterCount);
    const std::uint32_t end = BadMark();
    std::uint64_t cluster = first;
    for (std::uint64_t taken = 0; taken < maxClusters; ++taken) {
        if (!visits.Add(cluster, runs)) break;
        const std::uint32_t next = Entry(cluster);
        if (next >= end || !IsDataCluster(next)) break;
        cluster = next;
    }
    return runs;
}

std::vector<DataRun> DeletedFileRuns(std::uint64_t first, std::uint64_t clusters, std::uint32_t clusterCount,
                                     const ClusterInUse& inUse) {
    std::vector<DataRun> runs;
    const std::uint64_t end = std::uint64_t{clusterCount} + 2;
    if (first < 2 || first >= end || clusters == 0) return runs;
    if (!inUse) {
        runs.push_back({0, static_cast<std::int64_t>(first), std::min(clusters, end - first), false});
        return runs;
    }
    if (inUse(first)) return runs;
    std::uint64_t taken = 0;
    for (std::uint64_t cluster = first; cluster < end && taken < clusters; ++cluster) {
        if (inUse(cluster)) continue;
        AppendCluster(runs, cluster);
        ++taken;
    }
    return runs;
}

std::uint64_t ClustersFor(std::uint64_t bytes, std::uint64_t clusterSize) {
    return bytes / clusterSize + (bytes % clusterSize != 0 ? 1 : 0);
}

}  // namespace vanterra
