#include "engine/fs/RunWriter.h"

#include <algorithm>
#include <cstring>

namespace vanterra {
namespace {

constexpr std::int64_t kBlockSize = 1048576;
constexpr std::int64_t kSectorSize = 512;

}  // namespace

std::size_t ReadOrZero(const VolumeByteReader& read, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    if (count == 0) return 0;
    const bool placed = offset >= 0 && static_cast<std::uint64_t>(INT64_MAX - offset) >= count;
    if (placed && read(offset, buffer, count)) return 0;
    // Within one sector there is nothing smaller to try.
    if (!placed || offset % kSectorSize + static_cast<std::int64_t>(count) <= kSectorSize) {
        std::memset(buffer, 0, count);
        return count;
    }
    std::size_t zeros = 0;
    for (std::size_t done = 0; done < count;) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count - done), kSectorSize - at % kSectorSize));
        if (!read(at, buffer + done, piece)) {
            std::memset(buffer + done, 0, piece);
            zeros += piece;
        }
        done += piece;
    }
    return zeros;
}

bool WriteRuns(const VolumeByteReader& read, const std::vector<DataRun>& runs, std::int64_t realSize,
               std::int64_t initializedSize, std::int64_t clusterSize, std::int64_t clusterOrigin, OutputFile& file,
               DumpResult& result, const BlockWritten& onBlock) {
    if (realSize <= 0) return true;
    if (clusterSize <= 0) return false;
    const std::int64_t initialized = std::clamp<std::int64_t>(initializedSize, 0, realSize);
    // A small file gets a buffer of its own size: most files are small, and zero-filling a
    // whole block for each would cost more than reading them.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(realSize, kBlockSize)));
    const auto blockSize = static_cast<std::int64_t>(block.size());
    for (std::int64_t pos = 0; pos < realSize;) {
        const std::int64_t vcn = pos / clusterSize;
        const std::size_t r = RunAt(runs, vcn);
        const DataRun* run = r < runs.size() && runs[r].Contains(vcn) ? &runs[r] : nullptr;
        // The block ends where its run does, or where the next run starts.
        std::uint64_t clusters = UINT64_MAX;
        if (run != nullptr)
            clusters = run->ClustersFrom(vcn);
        else if (r < runs.size())
            clusters = static_cast<std::uint64_t>(runs[r].firstVcn) - static_cast<std::uint64_t>(vcn);
        const std::int64_t n = BytesInClusters(clusters, pos, clusterSize, std::min(blockSize, realSize - pos));
        // Bytes from the initialized size on are zeros whatever the clusters hold.
        const std::int64_t stored = std::clamp<std::int64_t>(initialized - pos, 0, n);
        std::int64_t filled = 0;
        if (run != nullptr && !run->sparse && stored > 0) {
            const std::int64_t at = VolumeOffset(*run, pos, clusterSize, clusterOrigin);
            if (at >= 0) {
                result.zeroBytes += ReadOrZero(read, at, block.data(), static_cast<std::size_t>(stored));
                filled = stored;
            }
        }
        // Clusters no run describes, or that lie where no volume reaches, are lost; a hole is not.
        if (run == nullptr || !run->sparse) result.zeroBytes += static_cast<std::uint64_t>(stored - filled);
        std::memset(block.data() + filled, 0, static_cast<std::size_t>(n - filled));
        if (!file.Write(block.data(), static_cast<std::size_t>(n))) return false;
        result.bytesWritten += static_cast<std::uint64_t>(n);
        pos += n;
        if (onBlock && !onBlock(static_cast<std::uint64_t>(n)) && pos < realSize) return false;
    }
    return true;
}

}  // namespace vanterra
