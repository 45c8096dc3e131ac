#pragma once
// One run of an NTFS run list, and the one decoder of run lists.

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra {

struct DataRun {
    std::int64_t firstVcn = 0;      // the run's first cluster within the attribute
    std::int64_t startCluster = 0;  // its first cluster on the volume; meaningless when sparse
    std::uint64_t clusterCount = 0;
    bool sparse = false;
};

// Decodes a run list that starts at VCN `firstVcn`, appending to `runs`. Runs are kept while
// their total stays within `maxClusters` (the attribute's VCN range). A header of 0 ends the
// list (true); a field wider than 8 bytes, a count field of 0 bytes, a list that runs off
// `list`, or clusters outside 0..INT64_MAX end it early with what was decoded (false).
bool DecodeRunList(ByteView list, std::int64_t firstVcn, std::uint64_t maxClusters, std::vector<DataRun>& runs);

}  // namespace vanterra
