#pragma once
// The one writer of file data: turns a file's runs of clusters into its bytes, for every file
// system and for carved files alike. It reads from a plain source of volume bytes, never
// through a parser, in blocks of bounded size whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/fs/DataRun.h"
#include "engine/fs/EntriesView.h"

namespace vanterra {

// Reads `count` bytes at byte `offset` of the volume; true only when every byte was read.
// What it leaves in the buffer on failure does not matter.
using VolumeByteReader = std::function<bool(std::int64_t offset, void* buffer, std::size_t count)>;

// Told after each block of a file is written, with the block's byte count. Returning false
// stops the file there (WriteRuns returns false) unless that block was its last; a job's
// Continue() fits, so a paused job holds the file between two blocks.
using BlockWritten = std::function<bool(std::uint64_t bytes)>;

// Reads `count` bytes at volume `offset` into `buffer`. A failed read is tried again sector by
// sector (512 bytes, on the volume's sector bounds), so one bad sector costs only its own
// bytes; what still fails is zeros. Returns the number of bytes that are zeros for failing.
std::size_t ReadOrZero(const VolumeByteReader& read, std::int64_t offset, std::uint8_t* buffer, std::size_t count);

// Writes the `realSize` bytes of a file whose clusters lie along `runs` (sorted by firstVcn,
// not overlapping; see SortRuns), file cluster c of a run at volume byte
// clusterOrigin + (startCluster + c - firstVcn) * clusterSize. The origin is where cluster 0
// would lie: it need not be a multiple of the cluster size, and is below 0 where the first
// cluster is numbered 2 and lies less than two clusters into the volume.
//
// The file gets exactly `realSize` bytes and each byte its own place: holes, bytes from
// `initializedSize` on, and clusters no run describes are written as zeros, as are bytes that
// cannot be read. result.bytesWritten grows by what was written; result.zeroBytes by the file
// bytes (below the initialized size) written as zeros because no run described them or they
// could not be read. Returns false when the file refused bytes, `onBlock` stopped it, or the
// cluster size is not positive.
bool WriteRuns(const VolumeByteReader& read, const std::vector<DataRun>& runs, std::int64_t realSize,
               std::int64_t initializedSize, std::int64_t clusterSize, std::int64_t clusterOrigin, OutputFile& file,
               DumpResult& result, const BlockWritten& onBlock = {});

}  // namespace vanterra
