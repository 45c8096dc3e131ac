#pragma once
// The one decoder of NTFS run lists (the mapping pairs of a non-resident attribute).

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/DataRun.h"

namespace vanterra {

// Decodes a run list that starts at VCN `firstVcn`, appending to `runs`. Runs are kept while
// their total stays within `maxClusters` (the attribute's VCN range). A header of 0 ends the
// list (true); a field wider than 8 bytes, a count field of 0 bytes, a list that runs off
// `list`, or clusters outside 0..INT64_MAX end it early with what was decoded (false).
bool DecodeRunList(ByteView list, std::int64_t firstVcn, std::uint64_t maxClusters, std::vector<DataRun>& runs);

}  // namespace vanterra
