// Cluster chains and the deleted-file rule over a table made of the input, in every width.
// The input starts with a 12-byte header: the width (byte 0), the data area's cluster count
// (bytes 1-4), the first cluster (5-8) and the length bound (9-11); the table follows. Each
// walk must agree with a plain walk that keeps every cluster it met in a set, and its runs must
// be merged, numbered without gaps and inside the data area.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/fat/FatChain.h"

namespace {

using vanterra::DataRun;

// The clusters of `runs` in file order; traps on runs that are not well formed.
std::vector<std::uint64_t> Flatten(const std::vector<DataRun>& runs, std::uint32_t clusterCount) {
    std::vector<std::uint64_t> clusters;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const DataRun& r = runs[k];
        if (r.sparse || r.clusterCount == 0 || r.firstVcn != static_cast<std::int64_t>(clusters.size())) __builtin_trap();
        if (r.startCluster < 2 || static_cast<std::uint64_t>(r.startCluster) + r.clusterCount > std::uint64_t{clusterCount} + 2)
            __builtin_trap();
        if (k > 0 && runs[k - 1].startCluster + static_cast<std::int64_t>(runs[k - 1].clusterCount) == r.startCluster)
            __builtin_trap();  // two runs that should be one
        for (std::uint64_t c = 0; c < r.clusterCount; ++c) clusters.push_back(static_cast<std::uint64_t>(r.startCluster) + c);
    }
    return clusters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    const vanterra::ByteView header(data, 12);
    const auto width = static_cast<vanterra::FatWidth>(data[0] % 3);
    // Up to 2^18 clusters: past FAT16's range, and few enough that the deleted-file walks over
    // a table whose clusters all read as in use stay quick.
    const std::uint32_t clusterCount = header.Le32(1) % (1u << 18);
    const std::uint64_t first = header.Le32(5);
    const std::uint64_t maxClusters = header.Le(9, 3);
    const std::vector<std::uint8_t> table(data + 12, data + size);
    const vanterra::VolumeByteReader read = [&table](std::int64_t offset, void* buffer, std::size_t count) {
        if (offset < 0 || static_cast<std::uint64_t>(offset) > table.size() || count > table.size() - static_cast<std::size_t>(offset))
            return false;
        std::memcpy(buffer, table.data() + offset, count);
        return true;
    };
    const vanterra::FatChain chains(width, read, 0, table.size(), clusterCount);

    // The chain, against a plain walk.
    const std::vector<std::uint64_t> walked = Flatten(chains.Runs(first, maxClusters), clusterCount);
    std::vector<std::uint64_t> plain;
    std::set<std::uint64_t> met;
    for (std::uint64_t c = first; chains.IsDataCluster(c) && plain.size() < maxClusters && met.insert(c).second;) {
        plain.push_back(c);
        const std::uint32_t next = chains.Entry(c);
        if (next >= chains.BadMark()) break;
        c = next;
    }
    if (walked != plain) __builtin_trap();

    // The deleted-file rule: clusters not in use, rising, from the first one on; none when the
    // first one is in use (the file's start is overwritten).
    const std::uint64_t wanted = maxClusters % 4096;
    const std::vector<std::uint64_t> deleted = Flatten(
        vanterra::DeletedFileRuns(first, wanted, clusterCount, [&](std::uint64_t c) { return chains.InUse(c); }), clusterCount);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t c = first; chains.IsDataCluster(c) && !chains.InUse(first) && expected.size() < wanted; ++c)
        if (!chains.InUse(c)) expected.push_back(c);
    if (deleted != expected) __builtin_trap();
    const std::vector<std::uint64_t> contiguous = Flatten(vanterra::DeletedFileRuns(first, wanted, clusterCount), clusterCount);
    if (!contiguous.empty() && (contiguous.front() != first ||
                                contiguous.size() != std::min<std::uint64_t>(wanted, std::uint64_t{clusterCount} + 2 - first)))
        __builtin_trap();
    return 0;
}
