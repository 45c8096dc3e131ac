/*
 * Maps positions in a file to runs and volume bytes; RunAt's binary search relies on the order and
 * lack of overlap that SortRuns establishes.
 */
#include "engine/fs/DataRun.h"

#include <algorithm>
#include <iterator>

namespace vanterra {

std::size_t RunAt(const std::vector<DataRun>& runs, std::int64_t vcn) {
    // Finds the first run starting after vcn, so only the one before it can hold vcn; in a gap the
    // later run is the answer.
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                               [](std::int64_t v, const DataRun& r) { return v < r.firstVcn; });
    if (it != runs.begin() && std::prev(it)->Contains(vcn))
        return static_cast<std::size_t>(std::prev(it) - runs.begin());
    return static_cast<std::size_t>(it - runs.begin());
}

std::int64_t BytesInClusters(std::uint64_t clusters, std::int64_t pos, std::int64_t clusterSize, std::int64_t limit) {
    const std::int64_t within = pos % clusterSize;
    // Dividing first keeps a huge cluster count from overflowing the product below. With 4096-byte
    // clusters, pos 5000 and 2 clusters give 8192 - 904 = 7288 bytes, if limit allows.
    if (clusters > (static_cast<std::uint64_t>(limit) + static_cast<std::uint64_t>(within)) /
                       static_cast<std::uint64_t>(clusterSize))
        return limit;
    return std::min(limit, static_cast<std::int64_t>(clusters) * clusterSize - within);
}

std::int64_t VolumeOffset(const DataRun& run, std::int64_t pos, std::int64_t clusterSize, std::int64_t origin) {
    std::int64_t within = 0;
    std::int64_t start = 0;
    std::int64_t at = 0;
    // An overflow at any step, or a negative sum, ends in -1.
    if (__builtin_sub_overflow(pos / clusterSize, run.firstVcn, &within) ||
        __builtin_mul_overflow(within, clusterSize, &within) ||
        __builtin_add_overflow(within, pos % clusterSize, &within) ||
        __builtin_mul_overflow(run.startCluster, clusterSize, &start) || __builtin_add_overflow(start, origin, &at) ||
        __builtin_add_overflow(at, within, &at) || at < 0)
        return -1;
    return at;
}

void SortRuns(std::vector<DataRun>& runs) {
    // Stable, so of two runs with the same firstVcn the one listed first is tried first.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const DataRun& a, const DataRun& b) { return a.firstVcn < b.firstVcn; });
    std::vector<DataRun> kept;
    std::int64_t end = 0;
    for (const auto& r : runs) {
        // After a run over clusters 0 to 3, one starting at 2 is dropped whole and one starting at
        // 4 is kept.
        if (!kept.empty() && r.firstVcn < end) continue;
        kept.push_back(r);
        end = r.firstVcn + static_cast<std::int64_t>(r.clusterCount);
    }
    runs = std::move(kept);
}

}  // namespace vanterra
