/*
 * Collects the pieces of a file's block map into one sorted run list. Add clips each piece to the
 * file and the volume and merges it with the run before it; Finish, called after the last Add,
 * sorts the list and fills the gaps with sparse runs. Both work on runs and damaged, and a damaged
 * map keeps its gaps open.
 */
#include "engine/fs/ext/ExtFileMap.h"

#include <algorithm>

namespace vanterra {

void ExtFileMap::Add(std::uint64_t logical, std::uint64_t physical, std::uint64_t count, bool sparse) {
    if (logical >= fileBlocks || count == 0) return;
    count = std::min(count, fileBlocks - logical);
    if (!sparse) {
        if (physical >= volumeBlocks) {
            damaged = true;
            return;
        }
        // physical is below volumeBlocks here, so the subtraction cannot wrap, whereas physical +
        // count could.
        if (count > volumeBlocks - physical) {
            count = volumeBlocks - physical;
            damaged = true;
        }
    }
    if (!runs.empty()) {
        DataRun& last = runs.back();
        // A run of 4 blocks at file block 0 and volume block 100 is extended by logical 4 at
        // physical 104.
        const bool follows = static_cast<std::uint64_t>(last.firstVcn) + last.clusterCount == logical;
        if (follows && last.sparse == sparse &&
            (sparse || static_cast<std::uint64_t>(last.startCluster) + last.clusterCount == physical)) {
            last.clusterCount += count;
            return;
        }
    }
    DataRun run;
    run.firstVcn = static_cast<std::int64_t>(logical);
    run.startCluster = sparse ? 0 : static_cast<std::int64_t>(physical);
    run.clusterCount = count;
    run.sparse = sparse;
    runs.push_back(run);
}

void ExtFileMap::Finish() {
    SortRuns(runs);
    if (damaged) return;
    std::vector<DataRun> whole;
    // n runs leave at most n + 1 gaps.
    whole.reserve(runs.size() * 2 + 1);
    std::uint64_t next = 0;
    auto hole = [&](std::uint64_t end) {
        if (end > next) whole.push_back(DataRun{static_cast<std::int64_t>(next), 0, end - next, true});
    };
    for (const DataRun& run : runs) {
        hole(static_cast<std::uint64_t>(run.firstVcn));
        whole.push_back(run);
        next = static_cast<std::uint64_t>(run.firstVcn) + run.clusterCount;
    }
    hole(fileBlocks);
    runs = std::move(whole);
}

}  // namespace vanterra
