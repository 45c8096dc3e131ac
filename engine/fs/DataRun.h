#pragma once
// A run of clusters of a file: where a stretch of the file's clusters lies on the volume, or
// that the stretch is a hole. Neutral to the file system and its cluster size; each parser
// maps its own allocation (run lists, cluster chains, extents) to these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vanterra {

struct DataRun {
    std::int64_t firstVcn = 0;      // the run's first cluster within the file
    std::int64_t startCluster = 0;  // its first cluster on the volume; meaningless when sparse
    std::uint64_t clusterCount = 0;
    bool sparse = false;            // a hole: nothing stored, the file reads zeros there

    bool Contains(std::int64_t vcn) const {
        return vcn >= firstVcn && static_cast<std::uint64_t>(vcn - firstVcn) < clusterCount;
    }
    // Clusters from `vcn`, which the run contains, to its end.
    std::uint64_t ClustersFrom(std::int64_t vcn) const {
        return clusterCount - (static_cast<std::uint64_t>(vcn) - static_cast<std::uint64_t>(firstVcn));
    }
};

// The index of the run holding file cluster `vcn`, else of the first run after it, else
// runs.size(). The runs are sorted by firstVcn and do not overlap.
std::size_t RunAt(const std::vector<DataRun>& runs, std::int64_t vcn);

// Bytes from file byte `pos` to the end of the `clusters` clusters that begin with pos's own
// (`clusters` >= 1, `clusterSize` > 0), at most `limit`.
std::int64_t BytesInClusters(std::uint64_t clusters, std::int64_t pos, std::int64_t clusterSize, std::int64_t limit);

// The volume byte that holds file byte `pos` of `run` (which contains it), cluster 0 lying at
// byte `origin`; -1 when no volume can hold it.
std::int64_t VolumeOffset(const DataRun& run, std::int64_t pos, std::int64_t clusterSize, std::int64_t origin);

// Sorts runs by firstVcn and drops any that overlap one kept before.
void SortRuns(std::vector<DataRun>& runs);

}  // namespace vanterra
