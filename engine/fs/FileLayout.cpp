/*
 * Tells how far a file's bytes reach; the first case that applies decides.
 */
#include "engine/fs/FileLayout.h"

namespace vanterra {

std::int64_t DataReach(const FileLayout& layout) {
    if (layout.overwritten) return 0;
    if (layout.dataEnd >= 0) return layout.dataEnd;
    if (layout.resident) return static_cast<std::int64_t>(layout.residentBytes.size());
    if (layout.runs.empty() || layout.clusterSize <= 0) return 0;
    // Only the last run counts, so the runs must be in file order: firstVcn 10 with 6 clusters of
    // 4096 bytes ends at 65536.
    const DataRun& last = layout.runs.back();
    std::int64_t end = 0;
    if (last.clusterCount > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(last.firstVcn, static_cast<std::int64_t>(last.clusterCount), &end) ||
        __builtin_mul_overflow(end, layout.clusterSize, &end))
        return INT64_MAX;
    return end;
}

}  // namespace vanterra
