/*
 * Walks the packed list once, adding each signed offset to a running cluster number and deriving
 * each run's VCN from the clusters already kept.
 */
#include "engine/fs/ntfs/NtfsRunList.h"

namespace vanterra {

bool DecodeRunList(ByteView list, std::int64_t firstVcn, std::uint64_t maxClusters, std::vector<DataRun>& runs) {
    std::size_t pos = 0;
    std::int64_t lcn = 0;
    std::uint64_t total = 0;
    while (pos < list.size()) {
        const std::uint8_t header = list.U8(pos);
        if (header == 0) return true;
        const std::size_t countSize = header & 0x0F;
        const std::size_t offsetSize = header >> 4;
        if (countSize == 0 || countSize > 8 || offsetSize > 8) return false;
        if (!list.Has(pos + 1, countSize + offsetSize)) return false;
        const std::uint64_t count = list.Le(pos + 1, countSize);
        std::int64_t delta = 0;
        if (offsetSize > 0) {
            std::uint64_t raw = list.Le(pos + 1 + countSize, offsetSize);
            // Offsets are signed, so a set top bit is extended: the single byte 0xF0 becomes -16.
            // Eight bytes already fill the value, and shifting by 64 would be undefined.
            if (offsetSize < 8 && (raw >> (8 * offsetSize - 1)) != 0) raw |= ~0ull << (8 * offsetSize);
            delta = static_cast<std::int64_t>(raw);
            if (__builtin_add_overflow(lcn, delta, &lcn) || lcn < 0) return false;
        }
        pos += 1 + countSize + offsetSize;
        // An empty run adds nothing, but its offset has already moved lcn for the next one.
        if (count == 0) continue;
        // Since total never passes maxClusters, this subtraction cannot wrap.
        if (count > maxClusters - total) return false;
        if (offsetSize > 0 && count > static_cast<std::uint64_t>(INT64_MAX - lcn)) return false;
        DataRun run;
        run.firstVcn = firstVcn + static_cast<std::int64_t>(total);
        run.startCluster = offsetSize > 0 ? lcn : 0;
        run.clusterCount = count;
        run.sparse = offsetSize == 0;
        runs.push_back(run);
        total += count;
    }
    return false;
}

}  // namespace vanterra
